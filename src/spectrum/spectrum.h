// SPDX-License-Identifier: MIT
// Spectral analysis over rs: bit-reversal reorder, radix-2 transform, peak
// search and the result records, made of the kernels of fft.h, which
// compute only. Bin k is compared by its single-sided amplitude (|X0|/m for
// k = 0, 2|Xk|/m above), only for k < m/2 and frequency k*df > 0;
// comparisons are strict, so among equal amplitudes the lowest frequency
// wins and a bin of amplitude 0 never does.
#pragma once
#include "spectrum/fft.h"

// Reads m, nstages, samples[0..m-1].re; leaves them in bit-reversed order
// with im = 0. Writes its console line (putreorder) first.
void bitrev();
void putreorder();  // reads m, nstages

// Reads m, nstages, twopi, samples; writes samples (the unscaled transform),
// pkmag; then pickpeak. Its twiddle table is storage of its own (spplan);
// scratch is neither read nor written. Writes its console lines (putstages)
// first.
void ctfourier();
void putstages();  // reads m, nstages

// The plan for the run's window: reads m, twopi; builds it, on the calling
// thread, where either differs from the last build. Other threads may
// transform with it until the window changes.
const fftplan& spplan();

// Reads samples, m, df, tmid, segpeak; writes samples (divided by m),
// pkmag, pkfreq (0 when no bin wins); writes the console line and the
// segment's records: peaksearch, setpeak, putpeak.
void pickpeak();

// The segment's peak from peaksearch's answer: reads df; writes pkfreq (0
// when no bin wins) and, where one wins, pkmag.
void setpeak(fftpeak pk);

// The segment's console line and records: reads pkfreq, tmid, segpeak.
void putpeak();

// Writes at out what printf's "%9.5g" writes for v, a NaN as nantext (at
// most 13 bytes, no terminating zero), and returns its length.
int g95(char* out, double v);

#ifdef SONOTRACE_SEAM
void spfresh();  // spectrum.cpp's part of seamfresh
#endif
