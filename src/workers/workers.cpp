// SPDX-License-Identifier: MIT
#include "workers/workers.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <mutex>
#include <new>

#include "platform/platform.h"

constexpr int maxthreads = 64;

// Made once, never destroyed: a worker may still wait on them at exit.
struct pool {
  std::mutex mx;
  std::condition_variable work;   // a job is queued, or quitting
  std::condition_variable ready;  // a job is done
};

// The pool, in one record.
static struct {
  int nthreads;  // 0: not yet asked
  pool* pl;
  int nworkers;
  bool quitting;
  bool nostart;  // a worker could not start: no more are tried
  wkring* rings[4];
  int nrings;
} wk;

int wkthreads() {
  if (wk.nthreads) return wk.nthreads;
  int def = cpumask();
  const int quota = cpuquota();
  if (quota > 0 && quota < def) def = quota;
  if (def > maxthreads) def = maxthreads;
  wk.nthreads = def;
  // Set but empty, as a shell line switches a variable off: unset.
  if (const char* e = std::getenv("SONOTRACE_THREADS"); e && *e) {
    int v = 0;
    const char* p = e;
    for (; *p >= '0' && *p <= '9' && v <= maxthreads; ++p) v = v * 10 + (*p - '0');
    if (p != e && *p == '\0' && v >= 1 && v <= maxthreads)
      wk.nthreads = v;
    else
      std::fprintf(stderr,
                   "sonotrace: SONOTRACE_THREADS=\"%s\" is not a count from 1 to 64; using %d\n", e,
                   def);
  }
  return wk.nthreads;
}

// The queued job of r that comes first, made busy; -1 where none is.
// With the lock held.
static int firstqueued(wkring& r) {
  for (uint64_t j = r.cons; j < r.prod; ++j) {
    const int s = int(j % uint64_t(r.n));
    if (r.st[s] == wkstate::queued) {
      r.st[s] = wkstate::busy;
      return s;
    }
  }
  return -1;
}

// Runs slot s of r, made busy, with the lock (where there is a pool)
// released; then done.
static void run(std::unique_lock<std::mutex>& lk, wkring& r, int s) {
  if (!lk.owns_lock()) {
    r.work(r.owner, s);
    r.st[s] = wkstate::done;
    return;
  }
  lk.unlock();
  r.work(r.owner, s);
  lk.lock();
  r.st[s] = wkstate::done;
  wk.pl->ready.notify_all();
}

static void worker() {
  std::unique_lock lk(wk.pl->mx);
  for (;;) {
    if (wk.quitting) return;
    bool ran = false;
    for (int k = 0; k < wk.nrings && !ran; ++k) {
      wkring& r = *wk.rings[k];
      if (const int s = firstqueued(r); s >= 0) {
        run(lk, r, s);
        ++r.worked;
        ran = true;
      }
    }
    if (!ran) wk.pl->work.wait(lk);
  }
}

int wkworkers() {
  return wk.nworkers < wk.nthreads - 1 ? wk.nworkers : wk.nthreads - 1 > 0 ? wk.nthreads - 1 : 0;
}

int wkinit() {
  if (wkthreads() < 2) return 0;
  if (!wk.pl) {
    wk.pl = new (std::nothrow) pool;
    if (!wk.pl) return 0;
  }
  while (wk.nworkers < wk.nthreads - 1 && !wk.nostart)
    if (thstart(wk.nworkers, worker))
      ++wk.nworkers;
    else
      wk.nostart = true;  // only those started are joined
  return wkworkers();
}

// At exit, the workers are stopped and joined before the statics go.
static struct joiner {
  ~joiner() { wkquit(); }
} atend;

void wkquit() {
  if (!wk.pl) return;
  {
    std::lock_guard lk(wk.pl->mx);
    wk.quitting = true;
  }
  wk.pl->work.notify_all();
  for (int k = 0; k < wk.nworkers; ++k) thjoin(k);
  wk.nworkers = 0;
  wk.quitting = false;
}

void wkset(int n) {
  wkidle();
  if (wk.nworkers > n - 1 && n > 1) wkquit();  // fewer wanted; more are started at need
  wk.nthreads = n;
}

// The ring's jobs dropped or awaited. With the lock held.
static void drain(std::unique_lock<std::mutex>& lk, wkring& r) {
  for (int s = 0; s < r.n; ++s)
    if (r.st[s] == wkstate::queued) r.st[s] = wkstate::free;
  for (int s = 0; s < r.n; ++s)
    while (r.st[s] == wkstate::busy) wk.pl->ready.wait(lk);
  for (int s = 0; s < r.n; ++s) r.st[s] = wkstate::free;
  r.prod = r.cons = 0;
}

// Without a pool, the owner alone touches its ring.
struct ringlock {
  std::unique_lock<std::mutex> lk;
  ringlock() {
    if (wk.pl) lk = std::unique_lock(wk.pl->mx);
  }
};

void wkopen(wkring& r, int n, void (*work)(void*, int), void* owner) {
  ringlock g;
  if (wk.pl) drain(g.lk, r);
  r.n = n < 1 ? 1 : n > wkmaxslots ? wkmaxslots : n;
  r.work = work;
  r.owner = owner;
  for (int s = 0; s < wkmaxslots; ++s) r.st[s] = wkstate::free;
  r.prod = r.cons = 0;
  for (int k = 0; k < wk.nrings; ++k)
    if (wk.rings[k] == &r) return;
  if (wk.nrings < int(std::size(wk.rings))) wk.rings[wk.nrings++] = &r;
}

int wkroom(wkring& r) {
  ringlock g;
  const int s = int(r.prod % uint64_t(r.n));
  return r.st[s] == wkstate::free ? s : -1;
}

int wkput(wkring& r, bool done) {
  const int s = int(r.prod % uint64_t(r.n));
  {
    ringlock g;
    r.st[s] = done ? wkstate::done : wkstate::queued;
    ++r.prod;
  }
  if (!done && wk.pl) wk.pl->work.notify_one();
  return s;
}

bool wkready(wkring& r) {
  ringlock g;
  return r.cons < r.prod && r.st[r.cons % uint64_t(r.n)] == wkstate::done;
}

int wknext(wkring& r) {
  const int s = int(r.cons % uint64_t(r.n));
  ringlock g;
  while (r.st[s] != wkstate::done) {
    if (r.st[s] == wkstate::queued) {
      r.st[s] = wkstate::busy;
      run(g.lk, r, s);
    } else if (const int q = firstqueued(r); q >= 0) {
      run(g.lk, r, q);
    } else {
      wk.pl->ready.wait(g.lk);
    }
  }
  return s;
}

void wkgive(wkring& r) {
  ringlock g;
  r.st[r.cons % uint64_t(r.n)] = wkstate::free;
  ++r.cons;
}

uint64_t wkworked(wkring& r) {
  ringlock g;
  return r.worked;
}

void wkdrain(wkring& r) {
  ringlock g;
  if (wk.pl) {
    drain(g.lk, r);
  } else {
    for (int s = 0; s < r.n; ++s) r.st[s] = wkstate::free;
    r.prod = r.cons = 0;
  }
}

void wkidle() {
  if (!wk.pl) return;
  std::unique_lock lk(wk.pl->mx);
  for (int k = 0; k < wk.nrings; ++k) drain(lk, *wk.rings[k]);
}

bool wkbusy() {
  const int w = wkworkers();
  if (!wk.pl || w < 1) return false;
  std::lock_guard lk(wk.pl->mx);
  int n = 0;
  for (int k = 0; k < wk.nrings; ++k) {
    const wkring& r = *wk.rings[k];
    for (uint64_t j = r.cons; j < r.prod; ++j) {
      const wkstate st = r.st[j % uint64_t(r.n)];
      n += st == wkstate::queued || st == wkstate::busy;
    }
  }
  return n >= w;
}
