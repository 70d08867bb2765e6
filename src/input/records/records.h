// SPDX-License-Identifier: MIT
// The history's records, handed to the passes in blocks. One call fills
// arrays with up to cap records and says why it stopped. Does not throw and
// does not allocate.
//
// A record is a time and an amplitude. The kind of file is told once, at
// the first call after rdopen, and one source reads it to its end:
// - a sound file (source.h tells it, wave.h reads it): its frames;
// - a text (source.h: the bytes as they are, decompressed from gzip,
//   narrowed from UTF-16) whose lines settle a delimited layout (lines.h):
//   its lines, field 1 the time, field 2 the amplitude, or the fields an
//   instrument's export names, with the times its first lines give
//   (lnclock: counted from a start and a step, or in another unit);
// - any other text: its numbers two at a time across white space (text.h).
// Times come as doubles; amplitudes as doubles, or as floats rounded
// straight from the source (never through a double that could round them
// twice).
//
// A block is filled in record order and ends for one reason:
//   more     cap records filled; the next call goes on after them
//   ended    the history ends after the records filled (the text's end, a
//            token that is no number, the sound data's end, a NaN sample)
//   alone    the history ends after them, and the last one filled holds a
//            time without its amplitude: its amplitude slot holds no value
//   faulted  a fault of the file ends the history after the records filled
//            (rdfault says which); a record that runs up to it is not given
// After any reason but more, every call fills nothing and gives ended, or
// faulted after a fault, until rdopen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/sound/samples.h"
#include "input/source/source.h"

// The passes' block: 4096 records, 64 KB of times and amplitudes.
constexpr uint32_t rdrecs = 4096;

// Times into t, amplitudes into a; gives how many were filled.
uint32_t rdblock(double* t, double* a, uint32_t cap, srcstop& why);
// The same with float amplitudes; t null: the times are not wanted (their
// text is passed over, its value not worked out).
uint32_t rdblock(double* t, float* a, uint32_t cap, srcstop& why);

// The statistics pass's next run of records (source.h: srcrun), where the
// source keeps them decoded ahead (a recording's frames or a FLAC stream
// on the workers); false where it keeps none: rdblock then reads them, a
// first call that gave false having taken no record.
bool rdtake(srcrun& r, srcstop& why);

// Where above 0: every amplitude rdblock gives is a whole multiple of it,
// and the times are frame numbers over a rate (a recording's samples of up
// to 16 bits: samples.h, sumunit, which also says what that gives); 0 for
// every other history. Known once rdblock has given a record.
double rdunit();

// The amplitudes of the run rdtake gave last, into r.a, where it left them
// null (a run with sums).
void rdvalues(srcrun& r);

// Where the next n records are whole frames at known bytes, in the data
// and in the file as it was sized at its walk, or in the spill the
// statistics pass kept: their layout into f, the first one's number into
// k, the first's and the last's times, and the records passed over unread
// (their bytes told to the progress line); otherwise false, nothing taken.
// Whether a NaN ends the records among them is for their reader to find.
bool rdskip(uint32_t n, decframes& f, uint64_t& k, double& first, double& last);

// Starts the records afresh on a newly opened infile: the kind of file
// told again at the next call, nothing of an earlier file's reading kept.
// Called as the statistics pass begins.
void rdopen();
void rdrewind();     // rewinds infile, then rdopen
srcfault rdfault();  // the fault that ended the history; nofault otherwise
