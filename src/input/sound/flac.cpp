// SPDX-License-Identifier: MIT
#include "input/sound/flac.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "input/sound/frames.h"
#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"
#include "workers/workers.h"

// A decoder and what it is given: the pass's own, which reads the stream
// in order, or a span slot's, which reads the file at its own bytes (one
// thread at a time: the slot's).
struct dctx {
  FLAC__StreamDecoder* dec;
  const unsigned char* head;  // fLaC and STREAMINFO, given first
  size_t headpos;
  bool positioned;  // then the file from at, by positioned reads
  long long at;
  uint64_t given;         // bytes given to libFLAC
  uint64_t whole;         // of them, up to the end of the last block or frame decoded
  bool hurt;              // libFLAC reported an error
  bool wrote;             // the last call decoded a frame
  bool full;              // a span's: a frame did not fit its room
  srcstop end;            // the pass's: more while frames come
  decrun<FLAC__int32> r;  // the pass's: the first channel of the frame decoded last
  int32_t* out;           // a span's: its samples, n of room
  uint32_t n;
};

// A span holds whole frames of any size (a frame's block is at most 65536).
constexpr uint32_t room = 65536;

// The stream's state in one record, as zlib keeps a stream's, handed to
// each step below. The pass's thread owns it but for the span slots'
// decoders (frames.h).
struct flstate {
  dctx seq;        // the pass's decoder, made at the first FLAC file, kept
  bool running;    // seq has a stream begun this pass
  bool begun;      // this pass's stream is looked at
  bool ahead;      // decoded ahead on the workers (frames.h)
  srcfault fault;  // as the pass has reached it

  // fLaC and STREAMINFO's header and body, as libFLAC is given them: the
  // total of samples cleared, so that every frame to the stream's end is
  // decoded; lead, the same marked the last metadata block, leads a span
  // that begins at a frame.
  unsigned char head[42], lead[42];
  size_t headn;
  long long at;       // the byte after STREAMINFO
  uint32_t maxblock;  // STREAMINFO's largest block, or room
  double unit;        // samples.h: sumunit (16 bits and fewer)
  double rate, scale;

  dctx slot[famaxspans];  // the span slots' decoders, made at the first FLAC file read ahead, kept
  int nslot;
  int32_t* rooms;  // their samples, a room each
};
static flstate fl;

void flstart() {
  flstate& s = fl;
  if (s.running) FLAC__stream_decoder_finish(s.seq.dec);
  s.running = s.begun = s.ahead = false;
  s.fault = nofault;
  s.headn = 0;
  s.seq.hurt = false;
  s.seq.end = more;
  s.seq.headpos = sizeof(flstate::head);
  s.seq.given = s.seq.whole = 0;
  s.seq.r = {nullptr, 0, 0, 0, 1.0, 1.0};
  s.unit = 0;
}

double flunit() {
  return fl.unit;
}

srcfault flfault() {
  return fl.fault;
}

static FLAC__StreamDecoderReadStatus readback(const FLAC__StreamDecoder*, FLAC__byte* buf,
                                              size_t* bytes, void* d) {
  dctx& c = *static_cast<dctx*>(d);
  size_t got = 0;
  while (c.headpos < sizeof(flstate::head) && got < *bytes) buf[got++] = c.head[c.headpos++];
  if (got < *bytes) {
    if (c.positioned) {  // told to the progress line by the pass
      const size_t n = inreadat(c.at, buf + got, *bytes - got);
      c.at += (long long)n;
      got += n;
    } else {
      got += fileread(buf + got, *bytes - got);
    }
  }
  *bytes = got;
  c.given += got;
  return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

static FLAC__StreamDecoderTellStatus tellback(const FLAC__StreamDecoder*, FLAC__uint64* at,
                                              void* d) {
  *at = static_cast<dctx*>(d)->given;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderWriteStatus writeback(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buffer[], void* d) {
  dctx& c = *static_cast<dctx*>(d);
  if (c.hurt) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;  // a frame filled in after damage
  const uint32_t n = f->header.blocksize;
  c.wrote = true;
  if (c.out) {
    if (n > room - c.n) {
      c.full = true;
      return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    std::memcpy(c.out + c.n, buffer[0], n * sizeof(int32_t));
    c.n += n;
  } else {
    c.r.s = buffer[0];  // valid until the next frame is decoded
    c.r.n = n;
    c.r.pos = 0;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void errorback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* d) {
  static_cast<dctx*>(d)->hurt = true;
}

static bool made(dctx& c) {
  if (!c.dec) c.dec = FLAC__stream_decoder_new();
  return c.dec && FLAC__stream_decoder_init_stream(c.dec, readback, nullptr, tellback, nullptr,
                                                   nullptr, writeback, nullptr, errorback,
                                                   &c) == FLAC__STREAM_DECODER_INIT_STATUS_OK;
}

static void stop(flstate& s, srcfault why) {
  s.fault = why;
  s.seq.end = faulted;
}

// Why the frames end after libFLAC's last call (ok its answer), or more.
static srcstop after(dctx& c, bool ok) {
  if (!ok || c.hurt) return faulted;  // also the file ending inside a block or a frame
  if (FLAC__stream_decoder_get_state(c.dec) == FLAC__STREAM_DECODER_END_OF_STREAM)
    // libFLAC ends quietly where the file ends inside a frame's body:
    // bytes were given past the last whole one.
    return c.whole < c.given ? faulted : ended;
  if (!FLAC__stream_decoder_get_decode_position(c.dec, &c.whole)) return faulted;
  return more;
}

// The pass's next frame made the run; why the frames end otherwise.
static srcstop frame(flstate& s) {
  dctx& c = s.seq;
  while (c.end == more && c.r.pos == c.r.n)
    c.end = after(c, FLAC__stream_decoder_process_single(c.dec));
  return c.end;
}

// CRC-8 (x^8 + x^2 + x + 1) of a frame's header.
static unsigned crc8(const unsigned char* p, size_t n) {
  unsigned c = 0;
  for (size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int b = 0; b < 8; ++b) c = (c << 1 ^ (c & 0x80 ? 0x07 : 0)) & 0xFF;
  }
  return c;
}

// Whether a frame's header, its check right, begins at p (16 bytes there
// suffice).
static bool header(const unsigned char* p) {
  if (p[0] != 0xFF || (p[1] & 0xFE) != 0xF8) return false;
  const unsigned bs = p[2] >> 4, sr = p[2] & 15;
  if (bs == 0 || sr == 15 || p[3] >> 4 >= 11 || (p[3] & 1) != 0) return false;
  size_t len = 4;
  const unsigned x = p[4];
  const unsigned extra = x < 0x80    ? 0
                         : x < 0xC0  ? 9
                         : x < 0xE0  ? 1
                         : x < 0xF0  ? 2
                         : x < 0xF8  ? 3
                         : x < 0xFC  ? 4
                         : x < 0xFE  ? 5
                         : x == 0xFE ? 6
                                     : 9;
  if (extra == 9) return false;
  for (unsigned i = 1; i <= extra; ++i)
    if ((p[4 + i] & 0xC0) != 0x80) return false;
  len += 1 + extra;
  len += bs == 6 ? 1 : bs == 7 ? 2 : 0;
  len += sr == 12 ? 1 : sr == 13 || sr == 14 ? 2 : 0;
  return crc8(p, len) == p[len];
}

// The first byte in [from, to) where a frame's header looks to begin, or -1.
static long long findframe(long long from, long long to) {
  unsigned char b[4096 + 16];
  for (long long at = from; at < to; at += 4096) {
    const size_t got = inreadat(at, b, sizeof b);
    if (got < 2) return -1;
    std::memset(b + got, 0, sizeof b - got);
    const long long left = to - at;
    const size_t n = size_t(left < 4096 ? left : 4096);
    for (size_t i = 0; i < n && i + 1 < got; ++i)
      if (b[i] == 0xFF && header(b + i)) return at + (long long)i;
  }
  return -1;
}

// A span slot's span (frames.h: fastream): frames from start (or from the
// first that looks to begin in [from, to)), until one ends at or past to,
// the next might not fit, or the stream ends or fails.
static void span(void* owner, int slot, long long start, long long from, long long to, fachunk& o) {
  flstate& s = *static_cast<flstate*>(owner);
  dctx& c = s.slot[slot];
  o.s = c.out;
  o.n = 0;
  o.why = more;
  o.end = false;
  if (start < 0) start = findframe(from, to);
  o.first = o.last = start;
  if (start < 0) return;
  // The stream's own beginning holds its metadata; a frame's is led by STREAMINFO alone.
  c.head = start == s.at ? s.head : s.lead;
  c.headpos = 0;
  c.at = start;
  c.given = 0;
  c.whole = sizeof(flstate::head);
  c.hurt = c.full = false;
  c.n = 0;
  srcstop why = FLAC__stream_decoder_reset(c.dec) ? more : faulted;
  while (why == more) {
    if (c.n > 0 && room - c.n < s.maxblock) break;
    c.wrote = false;
    const bool ok = FLAC__stream_decoder_process_single(c.dec);
    if (c.full) break;  // whole is still the frame's before
    why = after(c, ok);
    if (why == more && c.wrote && start + (long long)(c.whole - sizeof(flstate::head)) >= to) break;
  }
  o.n = c.n;
  o.why = why;
  o.end = why != more;
  o.last = start + (long long)(c.whole - sizeof(flstate::head));
}

// The span slots' decoders and their rooms, made once for the thread count.
static bool slots(flstate& s) {
  const int n = faspans();
  if (n < 1) return false;
  if (n <= s.nslot) return true;
  std::free(s.rooms);
  s.rooms = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * room * size_t(n)));
  if (!s.rooms) {
    s.nslot = 0;
    return false;
  }
  for (int i = 0; i < n; ++i) {
    dctx& c = s.slot[i];
    c.positioned = true;
    c.out = s.rooms + size_t(room) * size_t(i);
    if (i >= s.nslot && !made(c)) {
      s.nslot = i;
      return false;
    }
  }
  s.nslot = n;
  return true;
}

// STREAMINFO looked at, then libFLAC started on the stream and, where
// workers run, the stream decoded ahead from the byte after STREAMINFO.
static void begin(flstate& s) {
  s.begun = true;
  if (!inseek(srcflacat())) return stop(s, damaged);
  s.headn = fileread(s.head, sizeof(flstate::head));
  // The file ends before STREAMINFO's header: damaged; a first block of
  // another type or too short: a stream not read.
  if (s.headn < 8) return stop(s, damaged);
  const unsigned char* b = s.head + 8;
  const uint64_t len = unpack(s.head + 5, 3, true);
  if ((s.head[4] & 0x7F) != 0 || len < 34) return stop(s, unsound);
  if (s.headn < sizeof(flstate::head)) return stop(s, damaged);
  const uint32_t sr = uint32_t(b[10]) << 12 | uint32_t(b[11]) << 4 | b[12] >> 4;
  const unsigned bits = ((b[12] & 1u) << 4 | b[13] >> 4) + 1;
  if (sr == 0 || bits < 4) return stop(s, unsound);
  s.head[8 + 13] &= 0xF0;
  std::memset(s.head + 8 + 14, 0, 4);
  std::memcpy(s.lead, s.head, sizeof(flstate::head));
  s.lead[4] |= 0x80;
  s.rate = double(sr);
  s.scale = std::ldexp(1.0, -int(bits - 1));
  s.unit = bits <= 16 ? s.scale : 0;
  const uint32_t maxblock = uint32_t(b[2]) << 8 | b[3];
  const uint64_t maxframe = unpack(b + 7, 3, true);
  s.maxblock = maxblock >= 16 ? maxblock : room;
  s.at = srcflacat() + (long long)sizeof(flstate::head);
  // Spans that aim at half a room: their first bytes, from STREAMINFO's
  // largest frame, are later those of the spans taken.
  const long long chunk = maxframe > 0 ? (long long)(maxframe * (room / 2) / s.maxblock) : room;
  s.ahead = wkthreads() > 1 && slots(s) &&
            fabegin({s.at, 0, 0, nullptr, s.scale, s.rate, s.at, span, false, s.unit, chunk,
                     room / 2, &s});
  if (s.ahead) return;
  s.seq.head = s.head;
  s.seq.headpos = 0;
  s.seq.positioned = false;
  s.seq.out = nullptr;
  s.seq.r.rate = s.rate;
  s.seq.r.scale = s.scale;
  if (!made(s.seq)) return stop(s, damaged);
  s.running = true;
}

template <class A>
static uint32_t fill(flstate& s, double* t, A* a, uint32_t cap, srcstop& why) {
  if (!s.begun) begin(s);
  const uint32_t n = s.ahead ? fablock(t, a, cap, why)
                             : decrecords(
                                   s.seq.r, [&s] { return frame(s); }, t, a, cap, why);
  if (why == faulted && s.fault == nofault) s.fault = damaged;
  return n;
}

uint32_t flblock(double* t, double* a, uint32_t cap, srcstop& why) {
  flstate& s = fl;
  return fill(s, t, a, cap, why);
}

uint32_t flblock(double* t, float* a, uint32_t cap, srcstop& why) {
  flstate& s = fl;
  return fill(s, t, a, cap, why);
}

bool fltake(srcrun& r, srcstop& why) {
  flstate& s = fl;
  if (!s.begun) begin(s);
  if (!s.ahead) return false;
  fatake(r, why);
  if (why == faulted && s.fault == nofault) s.fault = damaged;
  return true;
}
