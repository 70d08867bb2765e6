// SPDX-License-Identifier: MIT
#include "run/segments.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "platform/platform.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"
#include "workers/workers.h"

// A slot is handed whole: up to perslot segments of one window, side by
// side in its buffer, so that a worker wakes once for many small windows.
constexpr int perslot = 64;

struct slot {
  cplx* buf;
  int nseg;   // segments in buf, each m entries
  int ready;  // the first of them, transformed as they came
  double tmid[perslot], segpeak[perslot];
  fftpeak peak[perslot];  // the peak search's answers
  bool frames;  // its segments are frames at known bytes, from frame k0, for its worker to read
  uint64_t k0;
  int whole;  // of them, those whole (a NaN or the file's end cuts the next short)
};

constexpr int maxslots = 64;
static_assert(maxslots <= wkmaxslots);
static slot slots[maxslots];
static wkring ring;  // slot j of the pass is job j: handed (prod), written (cons)
static cplx* mem;    // the slots' buffers, made at start-up
static int nmem;     // buffers of nsamples entries there
static bool piped;
static uint32_t m;
static int per;     // segments a slot at this window
static slot* fill;  // the slot the pass is filling (the next job's), if any
static const fftplan* plan;
static rdframes fr;  // the frames' layout, set before the first slot of them is handed
static bool frset;
static bool byframes;  // the segment sghand takes next is frames from frame at
static uint64_t at;
static std::atomic<bool> cutshort;  // a reader found a segment cut short: no more are handed

static const char* const header = "\n\n reading time history ";

// Segment i of s, reordered at b, transformed there, its peak's answers
// kept in s.
static void slotone(slot& s, int i, cplx* b) {
  transform(b, *plan);
  s.peak[i] = peaksearch(b, m);
}

// The segments sghand reordered into the slot's buffer from rs.samples (in
// place of a copy, while rs.samples is in its thread's cache), or the
// frames it left to be read here.
static void slotwork(slot& s) {
  if (s.frames) {
    s.whole = readframes(fr, s.k0, s.nseg, m, s.buf, s.segpeak);
    if (s.whole < s.nseg) cutshort.store(true, std::memory_order_relaxed);
    for (int i = 0; i < s.whole; ++i) reorder(s.buf + size_t(i) * m, m);
  }
  const int n = s.frames ? s.whole : s.nseg;
  for (int i = s.ready; i < n; ++i) slotone(s, i, s.buf + size_t(i) * m);
}

static void segjob(int k) {
  slotwork(slots[k]);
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
// wantfree, gives the next slot once free, else null once every handed
// one is written. Transforms a queued one on this thread rather than wait
// with nothing to do.
static slot* writeready(bool wantfree) {
  for (;;) {
    while (wkready(ring)) {
      writeout(slots[ring.cons % uint64_t(ring.n)]);
      wkgive(ring);
    }
    if (wantfree) {
      if (const int k = wkroom(ring); k >= 0) return &slots[k];
    } else if (ring.cons == ring.prod) {
      return nullptr;
    }
    wknext(ring);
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
  const int workers = wkworkers();
  const int n = workers * perworker < maxslots ? workers * perworker : maxslots;
  if (n <= nmem) return;
  std::free(mem);
  nmem = 0;
  mem = static_cast<cplx*>(std::malloc(sizeof(cplx) * nsamples * size_t(n)));
  if (mem) nmem = n;
}

// What readsegment hands on (input.h: sink), below.
static void sgframes(const rdframes& f, uint64_t k);
static void writeforstream();
static void writeforend();

bool sgbegin() {
  const int workers = wkworkers();
  // Without workers or buffers, piped stays false (from the start, or sgfresh).
  if (workers < 1 || nmem < 1) return false;
  m = rs.m;
  const uint32_t fit = batch / m;
  per = fit < 1 ? 1 : fit > uint32_t(perslot) ? perslot : int(fit);
  const int each = nsamples / rs.m < uint32_t(perworker) ? int(nsamples / rs.m) : perworker;
  const int n = workers * each < nmem ? workers * each : nmem;
  plan = &spplan();
  wkopen(ring, n, segjob);
  for (int k = 0; k < n; ++k) {
    slots[k].buf = mem + size_t(k) * nsamples;
    slots[k].nseg = 0;
  }
  fill = nullptr;
  frset = byframes = false;
  cutshort.store(false, std::memory_order_relaxed);
  piped = true;
  sink = {sgframes, writeforstream, writeforend};
  return true;
}

// The slot being filled goes to the workers, or straight to the writing
// where this thread has transformed it whole.
static void handfill() {
  const bool all = fill->ready == fill->nseg;
  fill = nullptr;
  wkput(ring, all);
}

static void sgframes(const rdframes& f, uint64_t k) {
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
  if (fill && fill->frames != frames) handfill();  // a slot holds segments of one kind
  if (!fill) {
    // Taken first: writing out the segments before sets them to theirs.
    const double tmid = rs.tmid, segpeak = rs.segpeak;
    fill = writeready(true);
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
  } else if (per > 1 && s.ready == i && wkbusy()) {
    // While the workers are busy with the text, a segment of a small window
    // is transformed here, in rs.samples, in this thread's cache: handing
    // it over would only move it between caches. Its answers wait in the
    // slot. One of a larger window fills the caches anyway, and its
    // transform is worth a worker; its slot is then touched as before.
    reorder(rs.samples, m);
    slotone(s, i, rs.samples);
    s.ready = i + 1;
  } else {
    reorder(rs.samples, s.buf + size_t(i) * m, m);
  }
  // The first slots are handed sooner, one segment, then two, four...:
  // a worker has work at once rather than after a whole slot's reading.
  if (s.nseg == per || (ring.prod < 16 && uint64_t(s.nseg) >> ring.prod)) handfill();
}

static void writeforstream() {
  if (!frset) return;
  sgflush();
  frset = false;
}

void sgflush() {
  if (!piped) return;
  if (fill) handfill();
  writeready(false);
}

static void writeforend() {
  if (!piped) return;
  sgflush();
  std::fputs(header, stdout);
}

#ifdef SONOTRACE_SEAM
// A run that ended in mid-pass may leave a segment with a worker: it is
// waited for, then the slots are put back.
void sgfresh() {
  if (piped) {
    wkdrain(ring);
    piped = false;
  }
  sink = {};
  fill = nullptr;
  frset = byframes = false;
  cutshort.store(false, std::memory_order_relaxed);
}
#endif
