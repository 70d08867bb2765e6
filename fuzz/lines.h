// SPDX-License-Identifier: MIT
// The history's lines as the fuzz targets' answers have them, written apart
// from the program's reader: header lines skipped up to the first data
// line, the layout a line settles (semicolons with decimal commas, tabs
// with decimal commas, commas, tabs after header lines, or white space),
// and the records of the delimited lines. A line is judged by the first
// block of bytes from its first byte that is not white space; a line that
// the damage cuts is not read.
//
// Also the delimited texts the targets make of their inputs: the blanks
// between numbers become the delimiter, line ends LF, CR or CR LF, points
// decimal commas, with header lines before and a column after.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "grammar.h"

struct lnrec {
  std::string t, a;  // the fields as numbers of the grammar (decimal commas made points)
  bool hasa;
};

struct lnreading {
  bool bywhite = false;  // read two numbers at a time across white space from `from`
  size_t from = 0;
  std::vector<lnrec> recs;
  bool fault = false;  // the reading ends at the damage, which counts
};

namespace lnmodel {

inline bool eol(char c) {
  return c == '\n' || c == '\r';
}
// White space inside a line whose fields split at s (' ' for words).
inline bool space(char c, char s) {
  return c == ' ' || c == '\v' || c == '\f' || (c == '\t' && s != '\t');
}

// A line seen from p: [p, w) as far as a block holds it; cut when the line
// may go on past w; torn when damage ends the text inside the seen line;
// later when it ends the text inside the rest of a cut line; next: where
// the line's end (or the text's) is.
struct seen {
  size_t p, w, next;
  bool cut = false, torn = false, later = false;
};

inline seen look(const std::string& s, size_t p, size_t block, bool damaged) {
  seen l;
  l.p = p;
  size_t le = p;
  while (le < s.size() && !eol(s[le])) ++le;
  l.next = le;
  const bool ends = le < s.size();
  if (ends && le - p < block) {
    l.w = le;
  } else if (!ends && s.size() - p < block) {
    l.w = s.size();
    l.torn = damaged;
  } else {
    l.w = p + block;
    l.cut = true;
    l.later = damaged && !ends;
  }
  return l;
}

inline bool whole(std::string f, bool dc) {
  if (dc)
    for (char& c : f)
      if (c == ',') c = '.';
  return !f.empty() && grammar(f.data(), f.data() + f.size()) == f.size();
}

inline std::string point(std::string f, bool dc) {
  if (dc)
    for (char& c : f)
      if (c == ',') c = '.';
  return f;
}

// The fields of [p, w) split at s, each trimmed (and unquoted) and whether
// it ends before w.
struct field {
  std::string text;
  bool ended;
};
inline std::vector<field> fields(const std::string& s, const seen& l, char sep) {
  std::vector<field> v;
  const std::string line = s.substr(l.p, l.w - l.p);
  if (sep == ' ') {
    size_t i = 0;
    while (v.size() < 2) {
      while (i < line.size() && space(line[i], ' ')) ++i;
      const size_t b = i;
      while (i < line.size() && !space(line[i], ' ')) ++i;
      v.push_back({line.substr(b, i - b), i < line.size() || !l.cut});
      if (i == line.size()) break;
    }
    return v;
  }
  size_t b = 0;
  for (;;) {
    const size_t d = line.find(sep, b);
    std::string f = line.substr(b, d == std::string::npos ? std::string::npos : d - b);
    size_t x = 0, y = f.size();
    while (x < y && space(f[x], sep)) ++x;
    while (y > x && space(f[y - 1], sep)) --y;
    f = f.substr(x, y - x);
    if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
    v.push_back({f, d != std::string::npos || !l.cut});
    if (d == std::string::npos || v.size() == 2) break;
    b = d + 1;
  }
  return v;
}

struct form {
  char sep;  // ' ': no delimiter
  bool dc;
};
inline form formof(const std::string& s, const seen& l, bool tab, bool header) {
  const std::string line = s.substr(l.p, l.w - l.p);
  const bool semi = line.find(';') != std::string::npos;
  const bool comma = line.find(',') != std::string::npos;
  tab = tab || line.find('\t') != std::string::npos;
  if (semi) return {';', true};
  if (comma && tab) return {'\t', true};
  if (comma) return {',', false};
  if (tab && header) return {'\t', false};
  return {' ', false};
}

// Whether field k (0 or 1) of the line is a whole number by the form.
inline bool wholeat(const std::vector<field>& v, size_t k, const form& f, bool tab) {
  if (tab && f.sep == '\t') return false;  // the line's field 1 is empty
  return k < v.size() && v[k].ended && whole(v[k].text, f.dc);
}

// Passes white space from i; tab: a tab since the last line end.
inline void white(const std::string& s, size_t& i, bool& tab) {
  for (; i < s.size() && ::white(s[i]); ++i) {
    if (eol(s[i]))
      tab = false;
    else if (s[i] == '\t')
      tab = true;
  }
}

}  // namespace lnmodel

// The reading of text (a leading UTF-8 mark already passed at start) by a
// reader of blocks of `block` bytes; damaged: the text ends at damage.
inline lnreading lnread(const std::string& s, size_t start, size_t block, bool damaged) {
  using namespace lnmodel;
  lnreading r;
  size_t i = start;
  bool tab = false;
  white(s, i, tab);
  r.from = i;
  if (i == s.size()) {
    r.bywhite = true;
    return r;
  }
  seen l = look(s, i, block, damaged);
  form f;
  if (grammar(s.data() + l.p, s.data() + l.w) > 0) {
    f = formof(s, l, tab, false);
    if (f.sep == ' ' || !wholeat(fields(s, l, f.sep), 0, f, tab)) {
      r.bywhite = true;
      return r;
    }
  } else {
    for (;;) {
      if (l.torn) {
        r.fault = true;
        return r;
      }
      f = formof(s, l, tab, true);
      const std::vector<field> v = fields(s, l, f.sep);
      if (wholeat(v, 0, f, tab) && wholeat(v, 1, f, tab)) break;
      if (l.later) {
        r.fault = true;
        return r;
      }
      i = l.next;
      tab = false;
      white(s, i, tab);
      if (i == s.size()) {
        r.fault = damaged;
        return r;
      }
      l = look(s, i, block, damaged);
    }
    r.from = l.p;
    if (f.sep == ' ') {
      r.bywhite = true;
      return r;
    }
  }
  // The delimited lines from the line at l.p (tab as found before it).
  for (;;) {
    if (l.torn) {
      r.fault = true;
      return r;
    }
    const std::vector<field> v = fields(s, l, f.sep);
    const bool one = wholeat(v, 0, f, tab), two = one && wholeat(v, 1, f, tab);
    if (l.later) {
      r.fault = true;
      return r;
    }
    if (!one) return r;
    r.recs.push_back({point(v[0].text, f.dc), two ? point(v[1].text, f.dc) : "", two});
    if (!two) return r;
    // The next line's first byte; a line of tabs in a tab layout ends it.
    i = l.next;
    tab = false;
    for (; i < s.size() && ::white(s[i]); ++i) {
      if (eol(s[i])) {
        if (tab && f.sep == '\t') return r;
        tab = false;
      } else if (s[i] == '\t') {
        tab = true;
      }
    }
    if (i == s.size()) {
      r.fault = damaged;
      return r;
    }
    l = look(s, i, block, damaged);
  }
}

// A delimited text made of t by the layout byte k: bits 0-1 the delimiter
// (',', ';', tab, ';' with points), bit 2 decimal commas (with ';' and
// tab), bit 3 header lines, bits 4-5 the line end (LF, CR, CR LF), bit 6 a
// third column, bit 7 quotes around the numbers.
inline std::string lnmake(const std::string& t, unsigned k) {
  const char sep = ",;\t;"[k & 3];
  const bool dc = (k & 4) && sep != ',' && (k & 3) != 3;
  const char* const eols[] = {"\n", "\r", "\r\n", "\n"};
  const std::string eolstr = eols[(k >> 4) & 3];
  std::string s;
  if (k & 8) {
    s += "Time (s)";
    s += sep;
    s += "\"Accel X (g)\"";
    s += eolstr + "Logger 3, 2024-03-01 12:00:01" + eolstr + eolstr;
  }
  const bool quote = k & 128;
  bool innum = false;
  for (char c : t) {
    const bool num = !::white(c);
    if (quote && num != innum) s += '"';
    innum = num;
    if (c == ' ' || c == '\t')
      s += sep;
    else if (c == '\n') {
      if (k & 64) (s += sep) += dc ? "1,5" : "1.5";
      s += eolstr;
    } else if (c == '.' && dc)
      s += ',';
    else
      s += c;
  }
  if (quote && innum) s += '"';
  return s;
}
