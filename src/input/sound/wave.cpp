// SPDX-License-Identifier: MIT
#include "input/sound/wave.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "dialogue/progress.h"
#include "input/sound/aiff.h"
#include "input/sound/frames.h"
#include "input/sound/samples.h"
#include "platform/platform.h"
#include "run/runstate.h"

// Bytes of the file read but not yet taken: blk[bpos, bend). A test build's
// small read block makes this one small too (at least the 40 bytes of a
// `fmt ` looked at); a frame need not fit.
static unsigned char blk[rdbufsize < (1 << 17) ? rdbufsize : 1 << 17];
static_assert(sizeof blk >= 40);
static size_t bpos, bend;
static bool fend;       // the file has no more bytes
static long long fpos;  // the file's byte at blk + bend

static bool inframes;   // the chunks are walked up to `data`
static rdstop over;     // more while frames are read; faulted where refused
static bool big;        // RIFX: every field and sample big-endian
static uint64_t left;   // data bytes not yet taken (UINT64_MAX: up to the file's end)
static uint64_t k;      // the next frame
static double rate;     // frames a second
static unsigned align;  // bytes a frame
static unsigned csize;  // bytes a sample
static double scale;    // 2^-(8c - 1): exact, so it is the division by 2^(8c - 1)

static decoder dec;  // chosen at `fmt `
static bool ahead;   // the frames are decoded ahead (frames.h)

void wvstart() {
  bpos = bend = 0;
  fend = false;
  inframes = false;
  over = more;
  k = 0;
  fpos = 12;
  ahead = false;
  faend();
}

bool wvrefused() {
  return over == faulted;
}

// At least n bytes (n <= sizeof blk) at blk + bpos, unless the file ends first.
static bool need(size_t n) {
  if (bend - bpos >= n) return true;
  std::memmove(blk, blk + bpos, bend - bpos);
  bend -= bpos;
  bpos = 0;
  while (bend < n && !fend) {
    const size_t want = sizeof blk - bend;
    const size_t got = std::fread(blk + bend, 1, want, rs.infile);
    progress(got);
    bend += got;
    fpos += (long long)got;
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
static bool takefmt(const unsigned char* p, uint64_t len) {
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
  if (tag == 1 && c >= 1 && c <= 8)
    dec = pickdecoder(c == 1 ? unsigned8 : signedint, c, big, unsigned(blockalign));
  else if (tag == 3 && (bits == 32 || bits == 64))
    dec = pickdecoder(ieeefloat, c, big, unsigned(blockalign));
  else
    return false;
  csize = c;
  align = unsigned(blockalign);
  rate = double(sr);
  scale = std::ldexp(1.0, -int(8 * c - 1));
  return true;
}

// AIFF's chunks (aiff.h), then its frames read from where they begin.
static bool aiffheader() {
  aiframes f;
  const aiwalk w = aiwalkchunks(f);
  if (w == airefused) over = faulted;
  if (w != aiframed) return false;
  dec = f.dec;
  csize = f.c;
  align = f.align;
  rate = f.rate;
  scale = f.scale;
  left = f.bytes;
  bpos = bend = 0;
  fend = !inseek(f.at);
  fpos = f.at;
  return true;
}

// Walks the chunks up to `data`: true with the frames ready to read.
static bool header() {
  const soundkind kind = srcsound();
  if (kind == aiff || kind == aifc) return aiffheader();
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
      if (!takefmt(f, size)) {
        over = faulted;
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
  if (!fmt) over = faulted;
  return false;
}

// The walk up to the frames, once; then, where workers run, the frames
// decoded ahead from their first byte (the block's bytes read again).
static void walk() {
  if (!header()) {
    if (over == more) over = ended;
    return;
  }
  inframes = true;
  const long long at = fpos - (long long)(bend - bpos);
  ahead = fabegin({at, left, align, dec, scale, rate, fpos});
}

// One frame that the block does not hold whole, its sample into v, then
// the rest of it passed over. Gives the frames taken (0 at a NaN) or false
// where the frames end.
[[gnu::noinline]] static bool slowframe(double& v, size_t& good) {
  if (left < align || !need(csize)) {
    over = ended;
    return false;
  }
  good = dec(blk + bpos, 1, align, scale, &v);
  if (!skip(align)) {
    over = ended;
    return false;
  }
  left -= align;
  return true;
}

// Frames in chunks of the block's whole frames, each chunk decoded at once;
// T: the times wanted. A NaN sample ends the frames before it.
constexpr size_t chunk = 512;

template <bool T, class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  double vals[chunk];
  uint32_t j = 0;
  while (j < cap && over == more) {
    const uint64_t inblock = bend - bpos < left ? bend - bpos : left;
    size_t n = size_t(inblock / align);
    double* v = vals;
    size_t good;
    if (n == 0) {
      if (!slowframe(vals[0], good)) break;
      n = 1;
    } else {
      if (n > chunk) n = chunk;
      if (n > cap - j) n = cap - j;
      if constexpr (std::is_same_v<A, double>) v = a + j;
      good = dec(blk + bpos, n, align, scale, v);
      bpos += n * align;
      left -= n * align;
    }
    if (good < n) over = ended;
    if constexpr (!std::is_same_v<A, double>) {
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    } else if (v != a + j) {
      for (size_t i = 0; i < good; ++i) a[j + i] = v[i];
    }
    if constexpr (T) frametimes(t + j, k, good, rate);
    k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : over;
  return j;
}

uint32_t wvblock(double* t, double* a, uint32_t cap, rdstop& why) {
  if (!inframes && over == more) walk();
  if (ahead) return fablock(t, a, cap, why);
  return fill<true>(t, a, cap, why);
}

uint32_t wvblock(double* t, float* a, uint32_t cap, rdstop& why) {
  if (!inframes && over == more) walk();
  if (ahead) return fablock(t, a, cap, why);
  return t ? fill<true>(t, a, cap, why) : fill<false>(t, a, cap, why);
}
