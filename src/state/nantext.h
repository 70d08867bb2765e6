// SPDX-License-Identifier: MIT
// How a NaN is printed. The grammar reads none, so a NaN the program prints
// comes from an invalid operation (0/0, inf - inf) carried on by arithmetic
// that keeps a NaN operand's sign, or from a MAT-file's time, of either
// sign. x86-64 gives the NaN of an invalid operation the sign bit, and glibc
// prints it "-nan": those are the bytes of reference, for every NaN. Elsewhere the
// same value prints otherwise (ARM's and s390x's NaN has no sign, so glibc
// prints "nan"; MinGW's printf drops a NaN's sign; libc++'s to_chars writes
// "-nan(ind)"), so no NaN is handed to a library to format: it is written
// as this text.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdio>

constexpr char nantext[] = "-nan";

// What std::snprintf(out, size, fmt, v) writes, for a fmt with the one
// conversion "%W.Pg" (W and P optional); a NaN is written as nantext,
// right-aligned in W.
inline int fmtg(char* out, size_t size, const char* fmt, double v) {
  if (!std::isnan(v)) return std::snprintf(out, size, fmt, v);
  // The same format with "%Ws" in place of the conversion.
  char f[128];
  size_t j = 0;
  const char* p = fmt;
  while (*p && *p != '%' && j < sizeof f - 4) f[j++] = *p++;
  if (*p == '%') f[j++] = *p++;
  while (*p >= '0' && *p <= '9' && j < sizeof f - 3) f[j++] = *p++;
  if (*p == '.') ++p;
  while (*p >= '0' && *p <= '9') ++p;
  if (*p == 'g') ++p;
  f[j++] = 's';
  while (*p && j < sizeof f - 1) f[j++] = *p++;
  f[j] = 0;
  return std::snprintf(out, size, f, nantext);
}

// std::printf(fmt, v), a NaN written as fmtg writes it.
inline void printg(const char* fmt, double v) {
  char b[128];
  fmtg(b, sizeof b, fmt, v);
  std::fputs(b, stdout);
}
