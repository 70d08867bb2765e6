// SPDX-License-Identifier: MIT
// The operations over rs, made of the kernels of fft.h, and what they
// print. The only file of the room that touches the run record.
#include "spectrum/spectrum.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "spectrum/fft.h"
#include "state/nantext.h"
#include "state/runstate.h"

static_assert(nsamples <= fftmax, "the kernels take every window of the record");

// The one twiddle table, for the window of the plan below. Outside the
// record: a fresh start marks the plan unbuilt and never touches its pages.
static float table[fftroom(nsamples)];

// The operations' state: the plan of the run's window and that window's
// console lines, which are the same for every segment of a run and so are
// formatted once.
struct spstate {
  fftplan plan;
  uint32_t linesm;            // the window the lines are for; 0: none yet
  char reorderline[96];       // putreorder's line
  char stages[64 + 18 * 32];  // putstages' header and stage lines
  int stageslen;
};
static spstate sp;

#ifdef SONOTRACE_SEAM
void spfresh() {
  sp = {};
}
#endif

const fftplan& spplan() {
  if (sp.plan.m != rs.m || sp.plan.twopi != rs.twopi) sp.plan = planfft(table, rs.m, rs.twopi);
  return sp.plan;
}

static void buildlines() {
  const uint32_t m = rs.m, nst = rs.nstages;
  std::snprintf(sp.reorderline, sizeof sp.reorderline, "\n nm1= %ld  md2=%ld  ns=%ld ", long(nst),
                long(m / 2), long(m));
  int n = std::snprintf(sp.stages, sizeof sp.stages, "\n m= %ld  nstages= %ld \n\n", long(m),
                        long(nst));
  for (uint32_t st = 2; st <= nst; ++st)
    n += std::snprintf(sp.stages + n, sizeof sp.stages - n, "\n i=%ld / %ld ", long(st), long(nst));
  sp.stageslen = n;
  sp.linesm = m;
}

void putreorder() {
  if (sp.linesm != rs.m) buildlines();
  std::fputs(sp.reorderline, stdout);
}

void putstages() {
  if (sp.linesm != rs.m) buildlines();
  std::fwrite(sp.stages, 1, size_t(sp.stageslen), stdout);
}

void bitrev() {
  putreorder();
  reorder(rs.samples, rs.m);
}

void ctfourier() {
  putstages();
  rs.pkmag = 0;
  transform(rs.samples, spplan());
  pickpeak();
}

// std::to_chars in general form with a precision is printf's %.*g (both
// round the exact binary value to nearest, ties to even), and it is several
// times faster than printf; the width of 9 is blanks in front. No figure
// here is NaN in a run (tmid would be, from -inf + inf, but the step check
// refuses a history with an infinite step); one would print as nantext.
int g95(char* out, double v) {
  char b[32];
  int n = sizeof nantext - 1;
  if (std::isnan(v))
    std::memcpy(b, nantext, size_t(n));
  else
    n = int(std::to_chars(b, b + sizeof b, v, std::chars_format::general, 5).ptr - b);
  const int pad = n < 9 ? 9 - n : 0;
  std::memset(out, ' ', size_t(pad));
  std::memcpy(out + pad, b, size_t(n));
  return pad + n;
}

// Appends a text of known length.
template <size_t n>
static char* put(char* p, const char (&text)[n]) {
  std::memcpy(p, text, n - 1);
  return p + n - 1;
}

static char* put(char* p, const char* field, int len) {
  std::memcpy(p, field, size_t(len));
  return p + len;
}

// Bin 0 never wins: its frequency 0 * df is 0 or not a number. Every other
// bin's frequency k * df is above 0 exactly when df is, so the winner is the
// first bin of largest amplitude above 0, when df > 0. Doubling the
// amplitude is exact, so the comparison can leave it out.
void setpeak(fftpeak pk) {
  // A segment without a winning bin reports 0, not an earlier segment's peak.
  rs.pkfreq = 0;
  if (pk.bin && rs.df > 0) {
    rs.pkmag = 2 * pk.amp;
    rs.pkfreq = pk.bin * rs.df;
  }
}

void putpeak() {
  // Each figure is formatted once and each line written whole:
  // " %9.5g Hz \t %9.5g \n" on the console with pkfreq and segpeak, then
  // " %9.5g \t %9.5g \n" (tmid, pkfreq), " %9.5g \t %9.5g \t %9.5g \n"
  // (tmid, pkfreq, segpeak) and " %9.5g \t %9.5g \n" (pkfreq, segpeak).
  char f[16], t[16], a[16];
  const int nf = g95(f, rs.pkfreq), nt = g95(t, rs.tmid), na = g95(a, rs.segpeak);
  char line[96];
  char* p = put(put(put(put(put(line, " "), f, nf), " Hz \t "), a, na), " \n");
  std::fwrite(line, 1, size_t(p - line), stdout);
  if (rs.outs[1]) {
    p = put(put(put(put(put(line, " "), t, nt), " \t "), f, nf), " \n");
    std::fwrite(line, 1, size_t(p - line), rs.outs[1]);
  }
  if (rs.outs[2]) {
    p = put(put(put(put(put(put(put(line, " "), t, nt), " \t "), f, nf), " \t "), a, na), " \n");
    std::fwrite(line, 1, size_t(p - line), rs.outs[2]);
  }
  if (rs.pkfreq > 0 && rs.outs[3]) {
    p = put(put(put(put(put(line, " "), f, nf), " \t "), a, na), " \n");
    std::fwrite(line, 1, size_t(p - line), rs.outs[3]);
  }
}

void pickpeak() {
  setpeak(peaksearch(rs.samples, rs.m));
  putpeak();
}
