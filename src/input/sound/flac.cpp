// SPDX-License-Identifier: MIT
#include "input/sound/flac.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "input/sound/frames.h"
#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"

// The stream's state in one record, as zlib keeps a stream's. The pass's
// thread owns it but for what the decoding thread touches (below): the
// pass's, or while decoding ahead one worker at a time, handed over with
// each span under the pool's lock.
static struct {
  FLAC__StreamDecoder* dec;  // made at the first FLAC file, kept
  bool running;              // dec has a stream begun this pass
  bool begun;                // this pass's stream is looked at
  bool ahead;                // decoded ahead on the workers (frames.h)
  srcfault fault;            // as the pass has reached it

  // fLaC and STREAMINFO's header and body, as libFLAC is given them: the
  // total of samples cleared, so that every frame to the stream's end is
  // decoded.
  unsigned char head[42];
  size_t headn;

  // The decoding thread's.
  size_t headpos;
  long long at;                // decoding ahead: the file's next byte to read
  unsigned char buf[1 << 17];  // decoding ahead: bpos to bend of it not yet given
  size_t bpos, bend;
  uint64_t given;        // bytes of the stream given to libFLAC
  uint64_t whole;        // of them, up to the end of the last block or frame decoded
  bool hurt;             // libFLAC reported an error
  rdstop end;            // more while frames come
  farun<FLAC__int32> r;  // the first channel of the frame decoded last
  double unit;           // samples.h: sumunit (16 bits and fewer)
} fl;

void flstart() {
  if (fl.running) FLAC__stream_decoder_finish(fl.dec);
  fl.running = fl.begun = fl.ahead = fl.hurt = false;
  fl.end = more;
  fl.fault = nofault;
  fl.headn = fl.headpos = 0;
  fl.given = fl.whole = 0;
  fl.bpos = fl.bend = 0;
  fl.r = {nullptr, 0, 0, 0, 1.0, 1.0};
  fl.unit = 0;
}

double flunit() {
  return fl.unit;
}

srcfault flfault() {
  return fl.fault;
}

static FLAC__StreamDecoderReadStatus readback(const FLAC__StreamDecoder*, FLAC__byte* buf,
                                              size_t* bytes, void*) {
  size_t got = 0;
  while (fl.headpos < fl.headn && got < *bytes) buf[got++] = fl.head[fl.headpos++];
  if (got < *bytes) {
    if (fl.ahead) {  // a worker: its own positioned reads, told to the progress line by the pass
      while (got < *bytes) {
        if (fl.bpos == fl.bend) {  // libFLAC asks a few KiB at a time: fewer, larger reads
          fl.bpos = 0;
          fl.bend = inreadat(fl.at, fl.buf, sizeof fl.buf);
          fl.at += (long long)fl.bend;
          if (fl.bend == 0) break;
        }
        size_t n = fl.bend - fl.bpos;
        if (n > *bytes - got) n = *bytes - got;
        std::memcpy(buf + got, fl.buf + fl.bpos, n);
        fl.bpos += n;
        got += n;
      }
    } else {
      got += fileread(buf + got, *bytes - got);
    }
  }
  *bytes = got;
  fl.given += got;
  return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

static FLAC__StreamDecoderTellStatus tellback(const FLAC__StreamDecoder*, FLAC__uint64* at, void*) {
  *at = fl.given;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

static FLAC__StreamDecoderWriteStatus writeback(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buffer[], void*) {
  if (fl.hurt) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;  // a frame filled in after damage
  fl.r.s = buffer[0];  // valid until the next frame is decoded
  fl.r.n = f->header.blocksize;
  fl.r.pos = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void errorback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
  fl.hurt = true;
}

static void stop(srcfault f) {
  fl.fault = f;
  fl.end = faulted;
}

// The next frame made the run; why the frames end otherwise. On the
// decoding thread.
static rdstop frame() {
  while (fl.end == more && fl.r.pos == fl.r.n) {
    const bool ok = FLAC__stream_decoder_process_single(fl.dec);
    if (!ok || fl.hurt) {
      fl.end = faulted;  // also the file ending inside a block or a frame
    } else if (FLAC__stream_decoder_get_state(fl.dec) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      // libFLAC ends quietly where the file ends inside a frame's body:
      // bytes were given past the last whole one.
      fl.end = fl.whole < fl.given ? faulted : ended;
    } else if (!FLAC__stream_decoder_get_decode_position(fl.dec, &fl.whole)) {
      fl.end = faulted;
    }
  }
  return fl.end;
}

// A worker's span (frames.h): the samples that follow, as libFLAC gives them.
static uint32_t span(int32_t* v, uint32_t cap, rdstop& why, long long& to) {
  const uint32_t n = farecords(fl.r, frame, nullptr, v, cap, why);
  to = fl.at;
  return n;
}

// STREAMINFO looked at, then libFLAC started on the stream and, where a
// worker runs, the stream decoded ahead from the byte after STREAMINFO.
static void begin() {
  fl.begun = true;
  if (!inseek(srcflacat())) return stop(damaged);
  fl.headn = fileread(fl.head, sizeof fl.head);
  // The file ends before STREAMINFO's header: damaged; a first block of
  // another type or too short: a stream not read.
  if (fl.headn < 8) return stop(damaged);
  const unsigned char* b = fl.head + 8;
  const uint64_t len = unpack(fl.head + 5, 3, true);
  if ((fl.head[4] & 0x7F) != 0 || len < 34) return stop(unsound);
  if (fl.headn < sizeof fl.head) return stop(damaged);
  const uint32_t sr = uint32_t(b[10]) << 12 | uint32_t(b[11]) << 4 | b[12] >> 4;
  const unsigned bits = ((b[12] & 1u) << 4 | b[13] >> 4) + 1;
  if (sr == 0 || bits < 4) return stop(unsound);
  fl.head[8 + 13] &= 0xF0;
  std::memset(fl.head + 8 + 14, 0, 4);
  fl.r.rate = double(sr);
  fl.r.scale = std::ldexp(1.0, -int(bits - 1));
  fl.unit = bits <= 16 ? fl.r.scale : 0;
  if (!fl.dec) fl.dec = FLAC__stream_decoder_new();
  if (!fl.dec || FLAC__stream_decoder_init_stream(fl.dec, readback, nullptr, tellback, nullptr,
                                                  nullptr, writeback, nullptr, errorback,
                                                  nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return stop(damaged);
  fl.running = true;
  fl.at = srcflacat() + (long long)fl.headn;
  fl.ahead = true;  // before a worker can read
  if (!fabegin({fl.at, 0, 0, nullptr, fl.r.scale, fl.r.rate, fl.at, span, false, fl.unit}))
    fl.ahead = false;
}

template <class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  if (!fl.begun) begin();
  const uint32_t n = fl.ahead ? fablock(t, a, cap, why) : farecords(fl.r, frame, t, a, cap, why);
  if (why == faulted && fl.fault == nofault) fl.fault = damaged;
  return n;
}

uint32_t flblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

uint32_t flblock(double* t, float* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

bool fltake(rdrun& r, rdstop& why) {
  if (!fl.begun) begin();
  if (!fl.ahead) return false;
  fatake(r, why);
  if (why == faulted && fl.fault == nofault) fl.fault = damaged;
  return true;
}
