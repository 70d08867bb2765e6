// SPDX-License-Identifier: MIT
// The history's lines (lines.cpp), for records.cpp alone: header lines
// before the data, and the delimited layouts that spreadsheets and loggers
// write, read from the text's block (text.h).
//
// A line ends at LF or at CR; within a line, white space is blank, VT, FF
// and tab where tab is not the delimiter. A line holding only white space
// is skipped (in a tab layout, a line that holds a tab is not).
//
// Where the text, after white space, begins with a number, its first line
// settles the layout; where it does not, lines are skipped up to the first
// data line, one whose first two fields, by its own layout, are whole
// numbers, and that line settles it. The layout of a line: it holds a ';'
// (split at ';', a ',' is the decimal mark); else a ',' and a tab (split at
// tabs, decimal commas); else a ',' (split at ','); else, where lines may be
// skipped, a tab (split at tabs); else none. With no layout, or where the
// first line's field 1 by its layout is no whole number, the numbers are
// read two at a time across white space from that line on (text.h).
//
// In a delimited line each field is trimmed of white space, then of one
// pair of double quotes around it, and is a whole number when all of it is
// one (a decimal comma reading as '.'). Field 1 is the time, field 2 the
// amplitude; more fields are ignored. A line whose field 1 is no whole
// number ends the history before it; one whose field 2 is missing or no
// whole number gives a time alone and ends the history after it.
//
// Instruments' exports are told by their first lines, before the rules
// above, in this order (names compared trimmed, case and all):
// - an oscilloscope's start and increment: line 1, split at ',', has a
//   field Start and a field Increment, and line 2 whole numbers there, a
//   finite start and a finite increment above 0. Data lines are lines 3
//   on, split at ','; the amplitude is the field in the place of line 1's
//   first that is not X, and a line without one that is a whole number
//   ends the history before it. Record k's time is start + k x increment.
// - Tektronix's spreadsheet CSV: line 1's field 1 is Record Length and
//   its field 4 a whole number. Every line, from line 1, is split at ',';
//   field 4 is the time, field 5 the amplitude.
// - a LabVIEW measurement file: line 1's name is LabVIEW Measurement (a
//   header line's name runs up to its first tab or ',', its value from
//   there to the next of that character). The file header, up to a line
//   named ***End_of_Header***, gives Separator (Tab or Comma),
//   Decimal_Separator and X_Columns; the first segment's header, up to the
//   next, X0 and Delta_X; the first line after it that is not blank (the
//   column names) is passed over. Data lines are split at the separator.
//   X_Columns No: a line gives a time where its field 1 is empty (any
//   other ends the history before it), record k's time X0 + k x Delta_X,
//   both finite and the step above 0 (else no record); field 2 is the
//   amplitude. Otherwise fields 1 and 2, as above.
// Where none of them is told, the text does not begin with a number and
// the first line after line 1 that is not blank has, up to its first ',',
// ';' or tab, exactly (s), (ms), (us), (µs) or (ns): the lines after it are
// data lines (none skipped as a header), the first settling the layout;
// each time is divided by the unit's 1, 1e3, 1e6 or 1e9, and an amplitude
// that is an infinity sign (over range: UTF-8, signed or not) ends the
// history before its record, in any layout.
//
// A line is judged by its first readbufsize bytes from its first byte that is
// not white space (a tab before it counts where tab splits); a field that
// runs to their end while the line goes on is no whole number. A line that
// a fault of the file cuts is not read, and the fault counts, unless the
// history ended before it.
#pragma once
#include <cstdint>

#include "input/source/source.h"

struct textblock;

// Settles the layout at the text's start, in the main block b: true where
// the lines are delimited (lnblock reads them), false where the numbers are
// read across white space from b.pos on, or where the text has ended
// (b.over).
bool lndecide(textblock& b);

// How the times of the text's records come, settled by lndecide: read
// from the text and divided by div, or, where counted, record k's is
// x0 + k x dx (k exact, the product and the sum each rounded to double),
// whatever the text holds. The records' source works them out (records.h).
struct lnclock {
  bool counted;
  double x0, dx;
  double div;
};
lnclock lntimes();

// Numbers across white space: whether the token at b.pos, which is no
// number, is an over-range sign that ends the history before its record
// (only after a units line); b is refilled to see it whole.
bool lninf(textblock& b);

// The records of b's lines; t null: no times. With offsets (a part read
// ahead, ahead.h): the times are not worked out, off takes where each
// record's reading began as an offset from base, and lntime reads the
// record at b again for its time (gives 1 where it reads).
uint32_t lnblock(textblock& b, double* t, double* a, uint32_t cap, srcstop& why);
uint32_t lnblock(textblock& b, double* t, float* a, uint32_t cap, srcstop& why);
uint32_t lnblock(textblock& b, float* a, uint32_t* off, const char* base, uint32_t cap,
                 srcstop& why);
uint32_t lntime(textblock& b, double& t);
