// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "platform/platform.h"
#include "run/runstate.h"
#include "spectrum/spectrum.h"

// Only entries 0..m-1 of samples are ever used, so its clear comes down to
// the window; entries from m upward stay 0. scratch needs no clearing: the
// reorder works in place and the transform keeps its twiddle table in
// storage of its own, so nothing reads scratch (the identity tests compare
// every byte with a reference program that clears both buffers in full).
static void clearwindow(cplx* buf) {
  std::memset(buf, 0, sizeof(cplx) * rs.m);
}

// The console is written in large blocks; it is flushed before every read
// and key wait, and at exit.
static char conbuf[conbufsize];

void driver() {
  rs.twopi = rs.pi + rs.pi;
  // A console reader that has gone away must not end the run early.
  nobrokenpipe();
  std::setvbuf(stdout, conbuf, _IOFBF, sizeof conbuf);
  opendialog();
  readstats();
  pickwindow();
  for (int seg = 0; seg < 9999; ++seg) {
    clearwindow(rs.samples);
    readsegment();
    bitrev();
    std::fputs("\n call function ctfourier ", stdout);
    ctfourier();
  }
  finish();
}
