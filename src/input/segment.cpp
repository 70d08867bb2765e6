// SPDX-License-Identifier: MIT
#include <cmath>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/records/records.h"
#include "run/runstate.h"

// Amplitudes of one block, on their way into samples.
constexpr uint32_t blockrecs = 4096;
static float fb[blockrecs];

void readsegment() {
  std::fputs("\n\n reading time history ", stdout);
  double first = 0, last = 0, peak = 0;
  cplx* s = rs.samples;
  const uint32_t m = rs.m;
  uint32_t j = 0;
  // Only the first and the m-th time are used (a shorter segment ends the
  // run): the times between are read for where they end, not for their
  // values. A time alone gives the amplitude 0, and the history ends after
  // it.
  rdstop why = more;
  while (j < m && why == more) {
    double* t = j == 0 ? &first : j == m - 1 ? &last : nullptr;
    uint32_t cap = t ? 1 : m - 1 - j;
    if (cap > blockrecs) cap = blockrecs;
    const uint32_t n = rdblock(t, fb, cap, why);
    if (why == alone) fb[n - 1] = 0;
    for (uint32_t i = 0; i < n; ++i) {
      s[j + i].re = fb[i];
      s[j + i].im = 0;
      const double mag = std::fabs(double(fb[i]));
      if (mag > peak) peak = mag;
    }
    j += n;
  }
  if (rdfault()) faultstop();  // the file changed since the statistics pass
  if (j == 0) finish();
  rs.segpeak = peak;
  rs.tmid = (first + last) * 0.5;
  if (j < m) finish();
}
