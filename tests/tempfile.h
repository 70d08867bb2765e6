// SPDX-License-Identifier: MIT
// A temporary file for the tests that run on every target. std::tmpfile can
// fail for a moment under Wine (seen once in a whole CI run: a null stream,
// then a crash in rewind), so it is asked again for up to a second; a test
// never goes on with a null stream.
#pragma once
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

inline std::FILE* tempfile() {
  for (int tries = 0; tries < 100; ++tries) {
    if (std::FILE* f = std::tmpfile()) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fputs("no temporary file could be made\n", stderr);
  std::abort();
}
