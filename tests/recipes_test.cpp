// SPDX-License-Identifier: MIT
// The documented recipes for getting real data in, run as they stand there
// on the small files in tests/data/, each result then analysed by the
// program; and the lines for many histories.
// Every fixture holds a tone on an exact bin of a window of 256 (or next to
// one), so a recipe that keeps the wrong column, drops records or misreads
// decimal commas shows in the frequencies found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The command lines of the sh blocks of a section of page (a file of the
// sources), from its heading to the next heading of any level.
std::vector<std::string> shlines(const std::string& page, const std::string& heading) {
  const std::string text = slurp(SOURCE_DIR "/" + page);
  EXPECT_FALSE(text.empty()) << "no page " << page;
  std::istringstream in(text);
  std::vector<std::string> r;
  std::string line;
  bool section = false, block = false;
  while (std::getline(in, line)) {
    if (!block && line.rfind("#", 0) == 0) section = line == heading;
    if (!section) continue;
    if (line == "```sh")
      block = true;
    else if (line == "```")
      block = false;
    else if (block && !line.empty())
      r.push_back(line);
  }
  return r;
}

// The recipes of the section on real data.
std::vector<std::string> recipes() {
  return shlines("docs/input.md", "## Getting real data in");
}

// Runs recipe in t's directory, then the program on its history.txt with a
// window of m; gives the frequencies of sonotrace.out, checking that the
// program read records records.
std::vector<double> analyse(const e2e& t, const std::string& recipe, long records, long m) {
  std::string cmd = "cd '" + t.dir() + "' && " + recipe;
  EXPECT_EQ(std::system(cmd.c_str()), 0) << recipe;
  runresult r = t.run("history.txt\n" + std::to_string(m) + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.console.find("\n n= " + std::to_string(records) + " \n"), std::string::npos)
      << r.console.substr(0, 1200);
  std::istringstream out(r.outputs["sonotrace.out"]);
  std::vector<double> f;
  double tm, fr;
  while (out >> tm >> fr) f.push_back(fr);
  EXPECT_EQ(long(f.size()), records / m);
  return f;
}

struct fixture {
  const char* file;  // in tests/data, named so in the recipe
  long records;
  double freq;  // the peak every segment must find at a window of 256
};

TEST(Recipes, EachRunsOnItsFixture) {
  const std::vector<fixture> fixtures = {
      {"recording.wav", 2000, 437.5},  // 440 Hz at 8 kHz, stereo: bin 14 of 31.25 Hz
      {"logger.txt", 512, 93.75},      // channels of 31.25, 93.75 and 187.5 Hz; the second kept
      {"stamps.csv", 512, 156.25},     // 1 ms step: bins of 3.90625 Hz
      {"quoted.csv", 512, 187.5},      // quoted decimal commas, whole numbers bare
  };
  std::vector<std::string> rs = recipes();
  ASSERT_EQ(rs.size(), fixtures.size()) << "one recipe per kind of data";
  for (const fixture& fx : fixtures) {
    SCOPED_TRACE(fx.file);
    const std::string* recipe = nullptr;
    for (const std::string& r : rs)
      if (r.find(fx.file) != std::string::npos) recipe = &r;
    ASSERT_NE(recipe, nullptr) << "no recipe reads " << fx.file;
    e2e t;
    t.put(fx.file, slurp(std::string(SOURCE_DIR "/tests/data/") + fx.file));
    for (double f : analyse(t, *recipe, fx.records, 256)) EXPECT_EQ(f, fx.freq);
  }
}

// The exports the program reads as they are: a CSV with quoted column
// names, a semicolon sheet with decimal commas, a logger's tab-separated
// channels (the first kept).
TEST(Recipes, ExportsReadAsTheyAre) {
  const fixture direct[] = {
      {"export.csv", 512, 62.5},
      {"sheet.csv", 512, 125},
      {"logger.txt", 512, 31.25},
  };
  for (const fixture& fx : direct) {
    SCOPED_TRACE(fx.file);
    e2e t;
    t.put("history.txt", slurp(std::string(SOURCE_DIR "/tests/data/") + fx.file));
    for (double f : analyse(t, "true", fx.records, 256)) EXPECT_EQ(f, fx.freq);
  }
}

// A comma-separated file whose numbers carry decimal commas in quotes has
// no data line as it stands: the pages say so, and give the recipe above.
TEST(Recipes, QuotedDecimalCommasNeedTheirRecipe) {
  e2e t;
  t.put("history.txt", slurp(SOURCE_DIR "/tests/data/quoted.csv"));
  runresult r = t.run("history.txt\n256\n");
  EXPECT_NE(r.console.find(text::emptystop), std::string::npos) << r.console;
}

// sox writes the .dat times with 8 significant digits: past 10 s at 48 kHz
// the steps read 20 and 21 us, which fails the 96 % rule. The recipe's
// rebuilt times keep the step constant however long the recording.
TEST(Recipes, LongRecordingKeepsAConstantStep) {
  std::string wav;
  for (const std::string& r : recipes())
    if (r.find("recording.wav") != std::string::npos) wav = r;
  ASSERT_FALSE(wav.empty());
  e2e t;
  std::string make = "cd '" + t.dir() +
                     "' && sox -D -n -r 48000 -b 8 -c 1 recording.wav synth 10.1 sine 1500 vol 0.5";
  ASSERT_EQ(std::system(make.c_str()), 0);
  // 1500 Hz is bin 128 of 11.71875 Hz at a window of 4096.
  for (double f : analyse(t, wav, 484800, 4096)) EXPECT_EQ(f, 1500);
}

// A MAT-file of one vector and no rate is refused; the documented recipe
// adds fs with SciPy (Debian's, first on the PATH), and the file it writes
// reads: 125 Hz is bin 32 of 3.90625 Hz at 1 kHz and a window of 256.
TEST(Recipes, MatFileWithoutARateGetsOne) {
  const std::vector<std::string> rs = shlines("docs/input.md", "### MAT-files");
  ASSERT_EQ(rs.size(), 1u);
  e2e t;
  const std::string make = "cd '" + t.dir() +
                           "' && /usr/bin/python3 -c 'import numpy as n, scipy.io as s; "
                           "s.savemat(\"data.mat\", {\"x\": n.sin(n.arange(1024) * n.pi / 4)})' "
                           "2>/dev/null";
  if (std::system(make.c_str()) != 0)
    GTEST_SKIP() << "no python3-scipy for /usr/bin/python3 (tools/deps test installs it)";
  const runresult before = t.run("data.mat\n256\n");
  EXPECT_NE(before.console.find("Unsupported MAT file: data.mat"), std::string::npos);
  const std::string recipe = "PATH=/usr/bin:$PATH; " + rs[0] + " && mv withrate.mat history.txt";
  for (double f : analyse(t, recipe, 1024, 256)) EXPECT_EQ(f, 125);
}

// The lines for many histories, as they stand, over three histories of
// other tones (one named with a double quote, an apostrophe, a blank and an
// accent), with the build's program and plot script under their installed
// names: each run in a directory of its own, with its console text, its
// output files and its picture, all of its own history, and the program
// on one thread (its name for the program is a wrapper that notes
// SONOTRACE_THREADS). The line for several machines runs with this one
// (parallel's ":") for them.
void manyhistories(const std::string& heading, bool nodes) {
  SCOPED_TRACE(heading);
  const std::vector<std::string> lines = shlines("docs/many.md", heading);
  ASSERT_EQ(lines.size(), 1u) << "one line for many histories";
  std::string line = lines[0];
  if (nodes) {
    const std::string two = "--sshlogin 2/node1,2/node2 ";
    const size_t at = line.find(two);
    ASSERT_NE(at, std::string::npos) << line;
    line.replace(at, two.size(), "--sshlogin : ");
  }
  e2e t;
  namespace fs = std::filesystem;
  fs::create_directories(t.path("histories"));
  fs::create_directories(t.path("bin"));
  t.put("bin/sonotrace",
        std::string("#!/bin/sh\nprintf '%s\\n' \"${SONOTRACE_THREADS-unset}\" >threads\n"
                    "exec '") +
            SONOTRACE_BIN + "' \"$@\"\n");
  fs::permissions(t.path("bin/sonotrace"), fs::perms::owner_all);
  fs::create_symlink(SOURCE_DIR "/tools/plot", t.path("bin/sonotrace-plot"));
  // 1 ms steps and a window of 1024: bins of 0.9765625 Hz, three segments.
  const struct {
    const char* name;
    const char* freq;
  } hs[] = {{"a", "62.5"}, {"b", "125"}, {"it's \"c d\" \u00e9", "250"}};
  for (const auto& h : hs) {
    // Made under a plain name: gen's command line quotes it with apostrophes.
    t.gen("made.txt", std::string("-n 3072 -dt 0.001 -kind sine -f ") + h.freq);
    fs::rename(t.path("made.txt"), t.path(std::string("histories/") + h.name + ".txt"));
  }
  const std::string cmd =
      "cd '" + t.dir() + "' && PATH=\"$PWD/bin:$PATH\" && " + line + " >pictures 2>errors";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << t.get("errors");
  const std::string pictures = t.get("pictures");
  for (const auto& h : hs) {
    SCOPED_TRACE(h.name);
    const std::string run = std::string("runs/") + h.name + "/";
    const std::string console = t.get(run + "console.txt");
    EXPECT_NE(console.find("\n n= 3072 \n"), std::string::npos) << console.substr(0, 1200);
    EXPECT_TRUE(console.ends_with(text::finish)) << console.substr(console.size() - 200);
    EXPECT_NE(console.find(" File: " + t.dir() + "/histories/" + h.name + ".txt opened. \n"),
              std::string::npos)
        << console.substr(0, 1200);
    EXPECT_EQ(t.get(run + "threads"), "1\n");
    std::istringstream out(t.get(run + "sonotrace.out"));
    int segments = 0;
    for (std::string tm, fr; out >> tm >> fr; ++segments) EXPECT_EQ(fr, h.freq);
    EXPECT_EQ(segments, 3);
    EXPECT_EQ(t.get(run + "sonotrace.png").substr(0, 4), "\x89PNG");
    EXPECT_NE(pictures.find(t.dir() + "/" + run + "sonotrace.png\n"), std::string::npos)
        << pictures;
  }
}

TEST(Recipes, ManyHistoriesInParallel) {
  manyhistories("## GNU parallel on one machine", false);
  manyhistories("## GNU parallel on several machines", true);
}

}  // namespace
