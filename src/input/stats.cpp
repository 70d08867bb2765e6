// SPDX-License-Identifier: MIT
#include <cmath>
#include <cstdint>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/records/records.h"
#include "input/sound/samples.h"
#include "platform/platform.h"
#include "state/nantext.h"
#include "state/runstate.h"
#include "state/seam.h"

[[noreturn]] static void stop(const char* msg) {
  std::fputs(msg, stdout);
  std::fputs("\n Press any key to exit \n", stdout);
  keywait();
  quit();
}

// "\n Damaged compressed file: %s \n", "\n Unsupported compressed file:
// %s \n", "\n Unsupported sound file: %s \n", "\n Unsupported TDMS file:
// %s \n" or "\n Unsupported MAT file: %s \n", the name as it was given (a
// Windows console shows its characters).
void faultstop() {
  const srcfault f = rdfault();
  std::fputs(f == unsound       ? "\n Unsupported sound file: "
             : f == untdms      ? "\n Unsupported TDMS file: "
             : f == unmat       ? "\n Unsupported MAT file: "
             : f == unsupported ? "\n Unsupported compressed file: "
                                : "\n Damaged compressed file: ",
             stdout);
  putname();
  stop(" \n");
}

static double tb[rdrecs], ab[rdrecs];

// Whether n more records, whole multiples of unit whose squares sum to q,
// keep the totals below 2^53 units: every partial sum taken in order is
// then exact, and equals the totals added up in any order.
static bool exactwith(double unit, uint64_t count, uint32_t n, double sumsq, double q) {
  return unit > 0 && double(count + n) < 0x1p53 * unit && sumsq + q < 0x1p53 * unit * unit;
}

// Records j..n-1 of the block in tb and ab taken at once, where they are a
// recording's samples of up to 16 bits (rdunit): their sums and steps in
// lanes give what one by one gives (samples.h: lanes) while the totals stay
// exact (exactwith). False, nothing taken, where they would not.
static bool lanesum(uint32_t j, uint32_t n, uint64_t count, double& sum, double& sumsq,
                    double& prev, double& dtmin, double& dtmax) {
  const double unit = rdunit();
  if (unit <= 0) return false;
  lanes l;
  addup(ab + j, n - j, l);
  // From the record before: the block's first step is prev's.
  if (j == 0) {
    const double t[2] = {prev, tb[0]};
    addsteps(t, 2, l);
  }
  addsteps(tb, n, l);
  double s, q, top, lo, hi;
  lanesums(l, s, q, top);
  laneextremes(l, lo, hi);
  if (top > 1 || !exactwith(unit, count, n, sumsq, q)) return false;
  if (lo < 0) stop("\n Time error.  Time values must ascend.");
  sum += s;
  sumsq += q;
  if (lo < dtmin) dtmin = lo;
  if (hi > dtmax) dtmax = hi;
  prev = tb[n - 1];
  return true;
}

void readstats() {
  rdopen();  // the file as opened, at its start
#ifdef SONOTRACE_SEAM
  uint64_t count = seam.count0;  // a test's stand-in for billions of records
#else
  uint64_t count = 0;
#endif
  bool any = false;
  double sum = 0, sumsq = 0;
  double t0 = 0, prev = 0, a = 0;
  double dtmin = 1e90, dtmax = -1e90;
  // A recording decoded ahead comes in runs: their amplitudes summed here
  // in order (or as their sums came, below), their times' steps worked out
  // where they were decoded.
  srcrun r;
  srcstop why = more;
  const bool runs = rdtake(r, why);
  // While every run's sums came exact, and the totals stay below 2^53
  // units, every partial sum taken in order is exact too: the in-order sums
  // are those sums added up. Once a run does not keep to that, in order.
  bool exact = true;
  while (runs) {
    const uint32_t n = r.n;
    uint32_t j = 0;
    exact = exact && exactwith(r.unit, count, n, sumsq, r.q);
    const bool summed = exact && n > 0;
    if (!summed && n > 0 && !r.a) rdvalues(r);
    if (n > 0 && !any) {
      t0 = prev = r.first;
      any = true;
      if (!summed) {
        a = r.a[0];
        sum += a;
        sumsq += a * a;
        j = 1;
      }
    }
    if (summed) {
      sum += r.s;
      sumsq += r.q;
      j = n;
    }
    for (; j < n; ++j) {
      a = r.a[j];
      sum += a;
      sumsq += a * a;
    }
    if (n > 0) {
      if (r.descends) stop("\n Time error.  Time values must ascend.");
      if (r.dtmin < dtmin) dtmin = r.dtmin;
      if (r.dtmax > dtmax) dtmax = r.dtmax;
      prev = r.last;
    }
    count += n;
    if (why != more) break;
    rdtake(r, why);
  }
  // A record is a time that reads; an amplitude that does not read keeps the
  // previous one (0 for the first record), and the history ends after it.
  for (; !runs && why == more;) {
    const uint32_t n = rdblock(tb, ab, rdrecs, why);
    if (why == alone) ab[n - 1] = n > 1 ? ab[n - 2] : a;
    uint32_t j = 0;
    if (n > 0 && !any) {
      t0 = prev = tb[0];
      a = ab[0];
      sum += a;
      sumsq += a * a;
      any = true;
      j = 1;
    }
    // A recording's block at once while its sums stay exact, as a run's.
    if (exact && j < n) {
      if (lanesum(j, n, count, sum, sumsq, prev, dtmin, dtmax)) {
        a = ab[n - 1];
        j = n;
      } else {
        exact = false;
      }
    }
    for (; j < n; ++j) {
      const double t = tb[j];
      a = ab[j];
      sum += a;
      sumsq += a * a;
      if (t < prev) stop("\n Time error.  Time values must ascend.");
      const double d = t - prev;
      if (d < dtmin) dtmin = d;
      if (d > dtmax) dtmax = d;
      prev = t;
    }
    count += n;
  }
  if (rdfault()) faultstop();
  rs.n = count;
  // A NaN step (inf - inf) fails both comparisons, so the extreme steps and
  // their rates are numbers; tmax, sr, dt and mean can be NaN.
  std::printf("\n dtmax = %8.4g   ", dtmax);
  std::printf(" dtmin = %8.4g \n", dtmin);
  std::printf("\n srmax = %8.4g   ", 1 / dtmin);
  std::printf(" srmin = %8.4g \n", 1 / dtmax);
  if (0.96 * dtmax > dtmin) stop("\n Time Step Error:   \n The time step must be constant. \n");
  rs.stepdt = (dtmax + dtmin) * 0.5;
  double tmax = any ? prev - t0 : 0;
  double sr = 1 / (tmax / double(count - 1));
  double mean = sum / count;
  double rms = std::sqrt(sumsq / count);
  std::printf("\n n= %lld ", (long long)count);
  printg("\n tmax= %10.4g sec \n", tmax);
  if (!any) {
    std::fputs("\n error \n", stdout);
    quit();
  }
  printg("\n sr= %10.4g samples/sec ", sr);
  printg("\n dt= %10.4g sec \n", 1 / sr);
  printg("\n          mean = %10.4g ", mean);
  std::printf("\n overall level = %10.4g rms \n", rms);
  rdrewind();
  std::fputs("\n", stdout);
}
