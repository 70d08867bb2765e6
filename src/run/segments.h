// SPDX-License-Identifier: MIT
// The segment pass's transforms on the workers (workers.h, a ring of their
// own): the pass's thread reads each segment into rs.samples and reorders
// it into a slot, side by side with the segments before it until the slot
// is full (up to 256 KB of smaller windows, one segment of the larger; the
// first slots are handed at one segment, then two, four..., so that a
// worker starts at once); a worker transforms and finds the peaks in the
// slot's own buffer; the pass's thread writes each segment's console lines
// and records strictly in segment order, as bitrev, ctfourier and pickpeak
// write them, so every byte is the one thread's. While the jobs of all
// rings keep every worker busy (wkbusy), the pass's thread transforms a
// segment of a window up to 16384 itself in rs.samples and keeps only its
// answers in the slot: handing it over would only move it between caches.
// A recording's frames at known bytes are not read by the pass's thread at
// all: readsegment passes them over (rdskip) and hands on where they are
// (the sink), and the worker that transforms them reads and decodes them
// (readframes), measures and reorders them in its slot; a NaN or the
// file's end that cuts one short ends the run where that segment comes to
// be written. Slots: up to four a worker, their buffers allocated at
// start-up. Where no worker runs, nothing is handed and the driver calls
// the operations itself.
#pragma once
#include <cstdint>

#include "input/records/records.h"

// Makes the slots' buffers, one a worker, at start-up (after wkinit), so
// that nothing is allocated once the run is under way.
void sginit();

// Starts handing segments where workers run (after pickwindow: reads m,
// twopi; builds the twiddle table on this thread), and becomes
// readsegment's sink (input.h): frames at known bytes handed on unread,
// the segments handed written out before the stream is read again once
// frames were (on Windows a worker's positioned read moves the stream's
// place), and before the run ends at a short segment or a fault, then
// that segment's first line. Gives whether it did.
bool sgbegin();

// Reorders the segment just read (rs.samples[0..m-1]; with tmid, segpeak)
// into the slot being filled, or transforms it here (above), and hands the
// slot on once full; or, where readsegment handed on frames instead, puts
// them in a slot of such segments. A slot begun is first written every
// segment done before it, in order; where no slot is free, waits for the
// oldest or transforms one on this thread.
void sghand();

// Hands the slot being filled and writes every segment handed, in order
// (before the cap's note and the end).
void sgflush();

#ifdef SONOTRACE_SEAM
void sgfresh();  // segments.cpp's part of seamfresh
#endif
