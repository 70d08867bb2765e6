// SPDX-License-Identifier: MIT
#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "spectrum/fft.h"
#include "spectrum/kernels.h"

// Whether x lies within nearulps units in the last place of a float
// midpoint, the double whose low 29 significand bits are 2^28 (x is 0 or
// at least 2^-60 here, so its float is normal). Far from one, any double
// within nearulps of the correctly rounded one has the same float; so the
// quick cossin serves there, and only near one the exact form is needed.
static bool nearmid(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return (b & ((uint64_t(1) << 29) - 1)) - ((uint64_t(1) << 28) - nearulps) <= 2 * nearulps;
}

// Twiddle k of stage L equals twiddle k*(m/L) of the last stage bit for bit
// (k*twopi/L scales exactly by the power of two m/L), so one table per
// window size, built from the last stage's cosines and sines, serves every
// stage of every segment. It is laid out as kernels.h says.
fftplan planfft(float* room, uint32_t m, double twopi) {
  uint32_t nst = 0;
  while ((uint32_t(1) << nst) < m) ++nst;
  fftplan p = {m, nst, twopi, 0, room};
  if (m < 4) return p;  // stage 1 takes no twiddles
  const uint32_t last = m / 2;
  float* lr = room + 2 * (last - 2);
  float* li = lr + last;
  for (uint32_t k = 0; k < last; ++k) {
    const double a = (k * twopi) / m;
    double c, s;
    cossin(a, c, s);
    if (nearmid(c) || nearmid(s)) {
      exactcossin(a, c, s);
      ++p.exact;
    }
    lr[slot(k, last)] = float(c);
    li[slot(k, last)] = float(-s);
  }
  for (uint32_t half = 2; half < last; half *= 2) {
    if (fromlast(half, m)) continue;
    float* r = room + 2 * (half - 2);
    float* i = r + half;
    const uint32_t step = last / half;
    for (uint32_t k = 0; k < half; ++k) {
      r[slot(k, half)] = lr[slot(k * step, last)];
      i[slot(k, half)] = li[slot(k * step, last)];
    }
  }
  return p;
}

void stagesscalar(cplx* s, const float* tw, uint32_t m, uint32_t nstages) {
  for (uint32_t p = 0; p < m; p += 2) {
    const cplx a = s[p], b = s[p + 1];
    s[p] = {a.re + b.re, a.im + b.im};
    s[p + 1] = {a.re - b.re, a.im - b.im};
  }
  for (uint32_t half = 2; half <= m / 2 && nstages > 1; half *= 2) {
    // Entry k of this stage: at slot(k) of its own table, or entry 2k of
    // the last stage's.
    const bool up = fromlast(half, m);
    const uint32_t from = up ? 2 * half : half, mul = up ? 2 : 1;
    const float* wr = stagetable(tw, from);
    const float* wi = wr + from;
    for (uint32_t q = 0; q < m; q += 2 * half) {
      for (uint32_t k = 0; k < half; ++k) {
        cplx& u = s[q + k];
        cplx& v = s[q + k + half];
        // Each part of the product is formed in double (the products are
        // exact there) and rounded once to float.
        const uint32_t at = slot(k * mul, from);
        const double wre = wr[at], wim = wi[at];
        const float tr = float(double(v.re) * wre - double(v.im) * wim);
        const float ti = float(double(v.re) * wim + double(v.im) * wre);
        // A float sum rounds as the exact sum, formed in double, would.
        const float ur = u.re, ui = u.im;
        u = {ur + tr, ui + ti};
        v = {ur - tr, ui - ti};
      }
    }
  }
}

// Set before main runs.
static bool simd = cpuavx2();

bool simdon() {
  return simd;
}

bool usesimd(bool want) {
  simd = want && cpuavx2();
  return simd;
}

void transform(cplx* s, const fftplan& p) {
  if (simd)
    stagesavx2(s, p.table, p.m, p.nstages);
  else
    stagesscalar(s, p.table, p.m, p.nstages);
}
