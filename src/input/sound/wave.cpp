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

// The recording's state in one record, as zlib keeps a stream's, handed
// to each step below.
struct rcstate {
  // Bytes of the file read but not yet taken: buf[bpos, bend). A test
  // build's small read block makes this one small too (at least the 40
  // bytes of a `fmt ` looked at); a frame need not fit.
  unsigned char buf[readbufsize < (1 << 17) ? readbufsize : 1 << 17];
  size_t bpos, bend;
  bool fend;       // the file has no more bytes
  long long fpos;  // the file's byte at buf + bend
  bool moved;      // the stream is not yet at fpos (frames passed over unread)

  bool inframes;   // the chunks are walked up to `data`
  srcstop over;    // more while frames are read; faulted where refused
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
};
static rcstate rc;
static_assert(sizeof rc.buf >= 40);

void rcstart() {
  rcstate& s = rc;
  s.bpos = s.bend = 0;
  s.fend = false;
  s.moved = false;
  s.inframes = false;
  s.over = more;
  s.k = 0;
  s.fpos = 12;
  s.ahead = false;
  s.unit = 0;
  faend();
}

double rcunit() {
  return rc.unit;
}

bool rcrefused() {
  return rc.over == faulted;
}

// At least n bytes (n <= sizeof buf) at buf + bpos, unless the file ends first.
static bool need(rcstate& s, size_t n) {
  if (s.bend - s.bpos >= n) return true;
  std::memmove(s.buf, s.buf + s.bpos, s.bend - s.bpos);
  s.bend -= s.bpos;
  s.bpos = 0;
  if (s.moved && s.bend < n) {
    s.moved = false;
    if (!inseek(s.fpos)) s.fend = true;
  }
  while (s.bend < n && !s.fend) {
    const size_t want = sizeof s.buf - s.bend;
    const size_t got = fileread(s.buf + s.bend, want);
    s.bend += got;
    s.fpos += (long long)got;
    if (got < want) s.fend = true;
  }
  return s.bend >= n;
}

// Passes over n bytes; false where the file ends first.
static bool skip(rcstate& s, uint64_t n) {
  for (;;) {
    const size_t have = s.bend - s.bpos;
    if (n <= have) {
      s.bpos += size_t(n);
      return true;
    }
    n -= have;
    s.bpos = s.bend;
    if (!need(s, 1)) return false;
  }
}

// The GUID of a sub-format: {0000000N-0000-0010-8000-00AA00389B71}, its
// first three fields in the file's byte order. N, or 0 for any other.
static unsigned subformat(rcstate& s, const unsigned char* g) {
  static const unsigned char tail[8] = {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  const uint64_t n = unpack(g, 4, s.big);
  if (n > 0xFFFF || unpack(g + 4, 2, s.big) != 0 || unpack(g + 6, 2, s.big) != 0x0010) return 0;
  return std::memcmp(g + 8, tail, 8) == 0 ? unsigned(n) : 0;
}

// Takes a `fmt ` body of len bytes (at most 40 of them at p); false for a
// layout not read.
static bool takefmt(rcstate& s, const unsigned char* p, uint64_t len) {
  if (len < 16) return false;
  unsigned tag = unsigned(unpack(p, 2, s.big));
  const uint64_t chans = unpack(p + 2, 2, s.big), sr = unpack(p + 4, 4, s.big),
                 blockalign = unpack(p + 12, 2, s.big);
  const uint64_t bits = unpack(p + 14, 2, s.big);
  if (tag == 0xFFFE) {
    if (len < 40) return false;
    tag = subformat(s, p + 24);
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
  s.dec = pickdecoder(form, c, s.big, unsigned(blockalign));
  s.unit = sumunit(form, c);
  s.csize = c;
  s.align = unsigned(blockalign);
  s.rate = double(sr);
  s.scale = std::ldexp(1.0, -int(8 * c - 1));
  return true;
}

// AIFF's chunks (aiff.h), then its frames read from where they begin.
static bool aiffheader(rcstate& s) {
  aiframes f;
  const aiwalk w = aiwalkchunks(f);
  if (w == airefused) s.over = faulted;
  if (w != aiframed) return false;
  s.dec = f.dec;
  s.csize = f.c;
  s.align = f.align;
  s.rate = f.rate;
  s.scale = f.scale;
  s.unit = f.unit;
  s.left = f.bytes;
  s.bpos = s.bend = 0;
  s.fend = !inseek(f.at);
  s.fpos = f.at;
  return true;
}

// Walks the chunks up to `data`: true with the frames ready to read.
static bool header(rcstate& s) {
  const filekind kind = srckind();
  if (kind == aiff || kind == aifc) return aiffheader(s);
  s.big = kind == rifx;
  const bool wide = kind == rf64;
  bool fmt = false, ds64 = false;
  uint64_t size64 = 0;
  for (;;) {
    if (!need(s, 8)) break;
    const unsigned char* h = s.buf + s.bpos;
    char id[4];
    std::memcpy(id, h, 4);
    const uint64_t size = unpack(h + 4, 4, s.big);
    s.bpos += 8;
    if (std::memcmp(id, "data", 4) == 0) {
      if (!fmt) break;
      s.left = size;
      if (size == 0xFFFFFFFF) s.left = wide && ds64 ? size64 : UINT64_MAX;
      return true;
    }
    const uint64_t body = size + (size & 1);
    if (std::memcmp(id, "fmt ", 4) == 0) {
      // Taken once the whole chunk is there: one running past the file's
      // end ends the walk.
      const size_t look = size < 40 ? size_t(size) : 40;
      unsigned char f[40];
      if (!need(s, look)) break;
      std::memcpy(f, s.buf + s.bpos, look);
      if (!takefmt(s, f, size)) {
        s.over = faulted;
        return false;
      }
      if (!skip(s, body)) break;
      fmt = true;
    } else if (wide && std::memcmp(id, "ds64", 4) == 0 && size >= 16) {
      if (!need(s, 16)) break;
      const uint64_t n = unpack(s.buf + s.bpos + 8, 8, s.big);
      if (!skip(s, body)) break;
      size64 = n;
      ds64 = true;
    } else if (!skip(s, body)) {
      break;
    }
  }
  // The walk ended before `data`.
  if (!fmt) s.over = faulted;
  return false;
}

// The walk up to the frames, once; then, where workers run, the frames
// decoded ahead from their first byte (the block's bytes read again);
// in the statistics pass with their times' steps.
static void walk(rcstate& s) {
  if (!header(s)) {
    if (s.over == more) s.over = ended;
    return;
  }
  s.inframes = true;
  s.at = s.fpos - (long long)(s.bend - s.bpos);
  s.size = insize();
  s.ahead =
      fabegin({s.at, s.left, s.align, s.dec, s.scale, s.rate, s.fpos, nullptr, !segpass(), s.unit});
}

// One frame that the block does not hold whole, its sample into v, then
// the rest of it passed over. Gives the frames taken (0 at a NaN) or false
// where the frames end.
[[gnu::noinline]] static bool slowframe(rcstate& s, double& v, size_t& good) {
  if (s.left < s.align || !need(s, s.csize)) {
    s.over = ended;
    return false;
  }
  good = s.dec(s.buf + s.bpos, 1, s.align, s.scale, &v);
  if (!skip(s, s.align)) {
    s.over = ended;
    return false;
  }
  s.left -= s.align;
  return true;
}

// Frames in batches of the buffer's whole frames, each batch decoded at
// once; T: the times wanted. A NaN sample ends the frames before it.
constexpr size_t batch = 512;

template <bool T, class A>
static uint32_t fill(rcstate& s, double* t, A* a, uint32_t cap, srcstop& why) {
  double vals[batch];
  uint32_t j = 0;
  while (j < cap && s.over == more) {
    const uint64_t inbuf = s.bend - s.bpos < s.left ? s.bend - s.bpos : s.left;
    size_t n = size_t(inbuf / s.align);
    double* v = vals;
    size_t good;
    if (n == 0) {
      if (!slowframe(s, vals[0], good)) break;
      n = 1;
    } else {
      if (n > batch) n = batch;
      if (n > cap - j) n = cap - j;
      if constexpr (std::is_same_v<A, double>) v = a + j;
      good = s.dec(s.buf + s.bpos, n, s.align, s.scale, v);
      s.bpos += n * s.align;
      s.left -= n * s.align;
    }
    if (good < n) s.over = ended;
    if constexpr (!std::is_same_v<A, double>) {
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    } else if (v != a + j) {
      for (size_t i = 0; i < good; ++i) a[j + i] = v[i];
    }
    if constexpr (T) frametimes(t + j, s.k, good, s.rate);
    s.k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : s.over;
  return j;
}

uint32_t rcblock(double* t, double* a, uint32_t cap, srcstop& why) {
  rcstate& s = rc;
  if (!s.inframes && s.over == more) walk(s);
  if (s.ahead) return fablock(t, a, cap, why);
  return fill<true>(s, t, a, cap, why);
}

uint32_t rcblock(double* t, float* a, uint32_t cap, srcstop& why) {
  rcstate& s = rc;
  if (!s.inframes && s.over == more) walk(s);
  if (s.ahead) return fablock(t, a, cap, why);
  return t ? fill<true>(s, t, a, cap, why) : fill<false>(s, t, a, cap, why);
}

bool rcskip(uint32_t n, decframes& f, uint64_t& k) {
  rcstate& s = rc;
  if (!s.inframes && s.over == more) walk(s);
  if (!s.inframes || s.over != more || s.ahead || s.size < 0 || s.align > 4096) return false;
  const uint64_t want = uint64_t(n) * s.align;
  const long long pos = s.fpos - (long long)(s.bend - s.bpos);
  if (want > s.left || s.size - pos < (long long)want) return false;
  // Past the block, the stream seeks only when it is read again.
  const size_t have = s.bend - s.bpos;
  if (want <= have) {
    s.bpos += size_t(want);
  } else {
    s.bpos = s.bend = 0;
    s.fpos = pos + (long long)want;
    s.fend = false;
    s.moved = true;
    progress(size_t(want - have));
  }
  f = {s.at, s.align, s.dec, s.scale, s.rate, inreadat};
  k = s.k;
  s.k += n;
  s.left -= want;
  return true;
}

bool rctake(srcrun& r, srcstop& why) {
  rcstate& s = rc;
  if (!s.inframes && s.over == more) walk(s);
  if (!s.ahead) return false;
  fatake(r, why);
  return true;
}
