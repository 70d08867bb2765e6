// SPDX-License-Identifier: MIT
#include "input/sound/frames.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "dialogue/progress.h"
#include "platform/platform.h"
#include "state/runstate.h"
#include "workers/workers.h"

// A span: at most spanbytes of whole frames, and at most spanframes of
// them (the decoded samples' room). A test build's small read block makes
// these small too, so that the spans' ends fall inside short recordings.
constexpr size_t spanbytes = readbufsize < (size_t(1) << 17) ? readbufsize : size_t(1) << 17;
constexpr size_t spanframes = spanbytes < 32768 ? spanbytes : 32768;
constexpr int maxspans = famaxspans;
static_assert(maxspans <= wkmaxslots);

struct span {
  unsigned char* raw;    // the frames' bytes
  const int32_t* ints;   // or a stream's samples, in its decoder's room
  double* v;             // their first channel's samples (a stream's, a piece at a time)
  uint64_t seq;          // place in the data: its job in the ring
  long long from, to;    // the file's bytes read for it (a stream's: its frames', from -1: none)
  long long cfrom, cto;  // a stream's: the bytes its first frame is looked for in
  uint32_t n;            // frames decoded (before a NaN, whole ones read)
  bool end;              // the records end after its n
  srcstop why;           // why, where end
  uint64_t k;            // its first frame's number
  double dtmin, dtmax;   // its times' steps, where the layout asks (lay.steps)
  bool descends;
  bool summed;  // s and q are its samples' sums (lay.steps and lay.unit)
  bool inv;     // its samples are in v; else only in raw, summed (tally)
  double s, q;
};

// The spans and the recording, in one record as zlib keeps a stream's,
// handed to each step below (a worker's through its ring's owner).
struct spanset {
  span spans[maxspans];
  wkring ring;         // span j of the recording is job j (prod, cons)
  unsigned char* mem;  // their bytes and samples, made once
  int nmem;            // spans of room there

  bool on;
  falayout lay;
  uint64_t frames;     // whole frames of the data in the file
  uint64_t per;        // frames a span
  uint64_t count;      // spans
  bool inrun;          // its samples are the run
  bool shown;          // its bytes are told to the progress line
  decrun<int32_t> ri;  // a stream's integers
  decrun<double> r;    // frames' samples, as decoded
  long long next;      // a stream's: the byte its next frame begins at, as taken
  long long cnext;     // the byte the next span queued is looked for from
  long long chunk;     // its bytes
};
static spanset fa;

constexpr size_t spansize = spanbytes + spanframes * sizeof(double);
static_assert(spansize % alignof(double) == 0);  // the next span's samples aligned

int faspans() {
  spanset& f = fa;
  wkinit();
  fainit();
  return wkworkers() < 1 ? 0 : f.nmem;
}

void fainit() {
  spanset& f = fa;
  int n = wkthreads() + 2;
  if (n > maxspans) n = maxspans;
  if (wkworkers() < 1 || n <= f.nmem) return;
  // Not decoding ahead (f.ring drained): no worker looks at the spans.
  std::free(f.mem);
  f.nmem = 0;
  f.mem = static_cast<unsigned char*>(std::malloc(spansize * size_t(n)));
  if (f.mem) f.nmem = n;
}

// The steps of frames k..k+n-1's times, each from the frame before (none
// before frame 0), into b's extremes, as the statistics pass takes them
// one by one (samples.h: lanes). A time below the one before is a step
// below 0.
static void steps(spanset& f, span& b, uint64_t k, uint32_t n) {
  lanes l;
  double t[257];  // t[0]: the time before the chunk's
  uint64_t at = k;
  uint32_t left = n;
  if (left > 0) {
    if (at == 0) {
      frametimes(t, 0, 1, f.lay.rate);
      ++at;
      --left;
    } else {
      frametimes(t, at - 1, 1, f.lay.rate);
    }
  }
  while (left > 0) {
    const uint32_t c = left < 256 ? left : 256;
    frametimes(t + 1, at, c, f.lay.rate);
    addsteps(t, c + 1, l);
    t[0] = t[c];
    at += c;
    left -= c;
  }
  laneextremes(l, b.dtmin, b.dtmax);
  b.descends = b.dtmin < 0;
}

// Span b's sums from the lanes: none where a sample exceeds 1 (a damaged
// stream's integers).
static void sumsof(span& b, const lanes& l) {
  double top;
  lanesums(l, b.s, b.q, top);
  b.summed = top <= 1;
}

// The sum and the sum of squares of span b's samples, where they are whole
// multiples of lay.unit: exact in any order, so in four lanes.
static void sums(span& b, uint32_t n) {
  lanes l;
  addup(b.v, n, l);
  sumsof(b, l);
}

// Decodes span b's whole frames a chunk at a time into the stack and sums
// them there: the pass needs their sums alone unless it sums in order, when
// havev decodes them again, so v is neither written nor its pages touched.
// Gives the frames decoded.
static uint32_t tally(spanset& f, span& b, size_t whole) {
  double x[256];
  lanes l;
  size_t done = 0;
  while (done < whole) {
    const size_t c = whole - done < 256 ? whole - done : 256;
    const size_t got = f.lay.dec(b.raw + done * f.lay.align, c, f.lay.align, f.lay.scale, x);
    addup(x, got, l);
    done += got;
    if (got < c) break;
  }
  sumsof(b, l);
  return uint32_t(done);
}

// Span b's samples into v, where only their sums were kept. On the pass's
// thread, the span its own.
static void havev(spanset& f, span& b) {
  if (b.inv) return;
  f.lay.dec(b.raw, b.n, f.lay.align, f.lay.scale, b.v);
  b.inv = true;
}

// A stream's integers i..i+n-1 of span b into its samples 0..n-1, scaled
// (exact).
static void scaled(spanset& f, span& b, uint32_t i, uint32_t n) {
  for (uint32_t j = 0; j < n; ++j) b.v[j] = double(b.ints[i + j]) * f.lay.scale;
}

// Span b of a stream from byte start (-1: its first frame looked for).
static void fromstream(spanset& f, span& b, long long start) {
  fachunk o;
  f.lay.stream(f.lay.owner, int(&b - f.spans), start, b.cfrom, b.cto, o);
  b.ints = o.s;
  b.n = o.n;
  b.why = o.why;
  b.end = o.end;
  b.from = o.first;
  b.to = o.last;
}

// Reads and decodes span b, with the lock not held.
static void decode(spanset& f, span& b) {
  b.summed = false;
  b.inv = true;
  if (f.lay.stream) {
    // Its first span begins with the stream; the others where a frame
    // looks to, which the pass checks when it comes to them.
    fromstream(f, b, b.seq == 0 ? f.lay.at : -1);
    return;
  }
  const uint64_t first = b.seq * f.per;
  const uint64_t want = f.frames - first < f.per ? f.frames - first : f.per;
  b.from = f.lay.at + (long long)(first * f.lay.align);
  const size_t got = inreadat(b.from, b.raw, size_t(want * f.lay.align));
  b.to = b.from + (long long)got;
  const size_t whole = got / f.lay.align;
  b.inv = !(f.lay.steps && f.lay.unit > 0);
  b.n =
      b.inv ? uint32_t(f.lay.dec(b.raw, whole, f.lay.align, f.lay.scale, b.v)) : tally(f, b, whole);
  b.end = b.n < want || b.seq + 1 == f.count;
  b.why = ended;
  b.k = first;
  if (f.lay.steps) steps(f, b, b.k, b.n);
}

static void spanjob(void* owner, int slot) {
  spanset& f = *static_cast<spanset*>(owner);
  decode(f, f.spans[slot]);
}

uint64_t faworked() {
  return wkworked(fa.ring);
}

// Queues the spans that follow into the free ones, in order.
static void produce(spanset& f) {
  while (f.ring.prod < f.count) {
    const int s = wkroom(f.ring);
    if (s < 0) return;
    span& b = f.spans[s];
    b.seq = f.ring.prod;
    b.cfrom = f.cnext;
    b.cto = f.cnext += f.chunk;
    wkput(f.ring);
  }
}

bool fabegin(const falayout& l) {
  spanset& f = fa;
  // Frames at known bytes are decoded ahead in the statistics pass only: in
  // the segment pass the worker that transforms a segment reads its frames
  // (segments.h, input.h: readframes).
  if (wkthreads() < 2 || (!l.stream && !l.steps)) return false;
  wkinit();
  fainit();
  const long long size = insize();
  if (wkworkers() < 1 || f.nmem < 1) return false;
  if (!l.stream && (size < 0 || l.align == 0 || l.align > spanbytes)) return false;
  wkopen(f.ring, f.nmem, spanjob, &f);
  f.lay = l;
  if (l.stream) {
    f.frames = UINT64_MAX;
    f.per = 0;
    f.count = UINT64_MAX;  // the stream says where it ends
    f.chunk = l.chunk > 64 ? l.chunk : 64;
  } else {
    const uint64_t held = size > l.at ? uint64_t(size - l.at) : 0;
    f.frames = (l.bytes < held ? l.bytes : held) / l.align;
    f.per = spanbytes / l.align;
    if (f.per > spanframes) f.per = spanframes;
    f.count = (f.frames + f.per - 1) / f.per;
  }
  f.next = f.cnext = l.at;
  for (int s = 0; s < f.nmem; ++s) {
    unsigned char* p = f.mem + spansize * size_t(s);
    f.spans[s] = span{};
    f.spans[s].raw = p + spanframes * sizeof(double);
    f.spans[s].v = reinterpret_cast<double*>(p);
  }
  f.inrun = false;
  f.r = {nullptr, 0, 0, 0, l.rate, 1.0};
  f.ri = {nullptr, 0, 0, 0, l.rate, l.scale};
  f.shown = false;
  f.on = true;
  produce(f);
  return true;
}

void faend() {
  spanset& f = fa;
  if (!f.on) return;
  wkdrain(f.ring);
  f.on = false;
}

// Span cons, decoded: on this thread where no worker has taken it yet,
// and while a worker decodes it, this thread decodes the next queued one
// rather than wait idle; null past the last.
static span* current(spanset& f) {
  if (f.ring.cons >= f.count) return nullptr;
  return &f.spans[wknext(f.ring)];
}

// The span being taken.
static span& cur(spanset& f) {
  return f.spans[f.ring.cons % uint64_t(f.ring.n)];
}

// The bytes of span b not yet told to the progress line, once.
static void show(spanset& f, const span& b) {
  if (f.shown) return;
  f.shown = true;
  if (b.to <= f.lay.shown) return;
  progress(size_t(b.to - (b.from > f.lay.shown ? b.from : f.lay.shown)));
  f.lay.shown = b.to;
}

// A stream's span b, checked where the pass comes to it: it holds the
// frames that follow those taken only if it begins where they end (each
// frame decodes alone, from its first byte); else they are decoded here
// from there, unless they end past its bytes. Such a span is what one
// decoder reading the stream in order gives.
static void check(spanset& f, span& b) {
  if (b.seq == 0 || b.from == f.next) return;
  if (f.next >= b.cto) {
    b.n = 0;
    b.end = false;
    b.from = b.to = f.next;
    return;
  }
  fromstream(f, b, f.next);
}

// A stream's span b taken whole: the next begins where it ends (spans not
// yet queued no sooner), and later spans are cut to hold about as many
// samples as it holds (the stream's bytes a sample, here).
static void taken(spanset& f, const span& b) {
  f.next = b.to;
  if (f.cnext < f.next) f.cnext = f.next;
  if (b.n > 0 && b.to > b.from) {
    const long long c = (long long)((double(b.to - b.from) / b.n) * f.lay.aim);
    f.chunk = c < 64 ? 64 : c > (1ll << 24) ? 1ll << 24 : c;
  }
}

// The next span's samples made the run, once the run before is all taken;
// why the spans end.
template <class T>
static srcstop nextspan(spanset& f, decrun<T>& r) {
  for (;;) {
    span* b = current(f);
    if (!b) return ended;
    if constexpr (!std::is_same_v<T, double>)
      if (!f.inrun) check(f, *b);
    show(f, *b);
    if (!f.inrun) {
      f.inrun = true;
      if constexpr (std::is_same_v<T, double>)
        r.s = b->v;
      else
        r.s = b->ints;  // a stream's integers
      r.n = b->n;
      r.pos = 0;
      if (b->n) return more;
    }
    if (b->end) return b->why;
    if constexpr (!std::is_same_v<T, double>) taken(f, *b);
    wkgive(f.ring);
    f.inrun = false;
    f.shown = false;
    produce(f);
  }
}

template <class A>
static uint32_t fill(spanset& f, double* t, A* a, uint32_t cap, srcstop& why) {
  if (f.lay.stream)
    return decrecords(
        f.ri, [&f] { return nextspan(f, f.ri); }, t, a, cap, why);
  return decrecords(
      f.r,
      [&f] {
        const srcstop w = nextspan(f, f.r);
        if (w == more) havev(f, cur(f));
        return w;
      },
      t, a, cap, why);
}

uint32_t fablock(double* t, double* a, uint32_t cap, srcstop& why) {
  spanset& f = fa;
  return fill(f, t, a, cap, why);
}

uint32_t fablock(double* t, float* a, uint32_t cap, srcstop& why) {
  spanset& f = fa;
  return fill(f, t, a, cap, why);
}

// A run of the rest of the span being taken (q: its frames' samples, or a
// stream's integers).
template <class T>
static void take(spanset& f, decrun<T>& q, srcrun& r, srcstop& why) {
  r.n = 0;
  r.unit = 0;
  if (q.pos == q.n) {
    why = nextspan(f, q);
    if (why != more) return;
  }
  span& b = cur(f);
  uint32_t n = q.n - q.pos;
  if constexpr (!std::is_same_v<T, double>) {
    // A stream's integers, scaled into the span's samples a piece at a
    // time, their steps and, where exact, their sums worked out here: the
    // workers have the decoding to do.
    if (n > spanframes) n = uint32_t(spanframes);
    steps(f, b, q.k, n);
    scaled(f, b, q.pos, n);
    b.summed = false;
    if (f.lay.unit > 0) sums(b, n);
    r.unit = b.summed ? f.lay.unit : 0;
    r.a = b.v;
  } else {
    // Frames taken by fablock first: the rest's steps worked out here.
    if (q.pos > 0 || !f.lay.steps) steps(f, b, q.k, n);
    // Sums of the whole span alone: the run's. Without them, its samples.
    r.unit = q.pos == 0 && b.summed ? f.lay.unit : 0;
    if (r.unit == 0) havev(f, b);
    r.a = b.inv ? b.v + q.pos : nullptr;
  }
  r.s = b.s;
  r.q = b.q;
  r.n = n;
  frametimes(&r.first, q.k, 1, f.lay.rate);
  frametimes(&r.last, q.k + n - 1, 1, f.lay.rate);
  r.dtmin = b.dtmin;
  r.dtmax = b.dtmax;
  r.descends = b.descends;
  q.k += n;
  q.pos += n;
  why = more;
}

void favalues(srcrun& r) {
  spanset& f = fa;
  span& b = cur(f);
  havev(f, b);
  r.a = b.v;
}

void fatake(srcrun& r, srcstop& why) {
  spanset& f = fa;
  if (f.lay.stream)
    take(f, f.ri, r, why);
  else
    take(f, f.r, r, why);
}
