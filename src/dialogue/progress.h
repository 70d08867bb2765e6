// SPDX-License-Identifier: MIT
// The progress line of a long read: on standard error, only when it is a
// terminal, once a pass over the history has run for a second: how far
// through the file the pass is and the rate, updated at most four times a
// second. It is erased before the console's own text can reach the screen,
// so the screen afterwards holds exactly the transcript. Standard output
// gets the same bytes as without it; nothing is allocated.
#pragma once
#include <cstddef>

// After each read of the input file: got bytes more of the file (of a
// gzip file, its compressed bytes) in the current pass. The first call
// after progressend begins a pass.
void progress(size_t got);

// Erases the line if it shows and ends the pass. Called before standard
// output is flushed to the console: at each console read, key wait and exit.
void progressend();
