// SPDX-License-Identifier: MIT
// The statistics pass past 2^31 and 2^32 records, without a giant file: the
// test seam starts the record count high, and the pass then reads a small
// history in process. n, the sample rate, dt, the mean and the level must be
// those of the whole count.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>

#include "input/input.h"
#include "input/text/ahead.h"
#include "state/runstate.h"
#include "state/seam.h"
#include "tempfile.h"
#include "wav.h"
#include "workers/workers.h"

namespace {

// The console of readstats over the history, the count starting at count0.
std::string stats(const std::string& history, uint64_t count0) {
  FILE* in = tempfile();
  FILE* out = tempfile();
  if (!in || !out) return "no temporary file";
  std::fwrite(history.data(), 1, history.size(), in);
  std::rewind(in);
  rs.infile = in;
  std::fflush(stdout);
  const int console = dup(1);
  dup2(fileno(out), 1);
  std::jmp_buf back;
  seam = {};
  seam.exit = &back;
  seam.count0 = count0;
  if (setjmp(back) == 0) readstats();
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
  seam = {};
  std::string text;
  std::rewind(out);
  for (int c; (c = std::fgetc(out)) != EOF;) text += char(c);
  std::fclose(in);
  std::fclose(out);
  rs.infile = nullptr;
  return text;
}

const std::string steps =
    "\n dtmax =        1    dtmin =        1 \n"
    "\n srmax =        1    srmin =        1 \n";

TEST(Count, PastTwoToThe31And32Records) {
  const struct {
    uint64_t count0;
    const char* rest;  // the console after the steps, up to the rewind
  } cases[] = {
      // below 2^31 as before
      {0,
       "\n n= 3 \n tmax=          2 sec \n"
       "\n sr=          1 samples/sec \n dt=          1 sec \n"
       "\n          mean =          2 \n overall level =       2.16 rms \n\n"},
      {2147483644,  // 2^31 - 1 records in all: the largest signed count
       "\n n= 2147483647 \n tmax=          2 sec \n"
       "\n sr=  1.074e+09 samples/sec \n dt=  9.313e-10 sec \n"
       "\n          mean =  2.794e-09 \n overall level =  8.074e-05 rms \n\n"},
      {2147483647,  // 2^31 + 2: the count minus one no longer a signed 32-bit value
       "\n n= 2147483650 \n tmax=          2 sec \n"
       "\n sr=  1.074e+09 samples/sec \n dt=  9.313e-10 sec \n"
       "\n          mean =  2.794e-09 \n overall level =  8.074e-05 rms \n\n"},
      {4294967295,  // 2^32 + 2: past any 32-bit count
       "\n n= 4294967298 \n tmax=          2 sec \n"
       "\n sr=  2.147e+09 samples/sec \n dt=  4.657e-10 sec \n"
       "\n          mean =  1.397e-09 \n overall level =  5.709e-05 rms \n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count0);
    EXPECT_EQ(stats("0 1\n1 2\n2 3\n", c.count0), steps + c.rest);
    EXPECT_EQ(rs.n, c.count0 + 3);
  }
}

// A 16-bit recording's sums come from its blocks where they are exact, and
// are taken in order from where the count leaves that range (2^38 units):
// every figure as one thread's, with the switch before, inside and after
// the history.
TEST(Count, RecordingSumsAtTheEdgeOfTheirExactRange) {
  wav::file w;
  w.ints = wav::tone(2, 300000);
  const std::string bytes = w.bytes();
  const uint64_t edge = uint64_t(1) << 38;
  for (const uint64_t count0 : {uint64_t(0), edge - 150000, edge}) {
    SCOPED_TRACE(count0);
    wkset(1);
    const std::string one = stats(bytes, count0);
    EXPECT_NE(one.find("overall level"), std::string::npos) << one;
    for (int n : {2, 3}) {
      wkset(n);
      EXPECT_EQ(stats(bytes, count0), one) << n;
    }
  }
  wkset(1);
}

}  // namespace
