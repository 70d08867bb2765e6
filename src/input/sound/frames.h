// SPDX-License-Identifier: MIT
// A recording's frames decoded ahead, for wave.cpp and flac.cpp: once the
// frames' layout is known, they are cut into spans, which the workers
// (workers.h, a ring of their own) decode, in file order, while the pass
// takes their samples strictly in order.
//
// A WAV's or AIFF's frames (their first byte, count and layout known from
// the chunks) are decoded ahead in the statistics pass, where the pass's
// thread has little else to do; in the segment pass the worker that
// transforms a segment reads its frames (segments.h). They are cut into spans
// of whole frames, each span's bytes known from its number, which any
// worker reads by positioned reads and decodes, several at once, with the
// span's sums where they are exact (samples.h: sumunit); such a span's
// samples are summed as they are decoded, a chunk at a time, and kept only
// as the file's bytes, which the pass decodes again where it sums in order
// (favalues). A stream of frames that each decode alone from their first
// byte (a FLAC stream), in both passes, is cut into spans of bytes, each
// decoded on any worker from the first frame that looks to begin in it
// (a span slot's own decoder) to the first that ends past it; the pass
// takes a span only where it begins where the frames it took end, and
// otherwise decodes it again from there itself, so its samples are those
// of one decoder reading the stream in order, and it cuts the spans it
// queues to the stream's bytes a sample in the last it took. A span holds
// how many samples came before the first NaN, the file's end or a fault,
// and why; the records end there only when the pass reaches it, so every
// record and reason is the one a span at a time gives. The pass's thread
// decodes a queued span itself rather than wait for it (the one it takes
// next or, while a worker has that one, the next queued), and tells the
// progress line of each span's bytes as it takes the span (no worker
// writes to the console). Nothing is allocated but the spans, once
// (fainit); where no worker runs, frames are not decoded ahead.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/sound/samples.h"
#include "input/source/source.h"

// Span slots at most (frames.cpp makes one per thread and two more).
constexpr int famaxspans = 66;

// A span of a stream, as its decoder leaves it: n samples at s (integers,
// the layout's scale makes them full-scale units) of the frames from byte
// first (-1: no frame found) up to byte last; why they stop (more: the
// span's end, else the stream's end or fault after them).
struct fachunk {
  const int32_t* s;
  uint32_t n;
  srcstop why;
  bool end;
  long long first, last;
};

// A stream of frames that decode alone (a FLAC stream): slot's span of the
// frames from byte start, or where start < 0 from the first frame that
// looks to begin in [from, to), up to the first that ends at or past to
// (the span's room permitting). Called on one thread at a time for a slot,
// on any thread, with the layout's owner (the stream's record).
using fastream = void (*)(void* owner, int slot, long long start, long long from, long long to,
                          fachunk& o);

// The frames' layout, as the walk of the chunks leaves it.
struct falayout {
  long long at;               // the first frame's byte
  uint64_t bytes;             // the data's bytes (UINT64_MAX: up to the file's end)
  unsigned align;             // bytes a frame
  decoder dec;                // the first channel's samples
  double scale;               // for dec, or the stream's integers
  double rate;                // frames a second
  long long shown;            // the progress line has been told of the bytes before this one
  fastream stream = nullptr;  // set: the samples come from it (bytes, align, dec unused)
  bool steps = false;         // frames' spans: their times' steps worked out as decoded
  double unit = 0;            // samples.h: sumunit, or 0 (the stream's: of its integers scaled)
  long long chunk = 0;        // a stream's: the bytes of its first spans
  uint32_t aim = 0;           // a stream's: the samples a span aims at
  void* owner = nullptr;      // a stream's: handed to stream
};

// Makes the spans for the thread count, once (driver calls it at start-up,
// after wkinit; a reader used alone makes them at its first recording).
void fainit();

// The spans where a worker runs (wkinit, fainit), or 0.
int faspans();

// Whether this recording's frames are decoded ahead (more than one thread,
// a worker running and, for frames at known bytes, the statistics pass
// (l.steps), a known file size and frames that fit a span); starts it.
bool fabegin(const falayout& l);

// Records of the frames (records.h): more, or why the spans end: ended at
// the data's end, the file's end or a NaN sample, or the stream's reason.
// t null: the times are not wanted.
uint32_t fablock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t fablock(double* t, float* a, uint32_t cap, srcstop& why);

// The statistics pass's runs (source.h: srcrun): the rest of the span being
// taken, its amplitudes in place; more, or ended as fablock ends.
void fatake(srcrun& r, srcstop& why);

// The amplitudes of the run fatake gave last, where it gave them null.
void favalues(srcrun& r);

// Ends decoding ahead once no worker reads any more (a new reading of the
// file, the way out).
void faend();

// Spans decoded on workers since the start (for the tests: decoding ahead
// happened).
uint64_t faworked();
