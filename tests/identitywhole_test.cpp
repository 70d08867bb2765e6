// SPDX-License-Identifier: MIT
// The real program and the reference program (sonoref) on the same
// histories: every console and file byte, and the exit status.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

// The whole program against the reference program: console, the three
// files and the exit status, byte for byte.
struct wholecase {
  const char* name;
  const char* gen;   // sonogen arguments, or null for text
  const char* text;  // the history, when gen is null
  std::vector<int> windows;
};

std::string hugehistory() {
  // Amplitudes near and beyond the float range (1e39 reads as infinity in
  // the segments), impulses, zeros.
  std::string s;
  for (int j = 0; j < 4096; ++j) {
    const char* a = j % 97 == 0   ? "3.4e38"
                    : j % 89 == 0 ? "-1e39"
                    : j % 61 == 0 ? "1e39"
                    : j % 7 == 0  ? "0"
                    : j % 5 == 0  ? "-3.3e38"
                                  : "2.5e-3";
    s += std::to_string(j * 0.001) + " " + a + "\n";
  }
  return s;
}

// The reference clears 4 MB per segment: the histories are kept short
// enough for a few hundred segments per window.
const std::vector<wholecase> wholecases = {
    {"sweep",
     "-n 300000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.2 -seed 3",
     nullptr,
     {1024, 4096, 65536, 262144}},
    {"sweepshort",
     "-n 301 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.2 -seed 4",
     nullptr,
     {2, 4, 8}},
    {"sine", "-n 40000 -dt 0.001 -kind sine -f 125 -a 2", nullptr, {256, 32768}},
    {"step", "-n 4000 -dt 0.0005 -kind step -f 100 -f2 333.3 -noise 0.01", nullptr, {32, 512}},
    {"noise", "-n 4000 -dt 1 -kind noise -noise 1e30 -seed 9", nullptr, {64, 2048}},
    {"huge", nullptr, nullptr, {16, 64, 1024}},
    {"impulses",
     nullptr,
     "0 1\n1 0\n2 0\n3 0\n4 0\n5 0\n6 0\n7 0\n8 0\n9 -4\n10 0\n11 0\n"
     "12 0\n13 0\n14 0\n15 0\n16 1\n",
     {2, 4, 8, 16}},
    {"samepoint", nullptr, "5 1\n5 2\n5 -1\n5 0.5\n5 3\n5 3\n5 1\n5 1\n", {2, 4, 8}},
};

class identitywhole : public ::testing::TestWithParam<int> {};

TEST_P(identitywhole, sameasreference) {
  const wholecase& c = wholecases[size_t(GetParam())];
  e2e dir;
  if (c.gen)
    dir.gen("h.txt", c.gen);
  else
    dir.put("h.txt", c.text ? c.text : hugehistory());
  for (int w : c.windows) {
    const std::string in = "h.txt\n" + std::to_string(w) + "\n";
    runresult prod = dir.run(in, 300);
    runresult ref = dir.run(in, 300, SONOREF_BIN);
    const std::string what = std::string(c.name) + " window " + std::to_string(w);
    EXPECT_EQ(prod.status, 1) << what;
    EXPECT_EQ(prod.status, ref.status) << what;
    EXPECT_TRUE(prod.console == ref.console) << what << ": console differs";
    EXPECT_EQ(prod.outputs, ref.outputs) << what;
    EXPECT_NE(prod.console.find("call function ctfourier"), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(histories, identitywhole, ::testing::Range(0, int(wholecases.size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                           return std::string(wholecases[size_t(i.param)].name);
                         });

}  // namespace
