// SPDX-License-Identifier: MIT
#include "dialogue/dialogue.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialogue/progress.h"
#include "platform/platform.h"
#include "state/runstate.h"
#include "state/seam.h"
#include "workers/workers.h"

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
  return inbyte();
}

static bool blank(int c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// Reads one input-name reply into slot 0, as a shell user writes a name:
// after leading white space it runs to the first unquoted white space;
// a part between double or single quotes is taken as it stands, without
// its quotes; where the platform says so, a backslash outside quotes takes
// the next byte as it stands (but before a line feed it is itself). A
// quote left open ends at the line's end (its LF, and a CR just before
// it, are not part of the name) or at the end of input. Returns the name's
// full length (the slot keeps at most namelen - 1 bytes; 0 for an empty
// quoted name), or -1 at the end of input before any name.
long readname() {
  int c;
  do c = conbyte();
  while (c != EOF && blank(c));
  if (c == EOF) return -1;
  const bool esc = escapes();
  long len = 0;
  auto put = [&len](int b) {
    if (len < namelen - 1) rs.names[0][len] = char(b);
    ++len;
  };
  int quote = 0;
  while (c != EOF) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else if (c == '\n') {
        break;
      } else if (c == '\r') {
        // Only a CR that ends the line is left out; the byte after it is
        // taken next as any other.
        c = conbyte();
        if (c == '\n') break;
        put('\r');
        continue;
      } else {
        put(c);
      }
    } else if (blank(c)) {
      break;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '\\' && esc) {
      c = conbyte();
      if (c == EOF || c == '\n') {
        put('\\');
        break;
      }
      put(c);
    } else {
      put(c);
    }
    c = conbyte();
  }
  rs.names[0][len < namelen - 1 ? len : namelen - 1] = '\0';
  return len;
}

// A message about the input name: text, the name as given, rest, " \n".
static void said(const char* text, const char* rest = "") {
  std::fputs(text, stdout);
  putname();
  std::fputs(rest, stdout);
  std::fputs(" \n", stdout);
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
    } else if (len == 0) {
      // An empty quoted name names no file.
      std::fputs("\n Failed to open file:  \n", stdout);
    } else {
      // Creating the outputs must not empty the input.
      openresult r = openinput(outnames + 1, 3);
      if (r == opened) break;
      if (r == failed)
        said("\n Failed to open file: ");
      else
        said("\n Cannot use an output file as input: ");
    }
    std::fputs("\n Please enter the input filename: \n", stdout);
  }
  said("\n File: ", " opened.");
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

void quit() {
  progressend();
  std::fflush(stdout);
#ifdef SONOTRACE_SEAM
  wkidle();  // no worker reads the input once the harness has it back
  if (seam.exit) std::longjmp(*seam.exit, 1);
#endif
  std::exit(1);
}
