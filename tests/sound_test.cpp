// SPDX-License-Identifier: MIT
// Sound files beyond WAV through the reader: each file gives, in both
// passes' forms, the records of its text read by strtod and strtof, bit for
// bit, and then ends as its row says: where the text does, refused with no
// record, or damaged after the records before the damage. Built with the
// program's block and with a tiny one, and run on every target (s390x is
// big-endian).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "aiff.h"
#include "feed.h"
#include "flacs.h"
#include "input/records/records.h"
#include "run/runstate.h"
#include "sounds.h"

namespace {

template <class T>
bool same(T a, T b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

srcfault faultof(snd::ending e) {
  return e == snd::refused ? unsound : e == snd::damaged ? damaged : nofault;
}

// Both passes over one file against its text, each pass begun afresh.
void check(const snd::row& r) {
  SCOPED_TRACE(r.name);
  feed in(r.bytes);
  double t, a;
  float af;
  for (int pass = 0; pass < 3; ++pass) {
    std::istringstream lines(r.text);
    std::string ts, as;
    size_t k = 0;
    while (lines >> ts >> as) {
      const double wt = std::strtod(ts.c_str(), nullptr);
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
        t = wt;
        EXPECT_TRUE(same(af, std::strtof(as.c_str(), nullptr))) << k;
      }
      ASSERT_EQ(got, 2) << "record " << k << " of pass " << pass;
      EXPECT_TRUE(same(t, wt)) << k << ": " << t << " " << ts;
      ++k;
    }
    EXPECT_EQ(rec(t, a), 0) << "more records than the text's " << k;
    EXPECT_EQ(rdfault(), faultof(r.end));
    EXPECT_EQ(rec(t, a), 0);
    EXPECT_EQ(rdfault(), faultof(r.end));
    rdrewind();
  }
}

TEST(Sound, OtherKindsRefusedLookalikesText) {
  for (const snd::row& r : snd::others()) check(r);
}

TEST(Sound, AiffFileReadsAsItsText) {
  for (const snd::row& r : aif::table()) check(r);
}

// Enough frames that the reads cross many blocks, with a frame of 20 bytes
// that a block's end splits, and the SSND first (read after COMM is found).
TEST(Sound, LongAiffAcrossBlocks) {
  aif::file f;
  f.form = "AIFC";
  f.type = "sowt";
  f.bits = 32;
  f.chans = 5;
  f.ints = wav::tone(4, 70000);
  f.ssndfirst = true;
  f.offset = 3;
  check(f.row("long, sowt 32 bits, 5 channels"));
}

TEST(Sound, FlacStreamReadsAsItsText) {
  for (const snd::row& r : fl::table()) check(r);
}

// Frames of 65535 samples (libFLAC's largest block) that every block of
// records splits.
TEST(Sound, LongFlacAcrossBlocks) {
  fl::file f;
  f.bits = 24;
  f.chans = 3;
  f.block = 65535;
  f.ints = fl::tone(24, 200000);
  check({"long, blocks of 65535", f.encode().bytes, f.text(), snd::clean});
}

}  // namespace
