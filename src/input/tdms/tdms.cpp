// SPDX-License-Identifier: MIT
#include "input/tdms/tdms.h"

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

enum state { untold, walking, refused, over };

// The objects the file has named, their paths in names; slot finds one by
// its path (0 empty, else its number + 1).
constexpr uint32_t maxobjects = 4096;
constexpr uint32_t namebytes = 1 << 18;
constexpr uint32_t slots = 8192;
struct object {
  uint32_t at, len, hash;
  uint32_t type;        // of the last index
  uint64_t per;         // values per chunk of the last index
  uint64_t chunkbytes;  // a string's bytes per chunk
  bool indexed;         // has had an index
  bool none;            // its last index word was FFFFFFFF
  bool hasinc;          // a numeric wf_increment
  double inc, start;    // start 0 where it has none or it is not finite
};

using tddecoder = size_t (*)(const unsigned char* p, size_t n, size_t stride, double* v);

// The file's state in one record, as zlib keeps a stream's, handed to
// each step below.
struct tdstate {
  // Bytes of the file at [base, base + bend) in buf. A test build's small
  // read block makes this one small too (at least a lead-in and the
  // longest fixed field).
  unsigned char buf[readbufsize < (1 << 17) ? readbufsize : 1 << 17];
  uint64_t base;
  size_t bend;
  uint64_t fpos;  // where the next read reads (UINT64_MAX: not known)
  uint64_t size;  // the file's size

  state st;
  bool found;  // the channel is found

  object objs[maxobjects];
  uint32_t nobjs;
  char names[namebytes];
  uint32_t namesused;
  uint16_t slot[slots];
  uint32_t list[maxobjects];
  uint32_t nlist;

  // The segment being walked.
  uint64_t pos;  // the next segment's lead-in
  bool big;      // its numbers are big-endian
  uint64_t mpos, mend;

  // The channel and its values in the segment: runs of per values, one a
  // chunk, step bytes apart; a value every stride bytes within a run.
  uint32_t chan;
  double t0, dt;
  uint64_t k;
  uint64_t vat, vleft, runat, runs, step, per, stride;
  unsigned vsize;
  tddecoder dec;
};
static tdstate td;
static_assert(sizeof td.buf >= 32);

void tdstart() {
  tdstate& s = td;
  s.st = untold;
  s.found = false;
  s.base = s.bend = 0;
  s.fpos = UINT64_MAX;
  s.nobjs = s.namesused = s.nlist = 0;
  std::memset(s.slot, 0, sizeof s.slot);
  s.pos = 0;
  s.k = 0;
  s.vleft = s.runs = 0;
}

srcfault tdfault() {
  return td.st == refused ? untdms : nofault;
}

// n bytes (n <= sizeof buf) at file offset o, or null where the file ends
// first or cannot be moved in.
static const unsigned char* at(tdstate& s, uint64_t o, size_t n) {
  if (o >= s.base && o - s.base < s.bend) {
    const size_t off = size_t(o - s.base);
    if (s.bend - off >= n) return s.buf + off;
    std::memmove(s.buf, s.buf + off, s.bend - off);
    s.bend -= off;
  } else {
    if (o != s.fpos && !inseek((long long)o)) return nullptr;
    // Bytes passed over count as read for the progress line, which shows
    // how far through the file the pass is.
    for (uint64_t skipped = s.fpos < o ? o - s.fpos : 0; skipped > 0;) {
      const size_t part = skipped < (1u << 30) ? size_t(skipped) : 1u << 30;
      progress(part);
      skipped -= part;
    }
    s.fpos = o;
    s.bend = 0;
  }
  s.base = o;
  while (s.bend < n) {
    const size_t want = sizeof s.buf - s.bend;
    const size_t got = fileread(s.buf + s.bend, want);
    s.bend += got;
    s.fpos += got;
    if (got < want) break;
  }
  return s.bend >= n ? s.buf : nullptr;
}

template <unsigned C>
static uint64_t num(const tdstate& s, const unsigned char* p) {
  return s.big ? samples::bytes<C, true>(p) : samples::bytes<C, false>(p);
}

// The metadata's next n bytes (n <= sizeof buf); null past its end.
static const unsigned char* take(tdstate& s, size_t n) {
  if (n > s.mend - s.mpos) return nullptr;
  const unsigned char* p = at(s, s.mpos, n);
  if (p) s.mpos += n;
  return p;
}

static bool u32(tdstate& s, uint32_t& v) {
  const unsigned char* p = take(s, 4);
  if (p) v = uint32_t(num<4>(s, p));
  return p;
}

static bool u64(tdstate& s, uint64_t& v) {
  const unsigned char* p = take(s, 8);
  if (p) v = num<8>(s, p);
  return p;
}

static bool skip(tdstate& s, uint64_t n) {
  if (n > s.mend - s.mpos) return false;
  s.mpos += n;
  return true;
}

// Bytes of a value of type t; 0 for a string (0x20) or a type not read.
static unsigned typesize(uint32_t t) {
  if (t >= 1 && t <= 8) return 1u << ((t - 1) & 3);
  if (t == 9 || t == 0x19) return 4;
  if (t == 10 || t == 0x1A) return 8;
  if (t == 0x21) return 1;
  if (t == 0x44) return 16;
  if (t == 0x08000C) return 8;
  if (t == 0x10000D) return 16;
  return 0;
}

static bool numeric(uint32_t t) {
  return (t >= 1 && t <= 10) || t == 0x19 || t == 0x1A;
}

// A numeric value as a double: integers exactly, or above 2^53 to the
// nearest.
static double asdouble(const tdstate& s, uint32_t t, const unsigned char* p) {
  switch (t) {
    case 1:
      return double(int8_t(p[0]));
    case 2:
      return double(int16_t(num<2>(s, p)));
    case 3:
      return double(int32_t(num<4>(s, p)));
    case 4:
      return double(int64_t(num<8>(s, p)));
    case 5:
      return double(p[0]);
    case 6:
      return double(num<2>(s, p));
    case 7:
      return double(num<4>(s, p));
    case 8:
      return double(num<8>(s, p));
    case 9:
    case 0x19:
      return double(std::bit_cast<float>(uint32_t(num<4>(s, p))));
    default:
      return std::bit_cast<double>(num<8>(s, p));
  }
}

// The object of the path that is the metadata's next string, named anew
// where the file has not named it; false at a fault or past a bound.
static bool path(tdstate& s, uint32_t& id) {
  uint32_t len;
  if (!u32(s, len) || len > namebytes - s.namesused || len > s.mend - s.mpos) return false;
  char* d = s.names + s.namesused;
  for (uint32_t got = 0; got < len;) {
    const size_t n = len - got < sizeof s.buf ? len - got : sizeof s.buf;
    const unsigned char* p = take(s, n);
    if (!p) return false;
    std::memcpy(d + got, p, n);
    got += uint32_t(n);
  }
  uint32_t h = 2166136261u;
  for (uint32_t j = 0; j < len; ++j) h = (h ^ (unsigned char)d[j]) * 16777619u;
  uint32_t sl = h & (slots - 1);
  for (; s.slot[sl]; sl = (sl + 1) & (slots - 1)) {
    const object& o = s.objs[s.slot[sl] - 1];
    if (o.hash == h && o.len == len && std::memcmp(s.names + o.at, d, len) == 0) {
      id = s.slot[sl] - 1u;
      return true;
    }
  }
  if (s.nobjs == maxobjects) return false;
  id = s.nobjs++;
  s.slot[sl] = uint16_t(id + 1);
  s.objs[id] = object{s.namesused, len, h, 0, 0, 0, false, true, false, 0, 0};
  s.namesused += len;
  return true;
}

// A property, kept where it is wf_increment or wf_start_offset.
static bool property(tdstate& s, object& o) {
  uint32_t len, type;
  if (!u32(s, len)) return false;
  char name[16] = {};
  if (len < sizeof name) {
    for (uint32_t j = 0; j < len; ++j) {
      const unsigned char* p = take(s, 1);
      if (!p) return false;
      name[j] = char(*p);
    }
  } else if (!skip(s, len)) {
    return false;
  }
  if (!u32(s, type)) return false;
  const bool inc = len == 12 && std::memcmp(name, "wf_increment", 12) == 0;
  const bool start = len == 15 && std::memcmp(name, "wf_start_offset", 15) == 0;
  if (type == 0x20) {
    uint32_t n;
    if (!u32(s, n) || !skip(s, n)) return false;
  } else {
    const unsigned n = typesize(type);
    const unsigned char* p = n ? take(s, n) : nullptr;
    if (!p) return false;
    if (numeric(type) && (inc || start)) {
      const double v = asdouble(s, type, p);
      if (inc) o.inc = v, o.hasinc = true;
      if (start) o.start = std::isfinite(v) ? v : 0;
      return true;
    }
  }
  // Any other value of them: none that is used.
  if (inc) o.hasinc = false;
  if (start) o.start = 0;
  return true;
}

// The metadata from mpos; newlist: the 0x04 bit.
static bool metadata(tdstate& s, bool newlist) {
  uint32_t count;
  if (!u32(s, count)) return false;
  if (newlist) s.nlist = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id, word;
    if (!path(s, id) || !u32(s, word)) return false;
    object& o = s.objs[id];
    if (word == 0xFFFFFFFF) {
      o.none = true;
    } else if (word == 0) {
      if (!o.indexed) return false;
      o.none = false;
    } else if (word == 0x1269 || word == 0x1369) {
      return false;  // DAQmx raw data
    } else {
      uint32_t type, dim;
      uint64_t n, bytes = 0;
      if (!u32(s, type) || !u32(s, dim) || !u64(s, n)) return false;
      if (type == 0x20 && !u64(s, bytes)) return false;
      if (dim != 1 || word != (type == 0x20 ? 28u : 20u)) return false;
      if (type != 0x20 && !typesize(type)) return false;
      o.type = type;
      o.per = n;
      o.chunkbytes = bytes;
      o.indexed = true;
      o.none = false;
    }
    uint32_t props;
    if (!u32(s, props)) return false;
    for (uint32_t j = 0; j < props; ++j)
      if (!property(s, o)) return false;
    // Listed anew, or appended where the kept list does not hold it.
    bool listed = false;
    for (uint32_t j = 0; !newlist && j < s.nlist && !listed; ++j) listed = s.list[j] == id;
    if (!listed) {
      if (s.nlist == maxobjects) return false;
      s.list[s.nlist++] = id;
    }
  }
  return true;
}

static bool gives(const object& o) {
  return !o.none && o.per > 0;
}

// "/'group'/'channel'": two names in quotes, a quote inside one doubled.
static bool channelpath(const tdstate& s, const object& o) {
  const char* p = s.names + o.at;
  const char* e = p + o.len;
  for (int part = 0; part < 2; ++part) {
    if (e - p < 2 || p[0] != '/' || p[1] != '\'') return false;
    for (p += 2;; ++p) {
      if (p == e) return false;
      if (*p != '\'') continue;
      if (p + 1 < e && p[1] == '\'') {
        ++p;
        continue;
      }
      ++p;
      break;
    }
  }
  return p == e;
}

static void lookfor(tdstate& s);

static uint64_t sat(uint64_t a, uint64_t b, bool mul) {
  if (mul) return b && a > UINT64_MAX / b ? UINT64_MAX : a * b;
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// Values of type T in the segment's byte order B, n of them stride bytes
// apart, as doubles; gives those before the first NaN.
template <class T, bool B>
static size_t values(const unsigned char* p, size_t n, size_t stride, double* v) {
  for (size_t j = 0; j < n; ++j) {
    const uint64_t u = samples::bytes<sizeof(T), B>(p + j * stride);
    if constexpr (std::is_floating_point_v<T>) {
      using U = std::conditional_t<sizeof(T) == 4, uint32_t, uint64_t>;
      const T f = std::bit_cast<T>(U(u));
      if (std::isnan(f)) return j;
      v[j] = double(f);
    } else {
      v[j] = double(T(u));
    }
  }
  return n;
}

template <bool B>
static tddecoder pickof(uint32_t t) {
  switch (t) {
    case 1:
      return values<int8_t, B>;
    case 2:
      return values<int16_t, B>;
    case 3:
      return values<int32_t, B>;
    case 4:
      return values<int64_t, B>;
    case 5:
      return values<uint8_t, B>;
    case 6:
      return values<uint16_t, B>;
    case 7:
      return values<uint32_t, B>;
    case 8:
      return values<uint64_t, B>;
    case 9:
    case 0x19:
      return values<float, B>;
    default:
      return values<double, B>;
  }
}

// Walks one segment: its lead-in and metadata, the channel looked for
// where it is not found, and the channel's values in the raw data made
// ready. False where the walk ends (the file's end, a fault, DAQmx data).
static bool walk(tdstate& s) {
  if (s.pos >= s.size || s.size - s.pos < 28) return false;
  const unsigned char* h = at(s, s.pos, 28);
  if (!h || std::memcmp(h, "TDSm", 4) != 0) return false;
  const uint32_t toc = uint32_t(samples::bytes<4, false>(h + 4));
  s.big = toc & 0x40;
  const uint64_t next = num<8>(s, h + 12), raw = num<8>(s, h + 20);
  if (toc & 0x80 || raw > next) return false;
  const uint64_t start = s.pos + 28, room = s.size - start;
  const uint64_t end = next > room ? s.size : start + next;  // FFFF...: past the end too
  const uint64_t rawat = raw > room ? s.size : start + raw;
  s.pos = next > room ? s.size : end;
  if (toc & 0x02) {
    s.mpos = start;
    s.mend = rawat;
    if (!metadata(s, toc & 0x04)) return false;
  }
  s.vleft = s.runs = 0;
  const bool data = toc & 0x08, inter = toc & 0x20;
  if (data && inter) {
    // Rows of one value of each object: none a string, all as many.
    uint64_t rows = 0;
    bool any = false;
    for (uint32_t j = 0; j < s.nlist; ++j) {
      const object& o = s.objs[s.list[j]];
      if (!gives(o)) continue;
      if (o.type == 0x20 || (any && o.per != rows)) return false;
      rows = o.per;
      any = true;
    }
  }
  if (!s.found) lookfor(s);
  if (!s.found || !data) return true;
  // The chunk: each object that gives values, in list order; the channel's
  // place in it (in a row, where interleaved).
  uint64_t chunk = 0, row = 0, col = 0;
  bool seen = false;
  for (uint32_t j = 0; j < s.nlist; ++j) {
    const object& o = s.objs[s.list[j]];
    if (!gives(o)) continue;
    if (!seen && s.list[j] == s.chan) {
      col = inter ? row : chunk;
      seen = true;
    }
    chunk = sat(chunk, o.type == 0x20 ? o.chunkbytes : sat(o.per, typesize(o.type), true), false);
    row += typesize(o.type);
  }
  const uint64_t chunks = chunk && seen && end > rawat ? (end - rawat) / chunk : 0;
  if (chunks == 0) return true;
  const object& c = s.objs[s.chan];
  if (!numeric(c.type)) return false;  // the channel's values are no longer numbers
  s.vsize = typesize(c.type);
  s.dec = s.big ? pickof<true>(c.type) : pickof<false>(c.type);
  s.runat = s.vat = rawat + col;
  if (inter) {
    s.vleft = chunks * c.per;
    s.stride = row;
  } else {
    s.vleft = s.per = c.per;
    s.runs = chunks - 1;
    s.step = chunk;
    s.stride = s.vsize;
  }
  return true;
}

// The first object of the list that gives values, a channel of a numeric
// type with a usable wf_increment: the channel, its times fixed now.
static void lookfor(tdstate& s) {
  for (uint32_t j = 0; j < s.nlist; ++j) {
    const object& o = s.objs[s.list[j]];
    if (gives(o) && numeric(o.type) && o.hasinc && std::isfinite(o.inc) && o.inc > 0 &&
        channelpath(s, o)) {
      s.found = true;
      s.chan = s.list[j];
      s.t0 = o.start;
      s.dt = o.inc;
      return;
    }
  }
}

static void begin(tdstate& s) {
  const long long size = insize();
  s.st = walking;
  if (srckind() == tdmsindex || size < 0) s.st = refused;
  s.size = size < 0 ? 0 : uint64_t(size);
}

// Values in chunks of up to 512, each decoded at once; T: the times
// wanted.
constexpr size_t chunkvals = 512;

template <bool T, class A>
static uint32_t fill(tdstate& s, double* t, A* a, uint32_t cap, srcstop& why) {
  if (s.st == untold) begin(s);
  double vals[chunkvals];
  uint32_t j = 0;
  while (j < cap && s.st == walking) {
    if (s.vleft == 0) {
      if (s.runs > 0) {
        --s.runs;
        s.runat += s.step;
        s.vat = s.runat;
        s.vleft = s.per;
      } else if (!walk(s)) {
        s.st = s.found ? over : refused;
      }
      continue;
    }
    const unsigned char* p = at(s, s.vat, s.vsize);
    if (!p) {
      s.st = over;  // the file shrank
      break;
    }
    const size_t avail = s.bend - size_t(p - s.buf);
    size_t n = (avail - s.vsize) / s.stride + 1;
    if (n > s.vleft) n = size_t(s.vleft);
    if (n > cap - j) n = cap - j;
    if (n > chunkvals) n = chunkvals;
    double* v = vals;
    if constexpr (std::is_same_v<A, double>) v = a + j;
    const size_t good = s.dec(p, n, s.stride, v);
    if (good < n) s.st = over;
    if constexpr (!std::is_same_v<A, double>)
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    if constexpr (T) {
      for (size_t i = 0; i < good; ++i) {
        const double kt = double(int64_t(s.k + i)) * s.dt;
        t[j + i] = s.t0 + kt;
      }
    }
    s.vat += n * s.stride;
    s.vleft -= n;
    s.k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : s.st == refused ? faulted : ended;
  return j;
}

uint32_t tdblock(double* t, double* a, uint32_t cap, srcstop& why) {
  tdstate& s = td;
  return fill<true>(s, t, a, cap, why);
}

uint32_t tdblock(double* t, float* a, uint32_t cap, srcstop& why) {
  tdstate& s = td;
  return t ? fill<true>(s, t, a, cap, why) : fill<false>(s, t, a, cap, why);
}
