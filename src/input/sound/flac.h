// SPDX-License-Identifier: MIT
// The FLAC stream, a source of records (records.h): a file that begins
// with fLaC, or with an ID3v2 tag directly followed by fLaC (source.h tells
// it and where fLaC is). libFLAC decodes it; its MD5 signature is not
// checked.
//
// STREAMINFO, the first metadata block, gives the rate, the channels and
// the bits per sample b. Frame k (every inter-channel sample to the
// stream's end: STREAMINFO's total is not used) is the record of time
// k / rate and the first channel's sample s / 2^(b - 1), a double (exact),
// rounded to float where a float is asked.
//
// A first block that is not a STREAMINFO of at least 34 bytes, b below 4,
// or rate 0: no record and the fault unsound. Any other fault (metadata
// that does not parse, a frame whose check fails, lost sync, the file
// ending inside a metadata block or a frame, bytes after the last frame)
// ends the records after the last whole frame before it, with the fault
// damaged.
//
// The pass's thread reads fLaC and STREAMINFO. With more than one thread
// and a worker running, the frames are then decoded ahead (frames.h), in
// spans of the file's bytes, each by its slot's own decoder, given
// STREAMINFO, marked the last metadata block, and the file from the first
// byte where a frame's header and its check look right (the first span:
// the stream after STREAMINFO, its metadata too); the pass takes a span
// only where it begins at the byte where the frames before it ended, and
// otherwise decodes it again from there, since a frame decodes alone from
// its first byte as it does after the frame before. A fault is kept in the
// span that ends before it and acted on only when the pass reaches it, so
// every record, reason and flfault() is the one-thread reading's.
// Otherwise the pass's thread starts libFLAC on the stream and decodes a
// frame at a time as the blocks ask, and each read of the file is
// reported to the progress line.
//
// libFLAC's decoders are made once, a span slot's with a room of 65536
// samples (a frame's block at most), and allocate their buffers when they
// start a stream (the one thread's, once a pass) or decode their first
// frame; nothing a frame. Does not throw.
#pragma once
#include <cstdint>

#include "input/source/source.h"

// Records of the frames (records.h); t null: the times are not wanted.
uint32_t flblock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t flblock(double* t, float* a, uint32_t cap, srcstop& why);
// The statistics pass's runs (records.h: rdtake) where the stream is
// decoded ahead; false where it is not.
bool fltake(srcrun& r, srcstop& why);

// The fault that ended the records: nofault, unsound or damaged.
srcfault flfault();

// records.h: rdunit.
double flunit();

// The next flblock starts the stream afresh (rdopen calls it).
void flstart();
