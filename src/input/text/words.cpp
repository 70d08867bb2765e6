// SPDX-License-Identifier: MIT
// Numbers across white space, from the text's block (text.h).
#include <type_traits>

#include "input/text/lines.h"
#include "input/text/number.h"
#include "input/text/text.h"

// Whether bytes past e can still change what is read at p, the number read
// there ending at r: only while [r, e) could begin more of it: nothing at
// all, an exponent without its digits ("1e", "1e+"), or where no number
// starts, a lone sign or point ("-", "-.").
static bool unfinished(const char* p, const char* r, const char* e) {
  if (r == e) return true;
  if (e - r > 2) return false;
  if (r > p) return (*r == 'e' || *r == 'E') && (e - r == 1 || r[1] == '+' || r[1] == '-');
  if (*p == '+' || *p == '-') ++p;
  if (p < e && *p == '.') ++p;
  return p == e;
}

template <class T>
[[gnu::noinline]] static bool nextslow(textblock& b, T& v) {
  if (b.over != more) return false;
  for (;;) {
    while (b.pos < b.end && blank(*b.pos)) ++b.pos;
    if (b.pos == b.end) {
      if (b.eof) return txfail(b);
      txrefill(b);
      continue;
    }
    const char* r = scannum(b.pos, b.end, v);
    // The decision waits for the bytes that can change it; a number that
    // the block holds whole, with what ends it, is taken as it is. Past a
    // fault those bytes cannot be had: the number is not read.
    if (unfinished(b.pos, r, b.end)) {
      if (b.eof) {
        if (b.fault != nofault) return txfail(b);
      } else if (b.pos == b.buf && b.end == b.buf + b.size) {
        // A token as long as the whole block is not read as a number.
        b.over = ended;
        return false;
      } else {
        txrefill(b);
        continue;
      }
    }
    if (r == b.pos) {
      b.inf = lninf(b);
      b.over = ended;
      return false;
    }
    b.pos = const_cast<char*>(r);
    return true;
  }
}

// The usual case first, without calls: a few blanks, then a number that the
// lane reads, well inside the block (the lane stops lanebytes short of its
// end, so what ends the number is in the block too). Anything else, the
// block's end included, goes the general way.
constexpr int maxblanks = 16;
constexpr long lanereach = maxblanks + lanebytes;  // the most one number looks at

// A number by the lane at p, after at most maxblanks - 1 blanks; p moves
// past it when it reads.
template <class T>
[[gnu::always_inline]] static inline bool fast(const char*& p, T& v) {
  const char* q = p;
  const char* const lim = q + maxblanks;
  while (blank(*q))
    if (++q == lim) return false;
  if (!lane::read(q, v)) return false;
  p = q;
  return true;
}

template <class T>
static inline bool next(textblock& b, T& v) {
  if (b.over == more && b.end - b.pos >= lanereach) {
    const char* p = b.pos;
    if (fast(p, v)) {
      b.pos = const_cast<char*>(p);
      return true;
    }
  }
  return nextslow(b, v);
}

bool rdnum(double& v) {
  return next(tx, v);
}
bool rdnum(float& v) {
  return next(tx, v);
}

// A record: the time, then, if it read, the amplitude; 2 when both read, 1
// when only the time does, 0 when the time does not or the amplitude's read
// meets a fault. Where the block holds what both numbers can look at, one
// test of its end serves.
template <class T, class A>
static inline int record(textblock& b, T& t, A& a) {
  if (b.end - b.pos >= 2 * lanereach) {
    const char* p = b.pos;
    if (fast(p, t)) {
      const bool two = fast(p, a);
      b.pos = const_cast<char*>(p);
      if (two) return 2;
      return nextslow(b, a) ? 2 : b.over == faulted || b.inf ? 0 : 1;
    }
  }
  if (!next(b, t)) return 0;
  return next(b, a) ? 2 : b.over == faulted || b.inf ? 0 : 1;
}

template <class T, class A>
static uint32_t fill(textblock& b, T* t, A* a, uint32_t cap, srcstop& why) {
  return fillby<false>(b, t, a, cap, why, nullptr, nullptr,
                       [&b](T& tj, A& aj) { return record(b, tj, aj); });
}

uint32_t wdblock(textblock& b, double* t, double* a, uint32_t cap, srcstop& why) {
  return fill(b, t, a, cap, why);
}

uint32_t wdblock(textblock& b, double* t, float* a, uint32_t cap, srcstop& why) {
  if (t) return fill(b, t, a, cap, why);
  return fill(b, static_cast<novalue*>(nullptr), a, cap, why);
}

// The numbers in turn into two arrays, those at even places into ev, at odd
// into od, so that records whichever place they begin at are two runs.
template <class T, bool O>
static uint32_t nums(textblock& b, T* ev, T* od, uint32_t cap, uint32_t* oev, uint32_t* ood,
                     const char* base) {
  uint32_t j = 0;
  // Two at a time while the block holds what both can look at: one test of
  // its end serves, as for a record. Anything else goes the general way.
  while (cap - j >= 2 && b.over == more && b.end - b.pos >= 2 * lanereach) {
    const uint32_t h = j >> 1;
    const char* p = b.pos;
    if constexpr (O) oev[h] = uint32_t(p - base);
    if (!fast(p, ev[h])) break;
    b.pos = const_cast<char*>(p);
    ++j;
    if constexpr (O) ood[h] = uint32_t(p - base);
    if (!fast(p, od[h])) break;
    b.pos = const_cast<char*>(p);
    ++j;
  }
  for (; j < cap; ++j) {
    const uint32_t h = j >> 1;
    if constexpr (O) (j & 1 ? ood : oev)[h] = uint32_t(b.pos - base);
    if (!next(b, (j & 1 ? od : ev)[h])) break;
  }
  return j;
}

uint32_t wdnums(textblock& b, double* ev, double* od, uint32_t cap) {
  return nums<double, false>(b, ev, od, cap, nullptr, nullptr, nullptr);
}

uint32_t wdnums(textblock& b, float* ev, float* od, uint32_t* oev, uint32_t* ood, const char* base,
                uint32_t cap) {
  return nums<float, true>(b, ev, od, cap, oev, ood, base);
}

uint32_t wdsplit(textblock& b, float* am, double* tm, uint32_t cap, bool amp, uint32_t q,
                 uint32_t m) {
  uint32_t j = 0;
  if (amp) {
    if (cap == 0 || !next(b, am[0])) return 0;
    j = 1;
  }
  while (j < cap) {
    bool got;
    if (q == 0 || q == m - 1) {
      got = next(b, tm[j >> 1]);
    } else {
      novalue v;
      got = next(b, v);
    }
    if (!got) break;
    ++j;
    if (++q == m) q = 0;
    if (j == cap || !next(b, am[j >> 1])) break;
    ++j;
  }
  return j;
}

bool wdnum(textblock& b, double& v) {
  return next(b, v);
}
bool wdnum(textblock& b, float& v) {
  return next(b, v);
}
