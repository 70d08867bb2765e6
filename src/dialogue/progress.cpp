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

static bool inpass;  // a pass has begun
static bool term;    // standard error is a terminal, asked once per pass
static clk::time_point start;
static clk::time_point last;  // when the text was last made
static long long done;        // bytes of this pass read so far
static long long base;        // of them, read before the clock started
static long long size;        // the file's size, -1 unknown
static char text[48];         // the line
static int textlen;
static int shown;  // columns the line takes on the screen, 0 when not shown

// The line sits right of the cursor, where the console's text ends, and the
// cursor is moved back to where it was: blanks and backspaces only, which
// every terminal and console knows. shown columns are overwritten, so a
// shorter text leaves nothing behind.
static char out[3 * sizeof text];

static void put(const char* s, int len, int cover) {
  int n = len;
  std::memcpy(out, s, size_t(len));
  for (; n < cover; ++n) out[n] = ' ';
  std::memset(out + n, '\b', size_t(n));
  std::fwrite(out, 1, size_t(2 * n), stderr);
}

static void erase() {
  put("", 0, shown);
  shown = 0;
}

// Between two blocks the segment loop prints the lines of every segment a
// block can hold (a record takes at least 4 bytes); with the end-of-run
// report they must fit into the console buffer, else its flush would write
// them onto the line while it shows. Larger windows only, in the segment
// pass; the statistics pass prints nothing until it ends.
static bool fits() {
  if (rs.m == 0) return true;
  size_t segs = rdbufsize / 4 / rs.m + 2;
  size_t perseg = 192 + 16 * size_t(rs.nstages);
  return segs * perseg + 1024 <= conbufsize;
}

void progress(size_t got) {
  if (!inpass) {
    inpass = true;
    term = errterm();
    start = clk::now();
    done = 0;
    base = (long long)got;
    size = insize();
    textlen = 0;
  }
  done += (long long)got;
  if (!term || !fits()) return;
  clk::time_point now = clk::now();
  if (now - start < ms(SONOTRACE_PROGRESS_WAIT)) return;
  bool update = textlen == 0 || now - last >= ms(250);
  if (update) {
    double secs = std::chrono::duration<double>(now - start).count();
    double rate = secs > 0 ? double(done - base) / secs / 1e6 : 0;
    if (size > 0) {
      long long pct = done >= size ? 100 : done * 100 / size;
      textlen = std::snprintf(text, sizeof text, " %lld %% at %.0f MB/s", pct, rate);
    } else {
      textlen = std::snprintf(text, sizeof text, " %.0f MB at %.0f MB/s", double(done) / 1e6, rate);
    }
    if (textlen >= int(sizeof text)) textlen = int(sizeof text) - 1;
    last = now;
  }
  // The segment loop's lines go out now, before the line is drawn where
  // they end; the statistics pass has none, and its line is only redrawn
  // when its text changes.
  bool quiet = rs.m == 0;
  if (quiet && shown && !update) return;
  if (!quiet && shown) erase();
  if (!shown) std::fflush(stdout);
  put(text, textlen, shown);
  shown = textlen > shown ? textlen : shown;
}

void progressend() {
  if (shown) erase();
  inpass = false;
}
