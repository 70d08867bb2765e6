// SPDX-License-Identifier: MIT
// The platform contract on the system it is built for (run under each
// target's emulator): which names open as the input, the refusal of a
// second name for an output file, the input past 4 GiB (its size and the
// reading of its bytes there), whether standard error is a terminal, and
// the target's own zlib, and the processors the process may run on.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "input/records/records.h"
#include "record.h"
#include "state/runstate.h"
#include "tempdir.h"

#ifdef _WIN32
#include <windows.h>
#elif defined(__linux__)
#include <sched.h>
#endif
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace fs = std::filesystem;

namespace {

const char* const outs[3] = {"sonotrace.out", "sonotracea.out", "ffta.out"};

// A fresh directory, made the current one for the test's lifetime (the
// output names are bare, as the program uses them).
class platform : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = fs::current_path();
    fs::current_path(dir_.path());
  }
  void TearDown() override {
    if (rs.infile) std::fclose(rs.infile);
    rs.infile = nullptr;
    fs::current_path(before_);
  }
  static void put(const fs::path& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // A name given as UTF-8 bytes, as the file system takes it.
  static fs::path utf8(const std::string& name) {
    return fs::path(std::u8string(name.begin(), name.end()));
  }
  static openresult open(const char* name) {
    if (rs.infile) std::fclose(rs.infile);
    rs.infile = nullptr;
    std::snprintf(rs.names[0], sizeof rs.names[0], "%s", name);
    return openinput(outs, 3);
  }
  fs::path before_;
  tempdir dir_{"platform"};
};

// The input is read in binary mode: CR LF reaches the reader as it stands.
TEST_F(platform, opensaregularfilebinary) {
  put("h.txt", "0 1\r\n1 2\r\n");
  ASSERT_EQ(open("h.txt"), opened);
  ASSERT_NE(rs.infile, nullptr);
  char buf[32];
  const size_t n = std::fread(buf, 1, sizeof buf, rs.infile);
  EXPECT_EQ(std::string(buf, n), "0 1\r\n1 2\r\n");
  EXPECT_EQ(insize(), 10);
}

TEST_F(platform, refuseswhatisnodiskfile) {
  fs::create_directory("sub");
  for (const char* name : {"missing.txt", "sub", "."}) {
    EXPECT_EQ(open(name), failed) << name;
    EXPECT_EQ(rs.infile, nullptr) << name;
  }
}

// The device names of both systems; on the other system they are missing
// files, refused all the same, and none of them may block.
TEST_F(platform, refusesdevices) {
  for (const char* name : {"NUL", "nul.txt", "CON", "con", "COM1", "LPT1.log", "AUX", "PRN.x",
                           "CONIN$", "/dev/null", "/dev/tty", "/dev/zero"}) {
    EXPECT_EQ(open(name), failed) << name;
    EXPECT_EQ(rs.infile, nullptr) << name;
  }
}

// The same file under its own name or another: refused while an output file
// of that identity exists, taken once none does.
TEST_F(platform, refusesanoutputfile) {
  put("ffta.out", "0 1\n");
  fs::create_hard_link("ffta.out", "link.txt");
  EXPECT_EQ(open("ffta.out"), isoutput);
  EXPECT_EQ(open("link.txt"), isoutput);
  EXPECT_EQ(rs.infile, nullptr);
  put("other.txt", "0 1\n");
  EXPECT_EQ(open("other.txt"), opened);
  fs::remove("ffta.out");
  EXPECT_EQ(open("link.txt"), opened);
}

// Names with blanks, parentheses and letters of any script, given as
// UTF-8, open on every system (on Windows through the wide-character API).
TEST_F(platform, opensutf8names) {
  for (const char* name : {"Messung Prüfstand 2.txt", "run (1).txt", "Übung.txt", "測定.txt",
                           "Ελληνικά.txt", "emoji 🎵.txt"}) {
    put(utf8(name), "0 1\n");
    EXPECT_EQ(open(name), opened) << name;
    EXPECT_EQ(insize(), 4) << name;
  }
}

// A name whose full path is longer than Windows' old limit of 260
// characters, given relative to the current directory.
TEST_F(platform, openslongfullpaths) {
  std::string name;
  for (int k = 0; k < 4; ++k) name += std::string(60, char('a' + k)) + "/";
  name += "Prüfstand.txt";
  std::error_code ec;
  fs::create_directories(utf8(name).parent_path(), ec);
  ASSERT_FALSE(ec) << ec.message();
  put(utf8(name), "0 1\n");
  ASSERT_GT(fs::absolute(utf8(name)).u8string().size(), 260u);
  EXPECT_EQ(open(name.c_str()), opened);
}

#ifdef _WIN32
// A name whose bytes are not UTF-8 is read in the ANSI code page, as an
// answers file saved by an older editor holds it.
TEST_F(platform, opensansinames) {
  const char name[] =
      "\xdc"
      "bung.txt";
  wchar_t wide[32];
  const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 32);
  ASSERT_GT(n, 1);
  put(fs::path(wide), "0 1\n");
  EXPECT_EQ(open(name), opened);
}

// Windows' superscript device names are devices too.
TEST_F(platform, refusessuperscriptdevices) {
  for (const char* name : {"COM\u00b9", "lpt\u00b2.txt", "COM\u00b3"}) {
    put(utf8(name), "");
    EXPECT_EQ(open(name), failed) << name;
  }
}
#endif

// A sparse file of 5 GiB: its size must not wrap at 4 GiB.
TEST_F(platform, sizepast4gib) {
  put("big.txt", "");
  const std::uintmax_t big = (std::uintmax_t(5) << 30) + 3;
  std::error_code ec;
  fs::resize_file("big.txt", big, ec);
  if (ec) GTEST_SKIP() << "no 5 GiB file here: " << ec.message();
  ASSERT_EQ(open("big.txt"), opened);
  EXPECT_EQ(insize(), (long long)big);
  std::fclose(rs.infile);
  rs.infile = nullptr;
  EXPECT_EQ(insize(), -1);
}

// Moves the program's stream to a 64-bit offset, as a reader that has read
// that far would have it.
bool seek64(std::FILE* f, long long off) {
#ifdef _WIN32
  return _fseeki64(f, off, SEEK_SET) == 0;
#else
  return fseeko(f, off_t(off), SEEK_SET) == 0;
#endif
}

// A history past 2^32 bytes, its first number across that offset, behind
// a sparse hole. The hole reads as NUL bytes, so the test moves the stream
// over it, as 4 GiB of text read before would have: the file opens, its
// size is whole, the reader reads the numbers there and a rewind brings it
// back to the start, whose one line gives a time alone. On 32-bit Linux each of these needs
// 64-bit offsets (without them the open alone fails).
TEST_F(platform, readspast4gib) {
  const long long at = (1LL << 32) - 3;  // "12.5" ends past 2^32
  const std::string history = "12.5 -1\n13.5 2e-3\n14.5 7\n";
  put("big.txt", "7;x\n");
  std::error_code ec;
  fs::resize_file("big.txt", std::uintmax_t(at), ec);
  if (ec) GTEST_SKIP() << "no 4 GiB file here: " << ec.message();
  std::ofstream("big.txt", std::ios::binary | std::ios::app) << history;
  ASSERT_EQ(fs::file_size("big.txt"), std::uintmax_t(at) + history.size());

  ASSERT_EQ(open("big.txt"), opened);
  EXPECT_EQ(insize(), at + (long long)history.size());
  rdrewind();
  ASSERT_TRUE(seek64(rs.infile, at));
  double t = 0, a = 0;
  const double want[][2] = {{12.5, -1}, {13.5, 2e-3}, {14.5, 7}};
  for (const auto& w : want) {
    ASSERT_EQ(rec(t, a), 2);
    EXPECT_EQ(t, w[0]);
    EXPECT_EQ(a, w[1]);
  }
  EXPECT_EQ(rec(t, a), 0);
  // Back at the start: a time alone ends the history before the hole.
  rdrewind();
  EXPECT_EQ(rec(t, a), 1);
  EXPECT_EQ(t, 7);
  EXPECT_EQ(rec(t, a), 0);
}

// The scratch file lives in the temporary directory named by the
// environment (TMPDIR; on Windows TMP) and holds what is written at any
// byte, from its end back; no name is left there once it is closed (and on
// Linux none is seen while it is open). Where that directory is missing or
// is a file, none is made.
// Names dir the temporary directory while it lives, then the one before.
class tmpdirto {
 public:
  explicit tmpdirto(const fs::path& dir) {
#ifdef _WIN32
    wchar_t w[32768];
    const DWORD n = GetEnvironmentVariableW(L"TMP", w, 32768);
    had_ = n > 0 && n < 32768;
    if (had_) was_ = w;
    SetEnvironmentVariableW(L"TMP", (dir.wstring() + L"\\").c_str());
#else
    const char* w = std::getenv("TMPDIR");
    had_ = w != nullptr;
    if (had_) was_ = w;
    setenv("TMPDIR", dir.string().c_str(), 1);
#endif
  }
  ~tmpdirto() {
#ifdef _WIN32
    SetEnvironmentVariableW(L"TMP", had_ ? was_.c_str() : nullptr);
#else
    if (had_)
      setenv("TMPDIR", was_.c_str(), 1);
    else
      unsetenv("TMPDIR");
#endif
  }

 private:
  bool had_;
#ifdef _WIN32
  std::wstring was_;
#else
  std::string was_;
#endif
};

bool empty(const fs::path& dir) {
  return fs::directory_iterator(dir) == fs::directory_iterator();
}

TEST_F(platform, scratchfileleavesnothing) {
  const std::string b = "bcd";
  const fs::path dir = dir_.path() / "tmp";
  fs::create_directory(dir);
  {
    const tmpdirto to(dir);
    ASSERT_TRUE(tmpopen(0));
#ifdef __linux__
    EXPECT_TRUE(empty(dir));
#endif
    const std::string a(70000, 'a');
    ASSERT_TRUE(tmpwriteat(0, 100000, b.data(), b.size()));
    ASSERT_TRUE(tmpwriteat(0, 5, a.data(), a.size()));
    std::string got(100010, '\0');
    EXPECT_EQ(tmpreadat(0, 0, got.data(), got.size()), 100003u);  // fewer at its end
    EXPECT_EQ(got.substr(5, a.size()), a);
    EXPECT_EQ(got.substr(100000, 3), b);
    EXPECT_EQ(got[70005], '\0');  // a hole reads as zeros
    ASSERT_TRUE(tmpopen(1));      // a second beside it
    ASSERT_TRUE(tmpwriteat(1, 0, b.data(), b.size()));
    EXPECT_EQ(tmpreadat(0, 100000, got.data(), 3), 3u);
    ASSERT_TRUE(tmpopen(0));  // the slot's next closes the one before
    EXPECT_EQ(tmpreadat(0, 0, got.data(), 10), 0u);
    EXPECT_EQ(tmpreadat(1, 0, got.data(), 10), 3u);
    tmpclose(0);
    tmpclose(1);
    EXPECT_TRUE(empty(dir));
    EXPECT_FALSE(tmpwriteat(0, 0, b.data(), b.size()));  // closed
  }
  {
    const tmpdirto to(dir / "missing");
    EXPECT_FALSE(tmpopen(0));
  }
  put("afile", "x");
  const tmpdirto to(dir_.path() / "afile");
  EXPECT_FALSE(tmpopen(0));
  EXPECT_FALSE(tmpwriteat(0, 0, b.data(), b.size()));
}

#ifndef _WIN32
// Past a file-size limit the scratch file's writes fail, and the process
// goes on (the limit's signal would end it).
// The child's part: true where the writes past the limit failed.
bool pastlimit() {
  const rlimit lim{4096, 4096};
  setrlimit(RLIMIT_FSIZE, &lim);
  const std::string a(3000, 'a');
  return tmpopen(0) && tmpwriteat(0, 0, a.data(), a.size()) &&
         !tmpwriteat(0, 3000, a.data(), a.size()) && !tmpwriteat(0, 8192, a.data(), 10);
}

TEST_F(platform, scratchfilepastasizelimit) {
  const tmpdirto to(dir_.path());
  EXPECT_EXIT(std::_Exit(pastlimit() ? 7 : 1), ::testing::ExitedWithCode(7), "");
}
#endif

// The target's zlib is the one linked (the cross builds name it in their
// toolchain files): its version is the header's, and it round-trips.
TEST(platformzlib, libraryofthetarget) {
  EXPECT_STREQ(zlibVersion(), ZLIB_VERSION);
  const char text[] = "0 1\n1 2\n2 3\n";
  Bytef packed[64], back[64];
  uLongf plen = sizeof packed, blen = sizeof back;
  ASSERT_EQ(compress2(packed, &plen, (const Bytef*)text, sizeof text, 9), Z_OK);
  ASSERT_EQ(uncompress(back, &blen, packed, plen), Z_OK);
  EXPECT_EQ(std::string((const char*)back, blen), std::string(text, sizeof text));
}

// Standard error sent to a file is no terminal. It stays there for the
// test, then goes to the null device (gtest reports on standard output).
TEST(platformterm, errortoafile) {
  const tempdir dir("platform");
  const fs::path p = dir / "stderr.txt";
  ASSERT_NE(std::freopen(p.string().c_str(), "w", stderr), nullptr);
  EXPECT_FALSE(errterm());
  stderrtonull();
}

// The count follows the process's affinity mask: one processor of it, then
// (where it has two) two.
TEST(platformcpus, affinitymask) {
#ifdef _WIN32
  DWORD_PTR mine, all;
  ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &mine, &all));
  EXPECT_EQ(cpumask(), __builtin_popcountll(mine));
  const DWORD_PTR first = mine & ~(mine - 1);
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), first));
  EXPECT_EQ(cpumask(), 1);
  const DWORD_PTR rest = mine & ~first;
  if (rest) {
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), first | (rest & ~(rest - 1))));
    EXPECT_EQ(cpumask(), 2);
  }
  ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), mine));
#elif defined(__linux__)
  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
  EXPECT_EQ(cpumask(), CPU_COUNT(&mine));
  cpu_set_t some;
  CPU_ZERO(&some);
  int got = 0;
  for (int c = 0; c < CPU_SETSIZE && got < 2; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &some);
      ++got;
      ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
      EXPECT_EQ(cpumask(), got);
    }
  ASSERT_EQ(sched_setaffinity(0, sizeof mine, &mine), 0);
#else
  GTEST_SKIP() << "no affinity mask on this system";
#endif
}

// A cgroup's quota as its files give it: v2's one file, v1's two, rounded
// up; none where there is no quota or the files say nothing readable.
TEST(platformcpus, cgroupquota) {
  const tempdir dir("platform");
  struct row {
    const char* max;     // cpu.max, or null
    const char* quota;   // cpu.cfs_quota_us, or null
    const char* period;  // cpu.cfs_period_us, or null
    int cpus;
  };
  const row rows[] = {
      {"150000 100000\n", nullptr, nullptr, 2},
      {"100000 100000\n", nullptr, nullptr, 1},
      {"1000 100000\n", nullptr, nullptr, 1},
      {"800000 100000\n", nullptr, nullptr, 8},
      {"max 100000\n", nullptr, nullptr, 0},
      {"max\n", nullptr, nullptr, 0},
      {"", nullptr, nullptr, 0},
      {nullptr, "250000\n", "100000\n", 3},
      {nullptr, "-1\n", "100000\n", 0},
      {nullptr, "50000\n", "100000\n", 1},
      {nullptr, "50000\n", nullptr, 0},
      {nullptr, "x\n", "100000\n", 0},
      {nullptr, nullptr, nullptr, 0},
  };
  int k = 0;
  for (const row& r : rows) {
    const fs::path d = dir / std::to_string(k++);
    fs::create_directory(d);
    SCOPED_TRACE(d.string());
    if (r.max) std::ofstream(d / "cpu.max", std::ios::binary) << r.max;
    if (r.quota) std::ofstream(d / "cpu.cfs_quota_us", std::ios::binary) << r.quota;
    if (r.period) std::ofstream(d / "cpu.cfs_period_us", std::ios::binary) << r.period;
    EXPECT_EQ(cgquota(d.string().c_str()), r.cpus);
  }
}

}  // namespace
