// SPDX-License-Identifier: MIT
#include "input/sound/wave.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dialogue/progress.h"
#include "input/sound/aiff.h"
#include "input/sound/frames.h"
#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"
#include "state/runstate.h"

// The recording's state in one record, as zlib keeps a stream's.
static struct {
  // Bytes of the file read but not yet taken: buf[bpos, bend). A test
  // build's small read block makes this one small too (at least the 40
  // bytes of a `fmt ` looked at); a frame need not fit.
  unsigned char buf[rdbufsize < (1 << 17) ? rdbufsize : 1 << 17];
  size_t bpos, bend;
  bool fend;       // the file has no more bytes
  long long fpos;  // the file's byte at buf + bend
  bool moved;      // the stream is not yet at fpos (frames passed over unread)

  bool inframes;   // the chunks are walked up to `data`
  rdstop over;     // more while frames are read; faulted where refused
  bool big;        // RIFX: every field and sample big-endian
  uint64_t left;   // data bytes not yet taken (UINT64_MAX: up to the file's end)
  uint64_t k;      // the next frame
  double rate;     // frames a second
  unsigned align;  // bytes a frame
  unsigned csize;  // bytes a sample
  double scale;    // 2^-(8c - 1): exact, so it is the division by 2^(8c - 1)
  double unit;     // samples.h: sumunit

  decoder dec;     // chosen at `fmt `
  bool ahead;      // the frames are decoded ahead (frames.h)
  long long at;    // frame 0's byte
  long long size;  // the file's bytes at the walk, or -1
} rc;
static_assert(sizeof rc.buf >= 40);

void rcstart() {
  rc.bpos = rc.bend = 0;
  rc.fend = false;
  rc.moved = false;
  rc.inframes = false;
  rc.over = more;
  rc.k = 0;
  rc.fpos = 12;
  rc.ahead = false;
  rc.unit = 0;
  faend();
}

double rcunit() {
  return rc.unit;
}

bool rcrefused() {
  return rc.over == faulted;
}

// At least n bytes (n <= sizeof buf) at buf + bpos, unless the file ends first.
static bool need(size_t n) {
  if (rc.bend - rc.bpos >= n) return true;
  std::memmove(rc.buf, rc.buf + rc.bpos, rc.bend - rc.bpos);
  rc.bend -= rc.bpos;
  rc.bpos = 0;
  if (rc.moved && rc.bend < n) {
    rc.moved = false;
    if (!inseek(rc.fpos)) rc.fend = true;
  }
  while (rc.bend < n && !rc.fend) {
    const size_t want = sizeof rc.buf - rc.bend;
    const size_t got = fileread(rc.buf + rc.bend, want);
    rc.bend += got;
    rc.fpos += (long long)got;
    if (got < want) rc.fend = true;
  }
  return rc.bend >= n;
}

// Passes over n bytes; false where the file ends first.
static bool skip(uint64_t n) {
  for (;;) {
    const size_t have = rc.bend - rc.bpos;
    if (n <= have) {
      rc.bpos += size_t(n);
      return true;
    }
    n -= have;
    rc.bpos = rc.bend;
    if (!need(1)) return false;
  }
}

// The GUID of a sub-format: {0000000N-0000-0010-8000-00AA00389B71}, its
// first three fields in the file's byte order. N, or 0 for any other.
static unsigned subformat(const unsigned char* g) {
  static const unsigned char tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const uint64_t n = unpack(g, 4, rc.big);
  if (n > 0xFFFF || unpack(g + 4, 2, rc.big) != 0 || unpack(g + 6, 2, rc.big) != 0x0010) return 0;
  return std::memcmp(g + 8, tail, 8) == 0 ? unsigned(n) : 0;
}

// Takes a `fmt ` body of len bytes (at most 40 of them at p); false for a
// layout not read.
static bool takefmt(const unsigned char* p, uint64_t len) {
  if (len < 16) return false;
  unsigned tag = unsigned(unpack(p, 2, rc.big));
  const uint64_t chans = unpack(p + 2, 2, rc.big), sr = unpack(p + 4, 4, rc.big),
                 blockalign = unpack(p + 12, 2, rc.big);
  const uint64_t bits = unpack(p + 14, 2, rc.big);
  if (tag == 0xFFFE) {
    if (len < 40) return false;
    tag = subformat(p + 24);
  }
  const unsigned c = unsigned((bits + 7) / 8);
  if (chans == 0 || sr == 0 || blockalign != chans * c) return false;
  sampleform form;
  if (tag == 1 && c >= 1 && c <= 8)
    form = c == 1 ? unsigned8 : signedint;
  else if (tag == 3 && (bits == 32 || bits == 64))
    form = ieeefloat;
  else
    return false;
  rc.dec = pickdecoder(form, c, rc.big, unsigned(blockalign));
  rc.unit = sumunit(form, c);
  rc.csize = c;
  rc.align = unsigned(blockalign);
  rc.rate = double(sr);
  rc.scale = std::ldexp(1.0, -int(8 * c - 1));
  return true;
}

// AIFF's chunks (aiff.h), then its frames read from where they begin.
static bool aiffheader() {
  aiframes f;
  const aiwalk w = aiwalkchunks(f);
  if (w == airefused) rc.over = faulted;
  if (w != aiframed) return false;
  rc.dec = f.dec;
  rc.csize = f.c;
  rc.align = f.align;
  rc.rate = f.rate;
  rc.scale = f.scale;
  rc.unit = f.unit;
  rc.left = f.bytes;
  rc.bpos = rc.bend = 0;
  rc.fend = !inseek(f.at);
  rc.fpos = f.at;
  return true;
}

// Walks the chunks up to `data`: true with the frames ready to read.
static bool header() {
  const filekind kind = srckind();
  if (kind == aiff || kind == aifc) return aiffheader();
  rc.big = kind == rifx;
  const bool wide = kind == rf64;
  bool fmt = false, ds64 = false;
  uint64_t size64 = 0;
  for (;;) {
    if (!need(8)) break;
    const unsigned char* h = rc.buf + rc.bpos;
    char id[4];
    std::memcpy(id, h, 4);
    const uint64_t size = unpack(h + 4, 4, rc.big);
    rc.bpos += 8;
    if (std::memcmp(id, "data", 4) == 0) {
      if (!fmt) break;
      rc.left = size;
      if (size == 0xFFFFFFFF) rc.left = wide && ds64 ? size64 : UINT64_MAX;
      return true;
    }
    const uint64_t body = size + (size & 1);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      // Taken once the whole chunk is there: one running past the file's
      // end ends the walk.
      const size_t look = size < 40 ? size_t(size) : 40;
      unsigned char f[40];
      if (!need(look)) break;
      std::memcpy(f, rc.buf + rc.bpos, look);
      if (!takefmt(f, size)) {
        rc.over = faulted;
        return false;
      }
      if (!skip(body)) break;
      fmt = true;
    } else if (wide && std::memcmp(id, "ds64", 4) == 0 && size >= 16) {
      if (!need(16)) break;
      const uint64_t s = unpack(rc.buf + rc.bpos + 8, 8, rc.big);
      if (!skip(body)) break;
      size64 = s;
      ds64 = true;
    } else if (!skip(body)) {
      break;
    }
  }
  // The walk ended before `data`.
  if (!fmt) rc.over = faulted;
  return false;
}

// The walk up to the frames, once; then, where workers run, the frames
// decoded ahead from their first byte (the block's bytes read again);
// steps: with their times' steps (the statistics pass).
static void walk(bool steps) {
  if (!header()) {
    if (rc.over == more) rc.over = ended;
    return;
  }
  rc.inframes = true;
  rc.at = rc.fpos - (long long)(rc.bend - rc.bpos);
  rc.size = insize();
  rc.ahead = fabegin(
      {rc.at, rc.left, rc.align, rc.dec, rc.scale, rc.rate, rc.fpos, nullptr, steps, rc.unit});
}

// One frame that the block does not hold whole, its sample into v, then
// the rest of it passed over. Gives the frames taken (0 at a NaN) or false
// where the frames end.
[[gnu::noinline]] static bool slowframe(double& v, size_t& good) {
  if (rc.left < rc.align || !need(rc.csize)) {
    rc.over = ended;
    return false;
  }
  good = rc.dec(rc.buf + rc.bpos, 1, rc.align, rc.scale, &v);
  if (!skip(rc.align)) {
    rc.over = ended;
    return false;
  }
  rc.left -= rc.align;
  return true;
}

// Frames in batches of the buffer's whole frames, each batch decoded at
// once; T: the times wanted. A NaN sample ends the frames before it.
constexpr size_t batch = 512;

template <bool T, class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  double vals[batch];
  uint32_t j = 0;
  while (j < cap && rc.over == more) {
    const uint64_t inbuf = rc.bend - rc.bpos < rc.left ? rc.bend - rc.bpos : rc.left;
    size_t n = size_t(inbuf / rc.align);
    double* v = vals;
    size_t good;
    if (n == 0) {
      if (!slowframe(vals[0], good)) break;
      n = 1;
    } else {
      if (n > batch) n = batch;
      if (n > cap - j) n = cap - j;
      if constexpr (std::is_same_v<A, double>) v = a + j;
      good = rc.dec(rc.buf + rc.bpos, n, rc.align, rc.scale, v);
      rc.bpos += n * rc.align;
      rc.left -= n * rc.align;
    }
    if (good < n) rc.over = ended;
    if constexpr (!std::is_same_v<A, double>) {
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    } else if (v != a + j) {
      for (size_t i = 0; i < good; ++i) a[j + i] = v[i];
    }
    if constexpr (T) frametimes(t + j, rc.k, good, rc.rate);
    rc.k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : rc.over;
  return j;
}

uint32_t rcblock(double* t, double* a, uint32_t cap, rdstop& why) {
  if (!rc.inframes && rc.over == more) walk(false);
  if (rc.ahead) return fablock(t, a, cap, why);
  return fill<true>(t, a, cap, why);
}

uint32_t rcblock(double* t, float* a, uint32_t cap, rdstop& why) {
  if (!rc.inframes && rc.over == more) walk(false);
  if (rc.ahead) return fablock(t, a, cap, why);
  return t ? fill<true>(t, a, cap, why) : fill<false>(t, a, cap, why);
}

bool rcskip(uint32_t n, rdframes& f, uint64_t& k) {
  if (!rc.inframes && rc.over == more) walk(false);
  if (!rc.inframes || rc.over != more || rc.ahead || rc.size < 0 || rc.align > 4096) return false;
  const uint64_t want = uint64_t(n) * rc.align;
  const long long pos = rc.fpos - (long long)(rc.bend - rc.bpos);
  if (want > rc.left || rc.size - pos < (long long)want) return false;
  // Past the block, the stream seeks only when it is read again.
  const size_t have = rc.bend - rc.bpos;
  if (want <= have) {
    rc.bpos += size_t(want);
  } else {
    rc.bpos = rc.bend = 0;
    rc.fpos = pos + (long long)want;
    rc.fend = false;
    rc.moved = true;
    progress(size_t(want - have));
  }
  f = {rc.at, rc.align, rc.dec, rc.scale, rc.rate};
  k = rc.k;
  rc.k += n;
  rc.left -= want;
  return true;
}

bool rctake(rdrun& r, rdstop& why) {
  if (!rc.inframes && rc.over == more) walk(true);
  if (!rc.ahead) return false;
  fatake(r, why);
  return true;
}
