// SPDX-License-Identifier: MIT
// A TDMS file past 8 GiB for the tests that run on the build machine,
// sparse: a segment of another channel's values (a hole of 4 GiB and 8
// bytes) before the channel is named, the channel's first values past
// 4 GiB, another such hole with the channel giving none, then the rest of
// its values past 8 GiB. Offsets past 2^32 on every target, skipped both
// before the channel is found and after.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tdms.h"

namespace td {

// Writes the file at path; gives its text.
inline std::string sparse(const std::string& path) {
  const vals c = tone(4, 32);
  const uint64_t hole = uint64_t(1) << 32;
  const obj bulk{"/'g'/'bulk'", 20, 10, 1, hole / 8, 0, {}};
  const obj ch{chpath, 20, 4, 1, 16, 0, {inc(0.125), startat(2)}};
  seg a, b, d, e;
  a.meta = {bulk};
  a.next = a.bytes().size() - 28 + hole + 8;  // a chunk and 8 bytes more
  b.toc = 0x0A;
  b.meta = {named(bulk.path, none), ch};
  b.raw = c.bytes(0, 16, false);
  d.toc = 0x0A;
  d.meta = {named(bulk.path, same), named(chpath, none)};
  d.next = d.bytes().size() - 28 + hole;
  e.toc = 0x0A;
  e.meta = {named(bulk.path, none), named(chpath, same)};
  e.raw = c.bytes(16, 16, false);
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  uint64_t at = 0;
  for (const seg* s : {&a, &b, &d, &e}) {
    const std::string h = s->bytes();
    if (pwrite(fd, h.data(), h.size(), off_t(at)) != ssize_t(h.size())) std::abort();
    at += s->next ? 28 + *s->next : h.size();
  }
  if (ftruncate(fd, off_t(at)) != 0) std::abort();
  close(fd);
  return records(c, 32, 2, 0.125);
}

}  // namespace td
