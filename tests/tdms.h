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

using namespace std::string_literals;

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

// An object named with an index word that takes no index.
inline obj named(const std::string& path, uint32_t word) {
  return {path, word, 0, 1, 0, 0, {}};
}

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

// The records of values [from, from + n), the first at t0 and value k
// after it at t0 + k x dt, up to a NaN.
inline std::string records(const vals& v, size_t n, double t0, double dt, size_t from = 0) {
  std::string s;
  for (size_t k = 0; k < n; ++k) {
    const double a = v.at(from + k);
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
  // The float channel beside it, made once for the length of ch.
  const vals& beside() const {
    if (side.bits.size() != ch.bits.size()) side = tone(9, ch.bits.size(), 1.0);
    return side;
  }
  mutable vals side;
  std::string chunk(size_t from) const {
    const bool b = big;
    if (!inter) return beside().bytes(from, per, b) + ch.bytes(from, per, b);
    std::string s;
    const vals& v = beside();
    for (size_t j = from; j < from + per; ++j) s += v.bytes(j, 1, b) + ch.bytes(j, 1, b);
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

inline void incremental(std::vector<row>& r);
inline void around(std::vector<row>& r);
inline void times(std::vector<row>& r);
inline void faults(std::vector<row>& r);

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
  incremental(r);
  around(r);
  times(r);
  faults(r);
  return r;
}

// Segments of later metadata: index words 00000000 and FFFFFFFF, objects
// appended, new lists without the channel and with it again.
inline void incremental(std::vector<row>& r) {
  const vals b = tone(9, 400, 1.0), c = tone(10, 400);
  const double t0 = 0.25, dt = 1e-3;
  auto first = [&](size_t per) {
    seg s;
    s.meta = {{"/", none, 0, 1, 0, 0, {}},
              {"/'rig'/'beside'", 20, 9, 1, per, 0, {}},
              {chpath, 20, 10, 1, per, 0, {inc(dt), startat(t0)}}};
    s.raw = b.bytes(0, per, false) + c.bytes(0, per, false);
    return s;
  };
  auto data = [](uint32_t toc, std::vector<obj> meta, std::string raw) {
    seg s;
    s.toc = toc;
    s.meta = std::move(meta);
    s.raw = std::move(raw);
    return s;
  };
  const obj chsame = named(chpath, same), chnone = named(chpath, none),
            bsame = named("/'rig'/'beside'", same);
  {
    // FFFFFFFF: no values here, nor in a segment that does not name it;
    // 00000000 takes its index again.
    std::vector<seg> s{first(8)};
    // (Three chunks of the other channel alone, which would be one of both.)
    s.push_back(data(0x0A, {chnone}, b.bytes(8, 24, false)));
    s.push_back(data(0x08, {}, b.bytes(32, 24, false)));
    s.push_back(data(0x0A, {chsame}, b.bytes(56, 8, false) + c.bytes(8, 8, false)));
    s.push_back(data(0x08, {}, b.bytes(64, 8, false) + c.bytes(16, 8, false)));
    r.push_back({"index words FFFFFFFF, none, then 00000000", join(s), records(c, 24, t0, dt)});
  }
  {
    // An object appended after the channel: two chunks a segment then hold it.
    const vals l = tone(3, 400, 2.0);
    std::vector<seg> s{first(8)};
    obj late{"/'rig'/'late'", 20, 3, 1, 5, 0, {inc(1)}};
    s.push_back(data(0x0A, {late},
                     b.bytes(8, 8, false) + c.bytes(8, 8, false) + l.bytes(0, 5, false) +
                         b.bytes(16, 8, false) + c.bytes(16, 8, false) + l.bytes(5, 5, false)));
    s.push_back(data(0x08, {},
                     b.bytes(24, 8, false) + c.bytes(24, 8, false) + l.bytes(10, 5, false) +
                         b.bytes(32, 8, false) + c.bytes(32, 8, false) + l.bytes(15, 5, false)));
    r.push_back({"an object appended", join(s), records(c, 40, t0, dt)});
    // The same object given by a new list before the channel, which then
    // takes its index with 00000000.
    s.resize(1);
    s.push_back(data(0x0E, {late, chsame},
                     l.bytes(0, 5, false) + c.bytes(8, 8, false) + l.bytes(5, 5, false) +
                         c.bytes(16, 8, false)));
    s.push_back(data(0x08, {}, l.bytes(10, 5, false) + c.bytes(24, 8, false)));
    r.push_back({"a new list, the channel with 00000000", join(s), records(c, 32, t0, dt)});
    // A new list without the channel: none of its values until it is
    // listed again.
    s.resize(1);
    s.push_back(data(0x0E, {bsame}, b.bytes(8, 8, false)));
    s.push_back(data(0x08, {}, b.bytes(16, 8, false)));
    s.push_back(data(0x0A, {chsame}, b.bytes(24, 8, false) + c.bytes(8, 8, false)));
    r.push_back(
        {"a new list without the channel, then it appended", join(s), records(c, 16, t0, dt)});
  }
  {
    // Metadata with no raw data, and a segment that changes the values
    // per chunk.
    std::vector<seg> s{first(8)};
    s.push_back(data(0x02, {{"/'rig'", none, 0, 1, 0, 0, {text("note", "x")}}}, ""));
    s.push_back(
        data(0x0A, {{chpath, 20, 10, 1, 3, 0, {}}}, b.bytes(8, 8, false) + c.bytes(8, 3, false)));
    s.push_back(data(0x08, {}, b.bytes(16, 8, false) + c.bytes(11, 3, false)));
    r.push_back({"metadata alone, values per chunk changed", join(s), records(c, 14, t0, dt)});
  }
}

// Objects and properties of every type around the channel, paths that
// are not a channel's, and names with quotes.
inline void around(std::vector<row>& r) {
  const vals c = tone(2, 400);
  const double t0 = -3, dt = 0.5;
  {
    std::vector<prop> props{inc(dt), startat(t0)};
    const uint32_t ptypes[] = {1, 2,  3,    4,    5,    6,    7,        8,
                               9, 10, 0x19, 0x1A, 0x21, 0x44, 0x08000C, 0x10000D};
    for (uint32_t t : ptypes) props.push_back({"p" + std::to_string(t), t, 0x0123456789ABCDEF, ""});
    props.push_back(text("unit_string", "Pa"));
    props.push_back(text("", ""));
    seg s;
    s.meta = {{"/", none, 0, 1, 0, 0, {text("name", std::string(300, 'n'))}},
              {"/'rig'/'label'", 28, 0x20, 1, 2, 7, {}},
              {"/'rig'/'when'", 20, 0x44, 1, 3, 0, {inc(1)}},
              {"/'rig'/'ok'", 20, 0x21, 1, 1, 0, {inc(1)}},
              {"/'rig'/'z8'", 20, 0x08000C, 1, 2, 0, {inc(1)}},
              {"/'rig'/'z16'", 20, 0x10000D, 1, 1, 0, {inc(1)}},
              {chpath, 20, 2, 1, 4, 0, props}};
    const std::string other = "ab\0cdef"s + std::string(48 + 1 + 16 + 16, '\x33');
    s.raw = other + c.bytes(0, 4, false) + other + c.bytes(4, 4, false);
    seg t;
    t.toc = 0x08;
    t.raw = other + c.bytes(8, 4, false) + other + c.bytes(12, 4, false) + other;
    r.push_back({"strings, timestamps and others before the channel", join({s, t}),
                 records(c, 16, t0, dt)});
  }
  {
    // Objects that give values first, with increments, whose paths are no
    // channel's; then the channel, its names with quotes.
    const char* notch[] = {"/'g'",   "/'a'/'b'/'c'", "/'a'/b",    "/'a'/'b",  "/'a''/'b'",
                           "/a/'b'", "'a'/'b'",      "/'a'/'b'x", "/'a'/'b'/"};
    seg s;
    s.meta.push_back({"/", none, 0, 1, 0, 0, {inc(1)}});
    std::string lead;
    for (const char* p : notch) {
      s.meta.push_back({p, 20, 10, 1, 1, 0, {inc(1)}});
      lead += std::string(8, '\x11');
    }
    s.meta.push_back({"/'it''s'/'say ''hi'''", 20, 2, 1, 4, 0, {inc(dt), startat(t0)}});
    s.raw = lead + c.bytes(0, 4, false) + lead + c.bytes(4, 4, false);
    r.push_back(
        {"paths that are no channel's, names with quotes", join({s}), records(c, 8, t0, dt)});
    s.meta.back().path = "/''/''";
    r.push_back({"empty names", join({s}), records(c, 8, t0, dt)});
  }
}

// The channel's wf_start_offset and wf_increment: of other types, missing,
// not usable, set late, changed after.
inline void times(std::vector<row>& r) {
  const vals c = tone(10, 400), b = tone(9, 400, 1.0);
  auto file = [&](std::vector<prop> chprops, std::vector<prop> bprops = {}) {
    seg s;
    s.meta = {{"/'rig'/'b'", 20, 9, 1, 8, 0, bprops}, {chpath, 20, 10, 1, 8, 0, chprops}};
    s.raw = b.bytes(0, 8, false) + c.bytes(0, 8, false);
    seg t;
    t.toc = 0x08;
    t.raw = b.bytes(8, 8, false) + c.bytes(8, 8, false);
    return join({s, t});
  };
  const double nanv = std::nan("");
  r.push_back({"no start offset", file({inc(0.125)}), records(c, 16, 0, 0.125)});
  r.push_back(
      {"start offset not finite", file({inc(0.125), startat(nanv)}), records(c, 16, 0, 0.125)});
  r.push_back({"start offset a string", file({inc(0.125), text("wf_start_offset", "5")}),
               records(c, 16, 0, 0.125)});
  r.push_back({"start offset an int32, increment a uint16",
               file({{"wf_start_offset", 3, uint32_t(-7), ""}, {"wf_increment", 6, 3, ""}}),
               records(c, 16, -7, 3)});
  r.push_back({"increment a float, start an int64 past 2^53",
               file({{"wf_increment", 9, std::bit_cast<uint32_t>(0.1f), ""},
                     {"wf_start_offset", 4, (uint64_t(1) << 60) + 1, ""}}),
               records(c, 16, 0x1p60, double(0.1f))});
  r.push_back({"start offset set twice: the last", file({startat(9), inc(1), startat(4)}),
               records(c, 16, 4, 1)});
  // An object before the channel with an increment that is no use.
  for (double bad : {0.0, -1.0, nanv, HUGE_VAL})
    r.push_back({"an increment of " + std::to_string(bad) + " before it",
                 file({inc(2)}, {inc(bad)}), records(c, 16, 0, 2)});
  r.push_back({"an increment as a string before it", file({inc(2)}, {text("wf_increment", "1")}),
               records(c, 16, 0, 2)});
  r.push_back({"an increment taken back as a string before it",
               file({inc(2)}, {inc(1), text("wf_increment", "1")}), records(c, 16, 0, 2)});
  {
    // The increment set in the second segment: values from there on; a
    // third changes both, which is not used.
    seg s;
    s.meta = {{chpath, 20, 10, 1, 8, 0, {startat(1)}}};
    s.raw = c.bytes(0, 8, false);
    seg t;
    t.toc = 0x0A;
    t.meta = {{chpath, same, 0, 1, 0, 0, {inc(0.5)}}};
    t.raw = c.bytes(8, 8, false);
    seg u = t;
    u.meta[0].props = {inc(7), startat(100)};
    u.raw = c.bytes(16, 8, false);
    r.push_back({"increment set late, changed after", join({s, t, u}), records(c, 16, 1, 0.5, 8)});
  }
  {
    logger l;
    l.ch = nan(tone(10, 96), 40);
    r.push_back(l.of("a NaN double"));
    l.ch = nan(tone(9, 96), 33);
    l.big = true;
    r.push_back(l.of("a NaN float, big-endian"));
  }
}

// Every refusal, and every fault where the walk meets it before the
// channel is found (refused) and after (the history ends before it): a
// logger's file of 12 segments, with a segment of the root alone before
// it, or the bad segment after its second.
inline void faults(std::vector<row>& r) {
  logger l;
  l.per = 8;
  const std::vector<seg> ls = l.segs();
  const std::vector<seg> rest(ls.begin() + 2, ls.end());
  seg root;
  root.toc = 0x06;
  root.meta = {named("/", none)};
  auto both = [&](const std::string& name, const std::string& bad, bool last = false) {
    r.push_back(
        {name + ", before the channel", root.bytes() + bad + (last ? "" : join(ls)), "", true});
    r.push_back(
        {name + ", after it", join({ls[0], ls[1]}) + bad + (last ? "" : join(rest)), l.text(16)});
  };
  auto aux = [](obj o, uint32_t toc = 0x02, std::string raw = "") {
    seg s;
    s.toc = toc;
    s.meta = {std::move(o)};
    s.raw = std::move(raw);
    return s.bytes();
  };
  obj a{"/'rig'/'aux'", 20, 10, 1, 1, 0, {}};
  {
    // The same places with no fault, and many objects, within the bound.
    seg many;
    many.toc = 0x02;
    for (int j = 0; j < 4000; ++j)
      many.meta.push_back(named("/'o'/'" + std::to_string(j) + "'", none));
    for (const std::string& good : {aux(named("/'rig'/'aux'", none)), many.bytes()}) {
      r.push_back({"no fault, before the channel", root.bytes() + good + join(ls), l.text()});
      r.push_back({"no fault, after it", join({ls[0], ls[1]}) + good + join(rest), l.text()});
    }
  }
  both("a lead-in cut short", "TDSm\x02\0\0\0\x65\x12"s, true);
  {
    seg s;
    s.toc = 0x02;
    s.meta = {named("/'rig'/'aux'", none)};
    s.lead = "TDSM";
    both("a segment that is not one", s.bytes());
    s.lead = "TDSm";
    s.rawoff = 40;
    s.next = 39;
    both("a raw-data offset past the next", s.bytes());
    s.rawoff = 10;
    s.next.reset();
    both("metadata past the raw-data offset", s.bytes());
    s.rawoff.reset();
    s.next = ~uint64_t(0);
    const std::string cut = s.bytes();
    both("metadata past the file's end", cut.substr(0, cut.size() - 3), true);
  }
  obj o = a;
  o.word = 24;
  both("an index of 24 bytes", aux(o));
  o.word = 28;
  both("a number's index of 28 bytes", aux(o));
  o.word = 20;
  o.type = 0x20;
  o.strbytes = 4;
  both("a string's index of 20 bytes", aux(o));
  o = a;
  o.dim = 2;
  both("an array dimension of 2", aux(o));
  for (uint32_t t : {0u, 0x18u, 0x45u}) {
    o = a;
    o.type = t;
    both("a data type " + std::to_string(t), aux(o));
    o = named("/'rig'/'aux'", none);
    o.props = {{"x", t, 0, ""}};
    both("a property type " + std::to_string(t), aux(o));
  }
  both("index word 00000000 for a new object", aux(named("/'rig'/'aux'", same)));
  both("index word 00000000 for an object that had none",
       aux(named("/'rig'/'aux'", none)) + aux(named("/'rig'/'aux'", same)));
  o = a;
  o.word = 28;
  o.type = 0x20;
  o.per = 8;
  o.strbytes = 40;
  both("an interleaved string", aux(o, 0x2A, std::string(200, 'x')));
  {
    seg s;
    s.toc = 0x2A;
    s.meta = {a, a};
    s.meta[0].per = 3;
    s.meta[1].path = "/'rig'/'aux2'";
    s.meta[1].per = 4;
    s.raw = std::string(200, 'x');
    both("interleaved objects of uneven chunks", s.bytes());
  }
  both("DAQmx raw data", aux(named("/'rig'/'aux'", none), 0x82));
  both("a DAQmx index 69120000", aux(named("/'rig'/'aux'", daqmx)));
  both("a DAQmx index 69130000", aux(named("/'rig'/'aux'", 0x1369)));
  {
    seg many;
    many.toc = 0x02;
    for (int j = 0; j < 4097; ++j)
      many.meta.push_back(named("/'o'/'" + std::to_string(j) + "'", none));
    both("more objects than the bound", many.bytes());
    many.meta = {named("/'" + std::string(300000, 'p') + "'", none)};
    both("paths longer than the bound", many.bytes());
  }
  // Refused files.
  std::string h = join(ls);
  h[3] = 'h';
  r.push_back({"an index file (TDSh)", h, "", true});
  r.push_back({"TDSm alone", "TDSm", "", true});
  logger n = l;
  n.dt = 0;
  r.push_back({"no channel with an increment", join(n.segs()), "", true});
  seg z = ls[0];
  z.meta[3].per = 0;
  z.raw = l.beside().bytes(0, 8, false);
  r.push_back({"a channel of no values", z.bytes(), "", true});
  n = l;
  n.ch.type = 0x21;
  n.per = 8;
  r.push_back({"a channel of booleans", join(n.segs()), "", true});
}

}  // namespace td
