// SPDX-License-Identifier: MIT
// The reader tests' input: bytes as rs.infile, with the reader started
// afresh on them; the file is closed when the feed goes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/records/records.h"
#include "record.h"
#include "state/runstate.h"
#include "tempfile.h"

struct feed {
  explicit feed(const std::string& bytes) {
    rs.infile = tempfile();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), rs.infile) != bytes.size())
      std::abort();
    rdrewind();
  }
  ~feed() {
    rdopen();  // no worker reads the file as it goes
    std::fclose(rs.infile);
    rs.infile = nullptr;
  }
};
