// SPDX-License-Identifier: MIT
// gzip and UTF-16 histories end to end, on the real binary: the same
// console, output files and exit status as the same text in a plain file;
// damage and other compressors stop the run with their message.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gzip.h"
#include "harness.h"

namespace {

using gz::member;

std::string history(int n, double dt, double f) {
  std::string s;
  char line[80];
  for (int j = 0; j < n; ++j) {
    std::snprintf(line, sizeof line, "%.6f\t%.6g\n", j * dt, std::sin(2 * M_PI * f * j * dt));
    s += line;
  }
  return s;
}

std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

TEST(Compressed, ReadAsThePlainText) {
  const std::string h = history(5000, 1e-3, 97), bom = "\xEF\xBB\xBF";
  const std::string u = gz::utf16(crlf(h), false);
  struct {
    const char* what;
    std::string text, file;
  } rows[] = {
      {"one member", h, member(h)},
      {"several members with trailing zeros", h,
       member(h.substr(0, 30001)) + member(h.substr(30001, 5)) + member(h.substr(30006)) +
           std::string(1000, '\0')},
      {"trailing bytes that begin no member", h, member(h) + "PK\x03\x04 trailing"},
      {"a byte-order mark inside", bom + h, member(bom + h)},
      {"an empty member", h, member("") + member(h) + member("")},
      {"UTF-16, little-endian, CR LF", crlf(h), u},
      {"UTF-16, big-endian, tabs", h, gz::utf16(h, true)},
      {"UTF-16 inside gzip", crlf(h), member(u.substr(0, 777)) + member(u.substr(777))},
      // the history ends at the unit, as at the byte 0x80
      {"UTF-16 with a unit from 128 up", h.substr(0, 9000) + "\x80" + h.substr(9000),
       gz::utf16(h.substr(0, 9000), false) + std::string("\xAC\x20", 2) +
           gz::utf16(h.substr(9000), false).substr(2)},
      {"UTF-16 with a dangling byte", h, gz::utf16(h, false) + "9"},
  };
  for (const auto& r : rows) same("h.txt", r.text, r.file, "512", r.what);
}

// gzip itself, as the user's archive holds it, on a recording made into a
// history by the SoX recipe of docs/input.md.
TEST(Compressed, GzipProgramOnARecording) {
  e2e t;
  const std::string make =
      "cd '" + t.dir() +
      "' && sox '" SOURCE_DIR
      "/tests/data/recording.wav' -t dat -c 1 - | awk '/^; Sample Rate/ { dt = 1 / $4 } !/^;/ "
      "{ printf \"%.9f %s\\n\", n++ * dt, $2 }' > h && gzip -9 -c h > h.gz";
  ASSERT_EQ(std::system(make.c_str()), 0);
  const std::string text = t.get("h"), file = t.get("h.gz");
  ASSERT_GT(text.size(), 10000u);
  for (const char* w : {"64", "256"})
    same("h.txt", text, file, w, std::string("recording, window ") + w);
}

std::string stopped(const std::string& msg) {
  return std::string(text::banner) + text::opened("h.txt") + msg + "\n Press any key to exit \n";
}

const std::string damagedmsg = "\n Damaged compressed file: h.txt \n";

TEST(Compressed, DamageStopsTheStatisticsPass) {
  const std::string h = "0 1\n1 2\n2 3\n3 4\n4 5\n", m = member(h);
  const std::string desc = "0 1\n1 2\n0.5 3\n";  // a time error
  const std::string bad = gz::badblock(member(h));
  struct {
    const char* what;
    std::string file, console;
  } rows[] = {
      {"truncated", m.substr(0, m.size() - 3), stopped(damagedmsg)},
      {"truncated in its header", m.substr(0, 5), stopped(damagedmsg)},
      {"a changed check value", gz::badcrc(m), stopped(damagedmsg)},
      {"a changed length", gz::badlength(m), stopped(damagedmsg)},
      {"a broken header", gz::badheader(m), stopped(damagedmsg)},
      {"a corrupt block", gz::badblock(m), stopped(damagedmsg)},
      {"a time error before the damage", member(desc) + bad,
       stopped("\n Time error.  Time values must ascend.")},
      // the last amplitude runs up to the damage: the record is not read
      {"damage first", member("0 1\n1 2\n2 3\n0.5 4") + bad, stopped(damagedmsg)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    e2e t;
    t.put("h.txt", r.file);
    const runresult res = t.run("h.txt\n2\n");
    EXPECT_EQ(res.console, r.console);
    EXPECT_EQ(res.status, 1);
    for (const auto& [name, bytes] : res.outputs) EXPECT_EQ(bytes, "") << name;
  }
  // A history that ends before the damage (a token that is no number) is
  // read as far as it goes, and the run goes on.
  same("h.txt", h + "end\n", member(h + "end\n") + bad, "2",
       "a history that ends before the damage");
}

TEST(Compressed, OtherCompressorsAreRefused) {
  const std::string h = "0 1\n1 2\n2 3\n3 4\n";
  const std::string unsupported = stopped("\n Unsupported compressed file: h.txt \n");
  struct {
    const char* what;
    std::string file;
  } rows[] = {
      {"xz", std::string("\xFD\x37\x7A\x58\x5A\x00", 6) + h},
      {"zstd", "\x28\xB5\x2F\xFD" + h},
      {"bzip2", "BZh9" + h},
      {"zip", "PK\x03\x04" + h},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    e2e t;
    t.put("h.txt", r.file);
    const runresult res = t.run("h.txt\n2\n");
    EXPECT_EQ(res.console, unsupported);
    EXPECT_EQ(res.status, 1);
  }
  // The programs themselves.
  for (const char* make : {"xz -c h", "bzip2 -c h", "zstd -q -c h", "zip -q - h"}) {
    SCOPED_TRACE(make);
    e2e t;
    t.put("h", h);
    ASSERT_EQ(std::system(("cd '" + t.dir() + "' && " + make + " > h.txt").c_str()), 0);
    EXPECT_EQ(t.run("h.txt\n2\n").console, unsupported);
  }
}

// The file changes between the passes: the segment pass meets damage after
// three segments of two records; their records stay.
TEST(Compressed, DamageInTheSegmentPass) {
  const std::string h = "0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n6 7\n7 8\n8 9\n9 10\n";
  const std::string later = member("0 1\n1 2\n2 3\n3 4\n4 5\n5 6\n") + gz::badblock(member(h));
  e2e plain;
  plain.put("h.txt", h);
  const runresult whole = plain.run("h.txt\n2\n");

  e2e t;
  t.put("h.txt", member(h));
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int out = open((t.dir() + "/.stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || chdir(t.dir().c_str()) != 0) _exit(126);
    dup2(in[0], 0);
    dup2(out, 1);
    close(in[1]);
    execl(SONOTRACE_BIN, "sonotrace", (char*)nullptr);
    _exit(127);
  }
  close(in[0]);
  ASSERT_EQ(write(in[1], "h.txt\n", 6), 6);
  // At the window prompt the statistics pass is over; the file is then
  // rewritten in place.
  for (int j = 0; j < 2000 && t.get(".stdout").find(text::prompt) == std::string::npos; ++j)
    usleep(10000);
  ASSERT_NE(t.get(".stdout").find(text::prompt), std::string::npos);
  {
    int fd = open(t.path("h.txt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, later.data(), later.size()), ssize_t(later.size()));
    close(fd);
  }
  ASSERT_EQ(write(in[1], "2\n", 2), 2);
  close(in[1]);
  int ws = 0;
  for (int j = 0; j < 2000 && waitpid(pid, &ws, WNOHANG) == 0; ++j) usleep(10000);
  if (waitpid(pid, &ws, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
    FAIL() << "the run did not end";
  }
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 1);

  // The whole run's console up to the fourth segment, then the message.
  const std::string seg = "\n\n reading time history ";
  size_t at = 0;
  for (int k = 0; k < 4; ++k) at = whole.console.find(seg, at) + 1;
  const std::string want =
      whole.console.substr(0, at - 1) + seg + damagedmsg + "\n Press any key to exit \n";
  EXPECT_EQ(t.get(".stdout"), want);
  // Three records of each file, as the plain run wrote them first.
  for (const char* name : {"sonotrace.out", "sonotracea.out"}) {
    const std::string w = whole.outputs.at(name);
    size_t end = 0;
    for (int k = 0; k < 3; ++k) end = w.find('\n', end) + 1;
    EXPECT_EQ(t.get(name), w.substr(0, end)) << name;
  }
}

}  // namespace
