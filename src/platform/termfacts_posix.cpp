// Stand-in for the platform room's POSIX implementation of errterm and insize.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/platform.h"
#include "run/runstate.h"

bool errterm() {
  return isatty(2) == 1;
}

long long insize() {
  struct stat st;
  if (!rs.infile || fstat(fileno(rs.infile), &st) != 0) return -1;
  return (long long)st.st_size;
}
