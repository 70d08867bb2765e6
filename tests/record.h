// SPDX-License-Identifier: MIT
// One record through the block contract, as a pass whose blocks hold one
// record reads it: 2 a time and its amplitude, 1 a time alone (the
// amplitude then undefined), 0 none.
#pragma once
#include "input/records/records.h"
#include "input/text/number.h"

inline int rec1(uint32_t n, srcstop why) {
  return n == 0 ? 0 : why == alone ? 1 : 2;
}
inline int rec(double& t, double& a) {
  srcstop why;
  const uint32_t n = rdblock(&t, &a, 1, why);
  return rec1(n, why);
}
inline int rec(double& t, float& a) {
  srcstop why;
  const uint32_t n = rdblock(&t, &a, 1, why);
  return rec1(n, why);
}
inline int rec(novalue&, float& a) {
  srcstop why;
  const uint32_t n = rdblock(nullptr, &a, 1, why);
  return rec1(n, why);
}
