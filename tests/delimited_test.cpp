// SPDX-License-Identifier: MIT
// Spreadsheet and logger exports end to end, on the real binary: every
// layout of layouts.h, as it is, inside gzip and in UTF-16, gives the
// console, output files and exit status of the same numbers
// blank-separated; damage in a gzip file cuts a line, which is not read.
#include <gtest/gtest.h>

#include <string>

#include "gzip.h"
#include "harness.h"
#include "layouts.h"

namespace {

struct form {
  const char* name;
  std::string (*make)(const std::string&);
};

std::string asis(const std::string& s) {
  return s;
}
std::string gzip(const std::string& s) {
  return gz::member(s);
}
// Two members, the first ending inside a line.
std::string gzip2(const std::string& s) {
  const size_t cut = s.size() * 2 / 3;
  return gz::member(s.substr(0, cut)) + gz::member(s.substr(cut));
}
std::string le16(const std::string& s) {
  return gz::utf16(s, false);
}
std::string be16(const std::string& s) {
  return gz::utf16(s, true);
}
std::string gzle16(const std::string& s) {
  return gz::member(gz::utf16(s, false));
}

TEST(Delimited, LayoutsReadAsBlankSeparated) {
  const form forms[] = {{"plain", asis},     {"gzip", gzip},      {"gzip, two members", gzip2},
                        {"UTF-16 LE", le16}, {"UTF-16 BE", be16}, {"UTF-16 inside gzip", gzle16}};
  for (const layouts::row& r : layouts::rows()) {
    e2e b;
    b.put("h.txt", r.same);
    const runresult want = b.run("h.txt\n4\n");
    for (const form& f : forms) {
      // A UTF-8 mark, micro or infinity sign in UTF-16 text is no character.
      if (f.make == le16 || f.make == be16 || f.make == gzle16)
        if (!layouts::narrows(r.text)) continue;
      SCOPED_TRACE(std::string(r.name) + ", " + f.name);
      e2e a;
      a.put("h.txt", f.make(r.text));
      const runresult got = a.run("h.txt\n4\n");
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.outputs, want.outputs);
      EXPECT_EQ(got.status, 1);
    }
  }
}

const std::string damaged = std::string(text::banner) + text::opened("h.txt") +
                            "\n Damaged compressed file: h.txt \n\n Press any key to exit \n";

// A damaged member after whole ones: the lines it cuts are not read, and the
// damage stops the run unless the history ended before it.
TEST(Delimited, DamagedGzip) {
  const std::string data = layouts::lines("", ",", "", "\n");
  const std::string bad = gz::badcrc(gz::member("0.008,4\n0.009,"));
  struct {
    const char* what;
    std::string file;
    std::string same;  // "" where the damage stops the run
  } rows[] = {
      {"a line cut", gz::member("t,a\n" + data) + bad, ""},
      {"damage at a line's start", gz::member(data) + gz::badcrc(gz::member("")), ""},
      {"damage among header lines", gz::member("Time,Accel\nUnits,g\n") + bad, ""},
      {"damage in the first line", gz::badcrc(gz::member("0.000;0,3")), ""},
      {"a footer before the damage", gz::member(data + "end,\n") + bad, layouts::blank()},
      {"a time alone before the damage", gz::member(data + "0.008,x\n") + bad,
       layouts::blank() + "0.008\n"},
      {"a clean end without a line end", gz::member(data + "0.008,4"),
       layouts::blank() + "0.008 4\n"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    e2e t;
    t.put("h.txt", r.file);
    const runresult got = t.run("h.txt\n4\n");
    EXPECT_EQ(got.status, 1);
    if (r.same.empty()) {
      EXPECT_EQ(got.console, damaged);
      for (const auto& [name, bytes] : got.outputs) EXPECT_EQ(bytes, "") << name;
    } else {
      e2e b;
      b.put("h.txt", r.same);
      const runresult want = b.run("h.txt\n4\n");
      EXPECT_EQ(got.console, want.console);
      EXPECT_EQ(got.outputs, want.outputs);
    }
  }
}

}  // namespace
