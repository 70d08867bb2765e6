// SPDX-License-Identifier: MIT
// The level-5 MAT-file of MATLAB, Octave and SciPy, a source of records
// (records.h): a file whose bytes 126-127 are IM (little-endian) or MI
// (big-endian) and whose version there is 0x0100 (source.h tells it; 0x0200,
// a v7.3 HDF5 file, is refused). After the 128-byte header the file is a
// chain of data elements: an 8-byte tag (type, byte count; or the small
// form, count and type in one word and up to 4 bytes of data), padded to 8
// bytes, but for miCOMPRESSED (15), a zlib stream of one element, which is
// not padded. A variable is an miMATRIX (14): array flags, dimensions,
// name, real part, the real part in any numeric stored type.
//
// A candidate is a variable of a numeric class, real, not logical, named,
// of exactly 2 dimensions: a scalar (1x1), a vector (one dimension 1) or a
// matrix (both >= 2). The history, by the first rule that holds:
// 1. a vector named t, time, Time, tout or T of N >= 2 values, the first
//    that has a partner: the first other candidate that is a vector of N
//    or a matrix of N rows (its column 1) gives the amplitudes;
// 2. the first scalar named fs, Fs, FS, sr, srate, samplerate, SampleRate
//    or sample_rate (time k / fs) or dt, Ts or ts (time k x dt) whose value
//    is finite and > 0; the amplitudes are the first candidate that is a
//    vector of 2 values or more, or a matrix (its column 1, or its row 1
//    where it has fewer rows than columns);
// 3. the first matrix: column 1 the times and column 2 the amplitudes, or
//    row 1 and row 2 where it has fewer rows than columns.
//
// The walk reads the elements in order, inflating a compressed one through
// its end unless it is the file's last, and ends at the file's end or at
// the first fault (a tag or element running past its container or the
// file's end, a damaged or cut zlib stream, a candidate whose real part is
// of no numeric type or whose byte count is not rows x columns x the type's
// size); the variables met before it count. No rule holding, the file
// gives no record and the fault unmat. Otherwise the records run until the
// values end (all of them, or where their bytes end, in the file or in the
// zlib stream) or before an amplitude that is NaN.
//
// Bounds: 4096 candidates in a file; a file past it is a fault. Offsets and
// counts are 64-bit on every target; every number is decoded from its
// bytes, whatever the host's byte order. The variables are streamed, never
// held whole: each of the time and amplitude values is read by a lane of
// its own (positioned reads, and a zlib stream from a static pool), so the
// two columns of an N x 2 matrix are read side by side. Reads are reported
// to the progress line as the furthest byte read. Does not throw and does
// not allocate.
//
// State: mtblock reads rs.infile (positioned reads) and the kind of file
// (source.h), and writes the walk's and the lanes' statics; mtfault reads
// them; mtstart clears them. Nothing else is written.
#pragma once
#include <cstdint>

#include "input/source/source.h"

// Records of the history (records.h): ended at the history's end, faulted
// where the file is refused. t null: the times are not wanted.
uint32_t mtblock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t mtblock(double* t, float* a, uint32_t cap, srcstop& why);

// unmat where the file was refused; nofault otherwise.
srcfault mtfault();

// The next mtblock walks the file afresh (rdopen calls it).
void mtstart();
