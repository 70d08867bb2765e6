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

// The file's state in one record, as zlib keeps a stream's.
static struct {
  // Bytes of the file at [base, base + bend) in buf. A test build's small
  // read block makes this one small too (at least a lead-in and the
  // longest fixed field).
  unsigned char buf[rdbufsize < (1 << 17) ? rdbufsize : 1 << 17];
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
} td;
static_assert(sizeof td.buf >= 32);

void tdstart() {
  td.st = untold;
  td.found = false;
  td.base = td.bend = 0;
  td.fpos = UINT64_MAX;
  td.nobjs = td.namesused = td.nlist = 0;
  std::memset(td.slot, 0, sizeof td.slot);
  td.pos = 0;
  td.k = 0;
  td.vleft = td.runs = 0;
}

srcfault tdfault() {
  return td.st == refused ? untdms : nofault;
}

// n bytes (n <= sizeof buf) at file offset o, or null where the file ends
// first or cannot be moved in.
static const unsigned char* at(uint64_t o, size_t n) {
  if (o >= td.base && o - td.base < td.bend) {
    const size_t off = size_t(o - td.base);
    if (td.bend - off >= n) return td.buf + off;
    std::memmove(td.buf, td.buf + off, td.bend - off);
    td.bend -= off;
  } else {
    if (o != td.fpos && !inseek((long long)o)) return nullptr;
    // Bytes passed over count as read for the progress line, which shows
    // how far through the file the pass is.
    for (uint64_t skipped = td.fpos < o ? o - td.fpos : 0; skipped > 0;) {
      const size_t part = skipped < (1u << 30) ? size_t(skipped) : 1u << 30;
      progress(part);
      skipped -= part;
    }
    td.fpos = o;
    td.bend = 0;
  }
  td.base = o;
  while (td.bend < n) {
    const size_t want = sizeof td.buf - td.bend;
    const size_t got = fileread(td.buf + td.bend, want);
    td.bend += got;
    td.fpos += got;
    if (got < want) break;
  }
  return td.bend >= n ? td.buf : nullptr;
}

template <unsigned C>
static uint64_t num(const unsigned char* p) {
  return td.big ? samples::bytes<C, true>(p) : samples::bytes<C, false>(p);
}

// The metadata's next n bytes (n <= sizeof buf); null past its end.
static const unsigned char* take(size_t n) {
  if (n > td.mend - td.mpos) return nullptr;
  const unsigned char* p = at(td.mpos, n);
  if (p) td.mpos += n;
  return p;
}

static bool u32(uint32_t& v) {
  const unsigned char* p = take(4);
  if (p) v = uint32_t(num<4>(p));
  return p;
}

static bool u64(uint64_t& v) {
  const unsigned char* p = take(8);
  if (p) v = num<8>(p);
  return p;
}

static bool skip(uint64_t n) {
  if (n > td.mend - td.mpos) return false;
  td.mpos += n;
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
static double asdouble(uint32_t t, const unsigned char* p) {
  switch (t) {
    case 1:
      return double(int8_t(p[0]));
    case 2:
      return double(int16_t(num<2>(p)));
    case 3:
      return double(int32_t(num<4>(p)));
    case 4:
      return double(int64_t(num<8>(p)));
    case 5:
      return double(p[0]);
    case 6:
      return double(num<2>(p));
    case 7:
      return double(num<4>(p));
    case 8:
      return double(num<8>(p));
    case 9:
    case 0x19:
      return double(std::bit_cast<float>(uint32_t(num<4>(p))));
    default:
      return std::bit_cast<double>(num<8>(p));
  }
}

// The object of the path that is the metadata's next string, named anew
// where the file has not named it; false at a fault or past a bound.
static bool path(uint32_t& id) {
  uint32_t len;
  if (!u32(len) || len > namebytes - td.namesused || len > td.mend - td.mpos) return false;
  char* d = td.names + td.namesused;
  for (uint32_t got = 0; got < len;) {
    const size_t n = len - got < sizeof td.buf ? len - got : sizeof td.buf;
    const unsigned char* p = take(n);
    if (!p) return false;
    std::memcpy(d + got, p, n);
    got += uint32_t(n);
  }
  uint32_t h = 2166136261u;
  for (uint32_t j = 0; j < len; ++j) h = (h ^ (unsigned char)d[j]) * 16777619u;
  uint32_t s = h & (slots - 1);
  for (; td.slot[s]; s = (s + 1) & (slots - 1)) {
    const object& o = td.objs[td.slot[s] - 1];
    if (o.hash == h && o.len == len && std::memcmp(td.names + o.at, d, len) == 0) {
      id = td.slot[s] - 1u;
      return true;
    }
  }
  if (td.nobjs == maxobjects) return false;
  id = td.nobjs++;
  td.slot[s] = uint16_t(id + 1);
  td.objs[id] = object{td.namesused, len, h, 0, 0, 0, false, true, false, 0, 0};
  td.namesused += len;
  return true;
}

// A property, kept where it is wf_increment or wf_start_offset.
static bool property(object& o) {
  uint32_t len, type;
  if (!u32(len)) return false;
  char name[16] = {};
  if (len < sizeof name) {
    for (uint32_t j = 0; j < len; ++j) {
      const unsigned char* p = take(1);
      if (!p) return false;
      name[j] = char(*p);
    }
  } else if (!skip(len)) {
    return false;
  }
  if (!u32(type)) return false;
  const bool inc = len == 12 && std::memcmp(name, "wf_increment", 12) == 0;
  const bool start = len == 15 && std::memcmp(name, "wf_start_offset", 15) == 0;
  if (type == 0x20) {
    uint32_t n;
    if (!u32(n) || !skip(n)) return false;
  } else {
    const unsigned n = typesize(type);
    const unsigned char* p = n ? take(n) : nullptr;
    if (!p) return false;
    if (numeric(type) && (inc || start)) {
      const double v = asdouble(type, p);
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
static bool metadata(bool newlist) {
  uint32_t count;
  if (!u32(count)) return false;
  if (newlist) td.nlist = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t id, word;
    if (!path(id) || !u32(word)) return false;
    object& o = td.objs[id];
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
      if (!u32(type) || !u32(dim) || !u64(n)) return false;
      if (type == 0x20 && !u64(bytes)) return false;
      if (dim != 1 || word != (type == 0x20 ? 28u : 20u)) return false;
      if (type != 0x20 && !typesize(type)) return false;
      o.type = type;
      o.per = n;
      o.chunkbytes = bytes;
      o.indexed = true;
      o.none = false;
    }
    uint32_t props;
    if (!u32(props)) return false;
    for (uint32_t j = 0; j < props; ++j)
      if (!property(o)) return false;
    // Listed anew, or appended where the kept list does not hold it.
    bool listed = false;
    for (uint32_t j = 0; !newlist && j < td.nlist && !listed; ++j) listed = td.list[j] == id;
    if (!listed) {
      if (td.nlist == maxobjects) return false;
      td.list[td.nlist++] = id;
    }
  }
  return true;
}

static bool gives(const object& o) {
  return !o.none && o.per > 0;
}

// "/'group'/'channel'": two names in quotes, a quote inside one doubled.
static bool channelpath(const object& o) {
  const char* p = td.names + o.at;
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

static void lookfor();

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
static bool walk() {
  if (td.pos >= td.size || td.size - td.pos < 28) return false;
  const unsigned char* h = at(td.pos, 28);
  if (!h || std::memcmp(h, "TDSm", 4) != 0) return false;
  const uint32_t toc = uint32_t(samples::bytes<4, false>(h + 4));
  td.big = toc & 0x40;
  const uint64_t next = num<8>(h + 12), raw = num<8>(h + 20);
  if (toc & 0x80 || raw > next) return false;
  const uint64_t start = td.pos + 28, room = td.size - start;
  const uint64_t end = next > room ? td.size : start + next;  // FFFF...: past the end too
  const uint64_t rawat = raw > room ? td.size : start + raw;
  td.pos = next > room ? td.size : end;
  if (toc & 0x02) {
    td.mpos = start;
    td.mend = rawat;
    if (!metadata(toc & 0x04)) return false;
  }
  td.vleft = td.runs = 0;
  const bool data = toc & 0x08, inter = toc & 0x20;
  if (data && inter) {
    // Rows of one value of each object: none a string, all as many.
    uint64_t rows = 0;
    bool any = false;
    for (uint32_t j = 0; j < td.nlist; ++j) {
      const object& o = td.objs[td.list[j]];
      if (!gives(o)) continue;
      if (o.type == 0x20 || (any && o.per != rows)) return false;
      rows = o.per;
      any = true;
    }
  }
  if (!td.found) lookfor();
  if (!td.found || !data) return true;
  // The chunk: each object that gives values, in list order; the channel's
  // place in it (in a row, where interleaved).
  uint64_t chunk = 0, row = 0, col = 0;
  bool seen = false;
  for (uint32_t j = 0; j < td.nlist; ++j) {
    const object& o = td.objs[td.list[j]];
    if (!gives(o)) continue;
    if (!seen && td.list[j] == td.chan) {
      col = inter ? row : chunk;
      seen = true;
    }
    chunk = sat(chunk, o.type == 0x20 ? o.chunkbytes : sat(o.per, typesize(o.type), true), false);
    row += typesize(o.type);
  }
  const uint64_t chunks = chunk && seen && end > rawat ? (end - rawat) / chunk : 0;
  if (chunks == 0) return true;
  const object& c = td.objs[td.chan];
  if (!numeric(c.type)) return false;  // the channel's values are no longer numbers
  td.vsize = typesize(c.type);
  td.dec = td.big ? pickof<true>(c.type) : pickof<false>(c.type);
  td.runat = td.vat = rawat + col;
  if (inter) {
    td.vleft = chunks * c.per;
    td.stride = row;
  } else {
    td.vleft = td.per = c.per;
    td.runs = chunks - 1;
    td.step = chunk;
    td.stride = td.vsize;
  }
  return true;
}

// The first object of the list that gives values, a channel of a numeric
// type with a usable wf_increment: the channel, its times fixed now.
static void lookfor() {
  for (uint32_t j = 0; j < td.nlist; ++j) {
    const object& o = td.objs[td.list[j]];
    if (gives(o) && numeric(o.type) && o.hasinc && std::isfinite(o.inc) && o.inc > 0 &&
        channelpath(o)) {
      td.found = true;
      td.chan = td.list[j];
      td.t0 = o.start;
      td.dt = o.inc;
      return;
    }
  }
}

static void begin() {
  const long long s = insize();
  td.st = walking;
  if (srckind() == tdmsindex || s < 0) td.st = refused;
  td.size = s < 0 ? 0 : uint64_t(s);
}

// Values in chunks of up to 512, each decoded at once; T: the times
// wanted.
constexpr size_t chunkvals = 512;

template <bool T, class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  if (td.st == untold) begin();
  double vals[chunkvals];
  uint32_t j = 0;
  while (j < cap && td.st == walking) {
    if (td.vleft == 0) {
      if (td.runs > 0) {
        --td.runs;
        td.runat += td.step;
        td.vat = td.runat;
        td.vleft = td.per;
      } else if (!walk()) {
        td.st = td.found ? over : refused;
      }
      continue;
    }
    const unsigned char* p = at(td.vat, td.vsize);
    if (!p) {
      td.st = over;  // the file shrank
      break;
    }
    const size_t avail = td.bend - size_t(p - td.buf);
    size_t n = (avail - td.vsize) / td.stride + 1;
    if (n > td.vleft) n = size_t(td.vleft);
    if (n > cap - j) n = cap - j;
    if (n > chunkvals) n = chunkvals;
    double* v = vals;
    if constexpr (std::is_same_v<A, double>) v = a + j;
    const size_t good = td.dec(p, n, td.stride, v);
    if (good < n) td.st = over;
    if constexpr (!std::is_same_v<A, double>)
      for (size_t i = 0; i < good; ++i) a[j + i] = A(v[i]);
    if constexpr (T) {
      for (size_t i = 0; i < good; ++i) {
        const double kt = double(int64_t(td.k + i)) * td.dt;
        t[j + i] = td.t0 + kt;
      }
    }
    td.vat += n * td.stride;
    td.vleft -= n;
    td.k += good;
    j += uint32_t(good);
  }
  why = j == cap ? more : td.st == refused ? faulted : ended;
  return j;
}

uint32_t tdblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill<true>(t, a, cap, why);
}

uint32_t tdblock(double* t, float* a, uint32_t cap, rdstop& why) {
  return t ? fill<true>(t, a, cap, why) : fill<false>(t, a, cap, why);
}
