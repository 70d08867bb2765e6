// SPDX-License-Identifier: MIT
// TDMS files for the whole-run fuzz target: one made from a few parameter
// bytes (byte order, interleaving, the channel's type and values per
// chunk, segments and chunks, metadata again in later segments, objects
// before the channel, a segment without it, a log cut short, a changed
// byte) around the input's bytes as the raw data; and the records any
// TDMS file's bytes hold, worked out here over the whole file at once,
// apart from the program's block reader.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace tdf {

enum result { records, refused };
struct answer {
  result r = refused;
  double t0 = 0, dt = 0;
  std::vector<double> vals;  // the channel's values, up to a NaN
};

inline unsigned size(uint32_t t) {
  switch (t) {
    case 1:
    case 5:
    case 0x21:
      return 1;
    case 2:
    case 6:
      return 2;
    case 3:
    case 7:
    case 9:
    case 0x19:
      return 4;
    case 4:
    case 8:
    case 10:
    case 0x1A:
    case 0x08000C:
      return 8;
    case 0x44:
    case 0x10000D:
      return 16;
    default:
      return 0;
  }
}

inline bool isnum(uint32_t t) {
  return (t >= 1 && t <= 10) || t == 0x19 || t == 0x1A;
}

struct bytes {
  const std::string& b;
  bool big = false;
  uint64_t get(uint64_t at, unsigned len) const {
    uint64_t v = 0;
    for (unsigned j = 0; j < len; ++j) {
      const uint64_t byte = uint8_t(b[size_t(at + j)]);
      v |= big ? byte << (8 * (len - 1 - j)) : byte << (8 * j);
    }
    return v;
  }
  double value(uint32_t t, uint64_t at) const {
    const uint64_t u = get(at, size(t));
    switch (t) {
      case 1:
        return int8_t(u);
      case 2:
        return int16_t(u);
      case 3:
        return int32_t(u);
      case 4:
        return double(int64_t(u));
      case 5:
      case 6:
      case 7:
        return double(u);
      case 8:
        return double(u);
      case 9:
      case 0x19:
        return std::bit_cast<float>(uint32_t(u));
      default:
        return std::bit_cast<double>(u);
    }
  }
};

struct object {
  bool indexed = false, none = true, inc = false;
  uint32_t type = 0;
  uint64_t per = 0, strbytes = 0;
  double incv = 0, start = 0;
};

inline bool channel(const std::string& p) {
  size_t j = 0;
  for (int part = 0; part < 2; ++part) {
    if (p.size() < j + 2 || p[j] != '/' || p[j + 1] != '\'') return false;
    j += 2;
    for (;;) {
      if (j >= p.size()) return false;
      if (p[j] == '\'' && j + 1 < p.size() && p[j + 1] == '\'') {
        j += 2;
      } else if (p[j++] == '\'') {
        break;
      }
    }
  }
  return j == p.size();
}

// The records of a file that begins with TDSm or TDSh.
inline answer read(const std::string& b) {
  answer a;
  const uint64_t n = b.size();
  if (n >= 4 && b.compare(0, 4, "TDSh") == 0) return a;
  std::map<std::string, object> objs;
  std::vector<std::string> list;
  bool found = false;
  std::string chan;
  for (uint64_t pos = 0;;) {
    // Where the walk ends: refused before the channel, the end after it.
    auto stop = [&] {
      a.r = found ? records : refused;
      return a;
    };
    if (n - pos < 28 || b.compare(size_t(pos), 4, "TDSm") != 0) return stop();
    bytes f{b, false};
    const uint32_t toc = uint32_t(f.get(pos + 4, 4));
    f.big = toc & 0x40;
    const uint64_t next = f.get(pos + 12, 8), raw = f.get(pos + 20, 8);
    if (toc & 0x80 || raw > next) return stop();
    const uint64_t start = pos + 28;
    const bool last = next > n - start;
    const uint64_t end = last ? n : start + next;
    const uint64_t rawat = raw > n - start ? n : start + raw;
    if (toc & 2) {
      uint64_t p = start;
      bool bad = false;
      auto num = [&](unsigned len) -> uint64_t {
        if (bad || len > rawat - p) {
          bad = true;
          return 0;
        }
        p += len;
        return f.get(p - len, len);
      };
      auto str = [&]() -> std::string {
        const uint64_t len = num(4);
        if (bad || len > rawat - p) {
          bad = true;
          return "";
        }
        p += len;
        return b.substr(size_t(p - len), size_t(len));
      };
      const uint64_t count = num(4);
      if (toc & 4) list.clear();
      for (uint64_t i = 0; i < count && !bad; ++i) {
        const std::string path = str();
        const uint32_t word = uint32_t(num(4));
        if (bad) break;
        object& o = objs[path];
        if (word == 0xFFFFFFFF) {
          o.none = true;
        } else if (word == 0) {
          if (!o.indexed) return stop();
          o.none = false;
        } else if (word == 0x1269 || word == 0x1369) {
          return stop();
        } else {
          const uint32_t t = uint32_t(num(4)), dim = uint32_t(num(4));
          const uint64_t per = num(8), sb = t == 0x20 ? num(8) : 0;
          if (bad || dim != 1 || word != (t == 0x20 ? 28u : 20u) || (t != 0x20 && !size(t)))
            return stop();
          o.type = t;
          o.per = per;
          o.strbytes = sb;
          o.indexed = true;
          o.none = false;
        }
        const uint64_t props = num(4);
        for (uint64_t j = 0; j < props && !bad; ++j) {
          const std::string name = str();
          const uint32_t t = uint32_t(num(4));
          if (bad) break;
          bool usable = false;
          double v = 0;
          if (t == 0x20) {
            str();
          } else if (!size(t)) {
            return stop();
          } else if (size(t) > rawat - p) {
            bad = true;
          } else {
            usable = isnum(t);
            if (usable) v = f.value(t, p);
            p += size(t);
          }
          if (name == "wf_increment") {
            o.inc = usable;
            o.incv = v;
          }
          if (name == "wf_start_offset") o.start = usable && std::isfinite(v) ? v : 0;
        }
        if (bad) break;
        bool in = false;
        if (!(toc & 4))
          for (const std::string& s : list) in = in || s == path;
        if (!in) list.push_back(path);
      }
      if (bad) return stop();
    }
    pos = end;
    auto gives = [&](const std::string& s) {
      const object& o = objs[s];
      return !o.none && o.per > 0;
    };
    const bool data = toc & 8, inter = toc & 0x20;
    if (data && inter) {
      std::vector<uint64_t> pers;
      for (const std::string& s : list) {
        if (!gives(s)) continue;
        if (objs[s].type == 0x20) return stop();
        pers.push_back(objs[s].per);
      }
      for (uint64_t p : pers)
        if (p != pers[0]) return stop();
    }
    if (!found) {
      for (const std::string& s : list) {
        const object& o = objs[s];
        if (gives(s) && isnum(o.type) && o.inc && std::isfinite(o.incv) && o.incv > 0 &&
            channel(s)) {
          found = true;
          chan = s;
          a.t0 = o.start;
          a.dt = o.incv;
          break;
        }
      }
    }
    if (found && data) {
      // Sizes as exact numbers (long double holds the fuzzer's products).
      long double chunk = 0, row = 0, col = -1;
      for (const std::string& s : list) {
        if (!gives(s)) continue;
        const object& o = objs[s];
        if (s == chan && col < 0) col = inter ? row : chunk;
        chunk += o.type == 0x20 ? (long double)o.strbytes : (long double)o.per * size(o.type);
        row += size(o.type);
      }
      const uint64_t len = end > rawat ? end - rawat : 0;
      if (col >= 0 && chunk > 0 && chunk <= len) {
        const object& c = objs[chan];
        if (!isnum(c.type)) return stop();
        const uint64_t chunks = len / uint64_t(chunk);
        for (uint64_t k = 0; k < chunks * c.per; ++k) {
          const uint64_t at = inter ? rawat + uint64_t(col) + k * uint64_t(row)
                                    : rawat + (k / c.per) * uint64_t(chunk) + uint64_t(col) +
                                          (k % c.per) * size(c.type);
          const double v = f.value(c.type, at);
          if (std::isnan(v)) {
            a.r = records;
            return a;
          }
          a.vals.push_back(v);
        }
      }
    }
    if (last) return stop();
  }
}

inline std::string field(uint64_t v, unsigned len, bool big) {
  std::string s(len, '\0');
  for (unsigned j = 0; j < len; ++j) s[big ? len - 1 - j : j] = char(v >> (8 * j) & 0xFF);
  return s;
}

// A logger's file from the parameter bytes q[0..5] and the raw data's
// bytes body:
//   q0 bit 0 big-endian; bit 1 interleaved; bit 2 metadata again in each
//      segment (index 00000000, no new list); bit 3 the second segment
//      gives the channel FFFFFFFF; bit 4 a string and a timestamp object
//      before the channel; bit 5 the last segment's offset all ones and
//      its raw data cut short; bit 6 the channel's increment in the second
//      segment; bit 7 byte q3 of the file xored with q4
//   q1 the channel's type (q1 % 12 of the numeric ones); values per chunk
//      1 + (q1 >> 4)
//   q2 segments 1 + q2 % 8, chunks a segment 1 + (q2 >> 3) % 3; bit 6 the
//      increment an int32, bit 7 the channel's name with quotes
//   q5 the increment 1 / (1 + q5), the start offset q5 - 100
inline std::string make(const unsigned char* q, const std::string& body) {
  static const uint32_t types[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0x19, 0x1A};
  const bool big = q[0] & 1, inter = q[0] & 2, again = q[0] & 4, gap = q[0] & 8, others = q[0] & 16,
             cut = q[0] & 32, late = q[0] & 64;
  const uint32_t type = types[q[1] % 12];
  const uint64_t per = 1 + (q[1] >> 4);
  const unsigned segs = 1 + q[2] % 8, chunks = 1 + (q[2] >> 3) % 3;
  const std::string path = q[2] & 128 ? "/'a''b'/'c '''" : "/'g'/'c'";
  auto f = [big](uint64_t v, unsigned len) { return field(v, len, big); };
  auto str = [&](const std::string& s) { return f(s.size(), 4) + s; };
  auto incprop = [&] {
    if (q[2] & 64) return str("wf_increment") + f(3, 4) + f(1 + q[5], 4);
    return str("wf_increment") + f(10, 4) + f(std::bit_cast<uint64_t>(1.0 / (1 + q[5])), 8);
  };
  const std::string start =
      str("wf_start_offset") + f(10, 4) + f(std::bit_cast<uint64_t>(double(q[5]) - 100), 8);
  // The beside channel (float, with no increment) and the channel, and in
  // front of them, with others, a string and a timestamp object.
  const uint64_t chunk =
      others && !inter ? 3 + 16 * per + 4 * per + per * size(type) : 4 * per + per * size(type);
  size_t used = 0;
  std::string s;
  for (unsigned k = 0; k < segs; ++k) {
    std::string m;
    uint32_t toc = 0x08 | (big ? 0x40 : 0) | (inter ? 0x20 : 0);
    const bool hide = gap && k == 1;
    if (k == 0 || again || hide || (late && k == 1)) {
      toc |= 0x02 | (k == 0 ? 0x04 : 0);
      std::vector<std::string> objs;
      if (k == 0) {
        objs.push_back(str("/") + f(0xFFFFFFFF, 4) + f(1, 4) + str("name") + f(0x20, 4) +
                       str("rig"));
        if (others && !inter) {
          objs.push_back(str("/'g'/'s'") + f(28, 4) + f(0x20, 4) + f(1, 4) + f(1, 8) + f(3, 8) +
                         f(0, 4));
          objs.push_back(str("/'g'/'t'") + f(20, 4) + f(0x44, 4) + f(1, 4) + f(per, 8) + f(1, 4) +
                         incprop());
        }
        objs.push_back(str("/'g'/'b'") + f(20, 4) + f(9, 4) + f(1, 4) + f(per, 8) + f(0, 4));
        std::string c = str(path) + f(20, 4) + f(type, 4) + f(1, 4) + f(per, 8);
        c += late ? f(1, 4) + start : f(2, 4) + incprop() + start;
        objs.push_back(c);
      } else {
        std::string c = str(path) + f(hide ? 0xFFFFFFFF : 0, 4);
        c += late && k == 1 ? f(1, 4) + incprop() : f(0, 4);
        objs.push_back(c);
      }
      m = f(objs.size(), 4);
      for (const std::string& o : objs) m += o;
    }
    const uint64_t c = hide ? 4 * per : chunk;  // the beside channel alone
    std::string r = body.substr(used < body.size() ? used : body.size(), size_t(chunks * c));
    used += r.size();
    uint64_t next = m.size() + r.size();
    if (cut && k + 1 == segs) {
      next = ~uint64_t(0);
      r = r.substr(0, r.size() / 2 + 1);
    }
    s += "TDSm" + field(toc, 4, false) + f(4713, 4) + f(next, 8) + f(m.size(), 8) + m + r;
  }
  if (q[0] & 128 && !s.empty()) s[q[3] % s.size()] ^= char(q[4]);
  return s;
}

}  // namespace tdf
