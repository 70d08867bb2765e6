#include "dialogue/dialogue.h"

#include <cstdio>
#include <cstring>

#include "input/progress.h"
#include "input/reader.h"
#include "platform/platform.h"
#include "run/runstate.h"
#include "run/seam.h"

static const char* const outnames[4] = {nullptr, "sonotrace.out", "sonotracea.out", "ffta.out"};
// glibc's BUFSIZ, on every system (Windows' is 512).
static char outbufs[4][8192];

int conbyte() {
  // Any byte may be the one that blocks; flushing an empty buffer is cheap.
  progressend();
  std::fflush(stdout);
#ifdef SONOTRACE_SEAM
  if (seam.in) return seam.inpos < seam.inlen ? seam.in[seam.inpos++] : EOF;
#endif
  return std::getchar();
}

static bool blank(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one whitespace-delimited token into slot 0. Returns its full length
// (the slot keeps at most namelen - 1 bytes), or -1 at the end of input.
static long readname() {
  int c;
  do c = conbyte();
  while (c != EOF && blank(c));
  if (c == EOF) return -1;
  long len = 0;
  for (; c != EOF && !blank(c); c = conbyte(), ++len)
    if (len < namelen - 1) rs.names[0][len] = char(c);
  rs.names[0][len < namelen - 1 ? len : namelen - 1] = '\0';
  return len;
}

void opendialog() {
  std::fputs(
      "\n  Sonotrace  - version 1.0, May 8, 2007 "
      "\n  by the Sonotrace developers "
      "\n  Email:  not published \n"
      "\n This program calculates the peak frequency vs time of a time history. \n"
      "\n The Fast Fourier transform method is used. "
      "\n The input file must contain two columns: \n"
      " time(sec)  amplitude(units)    \n"
      " \n An error message will occur if the file does not exist.\n"
      " Input filename \n",
      stdout);
  for (;;) {
    long len = readname();
    if (len < 0) {
      std::fputs("\n No input filename given. \n", stdout);
      quit();
    }
    if (len >= namelen) {
      std::fputs("\n File name too long (at most 259 characters). \n", stdout);
    } else {
      // Creating the outputs must not empty the input.
      openresult r = openinput(outnames + 1, 3);
      if (r == opened) {
        rdopen();
        break;
      }
      if (r == failed)
        std::printf("\n Failed to open file: %s \n", rs.names[0]);
      else
        std::printf("\n Cannot use an output file as input: %s \n", rs.names[0]);
    }
    std::fputs("\n Please enter the input filename: \n", stdout);
  }
  std::printf("\n File: %s opened. \n", rs.names[0]);
  std::fputs("\n", stdout);

  for (int k = 1; k <= 3; ++k) {
    std::strcpy(rs.names[k], outnames[k]);
    rs.outs[k] = std::fopen(rs.names[k], "w");
    // Static buffers: the library would allocate them at the first record.
    if (rs.outs[k]) std::setvbuf(rs.outs[k], outbufs[k], _IOFBF, sizeof outbufs[k]);
  }
  for (int k = 1; k <= 3; ++k) {
    if (rs.outs[k])
      std::printf(" File[%ld]: %s opened. \n", long(k), rs.names[k]);
    else
      std::printf(" Failed to open file: %s \n", rs.names[k]);
  }
}

void keywait() {
  progressend();
  std::fflush(stdout);
#ifdef SONOTRACE_SEAM
  if (seam.exit) {
    ++seam.keywaits;
    return;
  }
#endif
  conkey();
}

void finish() {
  // A write error on a record file is reported rather than lost at exit.
  for (int k = 1; k <= 3; ++k)
    if (rs.outs[k] && (std::fflush(rs.outs[k]) != 0 || std::ferror(rs.outs[k])))
      std::printf("\n Failed to write file: %s \n", rs.names[k]);
  std::fputs("\n\n Output Files \n", stdout);
  std::printf("\n %s \n", rs.names[1]);
  std::fputs("\n The format is:  Time(sec) & Freq(Hz) \n ", stdout);
  std::printf("\n %s \n", rs.names[2]);
  std::fputs("\n The format is:  Time(sec) & Freq(Hz) & Peak(unit)  \n", stdout);
  std::printf("\n %s \n", rs.names[3]);
  std::fputs("\n The format is:  Freq(Hz) & Peak(unit)  \n", stdout);
  std::fputs(
      "\n\n Please call the output files into your own plotting program."
      "\n Press any key to exit.",
      stdout);
  keywait();
  quit();
}
