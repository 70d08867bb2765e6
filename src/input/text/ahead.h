// SPDX-License-Identifier: MIT
// Reading ahead, for records.cpp alone: a text's records parsed on worker
// threads while a pass takes them, strictly in file order, so that every
// record, reason and fault is the one read a block at a time gives.
//
// Once a pass has told the text's layout (lines.h) on the main block, the
// calling thread cuts the rest of the text into parts (a line end or, for
// numbers across white space, a blank ends each one) and queues them in a
// ring of the workers (workers.h); the workers and, while it waits, the
// calling thread parse them (lines.h's lnblock, text.h's wdnums), each on
// its own, once. Numbers across white space are parsed as numbers, and the
// pass pairs them as it takes them, a record's time in one part and its
// amplitude in the next. A part that holds no line end (a line or token
// longer than it) hands the rest of the text back to the main block.
// Nothing is allocated per record; the parts are allocated once, when the
// workers start.
//
// The segment pass (float amplitudes, its window rs.m): the parts are cut
// at the same bytes as in the statistics pass, which counts the numbers
// (records of lines) of each part it takes, in a static table of a set
// number of parts. From those counts each part is queued with where it
// begins, and its worker converts only the amplitudes, as floats, and the
// times of each segment's first and last record, as doubles (wdsplit);
// of lines, it parses as before and reads those times again itself. The
// pass takes the times from the part (rdblock's t for any other record:
// read again by offset). A part whose hint does not agree with the
// numbers taken before it (the file changed between the passes) is parsed
// again on the pass's thread at its true place; a part past the table is
// parsed without a hint, its numbers in two runs with where each began,
// and the pass reads those times again by offset.
#pragma once
#include <cstdint>

#include "input/source/source.h"

// Parts parsed on workers since the start (for the tests: reading ahead
// happened).
uint64_t ahworked();

// Parts the segment pass took as their workers parsed them, told by the
// statistics pass where each begins (for the tests: the hints agreed).
uint64_t ahhinted();

// Forgets what the statistics pass left (as in a new process).
void ahfresh();

// Starts the workers (workers.h) and, where any runs, makes the parts: the
// driver calls it at start-up, so that nothing is allocated once the run
// is under way (a reader used alone makes them at its first text).
void ahinit();

// Whether this pass reads the text ahead (more than one thread, and text
// left after its layout was told); starts it. lines: delimited lines.
bool ahbegin(bool lines);
uint32_t ahblock(double* t, double* a, uint32_t cap, srcstop& why);
uint32_t ahblock(double* t, float* a, uint32_t cap, srcstop& why);

// Ends reading ahead once no worker parses any more (rdopen calls it).
void ahend();
