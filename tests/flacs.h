// SPDX-License-Identifier: MIT
// FLAC streams for the tests, made by libFLAC's encoder in memory from
// samples chosen here, with the text of the same records (time k / rate,
// the first channel's sample over 2^(b - 1)), and the damaged and refused
// streams made from them. table() is the set every target runs.
#pragma once
#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sounds.h"
#include "wav.h"

namespace fl {

struct stream {
  std::string bytes;
  std::vector<size_t> frameat;   // where each frame begins
  std::vector<size_t> framelen;  // its samples
  size_t pos = 0;
};

inline FLAC__StreamEncoderWriteStatus put(const FLAC__StreamEncoder*, const FLAC__byte b[],
                                          size_t n, uint32_t samples, uint32_t, void* c) {
  stream& s = *static_cast<stream*>(c);
  if (samples > 0) {
    s.frameat.push_back(s.pos);
    s.framelen.push_back(samples);
  }
  if (s.pos + n > s.bytes.size()) s.bytes.resize(s.pos + n);
  std::memcpy(&s.bytes[s.pos], b, n);
  s.pos += n;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
inline FLAC__StreamEncoderSeekStatus seek(const FLAC__StreamEncoder*, FLAC__uint64 at, void* c) {
  static_cast<stream*>(c)->pos = size_t(at);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}
inline FLAC__StreamEncoderTellStatus tell(const FLAC__StreamEncoder*, FLAC__uint64* at, void* c) {
  *at = static_cast<stream*>(c)->pos;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct file {
  unsigned chans = 1, bits = 16, rate = 44100, block = 576;
  bool padding = false;       // a PADDING block after STREAMINFO
  bool sidechannels = false;  // the second channel near the first: side coding pays
  std::vector<int64_t> ints;  // the first channel's samples

  // The stream, its frames noted.
  stream encode() const {
    stream s;
    FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(e, chans);
    FLAC__stream_encoder_set_bits_per_sample(e, bits);
    FLAC__stream_encoder_set_sample_rate(e, rate);
    FLAC__stream_encoder_set_blocksize(e, block);
    FLAC__stream_encoder_set_streamable_subset(e, false);
    FLAC__stream_encoder_set_compression_level(e, 5);
    FLAC__stream_encoder_set_do_mid_side_stereo(e, chans == 2);
    FLAC__stream_encoder_set_loose_mid_side_stereo(e, false);
    FLAC__StreamMetadata* pad = nullptr;
    if (padding) {
      pad = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
      pad->length = 13;
      FLAC__stream_encoder_set_metadata(e, &pad, 1);
    }
    if (FLAC__stream_encoder_init_stream(e, put, seek, tell, nullptr, &s) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
      std::abort();
    std::vector<FLAC__int32> frame(chans);
    for (size_t k = 0; k < ints.size(); ++k) {
      for (unsigned ch = 0; ch < chans; ++ch) {
        int64_t v = ch == 0 ? ints[k] : int64_t(ch * 3) - 7;
        if (sidechannels && ch == 1) v = ints[k] / 2 * 2;  // the first, its low bit cleared
        frame[ch] = FLAC__int32(v);
      }
      if (!FLAC__stream_encoder_process_interleaved(e, frame.data(), 1)) std::abort();
    }
    if (!FLAC__stream_encoder_finish(e)) std::abort();
    FLAC__stream_encoder_delete(e);
    if (pad) FLAC__metadata_object_delete(pad);
    return s;
  }

  // The records of the first n samples.
  std::string text(size_t n) const {
    std::string t;
    for (size_t k = 0; k < n && k < ints.size(); ++k)
      t += wav::exact(double(k) / rate) + " " +
           wav::exact(std::ldexp(double(ints[k]), 1 - int(bits))) + "\n";
    return t;
  }
  std::string text() const { return text(ints.size()); }
};

// A tone of b bits with both extremes in it, n samples.
inline std::vector<int64_t> tone(unsigned b, size_t n) {
  std::vector<int64_t> v;
  const double full = std::ldexp(1.0, int(b) - 1);
  for (size_t k = 0; k < n; ++k) {
    const double x = std::sin(double(k) * 0.05) * 0.8 + std::sin(double(k) * 2.1) * 0.1;
    int64_t s = std::llround(x * (full - 1));
    if (k % 97 == 5) s = int64_t(full) - 1;
    if (k % 101 == 7) s = -int64_t(full);
    v.push_back(s);
  }
  return v;
}

// Where frame i's sample bytes are (past its header).
inline size_t inframe(const stream& s, size_t i) {
  const size_t end = i + 1 < s.frameat.size() ? s.frameat[i + 1] : s.bytes.size();
  return (s.frameat[i] + end) / 2;
}

inline size_t before(const stream& s, size_t i) {
  size_t n = 0;
  for (size_t j = 0; j < i; ++j) n += s.framelen[j];
  return n;
}

// Whether some frame's header names left/side, right/side or mid/side.
inline bool sidecoded(const stream& s) {
  for (size_t at : s.frameat) {
    const unsigned a = (unsigned char)s.bytes[at + 3] >> 4;
    if (a >= 8 && a <= 10) return true;
  }
  return false;
}

inline std::vector<snd::row> table() {
  std::vector<snd::row> r;
  const size_t n = 3000;
  auto mk = [&](unsigned bits, unsigned chans = 1) {
    file f;
    f.bits = bits;
    f.chans = chans;
    f.ints = tone(bits, n);
    return f;
  };
  auto ok = [&](const std::string& name, const file& f) {
    r.push_back({name, f.encode().bytes, f.text(), snd::clean});
  };
  for (unsigned b : {4u, 8u, 12u, 16u, 20u, 24u, 32u}) ok("bits: " + std::to_string(b), mk(b));
  for (unsigned c = 2; c <= 5; ++c) ok(std::to_string(c) + " channels", mk(16, c));
  ok("8 channels of 24 bits", mk(24, 8));
  file f = mk(16, 2);
  f.sidechannels = true;
  if (!sidecoded(f.encode())) std::abort();  // the fixture shows what it is for
  ok("stereo, side coded", f);
  f = mk(24);
  f.rate = 7;
  f.block = 4096;
  ok("rate 7, blocks of 4096", f);
  f = mk(16);
  f.rate = 655350;
  ok("rate 655350", f);
  f = mk(16);
  f.padding = true;
  ok("a padding block after STREAMINFO", f);
  f = mk(16);
  f.ints.clear();
  ok("no samples", f);
  f = mk(16);
  f.ints.resize(1);
  ok("one sample", f);

  const file base = mk(16, 2);
  const stream s = base.encode();
  const std::string b = s.bytes;
  using namespace std::string_literals;
  r.push_back(
      {"an ID3v2 tag in front", "ID3\x04\0\0\0\0\0\x07"s + "1234567" + b, base.text(), snd::clean});
  r.push_back(
      {"an ID3v2 tag with a footer in front",
       "ID3\x04\0\x10\0\0\x01\x01"s + std::string(129, 't') + "3DI\x04\0\x10\0\0\x01\x01"s + b,
       base.text(), snd::clean});
  std::string t = b;
  t[8 + 13] = char(t[8 + 13] & 0xF0);  // STREAMINFO's total (36 bits): 1
  std::memset(&t[8 + 14], 0, 4);
  t[8 + 17] = 1;
  r.push_back({"STREAMINFO's total of 1 not used", t, base.text(), snd::clean});

  auto hurt = [&](const std::string& name, const std::string& bytes, size_t recs) {
    r.push_back({name, bytes, base.text(recs), snd::damaged});
  };
  const size_t mid = s.frameat.size() / 2;
  hurt("cut short inside a frame", b.substr(0, inframe(s, mid)), before(s, mid));
  hurt("cut short inside a frame's header", b.substr(0, s.frameat[mid] + 3), before(s, mid));
  t = b;
  t[inframe(s, mid)] ^= 0x10;
  hurt("a changed byte", t, before(s, mid));
  t = b;
  t[inframe(s, 0)] ^= 0x01;
  hurt("a changed byte in the first frame", t, 0);
  hurt("bytes after the last frame", b + "trailing bytes", base.ints.size());
  hurt("cut short inside STREAMINFO", b.substr(0, 20), 0);
  hurt("fLaC alone", "fLaC", 0);
  hurt("cut short after STREAMINFO's header", b.substr(0, 8), 0);
  // A second block of type 127 (invalid) after STREAMINFO, which is not
  // the last.
  t = b.substr(0, 42) +
      "\xFF\0\0\x04"
      "abcd" +
      b.substr(42);
  t[4] = char(t[4] & 0x7F);
  hurt("metadata that does not parse", t, 0);
  t = b.substr(0, 42) + "\x81\0\x10\0" + b.substr(42);  // padding of 4096 bytes, cut short
  t[4] = char(t[4] & 0x7F);
  hurt("the file ending inside a metadata block", t.substr(0, 42 + 4 + 100), 0);

  auto no = [&](const std::string& name, const std::string& bytes) {
    r.push_back({name, bytes, "", snd::refused});
  };
  t = b;
  t[4] = char((t[4] & 0x80) | 1);  // PADDING first
  no("no STREAMINFO first", t);
  t = b;
  t[7] = 33;
  no("STREAMINFO of 33 bytes", t);
  t = b;
  t[8 + 10] = 0;
  t[8 + 11] = 0;
  t[8 + 12] = char(t[8 + 12] & 0x0F);
  no("rate 0", t);
  t = b;
  t[8 + 12] = char(t[8 + 12] & 0xFE);
  t[8 + 13] = char((t[8 + 13] & 0x0F) | 0x20);  // 3 bits
  no("3 bits a sample", t);
  return r;
}

}  // namespace fl
