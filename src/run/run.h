// SPDX-License-Identifier: MIT
// The top of the program: the driver, which calls the eight operations in
// their order and hands segments to the workers (segments.h).
#pragma once

// Sets twopi, then opendialog, readstats, pickwindow and at most 9999
// segments of readsegment, bitrev, ctfourier; ends through finish, after a
// note where the cap of 9999 segments leaves full segments unread.
[[noreturn]] void driver();

// The driver's note after the 9999th segment, where the history holds at
// least one more full segment (n >= 10000 m): how much was analysed and the
// smallest window that takes in the whole history. Reads n, m.
void capnote();

#ifdef SONOTRACE_SEAM
// Puts every static of the program back as a new process has it, for a
// harness that runs many inputs in one process: the record (pi kept; of the
// buffers, the window that the run before used), the progress line, the
// spectrum's plan and console lines, the choice of kernels,
// the segment writer, the text read ahead and the seam itself. The reader
// is the program's own business: opendialog starts it afresh on the input
// it opens.
void seamfresh();
#endif
