// SPDX-License-Identifier: MIT
// Level-5 MAT-files for the tests, written here from the layout alone (no
// part of the program's reader), for what SciPy's savemat cannot write:
// big-endian (MI) files, the small element form, MATLAB's whole numbers
// stored in a smaller type, and faults; with the text of the records each
// file's history gives, each row saying which variables give it. table() is
// the set every target runs: each rule, each class, compressed and not,
// both byte orders, the variables that are no candidates, the refusals and
// the faults before and inside the history's variable.
#pragma once
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tdms.h"
#include "wav.h"

namespace mf {

using td::vals;
using wav::exact;
using wav::field;

// The MAT stored types (miINT8 ... miUINT64) as the TDMS tests' data types,
// whose values those tests make and read back (td::vals).
inline uint32_t tdtype(uint32_t mi) {
  switch (mi) {
    case 1:
      return 1;
    case 2:
      return 5;
    case 3:
      return 2;
    case 4:
      return 6;
    case 5:
      return 3;
    case 6:
      return 7;
    case 7:
      return 9;
    case 12:
      return 4;
    case 13:
      return 8;
    default:
      return 10;
  }
}

// A variable: the class, its array flags' other bits, dimensions, name and
// real part in a stored type.
struct arr {
  std::string name;
  uint32_t cls = 6;  // mxDOUBLE
  uint32_t flags = 0;
  std::vector<uint32_t> dims;
  uint32_t type = 9;  // miDOUBLE
  vals v;             // column-major, of td's type tdtype(type)
  bool small = true;  // data of up to 4 bytes in the small form
  long count = -1;    // the real part's byte count, -1: its values'
  std::string after;  // sub-elements after the real part
};

struct writer {
  bool big = false;

  std::string f(uint64_t v, unsigned n) const { return field(v, n, big); }

  std::string header(unsigned version = 0x0100) const {
    std::string h = "MATLAB 5.0 MAT-file, Platform: test, Created on: Fri Dec 18 02:00:00 2026";
    h.resize(116, ' ');
    h += std::string(8, '\0');
    h += f(version, 2);
    h += big ? "MI" : "IM";
    return h;
  }
  // An element: the small form where asked and it fits, else a tag and the
  // data padded to 8 bytes.
  std::string elem(uint32_t type, const std::string& data, bool small = true,
                   long count = -1) const {
    const uint64_t n = count < 0 ? data.size() : uint64_t(count);
    if (small && data.size() <= 4 && count < 0) {
      std::string d = data;
      d.resize(4, '\0');
      return f(n << 16 | type, 4) + d;
    }
    std::string s = f(type, 4) + f(n, 4) + data;
    s.resize(s.size() + (8 - s.size() % 8) % 8, '\0');
    return s;
  }
  std::string matrix(const arr& a) const {
    std::string dims;
    for (uint32_t d : a.dims) dims += f(d, 4);
    std::string b = elem(6, f(a.cls | a.flags, 4) + f(0, 4), false) + elem(5, dims, false) +
                    elem(1, a.name, a.small) +
                    elem(a.type, a.v.bytes(0, a.v.bits.size(), big), a.small, a.count) + a.after;
    return f(14, 4) + f(b.size(), 4) + b;
  }
};

// An element as one zlib stream: miCOMPRESSED, not padded.
inline std::string zlibbed(const std::string& s) {
  uLongf n = compressBound(uLong(s.size()));
  std::string z(n, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &n, reinterpret_cast<const Bytef*>(s.data()),
                uLong(s.size()), 6) != Z_OK)
    std::abort();
  z.resize(n);
  return z;
}

inline std::string packed(const writer& w, const std::string& element) {
  const std::string z = zlibbed(element);
  return w.f(15, 4) + w.f(z.size(), 4) + z;
}

// The element as a zlib stream damaged after its first k bytes: a full
// flush there, then a block of the reserved type, which inflate reports.
inline std::string damaged(const std::string& s, size_t k) {
  z_stream z{};
  if (deflateInit(&z, 6) != Z_OK) std::abort();
  std::string out(compressBound(uLong(s.size())) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = uInt(k);
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  if (deflate(&z, Z_FULL_FLUSH) != Z_OK) std::abort();
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out + "\x06\x00\x00\x00\x00\x00\x00\x00"s;
}

// The bytes zlib's inflate gives of a stream before it reports damage or
// runs out of input.
inline size_t inflated(const std::string& z) {
  z_stream s{};
  if (inflateInit(&s) != Z_OK) std::abort();
  std::string out(1 << 16, '\0');
  size_t total = 0;
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(z.data()));
  s.avail_in = uInt(z.size());
  for (;;) {
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int r = inflate(&s, Z_NO_FLUSH);
    total += out.size() - s.avail_out;
    if (r != Z_OK) break;
  }
  inflateEnd(&s);
  return total;
}

// A vector of n values of a stored type (a column, or a row).
inline arr vec(const std::string& name, uint32_t type, size_t n, double phase = 0,
               bool row = false) {
  arr a;
  a.name = name;
  a.type = type;
  a.v = td::tone(tdtype(type), n, phase);
  a.dims = row ? std::vector<uint32_t>{1, uint32_t(n)} : std::vector<uint32_t>{uint32_t(n), 1};
  return a;
}

// A double of a whole value stored as MATLAB stores it: in a smaller type.
inline arr scalar(const std::string& name, double value, uint32_t type = 9) {
  arr a;
  a.name = name;
  a.type = type;
  a.dims = {1, 1};
  a.v.type = tdtype(type);
  const uint32_t t = a.v.type;
  a.v.bits = {t == 10     ? std::bit_cast<uint64_t>(value)
              : t == 9    ? std::bit_cast<uint32_t>(float(value))
              : value < 0 ? uint64_t(int64_t(value))
                          : uint64_t(value)};
  return a;
}

// Times increasing by 1/8 from 0.5, as doubles.
inline arr times(const std::string& name, size_t n, bool row = false) {
  arr a = vec(name, 9, n, 0, row);
  for (size_t k = 0; k < n; ++k) a.v.bits[k] = std::bit_cast<uint64_t>(0.5 + double(k) / 8);
  return a;
}

inline arr mat(const std::string& name, uint32_t type, uint32_t rows, uint32_t cols,
               double phase = 0) {
  arr a;
  a.name = name;
  a.type = type;
  a.v = td::tone(tdtype(type), size_t(rows) * cols, phase);
  a.dims = {rows, cols};
  return a;
}

// Records: time k of the list, amplitude k from a's values from first,
// stride apart, up to n, before a NaN amplitude.
inline std::string recs(const std::vector<double>& t, const vals& a, size_t first, size_t stride,
                        size_t n) {
  std::string s;
  for (size_t k = 0; k < n && k < t.size(); ++k) {
    const double x = a.at(first + k * stride);
    if (std::isnan(x)) break;
    s += exact(t[k]) + " " + exact(x) + "\n";
  }
  return s;
}
inline std::vector<double> byrate(double fs, size_t n) {
  std::vector<double> t;
  for (size_t k = 0; k < n; ++k) t.push_back(double(k) / fs);
  return t;
}
inline std::vector<double> bystep(double dt, size_t n) {
  std::vector<double> t;
  for (size_t k = 0; k < n; ++k) t.push_back(double(k) * dt);
  return t;
}
inline std::vector<double> column(const vals& v, size_t first, size_t stride, size_t n) {
  std::vector<double> t;
  for (size_t k = 0; k < n; ++k) t.push_back(v.at(first + k * stride));
  return t;
}

struct row {
  std::string name, bytes, text;
  bool refused = false;  // no record: "Unsupported MAT file"
  bool plain = false;    // not a MAT-file: a text
};

// The file of these variables, each element compressed where asked.
inline std::string file(const writer& w, const std::vector<arr>& vars, bool z,
                        const std::string& tail = "") {
  std::string s = w.header();
  for (const arr& a : vars) s += z ? packed(w, w.matrix(a)) : w.matrix(a);
  return s + tail;
}

inline void rules(std::vector<row>& r);
inline void others(std::vector<row>& r);
inline void faults(std::vector<row>& r);

inline std::vector<row> table() {
  std::vector<row> r;
  // Rule 2 over each class in its own stored type, and doubles of whole
  // values in smaller ones, each byte order, compressed and not.
  const uint32_t classof[14] = {0, 8, 9, 10, 11, 12, 13, 7, 0, 6, 0, 0, 14, 15};
  for (const bool big : {false, true}) {
    for (const bool z : {false, true}) {
      writer w{big};
      const std::string how = std::string(big ? ", MI" : ", IM") + (z ? ", compressed" : "");
      for (const uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 9u, 12u, 13u}) {
        arr x = vec("x", t, 70, 0.3);
        x.cls = classof[t];
        const arr fs = scalar("fs", 250);
        r.push_back({"fs, class of type " + std::to_string(t) + how, file(w, {fs, x}, z),
                     recs(byrate(250, 70), x.v, 0, 1, 70)});
      }
      arr x = vec("x", 3, 40);  // a double of whole values as miINT16
      const arr fs = scalar("Fs", 1000, 4);
      r.push_back({"a double stored as miINT16, Fs as miUINT16" + how, file(w, {x, fs}, z),
                   recs(byrate(1000, 40), x.v, 0, 1, 40)});
    }
  }
  rules(r);
  others(r);
  faults(r);
  return r;
}

inline void rules(std::vector<row>& r) {
  for (const bool z : {false, true}) {
    const writer w{z};  // compressed files big-endian, the others not
    const std::string how = z ? ", compressed, MI" : "";
    // Rule 1: a time vector and the first other vector of its length.
    {
      const arr t = times("t", 50), y = vec("y", 9, 49), x = vec("x", 7, 50, 0, true);
      r.push_back({"t and a row x of its length" + how, file(w, {y, t, x}, z),
                   recs(column(t.v, 0, 1, 50), x.v, 0, 1, 50)});
    }
    for (const char* n : {"time", "Time", "tout"}) {
      const arr t = times(n, 30), m = mat("simout", 9, 30, 3);
      r.push_back({std::string(n) + " and column 1 of a matrix" + how, file(w, {t, m}, z),
                   recs(column(t.v, 0, 1, 30), m.v, 0, 1, 30)});
    }
    {
      // A scalar T is a period; a T without a partner gives way to the next.
      const arr T = scalar("T", 0.5), x = vec("x", 9, 20), t = times("t", 20);
      r.push_back({"scalar T: not a time vector, t" + how, file(w, {T, x, t}, z),
                   recs(column(t.v, 0, 1, 20), x.v, 0, 1, 20)});
      const arr T2 = times("T", 7), time = times("time", 20);
      r.push_back({"T without a partner, then time" + how, file(w, {T2, x, time}, z),
                   recs(column(time.v, 0, 1, 20), x.v, 0, 1, 20)});
      // With no partner anywhere, rule 2 takes the time vector itself.
      const arr fs = scalar("fs", 8);
      r.push_back({"t without a partner, fs" + how, file(w, {T2, fs}, z),
                   recs(byrate(8, 7), T2.v, 0, 1, 7)});
    }
    // Rule 2: each name of a rate or a step, the first usable one.
    for (const char* n :
         {"fs", "Fs", "FS", "sr", "srate", "samplerate", "SampleRate", "sample_rate"}) {
      const arr s = scalar(n, 48000, 6), x = vec("sig", 5, 33);
      r.push_back(
          {std::string(n) + how, file(w, {x, s}, z), recs(byrate(48000, 33), x.v, 0, 1, 33)});
    }
    for (const char* n : {"dt", "Ts", "ts"}) {
      const arr s = scalar(n, 1e-3), x = vec("sig", 9, 33);
      r.push_back(
          {std::string(n) + how, file(w, {s, x}, z), recs(bystep(1e-3, 33), x.v, 0, 1, 33)});
    }
    {
      const arr bad[] = {scalar("fs", -5), scalar("dt", 0), scalar("fs", std::nan("")),
                         scalar("Fs", HUGE_VAL), scalar("fs", -2, 1)};
      const arr one = vec("one", 9, 1), x = vec("x", 9, 25), dt = scalar("dt", 0.25);
      for (const arr& b : bad)
        r.push_back({"an unusable " + b.name + ", then dt" + how, file(w, {b, one, x, dt}, z),
                     recs(bystep(0.25, 25), x.v, 0, 1, 25)});
      // A matrix first: its column 1, or its row 1 where it is wide.
      const arr tall = mat("m", 9, 12, 3), wide = mat("m", 5, 3, 12);
      r.push_back({"fs, a tall matrix first" + how, file(w, {dt, tall, x}, z),
                   recs(bystep(0.25, 12), tall.v, 0, 1, 12)});
      r.push_back({"fs, a wide matrix first" + how, file(w, {wide, x, dt}, z),
                   recs(bystep(0.25, 12), wide.v, 0, 3, 12)});
    }
    // Rule 3: the first matrix, by columns or by rows.
    {
      const arr tall = mat("data", 9, 40, 2), wide = mat("data", 12, 2, 40), x = vec("x", 9, 40);
      r.push_back({"an N x 2 matrix" + how, file(w, {x, tall, wide}, z),
                   recs(column(tall.v, 0, 1, 40), tall.v, 40, 1, 40)});
      r.push_back({"a 2 x N matrix" + how, file(w, {wide, tall}, z),
                   recs(column(wide.v, 0, 2, 40), wide.v, 1, 2, 40)});
      const arr sq = mat("sq", 7, 5, 5);
      r.push_back(
          {"a square matrix" + how, file(w, {sq}, z), recs(column(sq.v, 0, 1, 5), sq.v, 5, 1, 5)});
    }
  }
}

// Variables that are no candidates, elements passed over, lookalikes.
inline void others(std::vector<row>& r) {
  const writer w;
  const arr x = vec("x", 9, 30), fs = scalar("fs", 100);
  const std::string want = recs(byrate(100, 30), x.v, 0, 1, 30);
  std::vector<arr> not_;
  arr c = x;
  c.flags = 0x0800;  // complex: the imaginary part after the real
  c.after = w.elem(9, x.v.bytes(0, 30, false));
  not_.push_back(c);
  arr l = vec("x", 2, 30);
  l.cls = 9;
  l.flags = 0x0200;  // logical
  not_.push_back(l);
  arr nd = x;
  nd.dims = {5, 3, 2};
  not_.push_back(nd);
  arr anon = x;
  anon.name = "";  // MATLAB's subsystem data
  not_.push_back(anon);
  arr chr = vec("x", 4, 30);
  chr.cls = 4;  // char
  not_.push_back(chr);
  for (const arr& n : not_) {
    for (const bool z : {false, true})
      r.push_back({"no candidate (class " + std::to_string(n.cls) + ", flags " +
                       std::to_string(n.flags) + ", dims " + std::to_string(n.dims.size()) +
                       ", name '" + n.name + "')" + (z ? ", compressed" : ""),
                   file(w, {n, fs, x}, z), want});
  }
  // An struct's element, a top-level element that is none, a small one,
  // and a compressed one holding no matrix: passed over.
  {
    std::string s = w.header();
    s += w.elem(16, "some text");
    s += w.elem(2, "ab");
    s += packed(w, w.elem(16, "text"));
    arr st;
    st.cls = 2;  // struct: nothing after its flags is read
    st.name = "s";
    st.dims = {1, 1};
    st.v = td::tone(10, 0);
    st.small = false;
    s += w.matrix(st) + w.matrix(fs) + packed(w, w.matrix(x));
    r.push_back({"elements passed over", s, want});
  }
  {
    // A name longer than the listed ones, and one that begins like them.
    const arr lng = scalar("fs_but_not_the_rate_at_all", 3), pre = scalar("fsx", 3);
    r.push_back({"names that are not fs", file(w, {lng, pre, fs, x}, false), want});
    const arr big = vec("x", 9, 70000);  // past the small block and a lane's room
    r.push_back({"a long vector, compressed", file(w, {big, fs}, true),
                 recs(byrate(100, 70000), big.v, 0, 1, 70000)});
    r.push_back(
        {"a long vector", file(w, {fs, big}, false), recs(byrate(100, 70000), big.v, 0, 1, 70000)});
  }
  {
    // A NaN amplitude ends the history before it; a NaN time does not.
    const arr n = vec("x", 9, 30);
    arr xn = n;
    xn.v = td::nan(n.v, 17);
    r.push_back(
        {"a NaN amplitude", file(w, {fs, xn}, false), recs(byrate(100, 30), xn.v, 0, 1, 30)});
    arr t = times("t", 30);
    t.v.bits[4] = 0x7FF8000000000000u;
    r.push_back({"a NaN time", file(w, {t, n}, true), recs(column(t.v, 0, 1, 30), n.v, 0, 1, 30)});
    arr s = n;
    s.type = 7;
    s.v = td::nan(td::tone(9, 30), 3);
    r.push_back({"a NaN single", file(w, {fs, s}, true), recs(byrate(100, 30), s.v, 0, 1, 30)});
  }
  // Lookalikes: a version neither 0x0100 nor 0x0200, a text of zeros first:
  // texts.
  {
    std::string s = file(w, {fs, x}, false);
    s[124] = 0x01;
    r.push_back({"version 0x0101: text", s, "", false, true});
    s = file(w, {fs, x}, false);
    s[0] = s[1] = s[2] = s[3] = '\0';
    r.push_back({"4 zero bytes first: text", s, "", false, true});
    s = file(w, {fs, x}, false);
    s[126] = 'I';
    s[127] = 'I';
    r.push_back({"mark II: text", s, "", false, true});
    r.push_back({"127 bytes: text", w.header().substr(0, 127), "", false, true});
  }
}

// Refusals, and faults before the history's variable (refused) and inside
// it (the history ends before the record it spoils).
inline void faults(std::vector<row>& r) {
  const writer w;
  const arr x = vec("x", 9, 40), fs = scalar("fs", 100), t = times("t", 40);
  const std::string all = recs(byrate(100, 40), x.v, 0, 1, 40);
  {
    std::string s = file(w, {fs, x}, false);
    s[124] = 0x00;
    s[125] = 0x02;
    r.push_back({"v7.3", s, "", true});
    s[0] = 'M';
    r.push_back({"v7.3 header alone", s.substr(0, 128), "", true});
    r.push_back({"a header alone", w.header(), "", true});
    r.push_back({"no rule holds", file(w, {x, scalar("fs", 0)}, true), "", true});
    r.push_back({"a time vector alone", file(w, {t}, false), "", true});
  }
  // Faults before the history's variable: the variables after it are not
  // met.
  {
    arr bad = x;
    bad.count = 8 * 39;  // dimensions that do not match the byte count
    r.push_back(
        {"dimensions not the byte count, before fs", file(w, {bad, fs, x}, false), "", true});
    r.push_back(
        {"dimensions not the byte count, after fs and x", file(w, {fs, x, bad}, true), all});
    arr str = x;
    str.type = 16;  // miUTF8: no numeric type
    r.push_back({"a real part of no numeric type", file(w, {str, fs, x}, false), "", true});
    r.push_back(
        {"a real part of no numeric type after the history", file(w, {fs, x, str}, false), all});
    // An element running past its container.
    std::string m = w.matrix(x);
    m[4] = char(m[4] - 16);  // the matrix's count: its real part past it
    r.push_back(
        {"an element past its container", w.header() + m + w.matrix(fs) + w.matrix(x), "", true});
    // A damaged stream before: refused; the same bytes last, after the
    // history: the history whole.
    const std::string zy = damaged(w.matrix(vec("y", 9, 400)), 100);
    const std::string z = w.f(15, 4) + w.f(zy.size(), 4) + zy;
    r.push_back(
        {"a damaged stream before fs", w.header() + z + w.matrix(fs) + w.matrix(x), "", true});
    r.push_back({"a damaged stream after the history", file(w, {fs, x}, false) + z, all});
    // A tag cut short by the file's end.
    r.push_back({"a tag cut short", file(w, {fs, x}, false) + "\x0E\0\0"s, all});
    r.push_back({"bytes after the file's last element", file(w, {fs, x}, true) + "\0\0\0"s, all});
  }
  // Faults inside the history's variable: its values whose bytes are there.
  {
    const std::string s = file(w, {fs, x}, false);
    for (size_t cut : {size_t(3), size_t(8), size_t(77)})
      r.push_back({"the file cut " + std::to_string(cut) + " bytes into the values",
                   s.substr(0, s.size() - 8 * 40 + cut),
                   recs(byrate(100, 40), x.v, 0, 1, cut / 8)});
    const std::string zx = packed(w, w.matrix(x));
    const std::string head = w.header() + w.matrix(fs);
    for (size_t keep : {size_t(40), size_t(200), zx.size() - 5}) {
      const std::string cutz = zx.substr(0, keep);
      const size_t got = inflated(cutz.substr(8));
      const size_t values = got > 56 ? (got - 56) / 8 : 0;  // after the 56 bytes before them
      // Its tag, flags, dimensions, name and real part's tag not all there:
      // the variable is not met.
      r.push_back({"its stream cut short at " + std::to_string(keep), head + cutz,
                   recs(byrate(100, 40), x.v, 0, 1, values), got < 56});
    }
    const std::string dam = damaged(w.matrix(x), 56 + 8 * 13 + 3);
    r.push_back({"its stream damaged", head + w.f(15, 4) + w.f(dam.size(), 4) + dam,
                 recs(byrate(100, 40), x.v, 0, 1, 13)});
    std::string check = zx;
    check[check.size() - 1] ^= 0x01;  // the check value's last byte
    r.push_back({"a wrong check value", head + check, all});
    // An N x 2 matrix cut in its second column; a time vector cut.
    const arr tall = mat("data", 9, 40, 2);
    const std::string m = file(w, {tall}, false);
    r.push_back({"an N x 2 matrix cut in column 2", m.substr(0, m.size() - 8 * 15 - 3),
                 recs(column(tall.v, 0, 1, 40), tall.v, 40, 1, 24)});
    const std::string tx = w.header() + w.matrix(x) + w.matrix(t);
    r.push_back({"a time vector cut", tx.substr(0, tx.size() - 8 * 10),
                 recs(column(t.v, 0, 1, 30), x.v, 0, 1, 30)});
  }
}

}  // namespace mf
