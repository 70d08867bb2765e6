// SPDX-License-Identifier: MIT
#include "input/text/lines.h"

#include <cstring>
#include <type_traits>

#include "input/text/number.h"
#include "input/text/text.h"

// A line's layout: none (numbers across white space) or split at sep.
enum layout { spaced, delimited };
static char sep;     // the delimiter
static bool dcomma;  // ',' is the decimal mark

static inline bool lineend(char c) {
  return c == '\n' || c == '\r';
}

// White space inside a line split at s (' ': at white space).
static inline bool inws(char c, char s) {
  return c == ' ' || c == '\v' || c == '\f' || (c == '\t' && s != '\t');
}

// Brings the line whose first byte is at b.pos into the block, as much of it
// as the block holds, and gives where that ends: the line's LF or CR, the
// text's end or the block's. cut: the block's end came first, so the line
// may go on; torn: the text ends at a fault before the line does.
static char* seeline(textblock& b, bool& cut, bool& torn) {
  size_t from = 0;
  for (;;) {
    char* q = b.pos + from;
    while (q < b.end && !lineend(*q)) ++q;
    cut = torn = false;
    if (q < b.end) return q;
    if (b.eof || size_t(b.end - b.pos) >= rdbufsize) {
      cut = size_t(b.end - b.pos) >= rdbufsize;
      torn = b.eof && b.fault != nofault;
      return b.end;
    }
    from = size_t(b.end - b.pos);
    txrefill(b);
  }
}

// Passes the rest of a line longer than the block; false (the reading
// failed) where a fault cuts it.
static bool skipline(textblock& b) {
  for (;;) {
    while (b.pos < b.end && !lineend(*b.pos)) ++b.pos;
    if (b.pos < b.end) return true;
    if (b.eof) {
      if (b.fault == nofault) return true;
      txfail(b);
      return false;
    }
    txrefill(b);
  }
}

// Passes white space and blank lines to a line's first byte that is not
// white space; tab: a tab stands before it in its line. False (the reading
// failed) at the text's end.
static bool skipblank(textblock& b, bool& tab) {
  for (;;) {
    for (; b.pos < b.end && blank(*b.pos); ++b.pos) {
      if (lineend(*b.pos))
        tab = false;
      else if (*b.pos == '\t')
        tab = true;
    }
    if (b.pos < b.end) return true;
    if (b.eof) return txfail(b);
    txrefill(b);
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
  return {spaced, ' ', false};
}

// Whether field 1, or fields 1 and 2, of the line at p seen up to w are
// whole numbers by the layout f.
static bool wholefields(char* p, char* w, bool cut, bool tab, const lineform& f, bool both) {
  const char s = f.lay == spaced ? ' ' : f.sep;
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

// Leaves b.pos at the first byte of the line to read from; a text that
// ends first (or a fault that cuts a header line) ends the reading.
bool lndecide(textblock& b) {
  bool tab = false, cut, torn;
  if (!skipblank(b, tab)) return false;
  char* w = seeline(b, cut, torn);
  novalue nv;
  if (scannum(b.pos, w, nv) > b.pos) {
    const lineform f = formof(b.pos, w, tab, false);
    if (f.lay != delimited || !wholefields(b.pos, w, cut, tab, f, false)) return false;
    sep = f.sep;
    dcomma = f.dc;
    return true;
  }
  for (;;) {
    if (torn) return txfail(b);
    const lineform f = formof(b.pos, w, tab, true);
    if (wholefields(b.pos, w, cut, tab, f, true)) {
      sep = f.sep;
      dcomma = f.dc;
      return f.lay == delimited;
    }
    b.pos = w;
    if (cut && !skipline(b)) return false;
    tab = false;
    if (!skipblank(b, tab)) return false;
    w = seeline(b, cut, torn);
  }
}

// The record of a delimited line, the general way: any place in the block.
template <class T, class A>
[[gnu::noinline]] static int lnslow(textblock& b, T& t, A& a) {
  bool tab = false, cut, torn;
  for (;;) {
    for (; b.pos < b.end && blank(*b.pos); ++b.pos) {
      if (lineend(*b.pos)) {
        if (tab && sep == '\t') {  // a line of tabs: its field 1 is empty
          b.over = ended;
          return 0;
        }
        tab = false;
      } else if (*b.pos == '\t') {
        tab = true;
      }
    }
    if (b.pos < b.end) break;
    if (b.eof) return txfail(b);  // a line of tabs at the text's end, too
    txrefill(b);
  }
  char* w = seeline(b, cut, torn);
  if (torn) return txfail(b);
  char *fa, *fb;
  char* q = fieldat(b.pos, w, sep, fa, fb);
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
  b.pos = w;
  if (cut && !skipline(b)) return 0;
  if (got < 2) b.over = ended;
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
static inline int lnfast(textblock& b, T& t, A& a) {
  const char s = sep;
  const char* p = b.pos;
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
      while (p < b.end && !lineend(*p)) ++p;  // further fields
      if (p == b.end) return 0;
    } else if (*p != '\r' && *p != '\n') {
      return 0;
    }
  }
  b.pos = const_cast<char*>(p);
  return 2;
}

// A record always leaves the reading going on (more) or ended before or
// after it: the usual line first, the general way where it is not one.
template <char M, class T, class A, bool O = false>
static uint32_t fill(textblock& b, T* t, A* a, uint32_t cap, rdstop& why, uint32_t* off = nullptr,
                     const char* base = nullptr) {
  return fillby<O>(b, t, a, cap, why, off, base, [&b](T& tj, A& aj) {
    int got = 0;
    if (b.end - b.pos >= lnreach) got = lnfast<M>(b, tj, aj);
    return got ? got : lnslow(b, tj, aj);
  });
}

uint32_t lnblock(textblock& b, double* t, double* a, uint32_t cap, rdstop& why) {
  return dcomma ? fill<','>(b, t, a, cap, why) : fill<'.'>(b, t, a, cap, why);
}

uint32_t lnblock(textblock& b, double* t, float* a, uint32_t cap, rdstop& why) {
  if (t) return dcomma ? fill<','>(b, t, a, cap, why) : fill<'.'>(b, t, a, cap, why);
  novalue* none = nullptr;
  return dcomma ? fill<','>(b, none, a, cap, why) : fill<'.'>(b, none, a, cap, why);
}

uint32_t lnblock(textblock& b, float* a, uint32_t* off, const char* base, uint32_t cap,
                 rdstop& why) {
  novalue* none = nullptr;
  return dcomma ? fill<',', novalue, float, true>(b, none, a, cap, why, off, base)
                : fill<'.', novalue, float, true>(b, none, a, cap, why, off, base);
}

uint32_t lntime(textblock& b, double& t) {
  float a;
  rdstop why;
  return dcomma ? fill<','>(b, &t, &a, 1, why) : fill<'.'>(b, &t, &a, 1, why);
}
