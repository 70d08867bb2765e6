// SPDX-License-Identifier: MIT
// Sound files beyond WAV end to end, on the real binary: each file gives
// the console, output files and exit status of its text as a plain
// history, or stops with its refusal or its damage and the name as given.
#include <gtest/gtest.h>

#include <string>

#include "harness.h"
#include "sounds.h"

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

}  // namespace
