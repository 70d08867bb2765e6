// SPDX-License-Identifier: MIT
#include "input/text/lines.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "input/text/number.h"
#include "input/text/text.h"

// A line's layout: none (numbers across white space) or split at sep.
enum layout { spaced, delimited };

// How the lines give records, settled at the text's start.
static struct {
  char sep;     // the delimiter
  bool dc;      // ',' is the decimal mark
  int tf;       // the time's field, from 1; 0: the lines hold no time (ck counts them)
  int af;       // the amplitude's field
  bool empty1;  // a line gives a time only where its field 1 is empty
  bool inf;     // an amplitude of over range (an infinity sign) ends the history before it
  bool usual;   // the time in field 1, the amplitude in field 2: the usual line's fast path
  // Else, for the fast path: the fields before the first read, those
  // between the two, and whether the time's comes first.
  int pre, mid;
  bool tfirst;
} lf;

static void form(char sep, bool dc, int tf, int af, bool empty1 = false, bool inf = false) {
  const bool tfirst = tf > 0 && tf < af;
  lf = {sep,
        dc,
        tf,
        af,
        empty1,
        inf,
        tf == 1 && af == 2,
        (tfirst ? tf : af) - 1,
        tf > 0 ? (tfirst ? af - tf : tf - af) - 1 : 0,
        tfirst};
}
static lnclock ck;
static bool wdinf;  // numbers across white space: an infinity sign ends the history before it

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
static char* seeline(textblock& b, bool& cut, bool& torn, size_t from = 0) {
  for (;;) {
    char* q = b.pos + from;
    while (q < b.end && !lineend(*q)) ++q;
    cut = torn = false;
    if (q < b.end) return q;
    if (b.eof || size_t(b.end - b.pos) >= readbufsize) {
      cut = size_t(b.end - b.pos) >= readbufsize;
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

// Field k (from 1) of the line at p seen up to w, split at s: [fa, fb),
// trimmed and unquoted. 0 where the line has fewer fields, 2 where the
// field runs to w while the line goes on (cut), else 1.
static int nth(char* p, char* w, bool cut, char s, int k, char*& fa, char*& fb) {
  for (int i = 1;; ++i) {
    char* q = fieldat(p, w, s, fa, fb);
    if (i == k) return q < w || !cut ? 1 : 2;
    if (q == w) return 0;
    p = q + 1;
  }
}

static bool named(const char* a, const char* b, const char* name) {
  const size_t n = std::strlen(name);
  return size_t(b - a) == n && std::memcmp(a, name, n) == 0;
}

// An over-range sample as instruments write it: an infinity sign (UTF-8),
// signed or not.
static bool infsign(const char* a, const char* b) {
  if (b - a == 4 && (*a == '+' || *a == '-')) ++a;
  return b - a == 3 && std::memcmp(a, "\xE2\x88\x9E", 3) == 0;
}

bool lninf(textblock& b) {
  if (!wdinf) return false;
  for (;;) {
    const char* q = b.pos;
    while (q < b.end && !blank(*q)) ++q;
    if (q < b.end || b.eof || size_t(b.end - b.pos) == b.size) return infsign(b.pos, q);
    txrefill(b);  // the sign told whole
  }
}

// The record of the line at p seen up to w (cut: it may go on), whose
// fields before field `first` are empty (tabs before p, where tab splits):
// 2 a time and its amplitude, 1 a time alone, 0 none (the history ends
// before the line).
template <class T, class A>
static int judge(char* p, char* w, bool cut, int first, T& t, A& a) {
  char *fa, *fb;
  // Field k of the line, empty where it stands before p.
  auto at = [&](int k) {
    if (k >= first) return nth(p, w, cut, lf.sep, k - first + 1, fa, fb);
    fa = fb = p;
    return 1;
  };
  if (lf.tf > 0) {
    if (at(lf.tf) != 1 || !whole(fa, fb, lf.dc, t)) return 0;
  } else if (lf.empty1) {
    if (at(1) != 1 || fa != fb) return 0;
  }
  const int got = at(lf.af);
  if (got == 1 && whole(fa, fb, lf.dc, a)) return 2;
  if (got == 1 && lf.inf && infsign(fa, fb)) return 0;
  // Without a time of its own, a line is a record only by its amplitude.
  return lf.tf > 0 || lf.empty1 ? 1 : 0;
}

// Whether byte n past b.pos is in the block, refilled for it where it can
// be (b.pos stays the block's first byte).
static bool have(textblock& b, size_t n) {
  while (size_t(b.end - b.pos) <= n) {
    if (b.eof || size_t(b.end - b.pos) >= b.size) return false;
    txrefill(b);
  }
  return true;
}

// Where the line after the one that ends at w begins, as an offset from
// b.pos (CR LF is one line end); false where no line follows.
static bool after(textblock& b, char* w, size_t& at) {
  if (w == b.end) return false;
  at = size_t(w - b.pos) + 1;
  if (*w == '\r' && have(b, at) && b.pos[at] == '\n') ++at;
  return have(b, at);
}

// An oscilloscope's CSV that gives a start and an increment in place of
// times: its first line names them and the channels, its second holds
// them; the data lines follow, their first field an index not read.
static bool startinc(textblock& b) {
  bool cut, torn;
  char* w = seeline(b, cut, torn);
  if (torn || cut) return false;
  int start = 0, inc = 0, chan = 0;
  char *fa, *fb;
  int k = 0;  // a line of the block has fewer fields than an int counts
  for (char* q = b.pos;; ++q) {
    ++k;
    q = fieldat(q, w, ',', fa, fb);
    if (!start && named(fa, fb, "Start")) start = k;
    if (!inc && named(fa, fb, "Increment")) inc = k;
    if (!chan && !named(fa, fb, "X")) chan = k;
    if (q == w) break;
  }
  size_t at;
  if (!start || !inc || !chan || !after(b, w, at)) return false;
  w = seeline(b, cut, torn, at);
  if (torn || cut) return false;
  char* const p = b.pos + at;
  if (nth(p, w, cut, ',', start, fa, fb) != 1 || !whole(fa, fb, false, ck.x0)) return false;
  if (nth(p, w, cut, ',', inc, fa, fb) != 1 || !whole(fa, fb, false, ck.dx)) return false;
  if (!std::isfinite(ck.x0) || !std::isfinite(ck.dx) || !(ck.dx > 0)) return false;
  ck.counted = true;
  form(',', false, 0, chan);
  b.pos = w;
  return true;
}

// A spreadsheet CSV of Tektronix oscilloscopes: the settings in fields 1-3
// of the first lines, the time and the value in fields 4 and 5 of each.
static bool settings(textblock& b) {
  bool cut, torn;
  char* w = seeline(b, cut, torn);
  char *fa, *fb;
  novalue nv;
  if (torn || cut || nth(b.pos, w, cut, ',', 1, fa, fb) != 1 || !named(fa, fb, "Record Length") ||
      nth(b.pos, w, cut, ',', 4, fa, fb) != 1 || !whole(fa, fb, false, nv))
    return false;
  form(',', false, 4, 5);
  return true;
}

// A header line of a LabVIEW measurement file: its name up to the first
// tab or comma, its value from there to the next of that character; both
// trimmed. False where the line has no value.
static bool header(char* p, char* w, char*& na, char*& nb, char*& va, char*& vb) {
  char* q = p;
  while (q < w && *q != '\t' && *q != ',') ++q;
  const char s = q < w ? *q : ',';
  fieldat(p, q, s, na, nb);
  if (q == w) {
    va = vb = w;
    return false;
  }
  fieldat(q + 1, w, s, va, vb);
  return true;
}

enum lvmread { notlvm, lvmlines, lvmover };

// A LabVIEW measurement file (.lvm): a file header and the first
// segment's, each ended by a line named ***End_of_Header***, then the
// column names, then the data lines, split as the file header says.
static lvmread labview(textblock& b) {
  bool cut, torn;
  char* w = seeline(b, cut, torn);
  char *na, *nb, *va, *vb;
  header(b.pos, w, na, nb, va, vb);
  if (torn || cut || !named(na, nb, "LabVIEW Measurement")) return notlvm;
  char sep = '\t';
  bool dc = false, got[5] = {};
  int xcols = 1;  // No, One or Multi
  double x0 = NAN, dx = NAN;
  // Passes the line that ends at w, and any blank lines: false where the
  // text ends first (no record) or a fault cuts a line.
  auto next = [&]() {
    b.pos = w;
    if (cut && !skipline(b)) return false;
    bool tab = false;
    if (!skipblank(b, tab)) return false;
    w = seeline(b, cut, torn);
    if (torn) return txfail(b) != 0;
    return true;
  };
  for (int part = 0; part < 2; ++part) {
    for (;;) {
      if (!next()) return lvmover;
      const bool value = header(b.pos, w, na, nb, va, vb);
      if (named(na, nb, "***End_of_Header***")) break;
      if (!value) continue;
      if (part == 0 && !got[0] && named(na, nb, "Separator")) {
        got[0] = true;
        if (named(va, vb, "Comma")) sep = ',';
      } else if (part == 0 && !got[1] && named(na, nb, "Decimal_Separator")) {
        got[1] = true;
        dc = named(va, vb, ",");
      } else if (part == 0 && !got[2] && named(na, nb, "X_Columns")) {
        got[2] = true;
        if (named(va, vb, "No")) xcols = 0;
      } else if (part == 1 && !got[3] && named(na, nb, "X0")) {
        got[3] = true;
        if (!whole(va, vb, dc, x0)) x0 = NAN;
      } else if (part == 1 && !got[4] && named(na, nb, "Delta_X")) {
        got[4] = true;
        if (!whole(va, vb, dc, dx)) dx = NAN;
      }
    }
  }
  if (!next()) return lvmover;  // the column names
  b.pos = w;
  if (cut && !skipline(b)) return lvmover;
  form(sep, dc, 1, 2);
  if (xcols == 0) {
    if (!std::isfinite(x0) || !std::isfinite(dx) || !(dx > 0)) {
      b.over = ended;
      return lvmover;
    }
    ck = {true, x0, dx, 1};
    form(sep, dc, 0, 2, true);
  }
  return lvmlines;
}

// A units line after the column names (PicoScope's CSV and text exports):
// the times' unit, the first field of the first line after line 1 that is
// not blank; 0 where it is none of them.
static double unitsline(textblock& b, char* w) {
  size_t at;
  if (!after(b, w, at)) return 0;
  size_t from = at;  // the line's first byte
  for (; have(b, at) && blank(b.pos[at]); ++at)
    if (lineend(b.pos[at])) from = at + 1;
  if (!have(b, at)) return 0;
  bool cut, torn;
  w = seeline(b, cut, torn, at);
  char* const p = b.pos + from;
  char* q = p;
  while (q < w && *q != ',' && *q != ';' && *q != '\t') ++q;
  char *fa, *fb;
  fieldat(p, q, q < w ? *q : ',', fa, fb);
  if (torn || cut) return 0;
  static const struct {
    const char* name;
    double div;
  } units[] = {{"(s)", 1}, {"(ms)", 1e3}, {"(us)", 1e6}, {"(\xC2\xB5s)", 1e6}, {"(ns)", 1e9}};
  for (const auto& u : units)
    if (named(fa, fb, u.name)) {
      b.pos = w;
      return u.div;
    }
  return 0;
}

// Leaves b.pos at the first byte of the line to read from (or at the line
// end before it); a text that ends first (or a fault that cuts a header
// line) ends the reading.
bool lndecide(textblock& b) {
  form(',', false, 1, 2);
  ck = {false, 0, 0, 1};
  wdinf = false;
  bool tab = false, cut, torn;
  if (!skipblank(b, tab)) return false;
  char* w = seeline(b, cut, torn);
  novalue nv;
  if (scannum(b.pos, w, nv) > b.pos) {
    const lineform f = formof(b.pos, w, tab, false);
    if (f.lay != delimited || !wholefields(b.pos, w, cut, tab, f, false)) return false;
    lf.sep = f.sep;
    lf.dc = f.dc;
    return true;
  }
  // Instruments' exports, told by their first lines.
  if (startinc(b) || settings(b)) return true;
  if (const lvmread r = labview(b); r != notlvm) return r == lvmlines;
  w = seeline(b, cut, torn);
  if (!torn) {
    if (const double div = unitsline(b, w); div > 0) {
      // The data lines follow, the first settling the layout.
      ck.div = div;
      tab = false;
      if (!skipblank(b, tab)) return false;
      w = seeline(b, cut, torn);
      if (torn) return txfail(b);
      const lineform f = formof(b.pos, w, tab, true);
      if (f.lay != delimited) {
        wdinf = true;
        return false;
      }
      if (tab && f.sep == '\t') {  // its field 1 is empty: no record
        b.over = ended;
        return false;
      }
      form(f.sep, f.dc, 1, 2, false, true);
      return true;
    }
    w = seeline(b, cut, torn);
  }
  for (;;) {
    if (torn) return txfail(b);
    const lineform f = formof(b.pos, w, tab, true);
    if (wholefields(b.pos, w, cut, tab, f, true)) {
      lf.sep = f.sep;
      lf.dc = f.dc;
      return f.lay == delimited;
    }
    b.pos = w;
    if (cut && !skipline(b)) return false;
    tab = false;
    if (!skipblank(b, tab)) return false;
    w = seeline(b, cut, torn);
  }
}

lnclock lntimes() {
  return ck;
}

// The record of a delimited line, the general way: any place in the block.
template <class T, class A>
[[gnu::noinline]] static int lnslow(textblock& b, T& t, A& a) {
  bool cut, torn;
  int tabs = 0;  // before b.pos in its line
  const bool tabbed = lf.sep == '\t';
  for (;;) {
    for (; b.pos < b.end && blank(*b.pos); ++b.pos) {
      if (lineend(*b.pos)) {
        if (tabs && tabbed) {  // a line of tabs: its fields are empty
          b.over = ended;
          return judge(b.pos, b.pos, false, tabs + 1, t, a);
        }
        tabs = 0;
      } else if (*b.pos == '\t') {
        ++tabs;
      }
    }
    if (b.pos < b.end) break;
    if (b.eof) {
      if (tabs && tabbed && b.fault == nofault) {  // a line of tabs at the text's end, too
        b.over = ended;
        return judge(b.pos, b.pos, false, tabs + 1, t, a);
      }
      return txfail(b);
    }
    txrefill(b);
  }
  char* w = seeline(b, cut, torn);
  if (torn) return txfail(b);
  const int got = judge(b.pos, w, cut, tabbed ? tabs + 1 : 1, t, a);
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
  const char s = lf.sep;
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

// What one field read by the lane may look at: blanks before and after
// it, its quotes, the delimiter.
constexpr long lnfieldreach = lanebytes + 2 * lnblanks + 4;

// What an instrument writes before and between the numbers of every line
// (the separators of empty fields, the blanks it pads with): learned from
// one line of a block, then passed at once where the next begins with the
// same bytes, which the fields' rules pass the same way.
struct lnmemo {
  uint64_t lead = 0, lmask = 0;  // the bytes before the first number, as load8 reads them
  uint64_t mid = 0, mmask = 0;   // between the two numbers
  int llen = -1, mlen = -1;      // how many; -1 none learned yet
};

// Learns [q, e) where it is at most eight bytes of delimiters and white
// space; else gives up for the block (len -2: lines that begin with data,
// such as an index, are not learned again).
static inline void learn(const char* q, const char* e, char s, uint64_t& w, uint64_t& mask,
                         int& len) {
  if (len < -1) return;
  len = -2;
  if (e - q > 8) return;
  for (const char* c = q; c < e; ++c)
    if (*c != s && !inws(*c, s)) return;
  len = int(e - q);
  mask = len == 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * len)) - 1;
  w = lane::load8(q) & mask;
}

// Whether p begins with the len bytes learned as w.
static inline bool begins(const char* p, uint64_t w, uint64_t mask, int len) {
  return len >= 0 && ((lane::load8(p) ^ w) & mask) == 0;
}

// The other layouts' lines, as few tests: fields passed over up to the
// time's and the amplitude's, then the line's end, all well inside the
// block. K: the amplitude alone (0), the time first (1) or the amplitude
// first (2), so that each is read at one place. Gives 0, having moved
// nothing, for anything else.
template <char M, int K, class T, class A>
[[gnu::always_inline]] static inline int lnfar(textblock& b, T& t, A& a, lnmemo& m) {
  const char s = lf.sep;
  const char* p = b.pos;
  const char* const stop = b.end - lnfieldreach;
  const char* const lim = p + lnblanks;
  while (blank(*p) && *p != s)
    if (++p == lim) return 0;
  if (lf.empty1 && *p != s) return 0;
  // Passes n fields, each to its delimiter; the next is well inside.
  auto pass = [&p, s, stop](int n) {
    for (; n > 0; --n) {
      while (*p != s)
        if (lineend(*p) || ++p == stop) return false;
      ++p;
    }
    return p < stop;
  };
  if (begins(p, m.lead, m.lmask, m.llen)) {
    p += m.llen;
  } else {
    const char* const q = p;
    if (!pass(lf.pre)) return 0;
    if (inws(*p, s) && !lnspace(p, s)) return 0;
    learn(q, p, s, m.lead, m.lmask, m.llen);
  }
  if (K == 1 ? !lnfield<M>(p, t) : !lnfield<M>(p, a)) return 0;
  if constexpr (K > 0) {
    if (begins(p, m.mid, m.mmask, m.mlen)) {
      p += m.mlen;
      if (p >= stop) return 0;
    } else {
      const char* const q = p;
      if (inws(*p, s) && !lnspace(p, s)) return 0;
      if (*p != s) return 0;
      ++p;
      if (!pass(lf.mid)) return 0;
      if (inws(*p, s) && !lnspace(p, s)) return 0;
      learn(q, p, s, m.mid, m.mmask, m.mlen);
    }
    if (K == 1 ? !lnfield<M>(p, a) : !lnfield<M>(p, t)) return 0;
  }
  if (inws(*p, s) && !lnspace(p, s)) return 0;
  if (*p == s && lineend(p[1])) {  // an empty last field, as instruments end a line
    ++p;
  } else if (*p == s) {
    while (p < b.end && !lineend(*p)) ++p;  // further fields
    if (p == b.end) return 0;
  } else if (!lineend(*p)) {
    return 0;
  }
  b.pos = const_cast<char*>(p);
  return 2;
}

// A record always leaves the reading going on (more) or ended before or
// after it: the fast path of the layout first (K as lnfar's, 3 the usual
// line), the general way where the line is not one it reads.
template <char M, int K, class T, class A, bool O>
static uint32_t fillas(textblock& b, T* t, A* a, uint32_t cap, srcstop& why, uint32_t* off,
                       const char* base) {
  lnmemo m;
  return fillby<O>(b, t, a, cap, why, off, base, [&](T& tj, A& aj) {
    int got = 0;
    if (b.end - b.pos >= lnreach) {
      if constexpr (K == 3)
        got = lnfast<M>(b, tj, aj);
      else
        got = lnfar<M, K>(b, tj, aj, m);
    }
    return got ? got : lnslow(b, tj, aj);
  });
}

// The layout's fill, picked once a block.
template <char M, class T, class A, bool O = false>
static uint32_t fill(textblock& b, T* t, A* a, uint32_t cap, srcstop& why, uint32_t* off = nullptr,
                     const char* base = nullptr) {
  if (lf.usual) return fillas<M, 3, T, A, O>(b, t, a, cap, why, off, base);
  if (lf.tf == 0) return fillas<M, 0, T, A, O>(b, t, a, cap, why, off, base);
  if (lf.tfirst) return fillas<M, 1, T, A, O>(b, t, a, cap, why, off, base);
  return fillas<M, 2, T, A, O>(b, t, a, cap, why, off, base);
}
uint32_t lnblock(textblock& b, double* t, double* a, uint32_t cap, srcstop& why) {
  return lf.dc ? fill<','>(b, t, a, cap, why) : fill<'.'>(b, t, a, cap, why);
}

uint32_t lnblock(textblock& b, double* t, float* a, uint32_t cap, srcstop& why) {
  if (t) return lf.dc ? fill<','>(b, t, a, cap, why) : fill<'.'>(b, t, a, cap, why);
  novalue* none = nullptr;
  return lf.dc ? fill<','>(b, none, a, cap, why) : fill<'.'>(b, none, a, cap, why);
}

uint32_t lnblock(textblock& b, float* a, uint32_t* off, const char* base, uint32_t cap,
                 srcstop& why) {
  novalue* none = nullptr;
  return lf.dc ? fill<',', novalue, float, true>(b, none, a, cap, why, off, base)
               : fill<'.', novalue, float, true>(b, none, a, cap, why, off, base);
}

uint32_t lntime(textblock& b, double& t) {
  float a;
  srcstop why;
  return lf.dc ? fill<','>(b, &t, &a, 1, why) : fill<'.'>(b, &t, &a, 1, why);
}
