// SPDX-License-Identifier: MIT
#include "dialogue/progress.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "state/runstate.h"

// How long a pass runs before the line shows; a test build may shorten it.
#ifndef SONOTRACE_PROGRESS_WAIT
#define SONOTRACE_PROGRESS_WAIT 1000
#endif

using clk = std::chrono::steady_clock;
using ms = std::chrono::milliseconds;

// The line, in one record.
static struct {
  bool inpass;  // a pass has begun
  bool term;    // standard error is a terminal, asked once per pass
  clk::time_point start;
  clk::time_point last;  // when the text was last made
  long long done;        // bytes of this pass read so far
  long long base;        // of them, read before the clock started
  long long size;        // the file's size, -1 unknown
  char text[48];         // the line
  int textlen;
  int shown;  // columns the line takes on the screen, 0 when not shown
  // The line sits right of the cursor, where the console's text ends, and
  // the cursor is moved back to where it was: blanks and backspaces only,
  // which every terminal and console knows. shown columns are overwritten,
  // so a shorter text leaves nothing behind.
  char out[3 * sizeof text];
} pg;

static void put(const char* s, int len, int cover) {
  int n = len;
  std::memcpy(pg.out, s, size_t(len));
  for (; n < cover; ++n) pg.out[n] = ' ';
  std::memset(pg.out + n, '\b', size_t(n));
  std::fwrite(pg.out, 1, size_t(2 * n), stderr);
}

static void erase() {
  put("", 0, pg.shown);
  pg.shown = 0;
}

// Between two blocks the segment loop prints the lines of every segment a
// block can hold (a record takes at least 4 bytes); with the end-of-run
// report they must fit into the console buffer, else its flush would write
// them onto the line while it shows. Larger windows only, in the segment
// pass; the statistics pass prints nothing until it ends.
static bool fits() {
  if (!segpass()) return true;
  size_t segs = readbufsize / 4 / rs.m + 2;
  size_t perseg = 192 + 16 * size_t(rs.nstages);
  return segs * perseg + 1024 <= conbufsize;
}

void progress(size_t got) {
  if (!pg.inpass) {
    pg.inpass = true;
    pg.term = errterm();
    pg.start = clk::now();
    pg.done = 0;
    pg.base = (long long)got;
    pg.size = insize();
    pg.textlen = 0;
  }
  pg.done += (long long)got;
  if (!pg.term || !fits()) return;
  clk::time_point now = clk::now();
  if (now - pg.start < ms(SONOTRACE_PROGRESS_WAIT)) return;
  bool update = pg.textlen == 0 || now - pg.last >= ms(250);
  if (update) {
    double secs = std::chrono::duration<double>(now - pg.start).count();
    double rate = secs > 0 ? double(pg.done - pg.base) / secs / 1e6 : 0;
    if (pg.size > 0) {
      long long pct = pg.done >= pg.size ? 100 : pg.done * 100 / pg.size;
      pg.textlen = std::snprintf(pg.text, sizeof pg.text, " %lld %% at %.0f MB/s", pct, rate);
    } else {
      pg.textlen = std::snprintf(pg.text, sizeof pg.text, " %.0f MB at %.0f MB/s",
                                 double(pg.done) / 1e6, rate);
    }
    if (pg.textlen >= int(sizeof pg.text)) pg.textlen = int(sizeof pg.text) - 1;
    pg.last = now;
  }
  // The segment loop's lines go out now, before the line is drawn where
  // they end; the statistics pass has none, and its line is only redrawn
  // when its text changes.
  bool quiet = !segpass();
  if (quiet && pg.shown && !update) return;
  if (!quiet && pg.shown) erase();
  if (!pg.shown) std::fflush(stdout);
  put(pg.text, pg.textlen, pg.shown);
  pg.shown = pg.textlen > pg.shown ? pg.textlen : pg.shown;
}

void progressend() {
  if (pg.shown) erase();
  pg.inpass = false;
}
