// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "spectrum/kernels.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"

// Twiddle k of stage L equals twiddle k*(m/L) of the last stage bit for bit
// (k*twopi/L scales exactly by the power of two m/L), so one table per
// window size, built from the last stage's cosines and sines, serves every
// stage of every segment. It is laid out as kernels.h says, in storage of
// its own: scratch stays free for the driver to clear as it likes.
static float table[2 * (nsamples - 2)];
static uint32_t tablem;    // the window the table was built for
static double tabletwopi;  // and the twopi it was built with
static uint32_t exacts;    // and how many of its angles took exactcossin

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

static void buildtable(uint32_t m, double twopi) {
  const uint32_t last = m / 2;
  float* lr = table + 2 * (last - 2);
  float* li = lr + last;
  exacts = 0;
  for (uint32_t k = 0; k < last; ++k) {
    const double a = (k * twopi) / m;
    double c, s;
    cossin(a, c, s);
    if (nearmid(c) || nearmid(s)) {
      exactcossin(a, c, s);
      ++exacts;
    }
    lr[slot(k, last)] = float(c);
    li[slot(k, last)] = float(-s);
  }
  for (uint32_t half = 2; half < last; half *= 2) {
    if (fromlast(half, m)) continue;
    float* r = table + 2 * (half - 2);
    float* i = r + half;
    const uint32_t step = last / half;
    for (uint32_t k = 0; k < half; ++k) {
      r[slot(k, half)] = lr[slot(k * step, last)];
      i[slot(k, half)] = li[slot(k * step, last)];
    }
  }
  tablem = m;
  tabletwopi = twopi;
}

const float* twiddles(uint32_t m, double twopi, uint32_t* exact) {
  if (m >= 4 && (tablem != m || tabletwopi != twopi)) buildtable(m, twopi);
  if (exact) *exact = exacts;
  return table;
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

// The header line and the stage lines are the same for every segment of a
// run: they are formatted once, when the window is first seen.
static char lines[64 + 18 * 32];
static int linelen;
static uint32_t linesm;

#ifdef SONOTRACE_SEAM
void fourierfresh() {
  tablem = 0;
  tabletwopi = 0;
  exacts = 0;
  linesm = 0;
}
#endif

static void buildlines() {
  const uint32_t m = rs.m, nst = rs.nstages;
  int n = std::snprintf(lines, sizeof lines, "\n m= %ld  nstages= %ld \n\n", long(m), long(nst));
  for (uint32_t st = 2; st <= nst; ++st)
    n += std::snprintf(lines + n, sizeof lines - n, "\n i=%ld / %ld ", long(st), long(nst));
  linelen = n;
  linesm = m;
}

void putstages() {
  if (linesm != rs.m) buildlines();
  std::fwrite(lines, 1, size_t(linelen), stdout);
}

void transform(cplx* s, const float* tw, uint32_t m) {
  uint32_t nst = 0;
  while ((uint32_t(1) << nst) < m) ++nst;
  if (simd)
    stagesavx2(s, tw, m, nst);
  else
    stagesscalar(s, tw, m, nst);
}

void ctfourier() {
  putstages();
  rs.pkmag = 0;
  transform(rs.samples, twiddles(rs.m, rs.twopi), rs.m);
  pickpeak();
}
