// SPDX-License-Identifier: MIT
// sonofloor: the floor that the whole program is timed against: two passes
// over a time history through a 1 MiB fread block, std::from_chars for every
// number (the first pass double/double, the second double/float), no grammar
// checks, no transform, no console.
//
//   sonofloor FILE
//
// Writes the record count and the time of each pass to standard error.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>

static char block[1 << 20];

// One pass: every pair (time, amplitude) until a number does not read.
template <class A>
static long pass(FILE* f, double& sum) {
  std::rewind(f);
  char* pos = block;
  char* end = block;
  bool eof = false;
  long n = 0;
  for (int i = 0;; ++i) {
    while (pos < end && (*pos == ' ' || unsigned(*pos - '\t') < 5)) ++pos;
    // A number that may run on past the block waits for the next fill.
    if (end - pos < 64 && !eof) {
      const size_t keep = size_t(end - pos);
      std::memmove(block, pos, keep);
      pos = block;
      end = block + keep;
      const size_t want = sizeof block - keep;
      const size_t got = std::fread(end, 1, want, f);
      end += got;
      eof = got < want;
      --i;
      continue;
    }
    double t;
    A a;
    auto r = i % 2 ? std::from_chars(pos, end, a) : std::from_chars(pos, end, t);
    if (r.ec != std::errc()) break;
    pos = const_cast<char*>(r.ptr);
    if (i % 2) {
      sum += double(a);
      ++n;
    } else {
      sum += t;
    }
  }
  return n;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: sonofloor FILE\n", stderr);
    return 2;
  }
  FILE* f = std::fopen(argv[1], "rb");
  if (!f) {
    std::perror(argv[1]);
    return 2;
  }
  using clk = std::chrono::steady_clock;
  double sum = 0;
  const auto t0 = clk::now();
  const long n1 = pass<double>(f, sum);
  const auto t1 = clk::now();
  const long n2 = pass<float>(f, sum);
  const auto t2 = clk::now();
  std::fprintf(stderr, "records %ld %ld (sum %g)\npass 1: %.6f s\npass 2: %.6f s\n", n1, n2, sum,
               std::chrono::duration<double>(t1 - t0).count(),
               std::chrono::duration<double>(t2 - t1).count());
  return 0;
}
