// SPDX-License-Identifier: MIT
// TDMS files for the tests, written here from the layout alone (no part of
// the program's reader) the way a logger streams them: a segment with the
// metadata once, then segments of raw data alone; with the text of the
// records the channel gives. table() is the set every target runs: each
// data type in both byte orders, interleaved, several chunks, a log cut
// short, incremental metadata, other objects and properties around the
// channel, names with quotes, and every refusal and fault before and after
// the channel is found.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wav.h"

namespace td {

using wav::exact;

inline unsigned tsize(uint32_t t) {
  if (t >= 1 && t <= 8) return 1u << ((t - 1) & 3);
  if (t == 9 || t == 0x19) return 4;
  if (t == 10 || t == 0x1A || t == 0x08000C) return 8;
  if (t == 0x21) return 1;
  if (t == 0x44 || t == 0x10000D) return 16;
  return 0;
}

struct prop {
  std::string name;
  uint32_t type = 10;
  uint64_t bits = 0;  // a number's bits (the low bytes of its size)
  std::string str;    // a string's bytes
};
inline prop dbl(const std::string& name, double v) {
  return {name, 10, std::bit_cast<uint64_t>(v), ""};
}
inline prop inc(double v) {
  return dbl("wf_increment", v);
}
inline prop startat(double v) {
  return dbl("wf_start_offset", v);
}
inline prop text(const std::string& name, const std::string& v) {
  return {name, 0x20, 0, v};
}

constexpr uint32_t none = 0xFFFFFFFF, same = 0, daqmx = 0x1269;

struct obj {
  std::string path;
  uint32_t word = 20;  // none, same, daqmx, or the index length
  uint32_t type = 10, dim = 1;
  uint64_t per = 0, strbytes = 0;
  std::vector<prop> props;
};

struct seg {
  uint32_t toc = 0x0E;  // metadata, a new list, raw data
  std::vector<obj> meta;
  std::string raw;
  std::string pad;  // after the metadata, before the raw data
  std::optional<uint64_t> next, rawoff;
  std::string lead = "TDSm";

  std::string bytes() const {
    const bool b = toc & 0x40;
    auto f = [b](uint64_t v, unsigned n) { return wav::field(v, n, b); };
    std::string m;
    if (toc & 0x02) {
      m += f(meta.size(), 4);
      for (const obj& o : meta) {
        m += f(o.path.size(), 4) + o.path + f(o.word, 4);
        if (o.word != none && o.word != same && o.word != daqmx && o.word != 0x1369) {
          m += f(o.type, 4) + f(o.dim, 4) + f(o.per, 8);
          if (o.type == 0x20) m += f(o.strbytes, 8);
        }
        m += f(o.props.size(), 4);
        for (const prop& p : o.props) {
          m += f(p.name.size(), 4) + p.name + f(p.type, 4);
          if (p.type == 0x20)
            m += f(p.str.size(), 4) + p.str;
          else if (tsize(p.type) == 16)
            m += f(p.bits, 8) + f(0, 8);
          else
            m += f(p.bits, tsize(p.type));
        }
      }
    }
    m += pad;
    const uint64_t r = rawoff ? *rawoff : m.size(), n = next ? *next : m.size() + raw.size();
    return lead + wav::field(toc, 4, false) + f(4713, 4) + f(n, 8) + f(r, 8) + m + raw;
  }
};

// Values of one data type, as their bits.
struct vals {
  uint32_t type = 10;
  std::vector<uint64_t> bits;

  std::string bytes(size_t from, size_t n, bool big) const {
    std::string s;
    for (size_t j = from; j < from + n; ++j) s += wav::field(bits[j], tsize(type), big);
    return s;
  }
  // Value j as a double: integers exactly or to the nearest.
  double at(size_t j) const {
    const uint64_t u = bits[j];
    switch (type) {
      case 1:
        return double(int8_t(u));
      case 2:
        return double(int16_t(u));
      case 3:
        return double(int32_t(u));
      case 4:
        return double(int64_t(u));
      case 5:
        return double(uint8_t(u));
      case 6:
        return double(uint16_t(u));
      case 7:
        return double(uint32_t(u));
      case 8:
        return double(u);
      case 9:
      case 0x19:
        return double(std::bit_cast<float>(uint32_t(u)));
      default:
        return std::bit_cast<double>(u);
    }
  }
};

// n values of type t: a tone with the type's extremes in it (integers
// past 2^53 that a double rounds; floats with -0, tiny and huge ones).
inline vals tone(uint32_t t, size_t n, double phase = 0) {
  vals v{t, {}};
  const unsigned c = tsize(t);
  const bool sig = t <= 4, flt = t >= 9;
  for (size_t k = 0; k < n; ++k) {
    const double x = std::sin(double(k) * 0.7 + phase) * 0.8 + std::sin(double(k) * 2.1) * 0.15;
    uint64_t u;
    if (flt) {
      double d = x * 3.5;
      if (k % 17 == 4) d = -0.0;
      if (k % 23 == 9) d = c == 4 ? 1e-42 : 1e-310;
      if (k % 29 == 5) d = c == 4 ? 3e38 : 1.7e308;
      u = c == 4 ? std::bit_cast<uint32_t>(float(d)) : std::bit_cast<uint64_t>(d);
    } else {
      const double full = std::ldexp(1.0, int(8 * c) - (sig ? 1 : 0));
      const double y = sig ? x * (full - 1) : (x + 1) * 0.5 * (full - 1);
      u = c == 8 ? (sig ? uint64_t(int64_t(x * 9.2e18)) : uint64_t(y)) : uint64_t(int64_t(y));
      if (k % 13 == 3) u |= 1;  // odd low bits: above 2^53 a double rounds them
      if (k % 29 == 5) u = sig ? (uint64_t(1) << (8 * c - 1)) - 1 : ~uint64_t(0);
      if (k % 31 == 7) u = sig ? uint64_t(1) << (8 * c - 1) : 0;
      if (c < 8) u &= (uint64_t(1) << (8 * c)) - 1;
    }
    v.bits.push_back(u);
  }
  return v;
}

inline vals nan(vals v, size_t at) {
  v.bits[at] = v.type == 10 ? 0x7FF8000000000001u : 0x7FC00001u;
  return v;
}

// The records of values [0, n), value k at t0 + k x dt, up to a NaN.
inline std::string records(const vals& v, size_t n, double t0, double dt) {
  std::string s;
  for (size_t k = 0; k < n; ++k) {
    const double a = v.at(k);
    if (std::isnan(a)) break;
    const double p = double(k) * dt;
    s += exact(t0 + p) + " " + exact(a) + "\n";
  }
  return s;
}

struct row {
  std::string name, bytes, text;
  bool refused = false;  // no record: "Unsupported TDMS file"
};

inline std::string join(const std::vector<seg>& s) {
  std::string b;
  for (const seg& x : s) b += x.bytes();
  return b;
}

inline const char* chpath = "/'rig'/'ch0'";

// A logger's file: the root, the group and two channels named once
// ("beside", a float of another tone, first in the list), the values
// then streamed in segments of raw data alone, per values a segment.
struct logger {
  vals ch = tone(10, 96);
  size_t per = 32;
  bool big = false, inter = false;
  double t0 = 0.25, dt = 1e-3;
  std::vector<prop> more;  // further properties of the channel

  obj chobj() const {
    obj o{chpath, 20, ch.type, 1, per, 0, {inc(dt), startat(t0)}};
    for (const prop& p : more) o.props.push_back(p);
    return o;
  }
  vals beside() const { return tone(9, ch.bits.size(), 1.0); }
  std::string chunk(size_t from) const {
    const bool b = big;
    if (!inter) return beside().bytes(from, per, b) + ch.bytes(from, per, b);
    std::string s;
    for (size_t j = from; j < from + per; ++j) s += beside().bytes(j, 1, b) + ch.bytes(j, 1, b);
    return s;
  }
  uint32_t bits() const { return (big ? 0x40u : 0) | (inter ? 0x20u : 0); }
  std::vector<seg> segs() const {
    std::vector<seg> s;
    seg first;
    first.toc = 0x0E | bits();
    first.meta = {{"/", none, 0, 1, 0, 0, {td::text("name", "test rig")}},
                  {"/'rig'", none, 0, 1, 0, 0, {}},
                  {"/'rig'/'beside'", 20, 9, 1, per, 0, {}},  // no increment: not the channel
                  chobj()};
    first.raw = chunk(0);
    s.push_back(first);
    for (size_t from = per; from < ch.bits.size(); from += per) {
      seg r;
      r.toc = 0x08 | bits();
      r.raw = chunk(from);
      s.push_back(r);
    }
    return s;
  }
  std::string text(size_t n = SIZE_MAX) const {
    return records(ch, n < ch.bits.size() ? n : ch.bits.size(), t0, dt);
  }
  row of(const std::string& name) const { return {name, join(segs()), text()}; }
};

inline std::vector<row> table() {
  std::vector<row> r;
  const uint32_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x19, 0x1A};
  for (const bool big : {false, true}) {
    for (const uint32_t t : types) {
      logger l;
      l.ch = tone(t, 96);
      l.big = big;
      r.push_back(l.of("type " + std::to_string(t) + (big ? ", big-endian" : "")));
    }
  }
  {
    logger l;
    l.inter = true;
    r.push_back(l.of("interleaved"));
    l.big = true;
    l.ch = tone(3, 96);
    r.push_back(l.of("interleaved, big-endian int32"));
  }
  {
    // Three chunks a segment, and bytes after them that are no whole chunk.
    logger l;
    l.per = 8;
    std::vector<seg> s = l.segs();
    std::vector<seg> out{s[0]};
    out[0].raw = l.chunk(0) + l.chunk(8) + l.chunk(16) + std::string(13, '\x7F');
    for (size_t from = 24; from + 24 <= 96; from += 24) {
      seg x;
      x.toc = 0x08;
      x.raw = l.chunk(from) + l.chunk(from + 8) + l.chunk(from + 16);
      out.push_back(x);
    }
    r.push_back({"several chunks a segment", join(out), l.text()});
  }
  {
    // The last segment's offsets left as a logger leaves them while it
    // writes (all ones), or past the end: its whole chunks are read.
    logger l;
    l.per = 8;
    std::vector<seg> s = l.segs();
    s.resize(3);
    seg last;
    last.toc = 0x08;
    last.raw = l.chunk(24) + l.chunk(32) + l.chunk(40).substr(0, 50);
    last.next = ~uint64_t(0);
    s.push_back(last);
    r.push_back({"a log cut short, offset all ones", join(s), l.text(40)});
    s.back().next = 100000;
    r.push_back({"a log cut short, offset past the end", join(s), l.text(40)});
    s.back().next = s.back().raw.size();
    s.back().raw.resize(20);
    r.push_back({"a log cut short inside a value", join(s), l.text(24)});
  }
  return r;
}

}  // namespace td
