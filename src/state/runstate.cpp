// SPDX-License-Identifier: MIT
#include "state/runstate.h"

#include <cmath>

#include "state/seam.h"

// Zeroed at start (it lives in bss, so untouched pages cost no memory).
runstate rs;

// pi is ready before the entry runs.
static const bool pisset = (rs.pi = std::atan2(0.0, -1.0), true);

#ifdef SONOTRACE_SEAM
seamstate seam;
#endif
