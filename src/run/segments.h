// SPDX-License-Identifier: MIT
// The segment pass's transforms on the reader's workers: the pass's thread
// reads each segment into rs.samples and hands a copy to a slot; a worker
// reorders, transforms and finds the peak in the slot's own buffer; the
// pass's thread writes each segment's console lines and records strictly in
// segment order, as bitrev, ctfourier and pickpeak write them, so every byte
// is the one thread's. Slots: one a worker, their buffers allocated at
// start-up. Where no worker runs, nothing is handed
// and the driver calls the operations itself.
#pragma once

// Makes the slots' buffers, one a worker, at start-up (after ahinit), so
// that nothing is allocated once the run is under way.
void sginit();

// Starts handing segments where workers run (after pickwindow: reads m,
// twopi; builds the twiddle table on this thread). Gives whether it did.
bool sgbegin();

// Whether segments are handed: readsegment then leaves its first line to
// the writing (sgstop).
bool sgpiped();

// Hands the segment just read (rs.samples[0..m-1], tmid, segpeak) to a
// slot, first writing every segment done before it in order; where no slot
// is free, waits for the oldest or transforms it on this thread.
void sghand();

// Writes every segment handed, in order (before the cap's note and the
// end); sgstop also writes the first line of the segment being read, as
// readsegment does, before it ends the run.
void sgflush();
void sgstop();

#ifdef SONOTRACE_SEAM
void sgfresh();  // segments.cpp's part of seamfresh
#endif
