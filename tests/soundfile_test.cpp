// SPDX-License-Identifier: MIT
// Sound files beyond WAV, and TDMS files, end to end, on the real binary: each file gives
// the console, output files and exit status of its text as a plain
// history, or stops with its refusal or its damage and the name as given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "aiff.h"
#include "flacs.h"
#include "harness.h"
#include "sounds.h"
#include "tdms.h"
#include "tdmssparse.h"

namespace {

void check(const snd::row& r, const std::string& window = "8") {
  SCOPED_TRACE(r.name);
  e2e a, b;
  b.put("rec.snd", r.bytes);
  const runresult got = b.run("rec.snd\n" + window + "\n");
  EXPECT_EQ(got.status, 1);
  if (r.end == snd::clean) {
    a.put("rec.snd", r.text);
    const runresult want = a.run("rec.snd\n" + window + "\n");
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.outputs, want.outputs);
    return;
  }
  const std::string stop = r.end == snd::refused ? "\n Unsupported sound file: rec.snd \n"
                                                 : "\n Damaged compressed file: rec.snd \n";
  EXPECT_EQ(got.console, std::string(text::banner) + text::opened("rec.snd") + stop +
                             "\n Press any key to exit \n");
  for (const auto& [name, bytes] : got.outputs) EXPECT_EQ(bytes, "") << name;
}

TEST(SoundFile, OtherKindsRefusedLookalikesText) {
  for (const snd::row& r : snd::others()) check(r);
}

TEST(SoundFile, FlacRunsAsItsText) {
  for (const snd::row& r : fl::table()) check(r);
}

// The reference decoder's word: each stream that reads runs as the WAV that
// `flac -d` writes of it (with STREAMINFO's total of 1, of its first
// sample alone: that one is left out).
TEST(SoundFile, FlacRunsAsTheWavFlacWrites) {
  if (std::system("flac --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no flac tool (tools/deps test installs it)";
  int n = 0;
  for (const snd::row& r : fl::table()) {
    if (r.end != snd::clean || r.name.find("total") != std::string::npos) continue;
    SCOPED_TRACE(r.name);
    e2e a, b;
    b.put("rec", r.bytes);
    // From its fLaC: libFLAC skips a tag in front, but not its footer.
    b.put("rec.flac", r.bytes.substr(r.bytes.find("fLaC")));
    ASSERT_EQ(std::system(
                  ("flac -s -d -c '" + b.path("rec.flac") + "' > '" + a.path("rec") + "'").c_str()),
              0);
    const runresult want = a.run("rec\n8\n"), got = b.run("rec\n8\n");
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.outputs, want.outputs);
    ++n;
  }
  EXPECT_GT(n, 10);
}

// TDMS logger files the same way; a refused one stops with its own words.
TEST(SoundFile, TdmsRunsAsItsText) {
  for (const td::row& r : td::table()) {
    SCOPED_TRACE(r.name);
    e2e a, b;
    b.put("rec.tdms", r.bytes);
    const runresult got = b.run("rec.tdms\n8\n");
    EXPECT_EQ(got.status, 1);
    if (!r.refused) {
      a.put("rec.tdms", r.text);
      const runresult want = a.run("rec.tdms\n8\n");
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.outputs, want.outputs);
      continue;
    }
    EXPECT_EQ(got.console, std::string(text::banner) + text::opened("rec.tdms") +
                               "\n Unsupported TDMS file: rec.tdms \n\n Press any key to exit \n");
    for (const auto& [name, bytes] : got.outputs) EXPECT_EQ(bytes, "") << name;
  }
}

// A TDMS file past 8 GiB (sparse, in a directory of its own so that the
// harness does not read it whole).
TEST(SoundFile, TdmsPastEightGiB) {
  e2e a, b;
  ASSERT_EQ(mkdir(a.path("big").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(b.path("big").c_str(), 0755), 0);
  a.put("big/rec.tdms", td::sparse(b.path("big/rec.tdms")));
  const runresult want = a.run("big/rec.tdms\n8\n");
  const runresult got = b.run("big/rec.tdms\n8\n");
  EXPECT_EQ(got.console, want.console);
  EXPECT_EQ(got.outputs, want.outputs);
  EXPECT_NE(got.console.find("\n n= 32 \n"), std::string::npos);
}

TEST(SoundFile, AiffRunsAsItsText) {
  for (const snd::row& r : aif::table()) check(r);
}

// Another writer's files: libsndfile's AIFF and AIFC of each sample
// format, three channels, against the WAV of doubles it writes of the
// samples it reads back from them.
TEST(SoundFile, LibsndfileAiffRunsAsItsWav) {
  e2e d;
  d.put("make.py", R"(import numpy as np, soundfile as sf
k = np.arange(5000)
x = np.sin(k * 0.3) * 0.7 + np.sin(k * 1.9) * 0.29
x = np.stack([x, -x * 0.5, x * 0.25], axis=1)
for st in ['PCM_S8', 'PCM_U8', 'PCM_16', 'PCM_24', 'PCM_32', 'FLOAT', 'DOUBLE']:
    sf.write(st + '.aiff', x, 44100, subtype=st, format='AIFF')
    back, _ = sf.read(st + '.aiff', dtype='float64')
    sf.write(st + '.wav', back, 44100, subtype='DOUBLE', format='WAV')
)");
  if (std::system(("cd '" + d.dir() + "' && /usr/bin/python3 make.py 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no python3-soundfile (tools/deps test installs it)";
  for (const char* st : {"PCM_S8", "PCM_U8", "PCM_16", "PCM_24", "PCM_32", "FLOAT", "DOUBLE"}) {
    SCOPED_TRACE(st);
    e2e a, b;
    a.put("rec", d.get(std::string(st) + ".wav"));
    b.put("rec", d.get(std::string(st) + ".aiff"));
    const runresult want = a.run("rec\n64\n"), got = b.run("rec\n64\n");
    EXPECT_NE(want.console.find("\n n= 5000 "), std::string::npos);
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.outputs, want.outputs);
  }
}

}  // namespace
