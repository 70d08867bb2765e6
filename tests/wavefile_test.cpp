// SPDX-License-Identifier: MIT
// Sound files end to end, on the real binary: each file of the table gives
// the console, output files and exit status of its text as a plain
// history; a refused one stops with its message and the name as given.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "gzip.h"
#include "harness.h"
#include "wavsparse.h"

namespace {

TEST(WaveFile, EachFileRunsAsItsText) {
  const std::string refusal = std::string(text::banner) + text::opened("rec.wav") +
                              "\n Unsupported sound file: rec.wav \n" +
                              "\n Press any key to exit \n";
  for (const wav::row& r : wav::table()) {
    if (!r.refused) {
      same("rec.wav", r.f.text(), r.f.bytes(), "8", r.name);
      continue;
    }
    SCOPED_TRACE(r.name);
    e2e t;
    t.put("rec.wav", r.f.bytes());
    const runresult res = t.run("rec.wav\n8\n");
    EXPECT_EQ(res.console, refusal);
    EXPECT_EQ(res.status, 1);
    for (const auto& [name, bytes] : res.outputs) EXPECT_EQ(bytes, "") << name;
  }
}

// Any name, and the name as given in the refusal; inside gzip a recording
// is text, which does not read.
TEST(WaveFile, NameAndGzip) {
  wav::file f;
  f.ints = wav::tone(2, 5000);
  same("rec.wav", f.text(), f.bytes(), "16", "a long recording");
  e2e t;
  wav::file bad = f;
  bad.tag = 2;
  t.put("take 1 (ADPCM).txt", bad.bytes());
  EXPECT_NE(t.run("'take 1 (ADPCM).txt'\n8\n")
                .console.find(
                    "\n Unsupported sound file: take 1 (ADPCM).txt \n\n Press any key to exit \n"),
            std::string::npos);
  same("rec.wav", "", gz::member(f.bytes()), "8", "gzip of a recording");
  same("rec.wav", "", std::string("RIFF\x24\0\0\0AVI LIST\4\0\0\0hdrl", 24), "8",
       "a RIFF that is not WAVE");
}

// A history past 4 GiB (a sparse file, in a directory of its own so that
// the harness does not read it whole to see it unchanged).
TEST(WaveFile, PastFourGiB) {
  e2e a, b;
  ASSERT_EQ(mkdir(a.path("big").c_str(), 0755), 0);
  ASSERT_EQ(mkdir(b.path("big").c_str(), 0755), 0);
  a.put("big/rec.wav", wav::sparse(b.path("big/rec.wav")));
  const runresult want = a.run("big/rec.wav\n8\n");
  const runresult got = b.run("big/rec.wav\n8\n");
  EXPECT_EQ(got.console, want.console);
  EXPECT_EQ(got.outputs, want.outputs);
  EXPECT_NE(got.console.find("\n n= " + std::to_string(wav::sparseframes) + " \n"),
            std::string::npos);
}

}  // namespace
