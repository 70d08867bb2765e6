// SPDX-License-Identifier: MIT
#include "platform/platform.h"

// SONOTRACE_AVX2 is set by the build where it compiles the AVX2 kernels
// (x86-64 only). The library's own lookup of the processor's features may
// not have run yet when this is called from a static initialiser.
bool cpuavx2() {
#ifdef SONOTRACE_AVX2
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}
