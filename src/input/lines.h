// SPDX-License-Identifier: MIT
// The history's lines, for the block reader alone (reader.cpp includes this
// after its block): header lines before the data, and the delimited layouts
// that spreadsheets and loggers write. Reads and moves the reader's block
// (rdbuf, pos, end, eof) through refill, and ends the reading through fail
// or stuck; keeps the layout, settled afresh at the first record after
// rdopen. Does not throw and does not allocate.
//
// A line ends at LF or at CR; within a line, white space is blank, VT, FF
// and tab where tab is not the delimiter. A line holding only white space
// is skipped (in a tab layout, a line that holds a tab is not).
//
// Where the text, after white space, begins with a number, its first line
// settles the layout; where it does not, lines are skipped up to the first
// data line, one whose first two fields, by its own layout, are whole
// numbers, and that line settles it. The layout of a line: it holds a ';'
// (split at ';', a ',' is the decimal mark); else a ',' and a tab (split at
// tabs, decimal commas); else a ',' (split at ','); else, where lines may be
// skipped, a tab (split at tabs); else none. With no layout, or where the
// first line's field 1 by its layout is no whole number, the numbers are
// read two at a time across white space from that line on, as reader.h says.
//
// In a delimited line each field is trimmed of white space, then of one
// pair of double quotes around it, and is a whole number when all of it is
// one (a decimal comma reading as '.'). Field 1 is the time, field 2 the
// amplitude; more fields are ignored. A line whose field 1 is no whole
// number ends the history before it; one whose field 2 is missing or no
// whole number gives a time alone and ends the history after it.
//
// A line is judged by its first rdbufsize bytes from its first byte that is
// not white space (a tab before it counts where tab splits); a field that
// runs to their end while the line goes on is no whole number. A line that
// a fault of the file cuts is not read, and the fault counts, unless the
// history ended before it.
#pragma once
#include <cstring>

#include "input/number.h"

enum layout { undecided, grammar, delimited };
static layout lay = undecided;
static char sep;     // a delimited layout's delimiter
static bool dcomma;  // ',' is the decimal mark

static void refill();
static bool fail();

static void lnopen() {
  lay = undecided;
}

static inline bool lineend(char c) {
  return c == '\n' || c == '\r';
}

// White space inside a line split at s (' ': at white space).
static inline bool inws(char c, char s) {
  return c == ' ' || c == '\v' || c == '\f' || (c == '\t' && s != '\t');
}

// Brings the line whose first byte is at pos into the block, as much of it
// as the block holds, and gives where that ends: the line's LF or CR, the
// text's end or the block's. cut: the block's end came first, so the line
// may go on; torn: the text ends at a fault before the line does.
static char* seeline(bool& cut, bool& torn) {
  size_t from = 0;
  for (;;) {
    char* q = pos + from;
    while (q < end && !lineend(*q)) ++q;
    cut = torn = false;
    if (q < end) return q;
    if (eof || size_t(end - pos) >= rdbufsize) {
      cut = size_t(end - pos) >= rdbufsize;
      torn = eof && srcfaulted() != nofault;
      return end;
    }
    from = size_t(end - pos);
    refill();
  }
}

// Passes the rest of a line longer than the block; false (the reading
// failed) where a fault cuts it.
static bool skipline() {
  for (;;) {
    while (pos < end && !lineend(*pos)) ++pos;
    if (pos < end) return true;
    if (eof) {
      if (srcfaulted() == nofault) return true;
      fail();
      return false;
    }
    refill();
  }
}

// Passes white space and blank lines to a line's first byte that is not
// white space; tab: a tab stands before it in its line. False (the reading
// failed) at the text's end.
static bool skipblank(bool& tab) {
  for (;;) {
    for (; pos < end && blank(*pos); ++pos) {
      if (lineend(*pos))
        tab = false;
      else if (*pos == '\t')
        tab = true;
    }
    if (pos < end) return true;
    if (eof) return fail();
    refill();
  }
}

// The field at p of a line seen up to w, split at s (' ': a word between
// white space): [a, b) trimmed and unquoted; gives where it ends (at its
// delimiter, or w).
static char* fieldat(char* p, char* w, char s, char*& a, char*& b) {
  char* q = p;
  if (s == ' ') {
    while (q < w && inws(*q, s)) ++q;
    a = q;
    while (q < w && !inws(*q, s)) ++q;
    b = q;
    return q;
  }
  while (q < w && *q != s) ++q;
  a = p;
  b = q;
  while (a < b && inws(*a, s)) ++a;
  while (b > a && inws(b[-1], s)) --b;
  if (b - a >= 2 && *a == '"' && b[-1] == '"') {
    ++a;
    --b;
  }
  return q;
}

// Whether all of [a, b) is a number, read into v; dc: a ',' reads as '.'
// (put there for the read alone: the line may yet be read otherwise).
template <class T>
static bool whole(char* a, char* b, bool dc, T& v) {
  if (a == b) return false;
  char* c = dc ? static_cast<char*>(std::memchr(a, ',', size_t(b - a))) : nullptr;
  if (c) {
    if (std::memchr(c + 1, ',', size_t(b - c - 1))) return false;  // one mark at most
    *c = '.';
  }
  const bool ok = scannum(a, b, v) == b;
  if (c) *c = ',';
  return ok;
}

struct lineform {
  layout lay;
  char sep;
  bool dc;
};

// The layout of the line seen as [p, w), tab standing before p or not;
// header: where lines may be skipped.
static lineform formof(const char* p, const char* w, bool tab, bool header) {
  const size_t n = size_t(w - p);
  const bool semi = std::memchr(p, ';', n), comma = std::memchr(p, ',', n);
  tab = tab || std::memchr(p, '\t', n);
  if (semi) return {delimited, ';', true};
  if (comma && tab) return {delimited, '\t', true};
  if (comma) return {delimited, ',', false};
  if (tab && header) return {delimited, '\t', false};
  return {grammar, ' ', false};
}

// Whether field 1, or fields 1 and 2, of the line at p seen up to w are
// whole numbers by the layout f.
static bool wholefields(char* p, char* w, bool cut, bool tab, const lineform& f, bool both) {
  const char s = f.lay == grammar ? ' ' : f.sep;
  if (tab && s == '\t') return false;  // field 1 is empty
  novalue nv;
  char *a, *b;
  char* q = fieldat(p, w, s, a, b);
  if ((q == w && cut) || !whole(a, b, f.dc, nv)) return false;
  if (!both) return true;
  if (s != ' ') {
    if (q == w) return false;
    ++q;
  }
  q = fieldat(q, w, s, a, b);
  return (q < w || !cut) && whole(a, b, f.dc, nv);
}

// Settles the layout at the text's start, leaving pos at the first byte of
// the line to read from; a text that ends first (or a fault that cuts a
// header line) ends the reading.
static void decide() {
  lay = grammar;
  bool tab = false, cut, torn;
  if (!skipblank(tab)) return;
  char* w = seeline(cut, torn);
  novalue nv;
  if (scannum(pos, w, nv) > pos) {
    const lineform f = formof(pos, w, tab, false);
    if (f.lay == delimited && wholefields(pos, w, cut, tab, f, false)) {
      lay = delimited;
      sep = f.sep;
      dcomma = f.dc;
    }
    return;
  }
  for (;;) {
    if (torn) {
      fail();
      return;
    }
    const lineform f = formof(pos, w, tab, true);
    if (wholefields(pos, w, cut, tab, f, true)) {
      lay = f.lay;
      sep = f.sep;
      dcomma = f.dc;
      return;
    }
    pos = w;
    if (cut && !skipline()) return;
    tab = false;
    if (!skipblank(tab)) return;
    w = seeline(cut, torn);
  }
}

// The record of a delimited line, the general way: any place in the block.
template <class T, class A>
[[gnu::noinline]] static int lnslow(T& t, A& a) {
  if (stuck) return 0;
  bool tab = false, cut, torn;
  for (;;) {
    for (; pos < end && blank(*pos); ++pos) {
      if (lineend(*pos)) {
        if (tab && sep == '\t') {  // a line of tabs: its field 1 is empty
          stuck = true;
          return 0;
        }
        tab = false;
      } else if (*pos == '\t') {
        tab = true;
      }
    }
    if (pos < end) break;
    if (eof) return fail();  // a line of tabs at the text's end, too
    refill();
  }
  char* w = seeline(cut, torn);
  if (torn) return fail();
  char *fa, *fb;
  char* q = fieldat(pos, w, sep, fa, fb);
  int got = 0;
  if (!(tab && sep == '\t') && (q < w || !cut) && whole(fa, fb, dcomma, t)) {
    got = 1;
    if (q < w) {
      q = fieldat(q + 1, w, sep, fa, fb);
      if ((q < w || !cut) && whole(fa, fb, dcomma, a)) got = 2;
    }
  }
  // A line longer than the block is passed first: a fault that cuts it
  // counts, whatever the line holds.
  pos = w;
  if (cut && !skipline()) return 0;
  if (got < 2) stuck = true;
  return got;
}

// The usual line, without calls: a few blanks, the time and the amplitude
// that the lane reads (quoted or not), then the line's end, all well inside
// the block. Gives 0, having moved nothing, for anything else.
constexpr int lnblanks = 16;
constexpr long lnreach = 4 * lnblanks + 2 * lanebytes + 16;

// A field at p that the lane reads, quoted or not; p moves past it.
template <char M, class T>
[[gnu::always_inline]] static inline bool lnfield(const char*& p, T& v) {
  if (*p == '"') [[unlikely]] {
    ++p;
    if (!lane::read<M>(p, v) || *p != '"') return false;
    ++p;
    return true;
  }
  return lane::read<M>(p, v);
}

// Passes at most lnblanks - 1 bytes of white space within a line split at
// s; false where there are more.
[[gnu::always_inline]] static inline bool lnspace(const char*& p, char s) {
  const char* const lim = p + lnblanks;
  while (inws(*p, s))
    if (++p == lim) return false;
  return true;
}

// The usual line takes the fewest tests: a bare time, the delimiter, a
// bare amplitude, LF.
template <char M, class T, class A>
static inline int lnfast(T& t, A& a) {
  const char s = sep;
  const char* p = pos;
  const char* const lim = p + lnblanks;
  while (blank(*p) && *p != s)
    if (++p == lim) return 0;
  if (!lnfield<M>(p, t)) return 0;
  if (*p != s) [[unlikely]]
    if (!lnspace(p, s) || *p != s) return 0;
  ++p;
  if (inws(*p, s)) [[unlikely]]
    if (!lnspace(p, s)) return 0;
  if (!lnfield<M>(p, a)) return 0;
  if (*p != '\n') [[unlikely]] {
    if (!lnspace(p, s)) return 0;
    if (*p == s) {
      while (p < end && !lineend(*p)) ++p;  // further fields
      if (p == end) return 0;
    } else if (*p != '\r' && *p != '\n') {
      return 0;
    }
  }
  pos = const_cast<char*>(p);
  return 2;
}

// A record by the lines' rules; -1 where the numbers are read across white
// space (the layout settled so).
template <class T, class A>
static inline int lnrecord(T& t, A& a) {
  if (lay == undecided) {
    decide();
    if (lay == grammar) return -1;
  }
  if (!stuck && end - pos >= lnreach) {
    const int got = dcomma ? lnfast<','>(t, a) : lnfast<'.'>(t, a);
    if (got) return got;
  }
  return lnslow(t, a);
}
