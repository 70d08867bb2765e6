// SPDX-License-Identifier: MIT
// A recording's frames decoded ahead, for wave.cpp alone: once the chunks
// are walked and the frames' first byte, count and layout are known, the
// frames are cut into spans of whole frames (each span's bytes known from
// its number), which the reader's workers (ahead.h's pool, as one more kind
// of job) read by positioned reads and decode, in file order, while the
// pass takes their samples strictly in order. A span holds how many of
// its frames came before the first NaN or the file's end; the records end
// there only when the pass reaches it, so every record and reason is the
// one a span at a time gives. The pass's thread decodes a queued span
// itself rather than wait for it. Nothing is allocated but the spans, once
// (fainit); where no worker runs, frames are not decoded ahead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/sound/samples.h"
#include "input/source/source.h"

// The frames' layout, as the walk of the chunks leaves it.
struct falayout {
  long long at;     // the first frame's byte
  uint64_t bytes;   // the data's bytes (UINT64_MAX: up to the file's end)
  unsigned align;   // bytes a frame
  decoder dec;      // the first channel's samples
  double scale;     // for dec
  double rate;      // frames a second
  long long shown;  // the progress line has been told of the bytes before this one
  bool steps;       // each span's times' steps worked out as it is decoded
};

// Makes the spans for the thread count, once (driver calls it at start-up,
// after ahinit; a reader used alone makes them at its first recording).
void fainit();

// Whether this recording's frames are decoded ahead (more than one thread,
// a worker running, a known file size and frames that fit a span); starts
// it.
bool fabegin(const falayout& l);

// Records of the frames (records.h): more, or ended at the data's end, the
// file's end or a NaN sample. t null: the times are not wanted.
uint32_t fablock(double* t, double* a, uint32_t cap, rdstop& why);
uint32_t fablock(double* t, float* a, uint32_t cap, rdstop& why);

// The statistics pass's runs (source.h: rdrun): the rest of the span being
// taken, its amplitudes in place; more, or ended as fablock ends.
void fatake(rdrun& r, rdstop& why);

// Ends decoding ahead once no worker reads any more (a new reading of the
// file, the way out).
void faend();

// Blocks decoded on workers since the start (for the tests: decoding ahead
// happened).
uint64_t faworked();
