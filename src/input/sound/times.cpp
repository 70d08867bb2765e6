// SPDX-License-Identifier: MIT
// Frame times, k / rate frame after frame: the statistics pass divides once
// a frame, the largest part of its work for a recording. A division rounds
// once, correctly, in a vector register as in a scalar one, so the AVX2
// form (four at a time, taken where the processor has it) gives the
// scalar form's bits. Built by its target attribute, whatever the flags of
// the build.
#include <bit>

#include "input/sound/samples.h"
#include "platform/platform.h"

#ifdef SONOTRACE_AVX2
#include <immintrin.h>

// Frames k + i below 2^52 are whole doubles, and adding 4 keeps them exact.
__attribute__((target("avx2"))) static void timesavx2(double* t, uint64_t k, size_t n,
                                                      double rate) {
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
