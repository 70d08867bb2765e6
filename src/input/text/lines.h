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
// A line is judged by its first rdbufsize bytes from its first byte that is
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

// The records of b's lines; t null: no times. With offsets (a part read
// ahead, ahead.h): the times are not worked out, off takes where each
// record's reading began as an offset from base, and lntime reads the
// record at b again for its time (gives 1 where it reads).
uint32_t lnblock(textblock& b, double* t, double* a, uint32_t cap, rdstop& why);
uint32_t lnblock(textblock& b, double* t, float* a, uint32_t cap, rdstop& why);
uint32_t lnblock(textblock& b, float* a, uint32_t* off, const char* base, uint32_t cap,
                 rdstop& why);
uint32_t lntime(textblock& b, double& t);
