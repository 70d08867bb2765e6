// SPDX-License-Identifier: MIT
#ifdef SONOTRACE_SEAM
#include "state/seam.h"

#include <cstddef>
#include <cstring>

#include "dialogue/progress.h"
#include "input/text/ahead.h"
#include "run/run.h"
#include "run/segments.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"

void seamfresh() {
  // Of the buffers, only the window of the run before can have been written.
  std::memset(rs.samples, 0, sizeof(cplx) * rs.m);
  const double pi = rs.pi;
  std::memset(&rs, 0, offsetof(runstate, samples));
  rs.pi = pi;
  progressend();
  usesimd(true);  // what the processor offers, as at start
  spfresh();
  sgfresh();
  ahfresh();
  seam = {};
}
#endif
