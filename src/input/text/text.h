// SPDX-License-Identifier: MIT
// The text of a history that is no sound file, for the sources of records
// alone: one static block over the text (source.h), read either as numbers
// across white space (words.cpp) or as delimited lines (lines.cpp).
//
// The block: bytes [pos, end) of the text are not yet taken. A UTF-8
// byte-order mark (EF BB BF) as the very first bytes of the text is skipped,
// anywhere else it is text. over is more while the text is read, then why
// its reading ended: ended at the text's end or at a token that is not
// read, faulted where it needs bytes past a fault of the file.
//
// Numbers across white space: numbers are separated by the white space of
// number.h. A number is taken only once the bytes that could still change
// it are in the block (so one that the block boundary splits reads as a
// whole). A token that is not a number, or a token as long as the whole
// block, ends the reading; so does a read that needs bytes past a fault of
// the file (a damaged or unsupported compressed file): the text before it
// reads as usual, a number that runs up to it does not.
#pragma once
#include <cstdint>
#include <type_traits>

#include "input/source/source.h"
#include "input/text/number.h"
#include "run/runstate.h"

// The main block over the whole text (tx), or a chunk of it read ahead
// (ahead.h): then eof is set from the start.
struct textblock {
  char* pos;
  char* end;
  bool eof;        // no more bytes come: the text's end, a read error or a fault
  bool fresh;      // the next refill is the text's first
  rdstop over;     // more, ended or faulted
  srcfault fault;  // once eof: the fault the bytes end at, if any
};
extern textblock tx;
extern char txbuf[rdbufsize];

void txopen();  // the block empty, the text read from its start

// Fills a block from b a record at a time by rec(t, a): 2 a time and its
// amplitude, 1 a time alone, 0 none. T novalue: the times' values are not
// wanted (t unused). O: off takes each record's first byte as an offset
// from base (reading ahead finds a time again by it).
template <bool O, class T, class A, class R>
inline uint32_t fillby(textblock& b, T* t, A* a, uint32_t cap, rdstop& why, uint32_t* off,
                       const char* base, R rec) {
  T nt;
  uint32_t j = 0;
  for (; j < cap && b.over == more; ++j) {
    T& tj = std::is_same_v<T, novalue> ? nt : t[j];
    if constexpr (O) off[j] = uint32_t(b.pos - base);
    const int got = rec(tj, a[j]);
    if (got == 2) continue;
    if (got == 0) break;
    why = alone;
    return j + 1;
  }
  why = j == cap ? more : b.over;
  return j;
}
// Moves what is left to the front and fills the rest of the block. The
// first fill holds at least the text's first three bytes, if it has them.
void txrefill();
// Ends the reading of b where no more text comes: ended, or faulted where
// its bytes end at a fault. Gives 0.
int txfail(textblock& b);

// The next number across white space; false where the reading has ended
// (then, and at every later call until txopen, v is undefined).
bool rdnum(double& v);
bool rdnum(float& v);

// Records as numbers two at a time across white space (records.h); t null:
// the times' values are not wanted.
uint32_t wdblock(double* t, double* a, uint32_t cap, rdstop& why);
uint32_t wdblock(double* t, float* a, uint32_t cap, rdstop& why);

// The same over a chunk read ahead (ahead.h): b over its bytes, eof set.
// With float amplitudes the times are not worked out: off takes each
// record's first byte as an offset from base, and wdtime reads the record
// at b again for its time (gives 1 where it reads).
uint32_t wdchunk(textblock& b, double* t, double* a, uint32_t cap, rdstop& why);
uint32_t wdchunk(textblock& b, float* a, uint32_t* off, const char* base, uint32_t cap,
                 rdstop& why);
uint32_t wdtime(textblock& b, double& t);
// The next number of b alone: the amplitude of a record whose time came
// before b.
bool wdnum(textblock& b, double& v);
bool wdnum(textblock& b, float& v);
