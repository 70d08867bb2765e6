// SPDX-License-Identifier: MIT
// Preloaded into the program by the memory test: counts every heap
// allocation (libc's own, such as a stream's buffer, included) and, at exit,
// appends the count and the sizes to the file named by SONOTRACE_MALLOCS.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
}

namespace {
long count;
size_t sizes[64];

void note(size_t n) {
  if (count < 64) sizes[count] = n;
  ++count;
}

__attribute__((destructor)) void report() {
  const char* path = std::getenv("SONOTRACE_MALLOCS");
  if (!path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd < 0) return;
  char line[2048];
  int len = std::snprintf(line, sizeof line, "%ld:", count);
  for (long i = 0; i < count && i < 64 && len < 1900; ++i)
    len += std::snprintf(line + len, sizeof line - size_t(len), " %zu", sizes[i]);
  line[len++] = '\n';
  if (write(fd, line, size_t(len)) < 0) _exit(2);
  close(fd);
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  note(n);
  return __libc_malloc(n);
}
void* calloc(size_t k, size_t n) {
  note(k * n);
  return __libc_calloc(k, n);
}
void* realloc(void* p, size_t n) {
  note(n);
  return __libc_realloc(p, n);
}
void* memalign(size_t a, size_t n) {
  note(n);
  return __libc_memalign(a, n);
}
void* aligned_alloc(size_t a, size_t n) {
  note(n);
  return __libc_memalign(a, n);
}
int posix_memalign(void** p, size_t a, size_t n) {
  note(n);
  *p = __libc_memalign(a, n);
  return *p ? 0 : 12;
}
}
