// SPDX-License-Identifier: MIT
// A MAT-file past 8 GiB for the tests that run on the build machine,
// sparse: two char arrays of nearly 4 GiB each (holes past their flags),
// passed over, then fs and the history, uncompressed and compressed, past
// 8 GiB. Offsets past 2^32 on every target.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "mat.h"

namespace mf {

// Writes the file at path; gives its text.
inline std::string sparse(const std::string& path) {
  const writer w;
  const uint32_t count = 0xFFFFFFF0u;
  arr chars;
  chars.cls = 4;
  chars.name = "bulk";
  chars.dims = {1, count / 2};
  const std::string flags = w.f(14, 4) + w.f(count, 4) + w.elem(6, w.f(4, 4) + w.f(0, 4), false);
  const arr x = vec("x", 9, 40), fs = scalar("fs", 64);
  const std::string tail = w.matrix(fs) + packed(w, w.matrix(x));
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  const std::string h = w.header();
  uint64_t at = 0;
  auto put = [&](const std::string& s, uint64_t to) {
    if (pwrite(fd, s.data(), s.size(), off_t(to)) != ssize_t(s.size())) std::abort();
  };
  put(h, 0);
  at = h.size();
  for (int j = 0; j < 2; ++j) {
    put(flags, at);
    at += 8 + uint64_t(count);
  }
  put(tail, at);
  close(fd);
  return recs(byrate(64, 40), x.v, 0, 1, 40);
}

}  // namespace mf
