// SPDX-License-Identifier: MIT
#include "input/text/text.h"

#include <cstring>

#include "input/source/source.h"

// Keeps the text's untaken bytes contiguous: a refill slides them to the front of the storage,
// then reads more in behind them.
static char txbuf[readbufsize];
textblock tx = {txbuf, readbufsize, txbuf, txbuf, false, true, more, nofault, false};

void txopen() {
  tx = {txbuf, readbufsize, txbuf, txbuf, false, true, more, nofault, false};
}

int txfail(textblock& b) {
  b.over = b.fault != nofault ? faulted : ended;
  return 0;
}

void txrefill(textblock& b) {
  const size_t keep = size_t(b.end - b.pos);
  std::memmove(b.buf, b.pos, keep);
  b.pos = b.buf;
  b.end = b.buf + keep;
  // With the whole block untaken, want is 0: no byte is added, and eof stays as it was.
  const size_t want = b.size - keep;
  const size_t got = srcread(b.end, want);
  b.end += got;
  if (got < want) {
    b.eof = true;
    b.fault = srcfaulted();
  }
  if (b.fresh) {
    b.fresh = false;
    if (b.end - b.pos >= 3 && std::memcmp(b.pos, "\xEF\xBB\xBF", 3) == 0) b.pos += 3;
  }
}
