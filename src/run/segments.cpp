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

// The writer, in one record handed to its steps (a slot's job is handed it
// by the ring).
struct writer {
  slot slots[maxslots];
  wkring ring;  // slot j of the pass is job j: handed (prod), written (cons)
  cplx* mem;    // the slots' buffers, made at start-up
  int nmem;     // buffers of nsamples entries there
  bool piped;
  uint32_t m;
  int per;     // segments a slot at this window
  slot* fill;  // the slot the pass is filling (the next job's), if any
  const fftplan* plan;
  decframes fr;  // the frames' layout, set before the first slot of them is handed
  bool frset;
  bool byframes;  // the segment sghand takes next is frames from frame at
  uint64_t at;
  std::atomic<bool> cutshort;  // a reader found a segment cut short: no more are handed
};
static writer sg;

static const char* const header = "\n\n reading time history ";

// Segment i of s, reordered at b, transformed there, its peak's answers
// kept in s.
static void slotone(const writer& w, slot& s, int i, cplx* b) {
  transform(b, *w.plan);
  s.peak[i] = peaksearch(b, w.m);
}

// The segments sghand reordered into the slot's buffer from rs.samples (in
// place of a copy, while rs.samples is in its thread's cache), or the
// frames it left to be read here.
static void slotwork(writer& w, slot& s) {
  const uint32_t m = w.m;
  if (s.frames) {
    s.whole = readframes(w.fr, s.k0, s.nseg, m, s.buf, s.segpeak);
    if (s.whole < s.nseg) w.cutshort.store(true, std::memory_order_relaxed);
    for (int i = 0; i < s.whole; ++i) reorder(s.buf + size_t(i) * m, m);
  }
  const int n = s.frames ? s.whole : s.nseg;
  for (int i = s.ready; i < n; ++i) slotone(w, s, i, s.buf + size_t(i) * m);
}

static void segjob(void* owner, int k) {
  writer& w = *static_cast<writer*>(owner);
  slotwork(w, w.slots[k]);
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
static slot* writeready(writer& w, bool wantfree) {
  for (;;) {
    while (wkready(w.ring)) {
      writeout(w.slots[w.ring.cons % uint64_t(w.ring.n)]);
      wkgive(w.ring);
    }
    if (wantfree) {
      if (const int k = wkroom(w.ring); k >= 0) return &w.slots[k];
    } else if (w.ring.cons == w.ring.prod) {
      return nullptr;
    }
    wknext(w.ring);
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
  writer& w = sg;
  const int workers = wkworkers();
  const int n = workers * perworker < maxslots ? workers * perworker : maxslots;
  if (n <= w.nmem) return;
  std::free(w.mem);
  w.nmem = 0;
  w.mem = static_cast<cplx*>(std::malloc(sizeof(cplx) * nsamples * size_t(n)));
  if (w.mem) w.nmem = n;
}

// What readsegment hands on (input.h: sink), below.
static void sgframes(const decframes& f, uint64_t k);
static void writeforstream();
static void writeforend();

bool sgbegin() {
  writer& w = sg;
  const int workers = wkworkers();
  // Without workers or buffers, piped stays false (from the start, or sgfresh).
  if (workers < 1 || w.nmem < 1) return false;
  w.m = rs.m;
  const uint32_t fit = batch / w.m;
  w.per = fit < 1 ? 1 : fit > uint32_t(perslot) ? perslot : int(fit);
  const int each = nsamples / rs.m < uint32_t(perworker) ? int(nsamples / rs.m) : perworker;
  const int n = workers * each < w.nmem ? workers * each : w.nmem;
  w.plan = &spplan();
  wkopen(w.ring, n, segjob, &w);
  for (int k = 0; k < n; ++k) {
    w.slots[k].buf = w.mem + size_t(k) * nsamples;
    w.slots[k].nseg = 0;
  }
  w.fill = nullptr;
  w.frset = w.byframes = false;
  w.cutshort.store(false, std::memory_order_relaxed);
  w.piped = true;
  sink = {sgframes, writeforstream, writeforend};
  return true;
}

// The slot being filled goes to the workers, or straight to the writing
// where this thread has transformed it whole.
static void handfill(writer& w) {
  const bool all = w.fill->ready == w.fill->nseg;
  w.fill = nullptr;
  wkput(w.ring, all);
}

static void sgframes(const decframes& f, uint64_t k) {
  writer& w = sg;
  if (!w.frset) w.fr = f;  // the same for every such segment of the pass
  w.frset = w.byframes = true;
  w.at = k;
}

void sghand() {
  writer& w = sg;
  const uint32_t m = w.m;
  // The segments after one cut short are never written: the run ends at
  // it once those before it are, so no more are read.
  if (w.cutshort.load(std::memory_order_relaxed)) sgflush();
  const bool frames = w.byframes;
  w.byframes = false;
  if (w.fill && w.fill->frames != frames) handfill(w);  // a slot holds segments of one kind
  if (!w.fill) {
    // Taken first: writing out the segments before sets them to theirs.
    const double tmid = rs.tmid, segpeak = rs.segpeak;
    w.fill = writeready(w, true);
    w.fill->nseg = w.fill->ready = 0;
    w.fill->frames = frames;
    w.fill->k0 = w.at;
    rs.tmid = tmid;
    rs.segpeak = segpeak;
  }
  slot& s = *w.fill;
  const int i = s.nseg;
  s.tmid[i] = rs.tmid;
  s.segpeak[i] = rs.segpeak;
  s.nseg = i + 1;
  if (frames) {
    // Read where it is transformed.
  } else if (w.per > 1 && s.ready == i && wkbusy()) {
    // While the workers are busy with the text, a segment of a small window
    // is transformed here, in rs.samples, in this thread's cache: handing
    // it over would only move it between caches. Its answers wait in the
    // slot. One of a larger window fills the caches anyway, and its
    // transform is worth a worker; its slot is then touched as before.
    reorder(rs.samples, m);
    slotone(w, s, i, rs.samples);
    s.ready = i + 1;
  } else {
    reorder(rs.samples, s.buf + size_t(i) * m, m);
  }
  // The first slots are handed sooner, one segment, then two, four...:
  // a worker has work at once rather than after a whole slot's reading.
  if (s.nseg == w.per || (w.ring.prod < 16 && uint64_t(s.nseg) >> w.ring.prod)) handfill(w);
}

static void writeforstream() {
  if (!sg.frset) return;
  sgflush();
  sg.frset = false;
}

void sgflush() {
  writer& w = sg;
  if (!w.piped) return;
  if (w.fill) handfill(w);
  writeready(w, false);
}

static void writeforend() {
  if (!sg.piped) return;
  sgflush();
  std::fputs(header, stdout);
}

#ifdef SONOTRACE_SEAM
// A run that ended in mid-pass may leave a segment with a worker: it is
// waited for, then the slots are put back.
void sgfresh() {
  writer& w = sg;
  if (w.piped) {
    wkdrain(w.ring);
    w.piped = false;
  }
  sink = {};
  w.fill = nullptr;
  w.frset = w.byframes = false;
  w.cutshort.store(false, std::memory_order_relaxed);
}
#endif
