// SPDX-License-Identifier: MIT
// The input-name reply, read as a shell user writes a name, on the system it
// is built for (run under each target's emulator): both quote kinds, joins,
// escapes (a backslash outside quotes escapes on POSIX systems and is the
// path separator on Windows), a quote left open, an empty quoted name and
// the length limit after the quotes are gone. Each reply is standard input
// as a file; what is left of it after the name shows where the name ended.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialogue/dialogue.h"
#include "platform/platform.h"
#include "state/runstate.h"

namespace {

#ifdef _WIN32
constexpr bool windows = true;
#else
constexpr bool windows = false;
#endif

struct row {
  std::string reply;
  std::string posix;               // the name on POSIX systems
  std::string winname;             // the name on Windows, where it differs ("=" where not)
  std::string posixrest, winrest;  // the input left after the name ("=" as on POSIX)
};

struct result {
  long len;
  std::string name, rest;
};

// Reads one name from the reply as standard input, then the rest of it.
result readfrom(const std::string& reply) {
  static int serial;
  const std::string path = "sonotrace-names-" + std::to_string(++serial) + ".txt";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  EXPECT_NE(f, nullptr);
  if (!f) return {-2, "", ""};
  std::fwrite(reply.data(), 1, reply.size(), f);
  std::fclose(f);
  // Text mode, as the program's standard input is.
  EXPECT_NE(std::freopen(path.c_str(), "r", stdin), nullptr);
  result r;
  r.len = readname();
  r.name = r.len < 0 ? "" : std::string(rs.names[0]);
  for (int c; (c = conbyte()) != EOF;) r.rest += char(c);
  std::remove(path.c_str());
  return r;
}

TEST(names, backslashbysystem) {
  EXPECT_EQ(escapes(), !windows);
}

TEST(names, quotingtable) {
  const std::string x259(259, 'x');
  const row rows[] = {
      {"plain.txt\n512\n", "plain.txt", "=", "512\n", "="},
      {" \n\t \"my data.txt\"\n512\n", "my data.txt", "=", "512\n", "="},
      // A quoted name and the window on the same line.
      {"\"my data.txt\" 512\n", "my data.txt", "=", "512\n", "="},
      {"'/home/x/Test Data/run 1.txt'\n", "/home/x/Test Data/run 1.txt", "=", "", "="},
      // Windows drag and drop: backslashes inside quotes stand as they are.
      {"\"C:\\Test Data\\run 1.txt\"\n", "C:\\Test Data\\run 1.txt", "=", "", "="},
      // macOS Terminal's escapes: on Windows the first blank ends the name.
      {"My\\ Data/run\\ \\(1\\).txt\n", "My Data/run (1).txt", "My\\", "",
       "Data/run\\ \\(1\\).txt\n"},
      {"my\" \"data.txt x\n", "my data.txt", "=", "x\n", "="},
      {"a'b\"c'd\"e'f\" g", "ab\"cde'f", "=", "g", "="},
      {"\\\"quoted\\\" x", "\"quoted\"", "\\quoted\\", "x", "="},
      {"it\\'s x\n", "it's", "it\\s x", "x\n", ""},
      {"'a\\b c' x", "a\\b c", "=", "x", "="},
      // A backslash before a line feed, or at the end, is itself.
      {"tail\\\n512\n", "tail\\", "=", "512\n", "="},
      {"end\\", "end\\", "=", "", "="},
      // A quote left open ends at the line's end, CR LF or LF, or at the
      // end of input; a CR elsewhere in it is part of the name.
      {"\"open quote\r\n512\n", "open quote", "=", "512\n", "="},
      {"'open quote\n512\n", "open quote", "=", "512\n", "="},
      {"'cr\rinside' x", "cr\rinside", "=", "x", "="},
      {"\"never closed", "never closed", "=", "", "="},
      {"\"\" 512\n", "", "=", "512\n", "="},
      {"'' \"\"\n", "", "=", "\"\"\n", "="},
      {"\"" + x259 + "\" 512\n", x259, "=", "512\n", "="},
  };
  for (const row& r : rows) {
    const result got = readfrom(r.reply);
    const std::string name = windows && r.winname != "=" ? r.winname : r.posix;
    const std::string rest = windows && r.winrest != "=" ? r.winrest : r.posixrest;
    EXPECT_EQ(got.name, name) << r.reply;
    EXPECT_EQ(got.len, long(name.size())) << r.reply;
    EXPECT_EQ(got.rest, rest) << r.reply;
  }
}

// The limit holds for the name without its quotes: 260 bytes inside quotes
// are too long, the slot keeps 259 of them and a terminating zero.
TEST(names, quotedovertheslot) {
  const std::string x260(260, 'x');
  const result got = readfrom("\"" + x260 + "\" 512\n");
  EXPECT_EQ(got.len, 260);
  EXPECT_EQ(got.name, x260.substr(0, 259));
  EXPECT_EQ(got.rest, "512\n");
  const result far = readfrom("'" + std::string(5000, 'y') + " z' 512\n");
  EXPECT_EQ(far.len, 5002);
  EXPECT_EQ(far.name.size(), 259u);
}

TEST(names, nonameatall) {
  for (const char* reply : {"", " \n\t\r\n"}) {
    const result got = readfrom(reply);
    EXPECT_EQ(got.len, -1) << reply;
    EXPECT_EQ(got.rest, "") << reply;
  }
}

}  // namespace
