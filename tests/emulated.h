// SPDX-License-Identifier: MIT
// Under a slow emulator (QEMU: the cross builds set SONOTRACE_MAXSTAGES for
// it) the largest cases run in part; every one runs natively and under Wine.
#pragma once
#include <cstdint>
#include <cstdlib>

// The largest window exponent the size loops reach: 18, or fewer.
inline uint32_t maxstages() {
  const char* env = std::getenv("SONOTRACE_MAXSTAGES");
  const int n = env ? std::atoi(env) : 18;
  return n >= 1 && n <= 18 ? uint32_t(n) : 18;
}

inline bool emulated() {
  return maxstages() < 18;
}
