// SPDX-License-Identifier: MIT
// MAT-files through the reader: each file of the table gives, in both
// passes' forms, the records of its text read by strtod and strtof, bit for
// bit, then ends where the text does; a refused file gives no record and
// the fault; a lookalike is told a text. Built with the program's block and
// with a tiny one, and run on every target (s390x is big-endian).
#include "mat.h"

#include <gtest/gtest.h>

#include <string>

#include "astext.h"
#include "feed.h"
#include "input/records/records.h"

namespace {

TEST(Mat, FileReadsAsItsText) {
  for (const mf::row& r : mf::table()) {
    SCOPED_TRACE(r.name);
    feed in(r.bytes);
    if (r.plain) {
      EXPECT_EQ(srckind(), textkind);
      continue;
    }
    EXPECT_EQ(srckind(), r.name.rfind("v7.3", 0) == 0 ? matv73 : matfile);
    readastext(r.text, r.refused ? unmat : nofault);
  }
}

}  // namespace
