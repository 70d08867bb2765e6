// SPDX-License-Identifier: MIT
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

// The first two numbers of a small file; how many were read. "max" reads
// as -1, as v1 writes no quota.
static int numbers(const char* dir, const char* file, long long* v) {
  char path[4096];
  if (std::snprintf(path, sizeof path, "%s/%s", dir, file) >= int(sizeof path)) return 0;
  std::FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char text[128];
  const size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  // The read left one byte of text free for this terminator, which stops the scans below.
  text[n] = '\0';
  int got = 0;
  const char* p = text;
  while (got < 2) {
    while (*p == ' ' || *p == '\t' || *p == '\n') ++p;
    if (std::strncmp(p, "max", 3) == 0) {
      v[got++] = -1;
      p += 3;
      continue;
    }
    const bool neg = *p == '-';
    if (neg) ++p;
    if (*p < '0' || *p > '9') break;
    long long x = 0;
    // Once x reaches 2^50 further digits are passed over, not added, so a very long number cannot
    // overflow, here or in the sum in cpus.
    for (; *p >= '0' && *p <= '9'; ++p)
      if (x < (1LL << 50)) x = x * 10 + (*p - '0');
    v[got++] = neg ? -x : x;
  }
  return got;
}

static int cpus(long long quota, long long period) {
  // The -1 read for "max" ends here as 0, no quota.
  if (quota <= 0 || period <= 0) return 0;
  // Rounds up: 150000 over 100000 gives 2, 50000 over 100000 gives 1.
  const long long n = (quota + period - 1) / period;
  return n > 1 << 20 ? 1 << 20 : int(n);
}

int cgquota(const char* dir) {
  long long v[2];
  // Two numbers here settle it: "max 100000" gives 0 without trying the v1 files.
  if (numbers(dir, "cpu.max", v) == 2) return cpus(v[0], v[1]);
  long long q[1], p[1];
  if (numbers(dir, "cpu.cfs_quota_us", q) == 1 && numbers(dir, "cpu.cfs_period_us", p) == 1)
    return cpus(q[0], p[0]);
  return 0;
}
