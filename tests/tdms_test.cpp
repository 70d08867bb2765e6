// SPDX-License-Identifier: MIT
// TDMS files through the reader: each file of the table gives, in both
// passes' forms, the records of its text read by strtod and strtof, bit for
// bit, then ends where the text does; a refused file gives no record and
// the fault. Built with the program's block and with a tiny one, and run
// on every target (s390x is big-endian).
#include "tdms.h"

#include <gtest/gtest.h>

#include <string>

#include "astext.h"
#include "feed.h"
#include "input/records/records.h"

namespace {

void check(const td::row& r) {
  SCOPED_TRACE(r.name);
  feed in(r.bytes);
  readastext(r.text, r.refused ? untdms : nofault);
}

TEST(Tdms, FileReadsAsItsText) {
  for (const td::row& r : td::table()) check(r);
}

}  // namespace
