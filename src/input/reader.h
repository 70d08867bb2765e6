// SPDX-License-Identifier: MIT
// Block reader for the time-history file: the numbers of rs.infile, one at
// a time, converted by number.h. Does not throw and does not allocate.
//
// The file's text (source.h: the bytes as they are, decompressed from gzip,
// narrowed from UTF-16) is read through one static block. Numbers are
// separated by the white space of number.h; a UTF-8 byte-order mark
// (EF BB BF) as the very first bytes of the text is skipped, anywhere else
// it is text. A number is
// taken only once the bytes that could still change it are in the block
// (so one that the block boundary splits reads as a whole). Once a token is
// met that is not a number, or a token as long as the whole block, every
// later read fails too, until rdrewind. So does a read that needs bytes
// past a fault of the file (a damaged or unsupported compressed file): the
// text before it reads as usual, a number that runs up to it does not.
//
// rdrecord reads the history's lines by the rules of lines.h: header lines
// and delimited layouts, settled at the first record after rdopen; a
// layout without delimiters reads as above. rdnum reads as above only.
#pragma once
#include <cstddef>

#include "input/number.h"
#include "input/source.h"

bool rdnum(double& v);  // false at end of file or at a token that is no number; v then undefined
bool rdnum(float& v);
// A record: rdnum of the time, then, if it read, of the amplitude; of a
// sound file (wave.h), its next frame, the refusal a fault. Gives 0
// when the time does not read, 1 when only the time does, 2 when both do;
// 0 also when the amplitude's read meets a fault.
int rdrecord(double& t, double& a);
int rdrecord(double& t, float& a);
int rdrecord(novalue& t, float& a);  // the same, the time's value not wanted
// Starts the reader and its source afresh on a newly opened infile: the
// block empty, no end of file, refused token or fault met, the kind of text
// (plain, gzip, UTF-16) and the byte-order mark looked for at the first
// refill. Called where the input opens, so that nothing of an earlier
// file's reading is kept.
void rdopen();
void rdrewind();     // rewinds infile, then rdopen
srcfault rdfault();  // the fault a failed read met; nofault at the text's end or a token

// Size of the reader's block; a test build may make it small.
#ifndef SONOTRACE_RDBUF
#define SONOTRACE_RDBUF (1 << 20)
#endif
constexpr size_t rdbufsize = SONOTRACE_RDBUF;
