// SPDX-License-Identifier: MIT
// The worker threads and the job rings they take work from: one pool for
// the whole run, started once, and a ring for each kind of work that is
// handed to it (the text's parts, a recording's spans, the segments).
//
// A ring holds jobs 0, 1, 2... in order, job j in slot j % n: its owner
// fills the slot of the next job while it is free and queues it; any
// worker, or the owner while it waits, runs the queued job that comes
// first; the owner takes the jobs done strictly in order and frees their
// slots. So every job's result is taken in the order it was queued,
// whatever ran it and when: bytes never depend on timing or thread count.
// Only the slot's state is the ring's; what a slot holds is its owner's,
// written by the owner while the slot is free or done and by the job while
// it is busy. Where no worker runs, the owner runs every job itself.
#pragma once
#include <cstdint>

// Slots a ring at most: one a thread and two more.
constexpr int wkmaxslots = 66;

// The threads a run uses, the calling one included: SONOTRACE_THREADS (1 to
// 64) or the processors the process may run on, lowered to its cgroup's CPU
// quota (at most 64). Any other value of SONOTRACE_THREADS: one line on
// standard error naming it and the count used; set but empty, it is unset.
// Asked once.
int wkthreads();

// Asks the count and, where it is more than one, starts the workers (the
// driver calls it at start-up; a reader used alone at its first need).
// Where a worker cannot start, the run goes on with those that did, or
// alone. Gives the workers running.
int wkinit();

// The workers running (0 where none could start or one thread is asked).
int wkworkers();

// Sets the count in place of asking (a test's or a fuzz target's choice;
// 0: ask again): every ring drained, the workers of a larger count stopped.
void wkset(int n);

// Stops the workers and waits for them (at exit, and wkset).
void wkquit();

enum class wkstate : unsigned char { free, queued, busy, done };

struct wkring {
  void (*work)(void* owner, int slot);  // runs the slot's job, on any thread
  void* owner;                          // the record the job's slots live in
  int n;                                // slots
  uint64_t prod;                        // the next job to queue
  uint64_t cons;                        // the next job to take
  uint64_t worked;                      // jobs run on workers
  wkstate st[wkmaxslots];
};

// Opens ring r of n slots (1..wkmaxslots) for work, handed owner: drained,
// every slot free, and among the rings the workers look at (in the order
// first opened).
void wkopen(wkring& r, int n, void (*work)(void*, int), void* owner);

// The slot of the next job where it is free to be filled, else -1.
int wkroom(wkring& r);

// Queues the next job (its slot filled), or where done marks it done with
// nothing to run. Gives its slot.
int wkput(wkring& r, bool done = false);

// Whether job cons is done (cons < prod).
bool wkready(wkring& r);

// Job cons, done: run here where no worker has taken it; while a worker
// runs it, the ring's first queued job is run here rather than waited
// idle. Gives its slot. cons < prod.
int wknext(wkring& r);

// Frees job cons's slot; the next job becomes cons.
void wkgive(wkring& r);

// Jobs of r run on workers since it was first opened (for the tests: the
// work was handed).
uint64_t wkworked(wkring& r);

// Drops the queued jobs, waits for the busy ones: every slot free.
void wkdrain(wkring& r);

// wkdrain of every ring: no worker runs any job after it.
void wkidle();

// Whether the jobs queued or running over all rings keep every worker busy:
// work is then better done where its data is.
bool wkbusy();
