// SPDX-License-Identifier: MIT
// A sound file held to its text: the reader, started on the file (feed),
// gives in both passes' forms the records of the text read by strtod and
// strtof, bit for bit, then ends with the fault given. Gives the records.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "input/records/records.h"
#include "record.h"

template <class T>
bool same(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

inline size_t readastext(const std::string& text, srcfault end) {
  double t, a;
  float af;
  size_t k = 0;
  for (int pass = 0; pass < 3; ++pass) {
    std::istringstream lines(text);
    std::string ts, as;
    k = 0;
    while (lines >> ts >> as) {
      int got;
      if (pass == 0) {
        got = rec(t, a);
        EXPECT_TRUE(same(a, std::strtod(as.c_str(), nullptr))) << k << ": " << a << " " << as;
      } else if (pass == 1) {
        got = rec(t, af);
        EXPECT_TRUE(same(af, std::strtof(as.c_str(), nullptr))) << k << ": " << af << " " << as;
      } else {
        novalue skip;
        got = rec(skip, af);
        EXPECT_TRUE(same(af, std::strtof(as.c_str(), nullptr))) << k;
      }
      EXPECT_EQ(got, 2) << "record " << k << " of pass " << pass;
      if (got != 2) return k;
      if (pass < 2) {
        EXPECT_TRUE(same(t, std::strtod(ts.c_str(), nullptr))) << k << ": " << t << " " << ts;
      }
      ++k;
    }
    EXPECT_EQ(rec(t, a), 0) << "more records than the text's " << k;
    EXPECT_EQ(rdfault(), end);
    EXPECT_EQ(rec(t, a), 0);
    EXPECT_EQ(rdfault(), end);
    rdrewind();
  }
  return k;
}
