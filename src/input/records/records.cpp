// SPDX-License-Identifier: MIT
// The kind of file, told once a file, and its source.
#include "input/records/records.h"

#include <cstdio>
#include <type_traits>

#include "input/mat/mat.h"
#include "input/sound/flac.h"
#include "input/sound/frames.h"
#include "input/sound/wave.h"
#include "input/source/source.h"
#include "input/spill/spill.h"
#include "input/tdms/tdms.h"
#include "input/text/ahead.h"
#include "input/text/lines.h"
#include "input/text/text.h"
#include "state/runstate.h"

// sound: WAV or AIFF (wave.h); tdms: a TDMS file (tdms.h); mats: a MAT-file
// (mat.h); refused: a sound file no source reads,
// which gives no record; ahead: lines or words, read ahead on worker
// threads (ahead.h).
enum reading { untold, sound, flacs, tdms, mats, refused, lines, words, ahead };
// The file's reading in one record, handed to each step below.
struct rdstate {
  reading by;
  lnclock ck;      // how a text's times come (lines.h)
  uint64_t given;  // records given since rdopen
};
static rdstate rr;

static void open(rdstate& s) {
  ahend();
  s.by = untold;
  s.ck = {false, 0, 0, 1};
  s.given = 0;
  txopen();
  srcstart();
  rcstart();
  flstart();
  tdstart();
  mtstart();
}

void rdopen() {
  slend();  // a new history
  open(rr);
}

void rdrewind() {
  faend();  // no worker reads the file as it rewinds
  std::rewind(rs.infile);
  slrewind();
  open(rr);
}

srcfault rdfault() {
  rdstate& s = rr;
  if (slready()) return slbroken() ? damaged : nofault;
  if (s.by == refused) return unsound;
  if (s.by == flacs) return flfault();
  if (s.by == tdms) return tdfault();
  if (s.by == mats) return mtfault();
  if (s.by == sound) return rcrefused() ? unsound : nofault;
  return tx.over == faulted ? srcfaulted() : nofault;
}

static void tell(rdstate& s) {
  const filekind k = srckind();
  if (k == riff || k == rifx || k == rf64 || k == aiff || k == aifc)
    s.by = sound;
  else if (k == flac)
    s.by = flacs;
  else if (k == tdmsfile || k == tdmsindex)
    s.by = tdms;
  else if (k == matfile || k == matv73)
    s.by = mats;
  else if (k != textkind)
    s.by = refused;
  else {
    s.by = lndecide(tx) ? lines : words;
    s.ck = lntimes();
  }
  if ((s.by == lines || s.by == words) && ahbegin(s.by == lines)) s.by = ahead;
  // A text is decoded once where its records can be kept for the segment pass.
  if ((s.by == lines || s.by == words || s.by == ahead) && !segpass()) slbegin();
}

static uint32_t none(srcstop& why) {
  why = faulted;
  return 0;
}

// The times of a text's n records given last, where its lines count them
// or give them in another unit.
static uint32_t clocked(rdstate& s, double* t, uint32_t n) {
  if (t && s.ck.counted)
    for (uint32_t j = 0; j < n; ++j) t[j] = s.ck.x0 + double(s.given + j) * s.ck.dx;
  else if (t && s.ck.div != 1)
    for (uint32_t j = 0; j < n; ++j) t[j] = t[j] / s.ck.div;
  s.given += n;
  return n;
}

// Either pass's block from the file's source, told at the first; the
// segment pass's from the spill where the statistics pass kept a text's.
template <class A>
static uint32_t dispatch(rdstate& s, double* t, A* a, uint32_t cap, srcstop& why) {
  if constexpr (std::is_same_v<A, float>)
    if (slready()) return slblock(t, a, cap, why);
  if (sldone()) {  // nothing after the spill's last record, as after the text's
    why = ended;
    return 0;
  }
  if (s.by == untold) tell(s);
  if (s.by == sound) return rcblock(t, a, cap, why);
  if (s.by == flacs) return flblock(t, a, cap, why);
  if (s.by == tdms) return tdblock(t, a, cap, why);
  if (s.by == mats) return mtblock(t, a, cap, why);
  if (s.by == refused) return none(why);
  uint32_t n;
  if (s.by == ahead)
    n = ahblock(t, a, cap, why);
  else if (s.by == lines)
    n = lnblock(tx, t, a, cap, why);
  else
    n = wdblock(tx, t, a, cap, why);
  clocked(s, t, n);
  if constexpr (std::is_same_v<A, double>) slput(t, a, n, why);
  return n;
}

bool rdtake(srcrun& r, srcstop& why) {
  rdstate& s = rr;
  if (s.by == untold) tell(s);
  if (s.by == flacs) return fltake(r, why);
  return s.by == sound && rctake(r, why);
}

bool rdskip(uint32_t n, decframes& f, uint64_t& k, double& first, double& last) {
  rdstate& s = rr;
  if (slready()) return slskip(n, f, k, first, last);
  if (s.by == untold) tell(s);
  if (s.by != sound || !rcskip(n, f, k)) return false;
  frametimes(&first, k, 1, f.rate);
  frametimes(&last, k + n - 1, 1, f.rate);
  return true;
}

double rdunit() {
  rdstate& s = rr;
  return s.by == sound ? rcunit() : s.by == flacs ? flunit() : 0;
}

void rdvalues(srcrun& r) {
  favalues(r);
}

uint32_t rdblock(double* t, double* a, uint32_t cap, srcstop& why) {
  rdstate& s = rr;
  return dispatch(s, t, a, cap, why);
}

uint32_t rdblock(double* t, float* a, uint32_t cap, srcstop& why) {
  rdstate& s = rr;
  return dispatch(s, t, a, cap, why);
}
