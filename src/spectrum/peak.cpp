// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>

#include "spectrum/fft.h"
#include "spectrum/kernels.h"

// Scales the whole spectrum in place, then scans bins below m/2 for the peak; peaksearch picks
// between this form and the AVX2 one.
uint32_t peakscalar(cplx* s, uint32_t m, double& best) {
  const float inv = 1.0f / float(m);  // exact: m is a power of two
  for (uint32_t k = 0; k < m; ++k) {
    s[k].re *= inv;
    s[k].im *= inv;
  }
  uint32_t win = 0;
  best = 0;
  for (uint32_t k = 1; k < m / 2; ++k) {
    const double re = s[k].re, im = s[k].im;
    const double a = std::sqrt(re * re + im * im);
    // Strict, so a tie keeps the lower bin and a NaN amplitude never wins.
    if (a > best) {
      best = a;
      win = k;
    }
  }
  return win;
}

fftpeak peaksearch(cplx* s, uint32_t m) {
  fftpeak p;
  p.bin = simdon() ? peakavx2(s, m, p.amp) : peakscalar(s, m, p.amp);
  return p;
}
