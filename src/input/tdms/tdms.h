// SPDX-License-Identifier: MIT
// The TDMS logger file, a source of records (records.h): a file that
// begins with TDSm (source.h tells it; TDSh, an index file, holds no
// values and is refused). The file is a chain of segments from byte 0: a
// 28-byte lead-in (TDSm, the ToC mask, always little-endian, the version,
// the next-segment and raw-data offsets from the lead-in's end), the
// metadata, then the raw data; with ToC bit 0x40 every other number of the
// segment is big-endian.
//
// The walk keeps, for every object the file has named, its last raw-data
// index (data type, values per chunk, a string's chunk bytes) and its
// properties wf_increment and wf_start_offset, and the object list of the
// last segment. The channel is the first object of a segment's list that
// gives values there, whose path is a channel's (/'group'/'channel'), of a
// numeric type, with a wf_increment by then that is finite and positive:
// its values from there on, in file order, are the records, value k at
// wf_start_offset + k x wf_increment. Until it is found only lead-ins and
// metadata are read.
//
// Before the channel is found, the file's end, a segment of DAQmx raw data
// or a fault of the file (a lead-in that is not one, offsets or metadata
// past their bounds, an index or property not read, an index word 0 for an
// object that never had an index, an interleaved string or uneven chunk)
// gives no record and the fault untdms. After it, any of these ends the
// history before the segment, as does a NaN value before its record.
//
// Bounds: 4096 objects named in a file, 4096 in a segment's list, 256 KiB
// of their paths in all; a file past one of them is a fault. Offsets are
// 64-bit on every target; every number is decoded from its bytes,
// whatever the host's byte order. Each read is reported to the progress
// line. Does not throw and does not allocate.
//
// State: tdblock reads rs.infile (moved from byte 0 on) and the kind of
// file (source.h), and writes the walk's statics; tdfault reads them;
// tdstart clears them. Nothing else is written.
#pragma once
#include <cstdint>

#include "input/source/source.h"

// Records of the channel's values (records.h): ended at the history's
// end, faulted where the file is refused. t null: the times are not wanted.
uint32_t tdblock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t tdblock(double* t, float* a, uint32_t cap, srcstop& why);

// untdms where the file was refused; nofault otherwise.
srcfault tdfault();

// The next tdblock walks the file afresh from byte 0 (rdopen calls it).
void tdstart();
