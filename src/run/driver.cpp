// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "input/sound/frames.h"
#include "input/text/ahead.h"
#include "platform/platform.h"
#include "run/run.h"
#include "run/segments.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"

// Only entries 0..m-1 of samples are ever used, so its clear comes down to
// the window; entries from m upward stay 0. scratch needs no clearing: the
// reorder works in place and the transform keeps its twiddle table in
// storage of its own, so nothing reads scratch (the identity tests compare
// every byte with a reference program that clears both buffers in full).
static void clearwindow(cplx* buf) {
  std::memset(buf, 0, sizeof(cplx) * rs.m);
}

// After the 9999th segment, where the history holds at least one more full
// segment: the records left unread would otherwise pass without a word.
// The note names the smallest window of the table that takes in the whole
// history within the cap, if there is one.
void capnote() {
  const uint64_t cap = 9999;
  if (rs.n < (cap + 1) * rs.m) return;
  std::printf("\n Stopped after 9999 segments: %lld of %lld records analysed. \n",
              (long long)(cap * rs.m), (long long)rs.n);
  for (long w = 2; w <= long(nsamples); w *= 2) {
    if (rs.n < (cap + 1) * uint64_t(w)) {
      std::printf("\n A window of %ld or more takes in the whole history. \n", w);
      return;
    }
  }
  std::fputs("\n No window in the table takes in the whole history. \n", stdout);
}

// The console is written in large blocks; it is flushed before every read
// and key wait, and at exit.
static char conbuf[conbufsize];

void driver() {
  rs.twopi = rs.pi + rs.pi;
  ahinit();  // a bad SONOTRACE_THREADS is named before the dialogue
  sginit();
  fainit();
  // A console reader that has gone away must not end the run early.
  nobrokenpipe();
  std::setvbuf(stdout, conbuf, _IOFBF, sizeof conbuf);
  opendialog();
  readstats();
  pickwindow();
  // With workers, segments are transformed on them, written in order.
  const bool piped = sgbegin();
  for (int seg = 0; seg < 9999; ++seg) {
    clearwindow(rs.samples);
    readsegment();
    if (piped) {
      sghand();
      continue;
    }
    bitrev();
    std::fputs("\n call function ctfourier ", stdout);
    ctfourier();
  }
  sgflush();
  capnote();
  finish();
}
