// SPDX-License-Identifier: MIT
#include "input/sound/aiff.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"

double aiextended(const unsigned char* p) {
  const bool neg = p[0] & 0x80;
  const int exp = int(unpack(p, 2, true) & 0x7FFF);
  uint64_t mant = unpack(p + 2, 8, true);
  if (exp == 0x7FFF) return mant << 1 ? NAN : neg ? -INFINITY : INFINITY;
  // mant x 2^e; a normal double: mant rounded once to 53 bits (the
  // conversion), then scaled exactly.
  int e = exp - 16383 - 63;
  double v;
  if (mant == 0) {
    v = 0;
  } else if (e + 63 - __builtin_clzll(mant) >= -1022) {
    v = std::ldexp(double(mant), e);  // overflow gives infinity
  } else {
    // Below the normal range: rounded once, half to even, to a multiple
    // of 2^-1074.
    const int s = -1074 - e;  // bits dropped, at least 1
    uint64_t q = s >= 64 ? 0 : mant >> s;
    const uint64_t rest = s >= 64 ? mant : mant & ((uint64_t(1) << s) - 1);
    const uint64_t half = s > 64 ? 0 : uint64_t(1) << (s - 1);
    if (s <= 64 && (rest > half || (rest == half && (q & 1)))) ++q;
    v = std::ldexp(double(q), -1074);
  }
  return neg ? -v : v;
}

// n bytes at pos into b; false where the file holds fewer.
static bool at(long long pos, unsigned char* b, size_t n) {
  if (!inseek(pos)) return false;
  return fileread(b, n) == n;
}

// Takes a COMM body of len bytes (at most 22 of them at p); false for a
// layout not read.
static bool takecomm(const unsigned char* p, uint64_t len, bool aifc, aiframes& f,
                     uint64_t& frames) {
  if (len < (aifc ? 22u : 18u)) return false;
  const unsigned chans = unsigned(unpack(p, 2, true)), b = unsigned(unpack(p + 6, 2, true));
  frames = unpack(p + 2, 4, true);
  f.rate = aiextended(p + 8);
  if (chans == 0 || !(f.rate > 0) || std::isinf(f.rate)) return false;
  char type[4] = {'N', 'O', 'N', 'E'};
  if (aifc) std::memcpy(type, p + 18, 4);
  auto is = [&](const char* t) { return std::memcmp(type, t, 4) == 0; };
  sampleform form = signedint;
  bool big = true;
  unsigned c = (b + 7) / 8, top = 32;  // top: the largest b
  if (is("NONE") || is("twos")) {
  } else if (is("sowt")) {
    big = false;
  } else if (is("in24") || is("in32")) {
    c = is("in24") ? 3 : 4;
    top = 8 * c;
  } else if (is("raw ")) {
    form = unsigned8;
    c = 1;
    top = 8;
  } else if (is("fl32") || is("FL32") || is("fl64") || is("FL64")) {
    form = ieeefloat;
    c = type[2] == '3' ? 4 : 8;
    top = 8 * c;
  } else {
    return false;
  }
  if (b < 1 || b > top) return false;
  f.c = c;
  f.align = chans * c;
  f.dec = pickdecoder(form, c, big, f.align);
  f.scale = std::ldexp(1.0, -int(8 * c - 1));
  f.unit = sumunit(form, c);
  return true;
}

aiwalk aiwalkchunks(aiframes& f) {
  const bool compressed = srckind() == aifc;
  const long long size = insize();
  bool comm = false, ssnd = false;
  uint64_t frames = 0, data = 0;
  long long pos = 12;
  while (!(comm && ssnd)) {
    unsigned char h[22];
    if (!at(pos, h, 8)) break;  // the file's end
    const uint64_t len = unpack(h + 4, 4, true);
    const long long body = pos + 8;
    const bool whole = size < 0 || uint64_t(size - body) >= len;
    if (!ssnd && std::memcmp(h, "SSND", 4) == 0) {
      // Its offset and block size, then the samples, clipped to the file's
      // end where the frames are read.
      ssnd = true;
      f.at = body;
      if (len >= 8 && at(body, h, 8)) {
        const uint64_t off = unpack(h, 4, true);
        f.at = body + 8 + (long long)off;
        data = len - 8 > off ? len - 8 - off : 0;
      }
      if (!whole) break;
    } else if (!comm && std::memcmp(h, "COMM", 4) == 0) {
      const size_t look = len < 22 ? size_t(len) : 22;
      if (!whole || !at(body, h, look)) break;
      if (!takecomm(h, len, compressed, f, frames)) return airefused;
      comm = true;
    } else if (!whole) {
      break;  // a chunk running past the file's end
    }
    pos = body + (long long)(len + (len & 1));
  }
  if (!comm) return airefused;
  if (!ssnd) return ainone;
  const uint64_t whole = data / f.align;
  f.bytes = (frames < whole ? frames : whole) * f.align;
  return aiframed;
}
