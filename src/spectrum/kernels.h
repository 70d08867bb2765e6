// SPDX-License-Identifier: MIT
// The inner loops of the transform and the peak search, in a scalar form
// and an AVX2 form that give the same bits. The AVX2 forms live in their own
// file, the only one built for AVX2; they are called only when the processor
// has it.
//
// Twiddle table: for each stage s = 2..nstages, with half = 2^(s-1), the
// table holds half re parts and then half im parts, stage after stage from
// offset 2*(half-2) floats. Entry k of stage s is entry k*(m/2)/half of the
// last stage, which is (cos(k*twopi/m), -sin(k*twopi/m)) rounded to float.
// In stages of half 8 and more, entry k is kept at slot(k): each run of 8 in
// the order 0, 1, 4, 5, 2, 3, 6, 7, the order in which the AVX2 butterflies
// take them. The last stage but one of a window of 32 and more is not kept
// (its floats stay untouched, never resident): its entry k is the last
// stage's entry 2k, read there (at the largest window this spares 512 KB).
#pragma once
#include <cstdint>

#include "state/cplx.h"

// Whether stage half of window m is read from the last stage.
static inline bool fromlast(uint32_t half, uint32_t m) {
  return half == m / 4 && half >= 8;
}

// Floats of the twiddle table of stage half (2, 4, ..., m/2). Static, so
// that the AVX2 file's copy stays its own.
static inline const float* stagetable(const float* tw, uint32_t half) {
  return tw + 2 * (half - 2);
}

// Where entry k of a stage's twiddles is kept.
static inline uint32_t slot(uint32_t k, uint32_t half) {
  return half < 8 ? k : (k & ~6u) | ((k & 2) << 1) | ((k & 4) >> 1);
}

// cos a and sin a for 0 <= a <= pi, in plain double arithmetic (the
// contracts are in cossin.cpp): within a few units in the last place, and
// correctly rounded.
void cossin(double a, double& c, double& s);
void exactcossin(double a, double& c, double& s);

// An angle takes exactcossin when cossin's cos or sin lies within this many
// units in the last place of a float midpoint.
constexpr uint64_t nearulps = 1024;

// Stages 1..nstages of the transform over s[0..m-1], in bit-reversed order.
void stagesscalar(cplx* s, const float* tw, uint32_t m, uint32_t nstages);
void stagesavx2(cplx* s, const float* tw, uint32_t m, uint32_t nstages);

// The reorder's tiles (bitrev.cpp), for nst >= 6, from from into s (the
// same buffer or one apart): each pair of tiles is read before it is written.
void tilesscalar(const cplx* from, cplx* s, uint32_t nst);
void tilesavx2(const cplx* from, cplx* s, uint32_t nst);

// Divides s[0..m-1] by m (a multiplication by the exact 1/m, which rounds
// the same) and finds the first k in 1..m/2-1 whose sqrt(re^2 + im^2) in
// double is largest and above 0. Returns that k, 0 when none; best is its
// amplitude.
uint32_t peakscalar(cplx* s, uint32_t m, double& best);
uint32_t peakavx2(cplx* s, uint32_t m, double& best);

// Whether the AVX2 forms are in use.
bool simdon();
