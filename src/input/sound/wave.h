// SPDX-License-Identifier: MIT
// The sound file, a source of records (records.h): a file whose
// first 12 bytes are RIFF, RIFX, RF64 or BW64, four bytes, WAVE (source.h
// tells it). Its chunks are walked from byte 12: an id, a 32-bit size, the
// body and a pad byte after an odd size; every field in the file's byte
// order (RIFX big-endian, the others little-endian). The first `fmt ` of a
// layout not read refuses the file; otherwise the last `fmt ` before
// `data` gives the layout: integer PCM of 1 to 8 bytes a sample, IEEE float
// of 4 or 8, either one also as WAVE_FORMAT_EXTENSIBLE; block align
// channels x container. The data chunk's size FFFFFFFF is the `ds64`
// chunk's 64-bit size in RF64 and BW64 (where one came before it), else
// the rest of the file. Other chunks are skipped. An AIFF or AIFC file's
// frames, which aiff.h finds, are read the same way from where they begin
// (its one-byte samples signed: s / 128, `raw ` ones as WAV's).
//
// Frame k of the data (a last partial frame dropped, the data clipped to
// the file's end) is the record of time k / rate and the first channel's
// sample: one byte (u - 128) / 128, c bytes the signed integer rounded to a
// double over 2^(8c - 1), a float as it is; the amplitude rounded to float
// where a float is asked. A NaN sample ends the records before its frame.
// A layout not listed, a `fmt ` shorter than 16 bytes, `data` before any
// `fmt `, or a walk that ends (the file's end, a chunk running past it)
// before `data` without a `fmt `: no record and the fault unsound. A walk
// that ends after a `fmt ` gives no record and no fault.
//
// The file is read from byte 12 on (the source read the first 12) through
// one static block; every field and sample is decoded from its bytes
// (any host byte order), the samples by one decoder for the layout and
// byte order, chosen once a file. Each read is reported to the progress
// line. Where workers run, the frames are decoded ahead from their first
// byte (frames.h), the records the same. Does not throw and does not
// allocate.
#pragma once
#include <cstdint>

#include "input/sound/samples.h"
#include "input/source/source.h"

// Records of the frames (records.h): ended at the data's end or a NaN,
// faulted where the file is refused. t null: the times are not wanted.
uint32_t rcblock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t rcblock(double* t, float* a, uint32_t cap, srcstop& why);
// The statistics pass's runs (records.h: rdtake) where the frames are
// decoded ahead; false where they are not.
bool rctake(srcrun& r, srcstop& why);

// records.h: rdskip (frames of at most 4096 bytes).
bool rcskip(uint32_t n, decframes& f, uint64_t& k);

// Whether the file was refused (the fault unsound).
bool rcrefused();

// records.h: rdunit.
double rcunit();

// The next rcblock walks the chunks afresh from byte 12 (rdopen calls it).
void rcstart();
