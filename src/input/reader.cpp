// SPDX-License-Identifier: MIT
#include "input/reader.h"

#include <cstdio>
#include <cstring>

#include "input/source.h"
#include "input/wave.h"
#include "run/runstate.h"

// The block: bytes [pos, end) of the text are not yet taken.
static char rdbuf[rdbufsize];
static char* pos = rdbuf;
static char* end = rdbuf;
static bool eof;
static bool stuck;
static bool hurt;          // a read failed at a fault of the file (srcfaulted)
static bool fresh = true;  // the next refill is the text's first

// Whether the file is a sound file (wave.h); -1 not yet asked.
static signed char sound = -1;

// Header lines and delimited layouts.
#include "input/lines.h"

// Everything the reader and its source keep, as at the file's start.
void rdopen() {
  pos = end = rdbuf;
  eof = stuck = hurt = false;
  fresh = true;
  sound = -1;
  srcstart();
  lnopen();
}

void rdrewind() {
  std::rewind(rs.infile);
  rdopen();
}

srcfault rdfault() {
  return hurt ? srcfaulted() : nofault;
}

// A read that finds no more text fails, and so does every later one; hurt
// tells whether the text ended at a fault.
static bool fail() {
  hurt = srcfaulted() != nofault;
  stuck = true;
  return false;
}

// Moves what is left to the front and fills the rest of the block with the
// text (source.h). The first fill holds at least the text's first three
// bytes, if it has them.
static void refill() {
  size_t keep = size_t(end - pos);
  std::memmove(rdbuf, pos, keep);
  pos = rdbuf;
  end = rdbuf + keep;
  size_t want = rdbufsize - keep;
  size_t got = srcread(end, want);
  end += got;
  if (got < want) eof = true;  // the text's end, a read error or a fault: no more bytes
  if (fresh) {
    fresh = false;
    if (end - pos >= 3 && std::memcmp(pos, "\xEF\xBB\xBF", 3) == 0) pos += 3;
  }
}

// Whether bytes past e can still change what is read at p, the number read
// there ending at r: only while [r, e) could begin more of it: nothing at
// all, an exponent without its digits ("1e", "1e+"), or where no number
// starts, a lone sign or point ("-", "-.").
static bool unfinished(const char* p, const char* r, const char* e) {
  if (r == e) return true;
  if (e - r > 2) return false;
  if (r > p) return (*r == 'e' || *r == 'E') && (e - r == 1 || r[1] == '+' || r[1] == '-');
  if (*p == '+' || *p == '-') ++p;
  if (p < e && *p == '.') ++p;
  return p == e;
}

template <class T>
[[gnu::noinline]] static bool nextslow(T& v) {
  if (stuck) return false;
  for (;;) {
    while (pos < end && blank(*pos)) ++pos;
    if (pos == end) {
      if (eof) return fail();
      refill();
      continue;
    }
    const char* r = scannum(pos, end, v);
    // The decision waits for the bytes that can change it; a number that
    // the block holds whole, with what ends it, is taken as it is. Past a
    // fault those bytes cannot be had: the number is not read.
    if (unfinished(pos, r, end)) {
      if (eof) {
        if (srcfaulted() != nofault) return fail();
      } else if (pos == rdbuf && end == rdbuf + rdbufsize) {
        // A token as long as the whole block is not read as a number.
        stuck = true;
        return false;
      } else {
        refill();
        continue;
      }
    }
    if (r == pos) {
      stuck = true;
      return false;
    }
    pos = const_cast<char*>(r);
    return true;
  }
}

// The usual case first, without calls: a few blanks, then a number that the
// lane reads, well inside the block (the lane stops lanebytes short of its
// end, so what ends the number is in the block too). Anything else, the
// block's end included, goes the general way.
constexpr int maxblanks = 16;
constexpr long lanereach = maxblanks + lanebytes;  // the most one number looks at

// A number by the lane at p, after at most maxblanks - 1 blanks; p moves
// past it when it reads.
template <class T>
static inline bool fast(const char*& p, T& v) {
  const char* q = p;
  const char* const lim = q + maxblanks;
  while (blank(*q))
    if (++q == lim) return false;
  if (!lane::read(q, v)) return false;
  p = q;
  return true;
}

template <class T>
static inline bool next(T& v) {
  if (!stuck && end - pos >= lanereach) {
    const char* p = pos;
    if (fast(p, v)) {
      pos = const_cast<char*>(p);
      return true;
    }
  }
  return nextslow(v);
}

bool rdnum(double& v) {
  return next(v);
}
bool rdnum(float& v) {
  return next(v);
}

// Both reads in one call: a pass makes one call per record. Where the
// block holds what both numbers can look at, one test of its end serves.
template <class T, class A>
static inline int record(T& t, A& a) {
  // The layout still to settle, or lines split at delimiters (lines.h).
  if (lay != grammar) {
    const int got = lnrecord(t, a);
    if (got >= 0) return got;
  }
  if (!stuck && end - pos >= 2 * lanereach) {
    const char* p = pos;
    if (fast(p, t)) {
      const bool two = fast(p, a);
      pos = const_cast<char*>(p);
      if (two) return 2;
      return nextslow(a) ? 2 : hurt ? 0 : 1;
    }
  }
  if (!next(t)) return 0;
  return next(a) ? 2 : hurt ? 0 : 1;
}

// A sound file's records come from wave.h, not from text: -1 where the
// file is not one. Asked at the first record; a refusal is a fault.
template <class T, class A>
static inline int soundrecord(T& t, A& a) {
  if (sound < 0) sound = srcsound() != notsound;
  if (!sound) return -1;
  const int got = wvrecord(t, a);
  if (got == 0) hurt = srcfaulted() != nofault;
  return got;
}

int rdrecord(double& t, double& a) {
  if (int got; sound && (got = soundrecord(t, a)) >= 0) return got;
  return record(t, a);
}
int rdrecord(double& t, float& a) {
  if (int got; sound && (got = soundrecord(t, a)) >= 0) return got;
  return record(t, a);
}
int rdrecord(novalue& t, float& a) {
  if (int got; sound && (got = soundrecord(t, a)) >= 0) return got;
  return record(t, a);
}
