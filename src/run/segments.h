// SPDX-License-Identifier: MIT
// The segment pass's transforms on the reader's workers: the pass's thread
// reads each segment into rs.samples and reorders it into a slot, side by
// side with the segments before it until the slot is full (up to 256 KB of
// smaller windows, one segment of the larger; the first slots are handed
// at one segment, then two, four..., so that a worker starts at once); a
// worker transforms and finds the peaks in the slot's own buffer; the
// pass's thread writes each segment's console lines and records strictly
// in segment order, as bitrev, ctfourier and pickpeak write them, so every
// byte is the one thread's. While the text's parts keep every worker busy
// (ahbusy), the pass's thread transforms a segment of a window up to 16384
// itself in rs.samples and keeps only its answers in the slot: handing it
// over would only move it between caches. A recording's frames at known
// bytes are not read by the pass's thread at all: readsegment passes them
// over (rdskip) and hands on where they are (sgframes), and the worker that
// transforms them reads, decodes, measures and reorders them in its slot;
// a NaN or the file's end that cuts one short ends the run where that
// segment comes to be written. Slots: up to four a worker,
// their buffers allocated at start-up. Where no worker runs, nothing is
// handed and the driver calls the operations itself.
#pragma once
#include <cstdint>

#include "input/records/records.h"

// Makes the slots' buffers, one a worker, at start-up (after ahinit), so
// that nothing is allocated once the run is under way.
void sginit();

// Starts handing segments where workers run (after pickwindow: reads m,
// twopi; builds the twiddle table on this thread). Gives whether it did.
bool sgbegin();

// Whether segments are handed: readsegment then leaves its first line to
// the writing (sgstop).
bool sgpiped();

// Reorders the segment just read (rs.samples[0..m-1]; with tmid, segpeak)
// into the slot being filled, or transforms it here (above), and hands the
// slot on once full. A slot begun is first written every segment done
// before it, in order; where no slot is free, waits for the oldest or
// transforms one on this thread.
void sghand();

// The segment readsegment passed over is the m frames from frame k of f,
// read, decoded, measured (segpeak) and reordered by the worker that
// transforms them (a thread reading more of the file would only move the
// samples between caches). One that a NaN or the file's end cuts short
// ends the run when it comes to be written, as readsegment ends it. Read
// by the next sghand, which hands it in a slot of such segments.
void sgframes(const rdframes& f, uint64_t k);

// Before the pass's thread reads the file through its stream again, once
// frames were handed unread: writes out every segment handed, so that no
// worker reads the file at its own bytes while the stream does (on Windows
// such a read moves the stream's place). Nothing where none were.
void sgsettle();

// Hands the slot being filled and writes every segment handed, in order
// (before the cap's note and the end); sgstop also writes the first line of
// the segment being read, as readsegment does, before it ends the run.
void sgflush();
void sgstop();

#ifdef SONOTRACE_SEAM
void sgfresh();  // segments.cpp's part of seamfresh
#endif
