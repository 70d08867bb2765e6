// SPDX-License-Identifier: MIT
// The kind of file, told once a file, and its source.
#include "input/records/records.h"

#include <cstdio>

#include "input/records/ahead.h"
#include "input/records/lines.h"
#include "input/records/source.h"
#include "input/records/text.h"
#include "input/records/wave.h"
#include "run/runstate.h"

// ahead: lines or words, read ahead on worker threads (ahead.h).
enum reading { untold, sound, lines, words, ahead };
static reading by = untold;

void rdopen() {
  ahend();
  by = untold;
  txopen();
  srcstart();
}

void rdrewind() {
  std::rewind(rs.infile);
  rdopen();
}

srcfault rdfault() {
  const bool hurt = by == sound ? wvrefused() : tx.over == faulted;
  return hurt ? srcfaulted() : nofault;
}

static void tell() {
  if (srcsound() != notsound) {
    by = sound;
    return;
  }
  by = lndecide() ? lines : words;
  if (ahbegin(by == lines)) by = ahead;
}

uint32_t rdblock(double* t, double* a, uint32_t cap, rdstop& why) {
  if (by == untold) tell();
  if (by == ahead) return ahblock(t, a, cap, why);
  if (by == sound) return wvblock(t, a, cap, why);
  if (by == lines) return lnblock(t, a, cap, why);
  return wdblock(t, a, cap, why);
}

uint32_t rdblock(double* t, float* a, uint32_t cap, rdstop& why) {
  if (by == untold) tell();
  if (by == ahead) return ahblock(t, a, cap, why);
  if (by == sound) return wvblock(t, a, cap, why);
  if (by == lines) return lnblock(t, a, cap, why);
  return wdblock(t, a, cap, why);
}
