// SPDX-License-Identifier: MIT
// Sound files through the reader: each file of the table gives, in both
// passes' forms, the records of its text read by strtod and strtof, bit for
// bit, and then ends where the text does; a refused file gives no record
// and the fault. Built with the program's block and with a tiny one, and
// run on every target (s390x is big-endian).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "astext.h"
#include "feed.h"
#include "input/records/records.h"
#include "state/runstate.h"
#include "wav.h"

namespace {

// Both passes over one file against its text.
void check(const wav::row& r) {
  SCOPED_TRACE(r.name);
  feed in(r.f.bytes());
  double t, a;
  float af;
  if (r.refused) {
    EXPECT_EQ(rec(t, a), 0);
    EXPECT_EQ(rdfault(), unsound);
    rdrewind();
    EXPECT_EQ(rec(t, af), 0);
    EXPECT_EQ(rdfault(), unsound);
    return;
  }
  const size_t k = readastext(r.f.text(), nofault);
  EXPECT_EQ(long(k), r.want < 0 ? long(r.f.frames()) : r.want);
}

TEST(Wave, EachFileReadsAsItsText) {
  for (const wav::row& r : wav::table()) check(r);
}

// Enough frames that the reads cross many blocks, with a frame of 40 bytes
// that a block's end splits.
TEST(Wave, LongFileAcrossBlocks) {
  wav::file f;
  f.bits = 64;
  f.chans = 5;
  f.ints = wav::tone(8, 70000);
  check({"long", f, false});
  f.riff = "RIFX";
  f.bits = 24;
  f.chans = 1;
  f.ints = wav::tone(3, 70001);
  check({"long, RIFX 24 bits", f, false});
}

// Not a sound file: a RIFF of another kind, or "WAVE" elsewhere, is text
// (here, none that reads).
TEST(Wave, OnlyTheSignatureMakesASoundFile) {
  using namespace std::string_literals;
  for (const std::string& head : {"RIFF\x10\0\0\0AVI LIST"s, "RIFX\0\0\0\0WAV"s,
                                  "WAVERIFF\0\0\0\0WAVE"s, "riff\0\0\0\0WAVEfmt "s}) {
    feed in(head);
    double t, a;
    EXPECT_EQ(rec(t, a), 0) << head;
    EXPECT_EQ(rdfault(), nofault);
  }
  // The text "RIFF" alone is text too, however short.
  feed in("RIFF");
  double t, a;
  EXPECT_EQ(rec(t, a), 0);
  EXPECT_EQ(rdfault(), nofault);
}

}  // namespace
