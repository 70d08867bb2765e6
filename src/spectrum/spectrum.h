// SPDX-License-Identifier: MIT
// Spectral analysis: bit-reversal reorder, radix-2 transform, peak search
// and the result records.
//
// Arithmetic (single-precision buffers): twiddle k of the m-point table is
// (cos(k*twopi/m), -sin(k*twopi/m)) formed in double and rounded to float;
// a butterfly's product t = v*w has each part formed in double and rounded to
// float; sums and differences are float. The spectrum is unscaled until the
// peak search divides every entry by m. Bin k is compared by its
// single-sided amplitude (|X0|/m for k = 0, 2|Xk|/m above), only for
// k < m/2 and frequency k*df > 0; comparisons are strict, so among equal
// amplitudes the lowest frequency wins and a bin of amplitude 0 never does.
#pragma once
#include <cstdint>

#include "state/runstate.h"

// Kernels: each works on the buffer and window it is given (m = 2^n, 2 <= m
// <= 262144), on any thread, and writes nothing else, but for the table
// twiddles builds. The operations below are made of them.

// s[i].re moved to s[rev i] (i's n bits reversed), every im 0; or from
// another buffer, from[i].re to s[rev i], from left as it was.
void reorder(cplx* s, uint32_t m);
void reorder(const cplx* from, cplx* s, uint32_t m);

// The twiddle table of window m for twopi, built where either differs from
// the last build (m >= 4; for m = 2 no table is needed, and none is built).
// Build it on one thread before others transform with it. exact, when
// given, receives how many of its angles took the exact cosine and sine.
const float* twiddles(uint32_t m, double twopi, uint32_t* exact = nullptr);

// The unscaled transform of s, in bit-reversed order, in place.
void transform(cplx* s, const float* tw, uint32_t m);

// Divides s by m, then finds the winning bin: the first k in 1..m/2-1 whose
// amplitude sqrt(re^2 + im^2) in double is largest and above 0; returns it
// (0 when none) and that amplitude in best.
uint32_t peakbin(cplx* s, uint32_t m, double& best);

// Operations over rs.

// Reads m, nstages, samples[0..m-1].re; leaves them in bit-reversed order
// with im = 0. Writes its console line (putreorder) first.
void bitrev();
void putreorder();  // reads m, nstages

// Reads m, nstages, twopi, samples; writes samples (the unscaled transform),
// pkmag; then pickpeak. Its twiddle table is storage of its own, built once
// per window size; scratch is neither read nor written. Writes its console
// lines (putstages) first.
void ctfourier();
void putstages();  // reads m, nstages

// The butterflies and the peak search run in AVX2 when the processor has
// it, in scalar code otherwise; both give the same bits. Asks for AVX2 (when
// the processor has it) or for scalar; returns whether AVX2 is now in use.
bool usesimd(bool want);

// Reads samples, m, df, tmid, segpeak; writes samples (divided by m),
// pkmag, pkfreq (0 when no bin wins); writes the console line and the
// segment's records: peakbin, setpeak, putpeak.
void pickpeak();

// The segment's peak from peakbin's answer: reads df; writes pkfreq (0 when
// no bin wins) and, where one wins, pkmag.
void setpeak(uint32_t win, double best);

// The segment's console line and records: reads pkfreq, tmid, segpeak.
void putpeak();

#ifdef SONOTRACE_SEAM
void bitrevfresh();   // bitrev.cpp's part of seamfresh
void fourierfresh();  // fourier.cpp's part of it
#endif
