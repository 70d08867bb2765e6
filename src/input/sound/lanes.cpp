// SPDX-License-Identifier: MIT
// A recording's work a frame at a time, in the statistics pass: its frame
// times k / rate, and the lanes of its sums and steps (samples.h: lanes).
// Each has a scalar form and an AVX2 form, four at a time, taken where the
// processor has AVX2, that give the same bits: a division, a sum and a
// difference round once, correctly, in a vector register as in a scalar
// one; lane k takes the same values in both; and vmaxpd and vminpd give
// their second operand where the first is NaN or the two are equal, as
// "d > hi ? d : hi" does. The AVX2 forms are built by their target
// attribute (without FMA), whatever the flags of the build.
#include <bit>

#include "input/sound/samples.h"
#include "platform/platform.h"

#ifdef SONOTRACE_AVX2
#include <immintrin.h>

#define AVX2 __attribute__((target("avx2")))

// Frames k + i below 2^52 are whole doubles, and adding 4 keeps them exact.
AVX2 static void timesavx2(double* t, uint64_t k, size_t n, double rate) {
  const __m256d r = _mm256_set1_pd(rate), four = _mm256_set1_pd(4);
  const double k0 = double(k);
  __m256d x = _mm256_setr_pd(k0, k0 + 1, k0 + 2, k0 + 3);
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    _mm256_storeu_pd(t + i, _mm256_div_pd(x, r));
    x = _mm256_add_pd(x, four);
  }
  for (; i < n; ++i) t[i] = double(k + i) / rate;
}

AVX2 static size_t addupavx2(const double* v, size_t n, lanes& to) {
  __m256d s = _mm256_loadu_pd(to.s), q = _mm256_loadu_pd(to.q), top = _mm256_loadu_pd(to.top);
  size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d x = _mm256_loadu_pd(v + j), x2 = _mm256_mul_pd(x, x);
    s = _mm256_add_pd(s, x);
    q = _mm256_add_pd(q, x2);
    top = _mm256_max_pd(x2, top);
  }
  _mm256_storeu_pd(to.s, s);
  _mm256_storeu_pd(to.q, q);
  _mm256_storeu_pd(to.top, top);
  return j;
}

AVX2 static size_t addstepsavx2(const double* t, size_t n, lanes& to) {
  __m256d lo = _mm256_loadu_pd(to.lo), hi = _mm256_loadu_pd(to.hi);
  size_t j = 1;
  for (; j + 4 <= n; j += 4) {
    const __m256d d = _mm256_sub_pd(_mm256_loadu_pd(t + j), _mm256_loadu_pd(t + j - 1));
    lo = _mm256_min_pd(d, lo);
    hi = _mm256_max_pd(d, hi);
  }
  _mm256_storeu_pd(to.lo, lo);
  _mm256_storeu_pd(to.hi, hi);
  return j;
}
#endif

// Set before main runs.
static const bool simd = cpuavx2();

void frametimes(double* t, uint64_t k, size_t n, double rate) {
  if (k + n >= uint64_t(1) << 52) {
    for (size_t i = 0; i < n; ++i) t[i] = double(k + i) / rate;
    return;
  }
#ifdef SONOTRACE_AVX2
  if (simd) {
    timesavx2(t, k, n, rate);
    return;
  }
#endif
  // k made a double by its bits, so that the loop widens.
  for (size_t i = 0; i < n; ++i)
    t[i] = (std::bit_cast<double>((k + i) | 0x4330000000000000) - 0x1p52) / rate;
}

void addup(const double* v, size_t n, lanes& to) {
  size_t j = 0;
#ifdef SONOTRACE_AVX2
  if (simd) j = addupavx2(v, n, to);
#endif
  double s[4], q[4], top[4];  // in registers meanwhile
  for (int k = 0; k < 4; ++k) s[k] = to.s[k], q[k] = to.q[k], top[k] = to.top[k];
  for (; j + 4 <= n; j += 4)
    for (int k = 0; k < 4; ++k) {
      const double x = v[j + k], x2 = x * x;
      s[k] += x;
      q[k] += x2;
      top[k] = x2 > top[k] ? x2 : top[k];
    }
  for (; j < n; ++j) {
    const double x2 = v[j] * v[j];
    s[0] += v[j];
    q[0] += x2;
    top[0] = x2 > top[0] ? x2 : top[0];
  }
  for (int k = 0; k < 4; ++k) to.s[k] = s[k], to.q[k] = q[k], to.top[k] = top[k];
}

void addsteps(const double* t, size_t n, lanes& to) {
  size_t j = 1;
#ifdef SONOTRACE_AVX2
  if (simd) j = addstepsavx2(t, n, to);
#endif
  double lo[4], hi[4];
  for (int k = 0; k < 4; ++k) lo[k] = to.lo[k], hi[k] = to.hi[k];
  for (; j + 4 <= n; j += 4)
    for (int k = 0; k < 4; ++k) {
      const double d = t[j + k] - t[j + k - 1];
      lo[k] = d < lo[k] ? d : lo[k];
      hi[k] = d > hi[k] ? d : hi[k];
    }
  for (; j < n; ++j) {
    const double d = t[j] - t[j - 1];
    lo[0] = d < lo[0] ? d : lo[0];
    hi[0] = d > hi[0] ? d : hi[0];
  }
  for (int k = 0; k < 4; ++k) to.lo[k] = lo[k], to.hi[k] = hi[k];
}
