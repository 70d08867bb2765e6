// SPDX-License-Identifier: MIT
// Processors without the AVX2 kernels (the build takes this file in place
// of fourier_avx2.cpp): simdon() is never true there, and the AVX2 names
// stand for the scalar forms.
#include "spectrum/kernels.h"

void stagesavx2(cplx* s, const float* tw, uint32_t m, uint32_t nstages) {
  stagesscalar(s, tw, m, nstages);
}

void tilesavx2(const cplx* from, cplx* s, uint32_t nst) {
  tilesscalar(from, s, nst);
}

uint32_t peakavx2(cplx* s, uint32_t m, double& best) {
  return peakscalar(s, m, best);
}
