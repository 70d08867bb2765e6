// SPDX-License-Identifier: MIT
// The job ring on the pool: whatever runs the jobs and when, their owner
// takes them strictly in the order queued, with what each job wrote; a
// drain drops what is queued, waits for what runs and leaves no job
// running; every worker busy is told over all rings.
#include "workers/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace {

// One ring's jobs: slot k holds the job's number, set by its owner, and its
// answer, written by whoever runs it.
struct jobs {
  uint64_t num[wkmaxslots];
  uint64_t answer[wkmaxslots];
};
jobs ja;
std::atomic<int> started, ran;
std::atomic<bool> hold;  // jobs wait while set

uint64_t f(uint64_t j) {
  return j * 2654435761u ^ (j >> 3);
}

void worka(void*, int k) {
  started.fetch_add(1);
  while (hold.load()) std::this_thread::yield();
  // Unequal lengths, so that later jobs often end first.
  if (ja.num[k] % 7 == 3) std::this_thread::sleep_for(std::chrono::microseconds(200));
  ja.answer[k] = f(ja.num[k]);
  ran.fetch_add(1);
}

wkring ra, rb;

// n threads, and no worker left from a larger count where n is 1 (such
// workers stay, idle, where the program asks for one thread: it then opens
// no ring).
int threads(int n) {
  wkset(n);
  if (n == 1) wkquit();
  started = ran = 0;
  return wkinit();
}

// Waits until k jobs have started.
void startedat(int k) {
  for (int i = 0; i < 5000 && started.load() < k; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(started.load(), k);
}

struct Workers : testing::Test {
  void TearDown() override {
    hold = false;
    wkset(1);
  }
};

// Owner and workers: n jobs through rings of each size on each thread
// count, some marked done without work, each taken in order with its own
// answer; the ring's slots are free at the end.
TEST_F(Workers, JobsTakenStrictlyInOrder) {
  struct row {
    int threads, slots;
    uint64_t n;
  };
  for (const row r : {row{1, 1, 50}, row{1, 4, 200}, row{2, 1, 200}, row{2, 3, 500},
                      row{3, 5, 2000}, row{8, 10, 2000}, row{4, wkmaxslots, 3000}}) {
    SCOPED_TRACE(testing::Message() << r.threads << " threads, " << r.slots << " slots");
    EXPECT_EQ(threads(r.threads), r.threads - 1);
    wkopen(ra, r.slots, worka, nullptr);
    uint64_t next = 0, skipped = 0;
    for (uint64_t took = 0; took < r.n;) {
      // Fill every free slot, then take what is ready, and at times wait.
      for (int k; next < r.n && (k = wkroom(ra)) >= 0; ++next) {
        ja.num[k] = next;
        const bool none = next % 11 == 5;  // nothing to run: its answer set here
        if (none) {
          ja.answer[k] = f(next);
          ++skipped;
        }
        EXPECT_EQ(wkput(ra, none), k);
      }
      const int k = wknext(ra);
      ASSERT_EQ(ja.num[k], took);
      ASSERT_EQ(ja.answer[k], f(took));
      wkgive(ra);
      ++took;
    }
    EXPECT_EQ(uint64_t(ran.load()) + skipped, r.n);
    EXPECT_EQ(ra.prod, ra.cons);
    for (int k = 0; k < ra.n; ++k) EXPECT_EQ(ra.st[k], wkstate::free);
  }
}

// A drain while jobs run: the queued ones are dropped, the running ones
// awaited; none runs after it, and the ring starts again from job 0.
TEST_F(Workers, DrainWaitsForRunningAndDropsQueued) {
  ASSERT_EQ(threads(3), 2);
  wkopen(ra, 6, worka, nullptr);
  hold = true;
  for (uint64_t j = 0; j < 6; ++j) {
    const int k = wkroom(ra);
    ASSERT_GE(k, 0);
    ja.num[k] = j;
    wkput(ra);
  }
  startedat(2);  // the two workers each take one and wait in it
  ASSERT_TRUE(wkbusy());
  std::atomic<bool> drained{false};
  std::thread t([&] {
    wkdrain(ra);
    drained = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(drained.load());  // two jobs still run
  hold = false;
  t.join();
  EXPECT_EQ(ran.load(), 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ran.load(), 2);  // the dropped ones never run
  EXPECT_EQ(ra.prod, 0u);
  EXPECT_EQ(ra.cons, 0u);
  EXPECT_FALSE(wkbusy());
  // And again from job 0.
  const int k = wkroom(ra);
  ASSERT_EQ(k, 0);
  ja.num[k] = 0;
  wkput(ra);
  EXPECT_EQ(ja.answer[wknext(ra)], f(0));
  wkgive(ra);
}

// Every worker busy counts the jobs of all rings; a ring whose jobs are
// all waiting keeps its owner from taking any: it runs another ring's.
TEST_F(Workers, BusyOverAllRings) {
  ASSERT_EQ(threads(3), 2);
  wkopen(ra, 4, worka, nullptr);
  wkopen(
      rb, 4, [](void*, int) {}, nullptr);
  hold = true;
  ja.num[wkroom(ra)] = 0;
  wkput(ra);
  startedat(1);
  EXPECT_FALSE(wkbusy());  // one job, two workers
  wkput(rb);               // b's job runs at once; then one more of a's
  EXPECT_EQ(wknext(rb), 0);
  wkgive(rb);
  ja.num[wkroom(ra)] = 1;
  wkput(ra);
  startedat(2);
  EXPECT_TRUE(wkbusy());  // a's two jobs hold both workers
  hold = false;
  for (uint64_t j = 0; j < 2; ++j) {
    EXPECT_EQ(ja.answer[wknext(ra)], f(j));
    wkgive(ra);
  }
  EXPECT_FALSE(wkbusy());
}

// One thread: no worker, and the owner runs each job as it takes it.
TEST_F(Workers, OneThreadRunsEveryJobItself) {
  EXPECT_EQ(threads(1), 0);
  EXPECT_EQ(wkworkers(), 0);
  wkopen(ra, 2, worka, nullptr);
  const uint64_t before = wkworked(ra);
  for (uint64_t j = 0; j < 10; ++j) {
    const int k = wkroom(ra);
    ASSERT_GE(k, 0);
    ja.num[k] = j;
    wkput(ra);
    EXPECT_FALSE(wkready(ra));  // nothing runs it before its owner does
    EXPECT_EQ(ja.answer[wknext(ra)], f(j));
    wkgive(ra);
  }
  EXPECT_EQ(ran.load(), 10);
  EXPECT_EQ(wkworked(ra), before);
  EXPECT_FALSE(wkbusy());
}

}  // namespace
