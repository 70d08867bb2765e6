// SPDX-License-Identifier: MIT
#include "input/text/ahead.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "input/source/source.h"
#include "input/text/lines.h"
#include "input/text/text.h"
#include "state/runstate.h"
#include "workers/workers.h"

// A part holds at most partbytes of text: a record takes two numbers of
// a byte at least, so partrecs records.
constexpr size_t partbytes = readbufsize < (size_t(1) << 17) ? readbufsize : size_t(1) << 17;
constexpr uint32_t partrecs = uint32_t(partbytes / 2 + 2);

struct part {
  char text[partbytes];
  size_t len;      // bytes to parse
  size_t filled;   // bytes written: those after len begin the next part
  bool last;       // the text ends after it
  bool cut;        // ends at a line end (or a blank); else the rest goes a block at a time
  srcfault fault;  // last: the fault the text ends at
  uint32_t n;      // records of lines; numbers across white space
  srcstop why;     // more: the part ran out, the text going on
  bool inf;        // numbers: they ended at an over-range sign (lines.h: lninf)
  // The segment pass: where the statistics pass says the part begins (its
  // first number's place in the history, or its first line's record), so
  // that its worker knows times from amplitudes and the segments' first
  // and last records. The pass checks it as it takes the part.
  bool hinted;
  uint64_t at;
  // Numbers across white space are parsed as numbers, not records: where a
  // record's time ends the part before does not change how a part parses,
  // and the pass pairs them as it takes them.
  // Number j goes to place j / 2 of the even or the odd run, so records
  // are two runs whichever place they begin at.
  union {
    struct {
      double t[partrecs];
      double a[partrecs];
    } d;  // the statistics pass: lines' records, or numbers, the even run in t
    struct {
      float a[partrecs];
      uint32_t off[partrecs];  // where the reading of each began
      double t[partrecs];      // hinted: the segments' first and last times
    } f;                       // the segment pass, lines: other times found again by offset
    struct {
      float v[2][partrecs / 2];
      uint32_t off[2][partrecs / 2];
    } g;  // the segment pass, numbers: [0] the even run, [1] the odd
    struct {
      float a[partrecs / 2];   // number j's at j / 2 where it is an amplitude
      double t[partrecs / 2];  // and where it is a segment's first or last time
    } s;                       // the segment pass, numbers, hinted: other times passed over
  };
};

// What the statistics pass leaves the segment pass: how many numbers
// (records of lines) each part it took held, in order. The parts are cut at
// the same bytes in both passes (the same main block after the layout is
// told, then whole parts), so the sum of those before a part is the place
// where it begins; the pass checks that as it takes each part. Parts past
// the table are parsed without a hint: 8 GB of text, or with the tests'
// small blocks, few enough that their histories go past it.
constexpr uint32_t hintparts = partbytes < (size_t(1) << 17) ? 2048 : 1 << 16;
struct hints {
  uint32_t n[hintparts];
  uint32_t parts;  // the first parts counted
  bool bylines;    // the layout they were counted in
};

// The text read ahead, in one record as zlib keeps a stream's, handed to
// each step below (a worker's through its ring's owner).
struct ahstate {
  // The parts, made once for the thread count, and their ring: part j of
  // the pass is job j (the pass's prod and cons).
  part* slots;
  int nslots;
  wkring ring;

  // The pass.
  bool on;             // reading ahead
  bool bylines;        // delimited lines, else numbers across white space
  bool floats;         // the segment pass's form
  bool allmade;        // the last part, or one without a cut, is made
  bool textdone;       // the text's bytes are all taken
  srcfault textfault;  // the fault they end at
  uint32_t ci;         // records (lines) or numbers of part cons taken
  bool bymain;         // the rest is read a block at a time
  bool carry;          // a time taken waits for its amplitude (numbers)
  double ct;           // that time, where times are wanted
  uint32_t m;          // the segment pass's window (rs.m); 0: no hints
  uint64_t base;       // numbers (records of lines) of the parts before cons
  uint64_t hat;        // the hint for part prod
  uint64_t hinted;     // parts taken as parsed with an agreeing hint

  hints ht;  // kept from the statistics pass to the segment pass
};
static ahstate reader;

// The text into a part: what the main block holds first, then the source.
static size_t take(ahstate& ah, char* dst, size_t want) {
  size_t got = size_t(tx.end - tx.pos);
  if (got > want) got = want;
  std::memcpy(dst, tx.pos, got);
  tx.pos += got;
  if (got < want && !ah.textdone) {
    if (tx.eof) {
      ah.textdone = true;
      ah.textfault = tx.fault;
    } else {
      const size_t n = srcread(dst + got, want - got);
      if (n < want - got) {
        ah.textdone = true;
        ah.textfault = srcfaulted();
      }
      got += n;
    }
  }
  return got;
}

// Where the part of len bytes at p ends: after its last line end, or,
// for numbers across white space without one, its last blank (a line end
// keeps a time and its amplitude together, as writers put them). 0: none.
static size_t cutat(ahstate& ah, const char* p, size_t len) {
  size_t k = len;
  while (k > 0 && p[k - 1] != '\n' && p[k - 1] != '\r') --k;
  if (k > 0 || ah.bylines) return k;
  k = len;
  while (k > 0 && !blank(p[k - 1])) --k;
  return k;
}

// Fills the free slots with the text that follows, in order. Called with
// the lock not held: only this thread fills.
static void produce(ahstate& ah) {
  for (;;) {
    if (ah.allmade) return;
    const int s = wkroom(ah.ring);
    if (s < 0) return;
    const uint64_t prod = ah.ring.prod;
    part& c = ah.slots[s];
    size_t len = 0;
    if (prod > 0) {
      const part& p = ah.slots[(prod - 1) % uint64_t(ah.nslots)];
      len = p.filled - p.len;
      std::memcpy(c.text, p.text + p.len, len);
    }
    len += take(ah, c.text + len, partbytes - len);
    c.filled = len;
    c.hinted = ah.floats && ah.m > 0 && ah.ht.bylines == ah.bylines && prod <= ah.ht.parts;
    c.at = ah.hat;
    if (prod < ah.ht.parts) ah.hat += ah.ht.n[prod];
    c.last = ah.textdone && tx.pos == tx.end;
    c.fault = c.last ? ah.textfault : nofault;
    c.cut = true;
    c.len = len;
    if (!c.last) {
      const size_t k = cutat(ah, c.text, len);
      if (k == 0)
        c.cut = false;  // a line or token as long as the part
      else
        c.len = k;
    }
    if (c.last || !c.cut) ah.allmade = true;
    wkput(ah.ring, !c.cut);  // one without a cut is not parsed
  }
}

static textblock blockof(const part& c, size_t from) {
  char* text = const_cast<char*>(c.text);
  return {text, c.len, text + from, text + c.len, true, false, more, c.last ? c.fault : nofault,
          false};
}

// Whether the record at place q of its segment is the segment's first or
// last: the segment pass wants only those times.
static bool ends(ahstate& ah, uint32_t q) {
  return q == 0 || q == ah.m - 1;
}

// A hinted part's lines: the times of the segments' first and last records
// read again here, on the part's worker, so that the pass takes them whole.
static void linetimes(ahstate& ah, part& c, uint32_t n) {
  uint32_t q = uint32_t(c.at % ah.m);
  for (uint32_t i = 0; i < n; ++i) {
    if (ends(ah, q)) {
      textblock r = blockof(c, c.f.off[i]);
      c.f.t[i] = 0;
      lntime(r, c.f.t[i]);
    }
    if (++q == ah.m) q = 0;
  }
}

// The records of a part's lines, or its numbers across white space.
static void parse(ahstate& ah, part& c) {
  textblock b = blockof(c, 0);
  srcstop why;
  uint32_t n;
  if (ah.bylines) {
    if (ah.floats) {
      n = lnblock(b, c.f.a, c.f.off, c.text, partrecs, why);
      if (c.hinted) linetimes(ah, c, n);
    } else {
      n = lnblock(b, c.d.t, c.d.a, partrecs, why);
    }
  } else if (!ah.floats) {
    n = wdnums(b, c.d.t, c.d.a, partrecs);
  } else if (c.hinted) {
    // The record of the part's first time, where it sits in its segment.
    const uint32_t q = uint32_t((c.at + 1) / 2 % ah.m);
    n = wdsplit(b, c.s.a, c.s.t, partrecs / 2 * 2, c.at & 1, q, ah.m);
  } else {
    n = wdnums(b, c.g.v[0], c.g.v[1], c.g.off[0], c.g.off[1], c.text, partrecs / 2 * 2);
  }
  if (!ah.bylines) why = b.over;  // the part holds fewer numbers than it has room for
  // Lines cut after a line end: one that gives a time alone leaves pos there.
  if (!c.last && b.over == ended && b.pos == b.end) why = more;  // ran out, the text going on
  c.n = n;
  c.why = why;
  c.inf = b.inf;
}

static void parsejob(void* owner, int slot) {
  ahstate& ah = *static_cast<ahstate*>(owner);
  parse(ah, ah.slots[slot]);
}

uint64_t ahworked() {
  ahstate& ah = reader;
  return wkworked(ah.ring);
}

// The parts, once for the thread count, and the workers; false where
// either cannot be had. Where fewer workers start than asked for, those
// that did read ahead: the bytes are the same, only slower.
static bool start(ahstate& ah) {
  if (wkinit() < 1) return false;
  const int want = wkthreads() + 2 < wkmaxslots ? wkthreads() + 2 : wkmaxslots;
  if (ah.nslots < want) {
    // The ring is drained: no worker looks at the parts.
    std::free(ah.slots);
    ah.nslots = want;
    ah.slots = static_cast<part*>(std::malloc(sizeof(part) * size_t(ah.nslots)));
    if (!ah.slots) {
      ah.nslots = 0;
      return false;
    }
  }
  return true;
}

void ahinit() {
  ahstate& ah = reader;
  start(ah);
}

void ahend() {
  ahstate& ah = reader;
  if (!ah.on) return;
  wkdrain(ah.ring);
  ah.on = false;
}

bool ahbegin(bool lines) {
  ahstate& ah = reader;
  if (wkthreads() < 2 || tx.over != more || !start(ah)) return false;
  wkopen(ah.ring, ah.nslots, parsejob, &ah);
  ah.on = true;
  ah.bylines = lines;
  ah.allmade = ah.textdone = false;
  ah.textfault = nofault;
  ah.ci = 0;
  ah.bymain = false;
  ah.carry = false;
  ah.base = ah.hat = 0;
  return true;
}

// Part cons, parsed, after the part before it.
static part* current(ahstate& ah) {
  return &ah.slots[wknext(ah.ring)];
}

// A part without a cut: the rest of the text is read a block at a time
// from its first byte. Its bytes are still in the main block where they
// came from there; else they go there.
static void tomain(ahstate& ah, part& d) {
  if (tx.pos < tx.end) {
    tx.pos -= d.len;
  } else {
    std::memcpy(tx.buf, d.text, d.len);
    tx.pos = tx.buf;
    tx.end = tx.buf + d.len;
  }
  tx.over = more;
  ah.bymain = true;
}

// Part cons, made current: one without a cut hands the rest to the main
// block; one whose hint does not agree with where it begins (the file
// changed since the statistics pass) is parsed again here at its true place.
static void settle(ahstate& ah, part& d) {
  if (!d.cut) {
    tomain(ah, d);
  } else if (d.hinted) {
    if (d.at == ah.base) {
      ++ah.hinted;
    } else {
      d.at = ah.base;
      parse(ah, d);
    }
  }
}

// Gives part cons back and makes the next one current. The statistics pass
// counts what each held.
static void advance(ahstate& ah) {
  const part& c = ah.slots[ah.ring.cons % uint64_t(ah.nslots)];
  if (!ah.floats && ah.ring.cons == ah.ht.parts && ah.ht.parts < hintparts)
    ah.ht.n[ah.ht.parts++] = c.n;
  ah.base += c.n;
  wkgive(ah.ring);
  ah.ci = 0;
  produce(ah);
  settle(ah, *current(ah));
}

// The time of record i of part c's lines, or of its number i, read again
// (the segment pass).
static double timeof(ahstate& ah, const part& c, uint32_t i) {
  double t = 0;
  if (ah.bylines) {
    textblock r = blockof(c, c.f.off[i]);
    lntime(r, t);
  } else {
    textblock r = blockof(c, c.g.off[i & 1][i >> 1]);
    wdnum(r, t);
  }
  return t;
}

// The time of number i of part c (record i of its lines), for the pass:
// as its worker converted it, where it is a segment's first or last;
// else read again by offset, a hinted part of numbers first parsed again
// without its hint.
static double timeat(ahstate& ah, part& c, uint32_t i) {
  if (c.hinted) {
    const uint64_t rec = ah.bylines ? ah.base + i : (ah.base + i) / 2;
    if (ends(ah, uint32_t(rec % ah.m))) {
      const double* const lt = c.f.t;
      const double* const st = c.s.t;
      return ah.bylines ? lt[i] : st[i >> 1];
    }
    if (!ah.bylines) {
      c.hinted = false;
      parse(ah, c);
    }
  }
  return timeof(ah, c, i);
}

// The rest a block at a time; a time taken from the last part takes its
// amplitude first.
template <class A>
static uint32_t mainblock(ahstate& ah, double* t, A* a, uint32_t cap, srcstop& why) {
  if (ah.carry) {
    ah.carry = false;
    if (t) *t = ah.ct;
    if (wdnum(tx, *a)) {
      if (cap == 1) {
        why = more;
        return 1;
      }
      return 1 + wdblock(tx, t ? t + 1 : nullptr, a + 1, cap - 1, why);
    }
    if (tx.over == faulted || tx.inf) {
      why = tx.over;
      return 0;
    }
    why = alone;
    return 1;
  }
  return ah.bylines ? lnblock(tx, t, a, cap, why) : wdblock(tx, t, a, cap, why);
}

// The history ends in part c: tx says so from now on.
static uint32_t endat(const part& c, srcstop& why, srcstop given, uint32_t j) {
  tx.over = c.why == faulted ? faulted : ended;
  why = given;
  return j;
}

// The part that holds what comes next, or where the history ends: parts
// taken whole that the text goes on after are given back. Null where the
// rest is the main block's.
static part* upnext(ahstate& ah) {
  for (;;) {
    if (ah.bymain) return nullptr;
    part& c = *current(ah);
    if (ah.ci < c.n || c.why != more) return &c;
    advance(ah);
  }
}

// Lines: the parts' records in order.
template <class A>
static uint32_t lines(ahstate& ah, double* t, A* a, uint32_t cap, srcstop& why) {
  uint32_t j = 0;
  while (j < cap) {
    part* p = upnext(ah);
    if (!p) return j + mainblock(ah, t ? t + j : nullptr, a + j, cap - j, why);
    part& c = *p;
    if (ah.ci == c.n) return endat(c, why, c.why == faulted ? faulted : ended, j);
    uint32_t k = c.n - ah.ci;
    if (k > cap - j) k = cap - j;
    if constexpr (std::is_same_v<A, float>) {
      std::memcpy(a + j, c.f.a + ah.ci, k * sizeof(float));
      if (t)
        for (uint32_t i = 0; i < k; ++i) t[j + i] = timeat(ah, c, ah.ci + i);
    } else {
      std::memcpy(t + j, c.d.t + ah.ci, k * sizeof(double));
      std::memcpy(a + j, c.d.a + ah.ci, k * sizeof(double));
    }
    j += k;
    ah.ci += k;
    // As a block at a time: a time alone ends its block; the history's end
    // after a full block is the next block's to give.
    if (ah.ci == c.n && c.why != more && (c.why == alone || j < cap))
      return endat(c, why, c.why, j);
  }
  why = more;
  return j;
}

// Numbers across white space: the parts' numbers paired in order, a
// record's time and amplitude in one part or in two.
template <class A>
static uint32_t words(ahstate& ah, double* t, A* a, uint32_t cap, srcstop& why) {
  constexpr bool fl = std::is_same_v<A, float>;
  uint32_t j = 0;
  while (j < cap) {
    part* p = upnext(ah);
    if (!p) return j + mainblock(ah, t ? t + j : nullptr, a + j, cap - j, why);
    part& c = *p;
    if (ah.ci == c.n) {
      // A time alone at the history's end is a record; one whose amplitude
      // meets a fault or is over range is not.
      const bool lone = ah.carry && c.why != faulted && !c.inf;
      ah.carry = false;
      if (lone && t) t[j] = ah.ct;
      return endat(c, why, lone ? alone : c.why, j + lone);
    }
    if (ah.carry) {  // its amplitude is the part's first number
      ah.carry = false;
      if (t) t[j] = ah.ct;
      if constexpr (fl)
        a[j] = c.hinted ? c.s.a[0] : c.g.v[0][0];
      else
        a[j] = c.d.t[0];
      ++j;
      ++ah.ci;
      continue;
    }
    // Times from one run, amplitudes from the other, each contiguous.
    const uint32_t odd = ah.ci & 1, h = ah.ci >> 1, ha = h + odd;
    uint32_t k = (c.n - ah.ci) / 2;
    if (k > cap - j) k = cap - j;
    if constexpr (fl) {
      // Hinted, amplitudes are one run; else the run after the times'.
      const float* const hs = c.s.a;
      const float* const gs = c.g.v[odd ^ 1];
      std::memcpy(a + j, (c.hinted ? hs : gs) + ha, k * sizeof(float));
      if (t)
        for (uint32_t i = 0; i < k; ++i) t[j + i] = timeat(ah, c, ah.ci + 2 * i);
    } else {
      const double* const ev = c.d.t;
      const double* const od = c.d.a;
      std::memcpy(t + j, (odd ? od : ev) + h, k * sizeof(double));
      std::memcpy(a + j, (odd ? ev : od) + ha, k * sizeof(double));
    }
    j += k;
    ah.ci += 2 * k;
    if (j < cap && ah.ci + 1 == c.n) {  // a time the next part, or the end, completes
      ah.carry = true;
      if constexpr (fl)
        ah.ct = t ? timeat(ah, c, ah.ci) : 0;
      else
        ah.ct = ah.ci & 1 ? c.d.a[ah.ci >> 1] : c.d.t[ah.ci >> 1];
      ++ah.ci;
    }
  }
  why = more;
  return j;
}

template <class A>
static uint32_t give(ahstate& ah, double* t, A* a, uint32_t cap, srcstop& why) {
  return ah.bylines ? lines(ah, t, a, cap, why) : words(ah, t, a, cap, why);
}

// The first block of a pass: the form of its records, then the first parts.
// The statistics pass counts its parts afresh; the segment pass hints its
// workers with them.
static void first(ahstate& ah, bool f) {
  ah.floats = f;
  ah.m = f ? rs.m : 0;
  if (!f) {
    ah.ht.parts = 0;
    ah.ht.bylines = ah.bylines;
  }
  produce(ah);
  settle(ah, *current(ah));
}

uint32_t ahblock(double* t, double* a, uint32_t cap, srcstop& why) {
  ahstate& ah = reader;
  if (ah.ring.prod == 0) first(ah, false);
  return give(ah, t, a, cap, why);
}

uint32_t ahblock(double* t, float* a, uint32_t cap, srcstop& why) {
  ahstate& ah = reader;
  if (ah.ring.prod == 0) first(ah, true);
  return give(ah, t, a, cap, why);
}

uint64_t ahhinted() {
  ahstate& ah = reader;
  return ah.hinted;
}

void ahfresh() {
  ahstate& ah = reader;
  ah.ht.parts = 0;
  ah.hinted = 0;
}
