// SPDX-License-Identifier: MIT
// Sound files for the whole-run fuzz target: one made from a few parameter
// bytes (kind, format, container, channels, chunks around, open or short
// sizes, a changed header byte) around the input's bytes as its samples,
// and the records any file's bytes hold, worked out here over the whole
// file at once, apart from the program's block reader: WAV, AIFF and AIFC
// by their chunks, FLAC by libFLAC's own decoding of the whole stream,
// the kinds no source reads by their signatures (Ogg, AU, CAF, MP4, MP3,
// Wave64, Matroska and WebM, WavPack, Monkey's Audio, TTA, AMR, MIDI).
#pragma once
#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace snd {

enum result { textkind, records, refused };
struct answer {
  result r = textkind;
  double rate = 0;
  std::vector<double> vals;  // the first channel's samples, up to a NaN
  bool damaged = false;      // a FLAC stream's fault ends the records
};

// The answer for a WAV file's bytes.
inline answer wavread(const std::string& b) {
  answer a;
  if (b.size() < 12 || b.compare(8, 4, "WAVE") != 0) return a;
  const std::string id = b.substr(0, 4);
  const bool big = id == "RIFX", wide = id == "RF64" || id == "BW64";
  if (id != "RIFF" && !big && !wide) return a;
  const size_t n = b.size();
  auto get = [&](size_t at, unsigned len) {
    uint64_t v = 0;
    for (unsigned j = 0; j < len; ++j) {
      const uint64_t byte = uint8_t(b[at + j]);
      v |= big ? byte << (8 * (len - 1 - j)) : byte << (8 * j);
    }
    return v;
  };
  bool fmt = false, ds = false;
  uint64_t dsdata = 0, rate = 0, align = 0, c = 0, tag = 0;
  size_t p = 12;
  a.r = refused;
  while (n - p >= 8) {
    const std::string ck = b.substr(p, 4);
    const uint64_t size = get(p + 4, 4);
    p += 8;
    const uint64_t end = p + size + (size % 2);
    if (ck == "data") {
      if (!fmt) return a;
      a.r = records;
      a.rate = double(rate);
      uint64_t len = size == 0xFFFFFFFF ? (wide && ds ? dsdata : UINT64_MAX) : size;
      if (len > n - p) len = n - p;
      for (uint64_t k = 0; k < len / align; ++k) {
        const size_t at = size_t(p + k * align);
        double v;
        if (tag == 3 && c == 4) {
          const uint32_t u = uint32_t(get(at, 4));
          float f;
          std::memcpy(&f, &u, 4);
          v = f;
        } else if (tag == 3) {
          const uint64_t u = get(at, 8);
          std::memcpy(&v, &u, 8);
        } else if (c == 1) {
          v = (double(uint8_t(b[at])) - 128) / 128;
        } else {
          const uint64_t u = get(at, unsigned(c));
          const uint64_t half = uint64_t(1) << (8 * c - 1);
          int64_t s = c == 8 ? int64_t(u) : u >= half ? int64_t(u) - int64_t(2 * half) : int64_t(u);
          v = std::ldexp(double(s), -int(8 * c - 1));
        }
        if (std::isnan(v)) break;
        a.vals.push_back(v);
      }
      return a;
    }
    if (ck == "fmt ") {
      if (n - p < (size < 40 ? size : 40)) break;
      if (size < 16) return a;
      uint64_t t = get(p, 2);
      const uint64_t ch = get(p + 2, 2), sr = get(p + 4, 4), ba = get(p + 12, 2),
                     bits = get(p + 14, 2);
      if (t == 0xFFFE) {
        if (size < 40) return a;
        t = 0;
        for (uint64_t x : {1, 3}) {
          std::string g;
          for (unsigned j = 0; j < 4; ++j) g += char(big ? (j == 3 ? x : 0) : (j == 0 ? x : 0));
          g += big ? std::string("\0\0\0\x10", 4) : std::string("\0\0\x10\0", 4);
          g += std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
          if (b.compare(p + 24, 16, g) == 0) t = x;
        }
      }
      const uint64_t cc = (bits + 7) / 8;
      const bool ok = ch > 0 && sr > 0 && ba == ch * cc &&
                      ((t == 1 && cc >= 1 && cc <= 8) || (t == 3 && (bits == 32 || bits == 64)));
      if (!ok) return a;
      if (end > n) break;
      fmt = true;
      tag = t, c = cc, rate = sr, align = ba;
    } else if (wide && ck == "ds64" && size >= 16) {
      if (n - p < 16 || end > n) break;
      dsdata = get(p + 8, 8);
      ds = true;
    } else if (end > n) {
      break;
    }
    p = size_t(end);
  }
  // The walk ended before any data.
  a.r = fmt ? records : refused;
  return a;
}

inline std::string field(uint64_t v, unsigned len, bool big) {
  std::string s;
  for (unsigned j = 0; j < len; ++j) s += char(v >> (8 * (big ? len - 1 - j : j)));
  return s;
}

// A file from the parameter bytes q[0..5] and the samples' bytes body:
//   q0 bits 0-1 RIFF, RIFX, RF64, BW64; bits 2-3 PCM, float, and each as
//      extensible; bit 4 a LIST before fmt; bit 5 an odd JUNK and a fact
//      after it; bit 6 the data size FFFFFFFF (a ds64 in RF64 and BW64);
//      bit 7 a chunk after the data
//   q1 the bits a sample: PCM 1 + q1 % 64, float 32 or 64 by its low bit
//   q2 channels 1 + q2 % 5; the rate 1 + (q2 >> 3) * 1000
//   q3, q4 a header byte changed: q4 xored into byte q3 % the header's size
//   q5 bytes left off the data's end (its size says all of them)
inline std::string wavmake(const unsigned char* q, const std::string& body) {
  static const char* const kinds[] = {"RIFF", "RIFX", "RF64", "BW64"};
  const bool big = (q[0] & 3) == 1, wide = (q[0] & 3) >= 2;
  const unsigned form = (q[0] >> 2) & 3;
  const bool isfloat = form & 1, ext = form & 2;
  const unsigned bits = isfloat ? (q[1] & 1 ? 64 : 32) : 1 + q[1] % 64;
  const unsigned chans = 1 + q[2] % 5, rate = 1 + (q[2] >> 3) * 1000, c = (bits + 7) / 8;
  const bool open = q[0] & 64;
  auto chunk = [&](const char* id, const std::string& bd) {
    std::string s = std::string(id, 4) + field(bd.size(), 4, big) + bd;
    return bd.size() % 2 ? s + '\0' : s;
  };
  const std::string data = body.substr(0, body.size() - (q[5] < body.size() ? q[5] : 0));
  std::string f = std::string(kinds[q[0] & 3]) + field(0xFFFFFFFF, 4, big) + "WAVE";
  if (wide && open)
    f += chunk("ds64", field(0, 8, big) + field(body.size(), 8, big) +
                           field(body.size() / (chans * c), 8, big) + field(0, 4, big));
  if (q[0] & 16) f += chunk("LIST", "INFOISFT");
  std::string fm = field(ext       ? 0xFFFE
                         : isfloat ? 3
                                   : 1,
                         2, big) +
                   field(chans, 2, big) + field(rate, 4, big) + field(rate * chans * c, 4, big) +
                   field(chans * c, 2, big) + field(bits, 2, big);
  if (ext)
    fm += field(22, 2, big) + field(bits, 2, big) + field(0, 4, big) +
          field(isfloat ? 3 : 1, 4, big) + field(0, 2, big) + field(0x10, 2, big) +
          std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
  f += chunk("fmt ", fm);
  if (q[0] & 32) f += chunk("JUNK", "odd") + chunk("fact", field(7, 4, big));
  f += "data" + field(open ? 0xFFFFFFFF : body.size(), 4, big);
  if (q[4]) f[q[3] % f.size()] ^= char(q[4]);
  f += data;
  if ((q[0] & 128) && data.size() == body.size())
    f += std::string(data.size() % 2, '\0') + chunk("LIST", "end0");
  return f;
}

// The 80-bit extended number at p rounded to the nearest double: its
// mantissa made whole (top bit set), then the bits below the double's last
// place dropped with rounding half to even (more of them below the normal
// range).
inline double ext80(const unsigned char* p) {
  const int exp = (p[0] & 0x7F) << 8 | p[1];
  uint64_t m = 0;
  for (int j = 2; j < 10; ++j) m = m << 8 | p[j];
  const double sign = p[0] & 0x80 ? -1 : 1;
  if (exp == 0x7FFF) return (m << 1) ? NAN : sign * INFINITY;
  if (m == 0) return sign * 0.0;
  int e = exp - 16383 - 63;
  while (!(m >> 63)) m <<= 1, --e;
  const int drop = std::max(11, -1074 - e);
  if (drop > 64) return sign * 0.0;
  const uint64_t q = drop == 64 ? 0 : m >> drop;
  const uint64_t rest = drop == 64 ? m : m & ((uint64_t(1) << drop) - 1);
  const uint64_t half = uint64_t(1) << (drop - 1);
  const uint64_t r = q + (rest > half || (rest == half && (q & 1)));
  return sign * std::ldexp(double(r), e + drop);
}

inline uint64_t be(const std::string& b, size_t at, unsigned len) {
  uint64_t v = 0;
  for (unsigned j = 0; j < len; ++j) v = v << 8 | uint8_t(b[at + j]);
  return v;
}

// The answer for an AIFF or AIFC file's bytes.
inline answer aifread(const std::string& b) {
  answer a;
  a.r = refused;
  const size_t n = b.size();
  const bool aifc = b.compare(8, 4, "AIFC") == 0;
  bool comm = false, ssnd = false;
  uint64_t frames = 0, dataat = 0, datalen = 0, chans = 0, c = 0;
  std::string type = "NONE";
  size_t p = 12;
  while (!(comm && ssnd) && n - p >= 8) {
    const std::string id = b.substr(p, 4);
    const uint64_t len = be(b, p + 4, 4), body = p + 8;
    const bool whole = n - body >= len;
    if (!ssnd && id == "SSND") {
      ssnd = true;
      dataat = body;
      datalen = 0;
      if (len >= 8 && n - body >= 8) {
        const uint64_t off = be(b, body, 4);
        dataat = body + 8 + off;
        datalen = len - 8 > off ? len - 8 - off : 0;
      }
      if (!whole) break;
    } else if (!comm && id == "COMM") {
      if (!whole) break;
      if (len < (aifc ? 22u : 18u)) return a;
      chans = be(b, body, 2);
      frames = be(b, body + 2, 4);
      const uint64_t bits = be(b, body + 6, 2);
      a.rate = ext80(reinterpret_cast<const unsigned char*>(b.data() + body + 8));
      if (aifc) type = b.substr(body + 18, 4);
      uint64_t top = 32;
      c = (bits + 7) / 8;
      if (type == "in24") c = 3, top = 24;
      if (type == "in32") c = 4, top = 32;
      if (type == "raw ") c = 1, top = 8;
      if (type == "fl32" || type == "FL32") c = 4, top = 32;
      if (type == "fl64" || type == "FL64") c = 8, top = 64;
      const bool known = type == "NONE" || type == "twos" || type == "sowt" || type == "in24" ||
                         type == "in32" || type == "raw " || type == "fl32" || type == "FL32" ||
                         type == "fl64" || type == "FL64";
      if (!known || chans == 0 || !(a.rate > 0 && a.rate < INFINITY) || bits < 1 || bits > top)
        return a;
      comm = true;
    } else if (!whole) {
      break;
    }
    p = size_t(body + len + (len & 1));
    if (p > n) break;
  }
  if (!comm) return a;
  a.r = records;
  if (!ssnd) return a;
  const uint64_t align = chans * c;
  const uint64_t have = dataat < n ? (std::min<uint64_t>(datalen, n - dataat)) / align : 0;
  const uint64_t count = std::min<uint64_t>(have, std::min<uint64_t>(frames, datalen / align));
  const bool isfloat = type[0] == 'f' || type[0] == 'F';
  for (uint64_t k = 0; k < count; ++k) {
    const size_t at = size_t(dataat + k * align);
    double v;
    if (isfloat && c == 4) {
      const uint32_t u = uint32_t(be(b, at, 4));
      float f;
      std::memcpy(&f, &u, 4);
      v = f;
    } else if (isfloat) {
      const uint64_t u = be(b, at, 8);
      std::memcpy(&v, &u, 8);
    } else if (type == "raw ") {
      v = (double(uint8_t(b[at])) - 128) / 128;
    } else {
      uint64_t u = 0;
      for (unsigned j = 0; j < c; ++j)
        u = u << 8 | uint8_t(b[at + (type == "sowt" ? c - 1 - j : j)]);
      const uint64_t half = uint64_t(1) << (8 * c - 1);
      const int64_t s = u >= half ? int64_t(u) - int64_t(2 * half) : int64_t(u);
      v = std::ldexp(double(s), -int(8 * c - 1));
    }
    if (std::isnan(v)) break;
    a.vals.push_back(v);
  }
  return a;
}

// A FLAC stream decoded whole by libFLAC: the first channel's samples of
// every frame before the first error.
struct flacrun {
  std::string s;
  size_t pos = 0;
  unsigned bits = 0;
  bool hurt = false;
  std::vector<double>* vals = nullptr;
};
inline FLAC__StreamDecoderReadStatus flread(const FLAC__StreamDecoder*, FLAC__byte* buf,
                                            size_t* bytes, void* c) {
  flacrun& r = *static_cast<flacrun*>(c);
  const size_t n = std::min(*bytes, r.s.size() - r.pos);
  std::memcpy(buf, r.s.data() + r.pos, n);
  r.pos += n;
  *bytes = n;
  return n ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE
           : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
inline FLAC__StreamDecoderWriteStatus flwrite(const FLAC__StreamDecoder*, const FLAC__Frame* f,
                                              const FLAC__int32* const buf[], void* c) {
  flacrun& r = *static_cast<flacrun*>(c);
  if (r.hurt) return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  for (uint32_t k = 0; k < f->header.blocksize; ++k)
    r.vals->push_back(std::ldexp(double(buf[0][k]), 1 - int(r.bits)));
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}
inline void flerror(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* c) {
  static_cast<flacrun*>(c)->hurt = true;
}
inline FLAC__StreamDecoderTellStatus flpos(const FLAC__StreamDecoder*, FLAC__uint64* at, void* c) {
  *at = static_cast<flacrun*>(c)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

// The answer for a FLAC stream that begins at byte at.
inline answer flacread(const std::string& b, size_t at) {
  answer a;
  const std::string s = b.substr(at);
  a.r = records;
  if (s.size() < 8) {
    a.damaged = true;
    return a;
  }
  if ((s[4] & 0x7F) != 0 || be(s, 5, 3) < 34) {
    a.r = refused;
    return a;
  }
  if (s.size() < 42) {
    a.damaged = true;
    return a;
  }
  const uint64_t rate = be(s, 18, 3) >> 4, bits = (be(s, 20, 2) >> 4 & 31) + 1;
  if (rate == 0 || bits < 4) {
    a.r = refused;
    return a;
  }
  a.rate = double(rate);
  flacrun r{s, 0, unsigned(bits), false, &a.vals};
  FLAC__StreamDecoder* d = FLAC__stream_decoder_new();
  if (FLAC__stream_decoder_init_stream(d, flread, nullptr, flpos, nullptr, nullptr, flwrite,
                                       nullptr, flerror, &r) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
    std::abort();
  // A block or frame at a time: where the file ends inside a frame's body
  // libFLAC ends without an error, the bytes past the last whole one left.
  FLAC__uint64 whole = 0;
  for (;;) {
    if (!FLAC__stream_decoder_process_single(d) || r.hurt) {
      a.damaged = true;
      break;
    }
    if (FLAC__stream_decoder_get_state(d) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      a.damaged = whole < r.pos;
      break;
    }
    if (!FLAC__stream_decoder_get_decode_position(d, &whole)) std::abort();
  }
  FLAC__stream_decoder_delete(d);
  return a;
}

// The answer for any file's bytes, by its first bytes as the program tells
// the kind of file.
inline answer read(const std::string& b) {
  answer a;
  const size_t n = b.size();
  auto starts = [&](const char* sig, size_t len) {
    return n >= len && b.compare(0, len, sig, len) == 0;
  };
  if (n >= 12 && b.compare(8, 4, "WAVE") == 0 &&
      (starts("RIFF", 4) || starts("RIFX", 4) || starts("RF64", 4) || starts("BW64", 4)))
    return wavread(b);
  if (n >= 12 && starts("FORM", 4)) {
    if (b.compare(8, 4, "AIFF") == 0 || b.compare(8, 4, "AIFC") == 0) return aifread(b);
    a.r = refused;
    return a;
  }
  if (starts("fLaC", 4)) return flacread(b, 0);
  if (starts("ID3", 3) && n >= 10 && uint8_t(b[3]) != 0xFF && uint8_t(b[4]) != 0xFF &&
      !((b[6] | b[7] | b[8] | b[9]) & 0x80)) {
    const uint64_t at = 10 +
                        (be(b, 6, 1) << 21 | be(b, 7, 1) << 14 | be(b, 8, 1) << 7 | be(b, 9, 1)) +
                        (b[5] & 0x10 ? 10 : 0);
    if (at + 4 <= n && b.compare(at, 4, "fLaC") == 0) return flacread(b, size_t(at));
    a.r = refused;
    return a;
  }
  const bool mpeg =
      n >= 2 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) >= 0xF0 && uint8_t(b[1]) <= 0xFD;
  bool other = false;
  for (const char* sig :
       {"OggS", ".snd", "caff", "\x1A\x45\xDF\xA3", "wvpk", "MAC ", "TTA1", "#!AMR", "MThd"})
    other = other || starts(sig, std::strlen(sig));
  if (other || (n >= 8 && b.compare(4, 4, "ftyp") == 0) || mpeg ||
      (n >= 16 && starts("riff", 4) &&
       b.compare(4, 12, "\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00", 12) == 0))
    a.r = refused;
  return a;
}

// An AIFF or AIFC file from the parameter bytes q[0..5] (q1 >> 6 is 2) and
// the samples' bytes body:
//   q0 bits 0-2 AIFF, or AIFC of NONE, sowt, in24, in32, raw, fl32, FL64;
//      bit 3 COMM a byte short; bit 4 SSND before COMM; bit 5 odd chunks
//      before and between; bit 6 an SSND offset of 3; bit 7 a chunk after
//   q1 bit 5: the bits a sample in place of the layout's own: integers
//      1 + q1 % 32 (in their bytes), the others 1 + q1 % 70
//   q2 channels 1 + q2 % 5; the rate 1 + (q2 >> 3) * 1000
//   q3, q4 a header byte changed: q4 xored into byte q3 % the header's size
//   q5 bits 0-6 bytes left off the data's end (its size says all of them);
//      bit 7 COMM's frames half of the data's
inline std::string aifmake(const unsigned char* q, const std::string& body) {
  static const char* const types[] = {"NONE", "NONE", "sowt", "in24",
                                      "in32", "raw ", "fl32", "FL64"};
  static const unsigned sizes[] = {2, 3, 2, 3, 4, 1, 4, 8};
  const unsigned t = q[0] & 7, chans = 1 + q[2] % 5;
  const bool aifc = t > 0;
  // Integers of 1 to 32 bits in the bytes they take; the other layouts'
  // containers are fixed, their bits outside the range at times.
  const unsigned bits = !(q[1] & 32) ? 8 * sizes[t] : t <= 2 ? 1 + (q[1] & 31) : 1 + q[1] % 70;
  const unsigned c = t <= 2 ? (bits + 7) / 8 : sizes[t];
  const unsigned rate = 1 + (q[2] >> 3) * 1000;
  auto chunk = [&](const char* id, const std::string& bd) {
    std::string s = std::string(id, 4) + field(bd.size(), 4, true) + bd;
    return bd.size() % 2 ? s + '\0' : s;
  };
  const size_t cut = q[5] & 127;
  const std::string data = body.substr(0, body.size() - (cut < body.size() ? cut : 0));
  const uint64_t frames = body.size() / (chans * c) / (q[5] & 128 ? 2 : 1);
  int x;
  const double f = std::frexp(double(rate), &x);
  std::string comm = field(chans, 2, true) + field(frames, 4, true) + field(bits, 2, true) +
                     field(uint64_t(16383 + x - 1), 2, true) +
                     field(uint64_t(std::ldexp(f, 64)), 8, true);
  if (aifc) comm += std::string(types[t], 4) + std::string("\0\0", 2);
  if (q[0] & 8) comm.pop_back();
  const unsigned off = q[0] & 64 ? 3 : 0;
  const std::string odd = q[0] & 32 ? chunk("ANNO", "odd") : "";
  const std::string ssndhead = "SSND" + field(8 + off + body.size(), 4, true) +
                               field(off, 4, true) + field(0, 4, true) + std::string(off, 'p');
  const std::string form = std::string("FORM") + field(0, 4, true) + (aifc ? "AIFC" : "AIFF");
  const bool first = q[0] & 16;  // SSND first: COMM after the samples
  std::string h = form + odd + (first ? "" : chunk("COMM", comm) + odd) + ssndhead;
  if (q[4]) h[q[3] % h.size()] ^= char(q[4]);
  std::string s = h + data;
  if (data.size() == body.size()) {
    s += std::string(body.size() % 2, '\0');
    if (first) s += odd + chunk("COMM", comm);
    if (q[0] & 128) s += chunk("COMT", "end");
  }
  return s;
}

struct flacout {
  std::string s;
  size_t pos = 0;
};
inline FLAC__StreamEncoderWriteStatus flput(const FLAC__StreamEncoder*, const FLAC__byte b[],
                                            size_t n, uint32_t, uint32_t, void* c) {
  flacout& o = *static_cast<flacout*>(c);
  if (o.pos + n > o.s.size()) o.s.resize(o.pos + n);
  std::memcpy(&o.s[o.pos], b, n);
  o.pos += n;
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
inline FLAC__StreamEncoderSeekStatus flseek(const FLAC__StreamEncoder*, FLAC__uint64 at, void* c) {
  static_cast<flacout*>(c)->pos = size_t(at);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}
inline FLAC__StreamEncoderTellStatus fltell(const FLAC__StreamEncoder*, FLAC__uint64* at, void* c) {
  *at = static_cast<flacout*>(c)->pos;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// A FLAC stream, made by libFLAC's encoder, from the parameter bytes
// q[0..5] (q1 >> 6 is 3) and the samples' bytes body (little-endian, of
// the bytes b bits take, sign-extended from b bits):
//   q0 bits 0-2 blocks of 16 << (q0 & 7) samples; bit 3 an ID3v2 tag in
//      front, bit 4 with a footer; bit 5 a PADDING block; bit 6 bytes after
//      the last frame; bit 7 STREAMINFO's total of 1
//   q1 the bits a sample: 4, 8, 12, 16, 20, 24 or 32 by q1 % 7
//   q2 channels 1 + q2 % 5; the rate 1 + (q2 >> 3) * 1000
//   q3, q4 damage: q4 xored into the byte at q3 / 256 of the stream
//   q5 bytes cut from the stream's end
inline std::string flacmake(const unsigned char* q, const std::string& body) {
  static const unsigned widths[] = {4, 8, 12, 16, 20, 24, 32};
  const unsigned bits = widths[(q[1] & 63) % 7], c = (bits + 7) / 8, chans = 1 + q[2] % 5;
  const unsigned rate = 1 + (q[2] >> 3) * 1000;
  std::vector<FLAC__int32> v;
  for (size_t at = 0; at + c <= body.size(); at += c) {
    uint64_t u = 0;
    for (unsigned j = 0; j < c; ++j) u |= uint64_t(uint8_t(body[at + j])) << (8 * j);
    const int64_t s = int64_t(u << (64 - bits)) >> (64 - bits);
    v.push_back(FLAC__int32(s));
  }
  v.resize(v.size() / chans * chans);
  flacout o;
  FLAC__StreamEncoder* e = FLAC__stream_encoder_new();
  FLAC__stream_encoder_set_channels(e, chans);
  FLAC__stream_encoder_set_bits_per_sample(e, bits);
  FLAC__stream_encoder_set_sample_rate(e, rate);
  FLAC__stream_encoder_set_blocksize(e, 16u << (q[0] & 7));
  FLAC__stream_encoder_set_streamable_subset(e, false);
  FLAC__stream_encoder_set_compression_level(e, 1 + q[2] % 8);
  FLAC__StreamMetadata* pad = nullptr;
  if (q[0] & 32) {
    pad = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    pad->length = 5;
    FLAC__stream_encoder_set_metadata(e, &pad, 1);
  }
  if (FLAC__stream_encoder_init_stream(e, flput, flseek, fltell, nullptr, &o) !=
          FLAC__STREAM_ENCODER_INIT_STATUS_OK ||
      (!v.empty() &&
       !FLAC__stream_encoder_process_interleaved(e, v.data(), unsigned(v.size() / chans))) ||
      !FLAC__stream_encoder_finish(e))
    std::abort();
  FLAC__stream_encoder_delete(e);
  if (pad) FLAC__metadata_object_delete(pad);
  std::string s = o.s;
  if (q[0] & 128) {
    s[21] = char(s[21] & 0xF0);
    s.replace(22, 4, std::string("\0\0\0\1", 4));
  }
  if (q[0] & 64) s += "after the frames";
  if (q[4]) s[size_t(q[3]) * s.size() / 256] ^= char(q[4]);
  s.resize(s.size() - std::min<size_t>(q[5], s.size()));
  if (q[0] & 8) {
    const bool foot = q[0] & 16;
    const std::string tag = std::string("ID3\x04\0", 5) + char(foot ? 0x10 : 0) +
                            std::string("\0\0\0\x05", 4) + "tag  ";
    s = tag + (foot ? std::string("3DI\x04\0\x10\0\0\0\x05", 10) : "") + s;
  }
  return s;
}

// A sound file of the kind q1 >> 6 picks: 0 or 1 WAV, 2 AIFF, 3 FLAC.
inline std::string make(const unsigned char* q, const std::string& body) {
  if (q[1] >> 6 == 2) return aifmake(q, body);
  if (q[1] >> 6 == 3) return flacmake(q, body);
  return wavmake(q, body);
}

}  // namespace snd
