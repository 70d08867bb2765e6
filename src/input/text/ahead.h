// SPDX-License-Identifier: MIT
// Reading ahead, for records.cpp alone: a text's records parsed on worker
// threads while a pass takes them, strictly in file order, so that every
// record, reason and fault is the one read a block at a time gives.
//
// Once a pass has told the text's layout (lines.h) on the main block, the
// calling thread cuts the rest of the text into parts (a line end or, for
// numbers across white space, a blank ends each one) and queues them; the
// workers and, while it waits, the calling thread parse them (lines.h's
// lnblock, text.h's wdnums), each on its own, once. Numbers across white
// space are parsed as numbers, and the pass pairs them as it takes them, a
// record's time in one part and its amplitude in the next. A part that
// holds no line end (a line or token longer than it) hands the rest of the
// text back to the main block. Nothing is allocated per record; the parts
// are allocated once, when the workers start.
//
// The segment pass (float amplitudes, its window rs.m): the parts are cut
// at the same bytes as in the statistics pass, which counts the numbers
// (records of lines) of each part it takes, in a static table of a set
// number of parts. From those counts each part is queued with where it
// begins, and its worker converts only the amplitudes, as floats, and the
// times of each segment's first and last record, as doubles (wdsplit);
// of lines, it parses as before and reads those times again itself. The
// pass takes the times from the part (rdblock's t for any other record:
// read again by offset). A part whose hint does not agree with the
// numbers taken before it (the file changed between the passes) is parsed
// again on the pass's thread at its true place; a part past the table is
// parsed without a hint, its numbers in two runs with where each began,
// and the pass reads those times again by offset.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "input/source/source.h"

// The threads a run uses, the calling one included: SONOTRACE_THREADS (1 to
// 64) or the processors the process may run on, lowered to its cgroup's CPU
// quota (at most 64). Any other value of SONOTRACE_THREADS: one line on
// standard error naming it and the count used; set but empty, it is unset.
// Asked once. Where a worker cannot start, the pass goes on with those that
// did, or alone.
int ahthreads();

// Parts parsed on workers since the start (for the tests: reading ahead
// happened).
uint64_t ahworked();

// Parts the segment pass took as their workers parsed them, told by the
// statistics pass where each begins (for the tests: the hints agreed).
uint64_t ahhinted();

// Forgets what the statistics pass left (as in a new process).
void ahfresh();

// Sets the count in place of asking (a test's or a fuzz target's choice):
// the workers of an earlier count are stopped first.
void ahset(int n);

// Asks the count and, where it is more than one, starts the workers and
// makes the parts: driver calls it at start-up, so that nothing is
// allocated once the run is under way (a reader used alone starts them at
// its first text).
void ahinit();

// Whether this pass reads the text ahead (more than one thread, and text
// left after its layout was told); starts it. lines: delimited lines.
bool ahbegin(bool lines);
uint32_t ahblock(double* t, double* a, uint32_t cap, rdstop& why);
uint32_t ahblock(double* t, float* a, uint32_t cap, rdstop& why);

// Other work the workers take when no part waits to be parsed (up to four
// kinds, each added once, asked in the order added): take is called with
// the pool's lock held; it runs one job, releasing the lock while it
// works, and gives whether there was one. The job's own queue is
// kept under the same lock: ahlock; ahwork wakes the workers for it, and
// ahready is notified as each job ends (take's to do).
void ahjobs(bool (*take)(std::unique_lock<std::mutex>& lk));
std::mutex& ahlock();
std::condition_variable& ahwork();
std::condition_variable& ahready();

// A take made of slots: of the n at s (each with a state st and a place
// seq), the queued one that comes first is marked busy, worked by w with
// the lock released, then marked finished, and ahready notified. False
// where none is queued. With the lock held.
template <auto queued, auto busy, auto finished, class S, class W>
bool ahfirst(std::unique_lock<std::mutex>& lk, S* s, int n, W w) {
  S* first = nullptr;
  for (int k = 0; k < n; ++k)
    if (s[k].st == queued && (!first || s[k].seq < first->seq)) first = &s[k];
  if (!first) return false;
  first->st = busy;
  lk.unlock();
  w(*first);
  lk.lock();
  first->st = finished;
  ahready().notify_all();
  return true;
}

// The workers running (0 where none could start or one thread is asked).
int ahworkers();

// Whether the text's parts, queued or being parsed, keep every worker busy:
// other work is then better done where its data is.
bool ahbusy();

// Ends reading ahead once no worker parses any more (rdopen calls it).
void ahend();

// Stops the workers and waits for them (quit calls it, and exit).
void ahquit();
