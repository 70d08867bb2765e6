// SPDX-License-Identifier: MIT
// Numbers across white space, from the text's block (text.h).
#include <type_traits>

#include "input/records/number.h"
#include "input/records/source.h"
#include "input/records/text.h"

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
[[gnu::noinline]] static bool nextslow(T& v) {
  if (tx.over != more) return false;
  for (;;) {
    while (tx.pos < tx.end && blank(*tx.pos)) ++tx.pos;
    if (tx.pos == tx.end) {
      if (tx.eof) return txfail();
      txrefill();
      continue;
    }
    const char* r = scannum(tx.pos, tx.end, v);
    // The decision waits for the bytes that can change it; a number that
    // the block holds whole, with what ends it, is taken as it is. Past a
    // fault those bytes cannot be had: the number is not read.
    if (unfinished(tx.pos, r, tx.end)) {
      if (tx.eof) {
        if (srcfaulted() != nofault) return txfail();
      } else if (tx.pos == txbuf && tx.end == txbuf + rdbufsize) {
        // A token as long as the whole block is not read as a number.
        tx.over = ended;
        return false;
      } else {
        txrefill();
        continue;
      }
    }
    if (r == tx.pos) {
      tx.over = ended;
      return false;
    }
    tx.pos = const_cast<char*>(r);
    return true;
  }
}

// The usual case first, without calls: a few blanks, then a number that the
// lane reads, well inside the block (the lane stops lanebytes short of its
// tx.end, so what ends the number is in the block too). Anything else, the
// block's tx.end included, goes the general way.
constexpr int maxblanks = 16;
constexpr long lanereach = maxblanks + lanebytes;  // the most one number looks at

// A number by the lane at p, after at most maxblanks - 1 blanks; p moves
// past it when it reads.
template <class T>
static inline bool fast(const char*& p, T& v) {
  const char* q = p;
  const char* const lim = q + maxblanks;
  while (blank(*q))
    if (++q == lim) return false;
  if (!lane::read(q, v)) return false;
  p = q;
  return true;
}

template <class T>
static inline bool next(T& v) {
  if (tx.over == more && tx.end - tx.pos >= lanereach) {
    const char* p = tx.pos;
    if (fast(p, v)) {
      tx.pos = const_cast<char*>(p);
      return true;
    }
  }
  return nextslow(v);
}

bool rdnum(double& v) {
  return next(v);
}
bool rdnum(float& v) {
  return next(v);
}

// A record: the time, then, if it read, the amplitude; 2 when both read, 1
// when only the time does, 0 when the time does not or the amplitude's read
// meets a fault. Where the block holds what both numbers can look at, one
// test of its end serves.
template <class T, class A>
static inline int record(T& t, A& a) {
  if (tx.end - tx.pos >= 2 * lanereach) {
    const char* p = tx.pos;
    if (fast(p, t)) {
      const bool two = fast(p, a);
      tx.pos = const_cast<char*>(p);
      if (two) return 2;
      return nextslow(a) ? 2 : tx.over == faulted ? 0 : 1;
    }
  }
  if (!next(t)) return 0;
  return next(a) ? 2 : tx.over == faulted ? 0 : 1;
}

template <class T, class A>
static uint32_t fill(T* t, A* a, uint32_t cap, rdstop& why) {
  T nt;
  uint32_t j = 0;
  for (; j < cap && tx.over == more; ++j) {
    T& tj = std::is_same_v<T, novalue> ? nt : t[j];
    const int got = record(tj, a[j]);
    if (got == 2) continue;
    if (got == 0) break;
    why = alone;
    return j + 1;
  }
  why = j == cap ? more : tx.over;
  return j;
}

uint32_t wdblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

uint32_t wdblock(double* t, float* a, uint32_t cap, rdstop& why) {
  if (t) return fill(t, a, cap, why);
  return fill(static_cast<novalue*>(nullptr), a, cap, why);
}
