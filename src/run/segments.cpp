// SPDX-License-Identifier: MIT
#include "run/segments.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/text/ahead.h"
#include "platform/platform.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"

enum slotstate : unsigned char { empty, filling, queued, working, done };

// A slot is handed whole: up to perslot segments of one window, side by
// side in its buffer, so that a worker wakes once for many small windows.
constexpr int perslot = 64;

struct slot {
  cplx* buf;
  uint64_t seq;  // the slot's place in the pass
  int nseg;      // segments in buf, each m entries
  int ready;     // the first of them, transformed as they came
  double tmid[perslot], segpeak[perslot];
  fftpeak peak[perslot];  // the peak search's answers
  slotstate st;
  bool frames;  // its segments are frames at known bytes, from frame k0, for its worker to read
  uint64_t k0;
  int whole;  // of them, those whole (a NaN or the file's end cuts the next short)
};

constexpr int maxslots = 64;
static slot slots[maxslots];
static int nslots;
static cplx* mem;  // the slots' buffers, made at start-up
static int nmem;   // buffers of nsamples entries there
static bool piped;
static uint32_t m;
static int per;     // segments a slot at this window
static slot* fill;  // the slot the pass is filling, if any
static const fftplan* plan;
static uint64_t handed, written;  // slots handed, and written out
static rdframes fr;               // the frames' layout, set before the first slot of them is handed
static bool frset;
static bool byframes;  // the segment sghand takes next is frames from frame at
static uint64_t at;
static std::atomic<bool> cutshort;  // a reader found a segment cut short: no more are handed

static const char* const header = "\n\n reading time history ";

// Segment i of s, reordered at b, transformed there, its peak's answers
// kept in s.
static void one(slot& s, int i, cplx* b) {
  transform(b, *plan);
  s.peak[i] = peaksearch(b, m);
}

// Slot s's frames at known bytes, read and decoded into its buffer (re;
// im 0), as many segments whole as come before a NaN or the file's end,
// each's peak magnitude taken and its samples reordered in place.
static void readframes(slot& s) {
  unsigned char raw[32768];
  double v[256];
  float a[256];
  const size_t total = size_t(s.nseg) * m, room = sizeof raw / fr.align;
  size_t done = 0;
  bool cut = false;
  for (int i = 0; i < s.nseg; ++i) s.segpeak[i] = 0;
  while (done < total && !cut) {
    const size_t want = total - done < room ? total - done : room;
    const long long from = fr.at + (long long)((s.k0 + done) * fr.align);
    const size_t got = inreadat(from, raw, want * fr.align) / fr.align;
    cut = got < want;
    for (size_t j = 0; j < got && !cut;) {
      const size_t c = got - j < 256 ? got - j : 256;
      const size_t good = fr.dec(raw + j * fr.align, c, fr.align, fr.scale, v);
      cut = good < c;
      cplx* d = s.buf + done;
      for (size_t i = 0; i < good; ++i) {
        a[i] = float(v[i]);
        d[i] = cplx{a[i], 0.0f};
      }
      for (size_t i = 0; i < good;) {  // each segment's part of them
        const size_t seg = (done + i) / m, n = (seg + 1) * m - (done + i);
        const uint32_t take = uint32_t(n < good - i ? n : good - i);
        s.segpeak[seg] = peakof(a + i, take, s.segpeak[seg]);
        i += take;
      }
      done += good;
      j += good;
    }
  }
  s.whole = int(done / m);
  if (s.whole < s.nseg) cutshort.store(true, std::memory_order_relaxed);
  for (int i = 0; i < s.whole; ++i) reorder(s.buf + size_t(i) * m, m);
}

// The segments sghand reordered into the slot's buffer from rs.samples (in
// place of a copy, while rs.samples is in its thread's cache), or the
// frames it left to be read here.
static void work(slot& s) {
  if (s.frames) readframes(s);
  const int n = s.frames ? s.whole : s.nseg;
  for (int i = s.ready; i < n; ++i) one(s, i, s.buf + size_t(i) * m);
}

// A worker's job: the first queued segment. With the lock held; works
// with it released.
static bool take(std::unique_lock<std::mutex>& lk) {
  return piped && ahfirst<queued, working, done>(lk, slots, nslots, work);
}

// The segments' lines and records, as bitrev, the driver, ctfourier and
// pickpeak write them.
static void writeout(const slot& s) {
  for (int i = 0; i < s.nseg; ++i) {
    std::fputs(header, stdout);
    if (s.frames && i == s.whole) finish();  // a short segment, as readsegment ends the run
    putreorder();
    std::fputs("\n call function ctfourier ", stdout);
    putstages();
    rs.tmid = s.tmid[i];
    rs.segpeak = s.segpeak[i];
    rs.pkmag = 0;
    setpeak(s.peak[i]);
    putpeak();
  }
}

// Writes out the done segments that come next, in order; then, where
// wantfree, gives a free slot, else null once every handed one is written.
// Transforms a queued one on this thread rather than wait with nothing to
// do. With the lock held.
static slot* advance(std::unique_lock<std::mutex>& lk, bool wantfree) {
  for (;;) {
    slot* next = nullptr;
    for (int k = 0; k < nslots; ++k)
      if (slots[k].st == done && slots[k].seq == written) next = &slots[k];
    if (next) {
      lk.unlock();
      writeout(*next);
      lk.lock();
      next->st = empty;
      ++written;
      continue;
    }
    if (wantfree) {
      for (int k = 0; k < nslots; ++k)
        if (slots[k].st == empty) return &slots[k];
    } else if (written == handed) {
      return nullptr;
    }
    // A queued segment is worked here rather than waited for.
    if (!ahfirst<queued, working, done>(lk, slots, nslots, work)) ahready().wait(lk);
  }
}

// Slots a worker: one at the largest windows; up to four at the smaller,
// so that the pass can fill one while a worker wakes, in no more memory
// than one slot of the largest window takes.
constexpr int perworker = 4;

// A slot's segments take at most this many entries (256 KB) where the
// window is smaller: a hand-off then carries enough work to pay for a
// worker's waking.
constexpr uint32_t batch = 32768;

// Room for the largest window in each, virtual until a window touches it.
void sginit() {
  const int workers = ahworkers();
  const int n = workers * perworker < maxslots ? workers * perworker : maxslots;
  if (n <= nmem) return;
  std::free(mem);
  nmem = 0;
  mem = static_cast<cplx*>(std::malloc(sizeof(cplx) * nsamples * size_t(n)));
  if (mem) nmem = n;
}

bool sgbegin() {
  const int workers = ahworkers();
  // Without workers or buffers, piped stays false (from the start, or sgfresh).
  if (workers < 1 || nmem < 1) return false;
  m = rs.m;
  const uint32_t fit = batch / m;
  per = fit < 1 ? 1 : fit > uint32_t(perslot) ? perslot : int(fit);
  const int each = nsamples / rs.m < uint32_t(perworker) ? int(nsamples / rs.m) : perworker;
  const int n = workers * each < nmem ? workers * each : nmem;
  plan = &spplan();
  std::unique_lock lk(ahlock());
  nslots = n;
  for (int k = 0; k < n; ++k) {
    slots[k].buf = mem + size_t(k) * nsamples;
    slots[k].seq = 0;
    slots[k].nseg = 0;
    slots[k].st = empty;
  }
  handed = written = 0;
  fill = nullptr;
  frset = byframes = false;
  cutshort.store(false, std::memory_order_relaxed);
  piped = true;
  lk.unlock();
  ahjobs(take);
  return true;
}

bool sgpiped() {
  return piped;
}

// The slot being filled goes to the workers, or straight to the writing
// where this thread has transformed it whole.
static void queue() {
  std::unique_lock lk(ahlock());
  const bool all = fill->ready == fill->nseg;
  fill->seq = handed++;
  fill->st = all ? done : queued;
  fill = nullptr;
  lk.unlock();
  if (!all) ahwork().notify_one();
}

void sgframes(const rdframes& f, uint64_t k) {
  if (!frset) fr = f;  // the same for every such segment of the pass
  frset = byframes = true;
  at = k;
}

void sghand() {
  // The segments after one cut short are never written: the run ends at
  // it once those before it are, so no more are read.
  if (cutshort.load(std::memory_order_relaxed)) sgflush();
  const bool frames = byframes;
  byframes = false;
  if (fill && fill->frames != frames) queue();  // a slot holds segments of one kind
  if (!fill) {
    // Taken first: writing out the segments before sets them to theirs.
    const double tmid = rs.tmid, segpeak = rs.segpeak;
    std::unique_lock lk(ahlock());
    fill = advance(lk, true);
    fill->st = filling;
    fill->nseg = fill->ready = 0;
    fill->frames = frames;
    fill->k0 = at;
    rs.tmid = tmid;
    rs.segpeak = segpeak;
  }
  slot& s = *fill;
  const int i = s.nseg;
  s.tmid[i] = rs.tmid;
  s.segpeak[i] = rs.segpeak;
  s.nseg = i + 1;
  if (frames) {
    // Read where it is transformed.
  } else if (per > 1 && s.ready == i && ahbusy()) {
    // While the workers are busy with the text, a segment of a small window
    // is transformed here, in rs.samples, in this thread's cache: handing
    // it over would only move it between caches. Its answers wait in the
    // slot. One of a larger window fills the caches anyway, and its
    // transform is worth a worker; its slot is then touched as before.
    reorder(rs.samples, m);
    one(s, i, rs.samples);
    s.ready = i + 1;
  } else {
    reorder(rs.samples, s.buf + size_t(i) * m, m);
  }
  // The first slots are handed sooner, one segment, then two, four...:
  // a worker has work at once rather than after a whole slot's reading.
  if (s.nseg == per || (handed < 16 && uint64_t(s.nseg) >> handed)) queue();
}

void sgsettle() {
  if (!frset) return;
  sgflush();
  frset = false;
}

void sgflush() {
  if (!piped) return;
  if (fill) queue();
  std::unique_lock lk(ahlock());
  advance(lk, false);
}

void sgstop() {
  if (!piped) return;
  sgflush();
  std::fputs(header, stdout);
}

#ifdef SONOTRACE_SEAM
// A run that ended in mid-pass may leave a segment with a worker: it is
// waited for, then the slots are put back.
void sgfresh() {
  if (piped) {
    std::unique_lock lk(ahlock());
    for (int k = 0; k < nslots; ++k)
      while (slots[k].st == working) ahready().wait(lk);
    piped = false;
    nslots = 0;
  }
  fill = nullptr;
  handed = written = 0;
  frset = byframes = false;
  cutshort.store(false, std::memory_order_relaxed);
}
#endif
