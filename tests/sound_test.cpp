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
#include "astext.h"
#include "feed.h"
#include "flacs.h"
#include "input/records/records.h"
#include "input/sound/samples.h"
#include "sounds.h"
#include "state/runstate.h"

namespace {

srcfault faultof(snd::ending e) {
  return e == snd::refused ? unsound : e == snd::damaged ? damaged : nofault;
}

// Both passes over one file against its text, each pass begun afresh.
void check(const snd::row& r) {
  SCOPED_TRACE(r.name);
  feed in(r.bytes);
  readastext(r.text, faultof(r.end));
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

// Every frame's time is its own quotient, to the bit, whichever form runs
// (four at a time where the processor has AVX2): rates an extended AIFF rate
// can carry, counts that leave a tail, and frames up to and past 2^52.
TEST(Sound, FrameTimesAreEachFramesQuotient) {
  const double rates[] = {48000, 44100, 7, 3, 1.0 / 3, 96000.5, 1e-300, 1e300, 0x1p-1074};
  const uint64_t starts[] = {0, 1, 12345677, (uint64_t(1) << 52) - 6, uint64_t(1) << 53};
  double t[301];
  for (double rate : rates)
    for (uint64_t k : starts)
      for (size_t n : {size_t(1), size_t(3), size_t(4), size_t(9), size_t(301)}) {
        frametimes(t, k, n, rate);
        for (size_t i = 0; i < n; ++i) {
          const double want = double(k + i) / rate;
          ASSERT_EQ(std::memcmp(&t[i], &want, sizeof want), 0)
              << "frame " << k + i << " of " << n << " at rate " << rate << ": " << t[i]
              << " against " << want;
        }
      }
}

}  // namespace
