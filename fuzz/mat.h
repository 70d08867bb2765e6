// SPDX-License-Identifier: MIT
// MAT-files for the whole-run fuzz target: one made from a few parameter
// bytes (byte order, compression, the rule its variables meet, the stored
// type, variables that are no candidates, a file cut short or a changed
// byte) around the input's bytes as the amplitudes' values; and the records
// any level-5 MAT-file's bytes hold, worked out here over the whole file at
// once (each zlib stream inflated whole), apart from the program's lanes.
#pragma once
#include <zlib.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace mtf {

enum result { notmat, records, refused };
struct answer {
  result r = notmat;
  std::vector<double> times, vals;  // times empty: k / rate or k x step
  bool byrate = false;
  double rate = 0;
};

// Not a MAT-file, level 5 or v7.3, by the header alone.
inline int kind(const std::string& b) {
  if (b.size() < 128 || (b[0] | b[1] | b[2] | b[3]) == 0) return 0;
  const unsigned v0 = uint8_t(b[124]), v1 = uint8_t(b[125]);
  unsigned v;
  if (b.compare(126, 2, "IM") == 0)
    v = v1 << 8 | v0;
  else if (b.compare(126, 2, "MI") == 0)
    v = v0 << 8 | v1;
  else
    return 0;
  return v == 0x0100 ? 1 : v == 0x0200 ? 2 : 0;
}

inline unsigned size(uint32_t t) {
  switch (t) {
    case 1:
    case 2:
      return 1;
    case 3:
    case 4:
      return 2;
    case 5:
    case 6:
    case 7:
      return 4;
    case 9:
    case 12:
    case 13:
      return 8;
    default:
      return 0;
  }
}

struct var {
  std::string name;
  uint64_t rows, cols;
  uint32_t type;
  std::string data;  // the values' bytes that are there
};

struct reading {
  bool big;
  std::vector<var> vars;

  uint64_t u(const std::string& s, uint64_t at, unsigned n) const {
    uint64_t v = 0;
    for (unsigned j = 0; j < n; ++j) v = v << 8 | uint8_t(s[size_t(at + (big ? j : n - 1 - j))]);
    return v;
  }
  double value(const var& v, uint64_t k) const {
    const uint64_t x = u(v.data, k * size(v.type), size(v.type));
    switch (v.type) {
      case 1:
        return double(int8_t(x));
      case 2:
        return double(uint8_t(x));
      case 3:
        return double(int16_t(x));
      case 4:
        return double(uint16_t(x));
      case 5:
        return double(int32_t(x));
      case 6:
        return double(uint32_t(x));
      case 7:
        return double(std::bit_cast<float>(uint32_t(x)));
      case 12:
        return double(int64_t(x));
      case 13:
        return double(x);
      default:
        return std::bit_cast<double>(x);
    }
  }
  uint64_t have(const var& v) const { return v.data.size() / size(v.type); }

  // The matrix in s from its tag at 0, whose bytes are s's (which may end
  // before the element does); false at a fault, the variable kept if its
  // header and real part's tag were read first.
  bool matrix(const std::string& s) {
    const uint64_t end = 8 + u(s, 4, 4);
    uint64_t at = 8;
    struct sub {
      uint32_t type, count;
      uint64_t data;
    };
    auto next = [&](sub& e) {
      if (at > end || end - at < 8 || s.size() < at + 8) return false;
      const uint32_t w = uint32_t(u(s, at, 4));
      if (w >> 16) {
        e = {w & 0xFFFF, w >> 16, at + 4};
        at += 8;
        return e.count <= 4;
      }
      e = {w, uint32_t(u(s, at + 4, 4)), at + 8};
      at += 8;
      if (e.count > end - at) return false;
      at += e.count + (8 - e.count % 8) % 8;
      if (at > end) at = end;
      return true;
    };
    auto there = [&](const sub& e, uint64_t n) { return e.data + n <= s.size(); };
    sub f, d, n, r;
    if (!next(f) || f.count < 4 || !there(f, 4)) return false;
    const uint32_t flags = uint32_t(u(s, f.data, 4));
    const uint32_t cls = flags & 0xFF;
    if (cls < 6 || cls > 15 || (flags & 0x0A00)) return true;
    if (!next(d)) return false;
    const bool two = (d.type == 5 || d.type == 6) && d.count == 8;
    uint64_t dims[2] = {0, 0};
    if (two) {
      if (!there(d, 8)) return false;
      for (int j = 0; j < 2; ++j) {
        const uint32_t x = uint32_t(u(s, d.data + 4 * j, 4));
        if (d.type == 5 && int32_t(x) < 0) return false;
        dims[j] = x;
      }
    }
    if (!next(n)) return false;
    if (!there(n, n.count)) return false;
    if (!two || n.count == 0) return true;
    if (vars.size() == 4096 || !next(r)) return false;
    const unsigned c = size(r.type);
    if (c == 0 || (long double)dims[0] * dims[1] * c != (long double)r.count) return false;
    var v{s.substr(size_t(n.data), n.count), dims[0], dims[1], r.type, ""};
    const uint64_t from = r.data, to = std::min<uint64_t>(r.data + r.count, s.size());
    if (to > from) v.data = s.substr(size_t(from), size_t(to - from));
    vars.push_back(v);
    return true;
  }
};

// What inflate gives of the stream before damage or the input's end.
inline std::string inflated(const std::string& z) {
  z_stream s{};
  std::string out;
  if (inflateInit(&s) != Z_OK) return out;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = uInt(z.size());
  char buf[4096];
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(buf);
    s.avail_out = sizeof buf;
    const int r = inflate(&s, Z_NO_FLUSH);
    out.append(buf, sizeof buf - s.avail_out);
    if (r != Z_OK || (s.avail_out == sizeof buf && s.avail_in == 0)) break;
  }
  inflateEnd(&s);
  return out;
}

inline answer read(const std::string& b) {
  answer a;
  const int k = kind(b);
  if (k == 0) return a;
  a.r = refused;
  if (k == 2) return a;
  reading m{b[126] == 'M', {}};
  const uint64_t n = b.size();
  for (uint64_t pos = 128; n > pos && n - pos >= 8;) {
    const uint32_t w = uint32_t(m.u(b, pos, 4));
    if (w >> 16) {
      pos += 8;
      continue;
    }
    const uint64_t count = m.u(b, pos + 4, 4), end = pos + 8 + count;
    const uint64_t to = std::min(end, n);
    if (w == 15) {
      const std::string e = inflated(b.substr(size_t(pos + 8), size_t(to - pos - 8)));
      if (e.size() < 8) break;
      if (m.u(e, 0, 4) == 14) {
        if (!m.matrix(e)) break;
        if (end < n && e.size() < 8 + m.u(e, 4, 4)) break;
      }
      pos = end;
      continue;
    }
    if (w == 14 && !m.matrix(b.substr(size_t(pos), size_t(to - pos)))) break;
    if (end > n) break;
    pos = pos + 8 + count + (8 - count % 8) % 8;
  }
  // The rules, in order.
  auto vec = [](const var& v) {
    return (v.rows == 1 && v.cols >= 2) || (v.cols == 1 && v.rows >= 2);
  };
  auto mat = [](const var& v) { return v.rows >= 2 && v.cols >= 2; };
  const var *tv = nullptr, *av = nullptr;
  uint64_t tfirst = 0, afirst = 0, stride = 1, len = 0;
  bool timed = false;
  for (const var& t : m.vars) {
    if (!vec(t) || !(t.name == "t" || t.name == "time" || t.name == "Time" || t.name == "tout" ||
                     t.name == "T"))
      continue;
    for (const var& x : m.vars) {
      if (&x == &t) continue;
      if ((vec(x) && x.rows * x.cols == t.rows * t.cols) || (mat(x) && x.rows == t.rows * t.cols)) {
        tv = &t, av = &x, len = t.rows * t.cols, timed = true;
        break;
      }
    }
    if (av) break;
  }
  if (!av) {
    for (const var& s : m.vars) {
      const std::string& nm = s.name;
      const bool rate = nm == "fs" || nm == "Fs" || nm == "FS" || nm == "sr" || nm == "srate" ||
                        nm == "samplerate" || nm == "SampleRate" || nm == "sample_rate";
      const bool step = nm == "dt" || nm == "Ts" || nm == "ts";
      if (s.rows != 1 || s.cols != 1 || m.have(s) < 1 || !(rate || step)) continue;
      const double v = m.value(s, 0);
      if (!std::isfinite(v) || !(v > 0)) continue;
      for (const var& x : m.vars) {
        if (!vec(x) && !mat(x)) continue;
        av = &x;
        const bool wide = mat(x) && x.rows < x.cols;
        len = vec(x) ? x.rows * x.cols : wide ? x.cols : x.rows;
        stride = wide ? x.rows : 1;
        break;
      }
      a.byrate = rate;
      a.rate = v;
      break;
    }
  }
  if (!av) {
    for (const var& x : m.vars) {
      if (!mat(x)) continue;
      const bool tall = x.rows >= x.cols;
      tv = av = &x;
      timed = true;
      len = tall ? x.rows : x.cols;
      stride = tall ? 1 : x.rows;
      afirst = tall ? x.rows : 1;
      break;
    }
  }
  if (!av) return a;
  a.r = records;
  for (uint64_t j = 0; j < len; ++j) {
    const uint64_t ai = afirst + j * stride, ti = tfirst + j * stride;
    if (ai >= m.have(*av) || (timed && ti >= m.have(*tv))) break;
    const double v = m.value(*av, ai);
    if (std::isnan(v)) break;
    if (timed) a.times.push_back(m.value(*tv, ti));
    a.vals.push_back(v);
  }
  return a;
}

inline std::string field(uint64_t v, unsigned len, bool big) {
  std::string s(len, '\0');
  for (unsigned j = 0; j < len; ++j) s[big ? len - 1 - j : j] = char(v >> (8 * j) & 0xFF);
  return s;
}

// A file from the parameter bytes q[0..5] and the amplitudes' bytes body:
//   q0 bit 0 big-endian; bit 1 each variable compressed; bits 2-3 the rule:
//      a rate fs, a step dt, a time vector t, a matrix of both; bit 4 a
//      struct, a complex and a nameless variable before them; bit 5 the
//      matrix wide (rows of both); bit 6 the file cut short by q4 bytes;
//      bit 7 byte q3 (of the file past the header) xored with q5
//   q1 the amplitudes' stored type (q1 % 10 of the numeric ones); bit 7 the
//      names and 1x1 values in the small form
//   q2 the rate or step: (1 + q2) or 1 / (1 + q2)
inline std::string make(const unsigned char* q, const std::string& body) {
  static const uint32_t types[] = {1, 2, 3, 4, 5, 6, 7, 9, 12, 13};
  const bool big = q[0] & 1, z = q[0] & 2, others = q[0] & 16, wide = q[0] & 32;
  const unsigned rule = (q[0] >> 2) & 3;
  const uint32_t type = types[q[1] % 10];
  const bool small = q[1] & 128;
  const unsigned c = size(type);
  auto f = [big](uint64_t v, unsigned len) { return field(v, len, big); };
  auto elem = [&](uint32_t t, const std::string& d, bool sm) {
    if (sm && d.size() <= 4) {
      std::string x = d;
      x.resize(4, '\0');
      return f(uint64_t(d.size()) << 16 | t, 4) + x;
    }
    std::string s = f(t, 4) + f(d.size(), 4) + d;
    s.resize(s.size() + (8 - s.size() % 8) % 8, '\0');
    return s;
  };
  auto matrix = [&](uint32_t flags, uint32_t rows, uint32_t cols, const std::string& name,
                    uint32_t t, const std::string& data) {
    const std::string b = elem(6, f(flags, 4) + f(0, 4), false) +
                          elem(5, f(rows, 4) + f(cols, 4), false) + elem(1, name, small) +
                          elem(t, data, small);
    std::string m = f(14, 4) + f(b.size(), 4) + b;
    if (!z) return m;
    uLongf n = compressBound(uLong(m.size()));
    std::string p(n, '\0');
    compress2(reinterpret_cast<Bytef*>(p.data()), &n, reinterpret_cast<const Bytef*>(m.data()),
              uLong(m.size()), 1);
    p.resize(n);
    return f(15, 4) + f(p.size(), 4) + p;
  };
  auto dbl = [&](double v) { return f(std::bit_cast<uint64_t>(v), 8); };
  std::string h = "MATLAB 5.0 MAT-file, Platform: fuzz";
  h.resize(124, ' ');
  h += f(0x0100, 2) + (big ? "MI" : "IM");
  const uint32_t n = uint32_t(body.size() / c);
  const std::string vals = body.substr(0, size_t(n) * c);
  // The values' bytes as the body gives them: in the file's order already.
  std::string s = h;
  if (others) {
    s += matrix(2, 1, 1, "st", 9, "");
    s += matrix(6 | 0x0800, n, 1, "c", type, vals);
    s += matrix(6, n, 1, "", type, vals);
  }
  const double r = 1.0 + q[2];
  std::string times;
  for (uint32_t k = 0; k < n; ++k) times += dbl(0.5 + k / r);
  switch (rule) {
    case 0:
      s += matrix(6, 1, 1, "fs", 9, dbl(r)) + matrix(6, n, 1, "x", type, vals);
      break;
    case 1:
      s += matrix(6, 1, n, "x", type, vals) + matrix(6, 1, 1, "dt", 9, dbl(1 / r));
      break;
    case 2:
      s += matrix(6, n, 1, "x", type, vals) + matrix(6, 1, n, "t", 9, times);
      break;
    default: {
      // Both in one matrix: the values read as pairs of the type.
      const uint32_t half = n / 2;
      s += wide ? matrix(6, 2, half, "data", type, vals.substr(0, size_t(half) * 2 * c))
                : matrix(6, half, 2, "data", type, vals.substr(0, size_t(half) * 2 * c));
    }
  }
  if (q[0] & 128 && s.size() > 128) s[128 + q[3] % (s.size() - 128)] ^= char(q[5]);
  if (q[0] & 64) s.resize(s.size() - std::min<size_t>(q[4], s.size() - 128));
  return s;
}

}  // namespace mtf
