// SPDX-License-Identifier: MIT
#include "input/spill/spill.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "dialogue/progress.h"
#include "platform/platform.h"
#include "state/runstate.h"

constexpr int amps = 0, times = 1;  // the scratch files' slots
constexpr uint32_t cache = 4096;    // times read at once where segments are short

// The spill in one record, handed to each step below.
struct slstate {
  bool filling;              // the statistics pass writes it
  bool ready;                // it holds the whole history
  uint64_t n;                // records written
  srcstop last;              // why the history ended (ended or alone)
  unsigned long long stamp;  // the input as the statistics pass read it
  bool checked;              // the segment pass has compared it with the input now
  long long size;  // the input's bytes, told to the progress line in step with the records
  long long shown;
  uint64_t k;     // the segment pass's next record
  bool broken;    // a read of it came back short
  float f[4096];  // a block's amplitudes on their way out

  double t[cache];  // times from t0 on, tn of them
  uint64_t t0, tn;
};
static slstate sl;

static void giveup(slstate& s) {
  s.filling = s.ready = false;
  tmpclose(amps);
  tmpclose(times);
}

void slend() {
  giveup(sl);
}

void slrewind() {
  sl.k = sl.t0 = sl.tn = 0;
  sl.checked = false;
}

bool slbroken() {
  return sl.broken;
}

void slbegin() {
  slstate& s = sl;
  giveup(s);
  const char* off = std::getenv("SONOTRACE_SPILL");
  if (off && std::strcmp(off, "0") == 0) return;
  s.n = s.k = s.t0 = s.tn = 0;
  s.broken = s.checked = false;
  s.stamp = instamp();
  s.filling = tmpopen(amps) && tmpopen(times);
  if (!s.filling) giveup(s);
}

// Whether d lies on a midpoint between two floats (or on the threshold of
// overflow), where the float rounded from the text and the one rounded
// from d can differ.
static bool tie(double d) {
  const float f = float(d);
  if (std::isnan(d) || double(f) == d) return false;
  const float g = std::nextafter(f, double(f) < d ? INFINITY : -INFINITY);
  const double hi = std::isinf(f) ? std::copysign(0x1p128, d) : double(f);
  const double lo = std::isinf(g) ? std::copysign(0x1p128, d) : double(g);
  return d == (hi + lo) * 0.5;
}

void slput(const double* t, const double* a, uint32_t n, srcstop why) {
  slstate& s = sl;
  if (!s.filling) return;
  if (!t) return giveup(s);  // the times not read: nothing to keep
  uint32_t done = 0;
  while (done < n) {
    const uint32_t c = n - done < 4096 ? n - done : 4096;
    for (uint32_t i = 0; i < c; ++i) {
      const double d = a[done + i];
      if (why == alone && done + i == n - 1) {
        s.f[i] = 0;  // a time alone: its amplitude never read
        continue;
      }
      if (tie(d)) return giveup(s);
      s.f[i] = float(d);
    }
    const uint64_t k = s.n + done;
    if (!tmpwriteat(amps, (long long)(k * sizeof(float)), s.f, c * sizeof(float)) ||
        !tmpwriteat(times, (long long)(k * sizeof(double)), t + done, c * sizeof(double)))
      return giveup(s);
    done += c;
  }
  s.n += n;
  if (why == more) return;
  if (why == faulted) return giveup(s);  // the statistics pass stops there
  s.filling = false;
  s.ready = true;
  s.last = why;
}

bool slready() {
  slstate& s = sl;
  // A file written since the statistics pass is read again, as it now is.
  if (s.ready && !s.checked) {
    s.checked = true;
    if (s.stamp == 0 || instamp() != s.stamp) giveup(s);
    s.size = insize();
    s.shown = 0;
  }
  return s.ready;
}

bool sldone() {
  return sl.ready && sl.checked && sl.k == sl.n;
}

// The progress line told of the input's bytes in step with the records
// taken, as a second reading of it would have read them.
static void shown(slstate& s) {
  if (s.size <= 0 || s.n == 0) return;
  const long long at = (long long)((long double)s.size * (long double)s.k / (long double)s.n);
  if (at > s.shown) progress(size_t(at - s.shown));
  s.shown = at;
}

// Record k's time: from the times read last, or read afresh with those
// after it where segments are short enough to want them.
static bool timeof(slstate& s, uint64_t k, double& t) {
  if (k < s.t0 || k >= s.t0 + s.tn) {
    uint64_t want = rs.m <= cache / 8 ? cache : 1;
    if (want > s.n - k) want = s.n - k;
    const size_t got =
        tmpreadat(times, (long long)(k * sizeof(double)), s.t, want * sizeof(double));
    s.t0 = k;
    s.tn = got / sizeof(double);
    if (s.tn == 0) return false;
  }
  t = s.t[k - s.t0];
  return true;
}

uint32_t slblock(double* t, float* a, uint32_t cap, srcstop& why) {
  slstate& s = sl;
  if (s.k == s.n) {
    why = ended;
    return 0;
  }
  const uint64_t left = s.n - s.k;
  const uint32_t n = left < cap ? uint32_t(left) : cap;
  const size_t got = tmpreadat(amps, (long long)(s.k * sizeof(float)), a, n * sizeof(float));
  bool ok = got == n * sizeof(float);
  for (uint32_t i = 0; ok && t && i < n; ++i) ok = timeof(s, s.k + i, t[i]);
  if (!ok) {
    // The scratch file read back short: nothing after it can be trusted.
    s.k = s.n;
    s.broken = true;
    why = faulted;
    return 0;
  }
  s.k += n;
  shown(s);
  why = s.k < s.n || (s.last == ended && n == cap) ? more : s.last;
  return n;
}

// The amplitudes' file as frames: native floats, a NaN among them taken as
// it is (a text's NaN does not end its history).
static size_t floats(const unsigned char* p, size_t n, size_t, double, double* v) {
  for (size_t i = 0; i < n; ++i) {
    float f;
    std::memcpy(&f, p + i * sizeof f, sizeof f);
    v[i] = f;
  }
  return n;
}

static size_t ampsat(long long pos, void* buf, size_t n) {
  return tmpreadat(amps, pos, buf, n);
}

bool slskip(uint32_t n, decframes& f, uint64_t& k, double& first, double& last) {
  slstate& s = sl;
  // A time alone is left to slblock, which ends the history with it.
  const uint64_t whole = s.last == alone ? s.n - 1 : s.n;
  if (whole < s.k + n || !timeof(s, s.k, first) || !timeof(s, s.k + n - 1, last)) return false;
  f = {0, sizeof(float), floats, 1.0, 0.0, ampsat};
  k = s.k;
  s.k += n;
  shown(s);
  return true;
}
