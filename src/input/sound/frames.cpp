// SPDX-License-Identifier: MIT
#include "input/sound/frames.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "dialogue/progress.h"
#include "input/text/ahead.h"
#include "platform/platform.h"
#include "run/runstate.h"

// A block: at most blockbytes of whole frames, and at most blockframes of
// them (the decoded samples' room). A test build's small read block makes
// these small too, so that the blocks' ends fall inside short recordings.
constexpr size_t blockbytes = rdbufsize < (size_t(1) << 17) ? rdbufsize : size_t(1) << 17;
constexpr size_t blockframes = blockbytes < 32768 ? blockbytes : 32768;
constexpr int maxblocks = 66;

enum blockstate : unsigned char { unused, queued, decoding, decoded };

struct block {
  unsigned char* raw;  // the frames' bytes
  double* v;           // their first channel's samples
  uint64_t seq;        // place in the data
  size_t got;          // bytes read
  uint32_t n;          // frames decoded (before a NaN, whole ones read)
  bool end;            // the records end after its n
  blockstate st;
};

static block blocks[maxblocks];
static int nblocks;         // blocks in use
static unsigned char* mem;  // their bytes and samples, made once
static int nmem;            // blocks of room there
static uint64_t worked;     // blocks decoded on workers

// The recording.
static bool on;
static falayout lay;
static uint64_t frames;  // whole frames of the data in the file
static uint64_t per;     // frames a block
static uint64_t count;   // blocks
static uint64_t prod;    // the next block to queue
static uint64_t cons;    // the block records are taken from
static uint32_t ci;      // its frames taken
static bool shown;       // its bytes are told to the progress line
static uint64_t k;       // the next frame

constexpr size_t blocksize = blockbytes + blockframes * sizeof(double);
static_assert(blocksize % alignof(double) == 0);  // the next block's samples aligned

void fainit() {
  int n = ahthreads() + 2;
  if (n > maxblocks) n = maxblocks;
  if (ahworkers() < 1 || n <= nmem) return;
  std::lock_guard lk(ahlock());  // idle workers may look at the blocks
  std::free(mem);
  nmem = 0;
  nblocks = 0;
  mem = static_cast<unsigned char*>(std::malloc(blocksize * size_t(n)));
  if (mem) nmem = n;
}

// Reads and decodes block b, with the lock not held.
static void decode(block& b) {
  const uint64_t first = b.seq * per;
  const uint64_t want = frames - first < per ? frames - first : per;
  b.got = inreadat(lay.at + (long long)(first * lay.align), b.raw, size_t(want * lay.align));
  const size_t whole = b.got / lay.align;
  b.n = uint32_t(lay.dec(b.raw, whole, lay.align, lay.scale, b.v));
  b.end = b.n < want || b.seq + 1 == count;
}

// A worker's job: the queued block that comes first. With the lock held;
// decodes with it released.
static bool take(std::unique_lock<std::mutex>& lk) {
  block* best = nullptr;
  for (int s = 0; s < nblocks; ++s)
    if (blocks[s].st == queued && (!best || blocks[s].seq < best->seq)) best = &blocks[s];
  if (!best) return false;
  best->st = decoding;
  lk.unlock();
  decode(*best);
  lk.lock();
  best->st = decoded;
  ++worked;
  ahready().notify_all();
  return true;
}

uint64_t faworked() {
  if (!ahworkers()) return worked;
  std::lock_guard lk(ahlock());
  return worked;
}

// Queues the blocks that follow into the free ones, in order.
static void produce() {
  bool any = false;
  {
    std::lock_guard lk(ahlock());
    for (; prod < count && blocks[prod % nblocks].st == unused; ++prod) {
      blocks[prod % nblocks].seq = prod;
      blocks[prod % nblocks].st = queued;
      any = true;
    }
  }
  if (any) ahwork().notify_all();
}

bool fabegin(const falayout& l) {
  if (ahthreads() < 2) return false;
  ahinit();
  fainit();
  const long long size = insize();
  if (ahworkers() < 1 || nmem < 1 || size < 0 || l.align == 0 || l.align > blockbytes) return false;
  ahjobs(take);
  lay = l;
  const uint64_t held = size > l.at ? uint64_t(size - l.at) : 0;
  frames = (l.bytes < held ? l.bytes : held) / l.align;
  per = blockbytes / l.align;
  if (per > blockframes) per = blockframes;
  count = (frames + per - 1) / per;
  {
    std::lock_guard lk(ahlock());
    nblocks = nmem;
    for (int s = 0; s < nblocks; ++s) {
      unsigned char* p = mem + blocksize * size_t(s);
      blocks[s] = {
          p + blockframes * sizeof(double), reinterpret_cast<double*>(p), 0, 0, 0, false, unused};
    }
  }
  prod = cons = 0;
  ci = 0;
  k = 0;
  shown = false;
  on = true;
  produce();
  return true;
}

void faend() {
  if (!on) return;
  std::unique_lock lk(ahlock());
  for (int s = 0; s < nblocks; ++s)
    if (blocks[s].st == queued) blocks[s].st = unused;
  for (int s = 0; s < nblocks; ++s)
    while (blocks[s].st == decoding) ahready().wait(lk);
  for (int s = 0; s < nblocks; ++s) blocks[s].st = unused;
  on = false;
}

// Block cons, decoded (on this thread where none has taken it yet); null
// past the last.
static block* current() {
  if (cons >= count) return nullptr;
  block& b = blocks[cons % nblocks];
  std::unique_lock lk(ahlock());
  while (b.st != decoded) {
    if (b.st == queued) {
      b.st = decoding;
      lk.unlock();
      decode(b);
      lk.lock();
      b.st = decoded;
    } else {
      ahready().wait(lk);
    }
  }
  return &b;
}

// The bytes of block b not yet told to the progress line, once.
static void show(const block& b) {
  if (shown) return;
  shown = true;
  const long long from = lay.at + (long long)(b.seq * per * lay.align);
  const long long to = from + (long long)b.got;
  if (to <= lay.shown) return;
  progress(size_t(to - (from > lay.shown ? from : lay.shown)));
  lay.shown = to;
}

template <class A>
static uint32_t fill(double* t, A* a, uint32_t cap, rdstop& why) {
  uint32_t j = 0;
  while (j < cap) {
    block* b = current();
    if (!b) break;
    show(*b);
    if (ci == b->n) {
      if (b->end) break;
      {
        std::lock_guard lk(ahlock());
        b->st = unused;
      }
      ++cons;
      ci = 0;
      shown = false;
      produce();
      continue;
    }
    uint32_t n = b->n - ci;
    if (n > cap - j) n = cap - j;
    const double* v = b->v + ci;
    if constexpr (std::is_same_v<A, double>)
      std::memcpy(a + j, v, n * sizeof(double));
    else
      for (uint32_t i = 0; i < n; ++i) a[j + i] = A(v[i]);
    if (t) frametimes(t + j, k, n, lay.rate);
    k += n;
    ci += n;
    j += n;
  }
  why = j == cap ? more : ended;
  return j;
}

uint32_t fablock(double* t, double* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}

uint32_t fablock(double* t, float* a, uint32_t cap, rdstop& why) {
  return fill(t, a, cap, why);
}
