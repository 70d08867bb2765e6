// SPDX-License-Identifier: MIT
// The whole-run fuzz target runs many histories in one process: each must
// be read from its first byte, whatever the run before it left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// A run of the target: the first byte picks the window, 2 << (byte & 7).
void run(unsigned window, const std::string& history) {
  unsigned k = 0;
  while ((2u << k) < window) ++k;
  const std::string in = char(k) + history;
  std::fflush(stdout);
  const int console = dup(1);
  EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(in.data()), in.size()), 0);
  std::fflush(stdout);
  dup2(console, 1);
  close(console);
}

// n records, times 0, 1, 2, ..., lines ended by eol.
std::string records(int n, const char* eol) {
  std::string s;
  char b[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%d %d%s", i, i % 3 - 1, eol);
    s += b;
  }
  return s;
}

std::string file(const char* name) {
  std::ifstream f(name, std::ios::binary);  // in the target's own directory
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

long lines(const std::string& s) {
  long n = 0;
  for (char c : s) n += c == '\n';
  return n;
}

}  // namespace

TEST(PassesTarget, SecondHistoryInOneProcessIsAnalysedWhole) {
  LLVMFuzzerInitialize(nullptr, nullptr);
  run(8, records(8, "\n") + "text that ends the history\n");
  EXPECT_EQ(lines(file("sonotrace.out")), 1);
  // Longer than the first, with a byte-order mark and CR LF: all 40
  // records read, ten segments of four, the last from 36 to 39 s.
  run(4, "\xEF\xBB\xBF" + records(40, "\r\n"));
  EXPECT_EQ(lines(file("sonotrace.out")), 10);
  const std::string a = file("sonotracea.out");
  EXPECT_EQ(lines(a), 10);
  EXPECT_NE(a.find("\n      37.5 \t "), std::string::npos) << a;
  EXPECT_NE(file("con.txt").find("\n n= 40 "), std::string::npos);
}
