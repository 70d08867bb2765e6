// SPDX-License-Identifier: MIT
// The spectrum's kernels: the reorder, the transform and the peak search of
// a window of m = 2^n entries (2 <= m <= fftmax), over any buffer, on any
// thread. They read and write their arguments alone; the one thing they
// share is the choice of AVX2 or scalar forms (usesimd), which gives the
// same bits either way. Nothing here prints or allocates.
//
// Arithmetic (single-precision buffers): twiddle k of the m-point table is
// (cos(k*twopi/m), -sin(k*twopi/m)) formed in double and rounded to float;
// a butterfly's product t = v*w has each part formed in double and rounded to
// float; sums and differences are float. The spectrum is unscaled until the
// peak search divides every entry by m.
#pragma once
#include <cstddef>
#include <cstdint>

#include "state/cplx.h"

constexpr uint32_t fftmax = 262144;  // the largest window, 2^18

// Floats of the twiddle table of a window of m (a window of 2 needs none).
constexpr size_t fftroom(uint32_t m) {
  return m < 4 ? 0 : 2 * size_t(m - 2);
}

// A window's transform: its size and its twiddle table, which lives in
// storage the caller owns. Built on one thread, then only read, by any.
struct fftplan {
  uint32_t m;          // 2^nstages; 0 before a build
  uint32_t nstages;    // 1..18
  double twopi;        // the 2 pi the table was built with
  uint32_t exact;      // angles whose cosine and sine took the exact route
  const float* table;  // fftroom(m) floats of room
};

// Builds the plan of window m for twopi (at most 2 pi: the cosines and sines
// are worked out for angles up to pi), its table in room (fftroom(m)
// floats, written nowhere past them).
fftplan planfft(float* room, uint32_t m, double twopi);

// s[i].re moved to s[rev i] (i's n bits reversed), every im 0; or from
// another buffer, from[i].re to s[rev i], from left as it was.
void reorder(cplx* s, uint32_t m);
void reorder(const cplx* from, cplx* s, uint32_t m);

// The unscaled transform of s[0..p.m-1], in bit-reversed order, in place.
void transform(cplx* s, const fftplan& p);

// A spectrum's winning bin: the first k in 1..m/2-1 whose amplitude
// sqrt(re^2 + im^2), in double, is largest and above 0; bin and amp 0 when
// none is.
struct fftpeak {
  uint32_t bin;
  double amp;
};

// Divides s[0..m-1] by m, then finds its winning bin.
fftpeak peaksearch(cplx* s, uint32_t m);

// Asks for the AVX2 forms (taken only where the processor has them) or for
// the scalar ones; returns whether AVX2 is now in use. At start: AVX2 where
// the processor has it.
bool usesimd(bool want);
