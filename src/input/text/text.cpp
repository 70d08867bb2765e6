// SPDX-License-Identifier: MIT
#include "input/text/text.h"

#include <cstring>

#include "input/source/source.h"

char txbuf[rdbufsize];
textblock tx = {txbuf, txbuf, false, true, more, nofault};

void txopen() {
  tx = {txbuf, txbuf, false, true, more, nofault};
}

int txfail(textblock& b) {
  b.over = b.fault != nofault ? faulted : ended;
  return 0;
}

void txrefill() {
  const size_t keep = size_t(tx.end - tx.pos);
  std::memmove(txbuf, tx.pos, keep);
  tx.pos = txbuf;
  tx.end = txbuf + keep;
  const size_t want = rdbufsize - keep;
  const size_t got = srcread(tx.end, want);
  tx.end += got;
  if (got < want) {
    tx.eof = true;
    tx.fault = srcfaulted();
  }
  if (tx.fresh) {
    tx.fresh = false;
    if (tx.end - tx.pos >= 3 && std::memcmp(tx.pos, "\xEF\xBB\xBF", 3) == 0) tx.pos += 3;
  }
}
