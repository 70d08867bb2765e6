// SPDX-License-Identifier: MIT
// Whole runs with the spill: wherever it cannot be made or filled (a
// missing temporary directory, one that is a file, a file-size limit that
// stops its writes part-way) or is turned off, the run gives the bytes of
// a run without it, and no run leaves anything in the temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "harness.h"
#include "tempdir.h"

namespace fs = std::filesystem;

namespace {

std::string words(int n) {
  std::string s;
  for (int k = 0; k < n; ++k)
    s += std::to_string(k) + "e-3 " + std::to_string((k * 37) % 101 - 50) + ".125\n";
  return s;
}

bool empty(const fs::path& dir) {
  return fs::directory_iterator(dir) == fs::directory_iterator();
}

void expectsame(const runresult& a, const runresult& b, const char* what) {
  EXPECT_EQ(a.status, b.status) << what;
  EXPECT_EQ(a.console, b.console) << what;
  EXPECT_EQ(a.outputs, b.outputs) << what;
}

TEST(SpillRun, FailuresGiveTheSameBytes) {
  tempdir tmp("spill");
  e2e t;
  t.put("h.txt", words(40000));  // 480 kB of spill
  t.put("bad.txt", "0 1\n1 2\n0.5 3\n");
  const std::string in = "h.txt\n1024\n";
  setenv("SONOTRACE_SPILL", "0", 1);
  const runresult off = t.run(in);
  const runresult refusedoff = t.run("bad.txt\n");
  unsetenv("SONOTRACE_SPILL");
  ASSERT_EQ(off.outputs.size(), 3u);

  setenv("TMPDIR", tmp.path().c_str(), 1);
  expectsame(t.run(in), off, "spilled");
  EXPECT_TRUE(empty(tmp.path()));
  expectsame(t.run("bad.txt\n"), refusedoff, "a refused history");
  EXPECT_TRUE(empty(tmp.path()));
  // 32 blocks of 512 bytes: the spill's writes stop part-way, the outputs'
  // do not.
  expectsame(t.run(in, 120, SONOTRACE_BIN, {"/bin/sh", "-c", "ulimit -f 32 && exec \"$0\""}), off,
             "a file-size limit");
  EXPECT_TRUE(empty(tmp.path()));
  setenv("TMPDIR", (tmp.path() / "missing").c_str(), 1);
  expectsame(t.run(in), off, "no temporary directory");
  setenv("TMPDIR", t.path("h.txt").c_str(), 1);
  expectsame(t.run(in), off, "a file for a temporary directory");
  unsetenv("TMPDIR");
}

}  // namespace
