// SPDX-License-Identifier: MIT
// The program at a real terminal: a pseudo-terminal whose slave is the
// child's controlling terminal, its standard input and output. The replies
// are typed at the prompts, as a person would; at each key wait the test
// checks the terminal mode, sends one key and a spare byte, and then checks
// that the program ended with status 1, echoed nothing, took exactly one
// byte and left the terminal settings as it found them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using clk = std::chrono::steady_clock;

// Console text as the terminal shows it: each line break becomes CR LF.
std::string onscreen(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

struct step {
  std::string waitfor;  // the screen ends with this (as the program writes it)
  std::string typed;    // then these bytes are typed
};

struct ttyrun {
  std::string screen;  // everything the terminal showed
  int status = -1;     // exit status, -1 if the program did not exit
  std::string left;    // typed bytes the program did not take
};

// Reads from the master until the screen ends with want, or the deadline.
bool readuntil(int master, std::string& screen, const std::string& want, clk::time_point until) {
  while (screen.size() < want.size() ||
         screen.compare(screen.size() - want.size(), want.size(), want) != 0) {
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(until - clk::now()).count());
    if (ms <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) continue;
    char buf[4096];
    ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) return false;
    screen.append(buf, size_t(got));
  }
  return true;
}

// Adds to the screen whatever the terminal shows within ms milliseconds.
void drain(int master, std::string& screen, int ms) {
  pollfd p{master, POLLIN, 0};
  char buf[4096];
  ssize_t got;
  while (poll(&p, 1, ms) > 0 && (got = read(master, buf, sizeof buf)) > 0)
    screen.append(buf, size_t(got));
}

// Runs sonotrace (or bin) in dir on a new pseudo-terminal: the steps before
// the key wait, then the key wait, where key and one spare byte are typed.
// With outfile, standard output goes to that file instead of the terminal.
ttyrun runonterminal(const std::string& dir, const std::vector<step>& steps, char key,
                     const char* bin = SONOTRACE_BIN, const char* outfile = nullptr) {
  ttyrun r;
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty";
    return r;
  }
  // Settings a terminal may have that no default gives, so that a program
  // which restored some default in place of what it found would show.
  termios set;
  tcgetattr(slave, &set);
  set.c_cc[VERASE] = 0x08;
  set.c_cc[VKILL] = 0x15;
  set.c_cc[VMIN] = 3;
  set.c_lflag &= ~ECHOCTL;
  set.c_iflag |= IUTF8;
  tcsetattr(slave, TCSANOW, &set);
  termios before;
  tcgetattr(slave, &before);

  pid_t pid = fork();
  if (pid == 0) {
    // New session with the slave as controlling terminal and stdio.
    close(master);
    if (login_tty(slave) != 0 || chdir(dir.c_str()) != 0) _exit(126);
    if (outfile) {
      int out = open(outfile, O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0) _exit(126);
      close(out);
    }
    execl(bin, "sonotrace", (char*)nullptr);
    _exit(127);
  }
  auto until = clk::now() + std::chrono::seconds(20);
  bool ok = true;
  for (const step& s : steps) {
    ok = readuntil(master, r.screen, onscreen(s.waitfor), until);
    if (!ok) {
      ADD_FAILURE() << "no " << testing::PrintToString(s.waitfor) << " on the screen";
      break;
    }
    if (!s.typed.empty() &&
        write(master, s.typed.data(), s.typed.size()) != ssize_t(s.typed.size()))
      ADD_FAILURE() << "write";
  }

  if (ok) {
    // The key wait: once the terminal is in its reading mode, the program
    // must be waiting (not ended) before the key is typed.
    termios during;
    do {
      tcgetattr(slave, &during);
      if (!(during.c_lflag & ICANON)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (clk::now() < until);
    EXPECT_FALSE(during.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) << "not one key without echo";
    EXPECT_FALSE(during.c_iflag & IXON) << "Ctrl-S would stop the terminal";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int ws;
    EXPECT_EQ(waitpid(pid, &ws, WNOHANG), 0) << "ended without waiting for a key";
    const char typed[2] = {key, 'y'};
    if (write(master, typed, 2) != 2) ADD_FAILURE() << "write";
  }

  int ws = 0;
  pid_t w = 0;
  while ((w = waitpid(pid, &ws, WNOHANG)) == 0 && clk::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (w != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &ws, 0);
    ADD_FAILURE() << "still running after the key";
  } else if (WIFEXITED(ws)) {
    r.status = WEXITSTATUS(ws);
  } else {
    ADD_FAILURE() << "ended by signal " << WTERMSIG(ws);
  }

  // Whatever the terminal shows after the exit (an echo) joins the screen.
  drain(master, r.screen, 200);

  termios after;
  tcgetattr(slave, &after);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetispeed(&after), cfgetispeed(&before));
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  for (int i = 0; i < NCCS; ++i) EXPECT_EQ(after.c_cc[i], before.c_cc[i]) << "c_cc[" << i << "]";

  // What is left to read on the terminal: only the spare byte.
  termios drain = after;
  drain.c_lflag &= ~(ICANON | ECHO);
  drain.c_cc[VMIN] = 0;
  drain.c_cc[VTIME] = 0;
  tcsetattr(slave, TCSANOW, &drain);
  char buf[64];
  ssize_t got = read(slave, buf, sizeof buf);
  if (got > 0) r.left.assign(buf, size_t(got));
  close(slave);
  close(master);
  return r;
}

const std::string again = "\n Please enter the input filename: \n";

struct keycase {
  const char* what;
  std::string history;
  std::vector<step> steps;  // after the banner
  std::string rest;         // the console after the typed name, up to the key wait
};

TEST(Terminal, KeyWaits) {
  e2e ref;  // the same run with a pipe for the console, for the transcript
  ref.put("h.txt", "0 1\n1 2\n2 3\n3 4\n");
  runresult piped = ref.run("h.txt\n2\n");
  std::string run =
      piped.console.substr(std::string(text::banner).size() + text::opened("h.txt").size());
  size_t cut = run.find(text::prompt) + std::string(text::prompt).size();
  const std::string stats = run.substr(0, cut), segments = run.substr(cut);

  const std::string stepstop =
      "\n dtmax =        2    dtmin =        1 \n"
      "\n srmax =        1    srmin =      0.5 \n"
      "\n Time Step Error:   \n The time step must be constant. \n"
      "\n Press any key to exit \n";
  const std::string orderstop =
      "\n Time error.  Time values must ascend.\n Press any key to exit \n";

  const std::vector<keycase> cases = {
      {"end-of-run report",
       "0 1\n1 2\n2 3\n3 4\n",
       {{text::opened("h.txt") + stats, "2\n"}, {segments, ""}},
       text::opened("h.txt") + stats + "2\n" + segments},
      {"time-order stop",
       "0 1\n1 2\n0.5 3\n",
       {{text::opened("h.txt") + orderstop, ""}},
       text::opened("h.txt") + orderstop},
      {"time-step stop",
       "0 1\n1 2\n3 3\n",
       {{text::opened("h.txt") + stepstop, ""}},
       text::opened("h.txt") + stepstop},
  };
  for (const keycase& c : cases) {
    for (char key : {'x', '\x03'}) {
      SCOPED_TRACE(std::string(c.what) + (key == 'x' ? ", key x" : ", key Ctrl-C"));
      e2e t;
      t.put("h.txt", c.history);
      // A name that fails first: the retry prompt at a terminal too.
      std::vector<step> steps = {{text::banner, "nofile.txt\n"},
                                 {"\n Failed to open file: nofile.txt \n" + again, "h.txt\n"}};
      steps.insert(steps.end(), c.steps.begin(), c.steps.end());
      ttyrun r = runonterminal(t.dir(), steps, key);
      EXPECT_EQ(r.status, 1);
      // Typed replies are echoed where they were typed; the key is not.
      EXPECT_EQ(r.screen,
                onscreen(std::string(text::banner) + "nofile.txt\n" +
                         "\n Failed to open file: nofile.txt \n" + again + "h.txt\n" + c.rest));
      EXPECT_EQ(r.left, "y") << "the key wait took other than exactly one byte";
    }
  }
}

// What a terminal shows after these bytes, scrolled-off lines included:
// printable bytes overwrite the cell under the cursor, CR and BS move it,
// LF goes down a line, a tab to the next multiple of 8; trailing blanks of a
// line do not show.
std::string rendered(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t row = 0, col = 0;
  for (char c : bytes) {
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      if (++row == lines.size()) lines.emplace_back();
    } else if (c == '\b') {
      col -= col > 0;
    } else if (c == '\t') {
      col = (col / 8 + 1) * 8;
    } else {
      std::string& l = lines[row];
      if (l.size() <= col) l.resize(col + 1, ' ');
      l[col++] = c;
    }
  }
  std::string r;
  for (std::string& l : lines) {
    l.erase(l.find_last_not_of(' ') + 1);
    r += l + "\n";
  }
  return r;
}

// A test build shows the progress line from the first block of a pass on.
// The statistics pass over a history of 14 blocks shows it; the segment pass
// shows it at a window of 4096, but not at 16, where one block's segment
// lines overflow the console buffer. Either way the line must leave the
// screen exactly as without it.
TEST(Terminal, ProgressLineLeavesTheTranscript) {
  e2e ref;
  ref.gen("h.txt", "-n 700000 -dt 0.001 -kind sweep -f 20 -f2 200 -a 2 -noise 0.2 -seed 3");
  std::string console;  // at a window of 4096, for the runs below
  for (const char* window : {"4096", "16"}) {
    SCOPED_TRACE(std::string("window ") + window);
    const std::string replies = std::string("h.txt\n") + window + "\n";
    runresult piped = ref.run(replies);
    ASSERT_EQ(piped.status, 1);
    if (console.empty()) console = piped.console;
    const size_t banner = std::string(text::banner).size();
    const size_t prompt = piped.console.find(text::prompt) + std::string(text::prompt).size();
    const std::string stats = piped.console.substr(banner, prompt - banner);
    const std::string segments = piped.console.substr(prompt);

    e2e t;
    t.put("h.txt", ref.get("h.txt"));
    const std::string typed = std::string(window) + "\n";
    ttyrun r = runonterminal(t.dir(),
                             {{text::banner, "h.txt\n"}, {text::prompt, typed}, {text::finish, ""}},
                             'x', SONOTRACEPROG_BIN);
    EXPECT_EQ(r.status, 1);
    const size_t at = r.screen.find(onscreen(text::prompt) + onscreen(typed));
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(r.screen.rfind(" % at ", at), std::string::npos) << "no line in the statistics pass";
    EXPECT_EQ(r.screen.find(" % at ", at) != std::string::npos, std::string(window) == "4096")
        << "the segment pass";
    EXPECT_EQ(rendered(r.screen),
              rendered(onscreen(std::string(text::banner) + "h.txt\n" + stats + typed + segments)));
    EXPECT_EQ(t.get("sonotracea.out"), piped.outputs["sonotracea.out"]);
  }
  const std::string replies = "h.txt\n4096\n";

  // Standard output to a file, standard error still the terminal: the file
  // gets the transcript's bytes, and the terminal ends up showing only the
  // typed replies.
  {
    e2e t;
    t.put("h.txt", ref.get("h.txt"));
    ttyrun r = runonterminal(t.dir(), {{"", replies}}, 'x', SONOTRACEPROG_BIN, "console");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.screen.find(" % at "), std::string::npos) << "no line";
    EXPECT_EQ(rendered(r.screen), rendered(onscreen(replies)));
    EXPECT_EQ(t.get("console"), console);
  }

  // Standard error not a terminal: nothing is written to it.
  {
    e2e t;
    t.put("h.txt", ref.get("h.txt"));
    t.put("replies", replies);
    std::string cmd =
        "cd '" + t.dir() + "' && setsid " SONOTRACEPROG_BIN " <replies >console 2>errors";
    EXPECT_NE(std::system(cmd.c_str()), -1);
    EXPECT_EQ(t.get("console"), console);
    EXPECT_EQ(t.get("errors"), "");
  }
}

}  // namespace
