// SPDX-License-Identifier: MIT
#include <cmath>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/reader.h"
#include "run/runstate.h"

void readsegment() {
  std::fputs("\n\n reading time history ", stdout);
  double first = 0, last = 0, peak = 0;
  cplx* s = rs.samples;
  uint32_t j = 0;
  // A time that reads makes a record; an amplitude that does not read leaves
  // 0 in its place, and the next time then fails. Only the first and the
  // m-th time are used (a shorter segment ends the run): the times between
  // are read for where they end, not for their values.
  const uint32_t lastj = rs.m - 1;
  for (; j < rs.m; ++j) {
    double t = 0;
    float a;
    novalue skip;
    const int got = j == 0 || j == lastj ? rdrecord(t, a) : rdrecord(skip, a);
    if (got == 0) break;
    if (got == 1) a = 0;  // a failed read may have left anything in a
    s[j].re = a;
    s[j].im = 0;
    double mag = std::fabs(double(a));
    if (mag > peak) peak = mag;
    if (j == 0) first = t;
    if (j == lastj) last = t;
  }
  if (rdfault()) faultstop();  // the file changed since the statistics pass
  if (j == 0) finish();
  rs.segpeak = peak;
  rs.tmid = (first + last) * 0.5;
  if (j < rs.m) finish();
}
