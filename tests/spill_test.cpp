// SPDX-License-Identifier: MIT
// The spill: the segment pass's records, taken from what the statistics
// pass kept, are bit for bit those a second decoding gives, in blocks of
// any size and as frames at known bytes, and end for the same reason;
// where a double lies on a float's midpoint, or the spill is turned off,
// none is kept. Built with the program's block and with a tiny one.
#include "input/spill/spill.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "feed.h"
#include "gzip.h"
#include "input/records/records.h"
#include "state/runstate.h"
#include "workers/workers.h"

namespace {

struct segs {
  std::vector<uint64_t>
      recs;  // a segment's first and last times, before their amplitudes; every amplitude
  srcstop last = more;
  srcfault fault = nofault;
  bool operator==(const segs&) const = default;
};

// The statistics pass to the end, then the segment pass with a window of m
// as readsegment asks for it (frames: where they can be handed on).
segs passes(uint32_t m, bool frames, int& handed) {
  rs.m = 0;
  rdrewind();
  static double t[4096], a[4096];
  srcstop why = more;
  while (why == more) rdblock(t, a, 4096, why);
  rs.m = m;
  rdrewind();
  segs s;
  handed = 0;
  static float f[4096];
  for (uint64_t k = 0; s.last == more;) {
    decframes fr;
    uint64_t at;
    double first, last;
    if (frames && k % m == 0 && rdskip(m, fr, at, first, last)) {
      std::vector<unsigned char> raw(size_t(m) * fr.align);
      EXPECT_EQ(fr.readat(fr.at + (long long)(at * fr.align), raw.data(), raw.size()), raw.size());
      std::vector<double> v(m);
      EXPECT_EQ(fr.dec(raw.data(), m, fr.align, fr.scale, v.data()), m);
      EXPECT_EQ(at, k);
      s.recs.push_back(std::bit_cast<uint64_t>(first));
      for (uint32_t i = 0; i < m; ++i) {
        if (i == m - 1) s.recs.push_back(std::bit_cast<uint64_t>(last));
        s.recs.push_back(std::bit_cast<uint32_t>(float(v[i])));
      }
      ++handed;
      k += m;
      continue;
    }
    const uint32_t j = uint32_t(k % m);
    const bool times = j == 0 || j == m - 1;
    const uint32_t cap = times ? 1 : std::min<uint32_t>(m - 1 - j, 4096);
    const uint32_t n = rdblock(times ? t : nullptr, f, cap, s.last);
    if (s.last == alone) f[n - 1] = 0;
    for (uint32_t i = 0; i < n; ++i) {
      if (times) s.recs.push_back(std::bit_cast<uint64_t>(t[0]));
      s.recs.push_back(std::bit_cast<uint32_t>(f[i]));
    }
    k += n;
  }
  s.fault = rdfault();
  return s;
}

std::string words(int n, const std::string& end = "") {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::to_string(k) + "e-3 " + std::to_string(k % 7 - 3) + ".25\n";
  return s + end;
}

std::string utf16(const std::string& text) {
  std::string s = "\xFF\xFE";
  for (char c : text) s += std::string{c, '\0'};
  return s;
}

struct history {
  const char* what;
  std::string bytes;
  bool kept;  // the spill holds it
};

TEST(Spill, SegmentPassAsDecodedAgain) {
  const std::vector<history> cases = {
      {"numbers", words(20000), true},
      {"a time alone at the end", words(3000, "3000e-3"), true},
      {"a token that is no number", words(3000, "x 1 2"), true},
      {"lines with a header", "time,value\n0,1\n1,-1e39\n2,1e-45\n3,2\n4,nan\n", true},
      {"gzip", gz::member(words(5000)), true},
      {"UTF-16", utf16(words(2000)), true},
      {"a damaged gzip member", gz::badcrc(gz::member(words(3000))), false},
      // Above 1 + 2^-24 by a little: the double is the midpoint, the float
      // from the text the float above it.
      {"a double on a float's midpoint", "0 1\n1 1.0000000596046447753906251\n2 3\n", false},
  };
  for (int threads : {1, 3}) {
    wkset(threads);
    for (const history& h : cases) {
      SCOPED_TRACE(h.what);
      SCOPED_TRACE(threads);
      feed in(h.bytes);
      for (uint32_t m : {2u, 1024u}) {
        for (bool frames : {false, true}) {
          int handed;
          setenv("SONOTRACE_SPILL", "0", 1);
          const segs again = passes(m, frames, handed);
          EXPECT_FALSE(slready());
          EXPECT_EQ(handed, 0);
          unsetenv("SONOTRACE_SPILL");
          const segs kept = passes(m, frames, handed);
          EXPECT_EQ(slready(), h.kept);
          if (!h.kept || !frames) {
            EXPECT_EQ(handed, 0);
          } else if (m == 2) {
            EXPECT_GT(handed, 0);
          }
          EXPECT_TRUE(kept == again) << m << (frames ? " frames" : "");
        }
      }
    }
  }
  wkset(1);
}

}  // namespace
