// SPDX-License-Identifier: MIT
// The AIFF and AIFC sound file's chunks (FORM, four bytes, AIFF or AIFC;
// source.h tells it): where its frames are and how they are laid out. The
// frames themselves are read as a WAV file's are (wave.h).
//
// The chunks are walked from byte 12: an id, a 32-bit big-endian size, the
// body, a pad byte after an odd size; the FORM's size is not used. The first
// COMM and the first SSND count, in either order: an SSND met first is
// remembered and come back to. COMM (AIFF at least 18 bytes, AIFC 22):
// channels (16 bits), frames (32 bits), sample size b (16 bits), rate
// (80-bit extended, rounded to the nearest double), and in AIFC the
// compression type. Read: NONE and twos (and AIFF) signed big-endian
// integers of ceil(b / 8) bytes, 1 <= b <= 32; sowt the same little-endian;
// in24 and in32 signed big-endian of 3 and 4 bytes; `raw ` unsigned bytes
// (b <= 8); fl32 and FL32, fl64 and FL64 big-endian floats (b at most the
// container's bits). SSND: offset and block size (32 bits each), then the
// samples from offset bytes after those 8; its frames are COMM's, or fewer
// where the data holds fewer whole frames (the data clipped to the file's
// end where the reading of the frames ends).
//
// Refused: a COMM too short, no channels, a rate that is not a finite
// number above 0, b outside its layout's range, any other compression
// type, or a walk that ends (the file's end, a chunk other than SSND
// running past it) without a COMM. A COMM without an SSND gives no frame.
// Reads the file by its own small reads (each reported to the progress
// line) and seeks; does not throw and does not allocate.
#pragma once
#include <cstdint>

#include "input/sound/samples.h"

struct aiframes {
  decoder dec;     // the first channel's samples
  unsigned c;      // bytes a sample
  unsigned align;  // bytes a frame
  double rate;     // frames a second
  double scale;    // 2^-(8c - 1) for integers
  double unit;     // samples.h: sumunit
  long long at;    // the first frame's byte
  uint64_t bytes;  // the frames' bytes (whole frames)
};

enum aiwalk { aiframed, ainone, airefused };

// Walks the chunks of infile (its first 12 bytes read): aiframed with f
// set, ainone where there is a COMM but no SSND, airefused.
aiwalk aiwalkchunks(aiframes& f);

// The 80-bit extended number at p (big-endian) rounded to the nearest
// double; infinity or NaN where it is one.
double aiextended(const unsigned char* p);
