// SPDX-License-Identifier: MIT
// Whole-run memory figures: the program's peak resident memory does not
// grow with the length of the history, and it allocates nothing on the
// heap once the start-up dialogue has opened its streams.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "harness.h"
#include "mat.h"
#include "tdms.h"

namespace {

struct measured {
  int status = -1;
  long maxrsskb = 0;
};

// Runs the program in dir with these replies, console to /dev/null, and
// takes its own resource figures from wait4. preload, if given, is the
// allocation counter.
measured measure(const e2e& t, const std::string& replies, const char* preload = nullptr) {
  t.put(".stdin", replies);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int in = open(t.path(".stdin").c_str(), O_RDONLY), out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0 || chdir(t.dir().c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    if (preload) {
      setenv("LD_PRELOAD", preload, 1);
      setenv("SONOTRACE_MALLOCS", t.path(".mallocs").c_str(), 1);
    }
    execl(SONOTRACE_BIN, "sonotrace", (char*)nullptr);
    _exit(127);
  }
  measured m;
  int ws;
  rusage ru;
  if (wait4(pid, &ws, 0, &ru) == pid && WIFEXITED(ws)) m.status = WEXITSTATUS(ws);
  m.maxrsskb = ru.ru_maxrss;
  return m;
}

long lines(const std::string& s) {
  return std::count(s.begin(), s.end(), '\n');
}

// 1 000 000 and 10 000 000 records (about 21 MB and 212 MB), windows of
// 262144: 3 and 38 segments, the whole of both buffers in use in each run.
TEST(Memory, PeakResidentMemoryDoesNotGrowWithTheHistory) {
  e2e t;
  t.gen("small.txt", "-n 1000000 -kind sweep -f 50 -f2 400 -noise 0.1");
  t.gen("large.txt", "-n 10000000 -kind sweep -f 50 -f2 400 -noise 0.1");
  measured small = measure(t, "small.txt\n262144\n");
  EXPECT_EQ(lines(t.get("sonotrace.out")), 3);
  measured large = measure(t, "large.txt\n262144\n");
  EXPECT_EQ(lines(t.get("sonotrace.out")), 38);
  EXPECT_EQ(small.status, 1);
  EXPECT_EQ(large.status, 1);
  std::printf("peak resident memory: %ld kB for 1e6 records, %ld kB for 1e7 records\n",
              small.maxrsskb, large.maxrsskb);
  RecordProperty("maxrss_kb_1e6", int(small.maxrsskb));
  RecordProperty("maxrss_kb_1e7", int(large.maxrsskb));
  EXPECT_LT(std::labs(large.maxrsskb - small.maxrsskb), 1024);
}

#ifdef MALLOCOUNT_SO
// Counts every allocation of a run, libc's own included, through a
// preloaded counter. A run that ends at the first prompt gives what the
// process needs before the program's first operation; after it, only the
// four streams of the start-up dialogue may be allocated, however long the
// history and however many segments, and whether it is compressed (zlib's
// memory is static) or UTF-16.
TEST(Memory, NothingIsAllocatedAfterStartUp) {
  e2e t;
  t.put("four.txt", "0 1\n1 2\n2 3\n3 4\n");
  t.gen("million.txt", "-n 1000000 -kind sweep -f 50 -f2 400");
  const std::string make = "cd '" + t.dir() +
                           "' && gzip -c million.txt > million.gz && (printf '\\377\\376'; "
                           "head -c 100000 million.txt | iconv -f ascii -t utf-16le) > utf16.txt";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const char* const runs[] = {"", "four.txt\n2\n", "million.txt\n1024\n", "utf16.txt\n2\n",
                              "million.gz\n1024\n"};
  long counts[5];
  for (const char* replies : runs) {
    EXPECT_EQ(measure(t, replies, MALLOCOUNT_SO).status, 1) << replies;
    // each run with a history went through it
    if (*replies) {
      EXPECT_GT(lines(t.get("sonotrace.out")), 1) << replies;
    }
  }
  std::string all = t.get(".mallocs");
  ASSERT_EQ(lines(all), 5) << all;
  for (size_t k = 0, at = 0; k < 5; ++k, at = all.find('\n', at) + 1)
    counts[k] = std::atol(all.c_str() + at);
  for (size_t k = 1; k < 5; ++k) EXPECT_EQ(counts[k], counts[0] + 4) << runs[k] << all;
  EXPECT_EQ(lines(t.get("sonotrace.out")), 976);  // the last run went through
}

// libFLAC's decoders allocate when they are made and at the first frame
// each decodes (one thread's, once a pass; read ahead, each span slot's,
// once), never per frame: on two threads, four slots, a FLAC stream of 64
// frames allocates as much as one of 1000.
TEST(Memory, FlacAllocatesOncePerPassNotPerFrame) {
  e2e t;
  const std::string make =
      "cd '" + t.dir() +
      "' && head -c 524288 /dev/urandom > short.raw && head -c 8192000 /dev/urandom > long.raw && "
      "for f in short long; do flac -s --force-raw-format --endian=little --sign=signed "
      "--channels=1 --bps=16 --sample-rate=8000 -o $f.flac $f.raw || exit 1; done";
  if (std::system("flac --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no flac tool (tools/deps test installs it)";
  ASSERT_EQ(std::system(make.c_str()), 0);
  setenv("SONOTRACE_THREADS", "2", 1);
  const char* const runs[] = {"short.flac\n1024\n", "long.flac\n1024\n"};
  for (const char* replies : runs) EXPECT_EQ(measure(t, replies, MALLOCOUNT_SO).status, 1);
  unsetenv("SONOTRACE_THREADS");
  EXPECT_EQ(lines(t.get("sonotrace.out")), 4000);  // the long run went through
  const std::string all = t.get(".mallocs");
  ASSERT_EQ(lines(all), 2) << all;
  EXPECT_EQ(std::atol(all.c_str()), std::atol(all.c_str() + all.find('\n') + 1)) << all;
}

// A TDMS log of 2 segments and one of 200 (metadata once, 5000 values a
// segment): as many allocations, and as much peak memory within 1 MB.
TEST(Memory, TdmsAllocatesNothingPerSegment) {
  e2e t;
  td::logger l;
  l.per = 5000;
  l.ch = td::tone(10, 10000);
  t.put("short.tdms", td::join(l.segs()));
  l.ch = td::tone(10, 1000000);
  t.put("long.tdms", td::join(l.segs()));
  measured m[2];
  const char* const runs[] = {"short.tdms\n1024\n", "long.tdms\n1024\n"};
  for (int k = 0; k < 2; ++k) {
    m[k] = measure(t, runs[k], MALLOCOUNT_SO);
    EXPECT_EQ(m[k].status, 1);
  }
  EXPECT_EQ(lines(t.get("sonotrace.out")), 976);  // the long run went through
  const std::string all = t.get(".mallocs");
  ASSERT_EQ(lines(all), 2) << all;
  EXPECT_EQ(std::atol(all.c_str()), std::atol(all.c_str() + all.find('\n') + 1)) << all;
  EXPECT_LT(std::labs(m[1].maxrsskb - m[0].maxrsskb), 1024);
}

// A compressed N x 2 matrix of 10 000 rows and one of 500 000, its two
// columns inflated side by side: as many allocations, and as much peak
// memory within 1 MB, the variable streamed rather than held.
TEST(Memory, MatStreamsItsVariable) {
  e2e t;
  const mf::writer w;
  auto data = [](uint32_t rows) {
    mf::arr d = mf::mat("data", 9, rows, 2);
    for (uint32_t k = 0; k < rows; ++k) d.v.bits[k] = std::bit_cast<uint64_t>(k / 1024.0);
    return d;
  };
  t.put("short.mat", mf::file(w, {data(10000)}, true));
  t.put("long.mat", mf::file(w, {data(500000)}, true));
  measured m[2];
  const char* const runs[] = {"short.mat\n1024\n", "long.mat\n1024\n"};
  for (int k = 0; k < 2; ++k) {
    m[k] = measure(t, runs[k], MALLOCOUNT_SO);
    EXPECT_EQ(m[k].status, 1);
  }
  EXPECT_EQ(lines(t.get("sonotrace.out")), 488);  // the long run went through
  const std::string all = t.get(".mallocs");
  ASSERT_EQ(lines(all), 2) << all;
  EXPECT_EQ(std::atol(all.c_str()), std::atol(all.c_str() + all.find('\n') + 1)) << all;
  EXPECT_LT(std::labs(m[1].maxrsskb - m[0].maxrsskb), 1024);
}
#endif

}  // namespace
