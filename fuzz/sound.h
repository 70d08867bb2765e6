// SPDX-License-Identifier: MIT
// Sound files for the whole-run fuzz target: one made from a few parameter
// bytes (kind, format, container, channels, chunks around, open or short
// sizes, a changed header byte) around the input's bytes as its samples,
// and the records any file's bytes hold, worked out here over the whole
// file at once, apart from the program's block reader.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace snd {

enum result { notsound, records, refused };
struct answer {
  result r = notsound;
  double rate = 0;
  std::vector<double> vals;  // the first channel's samples, up to a NaN
};

// The answer for a file's bytes.
inline answer read(const std::string& b) {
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
inline std::string make(const unsigned char* q, const std::string& body) {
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

}  // namespace snd
