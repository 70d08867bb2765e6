// SPDX-License-Identifier: MIT
// Decoders of a sound file's samples, for the sound sources alone: the
// first channel's sample of each of n frames, step bytes apart, as
// doubles. One decoder serves a layout and byte order, chosen once a file;
// where the frames hold one sample (step equal to its size), a loop of its
// own that the compiler can widen. Every sample is decoded from its bytes,
// whatever the host's byte order.
#pragma once
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "input/source/source.h"

// Gives the frames decoded before the first NaN (n where there is none).
// scale: 2^-(8c - 1) for integers of c bytes.
using decoder = size_t (*)(const unsigned char* p, size_t n, size_t step, double scale, double* v);

// Frames at known bytes (a WAV's or AIFF's, or the spill's amplitudes):
// frame k's first channel is dec of the align bytes at at + k x align, its
// time k / rate; any thread may read them (readat: platform.h's inreadat,
// or the spill's).
struct decframes {
  long long at;
  unsigned align;
  decoder dec;
  double scale, rate;
  size_t (*readat)(long long pos, void* buf, size_t n);
};

enum sampleform { signedint, unsigned8, ieeefloat };

// len bytes at p (at most 8) as an unsigned value: the headers' fields.
inline uint64_t unpack(const unsigned char* p, unsigned len, bool big) {
  uint64_t v = 0;
  for (unsigned j = 0; j < len; ++j) v = v << 8 | p[big ? j : len - 1 - j];
  return v;
}

namespace samples {

// C bytes at p as an unsigned value; B: big-endian.
template <unsigned C, bool B>
[[gnu::always_inline]] inline uint64_t bytes(const unsigned char* p) {
  if constexpr (C == 2 || C == 4 || C == 8) {
    using u = std::conditional_t<C == 2, uint16_t, std::conditional_t<C == 4, uint32_t, uint64_t>>;
    u v;
    std::memcpy(&v, p, C);
    if constexpr (B != (std::endian::native == std::endian::big)) {
      if constexpr (C == 2) v = u(v >> 8 | v << 8);
      if constexpr (C == 4) v = __builtin_bswap32(v);
      if constexpr (C == 8) v = __builtin_bswap64(v);
    }
    return v;
  } else {
    return unpack(p, C, B);
  }
}

// Signed integers of C bytes; M: one sample a frame.
template <unsigned C, bool B, bool M>
size_t ints(const unsigned char* p, size_t n, size_t step, double scale, double* v) {
  if constexpr (M) step = C;
  if constexpr (C <= 4) {
    // In 32 bits, where the loop widens.
    constexpr unsigned shift = 32 - 8 * C;
    for (size_t j = 0; j < n; ++j)
      v[j] = double(int32_t(uint32_t(bytes<C, B>(p + j * step)) << shift) >> shift) * scale;
  } else {
    constexpr unsigned shift = 64 - 8 * C;
    for (size_t j = 0; j < n; ++j)
      v[j] = double(int64_t(bytes<C, B>(p + j * step) << shift) >> shift) * scale;
  }
  return n;
}

template <bool M>
size_t offsetbytes(const unsigned char* p, size_t n, size_t step, double, double* v) {
  if constexpr (M) step = 1;
  for (size_t j = 0; j < n; ++j) v[j] = (int(p[j * step]) - 128) / 128.0;
  return n;
}

template <bool B, bool M>
size_t floats(const unsigned char* p, size_t n, size_t step, double, double* v) {
  if constexpr (M) step = 4;
  for (size_t j = 0; j < n; ++j) {
    const uint32_t u = uint32_t(bytes<4, B>(p + j * step));
    float f;
    std::memcpy(&f, &u, 4);
    if (std::isnan(f)) return j;
    v[j] = f;
  }
  return n;
}

template <bool B, bool M>
size_t doubles(const unsigned char* p, size_t n, size_t step, double, double* v) {
  if constexpr (M) step = 8;
  for (size_t j = 0; j < n; ++j) {
    const uint64_t u = bytes<8, B>(p + j * step);
    double d;
    std::memcpy(&d, &u, 8);
    if (std::isnan(d)) return j;
    v[j] = d;
  }
  return n;
}

template <bool B, bool M>
decoder pick(sampleform form, unsigned c) {
  static const decoder integers[] = {nullptr,       nullptr,       ints<2, B, M>,
                                     ints<3, B, M>, ints<4, B, M>, ints<5, B, M>,
                                     ints<6, B, M>, ints<7, B, M>, ints<8, B, M>};
  if (form == unsigned8) return offsetbytes<M>;
  if (form == ieeefloat) return c == 4 ? floats<B, M> : doubles<B, M>;
  return c == 1 ? ints<1, B, M> : integers[c];
}

}  // namespace samples

// The decoder of samples of c bytes (1 to 8 for integers, 4 or 8 for
// floats, 1 for unsigned bytes) in frames of align bytes.
inline decoder pickdecoder(sampleform form, unsigned c, bool big, unsigned align) {
  const bool mono = align == c;
  if (big) return mono ? samples::pick<true, true>(form, c) : samples::pick<true, false>(form, c);
  return mono ? samples::pick<false, true>(form, c) : samples::pick<false, false>(form, c);
}

// The unit every sample of a form is a whole multiple of, where the sums of
// up to 2^15 samples and of their squares are exact in any order (integers
// of at most 16 bits: at most 2^30 and 2^45 units); 0 for the others.
inline double sumunit(sampleform form, unsigned c) {
  return form != ieeefloat && c <= 2 ? std::ldexp(1.0, -int(8 * c - 1)) : 0;
}

// Four lanes over a recording's block: the sums and the sums of squares of
// its samples, their largest square, and its times' steps' extremes. Where
// the samples are whole multiples of sumunit, their sums are exact in any
// order (while the totals stay below 2^53 units); the times k / rate share
// one sign, so no step is -0 and the extremes do not depend on the order
// (a NaN step is neither). The lanes give what one by one gives.
struct lanes {
  double s[4] = {}, q[4] = {}, top[4] = {};
  double lo[4] = {1e90, 1e90, 1e90, 1e90}, hi[4] = {-1e90, -1e90, -1e90, -1e90};
};

// Samples v[0..n-1] into the lanes' sums (lanes.cpp: AVX2 where the
// processor has it, the same bits).
void addup(const double* v, size_t n, lanes& to);

// The steps t[j] - t[j - 1], j = 1..n-1, into the lanes' extremes.
void addsteps(const double* t, size_t n, lanes& to);

// The lanes' sums, added in a fixed order, and their largest square.
inline void lanesums(const lanes& l, double& s, double& q, double& top) {
  s = (l.s[0] + l.s[1]) + (l.s[2] + l.s[3]);
  q = (l.q[0] + l.q[1]) + (l.q[2] + l.q[3]);
  top = l.top[0];
  for (int k = 1; k < 4; ++k) top = l.top[k] > top ? l.top[k] : top;
}

// The lanes' extreme steps.
inline void laneextremes(const lanes& l, double& lo, double& hi) {
  lo = l.lo[0], hi = l.hi[0];
  for (int k = 1; k < 4; ++k) {
    lo = l.lo[k] < lo ? l.lo[k] : lo;
    hi = l.hi[k] > hi ? l.hi[k] : hi;
  }
}

// The times of frames k to k + n - 1 into t: double(k + i) / rate each,
// to the bit, four at a time where the processor has AVX2 (lanes.cpp).
void frametimes(double* t, uint64_t k, size_t n, double rate);

// A source's current run of decoded samples: n at s (integers times scale,
// or doubles as they are), pos of them taken; k the next frame's number.
template <class T>
struct decrun {
  const T* s;
  uint32_t n, pos;
  uint64_t k;
  double rate, scale;
};

// Records from runs (records.h), the one loop of every source that decodes
// a run at a time (a FLAC frame, a span): next() makes the next run current
// and gives more, or gives why the runs end, and again at every later call.
// t null: the times are not wanted.
template <class T, class A, class N>
uint32_t decrecords(decrun<T>& r, N next, double* t, A* a, uint32_t cap, srcstop& why) {
  uint32_t j = 0;
  srcstop over = more;
  while (j < cap) {
    if (r.pos == r.n) {
      over = next();
      if (over != more) break;
      continue;
    }
    uint32_t n = r.n - r.pos;
    if (n > cap - j) n = cap - j;
    const T* s = r.s + r.pos;
    if constexpr (std::is_same_v<T, A>)
      std::memcpy(a + j, s, n * sizeof(A));
    else if constexpr (std::is_same_v<T, double>)
      for (uint32_t i = 0; i < n; ++i) a[j + i] = A(s[i]);
    else
      for (uint32_t i = 0; i < n; ++i) a[j + i] = A(double(s[i]) * r.scale);
    if (t) frametimes(t + j, r.k, n, r.rate);
    r.k += n;
    r.pos += n;
    j += n;
  }
  why = j == cap ? more : over;
  return j;
}
