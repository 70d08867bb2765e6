// SPDX-License-Identifier: MIT
// The kind of file, told once a file, and its source.
#include "input/records/records.h"

#include <cstdio>

#include "input/mat/mat.h"
#include "input/sound/flac.h"
#include "input/sound/frames.h"
#include "input/sound/wave.h"
#include "input/source/source.h"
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
static reading by = untold;
static lnclock ck;      // how a text's times come (lines.h)
static uint64_t given;  // records given since rdopen

void rdopen() {
  ahend();
  by = untold;
  ck = {false, 0, 0, 1};
  given = 0;
  txopen();
  srcstart();
  rcstart();
  flstart();
  tdstart();
  mtstart();
}

void rdrewind() {
  faend();  // no worker reads the file as it rewinds
  std::rewind(rs.infile);
  rdopen();
}

srcfault rdfault() {
  if (by == refused) return unsound;
  if (by == flacs) return flfault();
  if (by == tdms) return tdfault();
  if (by == mats) return mtfault();
  if (by == sound) return rcrefused() ? unsound : nofault;
  return tx.over == faulted ? srcfaulted() : nofault;
}

static void tell() {
  const filekind k = srckind();
  if (k == riff || k == rifx || k == rf64 || k == aiff || k == aifc)
    by = sound;
  else if (k == flac)
    by = flacs;
  else if (k == tdmsfile || k == tdmsindex)
    by = tdms;
  else if (k == matfile || k == matv73)
    by = mats;
  else if (k != textkind)
    by = refused;
  else {
    by = lndecide(tx) ? lines : words;
    ck = lntimes();
  }
  if ((by == lines || by == words) && ahbegin(by == lines)) by = ahead;
}

static uint32_t none(rdstop& why) {
  why = faulted;
  return 0;
}

// The times of a text's n records given last, where its lines count them
// or give them in another unit.
static uint32_t clocked(double* t, uint32_t n) {
  if (t && ck.counted)
    for (uint32_t j = 0; j < n; ++j) t[j] = ck.x0 + double(given + j) * ck.dx;
  else if (t && ck.div != 1)
    for (uint32_t j = 0; j < n; ++j) t[j] = t[j] / ck.div;
  given += n;
  return n;
}

// Either pass's block from the file's source, told at the first.
template <class A>
static uint32_t dispatch(double* t, A* a, uint32_t cap, rdstop& why) {
  if (by == untold) tell();
  if (by == ahead) return clocked(t, ahblock(t, a, cap, why));
  if (by == sound) return rcblock(t, a, cap, why);
  if (by == flacs) return flblock(t, a, cap, why);
  if (by == tdms) return tdblock(t, a, cap, why);
  if (by == mats) return mtblock(t, a, cap, why);
  if (by == refused) return none(why);
  if (by == lines) return clocked(t, lnblock(tx, t, a, cap, why));
  return clocked(t, wdblock(tx, t, a, cap, why));
}

bool rdtake(rdrun& r, rdstop& why) {
  if (by == untold) tell();
  if (by == flacs) return fltake(r, why);
  return by == sound && rctake(r, why);
}

bool rdskip(uint32_t n, rdframes& f, uint64_t& k) {
  if (by == untold) tell();
  return by == sound && rcskip(n, f, k);
}

double rdunit() {
  return by == sound ? rcunit() : by == flacs ? flunit() : 0;
}

void rdvalues(rdrun& r) {
  favalues(r);
}

uint32_t rdblock(double* t, double* a, uint32_t cap, rdstop& why) {
  return dispatch(t, a, cap, why);
}

uint32_t rdblock(double* t, float* a, uint32_t cap, rdstop& why) {
  return dispatch(t, a, cap, why);
}
