// SPDX-License-Identifier: MIT
#include <bit>
#include <cmath>
#include <cstdint>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/records/records.h"
#include "platform/platform.h"
#include "state/runstate.h"

// Amplitudes of one block, on their way into samples.
static float fb[rdrecs];

segsink sink;

// Compared as their bits (a magnitude's bits order as it does), so that
// the loop widens.
double peakof(const float* v, uint32_t n, double peak) {
  int32_t top = std::bit_cast<int32_t>(float(peak));  // peak came from a float
  for (uint32_t i = 0; i < n; ++i) {
    int32_t u = std::bit_cast<int32_t>(v[i]) & 0x7FFFFFFF;
    u = u > 0x7F800000 ? 0 : u;  // NaN
    top = u > top ? u : top;
  }
  return std::bit_cast<float>(top);
}

void readsegment() {
  const uint32_t m = rs.m;
  double first = 0, last = 0, peak = 0;
  // Frames at known bytes, handed on, are read by the worker that
  // transforms them, which also takes their peak and finds a NaN: here
  // only their times.
  decframes f;
  uint64_t k;
  if (sink.frames && rdskip(m, f, k, first, last)) {
    rs.segpeak = 0;
    rs.tmid = (first + last) * 0.5;
    sink.frames(f, k);
    return;
  }
  // Handed on, the segment's first line is written with the rest of it.
  if (sink.beforestream)
    sink.beforestream();
  else
    std::fputs("\n\n reading time history ", stdout);
  uint32_t j = 0;
  // Only the first and the m-th time are used (a shorter segment ends the
  // run): the times between are read for where they end, not for their
  // values. A time alone gives the amplitude 0, and the history ends after
  // it.
  srcstop why = more;
  while (j < m && why == more) {
    double* t = j == 0 ? &first : j == m - 1 ? &last : nullptr;
    uint32_t cap = t ? 1 : m - 1 - j;
    if (cap > rdrecs) cap = rdrecs;
    const uint32_t n = rdblock(t, fb, cap, why);
    if (why == alone) fb[n - 1] = 0;
    cplx* d = rs.samples + j;
    for (uint32_t i = 0; i < n; ++i) d[i] = cplx{fb[i], 0.0f};
    peak = peakof(fb, n, peak);
    j += n;
  }
  if ((rdfault() || j < m) && sink.beforeend)
    sink.beforeend();          // the segments before, then this line
  if (rdfault()) faultstop();  // the file changed since the statistics pass
  if (j == 0) finish();
  rs.segpeak = peak;
  rs.tmid = (first + last) * 0.5;
  if (j < m) finish();
}

int readframes(const decframes& f, uint64_t k, int n, uint32_t m, cplx* buf, double* segpeak) {
  unsigned char raw[32768];
  double v[256];
  float a[256];
  const size_t total = size_t(n) * m, room = sizeof raw / f.align;
  size_t done = 0;
  bool cut = false;
  for (int i = 0; i < n; ++i) segpeak[i] = 0;
  while (done < total && !cut) {
    const size_t want = total - done < room ? total - done : room;
    const long long from = f.at + (long long)((k + done) * f.align);
    const size_t got = f.readat(from, raw, want * f.align) / f.align;
    cut = got < want;
    for (size_t j = 0; j < got && !cut;) {
      const size_t c = got - j < 256 ? got - j : 256;
      const size_t good = f.dec(raw + j * f.align, c, f.align, f.scale, v);
      cut = good < c;
      cplx* d = buf + done;
      for (size_t i = 0; i < good; ++i) {
        a[i] = float(v[i]);
        d[i] = cplx{a[i], 0.0f};
      }
      for (size_t i = 0; i < good;) {  // each segment's part of them
        const size_t seg = (done + i) / m, left = (seg + 1) * m - (done + i);
        const uint32_t take = uint32_t(left < good - i ? left : good - i);
        segpeak[seg] = peakof(a + i, take, segpeak[seg]);
        i += take;
      }
      done += good;
      j += good;
    }
  }
  return int(done / m);
}
