// SPDX-License-Identifier: MIT
#include "input/sound/flac.h"

#include <FLAC/stream_decoder.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "input/sound/samples.h"
#include "input/source/source.h"
#include "platform/platform.h"

static FLAC__StreamDecoder* dec;  // made at the first FLAC file, kept
static bool running;              // dec has a stream begun this pass
static bool begun;                // this pass's stream is looked at
static rdstop over;               // more while frames come
static srcfault fault;
static bool hurt;  // libFLAC reported an error

// fLaC and STREAMINFO's header and body, as libFLAC is given them: the
// total of samples cleared, so that every frame to the stream's end is
// decoded.
static unsigned char head[42];
static size_t headn, headpos;

static const FLAC__int32* cur;  // the first channel of the frame decoded last
static uint32_t curn, curpos;
static uint64_t k;  // the next frame
static double rate, scale;

void flstart() {
  if (running) FLAC__stream_decoder_finish(dec);
  running = begun = hurt = false;
  over = more;
  fault = nofault;
  headn = headpos = 0;
  cur = nullptr;
  curn = curpos = 0;
  k = 0;
}

srcfault flfault() {
  return fault;
}

static FLAC__StreamDecoderReadStatus readback(const FLAC__StreamDecoder*, FLAC__byte* buf,
                                              size_t* bytes, void*) {
  size_t got = 0;
  while (headpos < headn && got < *bytes) buf[got++] = head[headpos++];
  if (got < *bytes) {
    got += fileread(buf + got, *bytes - got);
  }
  *bytes = got;
  return got ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
             : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

static FLAC__StreamDecoderWriteStatus writeback(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                                const FLAC__int32* const buffer[], void*) {
  if (hurt) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;  // a frame filled in after damage
  cur = buffer[0];  // valid until the next frame is decoded
  curn = f->header.blocksize;
  curpos = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

static void errorback(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {
  hurt = true;
}

static void stop(srcfault f) {
  fault = f;
  over = faulted;
}

// STREAMINFO looked at, then libFLAC started on the stream.
static void begin() {
  begun = true;
  if (!inseek(srcflacat())) return stop(damaged);
  headn = fileread(head, sizeof head);
  // The file ends before STREAMINFO's header: damaged; a first block of
  // another type or too short: a stream not read.
  if (headn < 8) return stop(damaged);
  const unsigned char* b = head + 8;
  const uint64_t len = unpack(head + 5, 3, true);
  if ((head[4] & 0x7F) != 0 || len < 34) return stop(unsound);
  if (headn < sizeof head) return stop(damaged);
  const uint32_t sr = uint32_t(b[10]) << 12 | uint32_t(b[11]) << 4 | b[12] >> 4;
  const unsigned bits = ((b[12] & 1u) << 4 | b[13] >> 4) + 1;
  if (sr == 0 || bits < 4) return stop(unsound);
  head[8 + 13] &= 0xF0;
  std::memset(head + 8 + 14, 0, 4);
  rate = double(sr);
  scale = std::ldexp(1.0, -int(bits - 1));
  if (!dec) dec = FLAC__stream_decoder_new();
  if (!dec || FLAC__stream_decoder_init_stream(dec, readback, nullptr, nullptr, nullptr, nullptr,
                                               writeback, nullptr, errorback,
                                               nullptr) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    return stop(damaged);
  running = true;
}

// The next frame into cur; false where the frames end (over says why).
static bool frame() {
  while (curpos == curn) {
    const bool ok = FLAC__stream_decoder_process_single(dec);
    if (!ok || hurt) {
      stop(damaged);  // also the file ending inside a block or a frame
      return false;
    }
    if (FLAC__stream_decoder_get_state(dec) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      over = ended;
      return false;
    }
  }
  return true;
}

template <class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  if (!begun) begin();
  uint32_t j = 0;
  while (j < cap && over == more) {
    if (curpos == curn && !frame()) break;
    uint32_t n = curn - curpos;
    if (n > cap - j) n = cap - j;
    const FLAC__int32* s = cur + curpos;
    for (uint32_t i = 0; i < n; ++i) a[j + i] = A(double(s[i]) * scale);
    if (t) frametimes(t + j, k, n, rate);
    k += n;
    curpos += n;
    j += n;
  }
  why = j == cap ? more : over;
  return j;
}

uint32_t flblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

uint32_t flblock(double* t, float* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}
