// SPDX-License-Identifier: MIT
// Whole runs on 2, 3 and 8 threads against one: every console byte and
// output file the same, for every kind of history and every way a history
// can end, short ones and ones of many chunks. And the thread count a user
// sets: a bad one is named on standard error, and the run goes on.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gzip.h"
#include "harness.h"
#include "layouts.h"
#include "wav.h"

namespace {

struct history {
  std::string name;
  std::string bytes;  // empty: made by sonogen with args
  std::string args;
  std::string window;
};

runresult runwith(const e2e& t, const history& h, const char* threads) {
  setenv("SONOTRACE_THREADS", threads, 1);
  runresult r = t.run(h.name + "\n" + h.window + "\n");
  unsetenv("SONOTRACE_THREADS");
  return r;
}

void same(const history& h) {
  SCOPED_TRACE(h.name + ", window " + h.window);
  e2e t;
  if (h.bytes.empty())
    t.gen(h.name, h.args);
  else
    t.put(h.name, h.bytes);
  const runresult one = runwith(t, h, "1");
  EXPECT_EQ(one.status, 1);
  for (const char* n : {"2", "3", "8"}) {
    SCOPED_TRACE(std::string("threads ") + n);
    const runresult r = runwith(t, h, n);
    EXPECT_EQ(r.status, one.status);
    EXPECT_EQ(r.console, one.console);
    EXPECT_EQ(r.outputs, one.outputs);
  }
}

std::string lines(int from, int to, double dt = 1e-3) {
  std::string s;
  char b[64];
  for (int k = from; k < to; ++k) {
    std::snprintf(b, sizeof b, "%.6f %.6f\n", k * dt, ((k * 7919) % 2000 - 1000) * 1e-3);
    s += b;
  }
  return s;
}

TEST(Threads, EveryLayout) {
  for (const layouts::row& r : layouts::rows()) same({"h.txt", r.text, "", "2"});
}

TEST(Threads, LongHistories) {
  const std::string big = lines(0, 200000);  // about 3.6 MB: many chunks
  std::vector<history> rows = {
      {"h.txt", "", "-n 300000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.3 -seed 7", "1024"},
      {"h.txt", big, "", "65536"},            // a chunk's end inside every segment
      {"h.txt", "0 1\n1 2\n2 3\n", "", "2"},  // shorter than a chunk
      {"h.txt", lines(0, 100000) + lines(99990, 100000), "", "512"},  // descending late
      {"h.txt", lines(0, 10) + lines(5, 100000), "", "512"},          // descending early
      {"h.txt", lines(0, 150000) + "150.000000 x\n" + lines(150001, 150100), "", "256"},
      {"h.txt", lines(0, 150000) + "# end\n" + lines(150001, 150100), "", "256"},
      {"h.txt", lines(0, 20002, 1), "", "2"},  // the cap's note
      {"u.txt", gz::utf16(big, false), "", "4096"},
      {"u.txt", gz::utf16(big, true), "", "4096"},
  };
  std::string csv = "Zeit;Wert\n";
  for (int k = 0; k < 120000; ++k)
    csv += std::to_string(k) + ",001;" + std::to_string(k % 17 - 8) + ",5\n";
  rows.push_back({"c.csv", csv, "", "1024"});
  for (const history& h : rows) same(h);
}

TEST(Threads, GzipWholeSeveralAndDamaged) {
  const std::string big = lines(0, 200000);
  const std::string z = gz::member(big);
  std::vector<history> rows = {
      {"h.gz", z, "", "1024"},
      {"h.gz",
       gz::member(lines(0, 70000)) + gz::member(lines(70000, 70001)) +
           gz::member(lines(70001, 200000)),
       "", "1024"},
  };
  for (size_t cut : {z.size() / 7, z.size() / 2, z.size() - 100, z.size() - 5})
    rows.push_back({"h.gz", z.substr(0, cut), "", "1024"});
  rows.push_back({"h.gz", gz::member(lines(0, 100000)) + gz::badblock(gz::member(big)), "", "256"});
  for (const history& h : rows) same(h);
}

TEST(Threads, Recordings) {
  for (const wav::row& r : wav::table()) same({"rec.wav", r.f.bytes(), "", "8"});
  wav::file f;
  f.ints = wav::tone(2, 200000);
  same({"rec.wav", f.bytes(), "", "4096"});
}

// A count outside 1 to 64 is named on standard error with the count used;
// the run is the run of the default count.
TEST(Threads, BadCountNamed) {
  e2e t;
  t.put("h.txt", lines(0, 5000));
  t.put("in", "h.txt\n64\n");
  const std::string plain = "cd '" + t.dir() + "' && unset SONOTRACE_THREADS; setsid '" +
                            SONOTRACE_BIN + "' < in > want 2> wanterr";
  ASSERT_EQ(std::system(plain.c_str()) >> 8, 1);
  EXPECT_EQ(t.get("wanterr"), "");
  for (const char* bad : {"0", "65", "abc", "", "2x", "-1", "1000000000000"}) {
    SCOPED_TRACE(bad);
    const std::string cmd = "cd '" + t.dir() + "' && SONOTRACE_THREADS='" + bad + "' setsid '" +
                            SONOTRACE_BIN + "' < in > got 2> err";
    EXPECT_EQ(std::system(cmd.c_str()) >> 8, 1);
    EXPECT_EQ(t.get("got"), t.get("want"));
    const std::string err = t.get("err");
    EXPECT_EQ(err.rfind("sonotrace: SONOTRACE_THREADS=\"" + std::string(bad) +
                            "\" is not a count from 1 to 64; using ",
                        0),
              0u)
        << err;
    EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
  }
}

}  // namespace
