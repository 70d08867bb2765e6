// SPDX-License-Identifier: MIT
// A history's records kept between the passes, so that a text (any
// layout, gzip, UTF-16) is decoded once. While the statistics pass reads
// it, each record's segment-pass amplitude and its time go to two scratch
// files (platform.h: tmpopen, slots 0 and 1): the amplitude as the float the
// text rounds to straight, which is the double rounded again unless that
// double lies on a midpoint between two floats (then the spill is given
// up), and 0 for a time alone. The segment pass then takes its records
// from them, a segment's amplitudes as a float WAV's frames at known bytes,
// and decodes nothing. Where the files cannot be made or filled (no
// temporary directory, no space, a write error, a size limit), or
// SONOTRACE_SPILL is 0, the segment pass decodes again, every byte the
// same. Nothing is allocated.
#pragma once
#include <cstdint>

#include "input/sound/samples.h"
#include "input/source/source.h"

// A history the statistics pass decodes begins: spilled where it can be.
void slbegin();

// The statistics pass's next n records (times t, amplitudes a), their block
// ended for why.
void slput(const double* t, const double* a, uint32_t n, srcstop why);

// The statistics pass spilled every record, and the input is unchanged
// since (its size and modification time): the segment pass reads them.
bool slready();

// The segment pass has taken every record of the spill.
bool sldone();

// The segment pass's records from the spill (records.h: rdblock).
uint32_t slblock(double* t, float* a, uint32_t cap, srcstop& why);

// The next n records as frames at known bytes of the amplitudes' file, and
// the first's and last's times (records.h: rdskip).
bool slskip(uint32_t n, decframes& f, uint64_t& k, double& first, double& last);

// The segment pass's records from the first again.
void slrewind();

// A read of the spill came back short: the history cannot be read on.
bool slbroken();

// No spill: its files closed, nothing kept (a new history).
void slend();
