// SPDX-License-Identifier: MIT
// The progress line's figures past 4 GiB on every target, 32-bit ones
// included: progress.cpp alone, with the platform's two answers stood in
// here (standard error is a terminal; the file's size), its wait cut to
// nothing by the build, and standard error sent to a file to be read back.
#include "dialogue/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "state/runstate.h"
#include "tempdir.h"

static long long thesize;

bool errterm() {
  return true;
}
long long insize() {
  return thesize;
}

namespace {

// The last text the line showed: the writes are the text, blanks over what
// was there before, then as many backspaces.
std::string lastshown(const std::string& err) {
  std::string last, cur;
  for (char c : err + '\b') {
    if (c != '\b') {
      cur += c;
      continue;
    }
    cur.erase(cur.find_last_not_of(' ') + 1);
    if (!cur.empty()) last = cur;
    cur.clear();
  }
  return last;
}

// 8 GiB read in blocks that a 32-bit size_t still holds: a count of 32 bits
// would be back at 0, a 32-bit size would be 1 GiB (already passed).
TEST(Progress, FiguresPast4GiB) {
  const struct {
    long long size;
    const char* shown;  // how the line begins
  } cases[] = {
      {(9LL << 30) + 3, " 88 % at "},
      {-1, " 8590 MB at "},
  };
  const tempdir dir("progress");
  const auto path = dir / "stderr.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    thesize = c.size;
    ASSERT_NE(std::freopen(path.string().c_str(), "wb", stderr), nullptr);
    rs.m = 0;  // the statistics pass
    progress(0);
    progress(0xFFFFFFFFu);
    progress(0xFFFFFFFFu);
    // The figures change at most four times a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    progress(2);
    progressend();
    std::fflush(stderr);
    std::ifstream in(path, std::ios::binary);
    std::stringstream err;
    err << in.rdbuf();
    const std::string line = lastshown(err.str());
    EXPECT_EQ(line.substr(0, std::string(c.shown).size()), c.shown) << line;
    EXPECT_TRUE(line.ends_with(" MB/s")) << line;
  }
  stderrtonull();
}

}  // namespace
