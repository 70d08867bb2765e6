// SPDX-License-Identifier: MIT
// A sound file past 4 GiB for the tests that run on the build machine: a
// sparse RF64 file of frames of 8191 channels of 8 bytes (65528 bytes),
// the data a hole of zeros but for the samples of its last 40 frames.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "wav.h"

namespace wav {

constexpr uint64_t sparseframes = (uint64_t(1) << 32) / 65528 + 40;

// Writes the file at path; gives its text.
inline std::string sparse(const std::string& path) {
  const uint64_t align = 65528, frames = sparseframes;
  const std::string ds = field(0, 8, false) + field(frames * align, 8, false) +
                         field(frames, 8, false) + field(0, 4, false);
  const std::string fmt = field(1, 2, false) + field(8191, 2, false) + field(1000, 4, false) +
                          field(1000 * align, 4, false) + field(align, 2, false) +
                          field(64, 2, false);
  const std::string head = "RF64" + field(0xFFFFFFFF, 4, false) + "WAVE" + chunk("ds64", ds) +
                           chunk("fmt ", fmt) + "data" + field(0xFFFFFFFF, 4, false);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, head.data(), head.size()) != ssize_t(head.size())) std::abort();
  if (ftruncate(fd, off_t(head.size() + frames * align)) != 0) std::abort();
  std::string text;
  for (uint64_t k = 0; k < frames; ++k) {
    const uint64_t last = frames - 1 - k;
    int64_t s = 0;
    if (last < 40) {
      s = (int64_t(last * 7919 % 2001) - 1000) * 9007199254740993LL;  // odd: rounded to a double
      const std::string b = field(uint64_t(s), 8, false);
      if (pwrite(fd, b.data(), 8, off_t(head.size() + k * align)) != 8) std::abort();
    }
    text += exact(double(k) / 1000) + " " + exact(std::ldexp(double(s), -63)) + "\n";
  }
  close(fd);
  return text;
}

}  // namespace wav
