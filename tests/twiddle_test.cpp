// SPDX-License-Identifier: MIT
// The twiddle table of the largest window, whose angles include every
// smaller window's, against the correctly rounded one: cos and sin of each
// angle correctly rounded to double, then to float. The reference is
// integer arithmetic in fixed point, exact but for truncations it bounds,
// so it is the same on every processor and owes nothing to the library or
// to the program's cossin and exactcossin, which it checks at every angle
// as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "spectrum/kernels.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"

namespace {

// A number in [0, 2^32) with 224 fraction bits: 32-bit limbs, least
// significant first. Products and quotients truncate.
constexpr int nl = 8;
constexpr int fb = 32 * (nl - 1);
struct fix {
  uint32_t l[nl] = {};
};

fix add(fix a, const fix& b) {
  uint64_t c = 0;
  for (int i = 0; i < nl; ++i) {
    c += uint64_t(a.l[i]) + b.l[i];
    a.l[i] = uint32_t(c);
    c >>= 32;
  }
  return a;
}

bool less(const fix& a, const fix& b) {
  for (int i = nl - 1; i >= 0; --i)
    if (a.l[i] != b.l[i]) return a.l[i] < b.l[i];
  return false;
}

fix sub(fix a, const fix& b) {  // a >= b
  uint32_t borrow = 0;
  for (int i = 0; i < nl; ++i) {
    const uint64_t d = uint64_t(a.l[i]) - b.l[i] - borrow;
    a.l[i] = uint32_t(d);
    borrow = uint32_t(d >> 63);
  }
  return a;
}

fix mul(const fix& a, const fix& b) {
  uint32_t p[2 * nl] = {};
  for (int i = 0; i < nl; ++i) {
    uint64_t c = 0;
    for (int j = 0; j < nl; ++j) {
      const uint64_t t = uint64_t(a.l[i]) * b.l[j] + p[i + j] + c;
      p[i + j] = uint32_t(t);
      c = t >> 32;
    }
    p[i + nl] = uint32_t(c);
  }
  fix r;
  for (int k = 0; k < nl; ++k) r.l[k] = p[k + nl - 1];
  return r;
}

fix divs(fix a, uint32_t d) {
  uint64_t rem = 0;
  for (int i = nl - 1; i >= 0; --i) {
    const uint64_t cur = rem << 32 | a.l[i];
    a.l[i] = uint32_t(cur / d);
    rem = cur % d;
  }
  return a;
}

bool zero(const fix& a) {
  for (uint32_t x : a.l)
    if (x) return false;
  return true;
}

fix one() {
  fix r;
  r.l[nl - 1] = 1;
  return r;
}

int bit(const fix& a, int b) {
  return b < 0 ? 0 : int(a.l[b / 32] >> (b % 32) & 1);
}

// x >= 0 exactly, when its last bit is worth at least 2^-224.
fix fromdouble(double x) {
  fix r;
  if (x == 0) return r;
  int e;
  const uint64_t m = uint64_t(std::ldexp(std::frexp(x, &e), 53));
  const int sh = e - 53 + fb;  // m * 2^sh in units of 2^-224
  for (int b = 0; b < 53; ++b)
    if (m >> b & 1) r.l[(sh + b) / 32] |= uint32_t(1) << ((sh + b) % 32);
  return r;
}

// a's value rounded to the nearest double, ties to even.
double rounded(const fix& a) {
  int top = 32 * nl - 1;
  while (top >= 0 && !bit(a, top)) --top;
  if (top < 0) return 0;
  uint64_t m = 0;
  for (int b = top; b > top - 53; --b) m = m << 1 | uint64_t(bit(a, b));
  bool sticky = false;
  for (int b = top - 54; b >= 0 && !sticky; --b) sticky = bit(a, b);
  if (bit(a, top - 53) && (sticky || (m & 1))) ++m;
  return std::ldexp(double(m), top - 52 - fb);
}

// Every truncation errs by less than one unit of 2^-224; pi/2 is off by
// less than 2^11 units (some 100 quotients, times 8), cos and sin then by
// less than 2^16. The bound taken is 2^20 units.
fix errbound() {
  fix r;
  r.l[0] = uint32_t(1) << 20;
  return r;
}

// Whether every value within err of a rounds to the same double; then that
// double is the correctly rounded one. A 0 is exact: it comes only from
// angle 0, whose series have no term to truncate.
bool decided(const fix& a, const fix& err) {
  if (zero(a)) return true;
  const fix lo = less(a, err) ? fix() : sub(a, err);
  return rounded(lo) == rounded(add(a, err));
}

// atan(1/x) by its series.
fix ataninv(uint32_t x) {
  fix sum, p = divs(one(), x);
  for (uint32_t n = 1; !zero(p); n += 2, p = divs(p, x * x))
    sum = (n / 2) % 2 ? sub(sum, divs(p, n)) : add(sum, divs(p, n));
  return sum;
}

fix halfpi() {  // Machin: pi/4 = 4 atan(1/5) - atan(1/239)
  const fix a5 = ataninv(5), a239 = ataninv(239);
  fix r;
  for (int k = 0; k < 8; ++k) r = add(r, a5);
  return sub(sub(r, a239), a239);
}

// Taylor series from its first term t of degree k, in x = r^2; the terms'
// signs alternate.
fix series(fix t, const fix& x, uint32_t k) {
  fix pos = t, neg;
  for (uint32_t j = k + 2; !zero(t); j += 2) {
    t = divs(mul(t, x), (j - 1) * j);
    if ((j / 2) % 2)
      neg = add(neg, t);
    else
      pos = add(pos, t);
  }
  return sub(pos, neg);
}

struct refentry {
  double c, s;  // cos a and sin a correctly rounded
  bool ok;      // both decided within the error bound and 2^-90 of
                // themselves besides (exactcossin's bound)
};

refentry reference(double a, const fix& p) {
  const fix fa = fromdouble(a);
  const bool q = !less(fa, p);  // a is never within the error of pi/2
  const fix r = q ? sub(fa, p) : fa;
  const fix x = mul(r, r);
  const fix cr = series(one(), x, 0), sr = series(r, x, 1);
  const fix& cv = q ? sr : cr;  // |cos a|
  const fix& sv = q ? cr : sr;
  const fix err = errbound();
  refentry e;
  e.c = q ? -rounded(cv) : rounded(cv);
  e.s = rounded(sv);
  fix shc = cv, shs = sv;  // 2^-90 of each: 90 = 2 * 32 + 26
  for (int i = 0; i < nl; ++i) {
    const uint64_t hc = i + 2 < nl ? shc.l[i + 2] : 0, hs = i + 2 < nl ? shs.l[i + 2] : 0;
    const uint64_t hc1 = i + 3 < nl ? shc.l[i + 3] : 0, hs1 = i + 3 < nl ? shs.l[i + 3] : 0;
    shc.l[i] = uint32_t((hc >> 26) | (hc1 << 6));
    shs.l[i] = uint32_t((hs >> 26) | (hs1 << 6));
  }
  e.ok = decided(cv, add(err, shc)) && decided(sv, add(err, shs));
  return e;
}

int64_t ulpsapart(double x, double y) {
  int64_t a, b;
  std::memcpy(&a, &x, sizeof a);
  std::memcpy(&b, &y, sizeof b);
  if (a < 0) a = INT64_MIN - a;  // ordered as the values, -0 beside +0
  if (b < 0) b = INT64_MIN - b;
  return a > b ? a - b : b - a;
}

uint32_t bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// The reference itself, on values known otherwise.
TEST(Twiddles, ReferenceKnowsItsValues) {
  EXPECT_EQ(rounded(halfpi()), 0x1.921fb54442d18p+0);
  EXPECT_EQ(rounded(sub(halfpi(), fromdouble(0x1.921fb54442d18p+0))), 0x1.1a62633145c07p-54);
  EXPECT_EQ(rounded(fromdouble(0.1)), 0.1);
  const fix x = fromdouble(1.0 / 3);
  EXPECT_EQ(rounded(mul(x, fromdouble(3))), 1.0);
  EXPECT_EQ(rounded(divs(one(), 3)), 1.0 / 3);
  // cos(pi/3) = 1/2, sin(pi/6) = 1/2, cos(pi/4)^2 = 1/2, to the error bound.
  const fix p = halfpi(), third = divs(add(p, p), 3), sixth = divs(p, 3), quarter = divs(p, 2);
  const fix half = divs(one(), 2);
  auto near = [](const fix& a, const fix& b) {
    const fix d = less(a, b) ? sub(b, a) : sub(a, b);
    return less(d, errbound());
  };
  EXPECT_TRUE(near(series(one(), mul(third, third), 0), half));
  EXPECT_TRUE(near(series(sixth, mul(sixth, sixth), 1), half));
  const fix c4 = series(one(), mul(quarter, quarter), 0);
  EXPECT_TRUE(near(mul(c4, c4), half));
}

TEST(Twiddles, LargestWindowIsCorrectlyRounded) {
  ASSERT_EQ(rs.pi, 0x1.921fb54442d18p+1);
  rs.twopi = rs.pi + rs.pi;
  rs.m = nsamples;
  const fftplan& plan = spplan();
  const uint32_t exacts = plan.exact;
  const float* tw = plan.table;
  const uint32_t last = nsamples / 2;
  const float* lr = tw + 2 * (last - 2);
  const float* li = lr + last;

  const fix p = halfpi();
  std::vector<float> want(2 * last);
  uint32_t undecided = 0, libfloats = 0, libdoubles = 0, inner = 0, outer = 0;
  int64_t libworst = 0, quickworst = 0;
  for (uint32_t k = 0; k < last; ++k) {
    const double a = (k * rs.twopi) / nsamples;
    const refentry e = reference(a, p);
    if (!e.ok) {
      ++undecided;
      ADD_FAILURE() << "angle " << k << " lies too near a rounding boundary to decide";
      continue;
    }
    const float re = float(e.c), im = float(-e.s);
    want[2 * k] = re;
    want[2 * k + 1] = im;
    EXPECT_EQ(bits(lr[slot(k, last)]), bits(re)) << "cos of angle " << k;
    EXPECT_EQ(bits(li[slot(k, last)]), bits(im)) << "-sin of angle " << k;

    double c, s;
    exactcossin(a, c, s);
    EXPECT_EQ(c, e.c) << "exactcossin's cos of angle " << k;
    EXPECT_EQ(s, e.s) << "exactcossin's sin of angle " << k;
    cossin(a, c, s);
    EXPECT_LE(ulpsapart(c, e.c), 8) << "cossin's cos of angle " << k;
    EXPECT_LE(ulpsapart(s, e.s), 8) << "cossin's sin of angle " << k;
    quickworst = std::max({quickworst, ulpsapart(c, e.c), ulpsapart(s, e.s)});

    // How near a float midpoint the correctly rounded doubles are, in
    // units of their last place, and how the library fares.
    int64_t mid = INT64_MAX;
    for (double v : {e.c, e.s}) {
      uint64_t b;
      std::memcpy(&b, &v, sizeof b);
      const int64_t d = int64_t(b & ((uint64_t(1) << 29) - 1)) - (int64_t(1) << 28);
      mid = std::min(mid, d < 0 ? -d : d);
    }
    inner += mid <= int64_t(nearulps) - 8;
    outer += mid <= int64_t(nearulps) + 8;
    const double lc = std::cos(a), ls = std::sin(a);
    libdoubles += (lc != e.c) + (ls != e.s);
    libfloats += (bits(float(lc)) != bits(re)) + (bits(float(-ls)) != bits(im));
    libworst = std::max({libworst, ulpsapart(lc, e.c), ulpsapart(ls, e.s)});
  }
  EXPECT_EQ(undecided, 0u);
  // The exact route is taken where cossin's doubles lie near a float
  // midpoint, so where the correctly rounded ones do, give or take 8 units.
  EXPECT_GE(exacts, inner);
  EXPECT_LE(exacts, outer);
  EXPECT_GT(outer, 0u) << "the exact route is never taken: nothing shows it in the table";
  // The platform's library, for the record: the program does not use it.
  std::printf(
      "[ twiddles ] %u angles took the exact route; cossin is %lld units off at worst. "
      "The library's cos and sin: %u doubles and %u floats differ from the correctly "
      "rounded, %lld units off at worst\n",
      exacts, (long long)quickworst, libdoubles, libfloats, (long long)libworst);

  // A smaller window's table is the largest one's every step-th entry.
  for (uint32_t nst : {2u, 10u, 17u}) {
    rs.m = uint32_t(1) << nst;
    const uint32_t half = rs.m / 2, step = last / half;
    const float* r = spplan().table + 2 * (half - 2);
    for (uint32_t k = 0; k < half; ++k) {
      ASSERT_EQ(bits(r[slot(k, half)]), bits(want[2 * k * step])) << rs.m << " cos " << k;
      ASSERT_EQ(bits(r[half + slot(k, half)]), bits(want[2 * k * step + 1])) << rs.m << " " << k;
    }
  }
}

}  // namespace
