// SPDX-License-Identifier: MIT
// The history's lines as the fuzz targets' answers have them, written apart
// from the program's reader: header lines skipped up to the first data
// line, the layout a line settles (semicolons with decimal commas, tabs
// with decimal commas, commas, tabs after header lines, or white space),
// and the records of the delimited lines; the exports of oscilloscopes
// and LabVIEW, told by their first lines (a start and an increment,
// Tektronix's fields 4 and 5, a units line, LabVIEW's headers), with the
// times they give. A line is judged by the first
// block of bytes from its first byte that is not white space; a line that
// the damage cuts is not read.
//
// Also the delimited texts the targets make of their inputs: the blanks
// between numbers become the delimiter, line ends LF, CR or CR LF, points
// decimal commas, with header lines before and a column after.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

#include "grammar.h"

struct lnrec {
  std::string t, a;  // the fields as numbers of the grammar (decimal commas made points)
  bool hasa;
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
inline std::vector<field> fields(const std::string& s, const seen& l, char sep, size_t most = 2) {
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
    if (d == std::string::npos || v.size() == most) break;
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

namespace lnmodel {

// How the delimited lines give records: the time's field (0: counted),
// the amplitude's, whether field 1 must be empty, whether an infinity
// sign ends the history before its record.
struct shape {
  char sep;
  bool dc;
  int tf = 1, af = 2;
  bool empty1 = false, inf = false;
};

// [a, b) of s trimmed of the white space of a line split at sep, then of
// one pair of quotes.
inline std::string trimq(const std::string& s, size_t a, size_t b, char sep) {
  while (a < b && space(s[a], sep)) ++a;
  while (b > a && space(s[b - 1], sep)) --b;
  if (b - a >= 2 && s[a] == '"' && s[b - 1] == '"') ++a, --b;
  return s.substr(a, b - a);
}

inline bool infsign(std::string f) {
  if (f.size() == 4 && (f[0] == '+' || f[0] == '-')) f.erase(0, 1);
  return f == "\xE2\x88\x9E";
}

// The record of a line whose fields, from field `first` on, are v (those
// before it empty): 2 a time and its amplitude, 1 a time alone, 0 none.
inline int judge(const std::vector<field>& v, int first, const shape& h, std::string& t,
                 std::string& a) {
  auto at = [&](int k, std::string& f) {
    if (k < first) {
      f.clear();
      return true;
    }
    const size_t j = size_t(k - first);
    if (j >= v.size() || !v[j].ended) return false;
    f = v[j].text;
    return true;
  };
  std::string f;
  if (h.tf > 0) {
    if (!at(h.tf, f) || !whole(f, h.dc)) return 0;
    t = point(f, h.dc);
  } else if (h.empty1) {
    if (!at(1, f) || !f.empty()) return 0;
  }
  if (at(h.af, f)) {
    if (whole(f, h.dc)) {
      a = point(f, h.dc);
      return 2;
    }
    if (h.inf && infsign(f)) return 0;
  }
  return h.tf > 0 || h.empty1 ? 1 : 0;
}

// The line from p2 as a block that begins at p1 holds it.
inline seen lookfrom(const std::string& s, size_t p1, size_t p2, size_t block, bool damaged) {
  seen l = look(s, p1, block, damaged);
  size_t le = p2;
  while (le < s.size() && !eol(s[le])) ++le;
  l.p = p2;
  l.next = le;
  l.torn = l.cut = l.later = false;
  if (le < s.size() && le - p1 < block) {
    l.w = le;
  } else if (le == s.size() && s.size() - p1 < block) {
    l.w = s.size();
    l.torn = damaged;
  } else {
    l.w = p1 + block;
    l.cut = true;
  }
  return l;
}

// Where the line after l begins, CR LF one line end, while a block that
// begins at p1 holds it; npos where none does.
inline size_t after(const std::string& s, size_t p1, const seen& l, size_t block) {
  if (l.next == s.size()) return std::string::npos;
  size_t at = l.next + 1;
  auto held = [&](size_t q) { return q - p1 < block && q < s.size(); };
  if (s[l.next] == '\r' && held(at) && s[at] == '\n') ++at;
  return held(at) ? at : std::string::npos;
}

}  // namespace lnmodel

// The reading of text (a leading UTF-8 mark already passed at start) by a
// reader of blocks of `block` bytes; damaged: the text ends at damage.
struct lnreading {
  bool bywhite = false;  // read two numbers at a time across white space from `from`
  size_t from = 0;
  std::vector<lnrec> recs;
  bool fault = false;  // the reading ends at the damage, which counts
  // The times: counted x0 + k x dx, or read and divided by div; an
  // infinity sign among numbers across white space ends the history.
  bool counted = false;
  double x0 = 0, dx = 0, div = 1;
  bool inf = false;
};

// The delimited lines from i (a line's first byte or a line end before it).
inline void lndelim(const std::string& s, size_t i, size_t block, bool damaged,
                    const lnmodel::shape& h, lnreading& r) {
  using namespace lnmodel;
  int tabs = 0;
  // A line of tabs in a tab layout: its fields are all empty.
  auto tabsonly = [&]() {
    std::string t, a;
    if (judge({{"", true}}, tabs + 1, h, t, a) > 0) r.recs.push_back({t, "", false});
  };
  for (;;) {
    for (; i < s.size() && ::white(s[i]); ++i) {
      if (eol(s[i])) {
        if (tabs && h.sep == '\t') return tabsonly();
        tabs = 0;
      } else if (s[i] == '\t') {
        ++tabs;
      }
    }
    if (i == s.size()) {
      if (tabs && h.sep == '\t' && !damaged) return tabsonly();
      r.fault = damaged;
      return;
    }
    const seen l = look(s, i, block, damaged);
    if (l.torn) {
      r.fault = true;
      return;
    }
    std::string t, a;
    const int got =
        judge(fields(s, l, h.sep, std::string::npos), h.sep == '\t' ? tabs + 1 : 1, h, t, a);
    if (l.later) {
      r.fault = true;
      return;
    }
    if (got == 0) return;
    r.recs.push_back({t, a, got == 2});
    if (got == 1) return;
    i = l.next;
    tabs = 0;
  }
}

// Instruments' exports, told by line 1 at l (whole in the block): a
// start and an increment, Tektronix's fields, LabVIEW's headers. False
// where none is told.
inline bool lninstrument(const std::string& s, const lnmodel::seen& l, size_t block, bool damaged,
                         lnreading& r) {
  using namespace lnmodel;
  const std::vector<field> v = fields(s, l, ',', std::string::npos);
  size_t start = 0, inc = 0, chan = 0;
  for (size_t k = 0; k < v.size() && v[k].ended; ++k) {
    if (!start && v[k].text == "Start") start = k + 1;
    if (!inc && v[k].text == "Increment") inc = k + 1;
    if (!chan && v[k].text != "X") chan = k + 1;
  }
  if (start && inc && chan) {
    const size_t at = after(s, l.p, l, block);
    if (at != std::string::npos) {
      const seen l2 = lookfrom(s, l.p, at, block, damaged);
      const std::vector<field> w = fields(s, l2, ',', std::string::npos);
      auto num = [&](size_t k, double& x) {
        if (k > w.size() || !w[k - 1].ended || !whole(w[k - 1].text, false)) return false;
        x = std::strtod(w[k - 1].text.c_str(), nullptr);
        return true;
      };
      double x0, dx;
      if (!l2.torn && !l2.cut && num(start, x0) && num(inc, dx) && std::isfinite(x0) &&
          std::isfinite(dx) && dx > 0) {
        r.counted = true;
        r.x0 = x0;
        r.dx = dx;
        shape h{',', false};
        h.tf = 0;
        h.af = int(chan);
        lndelim(s, l2.w, block, damaged, h, r);
        return true;
      }
    }
  }
  if (v.size() >= 4 && v[0].ended && v[0].text == "Record Length" && v[3].ended &&
      whole(v[3].text, false)) {
    shape h{',', false};
    h.tf = 4;
    h.af = 5;
    lndelim(s, l.p, block, damaged, h, r);
    return true;
  }
  // LabVIEW: a header line's name and value.
  auto header = [&](const seen& x, std::string& name, std::string& value) {
    size_t q = x.p;
    while (q < x.w && s[q] != '\t' && s[q] != ',') ++q;
    const char sep = q < x.w ? s[q] : ',';
    name = trimq(s, x.p, q, sep);
    if (q == x.w) return false;
    size_t e = q + 1;
    while (e < x.w && s[e] != sep) ++e;
    value = trimq(s, q + 1, e, sep);
    return true;
  };
  std::string name, value;
  header(l, name, value);
  if (name != "LabVIEW Measurement") return false;
  char sep = '\t';
  bool dc = false, got[5] = {};
  int xcols = 1;
  double x0 = NAN, dx = NAN;
  size_t i = l.next;
  seen x;
  // The next line that is not blank; false where the reading ends.
  auto next = [&]() {
    bool tab = false;
    white(s, i, tab);
    if (i == s.size()) {
      r.fault = damaged;
      return false;
    }
    x = look(s, i, block, damaged);
    if (x.torn || x.later) {
      r.fault = true;
      return false;
    }
    i = x.next;
    return true;
  };
  for (int part = 0; part < 2; ++part) {
    for (;;) {
      if (!next()) return true;
      const bool has = header(x, name, value);
      if (name == "***End_of_Header***") break;
      if (!has) continue;
      if (part == 0 && !got[0] && name == "Separator") {
        got[0] = true;
        if (value == "Comma") sep = ',';
      } else if (part == 0 && !got[1] && name == "Decimal_Separator") {
        got[1] = true;
        dc = value == ",";
      } else if (part == 0 && !got[2] && name == "X_Columns") {
        got[2] = true;
        xcols = value == "No" ? 0 : 1;
      } else if (part == 1 && !got[3] && name == "X0") {
        got[3] = true;
        x0 = whole(value, dc) ? std::strtod(point(value, dc).c_str(), nullptr) : NAN;
      } else if (part == 1 && !got[4] && name == "Delta_X") {
        got[4] = true;
        dx = whole(value, dc) ? std::strtod(point(value, dc).c_str(), nullptr) : NAN;
      }
    }
  }
  if (!next()) return true;  // the column names
  shape h{sep, dc};
  if (xcols == 0) {
    if (!std::isfinite(x0) || !std::isfinite(dx) || !(dx > 0)) return true;
    r.counted = true;
    r.x0 = x0;
    r.dx = dx;
    h.tf = 0;
    h.empty1 = true;
  }
  lndelim(s, i, block, damaged, h, r);
  return true;
}

// A units line after line 1 at l: the times' divisor, 0 where there is
// none; at: where the line ends.
inline double lnunits(const std::string& s, const lnmodel::seen& l, size_t block, bool damaged,
                      size_t& end) {
  using namespace lnmodel;
  size_t at = after(s, l.p, l, block);
  if (at == std::string::npos) return 0;
  size_t from = at;
  auto held = [&](size_t q) { return q - l.p < block && q < s.size(); };
  for (; held(at) && ::white(s[at]); ++at)
    if (eol(s[at])) from = at + 1;
  if (!held(at)) return 0;
  const seen u = lookfrom(s, l.p, at, block, damaged);
  if (u.torn || u.cut) return 0;
  size_t q = from;
  while (q < u.w && s[q] != ',' && s[q] != ';' && s[q] != '\t') ++q;
  const std::string f = trimq(s, from, q, q < u.w ? s[q] : ',');
  end = u.w;
  if (f == "(s)") return 1;
  if (f == "(ms)") return 1e3;
  if (f == "(us)" || f == "(\xC2\xB5s)") return 1e6;
  if (f == "(ns)") return 1e9;
  return 0;
}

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
    lndelim(s, l.p, block, damaged, shape{f.sep, f.dc}, r);
    return r;
  }
  if (!l.torn && !l.cut && lninstrument(s, l, block, damaged, r)) return r;
  size_t end;
  if (!l.torn && !l.cut) {
    if (const double div = lnunits(s, l, block, damaged, end); div > 0) {
      r.div = div;
      i = end;
      tab = false;
      white(s, i, tab);
      if (i == s.size()) {
        r.fault = damaged;
        return r;
      }
      l = look(s, i, block, damaged);
      if (l.torn) {
        r.fault = true;
        return r;
      }
      f = formof(s, l, tab, true);
      if (f.sep == ' ') {
        r.bywhite = true;
        r.inf = true;
        r.from = l.p;
        return r;
      }
      if (tab && f.sep == '\t') return r;
      shape h{f.sep, f.dc};
      h.inf = true;
      lndelim(s, l.p, block, damaged, h, r);
      return r;
    }
  }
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
  lndelim(s, l.p, block, damaged, shape{f.sep, f.dc}, r);
  return r;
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
