// SPDX-License-Identifier: MIT
// Whole runs on 2, 3 and 8 threads against one: every console byte and
// output file the same, for every kind of history and every way a history
// can end, short ones and ones of many parts, read ahead and transformed
// on the workers. The thread count: by default
// the processors the process may run on, lowered to its cgroup's quota; a
// bad one a user sets is named on standard error, and the run goes on; and
// where no thread can start, the run is the run of one.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "aiff.h"
#include "flacs.h"
#include "gzip.h"
#include "harness.h"
#include "input/text/ahead.h"
#include "layouts.h"
#include "mat.h"
#include "platform/platform.h"
#include "wav.h"
#include "workers/workers.h"

namespace {

struct history {
  std::string name;
  std::string bytes;  // empty: made by sonogen with args
  std::string args;
  std::string window;
};

runresult runwith(const e2e& t, const history& h, const char* threads) {
  setenv("SONOTRACE_THREADS", threads, 1);
  runresult r = t.run(h.name + "\n" + h.window + "\n");
  unsetenv("SONOTRACE_THREADS");
  return r;
}

// Where two texts first differ.
size_t differs(const std::string& a, const std::string& b) {
  size_t k = 0;
  while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
  return k;
}

// The instrumented builds run the program many times slower: there each
// history runs on 1 and 3 threads (more workers than cores, and segments
// that do not divide evenly among them), in the others on 2 and 8 as well.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
const char* const counts[] = {"3"};
#else
const char* const counts[] = {"2", "3", "8"};
#endif

// The run of one thread, which the others matched.
runresult same(const history& h) {
  SCOPED_TRACE(h.name + ", window " + h.window);
  e2e t;
  if (h.bytes.empty())
    t.gen(h.name, h.args);
  else
    t.put(h.name, h.bytes);
  const runresult one = runwith(t, h, "1");
  EXPECT_EQ(one.status, 1);
  for (const char* n : counts) {
    SCOPED_TRACE(std::string("threads ") + n);
    runresult r = runwith(t, h, n);
    EXPECT_EQ(r.status, one.status);
    // Compared whole, the first difference named: a diff of megabytes of
    // console is more than the test can print.
    EXPECT_TRUE(r.console == one.console)
        << "console differs from byte " << differs(r.console, one.console);
    EXPECT_EQ(r.outputs.size(), one.outputs.size());
    for (const auto& [name, bytes] : one.outputs)
      EXPECT_TRUE(r.outputs[name] == bytes)
          << name << " differs from byte " << differs(r.outputs[name], bytes);
  }
  return one;
}

std::string lines(int from, int to, double dt = 1e-3) {
  std::string s;
  char b[64];
  for (int k = from; k < to; ++k) {
    std::snprintf(b, sizeof b, "%.6f %.6f\n", k * dt, ((k * 7919LL) % 2000 - 1000) * 1e-3);
    s += b;
  }
  return s;
}

TEST(Threads, EveryLayout) {
  for (const layouts::row& r : layouts::rows()) same({"h.txt", r.text, "", "2"});
}

TEST(Threads, LongHistories) {
  const std::string big = lines(0, 200000);  // about 3.6 MB: many parts
  std::vector<history> rows = {
      {"h.txt", "", "-n 300000 -dt 1e-4 -kind sweep -f 50 -f2 4000 -noise 0.3 -seed 7", "1024"},
      {"h.txt", big, "", "65536"},            // a part's end inside every segment
      {"h.txt", "0 1\n1 2\n2 3\n", "", "2"},  // shorter than a part
      {"h.txt", lines(0, 100000) + lines(99990, 100000), "", "512"},  // descending late
      {"h.txt", lines(0, 10) + lines(5, 100000), "", "512"},          // descending early
      {"h.txt", lines(0, 150000) + "150.000000 x\n" + lines(150001, 150100), "", "256"},
      {"h.txt", lines(0, 150000) + "# end\n" + lines(150001, 150100), "", "256"},
      {"h.txt", lines(0, 20002, 1), "", "2"},     // the cap's note
      {"h.txt", lines(0, 600000), "", "262144"},  // two segments of the largest window
      {"u.txt", gz::utf16(big, false), "", "4096"},
      {"u.txt", gz::utf16(big, true), "", "4096"},
  };
  // One number a line: parts begin on a time or on an amplitude, and
  // segments of 4 begin and end on a part's first number.
  std::string single;
  for (int k = 0; k < 36000; ++k)
    single += std::to_string(k) + "e-4\n" + std::to_string(k % 23 - 11) + ".5\n";
  rows.push_back({"s.txt", single, "", "4"});
  std::string csv = "Zeit;Wert\n";
  for (int k = 0; k < 120000; ++k)
    csv += std::to_string(k) + ",001;" + std::to_string(k % 17 - 8) + ",5\n";
  rows.push_back({"c.csv", csv, "", "1024"});
  for (const history& h : rows) same(h);
}

// Instruments' exports of many parts: the times their first lines give
// (counted, or in milliseconds) and an over-range sign that ends the
// history inside a later part, on every thread count as on one, and as
// the same numbers blank-separated.
TEST(Threads, Instruments) {
  const int n = 150000;
  const std::string inf = "\xE2\x88\x9E";
  std::string rigol = "X,CH1,Start,Increment,\nSequence,Volt,-2.5e-03,1e-05\n", rigolsame;
  std::string tek, teksame, lvm, lvmsame, pico = "Time,Channel A\r\n(ms),(V)\r\n\r\n", picosame;
  std::string words = "Time Channel\n(us)\n", wordssame;
  lvm =
      "LabVIEW Measurement\t\nSeparator\tTab\nX_Columns\tNo\n***End_of_Header***\t\n\t\n"
      "X0\t1.5E-1\t\nDelta_X\t2.000000E-4\t\n***End_of_Header***\t\nX_Value\tUntitled\n";
  char b[96];
  for (int k = 0; k < n; ++k) {
    const int a = (k * 7919) % 2000 - 1000;
    std::snprintf(b, sizeof b, "%d,%d.%03d,1,\n", k, a / 1000, std::abs(a % 1000));
    rigol += b;
    std::snprintf(b, sizeof b, "%.17g %d.%03d\n", -2.5e-03 + double(k) * 1e-05, a / 1000,
                  std::abs(a % 1000));
    rigolsame += b;
    std::snprintf(b, sizeof b, "%s,   %.6f,   %d.%03d,\n", k == 0 ? "Record Length,150000," : ",,",
                  k * 1e-4, a / 1000, std::abs(a % 1000));
    tek += b;
    std::snprintf(b, sizeof b, "%.6f %d.%03d\n", k * 1e-4, a / 1000, std::abs(a % 1000));
    teksame += b;
    std::snprintf(b, sizeof b, "\t%d.%03d\n", a / 1000, std::abs(a % 1000));
    lvm += b;
    std::snprintf(b, sizeof b, "%.17g %d.%03d\n", 1.5e-1 + double(k) * 2e-4, a / 1000,
                  std::abs(a % 1000));
    lvmsame += b;
    const bool over = k == n - 1000;
    std::snprintf(b, sizeof b, "%.4f,%s\r\n", k * 0.1, over ? inf.c_str() : "1.25");
    pico += b;
    std::snprintf(b, sizeof b, "%.17g 1.25\n",
                  std::strtod((std::to_string(k) + "e-1").c_str(), nullptr) / 1e3);
    if (k < n - 1000) picosame += b;
    std::snprintf(b, sizeof b, "%d %s\n", k * 3, k == n - 7 ? ("-" + inf).c_str() : "-0.5");
    words += b;
    std::snprintf(b, sizeof b, "%.17g -0.5\n", k * 3 / 1e6);
    if (k < n - 7) wordssame += b;
  }
  const struct {
    history h;
    std::string same;
  } rows[] = {
      {{"rigol.csv", rigol, "", "1024"}, rigolsame},
      {{"tek.csv", tek, "", "4"}, teksame},
      {{"lvm.lvm", lvm, "", "4096"}, lvmsame},
      {{"pico.csv", pico, "", "4"}, picosame},
      {{"words.txt", words, "", "512"}, wordssame},
      {{"rigol.gz", gz::member(rigol), "", "2"}, rigolsame},
  };
  for (const auto& r : rows) {
    const runresult one = same(r.h);
    e2e t;
    t.put("same.txt", r.same);
    runresult want = t.run("same.txt\n" + r.h.window + "\n");
    const std::string from = text::opened(r.h.name), to = text::opened("same.txt");
    std::string con = one.console;
    con.replace(con.find(from), from.size(), to);
    EXPECT_TRUE(con == want.console)
        << r.h.name << ": console differs from byte " << differs(con, want.console);
    EXPECT_TRUE(one.outputs == want.outputs) << r.h.name;
  }
}

TEST(Threads, GzipWholeSeveralAndDamaged) {
  const std::string big = lines(0, 200000);
  const std::string z = gz::member(big);
  std::vector<history> rows = {
      {"h.gz", z, "", "1024"},
      {"h.gz",
       gz::member(lines(0, 70000)) + gz::member(lines(70000, 70001)) +
           gz::member(lines(70001, 200000)),
       "", "1024"},
  };
  for (size_t cut : {z.size() / 7, z.size() / 2, z.size() - 100, z.size() - 5})
    rows.push_back({"h.gz", z.substr(0, cut), "", "1024"});
  rows.push_back({"h.gz", gz::member(lines(0, 100000)) + gz::badblock(gz::member(big)), "", "256"});
  for (const history& h : rows) same(h);
}

// Recordings: their frames decoded ahead in blocks on the workers (a FLAC
// stream's spans from where a frame looks to begin, checked in order),
// their segments transformed there like a text's; every layout, and
// recordings of many blocks that end at a NaN, inside a frame or at a
// damaged frame, at the smallest and the largest window.
TEST(Threads, Recordings) {
  for (const wav::row& r : wav::table()) same({"rec.wav", r.f.bytes(), "", "8"});
  for (const snd::row& r : aif::table()) same({"rec.aiff", r.bytes, "", "8"});
  for (const snd::row& r : fl::table())  // the ways a stream fails; its layouts are libFLAC's
    if (r.end == snd::damaged) same({"rec.flac", r.bytes, "", "8"});
  wav::file i16;
  i16.ints = wav::tone(2, 600000);  // two segments of the largest window
  wav::file s16;
  s16.ints = wav::tone(2, 100000);  // four blocks
  wav::file f32;
  f32.tag = 3;
  f32.bits = 32;
  f32.chans = 2;
  f32.vals = wav::tonef(300000);
  wav::file nan = f32;
  nan.vals[200001] = NAN;
  wav::file nanat = f32;  // a NaN that begins a segment of 4096 on a worker's reading
  nanat.vals[4096 * 7] = NAN;
  wav::file cut = f32;  // the file ends inside a frame
  cut.chop = 5;
  wav::file rifx;
  rifx.riff = "RIFX";
  rifx.bits = 24;
  rifx.chans = 3;
  rifx.ints = wav::tone(3, 150000);
  wav::file rf64 = i16;  // its data's size in ds64
  rf64.riff = "RF64";
  rf64.open = true;
  wav::file open = f32;  // the data up to the file's end, which cuts a frame
  open.open = true;
  open.chop = 3;
  aif::file a16;
  a16.ints = wav::tone(2, 300000);
  a16.chop = 1;
  aif::file fl32;
  fl32.form = "AIFC";
  fl32.type = "fl32";
  fl32.chans = 2;
  fl32.bits = 32;
  fl32.vals = wav::tonef(250000);
  fl32.vals[170000] = NAN;
  fl::file f16;  // frames of 4608 samples, spans of 32768 on the workers
  f16.block = 4608;
  f16.ints = fl::tone(16, 100000);
  const fl::stream s16f = f16.encode();
  const size_t late = fl::inframe(s16f, s16f.frameat.size() * 2 / 3);
  std::string fhurt = s16f.bytes;  // a frame whose check fails
  fhurt[late] ^= 0x10;
  fl::file f24 = f16;
  f24.bits = 24;
  f24.chans = 2;
  f24.block = 65535;  // frames longer than a span
  f24.ints = fl::tone(24, 140000);
  std::vector<history> rows = {
      {"rec.wav", s16.bytes(), "", "2"},      {"rec.wav", i16.bytes(), "", "262144"},
      {"rec.wav", f32.bytes(), "", "1024"},   {"rec.wav", nan.bytes(), "", "2"},
      {"rec.wav", nan.bytes(), "", "4096"},   {"rec.wav", nanat.bytes(), "", "4096"},
      {"rec.wav", cut.bytes(), "", "1024"},   {"rec.wav", rifx.bytes(), "", "512"},
      {"rec.wav", rf64.bytes(), "", "65536"}, {"rec.wav", open.bytes(), "", "2048"},
      {"rec.aiff", a16.bytes(), "", "1024"},  {"rec.aiff", a16.bytes(), "", "262144"},
      {"rec.aiff", fl32.bytes(), "", "2"},    {"rec.aiff", fl32.bytes(), "", "8192"},
  };
  rows.push_back({"rec.flac", s16f.bytes, "", "2"});
  rows.push_back({"rec.flac", f24.encode().bytes, "", "65536"});
  fl::file hush =
      f16;  // frames that shrink a hundredfold and grow again: spans cut too long, too short
  hush.ints = fl::tone(16, 400000);
  for (size_t k = 40000; k < 200000; ++k) hush.ints[k] = 0;
  rows.push_back({"rec.flac", hush.encode().bytes, "", "4096"});
  for (const history& h : rows) {
    const runresult one = same(h);
    EXPECT_NE(one.outputs.at("sonotrace.out"), "") << h.window;  // segments, not a refusal
  }
  // A FLAC stream's damage ends the statistics pass where it reaches it.
  for (const std::string& b : {fhurt, s16f.bytes.substr(0, late)}) {
    const runresult one = same({"rec.flac", b, "", "1024"});
    EXPECT_NE(one.console.find("Damaged"), std::string::npos);
  }
}

// MAT-files, read on the pass's thread alone: a compressed N x 2 matrix
// (two streams side by side) and a rate with a vector cut short, at a small
// window and the largest.
TEST(Threads, MatFiles) {
  mf::arr data = mf::mat("data", 9, 300000, 2);
  for (uint32_t k = 0; k < 300000; ++k) data.v.bits[k] = std::bit_cast<uint64_t>(k / 4096.0);
  const std::string m = mf::file(mf::writer{true}, {data}, true);
  const std::string r =
      mf::file(mf::writer{}, {mf::scalar("fs", 8000), mf::vec("x", 3, 200000)}, false);
  for (const history& h :
       std::vector<history>{{"rec.mat", m, "", "2"},
                            {"rec.mat", m, "", "262144"},
                            {"rec.mat", r.substr(0, r.size() - 4001), "", "1024"}}) {
    const runresult one = same(h);
    EXPECT_NE(one.outputs.at("sonotrace.out"), "") << h.window;
  }
}

// A cgroup of the test's own under the hierarchy that holds controller
// (v1's own mount, or v2's where the controller is enabled below its root),
// removed when the object goes; none where it cannot be made (not root, no
// such controller).
class cgroup {
 public:
  explicit cgroup(const std::string& controller) {
    for (const std::string& base : std::vector<std::string>{
             "/sys/fs/cgroup/" + controller, "/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup"}) {
      if (base == "/sys/fs/cgroup/cpu,cpuacct" && controller != "cpu") continue;
      if (base == "/sys/fs/cgroup" &&
          slurp(base + "/cgroup.subtree_control").find(controller) == std::string::npos)
        continue;
      std::string t = base + "/sonotrace-XXXXXX";
      if (mkdtemp(t.data())) {
        dir_ = t;
        break;
      }
    }
  }
  ~cgroup() {
    for (auto k = subs_.rbegin(); k != subs_.rend(); ++k) rmdir(k->c_str());
    if (!dir_.empty()) rmdir(dir_.c_str());
  }
  const std::string& dir() const { return dir_; }
  // A group inside this one.
  std::string sub(const std::string& name) {
    subs_.push_back(dir_ + "/" + name);
    return mkdir(subs_.back().c_str(), 0755) == 0 ? subs_.back() : "";
  }
  static bool set(const std::string& dir, const std::string& file, const std::string& value) {
    std::ofstream f(dir + "/" + file);
    f << value;
    f.close();
    return bool(f);
  }

 private:
  std::string dir_;
  std::vector<std::string> subs_;
};

// The default count in a child process given mask (null: the test's own)
// and, where group is not empty, moved into that cgroup first.
int childcount(const cpu_set_t* mask, const std::string& group = "") {
  const pid_t p = fork();
  if (p == 0) {
    if (!group.empty() && !cgroup::set(group, "cgroup.procs", std::to_string(getpid()))) _exit(100);
    if (mask && sched_setaffinity(0, sizeof *mask, mask) != 0) _exit(101);
    unsetenv("SONOTRACE_THREADS");
    wkset(0);  // asked afresh
    _exit(wkthreads());
  }
  int st = 0;
  if (p < 0 || waitpid(p, &st, 0) != p || !WIFEXITED(st)) return -1;
  return WEXITSTATUS(st);
}

// The processors of the test's own mask: the first n of them.
cpu_set_t firstcpus(int n) {
  cpu_set_t mine, some;
  sched_getaffinity(0, sizeof mine, &mine);
  CPU_ZERO(&some);
  for (int c = 0; c < CPU_SETSIZE && n > 0; ++c)
    if (CPU_ISSET(c, &mine)) {
      CPU_SET(c, &some);
      --n;
    }
  return some;
}

int owncpus() {
  cpu_set_t mine;
  sched_getaffinity(0, sizeof mine, &mine);
  return CPU_COUNT(&mine);
}

int atmost(int n, int quota) {
  if (quota > 0 && quota < n) n = quota;
  return n > 64 ? 64 : n;
}

// The processors the process may run on, not the machine's: a mask of one,
// of two, and its own.
TEST(Threads, DefaultCountIsTheAffinityMasks) {
  const int quota = cpuquota();
  const cpu_set_t one = firstcpus(1);
  EXPECT_EQ(childcount(&one), 1);
  if (owncpus() >= 2) {
    const cpu_set_t two = firstcpus(2);
    EXPECT_EQ(childcount(&two), atmost(2, quota));
  }
  EXPECT_EQ(childcount(nullptr), atmost(owncpus(), quota));
}

// A cgroup's CPU quota lowers it, rounded up, its own or one above it.
TEST(Threads, DefaultCountIsTheCgroupQuotas) {
  cgroup g("cpu");
  if (g.dir().empty()) GTEST_SKIP() << "no cgroup with the cpu controller can be made here";
  const bool v1 = std::ifstream(g.dir() + "/cpu.cfs_quota_us").good();
  // -1: none.
  auto quota = [&](const std::string& dir, long q) {
    if (v1) return cgroup::set(dir, "cpu.cfs_quota_us", std::to_string(q));
    return cgroup::set(dir, "cpu.max", (q < 0 ? "max" : std::to_string(q)) + " 100000");
  };
  if (!v1) {
    ASSERT_TRUE(cgroup::set(g.dir(), "cgroup.subtree_control", "+cpu"));
  }
  const std::string inner = g.sub("inner");
  ASSERT_FALSE(inner.empty());
  const int all = atmost(owncpus(), 0);
  struct row {
    long outer, in;  // quotas per 100000 µs; -1 none
    int want;
  };
  for (const row& r : std::vector<row>{
           {-1, -1, all}, {100000, -1, 1}, {-1, 50000, 1}, {150000, -1, 2}, {300000, 100000, 1}}) {
    SCOPED_TRACE(std::to_string(r.outer) + " " + std::to_string(r.in));
    // v1 refuses an inner quota above the outer one: the inner one goes first.
    ASSERT_TRUE(quota(inner, -1));
    ASSERT_TRUE(quota(g.dir(), r.outer));
    ASSERT_TRUE(quota(inner, r.in));
    EXPECT_EQ(childcount(nullptr, inner), atmost(all, r.want));
  }
}

// No thread can start where the process may have no more than itself (a
// container's or a batch system's limit): the run is the run of one
// thread, every byte, with no message.
TEST(Threads, NoThreadCanStart) {
  cgroup g("pids");
  if (g.dir().empty()) GTEST_SKIP() << "no cgroup with the pids controller can be made here";
  ASSERT_TRUE(cgroup::set(g.dir(), "pids.max", "1"));
  e2e t;
  t.put("h.txt", lines(0, 300000));
  t.put("in", "h.txt\n1024\n");
  const std::string bin = SONOTRACE_BIN;
  ASSERT_EQ(std::system(("cd '" + t.dir() + "' && SONOTRACE_THREADS=1 setsid '" + bin +
                         "' < in > want 2> wanterr; s=$?; mkdir one && mv *.out one; exit $s")
                            .c_str()) >>
                8,
            1);
  // The shell moves itself into the group, then becomes the program.
  // LeakSanitizer's check at exit needs a thread of its own: off here.
  const std::string cmd =
      "cd '" + t.dir() + "' && ASAN_OPTIONS=detect_leaks=0 SONOTRACE_THREADS=4 sh -c 'echo $$ > " +
      g.dir() + "/cgroup.procs && exec setsid \"$0\"' '" + bin + "' < in > got 2> err";
  EXPECT_EQ(std::system(cmd.c_str()) >> 8, 1);
  EXPECT_TRUE(t.get("got") == t.get("want"));
  EXPECT_EQ(t.get("err"), "");
  for (const char* f : {"sonotrace.out", "sonotracea.out", "ffta.out"}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(t.get(f) == t.get(std::string("one/") + f));
  }
}

// A count outside 1 to 64 is named on standard error, word for word, with
// the count used, the default; the run is the run of the default count.
// 64 is a count; set but empty, the variable is unset and says nothing.
TEST(Threads, BadCountNamed) {
  e2e t;
  t.put("h.txt", lines(0, 5000));
  t.put("in", "h.txt\n64\n");
  const std::string bin = SONOTRACE_BIN;
  auto run = [&](const std::string& mask, const std::string& env, const char* out) {
    const std::string cmd = "cd '" + t.dir() + "' && " + env + " taskset -c " + mask + " setsid '" +
                            bin + "' < in > " + out + " 2> err";
    return std::system(cmd.c_str()) >> 8;
  };
  ASSERT_EQ(run("0", "unset SONOTRACE_THREADS;", "want"), 1);
  EXPECT_EQ(t.get("err"), "");
  for (const char* good : {"", "1", "64", "07"}) {
    SCOPED_TRACE(good);
    EXPECT_EQ(run("0", std::string("SONOTRACE_THREADS='") + good + "'", "got"), 1);
    EXPECT_EQ(t.get("got"), t.get("want"));
    EXPECT_EQ(t.get("err"), "");
  }
  std::vector<std::string> masks = {"0"};
  if (owncpus() >= 2) masks.push_back("0,1");
  for (const std::string& mask : masks) {
    const std::string used = std::to_string(atmost(int(mask.size() + 1) / 2, cpuquota()));
    for (const char* bad : {"0", "65", "abc", " ", "2x", "-1", "1000000000000"}) {
      SCOPED_TRACE(mask + " '" + bad + "'");
      EXPECT_EQ(run(mask, std::string("SONOTRACE_THREADS='") + bad + "'", "got"), 1);
      EXPECT_EQ(t.get("got"), t.get("want"));
      EXPECT_EQ(t.get("err"), "sonotrace: SONOTRACE_THREADS=\"" + std::string(bad) +
                                  "\" is not a count from 1 to 64; using " + used + "\n");
    }
  }
}

}  // namespace
