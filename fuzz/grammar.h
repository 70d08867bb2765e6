// SPDX-License-Identifier: MIT
// The history's grammar as the fuzz targets' own answers have it, written
// apart from the program's reader: white space and the longest prefix that
// is a number.
#pragma once
#include <cstddef>

inline bool white(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the longest prefix of [p, e) that is a number: optional sign,
// digits with an optional point (one digit at least), optional exponent.
inline size_t grammar(const char* p, const char* e) {
  const char* q = p;
  if (q < e && (*q == '+' || *q == '-')) ++q;
  const char* d = q;
  while (q < e && digit(*q)) ++q;
  size_t ndig = size_t(q - d);
  if (q < e && *q == '.') {
    const char* f = ++q;
    while (q < e && digit(*q)) ++q;
    ndig += size_t(q - f);
  }
  if (ndig == 0) return 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    if (x < e && (*x == '+' || *x == '-')) ++x;
    if (x < e && digit(*x)) {
      while (x < e && digit(*x)) ++x;
      q = x;
    }
  }
  return size_t(q - p);
}
