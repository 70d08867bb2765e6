// SPDX-License-Identifier: MIT
#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

// Reads in binary, so line ends and zero bytes stay as they are. A file that cannot be opened
// gives "", the same as an empty one; a caller that must tell them apart has to check for the file
// itself.
std::string slurp(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {

// The names the program may write, which inputs() leaves out. The loop in once() that collects the
// outputs repeats this list, so a new output has to be added in both places.
bool isoutput(const std::string& n) {
  return n == "sonotrace.out" || n == "sonotracea.out" || n == "ffta.out";
}

// The time is kept beside the bytes so that a file rewritten with the same content is noticed too.
struct snapshot {
  std::string bytes;
  timespec mtime;
};

// Takes the regular files that a run must leave alone, keyed by name; a directory that cannot be
// opened gives an empty map.
std::map<std::string, snapshot> inputs(const std::string& dir) {
  std::map<std::string, snapshot> m;
  DIR* d = opendir(dir.c_str());
  if (!d) return m;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    std::string p = dir + "/" + n;
    struct stat st;
    // lstat does not follow links, so links, pipes and directories are all skipped. Reading a pipe
    // here would block the test program itself.
    if (isoutput(n) || n == ".stdin" || n == ".stdout" || lstat(p.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    m[n] = {slurp(p), st.st_mtim};
  }
  closedir(d);
  return m;
}

}  // namespace

// dir_ is read from own_, so own_ has to be declared before it: members are initialised in the
// order of their declaration.
e2e::e2e() : own_("e2e"), dir_(own_.path().string()) {}

// Replaces an existing file. The stream closes on return, so the bytes are in place before a child
// is started.
void e2e::put(const std::string& name, const std::string& bytes) const {
  std::ofstream f(path(name), std::ios::binary);
  f << bytes;
}

std::string e2e::get(const std::string& name) const {
  return slurp(path(name));
}

// args goes to the shell as it is and is split into words there, while the path is in single
// quotes and so must not contain one. A failed ASSERT leaves only this function, not the test that
// called it.
void e2e::gen(const std::string& name, const std::string& args) const {
  std::string cmd = std::string(SONOGEN_BIN) + " " + args + " > '" + path(name) + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The program's first act is its banner: an emulated run that ends with
// status 1 having written no byte at all was never started by the emulator
// (Wine, now and then, loses a new process's connection to its server); it
// runs once more. A run of the program itself is never repeated.
runresult e2e::run(const std::string& stdinbytes, int timeoutsec, const char* bin,
                   const std::vector<std::string>& emu) const {
  runresult r = once(stdinbytes, timeoutsec, bin, emu);
  // All four conditions must hold. Outputs left by an earlier run in the same directory are
  // collected as well, so they rule out the second try.
  if (!emu.empty() && r.status == 1 && r.console.empty() && r.outputs.empty())
    r = once(stdinbytes, timeoutsec, bin, emu);
  return r;
}

// One run: write the replies, note the inputs, start the child in the directory, wait for it, then
// collect console, outputs and status. After a timeout or a signal the status keeps its initial
// value and a test failure is recorded.
runresult e2e::once(const std::string& stdinbytes, int timeoutsec, const char* bin,
                    const std::vector<std::string>& emu) const {
  put(".stdin", stdinbytes);
  // The pointers refer to the strings of emu and to bin, which outlive the call, so nothing is
  // copied. The list is built before the fork, which leaves the child little to do before exec.
  std::vector<char*> argv;
  for (const std::string& a : emu) argv.push_back(const_cast<char*>(a.c_str()));
  // A native run gets the plain program name as argv[0]. Under an emulator this entry is the
  // argument that tells it which file to load, so it must be the path.
  argv.push_back(const_cast<char*>(emu.empty() ? "sonotrace" : bin));
  argv.push_back(nullptr);
  auto before = inputs(dir_);
  runresult r;
  pid_t pid = fork();
  if (pid == 0) {
    // A new session has no controlling terminal, so a wait for a key in the child cannot reach the
    // tester's keyboard through /dev/tty.
    setsid();
    if (chdir(dir_.c_str()) != 0) _exit(126);
    int in = open(".stdin", O_RDONLY);
    // Only standard output is redirected; what the child writes to standard error stays out of
    // r.console.
    int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    close(in);
    close(out);
    // The child has already changed directory, so a relative path would be looked up inside the
    // test's directory. An emulator given by bare name is found through PATH.
    if (emu.empty())
      execv(bin, argv.data());
    else
      execvp(argv[0], argv.data());
    _exit(127);
  }
  int ws = 0;
  bool done = false;
  // One poll each 10 ms, 100 to the second: a limit of 5 s allows 500 polls. WNOHANG keeps the
  // wait from blocking, so the limit can take effect.
  for (int i = 0; i < timeoutsec * 100; ++i) {
    pid_t w = waitpid(pid, &ws, WNOHANG);
    if (w == pid) {
      done = true;
      break;
    }
    usleep(10000);
  }
  if (!done) {
    kill(pid, SIGKILL);
    // Waits for the killed child to be gone, so that it is reaped and no longer writes to the
    // files read below.
    waitpid(pid, &ws, 0);
    ADD_FAILURE() << "sonotrace did not end within " << timeoutsec << " s";
  } else if (WIFEXITED(ws)) {
    r.status = WEXITSTATUS(ws);
  } else {
    ADD_FAILURE() << "sonotrace ended by signal " << WTERMSIG(ws);
  }
  r.console = get(".stdout");
  // An output that was not created gets no entry, while an empty one has the entry "".
  // RefusedNames depends on that difference.
  for (const char* n : {"sonotrace.out", "sonotracea.out", "ffta.out"}) {
    struct stat st;  // only regular files: a test may link an output to a device
    if (lstat(path(n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) r.outputs[n] = get(n);
  }
  auto after = inputs(dir_);
  // Goes through the files from before the run, so new files are not reported. The checks do not
  // stop at the first failure; the fatal ASSERT forms could not be used here, as they need a
  // function returning void.
  for (auto& [name, snap] : before) {
    auto it = after.find(name);
    if (it == after.end()) {
      ADD_FAILURE() << "input " << name << " disappeared";
      continue;
    }
    EXPECT_EQ(it->second.bytes, snap.bytes) << "input " << name << " changed";
    EXPECT_TRUE(it->second.mtime.tv_sec == snap.mtime.tv_sec &&
                it->second.mtime.tv_nsec == snap.mtime.tv_nsec)
        << "input " << name << " modification time changed";
  }
  return r;
}

namespace text {
// A plain pointer to a literal is ready before any dynamic initialiser runs, so other test files
// may use it, and opened(), to build their own global strings. The std::string constants further
// down do not have this property: use them from inside tests only.
const char* const banner =
    "\n  Sonotrace  - version 1.0, May 8, 2007 "
    "\n  by the Sonotrace developers "
    "\n  Email:  not published \n"
    "\n This program calculates the peak frequency vs time of a time history. \n"
    "\n The Fast Fourier transform method is used. "
    "\n The input file must contain two columns: \n"
    " time(sec)  amplitude(units)    \n"
    " \n An error message will occur if the file does not exist.\n"
    " Input filename \n";

std::string opened(const std::string& name) {
  return "\n File: " + name +
         " opened. \n\n"
         " File[1]: sonotrace.out opened. \n"
         " File[2]: sonotracea.out opened. \n"
         " File[3]: ffta.out opened. \n";
}

const char* const finish =
    "\n\n Output Files \n"
    "\n sonotrace.out \n"
    "\n The format is:  Time(sec) & Freq(Hz) \n "
    "\n sonotracea.out \n"
    "\n The format is:  Time(sec) & Freq(Hz) & Peak(unit)  \n"
    "\n ffta.out \n"
    "\n The format is:  Freq(Hz) & Peak(unit)  \n"
    "\n\n Please call the output files into your own plotting program."
    "\n Press any key to exit.";

const char* const table_header = "\n Windows size    Dur(sec)  delta f(Hz) \n";
const char* const prompt = "\n Enter window size integer from the above table.\n";

// The table for a step of 1 s. The duration is size times step and delta f is its inverse: 4 gives
// 4 s and 0.25 Hz. Values show four significant digits, so 16384 turns into 1.638e+04 and 1/64 =
// 0.015625 into 0.01562.
const std::string table1s = std::string(table_header) +
                            " 2 \t        2 \t      0.5 \n"
                            " 4 \t        4 \t     0.25 \n"
                            " 8 \t        8 \t    0.125 \n"
                            " 16 \t       16 \t   0.0625 \n"
                            " 32 \t       32 \t  0.03125 \n"
                            " 64 \t       64 \t  0.01562 \n"
                            " 128 \t      128 \t 0.007812 \n"
                            " 256 \t      256 \t 0.003906 \n"
                            " 512 \t      512 \t 0.001953 \n"
                            " 1024 \t     1024 \t 0.0009766 \n"
                            " 2048 \t     2048 \t 0.0004883 \n"
                            " 4096 \t     4096 \t 0.0002441 \n"
                            " 8192 \t     8192 \t 0.0001221 \n"
                            " 16384 \t 1.638e+04 \t 6.104e-05 \n"
                            " 32768 \t 3.277e+04 \t 3.052e-05 \n"
                            " 65536 \t 6.554e+04 \t 1.526e-05 \n"
                            " 131072 \t 1.311e+05 \t 7.629e-06 \n"
                            " 262144 \t 2.621e+05 \t 3.815e-06 \n";

// The same sizes for a step of 0.001 s: durations are a thousandth of those above and delta f a
// thousand times as large, so 2 gives 0.002 s and 500 Hz.
const std::string table1ms = std::string(table_header) +
                             " 2 \t    0.002 \t      500 \n"
                             " 4 \t    0.004 \t      250 \n"
                             " 8 \t    0.008 \t      125 \n"
                             " 16 \t    0.016 \t     62.5 \n"
                             " 32 \t    0.032 \t    31.25 \n"
                             " 64 \t    0.064 \t    15.62 \n"
                             " 128 \t    0.128 \t    7.812 \n"
                             " 256 \t    0.256 \t    3.906 \n"
                             " 512 \t    0.512 \t    1.953 \n"
                             " 1024 \t    1.024 \t   0.9766 \n"
                             " 2048 \t    2.048 \t   0.4883 \n"
                             " 4096 \t    4.096 \t   0.2441 \n"
                             " 8192 \t    8.192 \t   0.1221 \n"
                             " 16384 \t    16.38 \t  0.06104 \n"
                             " 32768 \t    32.77 \t  0.03052 \n"
                             " 65536 \t    65.54 \t  0.01526 \n"
                             " 131072 \t    131.1 \t 0.007629 \n"
                             " 262144 \t    262.1 \t 0.003815 \n";

// With no records there is no step to measure, so dtmax is expected below dtmin. The text ends at
// the error line: no table, window prompt or file list follows.
const std::string emptystop =
    "\n dtmax =   -1e+90    dtmin =    1e+90 \n"
    "\n srmax =    1e-90    srmin =   -1e-90 \n"
    "\n n= 0 \n tmax=          0 sec \n"
    "\n error \n";
}  // namespace text

// Checks that file is read as the same records as text. Both are stored under one name, since the
// console repeats it, and in separate directories, so that neither run sees the other's outputs.
void same(const std::string& name, const std::string& text, const std::string& file,
          const std::string& window, const std::string& what) {
  SCOPED_TRACE(what);
  e2e a, b;
  a.put(name, text);
  b.put(name, file);
  const runresult want = a.run(name + "\n" + window + "\n");
  const runresult got = b.run(name + "\n" + window + "\n");
  EXPECT_EQ(got.status, 1);
  EXPECT_EQ(got.console, want.console);
  EXPECT_EQ(got.outputs, want.outputs);
}
