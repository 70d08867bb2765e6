// SPDX-License-Identifier: MIT
#include "input/wave.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "input/progress.h"
#include "input/reader.h"
#include "run/runstate.h"

// Bytes of the file read but not yet taken: blk[bpos, bend). A test build's
// small read block makes this one small too (at least the 40 bytes of a
// `fmt ` looked at); a frame need not fit.
static unsigned char blk[rdbufsize < (1 << 17) ? rdbufsize : 1 << 17];
static_assert(sizeof blk >= 40);
static size_t bpos, bend;
static bool fend;  // the file has no more bytes
// The frames that start below blk + lim are whole in the block and in the
// data (left already counts them taken); 0 when none is. Reset wherever
// the block's bytes move.
static size_t lim;

enum stage { walk, frames, over };
static stage at;
static bool refused;
static bool big;        // RIFX: every field and sample big-endian
static uint64_t left;   // data bytes not yet taken (UINT64_MAX: up to the file's end)
static uint64_t k;      // the next frame
static double rate;     // frames a second
static unsigned align;  // bytes a frame
enum code { u8, s16, s24, s32, sbig, f32, f64 };
static code how;
static unsigned csize;  // bytes a sample
static double scale;    // 2^-(8c - 1): exact, so it is the division by 2^(8c - 1)

void wvstart() {
  bpos = bend = lim = 0;
  fend = false;
  at = walk;
  refused = false;
  k = 0;
}

bool wvrefused() {
  return refused;
}

// At least n bytes (n <= sizeof blk) at blk + bpos, unless the file ends first.
static bool need(size_t n) {
  if (bend - bpos >= n) return true;
  lim = 0;
  std::memmove(blk, blk + bpos, bend - bpos);
  bend -= bpos;
  bpos = 0;
  while (bend < n && !fend) {
    const size_t want = sizeof blk - bend;
    const size_t got = std::fread(blk + bend, 1, want, rs.infile);
    progress(got);
    bend += got;
    if (got < want) fend = true;
  }
  return bend >= n;
}

// Passes over n bytes; false where the file ends first.
static bool skip(uint64_t n) {
  for (;;) {
    const size_t have = bend - bpos;
    if (n <= have) {
      bpos += size_t(n);
      return true;
    }
    n -= have;
    bpos = bend;
    if (!need(1)) return false;
  }
}

static uint64_t field(const unsigned char* p, unsigned len) {
  uint64_t v = 0;
  for (unsigned j = 0; j < len; ++j) v = v << 8 | p[big ? j : len - 1 - j];
  return v;
}

// The GUID of a sub-format: {0000000N-0000-0010-8000-00AA00389B71}, its
// first three fields in the file's byte order. N, or 0 for any other.
static unsigned subformat(const unsigned char* g) {
  static const unsigned char tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const uint64_t n = field(g, 4);
  if (n > 0xFFFF || field(g + 4, 2) != 0 || field(g + 6, 2) != 0x0010) return 0;
  return std::memcmp(g + 8, tail, 8) == 0 ? unsigned(n) : 0;
}

// Takes a `fmt ` body of len bytes (at most 40 of them at p); false for a
// layout not read.
static bool layout(const unsigned char* p, uint64_t len) {
  if (len < 16) return false;
  unsigned tag = unsigned(field(p, 2));
  const uint64_t chans = field(p + 2, 2), sr = field(p + 4, 4), blockalign = field(p + 12, 2);
  const uint64_t bits = field(p + 14, 2);
  if (tag == 0xFFFE) {
    if (len < 40) return false;
    tag = subformat(p + 24);
  }
  const unsigned c = unsigned((bits + 7) / 8);
  if (chans == 0 || sr == 0 || blockalign != chans * c) return false;
  if (tag == 1 && c >= 1 && c <= 8) {
    static const code pcm[] = {u8, u8, s16, s24, s32, sbig, sbig, sbig, sbig};
    how = pcm[c];
  } else if (tag == 3 && (bits == 32 || bits == 64)) {
    how = bits == 32 ? f32 : f64;
  } else {
    return false;
  }
  csize = c;
  align = unsigned(blockalign);
  rate = double(sr);
  scale = std::ldexp(1.0, -int(8 * c - 1));
  return true;
}

// Walks the chunks up to `data`: true with the frames ready to read.
static bool header() {
  const soundkind kind = srcsound();
  big = kind == rifx;
  const bool wide = kind == rf64;
  bool fmt = false, ds64 = false;
  uint64_t size64 = 0;
  for (;;) {
    if (!need(8)) break;
    const unsigned char* h = blk + bpos;
    char id[4];
    std::memcpy(id, h, 4);
    const uint64_t size = field(h + 4, 4);
    bpos += 8;
    if (std::memcmp(id, "data", 4) == 0) {
      if (!fmt) break;
      left = size;
      if (size == 0xFFFFFFFF) left = wide && ds64 ? size64 : UINT64_MAX;
      return true;
    }
    const uint64_t body = size + (size & 1);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      // Taken once the whole chunk is there: one running past the file's
      // end ends the walk.
      const size_t look = size < 40 ? size_t(size) : 40;
      unsigned char f[40];
      if (!need(look)) break;
      std::memcpy(f, blk + bpos, look);
      if (!layout(f, size)) {
        refused = true;
        return false;
      }
      if (!skip(body)) break;
      fmt = true;
    } else if (wide && std::memcmp(id, "ds64", 4) == 0 && size >= 16) {
      if (!need(16)) break;
      const uint64_t s = field(blk + bpos + 8, 8);
      if (!skip(body)) break;
      size64 = s;
      ds64 = true;
    } else if (!skip(body)) {
      break;
    }
  }
  // The walk ended before `data`.
  refused = !fmt;
  return false;
}

[[gnu::always_inline]] static inline double decode(const unsigned char* p) {
  double v = 0;
  switch (how) {
    case u8:
      v = (int(p[0]) - 128) / 128.0;
      break;
    case s16:
      v = double(int16_t(uint16_t(field(p, 2)))) * scale;
      break;
    case s24:
      v = double(int32_t(uint32_t(field(p, 3)) << 8) >> 8) * scale;
      break;
    case s32:
      v = double(int32_t(uint32_t(field(p, 4)))) * scale;
      break;
    case sbig: {
      const unsigned shift = 64 - 8 * csize;
      v = double(int64_t(field(p, csize) << shift) >> shift) * scale;
      break;
    }
    case f32: {
      const uint32_t u = uint32_t(field(p, 4));
      float f;
      std::memcpy(&f, &u, 4);
      v = f;
      break;
    }
    case f64: {
      const uint64_t u = field(p, 8);
      std::memcpy(&v, &u, 8);
      break;
    }
  }
  return v;
}

// A frame that the block does not hold whole: its sample, then the rest
// of it passed over; false where the file ends first.
[[gnu::noinline]] static bool split(double& v) {
  if (!need(csize)) return false;
  v = decode(blk + bpos);
  return skip(align);
}

// A frame past them: the header first, then the block's whole frames
// taken at once, or one frame that the block's end splits.
[[gnu::noinline]] static bool slowframe(double& v) {
  if (at != frames) {
    if (at == over) return false;
    if (!header()) {
      at = over;
      return false;
    }
    at = frames;
  }
  if (left < align) {
    at = over;
    return false;
  }
  if (bend - bpos < align) {
    if (!split(v)) {
      at = over;
      return false;
    }
    left -= align;
  } else {
    const uint64_t have = bend - bpos < left ? bend - bpos : left;
    const uint64_t n = have / align;
    left -= n * align;
    lim = bpos + size_t(n * align) - align + 1;
    v = decode(blk + bpos);
    bpos += align;
  }
  if (std::isnan(v)) {
    at = over;
    lim = 0;
    return false;
  }
  return true;
}

// The next frame's sample, false at the data's end or at a NaN.
[[gnu::always_inline]] static inline bool frame(double& v) {
  if (bpos < lim) [[likely]] {
    v = decode(blk + bpos);
    bpos += align;
    if (!std::isnan(v)) [[likely]]
      return true;
    at = over;
    lim = 0;
    return false;
  }
  return slowframe(v);
}

int wvrecord(double& t, double& a) {
  if (!frame(a)) return 0;
  t = double(k++) / rate;
  return 2;
}

int wvrecord(double& t, float& a) {
  double v;
  if (!frame(v)) return 0;
  a = float(v);
  t = double(k++) / rate;
  return 2;
}

int wvrecord(novalue&, float& a) {
  double v;
  if (!frame(v)) return 0;
  a = float(v);
  ++k;
  return 2;
}
