// SPDX-License-Identifier: MIT
// The reader over gzip and UTF-16 files: every number and the place where
// reading ends must be those of the same text as a plain file; damage ends
// reading with the fault where the text before it ends, another
// compressor's file at once. This file is built twice: with the program's
// block size and with a tiny one.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "feed.h"
#include "gzip.h"
#include "input/text/text.h"
#include "state/runstate.h"

namespace {

// What a pass reads: every number (as a double, bit for bit), then why
// reading ended.
struct reading {
  std::vector<uint64_t> nums;
  srcfault fault = nofault;
  bool operator==(const reading&) const = default;
};

std::ostream& operator<<(std::ostream& o, const reading& r) {
  o << r.nums.size() << " numbers";
  for (size_t j = 0; j < r.nums.size() && j < 8; ++j) o << ' ' << std::bit_cast<double>(r.nums[j]);
  return o << ", fault " << int(r.fault);
}

reading readall() {
  reading r;
  double v;
  while (rdnum(v)) r.nums.push_back(std::bit_cast<uint64_t>(v));
  r.fault = rdfault();
  return r;
}

reading readfile(const std::string& bytes) {
  feed f(bytes);
  return readall();
}

// The numbers of text, which ends as a plain file with fault.
reading of(const std::string& text, srcfault fault = nofault) {
  reading r = readfile(text);
  EXPECT_EQ(r.fault, nofault);
  r.fault = fault;
  return r;
}

// A history of n records in the layout most writers use.
std::string history(int n, double dt = 1e-3) {
  std::string s;
  char line[64];
  for (int j = 0; j < n; ++j) {
    std::snprintf(line, sizeof line, "%.6f\t%.6g\r\n", j * dt, j % 7 * 0.25 - 0.6);
    s += line;
  }
  return s;
}

using gz::member;

TEST(Gzip, ReadsAsTheTextItDecompressesTo) {
  const std::string h = history(3000), big = history(150000);  // big: over 3 MB of text
  const std::string bom = "\xEF\xBB\xBF", xz("\xFD\x37\x7A\x58\x5A\x00", 6);
  gz::header fields;
  fields.name = "h.txt";
  fields.comment = "logger 7";
  fields.extra = std::string("BC\x02\x00\x1b\x00", 6);
  fields.hcrc = true;
  struct {
    const char* what;
    std::string file, text;
  } cases[] = {
      {"one member", member(h), h},
      {"stored blocks", member(h, 0), h},
      {"the header fields of gzip, pigz and bgzip", member(h, 9, fields), h},
      {"a large history", member(big, 1), big},
      // cut inside numbers and records
      {"several members",
       member(h.substr(0, 1000)) + member(h.substr(1000, 7)) + member(h.substr(1007)), h},
      {"trailing zeros", member(h.substr(0, 50)) + member(h.substr(50)) + std::string(512, '\0'),
       h},
      {"trailing bytes that begin no member", member(h) + "garbage\x1F\x8B", h},
      {"a last 1F", member(h) + "\x1F", h},
      {"an empty member first, between and last",
       member("") + member(h.substr(0, 99)) + member("") + member(h.substr(99)) + member(""), h},
      {"nothing but an empty member", member(""), ""},
      {"a byte-order mark", member(bom + h), h},
      {"a byte-order mark after an empty member",
       member("") + member(bom.substr(0, 2)) + member(bom.substr(2) + h), h},
      {"a byte-order mark inside the text", member("1 2\n" + bom + "3 4\n"),
       "1 2\n" + bom + "3 4\n"},
      // the signatures count in the file only: inside, they are text
      {"an xz signature inside", member(xz + " 1 2"), "\xFD 1 2"},
      {"a gzip file inside", member(member("1 2\n")), "\x1F 1 2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const reading want = of(c.text);
    EXPECT_EQ(readfile(c.file), want);
    // both passes
    feed f(c.file);
    readall();
    rdrewind();
    EXPECT_EQ(readall(), want);
  }
}

// A record whose amplitude runs up to damage is not read, nor anything after.
TEST(Gzip, DamageEndsReadingWhereTheTextBeforeItEnds) {
  const std::string h = history(400), m = member(h);
  const std::string tail = member(h.substr(200));
  struct {
    const char* what;
    std::string file;
    reading want;
  } cases[] = {
      {"a changed check value", gz::badcrc(m), of(h, damaged)},
      {"a changed length", gz::badlength(m), of(h, damaged)},
      {"a broken header", gz::badheader(m), of("", damaged)},
      {"a broken header of the second member", m + gz::badheader(tail), of(h, damaged)},
      {"reserved flags", m.substr(0, 3) + "\xE0" + m.substr(4), of("", damaged)},
      {"a corrupt block", gz::badblock(m), of("", damaged)},
      {"a corrupt block in the second member", m + gz::badblock(tail), of(h, damaged)},
      {"the signature alone", "\x1F\x8B", of("", damaged)},
      {"a second member cut after its signature", m + "\x1F\x8B", of(h, damaged)},
      // the last number runs up to the damage
      {"a number at the damage", member("1 2 3") + gz::badblock(tail), of("1 2", damaged)},
      {"a sign at the damage", member("1 2 -") + gz::badblock(tail), of("1 2", damaged)},
      {"an exponent at the damage", member("1 2 3e") + gz::badblock(tail), of("1 2", damaged)},
      {"a blank before the damage", member("1 2 3 ") + gz::badblock(tail), of("1 2 3", damaged)},
      // a token that is no number ends the history before the damage
      {"text before the damage", member("1 2 x") + gz::badblock(tail), of("1 2 x")},
      {"a token ended by the damage", member("1 2 3x") + gz::badblock(tail), of("1 2 3x")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readfile(c.file), c.want);
  }
  feed f(member("0 1\n1 2\n2 3") + gz::badblock(tail));
  double t;
  float a;
  EXPECT_EQ(rec(t, a), 2);
  EXPECT_EQ(rec(t, a), 2);
  EXPECT_EQ(rec(t, a), 0);  // 2 reads, 3 reaches the damage: no record
  EXPECT_EQ(rdfault(), damaged);
  EXPECT_EQ(rec(t, a), 0);
  rdrewind();
  EXPECT_EQ(rdfault(), nofault);
  EXPECT_EQ(rec(t, a), 2);
}

// Cut at every length: what is read is the text's numbers up to a point,
// never one that differs, and the end is always the damage.
TEST(Gzip, TruncatedAtEveryByte) {
  const std::string h = history(60), m = member(h) + member(h);
  const reading whole = of(h + h);
  for (size_t cut = 2; cut < m.size(); ++cut) {
    // The first member whole, then nothing or a lone 1F: no damage.
    if (cut == m.size() / 2 || cut == m.size() / 2 + 1) continue;
    SCOPED_TRACE(::testing::Message() << "cut at " << cut << " of " << m.size());
    const reading r = readfile(m.substr(0, cut));
    ASSERT_EQ(r.fault, damaged);
    ASSERT_LE(r.nums.size(), whole.nums.size());
    ASSERT_TRUE(std::equal(r.nums.begin(), r.nums.end(), whole.nums.begin()));
  }
  EXPECT_EQ(readfile(m.substr(0, m.size() / 2)), of(h));
  EXPECT_EQ(readfile(m.substr(0, m.size() / 2 + 1)), of(h));
}

TEST(Signatures, OtherCompressorsAreUnsupported) {
  const char* const signatures[] = {"\xFD\x37\x7A\x58\x5A\x00", "\x28\xB5\x2F\xFD", "BZh1", "BZh9",
                                    "PK\x03\x04"};
  for (const char* s : signatures) {
    SCOPED_TRACE(::testing::PrintToString(std::string(s, s[0] == '\xFD' ? 6 : 4)));
    const std::string sig(s, s[0] == '\xFD' ? 6 : 4);
    EXPECT_EQ(readfile(sig + "0 1\n1 2\n"), of("", unsupported));
    EXPECT_EQ(readfile(sig), of("", unsupported));
  }
  // Near misses are text, which is no number.
  for (const char* s :
       {"BZh0", "BZh", "BZ", "PK\x03\x05", "\xFD\x37\x7A\x58\x5A", "\x1F", "\x8B\x1F"})
    EXPECT_EQ(readfile(std::string(s) + " 1 2"), of(std::string(s) + " 1 2")) << s;
}

TEST(Utf16, ReadsAsTheAsciiText) {
  const std::string h = "0\t1.5\r\n0.001\t-2e-3\r\n0.002\t+.25\r\n0.003 7\n";
  const std::string le = gz::utf16(h, false), be = gz::utf16(h, true);
  const std::string unit("\xE9\x00", 2), mark = "\xFF\xFE";
  struct {
    const char* what;
    std::string file, text;
  } cases[] = {
      {"little-endian", le, h},
      {"big-endian", be, h},
      {"a long little-endian history", gz::utf16(history(40000), false), history(40000)},
      {"inside gzip", member(le.substr(0, 11)) + member(le.substr(11)), h},
      {"big-endian inside gzip", member(be), h},
      {"a dangling byte", le + "7", h},
      {"a dangling byte after a digit", le.substr(0, le.size() - 2) + "7",
       h.substr(0, h.size() - 1)},
      {"a unit from 128 up ends the history", le + unit + gz::utf16(h, false).substr(2),
       h + "\x80" + h},
      {"a unit with a high byte",
       mark + gz::utf16("1 2", false).substr(2) + std::string("1\x01", 2), "1 2\x80"},
      {"a second mark", mark + mark + gz::utf16(h, false).substr(2), "\x80" + h},
      {"a NUL unit", mark + std::string("1\0 \0\0\0003\0", 8),
       std::string("1 \0"
                   "3",
                   4)},
      {"the mark alone", mark, ""},
      {"the mark and one byte", mark + "1", ""},
      {"a UTF-8 mark as units", gz::utf16("\xEF\xBB\xBF 1", false), "\x80\x80\x80 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(readfile(c.file), of(c.text));
  }
}

}  // namespace
