// SPDX-License-Identifier: MIT
// AIFF and AIFC files for the tests, written here from the layout alone (no
// part of the program's reader), with the text of the same records. table()
// is the set every target runs: each layout and both byte orders, 1 to 5
// channels, the chunks in either order, offsets, frame counts and data cut
// short, odd sizes, rates of more bits than a double holds, and every
// refusal.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sounds.h"
#include "wav.h"

namespace aif {

inline std::string be(uint64_t v, unsigned len) {
  return wav::field(v, len, true);
}

inline std::string chunk(const char* id, const std::string& body) {
  return wav::chunk(id, body, true);
}

// The 80-bit extended form of m x 2^e (m's top bit set, or m 0).
inline std::string ext(uint64_t m, int e, bool neg = false) {
  const unsigned exp = m == 0 ? 0 : unsigned(e + 63 + 16383);
  return be((neg ? 0x8000 : 0) | exp, 2) + be(m, 8);
}

// A positive double as an extended number (exact).
inline std::string ext(double r) {
  int x;
  const double f = std::frexp(r, &x);  // r = f 2^x, f in [0.5, 1)
  return ext(uint64_t(std::ldexp(f, 64)), x - 64);
}

// m x 2^e rounded to the nearest double by its top 53 bits and the 11
// below them (m's top bit set), ties to even.
inline double nearest(uint64_t m, int e) {
  uint64_t q = m >> 11;
  const uint64_t r = m & 0x7FF;
  if (r > 0x400 || (r == 0x400 && (q & 1))) ++q;
  return std::ldexp(double(q), e + 11);
}

struct file {
  const char* form = "AIFF";  // AIFF or AIFC
  const char* type = "NONE";  // AIFC's compression type
  unsigned chans = 1, bits = 16;
  double rate = 8000;
  std::string rate80;      // the rate's 10 bytes where given (rate its value)
  long commsize = -1;      // COMM's size; -1: 18, or 22 in AIFC
  long frames = -1;        // COMM's frames; -1: the samples'
  unsigned offset = 0;     // SSND's offset (bytes of pad before the samples)
  bool badoffset = false;  // an offset past the SSND's end (no pad written)
  bool ssndfirst = false;  // SSND before COMM
  bool nocomm = false, nossnd = false;
  std::string before, between, after;  // chunks before the first, between, after
  long cut = 0;                        // bytes dropped from the data's end (the SSND's size too)
  long chop = 0;                       // bytes dropped from the file's end
  std::vector<int64_t> ints;           // the first channel's samples, the container's signed value
  std::vector<double> vals;            // or floats

  bool aifc() const { return std::strcmp(form, "AIFC") == 0; }
  bool is(const char* t) const { return aifc() && std::strcmp(type, t) == 0; }
  bool isfloat() const { return is("fl32") || is("FL32") || is("fl64") || is("FL64"); }
  unsigned c() const {
    if (is("in24")) return 3;
    if (is("in32") || is("fl32") || is("FL32")) return 4;
    if (is("fl64") || is("FL64")) return 8;
    if (is("raw ")) return 1;
    return (bits + 7) / 8;
  }
  size_t count() const { return isfloat() ? vals.size() : ints.size(); }

  std::string sample(size_t k, unsigned ch) const {
    if (isfloat()) {
      const double v = ch == 0 ? vals[k] : -0.25 * ch;
      if (c() == 4) {
        const float f = float(v);
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return be(u, 4);
      }
      uint64_t u;
      std::memcpy(&u, &v, 8);
      return be(u, 8);
    }
    const int64_t s = ch == 0 ? ints[k] : int64_t(ch * 3 - 7);
    if (is("raw ")) return be(uint64_t(s + 128), 1);
    return wav::field(uint64_t(s), c(), !is("sowt"));
  }

  std::string comm() const {
    std::string b = be(chans, 2) + be(frames >= 0 ? uint64_t(frames) : count(), 4) + be(bits, 2) +
                    (rate80.empty() ? ext(rate) : rate80);
    if (aifc()) b += std::string(type, 4) + std::string("\x09not noted", 10);  // its name
    b.resize(size_t(commsize >= 0 ? commsize : aifc() ? long(b.size()) : 18), '\0');
    return chunk("COMM", b);
  }

  std::string data() const {
    std::string d;
    for (size_t k = 0; k < count(); ++k)
      for (unsigned ch = 0; ch < chans; ++ch) d += sample(k, ch);
    d.resize(d.size() - size_t(cut));
    return d;
  }

  std::string bytes() const {
    const std::string ssnd = chunk("SSND", be(badoffset ? 0xFFFFFF00 : offset, 4) + be(0, 4) +
                                               std::string(badoffset ? 0 : offset, 'p') + data());
    std::string s = "FORM" + be(0, 4) + form + before;
    if (ssndfirst && !nossnd) s += ssnd + between;
    if (!nocomm) s += comm();
    if (!ssndfirst && !nossnd) s += between + ssnd;
    s += after;
    return s.substr(0, s.size() - size_t(chop));
  }

  // The records as text: COMM's frames or the whole frames the data holds
  // (in the file), up to the first NaN.
  std::string text() const {
    if (nossnd || badoffset) return "";
    const size_t held = (count() * chans * c() - size_t(cut)) / (chans * c());
    size_t n = frames >= 0 && size_t(frames) < held ? size_t(frames) : held;
    if (!ssndfirst && after.empty() && chop > 0) {
      const size_t lost = (size_t(chop) + chans * c() - 1) / (chans * c());  // frames touched
      n = n > held - lost ? held - lost : n;
    }
    std::string s;
    for (size_t k = 0; k < n; ++k) {
      double v;
      if (isfloat()) {
        v = c() == 4 ? double(float(vals[k])) : vals[k];
        if (std::isnan(v)) break;
      } else {
        v = std::ldexp(double(ints[k]), -int(8 * c() - 1));
      }
      s += wav::exact(double(k) / rate) + " " + wav::exact(v) + "\n";
    }
    return s;
  }

  snd::row row(const std::string& name) const { return {name, bytes(), text(), snd::clean}; }
  snd::row refusal(const std::string& name) const { return {name, bytes(), "", snd::refused}; }
};

inline std::vector<snd::row> table() {
  std::vector<snd::row> r;
  const size_t n = 96;
  auto pcm = [&](const char* form, const char* type, unsigned bits, unsigned chans = 1) {
    file f;
    f.form = form;
    f.type = type;
    f.bits = bits;
    f.chans = chans;
    f.ints = wav::tone(f.c(), n);
    // samples of fewer bits sit left-justified in their container
    if (bits < 8 * f.c())
      for (auto& s : f.ints) s = s >> (8 * f.c() - bits) << (8 * f.c() - bits);
    return f;
  };
  auto flt = [&](const char* type, unsigned chans = 1) {
    file f;
    f.form = "AIFC";
    f.type = type;
    f.bits = type[2] == '3' ? 32 : 64;
    f.chans = chans;
    f.vals = wav::tonef(n);
    return f;
  };
  for (unsigned bits : {1u, 8u, 12u, 16u, 20u, 24u, 32u})
    r.push_back(pcm("AIFF", "NONE", bits).row("AIFF, bits: " + std::to_string(bits)));
  for (const char* t : {"NONE", "twos", "sowt"})
    for (unsigned bits : {8u, 16u, 24u, 32u})
      r.push_back(
          pcm("AIFC", t, bits).row(std::string("AIFC ") + t + ", bits: " + std::to_string(bits)));
  r.push_back(pcm("AIFC", "sowt", 12).row("AIFC sowt, 12 bits"));
  r.push_back(pcm("AIFC", "in24", 24).row("AIFC in24"));
  r.push_back(pcm("AIFC", "in32", 32).row("AIFC in32"));
  r.push_back(pcm("AIFC", "in24", 20).row("AIFC in24 of 20 bits"));
  r.push_back(pcm("AIFC", "raw ", 8).row("AIFC raw"));
  r.push_back(pcm("AIFC", "raw ", 8, 2).row("AIFC raw, 2 channels"));
  for (const char* t : {"fl32", "FL32", "fl64", "FL64"})
    r.push_back(flt(t).row(std::string("AIFC ") + t));
  for (unsigned ch = 2; ch <= 5; ++ch)
    r.push_back(pcm("AIFF", "NONE", 16, ch).row(std::to_string(ch) + " channels of 16 bits"));
  r.push_back(pcm("AIFC", "sowt", 24, 3).row("sowt 24 bits, 3 channels"));
  r.push_back(flt("fl64", 5).row("fl64, 5 channels"));
  r.push_back(pcm("AIFF", "NONE", 8, 4).row("8 bits, 4 channels"));

  file f = pcm("AIFF", "NONE", 16, 2);
  f.ssndfirst = true;
  r.push_back(f.row("SSND before COMM"));
  f.between = chunk("ANNO", "odd");
  f.before = chunk("MARK", std::string(2, '\0'));
  r.push_back(f.row("SSND first, an odd chunk between"));
  f = pcm("AIFC", "sowt", 16);
  f.offset = 5;
  r.push_back(f.row("SSND offset 5"));
  f = pcm("AIFF", "NONE", 24, 2);
  f.frames = 40;
  r.push_back(f.row("COMM's frames fewer than the data"));
  f.frames = 0;
  r.push_back(f.row("COMM's frames 0"));
  f = pcm("AIFF", "NONE", 24, 2);
  f.cut = 4;
  f.after = chunk("ANNO", "after");
  r.push_back(f.row("data cut mid-frame, a chunk after"));
  f = pcm("AIFF", "NONE", 16, 3);
  f.chop = 7;
  r.push_back(f.row("the file cut short mid-frame"));
  f = pcm("AIFF", "NONE", 8);
  f.cut = 1;
  f.after = chunk("COMT", "x");
  f.before = chunk("NAME", "abc") + chunk("AUTH", "");
  r.push_back(f.row("odd SSND and chunks, pad bytes"));
  f = pcm("AIFF", "NONE", 16);
  f.after = chunk("COMM", be(2, 2) + be(3, 4) + be(8, 2) + ext(1000.0)) +
            chunk("SSND", std::string(20, '\x11'));
  r.push_back(f.row("a second COMM and SSND do not count"));
  f = pcm("AIFC", "NONE", 16);
  f.commsize = 40;  // longer than its fields
  r.push_back(f.row("COMM longer than its fields"));

  // Rates of 64 bits: the nearest double, ties to even.
  const uint64_t m44 = uint64_t(44100) << 48;
  for (uint64_t low :
       {uint64_t(0x401), uint64_t(0x400), uint64_t(0xC00), uint64_t(0x3FF), uint64_t(0x7FF)}) {
    f = pcm("AIFF", "NONE", 16);
    f.rate80 = ext(m44 | low, -48);
    f.rate = nearest(m44 | low, -48);
    char name[64];
    std::snprintf(name, sizeof name, "rate 44100 + %#llx x 2^-48", (unsigned long long)low);
    r.push_back(f.row(name));
  }
  f = pcm("AIFF", "NONE", 16);
  f.rate = 1.0 / 3;
  f.rate80 = ext(0xAAAAAAAAAAAAAAABull, -65);
  f.rate = nearest(0xAAAAAAAAAAAAAAABull, -65);
  r.push_back(f.row("rate 1/3 to 64 bits"));
  f.rate80 = ext(0x8000000000000000ull, -63 + 1000);
  f.rate = std::ldexp(1.0, 1000);
  r.push_back(f.row("rate 2^1000"));

  f = flt("fl32");
  f.vals[40] = NAN;
  r.push_back(f.row("fl32: NaN ends the history"));
  f = flt("FL64", 2);
  f.vals[0] = -NAN;
  r.push_back(f.row("FL64: NaN first"));
  f = flt("fl64");
  f.vals[10] = INFINITY;
  f.vals[20] = 1e300;  // a float infinity in the segment pass
  r.push_back(f.row("fl64: infinities"));

  f = pcm("AIFF", "NONE", 16);
  f.nossnd = true;
  r.push_back(f.row("COMM without SSND: no records"));
  f = pcm("AIFF", "NONE", 16);
  f.ints.clear();
  r.push_back(f.row("empty SSND"));
  f = pcm("AIFF", "NONE", 16);
  f.badoffset = true;
  r.push_back(f.row("SSND offset past its end"));

  auto no = [&](const std::string& what, const file& g) { r.push_back(g.refusal(what)); };
  f = pcm("AIFF", "NONE", 16);
  f.commsize = 17;
  no("AIFF COMM of 17 bytes", f);
  f = pcm("AIFC", "NONE", 16);
  f.commsize = 21;
  no("AIFC COMM of 21 bytes", f);
  f = pcm("AIFF", "NONE", 16);
  f.chans = 0;
  no("no channels", f);
  for (const auto& [what, bytes] : std::vector<std::pair<std::string, std::string>>{
           {"rate 0", ext(0, 0)},
           {"rate -8000", ext(0xFA00000000000000ull, -51, true)},
           {"rate infinite", be(0x7FFF, 2) + be(0x8000000000000000ull, 8)},
           {"rate NaN", be(0x7FFF, 2) + be(0xC000000000000000ull, 8)},
           {"rate past a double's range", ext(0x8000000000000000ull, -63 + 1024)}}) {
    f = pcm("AIFF", "NONE", 16);
    f.rate80 = bytes;
    no(what, f);
  }
  for (const auto& [type, bits] : std::vector<std::pair<const char*, unsigned>>{{"NONE", 0},
                                                                                {"NONE", 33},
                                                                                {"twos", 40},
                                                                                {"sowt", 0},
                                                                                {"raw ", 9},
                                                                                {"in24", 25},
                                                                                {"in32", 0},
                                                                                {"fl32", 33},
                                                                                {"fl64", 65}}) {
    f = pcm("AIFC", type, 16);
    f.bits = bits;
    no(std::string("AIFC ") + type + " of " + std::to_string(bits) + " bits", f);
  }
  f = pcm("AIFF", "NONE", 16);
  f.bits = 33;
  no("AIFF of 33 bits", f);
  for (const char* t :
       {"ulaw", "alaw", "ULAW", "ima4", "MAC3", "MAC6", "GSM ", "Qclp", "sdx2", "none"}) {
    f = pcm("AIFC", t, 16);
    no(std::string("AIFC ") + t, f);
  }
  f = pcm("AIFF", "NONE", 16);
  f.nocomm = true;
  no("no COMM", f);
  f.before = chunk("ANNO", "x");
  f.nossnd = true;
  no("neither COMM nor SSND", f);
  f = pcm("AIFF", "NONE", 16);
  f.ssndfirst = true;
  f.chop = 20;  // the COMM after it runs past the file's end
  no("COMM running past the end", f);
  f = pcm("AIFF", "NONE", 16);
  f.nossnd = true;
  f.nocomm = true;
  f.after = chunk("ANNO", std::string(40, 'a'));
  f.chop = 10;
  no("a chunk running past the end before any COMM", f);
  f = pcm("AIFF", "NONE", 16);
  f.ssndfirst = true;
  f.nocomm = true;
  no("SSND without COMM", f);
  return r;
}

}  // namespace aif
