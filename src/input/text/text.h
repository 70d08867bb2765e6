// SPDX-License-Identifier: MIT
// The text of a history that is no sound file, for the sources of records
// alone: its blocks (the main one over the whole text, refilled from
// source.h, and the parts read ahead), read either as numbers across white
// space (words.cpp) or as delimited lines (lines.cpp).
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
#include "state/runstate.h"

// A block of the text: the main block over the whole text (tx, refilled
// from the source), or a part of it read ahead (ahead.h: eof set from the
// start, so it is never refilled). Every text function reads, and refills,
// only the block it is given.
struct textblock {
  char* buf;  // its storage: [buf, buf + size)
  size_t size;
  char* pos;
  char* end;
  bool eof;        // no more bytes come: the text's end, a read error or a fault
  bool fresh;      // the next refill is the text's first
  srcstop over;    // more, ended or faulted
  srcfault fault;  // once eof: the fault the bytes end at, if any
  bool inf;        // numbers across white space ended at an over-range sign (lines.h: lninf)
};
extern textblock tx;

void txopen();  // the main block empty, the text read from its start

// Fills a block from b a record at a time by rec(t, a): 2 a time and its
// amplitude, 1 a time alone, 0 none. T novalue: the times' values are not
// wanted (t unused). O: off takes each record's first byte as an offset
// from base (reading ahead finds a time again by it).
template <bool O, class T, class A, class R>
inline uint32_t fillby(textblock& b, T* t, A* a, uint32_t cap, srcstop& why, uint32_t* off,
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
// Moves what is left of b to the front of its storage and fills the rest
// from the source. The first fill holds at least the text's first three
// bytes, if it has them.
void txrefill(textblock& b);
// Ends the reading of b where no more text comes: ended, or faulted where
// its bytes end at a fault. Gives 0.
int txfail(textblock& b);

// The next number across white space of the main block; false where the
// reading has ended (then, and at every later call until txopen, v is
// undefined).
bool rdnum(double& v);
bool rdnum(float& v);

// Records as numbers two at a time across white space of b (records.h); t
// null: the times' values are not wanted.
uint32_t wdblock(textblock& b, double* t, double* a, uint32_t cap, srcstop& why);
uint32_t wdblock(textblock& b, double* t, float* a, uint32_t cap, srcstop& why);

// The numbers of b alone, up to cap of them, as a part read ahead gives
// them before they are paired (ahead.h): number j into ev[j / 2] where j is
// even, od[j / 2] where odd; b.over says why they ended. oev and ood take
// where the reading of each began, as an offset from base.
uint32_t wdnums(textblock& b, double* ev, double* od, uint32_t cap);
uint32_t wdnums(textblock& b, float* ev, float* od, uint32_t* oev, uint32_t* ood, const char* base,
                uint32_t cap);
// The same where the place of b's first number in the history is known
// (the segment pass reading ahead): amplitudes into am[j / 2] as floats,
// the first an amplitude where amp; of the times, only those of a
// segment's first and last records (the first time's record at place q of
// its segment of m) into tm[j / 2], the others passed over.
uint32_t wdsplit(textblock& b, float* am, double* tm, uint32_t cap, bool amp, uint32_t q,
                 uint32_t m);
// The next number of b alone.
bool wdnum(textblock& b, double& v);
bool wdnum(textblock& b, float& v);
