// SPDX-License-Identifier: MIT
// Time-history input: the statistics pass, the window choice and the
// segment reader. The file is read twice, in blocks of records from its
// source (records/records.h): times and amplitudes as doubles for the
// statistics, amplitudes as floats (rounded straight from the source) and
// each segment's first and last time for the segments.
#pragma once
#include <cstdint>

#include "input/records/records.h"
#include "state/cplx.h"

// Whole-history pass. Reads infile from its start (rdopen); writes n,
// stepdt; rewinds infile. Ends
// the process on descending times, an uneven step, an empty history or a
// fault of the file (faultstop).
void readstats();

// Window table and reply loop. Reads stepdt; writes reply, m, nstages, df.
// Ends the process at the end of standard input.
void pickwindow();

// Next m records into samples[0..m-1] (re; im set to 0). Writes tmid (mean
// of the segment's first and last time) and segpeak (largest |amplitude|,
// the first included). Ends the run through finish at a short segment, or
// through faultstop where reading meets a fault of the file. Where
// segments are handed on (sink) and the next m records are frames at known
// bytes (rdskip), hands their place on instead (sink.frames), with tmid;
// their reader (readframes) fills the samples and segpeak, and the run
// ends at a short segment when it is written.
void readsegment();

// Where the segments go once read: set by their writer while workers
// transform them, all null otherwise. frames: the m records from frame k
// of f, passed over unread, for the worker that transforms them;
// beforestream: called before the stream is read again, after which no
// worker reads the file; beforeend: called before the run ends at the
// segment being read, which writes the segments before, then this one's
// first line. Without a writer readsegment writes that line itself.
struct segsink {
  void (*frames)(const decframes& f, uint64_t k);
  void (*beforestream)();
  void (*beforeend)();
};
extern segsink sink;

// Frames at known bytes, on any thread (positioned reads): the m records
// of each of n segments from frame k of f, decoded into buf (re; im 0),
// and each segment's largest magnitude into segpeak; as many segments
// whole as come before a NaN or the file's end, which it gives.
int readframes(const decframes& f, uint64_t k, int n, uint32_t m, cplx* buf, double* segpeak);

// The largest of peak and the magnitudes of v[0..n-1], a NaN never the
// largest: a segment's segpeak, from 0.
double peakof(const float* v, uint32_t n, double peak);

// The stop of either pass where a read met a fault (rdfault): "Damaged"
// or "Unsupported compressed file", "Unsupported sound file",
// "Unsupported TDMS file" or "Unsupported MAT file", with the
// input's name, then the key wait and exit status 1. Reads names[0].
[[noreturn]] void faultstop();
