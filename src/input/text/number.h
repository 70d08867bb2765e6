// SPDX-License-Identifier: MIT
// Number conversion for the time-history format: pure functions on a byte
// range, without state. Does not throw and does not allocate.
//
// A number is an optional sign, digits with an optional decimal point (at
// least one digit in all) and an optional exponent (e or E, optional sign,
// at least one digit); the longest such prefix is taken, so "0x10" reads 0
// and leaves "x10". No infinity, not-a-number or hexadecimal forms. Values
// are correctly rounded to the type asked for, straight from the text (a
// float never through a double that could round it twice); a magnitude
// beyond the type's range reads as +-infinity, one below it as 0 or a
// subnormal, as strtod and strtof round them. White space is the six
// characters of the standard conversion: blank, tab, line feed, vertical
// tab, form feed and carriage return.
//
// How: the lane reads the shapes writers use (up to 19 significant digits,
// any exponent of up to seven digits) eight bytes at a time and converts them
// by Clinger's method where mantissa and power of ten are exact, by
// Eisel-Lemire (fast_float's) otherwise; everything else is scanned byte by
// byte and converted the same way, or by fast_float's from_chars when the
// digits do not fit 64 bits.
#pragma once
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

inline bool blank(char c) {
  return c == ' ' || unsigned(c - '\t') < 5;  // \t \n \v \f \r
}

// Reads the number that starts at p (no white space skipped), looking at no
// byte at or past e. Returns the end of the number, or p if none starts there.
const char* scannum(const char* p, const char* e, double& v);
const char* scannum(const char* p, const char* e, float& v);

// A number read for where it ends alone: its value is not worked out.
struct novalue {};
const char* scannum(const char* p, const char* e, novalue& v);

// The lane looks at no byte at or past p + lanebytes.
constexpr long lanebytes = 64;

// The exact value of (neg ? -1 : 1) * w * 10^q, w having at most 19 digits;
// [body, end) is the number's text after its sign, read again in the rare
// case that Eisel-Lemire cannot decide.
void exactnum(uint64_t w, int64_t q, bool neg, const char* body, const char* end, double& v);
void exactnum(uint64_t w, int64_t q, bool neg, const char* body, const char* end, float& v);

namespace lane {

// The arithmetic below must be done in the declared types.
static_assert(FLT_EVAL_METHOD == 0);

// Eight bytes at p as a little-endian value whatever the host: the byte at
// p is the low one.
inline uint64_t load8(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) {
    w = ((w & 0x00FF00FF00FF00FF) << 8) | ((w >> 8) & 0x00FF00FF00FF00FF);
    w = ((w & 0x0000FFFF0000FFFF) << 16) | ((w >> 16) & 0x0000FFFF0000FFFF);
    w = (w << 32) | (w >> 32);
  }
  return w;
}

// How many of the eight bytes of w, from the low one, are decimal digits
// before the first that is not (8 when all are).
inline int digitrun(uint64_t w) {
  const uint64_t y = w ^ 0x3030303030303030;  // a digit becomes 0..9
  // A byte is flagged when it is 10 or more (bytes of 0x80 or more keep
  // their top bit; the others are added to without carrying out of the byte).
  const uint64_t big = (((y & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | y) & 0x8080808080808080;
  return std::countr_zero(big) >> 3;  // 64 >> 3 when none is flagged
}

// The value of the first n (1..8) bytes of w, all digits, the first byte
// being the most significant.
inline uint64_t digitval(uint64_t w, int n) {
  // Bytes past the digits may borrow, but only upwards, and those are
  // shifted out; the shift fills the low bytes with leading zeros.
  uint64_t v = (w - 0x3030303030303030) << (8 * (8 - n));
  v = v * 10 + (v >> 8);  // pairs of digits
  v = (((v & 0x000000FF000000FF) * (100 + (uint64_t(1000000) << 32))) +
       (((v >> 16) & 0x000000FF000000FF) * (1 + (uint64_t(10000) << 32)))) >>
      32;
  return v;
}

inline constexpr uint64_t pow10u[9] = {1,      10,      100,      1000,     10000,
                                       100000, 1000000, 10000000, 100000000};

inline constexpr double pow10d[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

inline bool digit(char c) {
  return unsigned(c - '0') < 10;
}

// Clinger: with the mantissa and the power of ten both exact doubles, the
// one rounding of the product or quotient gives the correctly rounded value.
inline bool clingerok(uint64_t w, int64_t q) {
  return w <= (uint64_t(1) << 53) && uint64_t(q + 22) <= 44;  // -22 <= q <= 22
}

inline double clinger(uint64_t w, int64_t q) {
  const double d = double(w);
  return q < 0 ? d / pow10d[-q] : d * pow10d[q];
}

// The double is the exact value correctly rounded; rounding it again to
// float can differ from rounding the exact value only when it lands on a
// midpoint between two floats (no double lies strictly between). Clinger's
// values lie far inside the range of normal floats, where every midpoint
// ends in a one followed by 28 zero bits.
inline bool midpoint(double d) {
  return (std::bit_cast<uint64_t>(d) & 0x1FFFFFFF) == 0x10000000;
}

// The sign goes in as a bit: signs alternate at random in a history, and a
// branch on them would be mispredicted half the time.
inline double withsign(double d, bool neg) {
  return std::bit_cast<double>(std::bit_cast<uint64_t>(d) | uint64_t(neg) << 63);
}

inline float withsign(float f, bool neg) {
  return std::bit_cast<float>(std::bit_cast<uint32_t>(f) | uint32_t(neg) << 31);
}

// The value of w * 10^q (w of at most 19 digits), Clinger's inline.
template <class T>
inline void convert(uint64_t w, int64_t q, bool neg, const char* body, const char* end, T& v) {
  if (clingerok(w, q)) {
    const double d = clinger(w, q);
    if (sizeof(T) == sizeof(double) || !midpoint(d)) {
      v = withsign(T(d), neg);
      return;
    }
  }
  exactnum(w, q, neg, body, end, v);
}

inline void convert(uint64_t, int64_t, bool, const char*, const char*, novalue&) {}

// The lane: reads the number at p, of up to 19 significant digits (the
// integer and the fraction part each at most 23 digits long, leading zeros
// included) and an exponent of up to seven digits, looking at no byte at or
// past p + lanebytes. Sets v and p past the number and gives true; gives
// false, having set nothing, for any other shape and where no number starts.
// M is the decimal mark: '.', or ',' for a layout with decimal commas.
//
// Where the next byte is depends on branches, not on arithmetic: a branch
// that the processor predicts lets it go on to the next number at once, where
// a position computed from the digits would hold it up. So the integer part
// and the exponent go a byte at a time, the fraction eight at a time, and
// only its last three to seven digits (whose count varies where writers drop
// trailing zeros) by a count taken from their bytes. Inlined wherever it
// reads: beside a line's few tests, a call costs as much as they do.
template <char M = '.', class T>
[[gnu::always_inline]] inline bool read(const char*& p, T& v) {
  const char* q = p;
  const bool neg = *q == '-';
  q += (*q == '-') | (*q == '+');
  const char* const body = q;
  // w wraps only past 19 significant digits, then refused.
  uint64_t w = 0;
  if (digit(q[0]) && !digit(q[1])) {  // one digit, as %e and fractions have
    w = unsigned(q[0] - '0');
    ++q;
  } else {
    for (; digit(*q); ++q) {
      if (q - body == 23) return false;
      w = w * 10 + unsigned(*q - '0');
    }
  }
  int64_t nd = q - body;  // digits, leading zeros included
  int64_t x10 = 0;
  if (*q == M) {
    const char* const f = ++q;
    // One count of the leading digits per word serves both the whole words
    // and the last digits.
    uint64_t x = load8(q);
    int n = digitrun(x);
    for (int k = 0; k < 2 && n == 8; ++k) {
      w = w * 100000000 + digitval(x, 8);
      q += 8;
      if (!digit(*q)) {  // %.8e and the like end on a whole word
        n = 0;
        break;
      }
      x = load8(q);
      n = digitrun(x);
    }
    // The last digits: one or two (%.18e) by a predicted branch, so that
    // the next position does not wait for the count; more by count.
    if (n == 1) {
      w = w * 10 + unsigned(q[0] - '0');
      q += 1;
    } else if (n == 2) {
      w = w * 100 + unsigned(q[0] - '0') * 10 + unsigned(q[1] - '0');
      q += 2;
    } else if (n != 0) {
      if (n == 8) return false;
      w = w * pow10u[n] + digitval(x, n);
      q += n;
    }
    x10 = f - q;
    nd -= x10;
  }
  if (uint64_t(nd - 1) >= 19) {  // none, or more than 19
    if (nd == 0) return false;
    // Leading zeros (before or after the point) add nothing to w.
    for (const char* z = body; z < q && (*z == '0' || *z == M); ++z) nd -= *z == '0';
    if (nd > 19) return false;
  }
  if ((*q | 0x20) == 'e') {
    const char* x = q + 1;
    const bool xneg = *x == '-';
    x += (*x == '-') | (*x == '+');
    if (digit(*x)) {
      const char* const xs = x;
      int64_t ex = 0;
      if (digit(x[1]) && !digit(x[2])) {  // two digits, as printf writes them
        ex = (x[0] - '0') * 10 + (x[1] - '0');
        x += 2;
      } else {
        for (; digit(*x); ++x) {
          if (x - xs == 7) return false;  // longer exponents go the general way
          ex = ex * 10 + (*x - '0');
        }
      }
      x10 += xneg ? -ex : ex;
      q = x;
    }
  }
  convert(w, x10, neg, body, q, v);
  p = q;
  return true;
}

}  // namespace lane
