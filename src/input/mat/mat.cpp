// SPDX-License-Identifier: MIT
#include "input/mat/mat.h"

#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dialogue/progress.h"
#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"
#include "state/runstate.h"

enum state { untold, reading, refused, over };

// A test build's small read block makes the lanes' rooms small too, so
// that a value or a tag falls across every refill.
constexpr size_t room = readbufsize < 64 ? 64 : readbufsize < (1 << 17) ? readbufsize : 1 << 17;

// A lane gives the bytes of one stream in order: a stretch of the file as
// it is, or the element a zlib stream there inflates to. Its own place in
// the file, so two lanes read side by side (a matrix's two columns).
struct lane {
  bool packed;
  bool dry;             // no more bytes will come
  uint64_t fpos, fend;  // the next file byte it reads, the end of those it may
  uint64_t at;          // stream bytes taken so far
  uint64_t made, lim;   // packed: stream bytes inflated so far, and at most
  unsigned char buf[room];
  size_t bp, be;  // bytes given, not yet taken
  unsigned char zin[room];
  size_t zp, ze;
  z_stream z;
  // inflate's state and window come from here, once a stream.
  alignas(16) unsigned char arena[1 << 16];
  size_t top;
};

// A candidate met by the walk.
struct var {
  char name[16];
  uint64_t nlen;
  uint64_t rows, cols;
  unsigned type;  // the real part's stored type
  bool packed;
  uint64_t at;         // its values: raw, their file offset; packed, their offset in the element
  uint64_t bytes;      // rows x columns x the type's size
  uint64_t zat, zend;  // packed: the zlib stream's bytes in the file
  bool valued;         // a scalar whose value was read
  double value;
};

constexpr uint32_t maxvars = 4096;

using mtdecoder = void (*)(const unsigned char* p, size_t n, size_t step, double* v);

// Where the values of one side of the records are: value k at byte
// (first + k x stride) x size of the variable's values.
struct side {
  const var* v;
  uint64_t first, stride;
};

// The file's state in one record, as zlib keeps a stream's, handed to
// each step below.
struct mtstate {
  state st;
  bool big;
  uint64_t size;
  uint64_t far;  // the furthest byte read, for the progress line

  var vars[maxvars];
  uint32_t nvars;

  // The history: times read (rules 1 and 3) or k / rate or k x step.
  bool timed, byrate;
  double rate, step;
  uint64_t n, k;  // records at most, records given
  side ts, as;
  mtdecoder tdec, adec;
  unsigned tsize, asize;
  uint64_t tskip, askip;  // bytes to pass over before a lane's next value

  lane tl, al;  // the walk reads through al
};
static mtstate mt;

void mtstart() {
  mtstate& s = mt;
  s.st = untold;
  s.nvars = 0;
  s.far = 0;
  s.k = s.n = 0;
}

srcfault mtfault() {
  return mt.st == refused ? unmat : nofault;
}

// zlib hands its opaque back to its allocator: the lane, whose arena
// holds that stream's state.
static voidpf zget(voidpf opaque, uInt items, uInt size) {
  lane& l = *static_cast<lane*>(opaque);
  return arenatake(l.arena, sizeof l.arena, l.top, items, size);
}
static void zput(voidpf, voidpf) {}

// n bytes of the file at pos (a positioned read: each lane has its own
// place); the bytes read.
static size_t readat(mtstate& s, uint64_t pos, unsigned char* dst, size_t n) {
  const size_t got = inreadat((long long)pos, dst, n);
  const uint64_t end = pos + got;
  if (end > s.far) {
    for (uint64_t d = end - s.far; d > 0;) {
      const size_t part = d < (1u << 30) ? size_t(d) : 1u << 30;
      progress(part);
      d -= part;
    }
    s.far = end;
  }
  return got;
}

// The lane begins afresh on the stream of the file's bytes [from, to)
// (to within the file), as it is or inflated.
static void aim(lane& l, bool packed, uint64_t from, uint64_t to) {
  l.packed = packed;
  l.dry = false;
  l.fpos = from;
  l.fend = to < from ? from : to;
  l.at = l.made = 0;
  l.lim = UINT64_MAX;
  l.bp = l.be = l.zp = l.ze = 0;
  if (!packed) return;
  l.top = 0;
  std::memset(&l.z, 0, sizeof l.z);
  l.z.zalloc = zget;
  l.z.zfree = zput;
  l.z.opaque = &l;
  if (inflateInit(&l.z) != Z_OK) l.dry = true;
}

// At least need bytes (need <= room) given and not taken, where the stream
// has them; gives how many there are.
static size_t fill(mtstate& s, lane& l, size_t need) {
  if (l.be - l.bp >= need || l.dry) return l.be - l.bp;
  std::memmove(l.buf, l.buf + l.bp, l.be - l.bp);
  l.be -= l.bp;
  l.bp = 0;
  while (l.be < need && !l.dry) {
    if (!l.packed) {
      const uint64_t left = l.fend - l.fpos;
      const size_t want = left < room - l.be ? size_t(left) : room - l.be;
      const size_t got = want ? readat(s, l.fpos, l.buf + l.be, want) : 0;
      l.fpos += got;
      l.be += got;
      if (got < want || want == 0) l.dry = true;  // its end, or a read error
      continue;
    }
    if (l.zp == l.ze && l.fpos < l.fend) {
      const uint64_t left = l.fend - l.fpos;
      const size_t want = left < room ? size_t(left) : room;
      l.ze = readat(s, l.fpos, l.zin, want);
      l.zp = 0;
      l.fpos = l.ze < want ? l.fend : l.fpos + l.ze;  // a read error ends it
    }
    const uint64_t cap = l.lim - l.made;
    const size_t out = cap < room - l.be ? size_t(cap) : room - l.be;
    if (out == 0) {
      l.dry = true;
      break;
    }
    l.z.next_in = l.zin + l.zp;
    l.z.avail_in = uInt(l.ze - l.zp);
    l.z.next_out = l.buf + l.be;
    l.z.avail_out = uInt(out);
    const int r = inflate(&l.z, Z_NO_FLUSH);
    const size_t took = (l.ze - l.zp) - l.z.avail_in, gave = out - l.z.avail_out;
    l.zp += took;
    l.be += gave;
    l.made += gave;
    // What inflate gave before it reports damage, the stream's end or
    // (no progress with every byte given) a stream cut short is kept.
    if (r == Z_STREAM_END || (r != Z_OK && r != Z_BUF_ERROR) || (took == 0 && gave == 0))
      l.dry = true;
  }
  return l.be - l.bp;
}

static void drop(lane& l, size_t n) {
  l.bp += n;
  l.at += n;
}

// Passes over n bytes of the stream; false where it ends first.
static bool pass(mtstate& s, lane& l, uint64_t n) {
  const size_t here = l.be - l.bp;
  if (n <= here) {
    drop(l, size_t(n));
    return true;
  }
  drop(l, here);
  n -= here;
  if (!l.packed) {
    if (n > l.fend - l.fpos) {
      l.dry = true;
      return false;
    }
    l.fpos += n;
    l.at += n;
    return true;
  }
  while (n > 0) {
    const size_t got = fill(s, l, 1);
    if (got == 0) return false;
    const size_t d = got < n ? got : size_t(n);
    drop(l, d);
    n -= d;
  }
  return true;
}

// n bytes of the stream into dst; false where it ends first.
static bool take(mtstate& s, lane& l, void* dst, size_t n) {
  if (fill(s, l, n) < n) return false;
  std::memcpy(dst, l.buf + l.bp, n);
  drop(l, n);
  return true;
}

template <unsigned C>
static uint64_t num(const mtstate& s, const unsigned char* p) {
  return s.big ? samples::bytes<C, true>(p) : samples::bytes<C, false>(p);
}

// Bytes of a value of a numeric stored type; 0 for any other type.
static unsigned typesize(uint32_t t) {
  switch (t) {
    case 1:  // miINT8
    case 2:  // miUINT8
      return 1;
    case 3:  // miINT16
    case 4:  // miUINT16
      return 2;
    case 5:  // miINT32
    case 6:  // miUINT32
    case 7:  // miSINGLE
      return 4;
    case 9:   // miDOUBLE
    case 12:  // miINT64
    case 13:  // miUINT64
      return 8;
    default:
      return 0;
  }
}

// Values of type T in byte order B, n of them step bytes apart, as
// doubles: integers exactly, or above 2^53 to the nearest.
template <class T, bool B>
static void values(const unsigned char* p, size_t n, size_t step, double* v) {
  for (size_t j = 0; j < n; ++j) {
    const uint64_t u = samples::bytes<sizeof(T), B>(p + j * step);
    if constexpr (std::is_floating_point_v<T>) {
      using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      v[j] = double(std::bit_cast<T>(U(u)));
    } else {
      v[j] = double(T(u));
    }
  }
}

template <bool B>
static mtdecoder pickof(unsigned t) {
  switch (t) {
    case 1:
      return values<int8_t, B>;
    case 2:
      return values<uint8_t, B>;
    case 3:
      return values<int16_t, B>;
    case 4:
      return values<uint16_t, B>;
    case 5:
      return values<int32_t, B>;
    case 6:
      return values<uint32_t, B>;
    case 7:
      return values<float, B>;
    case 12:
      return values<int64_t, B>;
    case 13:
      return values<uint64_t, B>;
    default:
      return values<double, B>;
  }
}

static mtdecoder pick(const mtstate& s, unsigned t) {
  return s.big ? pickof<true>(t) : pickof<false>(t);
}

// A sub-element of a matrix: its type and byte count, its data in the tag
// (the small form) or next in the stream; used: data bytes taken.
struct sub {
  uint32_t type, count;
  bool small;
  unsigned char data[4];
  uint64_t tagat;  // the tag's place in the stream
  uint32_t used;
};

// The next sub-element's tag, whole within the container (which ends at
// stream byte end), and its data too.
static bool subtag(mtstate& s, lane& l, uint64_t end, sub& e) {
  unsigned char h[8];
  e.tagat = l.at;
  if (end < l.at || end - l.at < 8 || !take(s, l, h, 8)) return false;
  const uint32_t w = uint32_t(num<4>(s, h));
  e.used = 0;
  e.small = w >> 16;
  if (e.small) {
    e.type = w & 0xFFFF;
    e.count = w >> 16;
    std::memcpy(e.data, h + 4, 4);
    return e.count <= 4;
  }
  e.type = w;
  e.count = uint32_t(num<4>(s, h + 4));
  return e.count <= end - l.at;
}

// The sub-element's next n data bytes.
static bool subdata(mtstate& s, lane& l, sub& e, unsigned char* dst, size_t n) {
  if (n > e.count - e.used) return false;
  if (e.small)
    std::memcpy(dst, e.data + e.used, n);
  else if (!take(s, l, dst, n))
    return false;
  e.used += uint32_t(n);
  return true;
}

// Past the rest of the sub-element and its padding (within the container).
static bool subend(mtstate& s, lane& l, sub& e, uint64_t end) {
  if (e.small) return true;
  uint64_t rest = e.count - e.used;
  const uint64_t pad = (8 - e.count % 8) % 8;
  rest += end - l.at - rest < pad ? end - l.at - rest : pad;
  return pass(s, l, rest);
}

static bool candidate(uint32_t cls) {
  return cls >= 6 && cls <= 15;  // double, single, int8 ... uint64
}

// The matrix whose data runs to stream byte end, from its array flags on:
// a candidate is kept. False at a fault (the variable then counts only if
// kept before it).
static bool matrix(mtstate& s, lane& l, uint64_t end, uint64_t zat, uint64_t zend) {
  sub e;
  unsigned char b[8];
  if (!subtag(s, l, end, e) || !subdata(s, l, e, b, 4) || !subend(s, l, e, end)) return false;
  const uint32_t flags = uint32_t(num<4>(s, b));
  if (!candidate(flags & 0xFF) || (flags & 0x0A00)) return true;  // complex, logical
  if (!subtag(s, l, end, e)) return false;
  uint64_t dims[2] = {0, 0};
  const bool two = (e.type == 5 || e.type == 6) && e.count == 8;
  for (int j = 0; two && j < 2; ++j) {
    if (!subdata(s, l, e, b, 4)) return false;
    const uint32_t d = uint32_t(num<4>(s, b));
    dims[j] = d;
    if (e.type == 5 && int32_t(d) < 0) return false;  // no dimension is negative
  }
  if (!subend(s, l, e, end) || !subtag(s, l, end, e)) return false;
  var v{};
  v.nlen = e.count;
  const size_t keep = e.count < sizeof v.name ? e.count : sizeof v.name;
  if (!subdata(s, l, e, reinterpret_cast<unsigned char*>(v.name), keep) || !subend(s, l, e, end))
    return false;
  if (!two || e.count == 0) return true;  // not 2 dimensions; MATLAB's subsystem data
  // A candidate: its real part's tag.
  if (s.nvars == maxvars || !subtag(s, l, end, e)) return false;
  const unsigned size = typesize(e.type);
  v.rows = dims[0];
  v.cols = dims[1];
  uint64_t bytes;
  if (size == 0 || __builtin_mul_overflow(v.rows * v.cols, size, &bytes) || bytes != e.count)
    return false;
  v.type = e.type;
  v.bytes = bytes;
  v.packed = zend > 0;
  v.zat = zat;
  v.zend = zend;
  v.at = e.small ? e.tagat + 4 : l.at;
  if (!v.packed) v.at += zat;  // zat: a raw element's file offset
  if (v.rows == 1 && v.cols == 1 && subdata(s, l, e, b, size)) {
    pick(s, v.type)(b, 1, size, &v.value);
    v.valued = true;
  }
  s.vars[s.nvars++] = v;
  return true;
}

// The elements from byte 128 until the file's end or the first fault.
static void walk(mtstate& s) {
  lane& l = s.al;
  uint64_t pos = 128;
  while (s.size > pos && s.size - pos >= 8) {
    unsigned char h[8];
    if (readat(s, pos, h, 8) != 8) return;
    const uint32_t w = uint32_t(num<4>(s, h));
    if (w >> 16) {  // a small element at the top: passed over
      pos += 8;
      continue;
    }
    const uint64_t count = num<4>(s, h + 4), start = pos + 8, end = start + count;
    const uint64_t to = end < s.size ? end : s.size;
    if (w == 15) {
      // One element inflated; the next begins right after the stream.
      aim(l, true, start, to);
      unsigned char t[8];
      if (!take(s, l, t, 8)) return;
      if (num<4>(s, t) == 14) {
        const uint64_t inner = 8 + num<4>(s, t + 4);
        if (!matrix(s, l, inner, start, to)) return;
        // A stream not the file's last is inflated through its element,
        // so that damage in it ends the walk there.
        if (end < s.size && !pass(s, l, inner - l.at)) return;
      }
      pos = end;
      continue;
    }
    if (w == 14) {
      aim(l, false, start, to);
      if (!matrix(s, l, count, start, 0)) return;
    }
    if (end > s.size) return;  // running past the file's end
    pos = start + count + (8 - count % 8) % 8;
  }
}

static bool named(const var& v, const char* const* names, size_t n) {
  for (size_t j = 0; j < n; ++j)
    if (std::strlen(names[j]) == v.nlen && std::memcmp(v.name, names[j], v.nlen) == 0) return true;
  return false;
}

static bool vector(const var& v) {
  return (v.rows == 1 && v.cols >= 2) || (v.cols == 1 && v.rows >= 2);
}

static bool matrix(const var& v) {
  return v.rows >= 2 && v.cols >= 2;
}

// The first rule that holds sets the history; false where none does.
static bool settle(mtstate& s) {
  static const char* const timenames[] = {"t", "time", "Time", "tout", "T"};
  static const char* const ratenames[] = {"fs",    "Fs",         "FS",         "sr",
                                          "srate", "samplerate", "SampleRate", "sample_rate"};
  static const char* const stepnames[] = {"dt", "Ts", "ts"};
  const var* v = s.vars;
  const uint32_t n = s.nvars;
  for (uint32_t i = 0; i < n; ++i) {
    if (!vector(v[i]) || !named(v[i], timenames, 5)) continue;
    const uint64_t len = v[i].rows * v[i].cols;
    for (uint32_t j = 0; j < n; ++j) {
      if (j == i) continue;
      const bool vec = vector(v[j]) && v[j].rows * v[j].cols == len;
      if (!vec && !(matrix(v[j]) && v[j].rows == len)) continue;
      s.timed = true;
      s.n = len;
      s.ts = {&v[i], 0, 1};
      s.as = {&v[j], 0, 1};
      return true;
    }
  }
  for (uint32_t i = 0; i < n; ++i) {
    const var& c = v[i];
    const bool rate = named(c, ratenames, 8), step = named(c, stepnames, 3);
    if (c.rows != 1 || c.cols != 1 || !c.valued || !(rate || step)) continue;
    if (!std::isfinite(c.value) || !(c.value > 0)) continue;
    s.timed = false;
    s.byrate = rate;
    s.rate = s.step = c.value;
    for (uint32_t j = 0; j < n; ++j) {
      if (vector(v[j])) {
        s.n = v[j].rows * v[j].cols;
        s.as = {&v[j], 0, 1};
        return true;
      }
      if (matrix(v[j])) {
        const bool tall = v[j].rows >= v[j].cols;
        s.n = tall ? v[j].rows : v[j].cols;
        s.as = {&v[j], 0, tall ? 1 : v[j].rows};
        return true;
      }
    }
    break;  // the rate found, no amplitudes: rule 3 may yet hold
  }
  for (uint32_t j = 0; j < n; ++j) {
    if (!matrix(v[j])) continue;
    const bool tall = v[j].rows >= v[j].cols;
    s.timed = true;
    s.n = tall ? v[j].rows : v[j].cols;
    s.ts = {&v[j], 0, tall ? 1 : v[j].rows};
    s.as = {&v[j], tall ? v[j].rows : 1, tall ? 1 : v[j].rows};
    return true;
  }
  return false;
}

// The lane at the side's first value.
static void begin(mtstate& s, lane& l, const side& sd) {
  const var& v = *sd.v;
  const uint64_t first = sd.first * typesize(v.type);
  if (!v.packed) {
    const uint64_t end = v.at + v.bytes < s.size ? v.at + v.bytes : s.size;
    aim(l, false, v.at + first, end);
    return;
  }
  aim(l, true, v.zat, v.zend);
  l.lim = v.at + v.bytes;  // bytes past the values are not theirs
  if (!pass(s, l, v.at + first)) l.dry = true;
}

static void start(mtstate& s) {
  const long long size = insize();
  s.st = refused;
  s.size = size < 0 ? 0 : uint64_t(size);
  if (srckind() != matfile || size < 128) return;
  unsigned char h[128];
  if (readat(s, 0, h, 128) != 128) return;
  s.big = h[126] == 'M';
  walk(s);
  if (!settle(s)) return;
  s.st = reading;
  s.asize = typesize(s.as.v->type);
  s.adec = pick(s, s.as.v->type);
  s.askip = s.tskip = 0;
  begin(s, s.al, s.as);
  if (s.timed) {
    s.tsize = typesize(s.ts.v->type);
    s.tdec = pick(s, s.ts.v->type);
    begin(s, s.tl, s.ts);
  }
}

// Up to n values of a side into v, from its lane; fewer where its bytes end.
static size_t gather(mtstate& s, lane& l, const side& sd, unsigned size, mtdecoder dec,
                     uint64_t& skip, double* v, size_t n) {
  const uint64_t stride = sd.stride * size;
  size_t got = 0;
  while (got < n) {
    if (skip > 0) {
      if (!pass(s, l, skip)) break;
      skip = 0;
    }
    const size_t have = fill(s, l, size);
    if (have < size) break;
    size_t m = size_t((have - size) / stride + 1);
    if (m > n - got) m = n - got;
    dec(l.buf + l.bp, m, size_t(stride), v + got);
    got += m;
    const uint64_t next = m * stride;
    const size_t d = next < have ? size_t(next) : have;
    drop(l, d);
    skip = next - d;
  }
  return got;
}

// Records in chunks of up to 512, each side decoded at once; T: the times
// wanted.
constexpr size_t chunkvals = 512;

template <bool T, class A>
static uint32_t fill(mtstate& s, double* t, A* a, uint32_t cap, srcstop& why) {
  if (s.st == untold) start(s);
  double av[chunkvals], tv[chunkvals];
  uint32_t j = 0;
  while (j < cap && s.st == reading) {
    if (s.k == s.n) {
      s.st = over;
      break;
    }
    size_t want = cap - j < chunkvals ? cap - j : chunkvals;
    if (want > s.n - s.k) want = size_t(s.n - s.k);
    double* v = av;
    if constexpr (std::is_same_v<A, double>) v = a + j;
    size_t got = gather(s, s.al, s.as, s.asize, s.adec, s.askip, v, want);
    // A time's bytes are read though it is not wanted: where they end, so
    // does the history.
    if (s.timed) got = gather(s, s.tl, s.ts, s.tsize, s.tdec, s.tskip, tv, got);
    size_t good = 0;
    while (good < got && !std::isnan(v[good])) ++good;
    if (good < want) s.st = over;
    if constexpr (!std::is_same_v<A, double>)
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    if constexpr (T) {
      if (s.timed)
        std::memcpy(t + j, tv, good * sizeof *tv);
      else if (s.byrate)
        frametimes(t + j, s.k, good, s.rate);  // a WAV frame's times, to the bit
      else
        for (size_t i = 0; i < good; ++i) t[j + i] = double(s.k + i) * s.step;
    }
    s.k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : s.st == refused ? faulted : ended;
  return j;
}

uint32_t mtblock(double* t, double* a, uint32_t cap, srcstop& why) {
  mtstate& s = mt;
  return fill<true>(s, t, a, cap, why);
}

uint32_t mtblock(double* t, float* a, uint32_t cap, srcstop& why) {
  mtstate& s = mt;
  return t ? fill<true>(s, t, a, cap, why) : fill<false>(s, t, a, cap, why);
}
