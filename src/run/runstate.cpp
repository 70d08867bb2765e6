// SPDX-License-Identifier: MIT
#include "run/runstate.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "dialogue/progress.h"
#include "input/sound/frames.h"
#include "input/text/ahead.h"
#include "run/seam.h"
#include "run/segments.h"
#include "spectrum/spectrum.h"

// Zeroed at start (it lives in bss, so untouched pages cost no memory).
runstate rs;

// pi is ready before the entry runs.
static const bool pisset = (rs.pi = std::atan2(0.0, -1.0), true);

#ifdef SONOTRACE_SEAM
seamstate seam;

void seamfresh() {
  // Of the buffers, only the window of the run before can have been written.
  std::memset(rs.samples, 0, sizeof(cplx) * rs.m);
  const double pi = rs.pi;
  std::memset(&rs, 0, offsetof(runstate, samples));
  rs.pi = pi;
  progressend();
  usesimd(true);  // what the processor offers, as at start
  bitrevfresh();
  fourierfresh();
  sgfresh();
  ahfresh();
  seam = {};
}
#endif

void quit() {
  progressend();
  std::fflush(stdout);
#ifdef SONOTRACE_SEAM
  faend();  // no worker reads the input once the harness has it back
  if (seam.exit) std::longjmp(*seam.exit, 1);
#endif
  std::exit(1);
}
