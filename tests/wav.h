// SPDX-License-Identifier: MIT
// Sound files for the tests, written here from the layout alone (no part of
// the program's reader), with the text of the same records: each time the
// double k / rate and each amplitude written so that strtod gives the
// double and strtof the float it rounds to. table() is the set every target
// runs: each format and container, both byte orders, several channels,
// extensible, the chunks around, sizes cut short or left open, NaN and
// infinite samples, and every refusal.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace wav {

inline std::string field(uint64_t v, unsigned len, bool big) {
  std::string s(len, '\0');
  for (unsigned j = 0; j < len && j < 8; ++j) s[big ? len - 1 - j : j] = char(v >> (8 * j) & 0xFF);
  return s;
}

inline std::string chunk(const char* id, const std::string& body, bool big = false) {
  std::string s = std::string(id, 4) + field(body.size(), 4, big) + body;
  if (body.size() & 1) s += '\0';
  return s;
}

// A number as text that carries the value exactly for both conversions.
inline std::string exact(double v) {
  if (std::isinf(v)) return v > 0 ? "1e999" : "-1e999";
  static char b[2000];
  for (int p : {17, 25, 40, 60, 120, 800}) {
    std::snprintf(b, sizeof b, "%.*g", p, v);
    const double d = std::strtod(b, nullptr);
    const float f = std::strtof(b, nullptr), want = float(v);
    if (std::memcmp(&d, &v, 8) == 0 && std::memcmp(&f, &want, 4) == 0) return b;
  }
  std::abort();
}

struct file {
  const char* riff = "RIFF";  // RIFF, RIFX, RF64 or BW64
  unsigned tag = 1;           // 1 PCM, 3 float, 0xFFFE extensible (of sub)
  unsigned sub = 1;
  unsigned chans = 1, rate = 8000, bits = 16;
  long align = -1;      // block align; -1: chans x container
  long fmtsize = -1;    // the fmt chunk's size; -1: 16, or 40 when extensible
  std::string before;   // chunks before fmt
  std::string between;  // chunks between fmt and data
  std::string after;    // bytes after the data chunk
  bool open = false;    // data size FFFFFFFF (with a ds64 chunk in RF64)
  long ds64 = 28;       // the ds64 chunk's size, 0: none
  bool nofmt = false;   // no fmt chunk at all
  bool nodata = false;  // no data chunk (the walk ends)
  long cut = 0;         // bytes dropped from the data's end
  long chop = 0;        // bytes dropped from the file's end
  // First channel's samples: integers for PCM (the container's signed
  // value; one byte is u - 128), values for float.
  std::vector<int64_t> ints;
  std::vector<double> vals;

  bool big() const { return std::strcmp(riff, "RIFX") == 0; }
  unsigned c() const { return (bits + 7) / 8; }
  bool isfloat() const { return tag == 3 || (tag == 0xFFFE && sub == 3); }
  size_t frames() const { return isfloat() ? vals.size() : ints.size(); }

  std::string fmt() const {
    const bool b = big();
    std::string f = field(tag, 2, b) + field(chans, 2, b) + field(rate, 4, b) +
                    field(uint64_t(rate) * chans * c(), 4, b) +
                    field(align < 0 ? chans * c() : unsigned(align), 2, b) + field(bits, 2, b);
    if (tag == 0xFFFE) {
      f += field(22, 2, b) + field(bits, 2, b) + field(0, 4, b);
      f += field(sub, 4, b) + field(0, 2, b) + field(0x10, 2, b) +
           std::string("\x80\x00\x00\xAA\x00\x38\x9B\x71", 8);
    }
    const long size = fmtsize >= 0 ? fmtsize : tag == 0xFFFE ? 40 : 16;
    f.resize(size_t(size), '\0');
    return chunk("fmt ", f, b);
  }

  // One sample of channel ch in frame k (other channels hold other values).
  std::string sample(size_t k, unsigned ch) const {
    const bool b = big();
    if (isfloat()) {
      const double v = ch == 0 ? vals[k] : -0.25 * ch;
      if (bits == 32) {
        const float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return field(u, 4, b);
      }
      uint64_t u;
      std::memcpy(&u, &v, 8);
      return field(u, 8, b);
    }
    const int64_t s = ch == 0 ? ints[k] : int64_t(ch * 3 - 7);
    if (c() == 1) return field(uint64_t(s + 128), 1, b);
    return field(uint64_t(s), c(), b);
  }

  std::string bytes() const {
    const bool b = big();
    const bool wide = riff[1] == 'F' || riff[0] == 'B';
    std::string data;
    for (size_t k = 0; k < frames(); ++k)
      for (unsigned ch = 0; ch < chans; ++ch) data += sample(k, ch);
    data.resize(data.size() - size_t(cut));
    std::string s = std::string(riff, 4) + wav::field(0xFFFFFFFF, 4, b) + "WAVE";
    if (wide && open && ds64) {
      std::string ds = wav::field(0, 8, b) + wav::field(data.size(), 8, b) +
                       wav::field(frames(), 8, b) + wav::field(0, 4, b);
      ds.resize(size_t(ds64), '\0');
      s += chunk("ds64", ds, b);
    }
    s += before;
    if (!nofmt) s += fmt();
    s += between;
    if (!nodata) {
      s += "data" + wav::field(open ? 0xFFFFFFFF : data.size(), 4, b) + data;
      if (data.size() & 1 && !after.empty()) s += '\0';
    }
    s += after;
    return s.substr(0, s.size() - size_t(chop));
  }

  // The records the file holds, as text: frames up to the first NaN, a
  // partial frame dropped, the data clipped to the file's end.
  std::string text() const {
    if (nodata) return "";
    size_t have = frames() * chans * c() - size_t(cut);
    if (after.empty()) have -= size_t(chop) < have ? size_t(chop) : have;
    const size_t whole = have / (chans * c());
    std::string s;
    for (size_t k = 0; k < whole; ++k) {
      double v;
      if (isfloat()) {
        v = bits == 32 ? double(float(vals[k])) : vals[k];
        if (std::isnan(v)) break;
      } else {
        v = c() == 1 ? double(ints[k]) / 128 : std::ldexp(double(ints[k]), -int(8 * c() - 1));
      }
      s += exact(double(k) / rate) + " " + exact(v) + "\n";
    }
    return s;
  }
};

// A tone with the extremes of the container in it, n frames.
inline std::vector<int64_t> tone(unsigned c, size_t n) {
  std::vector<int64_t> v;
  const double full = std::ldexp(1.0, int(8 * c - 1));
  const int64_t top = c == 8 ? INT64_MAX : int64_t(full) - 1,
                low = c == 8 ? INT64_MIN : -int64_t(full);
  for (size_t k = 0; k < n; ++k) {
    const double x = std::sin(double(k) * 0.7) * 0.8 + std::sin(double(k) * 2.1) * 0.15;
    int64_t s = c == 8 ? int64_t(x * 9.2e18) : int64_t(std::llround(x * (full - 1)));
    if (k % 29 == 5) s = top;
    if (k % 31 == 7) s = low;
    if (c >= 4 && k % 13 == 3) s |= 1;  // odd low bits: a float rounds them
    // halfway between two floats: rounds to even
    if (c >= 4 && k % 19 == 2) s = (int64_t(1) << (8 * c - 2)) + (int64_t(1) << (8 * c - 26));
    v.push_back(s);
  }
  return v;
}

inline std::vector<double> tonef(size_t n) {
  std::vector<double> v;
  for (size_t k = 0; k < n; ++k) {
    double x = std::sin(double(k) * 0.9) * 1.5 + 1e-3 * std::cos(double(k) * 0.31);
    if (k % 17 == 4) x = -0.0;
    if (k % 23 == 9) x = std::ldexp(1.0, -140);  // below float's normal range
    v.push_back(x);
  }
  return v;
}

struct row {
  std::string name;
  file f;
  bool refused;    // "Unsupported sound file"
  long want = -1;  // the records it gives; -1: all its frames
};

inline std::vector<row> table() {
  std::vector<row> r;
  const size_t n = 96;
  auto pcm = [&](const char* riff, unsigned bits, unsigned chans = 1) {
    file f;
    f.riff = riff;
    f.bits = bits;
    f.chans = chans;
    f.ints = tone(f.c(), n);
    // 12 and 20 bits sit left-justified in their container
    if (bits % 8)
      for (auto& s : f.ints) s = s >> (8 * f.c() - bits) << (8 * f.c() - bits);
    return f;
  };
  auto flt = [&](const char* riff, unsigned bits, unsigned chans = 1) {
    file f;
    f.riff = riff;
    f.tag = 3;
    f.bits = bits;
    f.chans = chans;
    f.vals = tonef(n);
    return f;
  };
  for (const char* riff : {"RIFF", "RIFX"}) {
    const std::string o = riff;
    for (unsigned bits : {8u, 12u, 16u, 20u, 24u, 32u, 40u, 48u, 56u, 64u})
      r.push_back({o + " PCM, bits: " + std::to_string(bits), pcm(riff, bits), false});
    r.push_back({o + " float 32", flt(riff, 32), false});
    r.push_back({o + " float 64", flt(riff, 64), false});
    file e = pcm(riff, 24, 2);
    e.tag = 0xFFFE;
    r.push_back({o + " extensible PCM 24 bits, 2 channels", e, false});
    e = flt(riff, 64, 3);
    e.tag = 0xFFFE;
    e.sub = 3;
    r.push_back({o + " extensible float 64, 3 channels", e, false});
  }
  for (unsigned ch = 2; ch <= 5; ++ch)
    r.push_back(
        {std::to_string(ch).append(" channels of PCM 16 bits"), pcm("RIFF", 16, ch), false});
  r.push_back({"float 32, 5 channels", flt("RIFF", 32, 5), false});
  r.push_back({"PCM 8 bits, 3 channels", pcm("RIFF", 8, 3), false});

  file f = pcm("RIFF", 16);
  f.before = chunk("LIST", "INFOISFT\x05\0\0\0sox\0\0\0", false);
  f.between = chunk("fact", std::string("\x60\0\0\0", 4)) + chunk("JUNK", std::string(7, 'j'));
  r.push_back({"LIST before fmt, fact and an odd JUNK after", f, false});
  f = pcm("RIFX", 24);
  f.between = chunk("odd ", "abc", true);
  f.after = chunk("LIST", "tail", true);
  r.push_back({"RIFX: an odd chunk, a chunk after the data", f, false});
  f = pcm("RIFF", 24, 2);
  f.cut = 4;
  r.push_back({"data cut short mid-frame", f, false, 95});
  f = pcm("RIFF", 8);
  f.cut = 1;
  f.after = chunk("LIST", "xyz0");
  r.push_back({"odd data size and its pad, a chunk after", f, false, 95});
  f = pcm("RIFF", 16, 2);
  f.open = true;
  r.push_back({"RIFF data size FFFFFFFF: to the end", f, false});
  f = pcm("RIFF", 16, 2);
  f.open = true;
  f.cut = 3;
  r.push_back({"RIFF data size FFFFFFFF cut mid-frame", f, false, 95});
  for (const char* riff : {"RF64", "BW64"}) {
    f = pcm(riff, 24, 2);
    f.open = true;
    f.after = chunk("LIST", std::string(10, 'z'));  // read as data if ds64 were not used
    r.push_back({std::string(riff) + " with ds64", f, false});
  }
  f = pcm("RF64", 16);
  r.push_back({"RF64 with a 32-bit data size", f, false});
  f = pcm("RF64", 16);
  f.open = true;
  f.ds64 = 0;
  r.push_back({"RF64 data size FFFFFFFF without ds64: to the end", f, false});
  f = pcm("RF64", 16);
  f.open = true;
  f.ds64 = 12;
  r.push_back({"RF64 with a ds64 of 12 bytes: to the end", f, false});
  f = pcm("RIFF", 16);
  f.ints.resize(10);
  f.chop = 4;
  r.push_back({"32-bit data size past the file's end", f, false, 8});
  f = pcm("RIFF", 24, 2);
  {
    file g = pcm("RIFF", 8, 3);
    g.rate = 4000;
    f.before = g.fmt();
  }
  r.push_back({"two usable fmt chunks: the last counts", f, false});

  f = flt("RIFF", 32);
  f.vals[40] = NAN;
  r.push_back({"float 32: NaN ends the history", f, false, 40});
  f = flt("RIFX", 64);
  f.vals[0] = -NAN;
  r.push_back({"float 64: NaN first", f, false, 0});
  f = flt("RIFF", 64, 2);
  f.vals[10] = INFINITY;
  f.vals[50] = -INFINITY;
  f.vals[60] = 1e300;  // a float infinity in the segment pass
  r.push_back({"float 64: infinities", f, false});
  f = flt("RIFF", 32);
  f.vals[10] = INFINITY;
  r.push_back({"float 32: infinity", f, false});

  f = pcm("RIFF", 16);
  f.nodata = true;
  r.push_back({"fmt but no data: no records", f, false, 0});
  f = pcm("RIFF", 16);
  f.ints.clear();
  r.push_back({"empty data", f, false});

  auto refuse = [&](const std::string& what, file g) { r.push_back({what, g, true}); };
  f = pcm("RIFF", 16);
  f.nofmt = true;
  f.before = chunk("LIST", "INFO");
  refuse("data before any fmt", f);
  f.nodata = true;
  refuse("neither fmt nor data", f);
  f = pcm("RIFF", 16);
  f.fmtsize = 14;
  refuse("fmt of 14 bytes", f);
  for (unsigned tag : {2u, 6u, 7u, 0x11u}) {
    f = pcm("RIFF", 8);
    f.tag = tag;
    refuse("format " + std::to_string(tag), f);
  }
  f = pcm("RIFF", 16, 2);
  f.align = 6;
  refuse("block align that does not fit", f);
  f = pcm("RIFF", 16);
  f.chans = 0;
  f.align = 2;
  refuse("no channels", f);
  f = pcm("RIFF", 16);
  f.rate = 0;
  refuse("rate 0", f);
  f = pcm("RIFF", 16);
  f.bits = 72;
  f.align = 9;
  refuse("PCM of 9 bytes", f);
  f = flt("RIFF", 32);
  f.bits = 24;
  f.align = 3;
  refuse("float of 24 bits", f);
  f = pcm("RIFF", 16);
  f.bits = 0;
  f.align = 0;
  refuse("0 bits", f);
  f = pcm("RIFF", 16);
  f.tag = 0xFFFE;
  f.sub = 2;
  refuse("extensible of another sub-format", f);
  f = pcm("RIFF", 16);
  f.tag = 0xFFFE;
  f.fmtsize = 24;
  refuse("extensible fmt of 24 bytes", f);
  f = pcm("RIFF", 16);
  f.nodata = true;
  f.fmtsize = 18;
  f.chop = 1;  // the fmt chunk runs past the file's end
  refuse("fmt running past the end", f);
  return r;
}

}  // namespace wav
