// SPDX-License-Identifier: MIT
// The whole program of another target (run under its emulator) against
// the native one: for the same history and replies, the same console bytes,
// output-file bytes and exit status. On Windows the console and the output
// files are text-mode streams, so every line break there must be CR LF;
// they are compared after CR LF -> LF. tools/cross runs this binary with
//   SONOTRACE_TARGET      the target's name (windows-x64, linux-aarch64, ...)
//   SONOTRACE_TARGET_BIN  the target's program, an absolute path
//   SONOTRACE_TARGET_EMU  the command that runs it, words split at blanks
//                         (empty for a native target such as libcxx)
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "aiff.h"
#include "flacs.h"
#include "gzip.h"
#include "harness.h"
#include "layouts.h"
#include "mat.h"
#include "matsparse.h"
#include "sounds.h"
#include "tdms.h"
#include "tdmssparse.h"
#include "wavsparse.h"

namespace {

struct target {
  std::string name, bin;
  std::vector<std::string> emu;
  bool crlf = false;
};

const target& thetarget() {
  static target t = [] {
    target t;
    const char* name = std::getenv("SONOTRACE_TARGET");
    const char* bin = std::getenv("SONOTRACE_TARGET_BIN");
    const char* emu = std::getenv("SONOTRACE_TARGET_EMU");
    if (name) t.name = name;
    if (bin) t.bin = bin;
    std::istringstream words(emu ? emu : "");
    for (std::string w; words >> w;) t.emu.push_back(w);
    t.crlf = t.name.rfind("windows", 0) == 0;
    return t;
  }();
  return t;
}

// Text with CR LF line breaks as the native build writes it; bad counts
// the line breaks that are not CR LF (and lone CRs).
std::string tolf(const std::string& s, size_t& bad) {
  std::string out;
  out.reserve(s.size());
  for (size_t j = 0; j < s.size(); ++j) {
    if (s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') continue;
    if ((s[j] == '\n' && (j == 0 || s[j - 1] != '\r')) || s[j] == '\r') ++bad;
    out += s[j];
  }
  return out;
}

// Where two texts first differ, with a little of each around it.
std::string firstdiff(const std::string& a, const std::string& b) {
  size_t j = 0;
  while (j < a.size() && j < b.size() && a[j] == b[j]) ++j;
  if (j == a.size() && j == b.size()) return "same";
  const size_t from = j < 40 ? 0 : j - 40;
  return "byte " + std::to_string(j) + ": native \"" + a.substr(from, 80) + "\", target \"" +
         b.substr(from, 80) + "\"";
}

// Runs both programs on the same replies in the same directory (each run
// creates the output files anew) and compares everything they write.
void same(const e2e& dir, const std::string& replies, const std::string& what) {
  const target& t = thetarget();
  const runresult want = dir.run(replies, 600);
  const runresult got = dir.run(replies, 600, t.bin.c_str(), t.emu);
  EXPECT_EQ(want.status, 1) << what;
  EXPECT_EQ(got.status, want.status) << what;
  size_t bad = 0;
  const std::string con = t.crlf ? tolf(got.console, bad) : got.console;
  EXPECT_EQ(bad, 0u) << what << ": console line breaks that are not CR LF";
  EXPECT_TRUE(con == want.console) << what << ": console, " << firstdiff(want.console, con);
  ASSERT_EQ(got.outputs.size(), want.outputs.size()) << what;
  for (const auto& [name, bytes] : want.outputs) {
    auto it = got.outputs.find(name);
    ASSERT_NE(it, got.outputs.end()) << what << ": no " << name;
    bad = 0;
    const std::string file = t.crlf ? tolf(it->second, bad) : it->second;
    EXPECT_EQ(bad, 0u) << what << ": " << name << " line breaks that are not CR LF";
    EXPECT_TRUE(file == bytes) << what << ": " << name << ", " << firstdiff(bytes, file);
  }
}

std::string printed(const char* fmt, double a, double b) {
  char line[256];
  std::snprintf(line, sizeof line, fmt, a, b);
  return line;
}

class crossrun : public ::testing::Test {
 protected:
  void SetUp() override {
    const target& t = thetarget();
    ASSERT_FALSE(t.name.empty() || t.bin.empty())
        << "set SONOTRACE_TARGET and SONOTRACE_TARGET_BIN (tools/cross test TARGET does)";
    ASSERT_EQ(access(t.bin.c_str(), R_OK), 0) << t.bin;
  }
  e2e dir;
};

TEST_F(crossrun, example) {
  std::FILE* f = std::fopen(SONOTRACE_EXAMPLE, "rb");
  ASSERT_NE(f, nullptr);
  std::string text;
  char buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  std::fclose(f);
  dir.put("sweep.txt", text);
  same(dir, "sweep.txt\n512\n", "example");
}

// A long noisy sweep at the smallest, a middle and the largest window (the
// smallest stops at the cap of 9999 segments).
TEST_F(crossrun, longsweep) {
  dir.gen("h.txt", "-n 300000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.3 -seed 11");
  for (const char* w : {"2", "1024", "262144"})
    same(dir, std::string("h.txt\n") + w + "\n", std::string("sweep, window ") + w);
}

// The cap of 9999 segments at window 4: one record short of its note, and
// the first history that gets it.
TEST_F(crossrun, capnote) {
  for (const char* n : {"39999", "40000"}) {
    dir.gen("h.txt", std::string("-n ") + n + " -dt 0.001 -kind sine -f 125");
    same(dir, "h.txt\n4\n", std::string("cap, records ") + n);
  }
}

// Histories written as other programs write them.
TEST_F(crossrun, formats) {
  std::string crlf, numpy, midpoints;
  for (int j = 0; j < 4096; ++j) {
    const double t = j * 1e-3, a = std::sin(j * 0.37) * 3;
    crlf += printed("%.3f\t%.6g\r\n", t, a);
    numpy += printed("%.18e %.18e\n", t, a);  // numpy.savetxt's default
    // Halfway between two adjacent floats, which the amplitude's rounding
    // to float must break to even, written out exactly.
    const float lo = float(a), hi = std::nextafter(lo, INFINITY);
    midpoints += printed("%.3f %.45f\n", t, (double(lo) + double(hi)) / 2);
  }
  dir.put("crlf.txt", crlf);
  dir.put("numpy.txt", numpy);
  dir.put("mid.txt", midpoints);
  for (const char* h : {"crlf.txt", "numpy.txt", "mid.txt"})
    for (const char* w : {"8", "1024"})
      same(dir, std::string(h) + "\n" + w + "\n", std::string(h) + ", window " + w);
}

// Histories that end early, stop, or print not-a-number statistics.
TEST_F(crossrun, edges) {
  struct row {
    const char* name;
    const char* text;
    const char* window;
  };
  const row rows[] = {
      {"midpair", "0 1\n1 2\n2 3\n3 4\n4 5\n5", "4"},
      {"onerecord", "0 1\n", "2"},                                  // 0/0 sample rate
      {"overflow", "0 1e999\n1 -1e999\n2 1e999\n3 -1e999\n", "2"},  // inf + -inf
      {"order", "0 1\n1 2\n0.5 3\n", "2"},
      {"step", "0 1\n1 2\n3 3\n", "2"},
      {"empty", "", "2"},
  };
  for (const row& r : rows) {
    dir.put("h.txt", r.text);
    same(dir, std::string("h.txt\n") + r.window + "\n", r.name);
  }
}

// gzip and UTF-16 histories, damaged ones and other compressors' files.
TEST_F(crossrun, compressed) {
  dir.gen("h.txt", "-n 20000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.3 -seed 3");
  const std::string h = dir.get("h.txt"), bom = "\xEF\xBB\xBF";
  std::string u;  // UTF-16 with CR LF
  for (char c : h) u += c == '\n' ? std::string("\r\0\n\0", 4) : std::string{c, '\0'};
  u = "\xFF\xFE" + u;
  const std::string m = gz::member(h), bad = gz::badblock(gz::member(h));
  struct row {
    const char* name;
    std::string bytes;
  };
  const row rows[] = {
      {"one member", m},
      {"members and trailing zeros", gz::member(h.substr(0, 7777)) + gz::member("") +
                                         gz::member(h.substr(7777)) + std::string(64, '\0')},
      {"trailing bytes", m + "trailing"},
      {"byte-order mark inside", gz::member(bom + h)},
      {"UTF-16 little-endian", u},
      {"UTF-16 big-endian", gz::utf16(h, true)},
      {"UTF-16 inside gzip", gz::member(u)},
      {"UTF-16 unit from 128 up", u.substr(0, 5000) + "\x20\xAC" + u.substr(5000) + "7"},
      {"truncated", m.substr(0, m.size() / 2)},
      {"changed check value", gz::badcrc(m)},
      {"broken header", gz::badheader(m)},
      {"corrupt block", bad},
      {"time error before damage", gz::member("0 1\n1 2\n0.5 3\n") + bad},
      {"history ending before damage", gz::member(h.substr(0, 5000) + "end\n") + bad},
      {"damage first", gz::member("0 1\n1 2\n2 3\n0.5 4") + bad},
      {"xz", std::string("\xFD\x37\x7A\x58\x5A\x00", 6) + h},
      {"zstd", "\x28\xB5\x2F\xFD" + h},
      {"bzip2", "BZh9" + h},
      {"zip", "PK\x03\x04" + h},
  };
  for (const row& r : rows) {
    dir.put("c.gz", r.bytes);
    same(dir, "c.gz\n256\n", r.name);
  }
}

// Sound files of every format, container and byte order, their chunks,
// cut and open sizes, NaN and infinite samples, and each refusal; and one
// past 4 GiB (sparse, in a directory the harness does not read whole).
TEST_F(crossrun, soundfiles) {
  for (const wav::row& r : wav::table()) {
    dir.put("rec.wav", r.f.bytes());
    same(dir, "rec.wav\n8\n", r.name);
  }
  ASSERT_EQ(mkdir(dir.path("big").c_str(), 0755), 0);
  wav::sparse(dir.path("big/rec.wav"));
  same(dir, "big/rec.wav\n8\n", "past 4 GiB");
}

// AIFF, FLAC and the sound files of other kinds, refused or read as text.
TEST_F(crossrun, othersoundfiles) {
  std::vector<snd::row> rows = snd::others();
  for (const snd::row& r : aif::table()) rows.push_back(r);
  for (const snd::row& r : fl::table()) rows.push_back(r);
  for (const snd::row& r : rows) {
    dir.put("rec.snd", r.bytes);
    same(dir, "rec.snd\n8\n", r.name);
  }
}

// TDMS files of every data type and byte order, their segments and
// metadata, each refusal and fault; and one past 8 GiB (sparse).
TEST_F(crossrun, tdmsfiles) {
  for (const td::row& r : td::table()) {
    dir.put("rec.tdms", r.bytes);
    same(dir, "rec.tdms\n8\n", r.name);
  }
  ASSERT_EQ(mkdir(dir.path("big").c_str(), 0755), 0);
  td::sparse(dir.path("big/rec.tdms"));
  same(dir, "big/rec.tdms\n8\n", "past 8 GiB");
}

// MAT-files of each rule, class and byte order, compressed and not, each
// refusal and fault; and one past 8 GiB (sparse).
TEST_F(crossrun, matfiles) {
  for (const mf::row& r : mf::table()) {
    dir.put("rec.mat", r.bytes);
    same(dir, "rec.mat\n8\n", r.name);
  }
  ASSERT_EQ(mkdir(dir.path("big").c_str(), 0755), 0);
  mf::sparse(dir.path("big/rec.mat"));
  same(dir, "big/rec.mat\n8\n", "past 8 GiB");
}

// Names that are no disk file, and a second name for an output file: each
// refused (on Windows the device names and the file's identity are the
// platform's own), the dialogue asking again until the standard input ends.
TEST_F(crossrun, refusednames) {
  dir.put("sonotrace.out", "");  // no line break to differ in
  ASSERT_EQ(link(dir.path("sonotrace.out").c_str(), dir.path("link.txt").c_str()), 0);
  ASSERT_EQ(std::system(("mkdir '" + dir.path("sub") + "'").c_str()), 0);
  same(dir, "NUL\nnul.txt\nCON\nCOM1\nLPT1.log\nsub\nlink.txt\n", "refused names");
  const runresult r = dir.run("link.txt\n");
  EXPECT_NE(r.console.find("Cannot use an output file as input: link.txt"), std::string::npos);
}

// Names as people type, paste and drop them, from a pipe: blanks,
// parentheses and letters beyond ASCII (UTF-8), quoted both ways, a failing
// one shown as given, and the window on the name's line.
TEST_F(crossrun, namesfromapipe) {
  ASSERT_EQ(std::system(("mkdir '" + dir.path("Test Data") + "'").c_str()), 0);
  const std::string history = "0 1\n1 -3\n2 2\n3 0.5\n";
  const char* const names[] = {"Test Data/run (1).txt", "Messung Prüfstand 2.txt", "Übung.txt",
                               "測定 データ.txt"};
  for (const char* n : names) dir.put(n, history);
  const struct {
    const char *replies, *opened;
  } rows[] = {
      {"'Test Data/run (1).txt'\n2\n", names[0]},
      {"\"Messung Prüfstand 2.txt\" 2\n", names[1]},
      {"Übung.txt\n2\n", names[2]},
      {"\"missing Übung.txt\" Test\" \"Data/\"run (1).txt\"\n2\n", names[0]},
      {"'測定 データ.txt\r\n2\n", names[3]},
  };
  for (const auto& r : rows) {
    same(dir, r.replies, r.replies);
    EXPECT_NE(dir.run(r.replies).console.find(std::string("File: ") + r.opened + " opened."),
              std::string::npos)
        << r.replies;
  }
}

// A console reader that goes away early: the run still ends with status 1,
// not by a signal or a crash (Windows has no SIGPIPE; a failed write there
// must not end the process either).
TEST_F(crossrun, closedpipe) {
  const target& t = thetarget();
  dir.gen("h.txt", "-n 100000 -dt 1e-4 -kind sine -f 50");
  dir.put("in", "h.txt\n2\n");
  std::string run;
  for (const std::string& w : t.emu) run += "'" + w + "' ";
  run += "'" + t.bin + "'";
  dir.put("pipe.sh", "cd '" + dir.dir() + "' && " + run +
                         " < in 2>/dev/null | head -c 100 > /dev/null; exit ${PIPESTATUS[0]}\n");
  // In a session of its own, so that its key wait returns at once.
  const int ws = std::system(("setsid -w bash '" + dir.path("pipe.sh") + "'").c_str());
  ASSERT_TRUE(WIFEXITED(ws));
  EXPECT_EQ(WEXITSTATUS(ws), 1);
}

// The target's program on a pseudo-terminal of its own in the test's
// directory (Wine gives it a console there), and what the terminal shows.
struct terminalrun {
  pid_t pid = -1;
  int master = -1;
  std::string screen;

  explicit terminalrun(const e2e& dir) {
    const target& t = thetarget();
    pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
      if (chdir(dir.dir().c_str()) != 0) _exit(126);
      std::vector<char*> argv;
      for (const std::string& w : t.emu) argv.push_back(const_cast<char*>(w.c_str()));
      argv.push_back(const_cast<char*>(t.bin.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
  }
  ~terminalrun() {
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  // What the terminal shows within ms milliseconds, or until want shows.
  void watch(int ms, const char* want) {
    pollfd p{master, POLLIN, 0};
    char buf[4096];
    ssize_t got;
    while ((!want || screen.find(want) == std::string::npos) && poll(&p, 1, ms) > 0 &&
           (got = read(master, buf, sizeof buf)) > 0)
      screen.append(buf, size_t(got));
  }
  // Types once the prompt has settled (Wine sets the terminal's mode after
  // it shows; how a console redraws its screen is its own affair).
  bool type(const char* prompt, const std::string& keys) {
    watch(60000, prompt);
    watch(1000, nullptr);
    return write(master, keys.data(), keys.size()) == ssize_t(keys.size());
  }
  // The exit status once the process ends within 20 s; -1 otherwise.
  int end() {
    int ws = 0;
    pid_t done = 0;
    for (int j = 0; j < 2000 && done == 0; ++j) {
      watch(10, nullptr);
      done = waitpid(pid, &ws, WNOHANG);
      // Once the program has let go of the terminal (QEMU does so before its
      // process ends), watch returns at once: the wait must still be 20 s.
      if (done == 0) usleep(10000);
    }
    if (done == 0) return -1;
    pid = -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  }
};

// The key wait at a terminal (Wine gives the program a console on it): the
// run waits at "Press any key to exit." until a key comes, and Ctrl-C is
// such a key: the run ends with status 1, not by an interrupt.
TEST_F(crossrun, ctrlcatterminal) {
  dir.gen("h.txt", "-n 100 -dt 1e-3 -kind sine -f 50");
  terminalrun run(dir);
  ASSERT_GE(run.pid, 0);
  ASSERT_TRUE(run.type("Input filename", "h.txt\r8\r"));
  run.watch(60000, "Press any key to exit.");
  run.watch(1000, nullptr);
  EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "did not wait for a key:\n" << run.screen;
  ASSERT_EQ(write(run.master, "\x03", 1), 1);
  EXPECT_EQ(run.end(), 1) << "Ctrl-C did not end the key wait with status 1:\n" << run.screen;
}

// Names as they are typed at a terminal (a console on Windows, whatever its
// code page): quoted, with a blank and letters beyond ASCII. The screen
// shows the name as typed, and the run reads the file.
TEST_F(crossrun, typednameatterminal) {
  dir.gen("Prüfstand 2.txt", "-n 100 -dt 1e-3 -kind sine -f 50");
  const runresult want = dir.run("'Prüfstand 2.txt'\n8\n");
  ASSERT_NE(want.console.find("File: Prüfstand 2.txt opened."), std::string::npos);
  terminalrun run(dir);
  ASSERT_GE(run.pid, 0);
  ASSERT_TRUE(run.type("Input filename", "\"Prüfstand 2.txt\"\r8\r"));
  run.watch(60000, "Press any key to exit.");
  // The console may redraw a line in pieces, moving the cursor in between.
  std::string shown;
  for (size_t j = 0; j < run.screen.size(); ++j) {
    if (run.screen[j] != '\x1b') {
      shown += run.screen[j];
      continue;
    }
    while (++j < run.screen.size() && !std::isalpha((unsigned char)run.screen[j])) {
    }
  }
  EXPECT_NE(shown.find("Prüfstand 2.txt opened."), std::string::npos) << run.screen;
  ASSERT_EQ(write(run.master, "x", 1), 1);
  EXPECT_EQ(run.end(), 1) << run.screen;
  size_t bad = 0;
  const std::string got =
      thetarget().crlf ? tolf(dir.get("sonotracea.out"), bad) : dir.get("sonotracea.out");
  EXPECT_EQ(got, want.outputs.at("sonotracea.out"));
}

// Delimited and header-led histories: the target's run on each is the
// native run on the same numbers blank-separated, as a plain file, inside
// gzip and in UTF-16; and a long sweep with semicolons and decimal commas,
// so that the target's block ends fall inside its lines.
void sameas(const std::string& bytes, const std::string& blank, const std::string& replies,
            const std::string& what) {
  const target& t = thetarget();
  e2e a, b;
  a.put("h.txt", bytes);
  b.put("h.txt", blank);
  const runresult want = b.run(replies, 600);
  const runresult got = a.run(replies, 600, t.bin.c_str(), t.emu);
  EXPECT_EQ(got.status, want.status) << what;
  size_t bad = 0;
  EXPECT_EQ(t.crlf ? tolf(got.console, bad) : got.console, want.console) << what;
  ASSERT_EQ(got.outputs.size(), want.outputs.size()) << what;
  for (const auto& [name, file] : want.outputs)
    EXPECT_EQ(t.crlf ? tolf(got.outputs.at(name), bad) : got.outputs.at(name), file)
        << what << ": " << name;
  EXPECT_EQ(bad, 0u) << what << ": line breaks that are not CR LF";
}

TEST_F(crossrun, layouts) {
  for (const layouts::row& r : layouts::rows()) {
    sameas(r.text, r.same, "h.txt\n4\n", r.name);
    sameas(gz::member(r.text), r.same, "h.txt\n4\n", std::string(r.name) + ", gzip");
    if (layouts::narrows(r.text))
      sameas(gz::utf16(r.text, true), r.same, "h.txt\n4\n", std::string(r.name) + ", UTF-16");
  }
  dir.gen("h.txt", "-n 200000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.3 -seed 5");
  const std::string h = dir.get("h.txt");
  std::string eu = "Zeit;Wert\r\n";
  for (char c : h)
    eu += c == '.'                ? std::string(",")
          : c == '\n'             ? std::string("\r\n")
          : c == ' ' || c == '\t' ? std::string(";")
                                  : std::string(1, c);
  sameas(eu, h, "h.txt\n1024\n", "a long sweep, semicolons and decimal commas");
}

}  // namespace
