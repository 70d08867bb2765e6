// SPDX-License-Identifier: MIT
#include "input/sound/flac.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"

// The stream's state in one record, as zlib keeps a stream's.
static struct {
  FLAC__StreamDecoder* dec;  // made at the first FLAC file, kept
  bool running;              // dec has a stream begun this pass
  bool begun;                // this pass's stream is looked at
  rdstop over;               // more while frames come
  srcfault fault;
  bool hurt;  // libFLAC reported an error

  // fLaC and STREAMINFO's header and body, as libFLAC is given them: the
  // total of samples cleared, so that every frame to the stream's end is
  // decoded.
  unsigned char head[42];
  size_t headn, headpos;

  const FLAC__int32* cur;  // the first channel of the frame decoded last
  uint32_t curn, curpos;
  uint64_t k;  // the next frame
  double rate, scale;
} fl;

void flstart() {
  if (fl.running) FLAC__stream_decoder_finish(fl.dec);
  fl.running = fl.begun = fl.hurt = false;
  fl.over = more;
  fl.fault = nofault;
  fl.headn = fl.headpos = 0;
  fl.cur = nullptr;
  fl.curn = fl.curpos = 0;
  fl.k = 0;
}

srcfault flfault() {
  return fl.fault;
}

static FLAC__StreamDecoderReadStatus readback(const FLAC__StreamDecoder*, FLAC__byte* buf,
                                              size_t* bytes, void*) {
  size_t got = 0;
  while (fl.headpos < fl.headn && got < *bytes) buf[got++] = fl.head[fl.headpos++];
  if (got < *bytes) {
    got += fileread(buf + got, *bytes - got);
  }
  *bytes = got;
  return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

static FLAC__StreamDecoderWriteStatus writeback(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buffer[], void*) {
  if (fl.hurt) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;  // a frame filled in after damage
  fl.cur = buffer[0];  // valid until the next frame is decoded
  fl.curn = f->header.blocksize;
  fl.curpos = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void errorback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
  fl.hurt = true;
}

static void stop(srcfault f) {
  fl.fault = f;
  fl.over = faulted;
}

// STREAMINFO looked at, then libFLAC started on the stream.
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
  fl.rate = double(sr);
  fl.scale = std::ldexp(1.0, -int(bits - 1));
  if (!fl.dec) fl.dec = FLAC__stream_decoder_new();
  if (!fl.dec || FLAC__stream_decoder_init_stream(fl.dec, readback, nullptr, nullptr, nullptr,
                                                  nullptr, writeback, nullptr, errorback,
                                                  nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return stop(damaged);
  fl.running = true;
}

// The next frame into cur; false where the frames end (over says why).
static bool frame() {
  while (fl.curpos == fl.curn) {
    const bool ok = FLAC__stream_decoder_process_single(fl.dec);
    if (!ok || fl.hurt) {
      stop(damaged);  // also the file ending inside a block or a frame
      return false;
    }
    if (FLAC__stream_decoder_get_state(fl.dec) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      fl.over = ended;
      return false;
    }
  }
  return true;
}

template <class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  if (!fl.begun) begin();
  uint32_t j = 0;
  while (j < cap && fl.over == more) {
    if (fl.curpos == fl.curn && !frame()) break;
    uint32_t n = fl.curn - fl.curpos;
    if (n > cap - j) n = cap - j;
    const FLAC__int32* s = fl.cur + fl.curpos;
    for (uint32_t i = 0; i < n; ++i) a[j + i] = A(double(s[i]) * fl.scale);
    if (t) frametimes(t + j, fl.k, n, fl.rate);
    fl.k += n;
    fl.curpos += n;
    j += n;
  }
  why = j == cap ? more : fl.over;
  return j;
}

uint32_t flblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

uint32_t flblock(double* t, float* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}
