// SPDX-License-Identifier: MIT
// Cosine and sine for the twiddle table, free of the platform's library
// (MinGW-w64's sincos, for one, is the x87 instruction, whose pi of 66 bits
// leaves cos near pi/2 wrong from the fifth digit on).
//
// Contracts, for 0 <= a <= pi (the double nearest pi included):
// - cossin gives cos a and sin a within 8 units in the last place;
// - exactcossin gives them within a relative 2^-90 before their last
//   rounding to double, so each is the correctly rounded double unless the
//   exact value lies that close to a rounding boundary.
// tests/twiddle_test.cpp checks both at every angle of the largest window,
// among which are every smaller window's. Plain double arithmetic only: the
// same bits on every processor, provided no multiply-add is contracted.
//
// Both reduce a by the nearest multiple n*pi/2 (n = 0, 1, 2) to r, |r| <=
// pi/4 + 2^-50, with pi/2 in three doubles p0 + p1 + p2; a - n*p0 is exact
// (Sterbenz), and |r| >= 2^-54 for every double a but 0, as pi/2 and pi are
// at least that far from the doubles.
//
// cossin: r = a - n*p0 - n*p1 errs by 2^-107 and one rounding, so by 2 units
// in r's last place; the Taylor series to degree 18 in Horner form add at
// most 3 more, and cos r, whose slope is below 0.71, carries less of r's
// error than sin r.
//
// exactcossin: r is a double-double good to 2^-104, the rest of the
// reduction erring by less than 2^-158. The Taylor series of cos r and sin r
// are summed in double-double until a term falls below 2^-110 of the sum.
// Each double-double operation errs by less than 2^-102 relative; the terms
// shrink at least three times from one to the next and the sums lie within
// [0.7, 1] of their first term, so the some 50 operations leave the result
// within 2^-95 of cos r and sin r.
#include <cmath>

#include "spectrum/kernels.h"

namespace {

struct dd {
  double hi, lo;
};

dd twosum(double a, double b) {
  const double s = a + b, bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

dd fasttwosum(double a, double b) {  // |a| >= |b|
  const double s = a + b;
  return {s, b - (s - a)};
}

void split(double a, double& hi, double& lo) {
  const double c = 134217729.0 * a;  // 2^27 + 1
  hi = c - (c - a);
  lo = a - hi;
}

dd twoprod(double a, double b) {
  double ah, al, bh, bl;
  split(a, ah, al);
  split(b, bh, bl);
  const double p = a * b;
  return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

dd add(dd a, dd b) {
  const dd s = twosum(a.hi, b.hi), t = twosum(a.lo, b.lo);
  const dd u = fasttwosum(s.hi, s.lo + t.hi);
  return fasttwosum(u.hi, u.lo + t.lo);
}

dd neg(dd a) {
  return {-a.hi, -a.lo};
}

dd mul(dd a, dd b) {
  const dd p = twoprod(a.hi, b.hi);
  return fasttwosum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

dd div(dd a, double d) {
  const double q = a.hi / d;
  const dd p = twoprod(q, d);
  return fasttwosum(q, (((a.hi - p.hi) - p.lo) + a.lo) / d);
}

// The Taylor series from its first term t (1 for cos, r for sin), in
// x = r^2; k is the first term's degree.
dd series(dd t, dd x, int k) {
  dd sum = t;
  for (int j = k + 2; std::fabs(t.hi) > 0x1p-110 * std::fabs(sum.hi); j += 2) {
    t = neg(div(mul(t, x), double((j - 1) * j)));
    sum = add(sum, t);
  }
  return sum;
}

constexpr double p0 = 0x1.921fb54442d18p+0, p1 = 0x1.1a62633145c07p-54,
                 p2 = -0x1.f1976b7ed8fbcp-110;  // pi/2 to 2^-163

int quadrant(double a) {
  return a < 0.7853981633974483 ? 0 : a < 2.356194490192345 ? 1 : 2;
}

// Taylor coefficients of cos r in x = r^2 from x^1 to x^9, and of sin r / r
// from x^1 to x^8.
constexpr double cosk[] = {-1.0 / 2,
                           1.0 / 24,
                           -1.0 / 720,
                           1.0 / 40320,
                           -1.0 / 3628800,
                           1.0 / 479001600,
                           -1.0 / 87178291200,
                           1.0 / 20922789888000,
                           -1.0 / 6402373705728000};
constexpr double sink[] = {
    -1.0 / 6,        1.0 / 120,        -1.0 / 5040,          1.0 / 362880,
    -1.0 / 39916800, 1.0 / 6227020800, -1.0 / 1307674368000, 1.0 / 355687428096000};

}  // namespace

void cossin(double a, double& c, double& s) {
  const int n = quadrant(a);
  const double r = (a - n * p0) - n * p1, x = r * r;
  double pc = cosk[8], ps = sink[7];
  for (int j = 7; j >= 0; --j) pc = pc * x + cosk[j];
  for (int j = 6; j >= 0; --j) ps = ps * x + sink[j];
  const double cr = 1 + x * pc, sr = r + r * x * ps;
  c = n == 0 ? cr : n == 1 ? -sr : -cr;
  s = n == 0 ? sr : n == 1 ? cr : -sr;
}

void exactcossin(double a, double& c, double& s) {
  const int n = quadrant(a);
  const dd t = twosum(a - n * p0, -n * p1);
  const dd r = fasttwosum(t.hi, t.lo - n * p2);
  const dd x = mul(r, r);
  const dd cr = series({1, 0}, x, 0), sr = series(r, x, 1);
  c = n == 0 ? cr.hi : n == 1 ? -sr.hi : -cr.hi;
  s = n == 0 ? sr.hi : n == 1 ? cr.hi : -sr.hi;
}
