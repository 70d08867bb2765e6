// SPDX-License-Identifier: MIT
// A transform's entry: the spectrum's kernels take it without the run record.
#pragma once

struct cplx {
  float re;
  float im;
};
