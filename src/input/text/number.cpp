// SPDX-License-Identifier: MIT
#include "input/text/number.h"

#include <fast_float/fast_float.h>

#include <cmath>
#include <type_traits>

static bool digit(char c) {
  return unsigned(c - '0') < 10;
}

// The shape of one number, byte by byte: where it ends, and its first 19
// significant digits as an integer with a decimal exponent.
struct numshape {
  const char* end;   // p when there is no number
  const char* body;  // first byte after the sign
  bool neg;
  bool exact;  // w and q describe the value exactly
  uint64_t w;
  int64_t q;
};

static numshape shape(const char* p, const char* e) {
  numshape s{p, p, false, false, 0, 0};
  const char* q = p;
  if (q < e && (*q == '+' || *q == '-')) {
    s.neg = *q == '-';
    ++q;
  }
  s.body = q;
  int nd = 0;           // digits taken into w
  int64_t dropped = 0;  // integer digits beyond w (q grows by them)
  bool lost = false;    // a nonzero digit did not fit into w
  bool seen = false;
  for (; q < e && digit(*q); ++q) {
    seen = true;
    if (nd < 19) {
      s.w = s.w * 10 + unsigned(*q - '0');
      if (s.w) ++nd;
    } else {
      ++dropped;
      lost |= *q != '0';
    }
  }
  if (q < e && *q == '.') {
    ++q;
    for (; q < e && digit(*q); ++q) {
      seen = true;
      if (nd < 19) {
        s.w = s.w * 10 + unsigned(*q - '0');
        if (s.w) ++nd;
        --s.q;
      } else {
        lost |= *q != '0';
      }
    }
  }
  if (!seen) return s;
  int64_t ex = 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    bool xneg = false;
    if (x < e && (*x == '+' || *x == '-')) {
      xneg = *x == '-';
      ++x;
    }
    if (x < e && digit(*x)) {
      // Past any exponent a double reaches, the value is 0 or infinite
      // whatever the digits: the exponent is held there.
      for (; x < e && digit(*x); ++x)
        if (ex < 100000000) ex = ex * 10 + (*x - '0');
      if (xneg) ex = -ex;
      q = x;
    }
  }
  s.end = q;
  s.q += dropped + ex;
  s.exact = !lost;
  return s;
}

// Eisel-Lemire gives the correctly rounded value, or a negative power of two
// where it cannot decide; from_chars then reads the text again.
template <class T>
static void eiselnum(uint64_t w, int64_t q, bool neg, const char* body, const char* end, T& v) {
  const fast_float::adjusted_mantissa am =
      fast_float::compute_float<fast_float::binary_format<T>>(q, w);
  if (am.power2 >= 0) {
    fast_float::to_float(neg, am, v);
    return;
  }
  fast_float::from_chars(body, end, v);
  v = lane::withsign(v, neg);
}

void exactnum(uint64_t w, int64_t q, bool neg, const char* body, const char* end, double& v) {
  eiselnum(w, q, neg, body, end, v);
}

void exactnum(uint64_t w, int64_t q, bool neg, const char* body, const char* end, float& v) {
  eiselnum(w, q, neg, body, end, v);
}

// Every number, byte by byte. from_chars takes digits beyond the nineteenth
// (the body alone: the grammar is ours, and it gives no range errors:
// overflow reads as infinity, underflow as 0 or a subnormal).
template <class T>
[[gnu::noinline]] static const char* scanall(const char* p, const char* e, T& v) {
  const numshape s = shape(p, e);
  if (s.end == p) return p;
  if constexpr (std::is_same_v<T, novalue>) {
    return s.end;
  } else if (s.exact) {
    lane::convert(s.w, s.q, s.neg, s.body, s.end, v);
  } else {
    fast_float::from_chars(s.body, s.end, v);
    v = lane::withsign(v, s.neg);
  }
  return s.end;
}

template <class T>
static const char* scan(const char* p, const char* e, T& v) {
  const char* q = p;
  if (e - p >= lanebytes && lane::read(q, v)) return q;
  return scanall(p, e, v);
}

const char* scannum(const char* p, const char* e, double& v) {
  return scan(p, e, v);
}

const char* scannum(const char* p, const char* e, float& v) {
  return scan(p, e, v);
}

const char* scannum(const char* p, const char* e, novalue& v) {
  return scan(p, e, v);
}
