// SPDX-License-Identifier: MIT
#include "input/text/ahead.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <type_traits>

#include "input/source/source.h"
#include "input/text/lines.h"
#include "input/text/text.h"
#include "platform/platform.h"

// A chunk holds at most chunkbytes of text: a record takes two numbers of
// a byte at least, so chunkrecs records.
constexpr size_t chunkbytes = rdbufsize < (size_t(1) << 17) ? rdbufsize : size_t(1) << 17;
constexpr uint32_t chunkrecs = uint32_t(chunkbytes / 2 + 2);
constexpr int maxthreads = 64;

enum slotstate : unsigned char { unused, queued, parsing, parsed };

struct chunk {
  char text[chunkbytes];
  size_t len;      // bytes to parse
  size_t filled;   // bytes written: those after len begin the next chunk
  uint64_t seq;    // place in the text
  bool last;       // the text ends after it
  bool cut;        // ends at a line end (or a blank); else the rest goes a block at a time
  srcfault fault;  // last: the fault the text ends at
  slotstate st;
  bool after;    // parsed after a time alone at the end of the chunk before
  double ptime;  // that time
  uint32_t n;    // records
  rdstop why;    // more: the chunk ran out, the text going on
  bool pending;  // why more: a time at its end waits for its amplitude
  double pendt;  // that time
  union {
    struct {
      double t[chunkrecs];
      double a[chunkrecs];
    } d;  // the statistics pass
    struct {
      float a[chunkrecs];
      uint32_t off[chunkrecs];  // each record's first byte
    } f;                        // the segment pass: the times found again by offset
  };
};

// Made once, never destroyed: a worker may still wait on them at exit.
struct pool {
  std::mutex mx;
  std::condition_variable work;  // a chunk is queued, or quitting
  std::condition_variable done;  // a chunk is parsed
};

static int nthreads;  // 0: not yet asked
static pool* pl;
static chunk* slots;
static int nslots;
static int nworkers;
static bool quitting;
static uint64_t worked;  // chunks parsed on workers
static bool nostart;     // a worker could not start: no more are tried
// Other work, taken when no chunk waits, in the order given.
static bool (*jobs[4])(std::unique_lock<std::mutex>&);
static int njobs;

// The pass.
static bool on;              // reading ahead
static bool bylines;         // delimited lines, else numbers across white space
static bool floats;          // the segment pass's form
static uint64_t prod, cons;  // the next chunk to fill, to take records from
static bool allmade;         // the last chunk, or one without a cut, is made
static bool textdone;        // the text's bytes are all taken
static srcfault textfault;   // the fault they end at
static uint32_t ci;          // records of chunk cons taken
static bool seq;             // the rest is read a block at a time

int ahthreads() {
  if (nthreads) return nthreads;
  int def = cpumask();
  const int quota = cpuquota();
  if (quota > 0 && quota < def) def = quota;
  if (def > maxthreads) def = maxthreads;
  nthreads = def;
  // Set but empty, as a shell line switches a variable off: unset.
  if (const char* e = std::getenv("SONOTRACE_THREADS"); e && *e) {
    int v = 0;
    const char* p = e;
    for (; *p >= '0' && *p <= '9' && v <= maxthreads; ++p) v = v * 10 + (*p - '0');
    if (p != e && *p == '\0' && v >= 1 && v <= maxthreads)
      nthreads = v;
    else
      std::fprintf(stderr,
                   "sonotrace: SONOTRACE_THREADS=\"%s\" is not a count from 1 to 64; using %d\n", e,
                   def);
  }
  return nthreads;
}

// The text into a chunk: what the main block holds first, then the source.
static size_t take(char* dst, size_t want) {
  size_t got = size_t(tx.end - tx.pos);
  if (got > want) got = want;
  std::memcpy(dst, tx.pos, got);
  tx.pos += got;
  if (got < want && !textdone) {
    if (tx.eof) {
      textdone = true;
      textfault = tx.fault;
    } else {
      const size_t n = srcread(dst + got, want - got);
      if (n < want - got) {
        textdone = true;
        textfault = srcfaulted();
      }
      got += n;
    }
  }
  return got;
}

// Where the chunk of len bytes at p ends: after its last line end, or,
// for numbers across white space without one, its last blank (a line end
// keeps a time and its amplitude together, as writers put them). 0: none.
static size_t cutat(const char* p, size_t len) {
  size_t k = len;
  while (k > 0 && p[k - 1] != '\n' && p[k - 1] != '\r') --k;
  if (k > 0 || bylines) return k;
  k = len;
  while (k > 0 && !blank(p[k - 1])) --k;
  return k;
}

// Fills the free slots with the text that follows, in order. Called with
// the lock not held: only this thread fills.
static void produce() {
  for (;;) {
    {
      std::lock_guard lk(pl->mx);
      if (allmade || slots[prod % nslots].st != unused) return;
    }
    chunk& c = slots[prod % nslots];
    size_t len = 0;
    if (prod > 0) {
      const chunk& p = slots[(prod - 1) % nslots];
      len = p.filled - p.len;
      std::memcpy(c.text, p.text + p.len, len);
    }
    len += take(c.text + len, chunkbytes - len);
    c.filled = len;
    c.seq = prod;
    c.last = textdone && tx.pos == tx.end;
    c.fault = c.last ? textfault : nofault;
    c.after = false;
    c.cut = true;
    c.len = len;
    if (!c.last) {
      const size_t k = cutat(c.text, len);
      if (k == 0)
        c.cut = false;  // a line or token as long as the chunk
      else
        c.len = k;
    }
    if (c.last || !c.cut) allmade = true;
    {
      std::lock_guard lk(pl->mx);
      c.st = c.cut ? queued : parsed;
      ++prod;
    }
    pl->work.notify_one();
  }
}

static textblock blockof(const chunk& c, size_t from) {
  return {const_cast<char*>(c.text) + from, const_cast<char*>(c.text) + c.len, true, false, more,
          c.last ? c.fault : nofault};
}

// The records of a chunk. Alone at its end without a fault, a time waits
// for its amplitude in the next chunk (numbers across white space).
static void parse(chunk& c) {
  textblock b = blockof(c, 0);
  uint32_t n = 0;
  c.pending = false;
  if (c.after) {
    const bool got = floats ? wdnum(b, c.f.a[0]) : wdnum(b, c.d.a[0]);
    if (got) {
      if (!floats) c.d.t[0] = c.ptime;
      n = 1;
    } else if (b.over == faulted) {
      c.n = 0;
      c.why = faulted;
      return;
    } else if (b.pos == b.end && !c.last) {
      c.n = 0;
      c.why = more;
      c.pending = true;
      c.pendt = c.ptime;
      return;
    } else {
      if (!floats) c.d.t[0] = c.ptime;
      c.n = 1;
      c.why = alone;
      return;
    }
  }
  rdstop why;
  const uint32_t cap = chunkrecs - n;
  if (floats)
    n += bylines ? lnchunk(b, c.f.a + n, c.f.off + n, c.text, cap, why)
                 : wdchunk(b, c.f.a + n, c.f.off + n, c.text, cap, why);
  else
    n += bylines ? lnchunk(b, c.d.t + n, c.d.a + n, cap, why)
                 : wdchunk(b, c.d.t + n, c.d.a + n, cap, why);
  if (!c.last && b.over == ended && b.pos == b.end) {  // ran out, the text going on
    if (why == alone) {
      --n;
      c.pending = true;
      if (floats) {
        textblock r = blockof(c, c.f.off[n]);
        wdtime(r, c.pendt);
      } else {
        c.pendt = c.d.t[n];
      }
    }
    why = more;
  }
  c.n = n;
  c.why = why;
}

// Parses the queued chunk that comes first, if any; gives whether it did.
// Called with the lock held; parses with it released.
static bool parsefirst(std::unique_lock<std::mutex>& lk) {
  chunk* best = nullptr;
  for (int s = 0; s < nslots; ++s)
    if (slots[s].st == queued && (!best || slots[s].seq < best->seq)) best = &slots[s];
  if (!best) return false;
  best->st = parsing;
  lk.unlock();
  parse(*best);
  lk.lock();
  best->st = parsed;
  pl->done.notify_all();
  return true;
}

// Runs one job of the others, if one waits. With the lock held.
static bool otherjob(std::unique_lock<std::mutex>& lk) {
  for (int j = 0; j < njobs; ++j)
    if (jobs[j](lk)) return true;
  return false;
}

static void worker() {
  std::unique_lock lk(pl->mx);
  for (;;) {
    if (quitting) return;
    if (parsefirst(lk))
      ++worked;
    else if (!otherjob(lk))
      pl->work.wait(lk);
  }
}

void ahjobs(bool (*take)(std::unique_lock<std::mutex>&)) {
  if (!pl) return;
  std::lock_guard lk(pl->mx);
  for (int j = 0; j < njobs; ++j)
    if (jobs[j] == take) return;
  if (njobs < int(std::size(jobs))) jobs[njobs++] = take;
}

std::mutex& ahlock() {
  return pl->mx;
}

std::condition_variable& ahwork() {
  return pl->work;
}

std::condition_variable& ahdone() {
  return pl->done;
}

int ahworkers() {
  return nworkers < nthreads - 1 ? nworkers : nthreads - 1 > 0 ? nthreads - 1 : 0;
}

uint64_t ahworked() {
  if (!pl) return 0;
  std::lock_guard lk(pl->mx);
  return worked;
}

// At exit, the workers are stopped and joined before the statics go.
static struct joiner {
  ~joiner() { ahquit(); }
} atend;

void ahquit() {
  if (!pl) return;
  {
    std::lock_guard lk(pl->mx);
    quitting = true;
  }
  pl->work.notify_all();
  for (int k = 0; k < nworkers; ++k) thjoin(k);
  nworkers = 0;
  quitting = false;
  on = false;
}

// The workers and the chunks, once; false where the chunks cannot be had
// or no worker can start. Where fewer workers start than asked for, those
// that did read ahead: the bytes are the same, only slower.
static bool start() {
  if ((nworkers >= nthreads - 1 || nostart) && nslots >= nthreads + 2) return nworkers > 0;
  if (!pl) {
    pl = new (std::nothrow) pool;
    if (!pl) return false;
  }
  std::lock_guard lk(pl->mx);  // idle workers may look at the slots
  if (nslots < nthreads + 2) {
    std::free(slots);
    nslots = nthreads + 2;
    slots = static_cast<chunk*>(std::malloc(sizeof(chunk) * size_t(nslots)));
    if (!slots) {
      nslots = 0;
      return false;
    }
  }
  for (int s = 0; s < nslots; ++s) slots[s].st = unused;
  while (nworkers < nthreads - 1 && !nostart)
    if (thstart(nworkers, worker))
      ++nworkers;
    else
      nostart = true;  // only those started are joined
  return nworkers > 0;
}

void ahset(int n) {
  ahend();
  if (nworkers > n - 1 && n > 1) ahquit();  // fewer wanted; more are started at need
  nthreads = n;
}

void ahinit() {
  if (ahthreads() > 1) start();
}

void ahend() {
  if (!on) return;
  std::unique_lock lk(pl->mx);
  for (int s = 0; s < nslots; ++s)
    if (slots[s].st == queued) slots[s].st = unused;
  for (int s = 0; s < nslots; ++s)
    while (slots[s].st == parsing) pl->done.wait(lk);
  for (int s = 0; s < nslots; ++s) slots[s].st = unused;
  on = false;
}

bool ahbegin(bool lines) {
  if (ahthreads() < 2 || tx.over != more || !start()) return false;
  on = true;
  bylines = lines;
  prod = cons = 0;
  allmade = textdone = false;
  textfault = nofault;
  ci = 0;
  seq = false;
  return true;
}

// Chunk cons, parsed, after the chunk before it; null where the rest of the
// text is read a block at a time from now on (seq).
static chunk* current() {
  chunk& c = slots[cons % nslots];
  {
    std::unique_lock lk(pl->mx);
    while (c.st != parsed || c.seq != cons) {
      if (c.st == queued && c.seq == cons) {
        c.st = parsing;
        lk.unlock();
        parse(c);
        lk.lock();
        c.st = parsed;
      } else if (!parsefirst(lk)) {
        pl->done.wait(lk);
      }
    }
  }
  return &c;
}

// A chunk without a cut: the rest of the text is read a block at a time
// from its first byte. Its bytes are still in the main block where they
// came from there; else they go there.
static void toseq(chunk& d) {
  if (tx.pos < tx.end) {
    tx.pos -= d.len;
  } else {
    std::memcpy(txbuf, d.text, d.len);
    tx.pos = txbuf;
    tx.end = txbuf + d.len;
  }
  tx.over = more;
  seq = true;
}

// Gives chunk cons back and makes the next one current, parsed after a
// time alone where the one given back ends with one.
static void advance() {
  chunk& c = slots[cons % nslots];
  const bool pending = c.pending;
  const double pendt = c.pendt;
  {
    std::lock_guard lk(pl->mx);
    c.st = unused;
  }
  ++cons;
  ci = 0;
  produce();
  chunk& d = *current();
  if (!d.cut) {
    d.after = pending;
    d.ptime = pendt;
    toseq(d);
  } else if (d.after != pending) {
    d.after = pending;
    d.ptime = pendt;
    parse(d);
  }
}

// The time of record i of chunk c, read again (the segment pass).
static double timeof(const chunk& c, uint32_t i) {
  if (i == 0 && c.after) return c.ptime;
  textblock r = blockof(c, c.f.off[i]);
  double t = 0;
  if (bylines)
    lntime(r, t);
  else
    wdtime(r, t);
  return t;
}

// The rest a block at a time; a time alone at the end of the last chunk
// takes its amplitude first.
template <class A>
static uint32_t seqblock(double* t, A* a, uint32_t cap, rdstop& why) {
  chunk& d = slots[cons % nslots];
  if (d.after) {
    d.after = false;
    if (t) *t = d.ptime;
    if (wdnum(tx, *a)) {
      if (cap == 1) {
        why = more;
        return 1;
      }
      const uint32_t k = bylines ? lnblock(t ? t + 1 : nullptr, a + 1, cap - 1, why)
                                 : wdblock(t ? t + 1 : nullptr, a + 1, cap - 1, why);
      return k + 1;
    }
    if (tx.over == faulted) {
      why = faulted;
      return 0;
    }
    why = alone;
    return 1;
  }
  return bylines ? lnblock(t, a, cap, why) : wdblock(t, a, cap, why);
}

template <class A>
static uint32_t block(double* t, A* a, uint32_t cap, rdstop& why) {
  uint32_t j = 0;
  while (j < cap) {
    if (seq) {
      const uint32_t k = seqblock(t ? t + j : nullptr, a + j, cap - j, why);
      return j + k;
    }
    chunk& c = *current();
    if (ci == c.n) {
      if (c.why == more) {
        advance();
        continue;
      }
      tx.over = c.why == faulted ? faulted : ended;
      why = tx.over;
      return j;
    }
    uint32_t k = c.n - ci;
    if (k > cap - j) k = cap - j;
    if constexpr (std::is_same_v<A, float>) {
      std::memcpy(a + j, c.f.a + ci, k * sizeof(float));
      if (t)
        for (uint32_t i = 0; i < k; ++i) t[j + i] = timeof(c, ci + i);
    } else {
      std::memcpy(t + j, c.d.t + ci, k * sizeof(double));
      std::memcpy(a + j, c.d.a + ci, k * sizeof(double));
    }
    j += k;
    ci += k;
    if (ci == c.n && c.why != more) {
      // As a block at a time: a time alone ends its block; the history's
      // end after a full block is the next block's to give.
      if (c.why == alone || j < cap) {
        tx.over = c.why == faulted ? faulted : ended;
        why = c.why;
        return j;
      }
    }
  }
  why = more;
  return j;
}

// The first block of a pass: the form of its records, then the first chunks.
static void first(bool f) {
  floats = f;
  produce();
  chunk& d = *current();
  if (!d.cut) toseq(d);
}

uint32_t ahblock(double* t, double* a, uint32_t cap, rdstop& why) {
  if (prod == 0) first(false);
  return block(t, a, cap, why);
}

uint32_t ahblock(double* t, float* a, uint32_t cap, rdstop& why) {
  if (prod == 0) first(true);
  return block(t, a, cap, why);
}
