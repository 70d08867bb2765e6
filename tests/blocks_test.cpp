// SPDX-License-Identifier: MIT
// The block contract: every source, read in blocks that end at every record
// position, gives the records it gives one at a time, bit for bit, and ends
// for the same reason: a time alone as the last record of its block, a
// fault of the file or a NaN sample in mid-block (a WAV's, a TDMS file's). Built with the program's
// block and with a tiny one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "aiff.h"
#include "feed.h"
#include "flacs.h"
#include "gzip.h"
#include "input/records/records.h"
#include "input/sound/frames.h"
#include "input/text/ahead.h"
#include "mat.h"
#include "state/runstate.h"
#include "tdms.h"
#include "wav.h"
#include "workers/workers.h"

namespace {

struct reading {
  std::vector<uint64_t>
      recs;             // per record: 2 or 1 (a time alone), the time's bits, the amplitude's
  srcstop last = more;  // why the last block ended
  srcfault fault = nofault;
  bool operator==(const reading&) const = default;
};

template <class A>
uint64_t bits(A v) {
  uint64_t b = 0;
  std::memcpy(&b, &v, sizeof v);
  return b;
}

// The records in blocks whose sizes follow caps (the last size repeats);
// floats: as the segment pass takes them, with times or without.
reading read(const std::vector<uint32_t>& caps, bool floats, bool times) {
  if (!floats) rs.m = 0;  // the statistics pass: no window yet
  rdrewind();
  reading r;
  static double t[4096], a[4096];
  static float f[4096];
  for (size_t b = 0; r.last == more; ++b) {
    const uint32_t cap = std::min<uint32_t>(caps[b < caps.size() ? b : caps.size() - 1], 4096);
    const uint32_t n =
        floats ? rdblock(times ? t : nullptr, f, cap, r.last) : rdblock(t, a, cap, r.last);
    EXPECT_LE(n, cap);
    if (r.last == more) {
      EXPECT_EQ(n, cap);
    }
    if (r.last == alone) {
      EXPECT_GT(n, 0u);
    }
    for (uint32_t j = 0; j < n; ++j) {
      const bool two = j + 1 < n || r.last != alone;
      r.recs.push_back(two ? 2 : 1);
      if (times) r.recs.push_back(bits(t[j]));
      if (two) r.recs.push_back(floats ? bits(f[j]) : bits(a[j]));
    }
  }
  r.fault = rdfault();
  // Once ended, nothing more.
  srcstop again = more;
  EXPECT_EQ(rdblock(t, a, 4, again), 0u);
  EXPECT_EQ(again, r.last == faulted ? faulted : ended);
  return r;
}

// The records as the segment pass asks for them with a window of m: the
// first record with its time, m - 2 without, the last with its time.
reading segments(uint32_t m) {
  rs.m = m;  // the segment pass's window, which reading ahead hints its workers with
  rdrewind();
  reading r;
  static double t[1];
  static float f[4096];
  for (uint64_t k = 0; r.last == more;) {
    const uint32_t j = uint32_t(k % m);
    const bool times = j == 0 || j == m - 1;
    uint32_t cap = times ? 1 : m - 1 - j;
    if (cap > 4096) cap = 4096;
    const uint32_t n = rdblock(times ? t : nullptr, f, cap, r.last);
    for (uint32_t i = 0; i < n; ++i) {
      const bool two = i + 1 < n || r.last != alone;
      r.recs.push_back(two ? 2 : 1);
      if (times) r.recs.push_back(bits(t[0]));
      if (two) r.recs.push_back(bits(f[i]));
    }
    k += n;
  }
  r.fault = rdfault();
  return r;
}

// A damaged gzip member may give some records first.
constexpr size_t some = SIZE_MAX;

struct source {
  const char* name;
  std::string bytes;
  size_t records;  // records given (some: not known)
  srcstop last;    // how the history ends
  srcfault fault;
};

std::string words(int n, const std::string& end = "") {
  std::string s;
  for (int k = 0; k < n; ++k) s += std::to_string(k) + "e-3 " + std::to_string(k % 7 - 3) + ".25\n";
  return s + end;
}

// A FLAC stream of n samples in frames of block; hurt: a byte changed in
// its middle frame, cut: the file ends inside that frame, either of which
// leaves the records before that frame. With the tiny block a span holds
// 64 samples, fewer than a frame of 100.
std::string flac(size_t n, unsigned block, bool hurt, bool cut) {
  fl::file f;
  f.chans = 2;
  f.block = block;
  f.ints = fl::tone(16, n);
  const fl::stream s = f.encode();
  const size_t at = fl::inframe(s, s.frameat.size() / 2);
  std::string b = s.bytes;
  if (hurt) b[at] ^= 0x10;
  return cut ? b.substr(0, at) : b;
}

// A FLAC stream whose frames shrink a hundredfold and grow again: a tone,
// silence, the tone. Spans cut to the first frames' size hold too many of
// the silent ones, and those cut to the silence's fall inside loud frames.
std::string hushed() {
  fl::file f;
  f.block = 4608;
  f.ints = fl::tone(16, 400000);
  for (size_t k = 40000; k < 200000; ++k) f.ints[k] = 0;
  return f.encode().bytes;
}

// A WAV of 32-bit floats, two channels, n frames, a NaN at frame nan
// (none where nan >= n).
wav::file floats(size_t n, size_t nan) {
  wav::file f;
  f.tag = 3;
  f.bits = 32;
  f.chans = 2;
  f.vals = wav::tonef(n);
  if (nan < n) f.vals[nan] = NAN;
  return f;
}

std::vector<source> sources() {
  std::string csv = "Time,Value\n";
  for (int k = 0; k < 20; ++k)
    csv += std::to_string(k) + "e-3," + std::to_string(k * 3 % 11) + ".5\n";
  wav::file w;
  w.ints = wav::tone(2, 23);
  const wav::file nan = floats(30, 17);
  wav::file refused = w;
  refused.tag = 2;
  wav::file cut = floats(30, 30);  // the file ends inside a frame
  cut.chop = 5;
  aif::file af;
  af.chans = 2;
  af.bits = 24;
  af.ints = wav::tone(3, 27);
  const std::string gzw = gz::member(words(25));
  std::string nostream = flac(150, 100, false, false);
  nostream[4] = char((nostream[4] & 0x80) | 1);  // PADDING first
  td::logger l;
  l.ch = td::tone(3, 40);
  l.per = 8;
  l.inter = true;
  td::logger ln = l;
  ln.ch = td::nan(td::tone(10, 40), 19);
  ln.inter = false;
  const mf::writer mw{true};
  const std::string mat = mf::file(mw, {mf::mat("data", 9, 40, 2)}, true);
  mf::arr mx = mf::vec("x", 7, 40);
  mx.v = td::nan(mx.v, 23);
  const std::string matnan = mf::file(mw, {mf::scalar("dt", 0.5), mx}, false);
  return {
      {"numbers across white space", words(21), 21, ended, nofault},
      {"a time alone at the end", words(21, "0.021\n"), 22, alone, nofault},
      {"a time alone mid-text", words(9, "0.009 x\n") + words(5), 10, alone, nofault},
      {"a token that is no number", words(9, "x 1\n") + words(5), 9, ended, nofault},
      {"delimited lines", csv, 20, ended, nofault},
      {"delimited, a time alone", csv + "0.02,\n0.03,1\n", 21, alone, nofault},
      {"gzip", gzw, 25, ended, nofault},
      {"gzip damaged mid-text", gzw.substr(0, gzw.size() - 12), some, faulted, damaged},
      {"UTF-16, big-endian", gz::utf16(csv, true), 20, ended, nofault},
      {"UTF-16, little-endian", gz::utf16(words(13), false), 13, ended, nofault},
      {"a WAV of 16 bits", w.bytes(), 23, ended, nofault},
      {"a WAV with a NaN sample", nan.bytes(), 17, ended, nofault},
      {"a WAV refused", refused.bytes(), 0, faulted, unsound},
      {"a WAV cut short inside a frame", cut.bytes(), 29, ended, nofault},
      {"an AIFF of 24 bits", af.bytes(), 27, ended, nofault},
      {"a FLAC stream", flac(150, 100, false, false), 150, ended, nofault},
      {"a FLAC stream with a damaged frame", flac(150, 100, true, false), 100, faulted, damaged},
      {"a FLAC stream cut short inside a frame", flac(150, 100, false, true), 100, faulted,
       damaged},
      {"a FLAC stream of no STREAMINFO", nostream, 0, faulted, unsound},
      {"a TDMS file, interleaved", l.of("").bytes, 40, ended, nofault},
      {"a TDMS file with a NaN", ln.of("").bytes, 19, ended, nofault},
      {"a TDMS file refused", "TDSh", 0, faulted, untdms},
      {"a MAT-file, an N x 2 matrix compressed", mat, 40, ended, nofault},
      {"a MAT-file with a NaN", matnan, 23, ended, nofault},
      {"a MAT-file refused", mf::writer{}.header(), 0, faulted, unmat},
  };
}

// The records of a reading, a time alone counted as one.
size_t count(const reading& r, bool times) {
  size_t n = 0;
  for (size_t j = 0; j < r.recs.size(); j += (times ? 1 : 0) + (r.recs[j] == 2 ? 2 : 1)) ++n;
  return n;
}

// The history's own records, reason and fault, one thread reading.
void expected(const source& s, const reading& one, bool times) {
  if (s.records != some) {
    EXPECT_EQ(count(one, times), s.records);
  }
  EXPECT_EQ(one.last, s.last);
  EXPECT_EQ(one.fault, s.fault);
}

// Every block size, on one thread and read ahead on 2 and 3 (with the
// small block, even these short texts are many parts).
TEST(Blocks, EndAtEveryRecord) {
  for (const source& s : sources()) {
    SCOPED_TRACE(s.name);
    feed in(s.bytes);
    for (int form = 0; form < 3; ++form) {
      const bool floats = form > 0, times = form < 2;
      SCOPED_TRACE(form);
      wkset(1);
      const reading one = read({1}, floats, times);
      expected(s, one, times);
      for (int n : {1, 2, 3}) {
        SCOPED_TRACE(n);
        wkset(n);
        for (uint32_t p = 1; p <= (s.records == some ? 0 : s.records) + 2; ++p) {
          SCOPED_TRACE(p);
          ASSERT_TRUE((read({p, 300}, floats, times) == one));
          ASSERT_TRUE((read({p, 1, 2, 3}, floats, times) == one));
        }
        EXPECT_TRUE((read({300}, floats, times) == one));
      }
    }
  }
  wkset(1);
}

// Histories long enough for many parts read ahead, with what can end a
// history or turn its pairs late in them.
std::vector<source> longsources() {
  std::string words3;  // three numbers a line: every other line begins with an amplitude
  for (int k = 0; k < 30001; ++k)
    words3 +=
        std::to_string(k) + ".5e-3 " + std::to_string(k % 9) + " " + std::to_string(k % 4) + "\n";
  std::string csv = "Time;Value\n";
  for (int k = 0; k < 40000; ++k)
    csv += std::to_string(k) + ",25e-4;" + std::to_string(k % 13 - 6) + ",125\n";
  std::string blanks = words(20000);  // a part of blanks alone: cut at its last one
  blanks.insert(blanks.size() / 2, std::string(300000, ' ') + "\n");
  std::string longcsv = csv;  // a line with no cut in a part: the rest a block at a time
  longcsv.insert(longcsv.find('\n', longcsv.size() / 3) + 1, std::string(300000, ' ') + "7;8\n");
  std::string longlate = csv + std::string(200000, ' ') + "7;8\n" + "9;1\n";
  // A number longer than a part; longer than the small block too, where
  // it is no number and ends the history.
  std::string longnum = words(20001);
  const size_t at = longnum.find('\n', longnum.size() / 3) + 1;
  longnum.insert(at, "0" + std::string(200000, '0') + "1 5\n");
  const size_t before = size_t(std::count(longnum.begin(), longnum.begin() + at, '\n'));
  const std::string gzw = gz::member(words(60000));
  // Recordings of many blocks: 16 bits, a float NaN late, a file cut short
  // inside a frame, an AIFC little-endian with its SSND first.
  wav::file w16;
  w16.ints = wav::tone(2, 100000);
  const wav::file wnan = floats(70000, 65537);
  wav::file wcut;
  wcut.riff = "RIFX";
  wcut.bits = 24;
  wcut.chans = 3;
  wcut.ints = wav::tone(3, 50000);
  wcut.chop = 4;
  aif::file sowt;
  sowt.form = "AIFC";
  sowt.type = "sowt";
  sowt.ssndfirst = true;
  sowt.ints = wav::tone(2, 90001);
  std::string single;  // one number a line: parts begin on a time or on an amplitude
  for (int k = 0; k < 25000; ++k)
    single += std::to_string(k) + "e-3\n" + std::to_string(k % 11 - 5) + ".5\n";
  std::string tabs = "Time\tAmp\n";
  for (int k = 0; k < 30000; ++k) tabs += std::to_string(k) + "\t" + std::to_string(k % 5) + "\n";
  return {
      {"numbers across white space", words(50000), 50000, ended, nofault},
      {"three numbers a line", words3, 45002, alone, nofault},
      {"one number a line", single, 25000, ended, nofault},
      {"a token that is no number late", words(40000, "x\n") + words(10), 40000, ended, nofault},
      {"a time alone late", words(40000, "7 x\n"), 40001, alone, nofault},
      {"a descending time late", words(30000) + words(100), 30100, ended, nofault},
      {"delimited, decimal commas", csv, 40000, ended, nofault},
      {"delimited, a line of tabs late", tabs + "\t\t\n1\t2\n", 30000, ended, nofault},
      {"a line of blanks longer than a part", blanks, 20000, ended, nofault},
      {"delimited, a line longer than a part", longcsv, 40001, ended, nofault},
      {"delimited, a line longer than a part last but one", longlate, 40002, ended, nofault},
      {"a number longer than a part", longnum, readbufsize > 200002 ? 20002 : before, ended,
       nofault},
      {"gzip", gzw, 60000, ended, nofault},
      {"gzip damaged late", gzw.substr(0, gzw.size() - 9), some, faulted, damaged},
      {"gzip of several members", gz::member(words(20000)) + gz::member(words(3)) + gzw, 80003,
       ended, nofault},
      {"UTF-16", gz::utf16(words(20000), true), 20000, ended, nofault},
      {"a WAV of many blocks", w16.bytes(), 100000, ended, nofault},
      {"a WAV with a NaN late", wnan.bytes(), 65537, ended, nofault},
      {"a RIFX cut short inside a frame", wcut.bytes(), 49999, ended, nofault},
      {"an AIFC of many blocks", sowt.bytes(), 90001, ended, nofault},
      {"a FLAC stream of many spans", flac(100000, 4608, false, false), 100000, ended, nofault},
      {"a FLAC stream with a damaged frame late", flac(100000, 4608, true, false), 11 * 4608,
       faulted, damaged},
      {"a FLAC stream cut short late", flac(100000, 4608, false, true), 11 * 4608, faulted,
       damaged},
      {"a FLAC stream loud, silent and loud", hushed(), 400000, ended, nofault},
  };
}

// Read ahead on 2, 3 and 8 threads, every history gives the records, the
// reason and the fault of one thread, in the statistics pass's blocks and
// the segment pass's (a window of 1024: its first and last times).
TEST(Blocks, ThreadsGiveTheSameRecords) {
  std::vector<source> all = sources();
  for (source& s : longsources()) all.push_back(s);
  for (const source& s : all) {
    SCOPED_TRACE(s.name);
    feed in(s.bytes);
    reading want[2];
    wkset(1);
    want[0] = read({4096}, false, true);
    expected(s, want[0], true);
    want[1] = segments(1024);
    for (int n : {2, 3, 8}) {
      SCOPED_TRACE(n);
      wkset(n);
      EXPECT_TRUE((read({4096}, false, true) == want[0]));
      EXPECT_TRUE((segments(1024) == want[1]));
    }
  }
  wkset(1);
}

// What the statistics pass takes of a history: every amplitude, the first
// and last time, the extreme steps (as it takes them one by one) and
// whether a time descends.
struct summary {
  std::vector<uint64_t> amps;
  uint64_t first = 0, last = 0, lo = 0, hi = 0;
  bool desc = false;
  srcstop end = more;
  srcfault fault = nofault;
  bool operator==(const summary&) const = default;
};

summary of(const reading& r) {
  summary s;
  double prev = 0, lo = 1e90, hi = -1e90;
  bool any = false;
  for (size_t i = 0; i < r.recs.size();) {
    const bool two = r.recs[i] == 2;
    const double t = std::bit_cast<double>(r.recs[i + 1]);
    if (two) s.amps.push_back(r.recs[i + 2]);
    i += two ? 3 : 2;
    if (!any) {
      s.first = bits(t);
    } else {
      s.desc |= t < prev;
      const double d = t - prev;
      lo = d < lo ? d : lo;
      hi = d > hi ? d : hi;
    }
    any = true;
    prev = t;
  }
  s.last = bits(prev);
  s.lo = bits(lo);
  s.hi = bits(hi);
  s.end = r.last;
  s.fault = r.fault;
  return s;
}

// The same taken in runs (rdtake) where the source gives them, after one
// block of a record where first; false where it gives none.
bool runs(bool first, summary& s) {
  rdrewind();
  s = summary{};
  double prev = 0, lo = 1e90, hi = -1e90;
  bool any = false;
  srcstop why = more;
  if (first) {
    static double t[1], a[1];
    if (rdblock(t, a, 1, why) == 1) {
      s.amps.push_back(bits(a[0]));
      s.first = bits(t[0]);
      prev = t[0];
      any = true;
    }
  }
  srcrun r;
  if (why != more || !rdtake(r, why)) return false;
  for (;;) {
    // A run with sums may leave its amplitudes to be asked for; the sums
    // are then theirs in order, exactly.
    if (r.unit > 0) {
      rdvalues(r);
      double sum = 0, sumsq = 0;
      for (uint32_t j = 0; j < r.n; ++j) {
        sum += r.a[j];
        sumsq += r.a[j] * r.a[j];
      }
      EXPECT_EQ(bits(r.s), bits(sum));
      EXPECT_EQ(bits(r.q), bits(sumsq));
    }
    for (uint32_t j = 0; j < r.n; ++j) s.amps.push_back(bits(r.a[j]));
    if (r.n > 0) {
      if (!any) s.first = bits(r.first);
      any = true;
      s.desc |= r.descends;
      lo = r.dtmin < lo ? r.dtmin : lo;
      hi = r.dtmax > hi ? r.dtmax : hi;
      prev = r.last;
    }
    if (why != more) break;
    rdtake(r, why);
  }
  s.last = bits(prev);
  s.lo = bits(lo);
  s.hi = bits(hi);
  s.end = why;
  s.fault = rdfault();
  return true;
}

// A recording decoded ahead gives the statistics pass, in runs, what its
// blocks give it: from its first record, and after a block of one.
TEST(Blocks, RunsGiveWhatBlocksGive) {
  std::vector<source> all = sources();
  for (source& s : longsources()) all.push_back(s);
  int recordings = 0;
  for (const source& s : all) {
    SCOPED_TRACE(s.name);
    feed in(s.bytes);
    wkset(1);
    const summary want = of(read({4096}, false, true));
    summary got;
    EXPECT_FALSE(runs(false, got));  // none without workers
    for (int n : {2, 3}) {
      SCOPED_TRACE(n);
      wkset(n);
      for (bool first : {false, true}) {
        if (!runs(first, got)) continue;
        recordings += !first && n == 2;
        EXPECT_TRUE((got == want));
      }
    }
  }
  EXPECT_EQ(recordings, 15);  // every WAV, RIFX, AIFF, AIFC and FLAC stream above
  wkset(1);
}

// The segment pass at windows whose segments' first and last records fall
// on a part's first number, as a time and as an amplitude's record: the
// times its workers converted, told where each part begins by the
// statistics pass; on the small block, parts past the table of hints too.
// SONOTRACE_SPILL=0 set, or gone again.
void spilloff(bool off) {
#ifdef _WIN32
  _putenv_s("SONOTRACE_SPILL", off ? "0" : "");
#else
  if (off)
    setenv("SONOTRACE_SPILL", "0", 1);
  else
    unsetenv("SONOTRACE_SPILL");
#endif
}

TEST(Blocks, SegmentTimesFromTheParts) {
  // Parts begin on a time, an amplitude, a line's record; the ways a
  // history ends are ThreadsGiveTheSameRecords' (at a window of 1024). The
  // segment pass parses the text again only without the spill.
  spilloff(true);
  const std::vector<std::string> kinds = {"numbers across white space", "three numbers a line",
                                          "one number a line", "delimited, decimal commas"};
  for (const source& s : longsources()) {
    if (std::find(kinds.begin(), kinds.end(), s.name) == kinds.end()) continue;
    SCOPED_TRACE(s.name);
    feed in(s.bytes);
    for (uint32_t m : {2u, 3u}) {
      SCOPED_TRACE(m);
      wkset(1);
      const reading one = segments(m);
      {
        wkset(3);
        read({4096}, false, true);
        const uint64_t before = ahhinted();
        EXPECT_TRUE((segments(m) == one));
        EXPECT_GE(ahhinted() - before, 2u);  // the hints agreed (the first part's always does)
      }
    }
  }
  spilloff(false);
  wkset(1);
}

// The file changed between the passes: hints that do not agree with
// where a part begins (numbers shifted by one, a time now where an
// amplitude was; longer numbers, the parts cut elsewhere; fewer lines)
// give the records of the file as it is now.
TEST(Blocks, FileChangedBetweenPasses) {
  std::string csv = "t,a\n", morelines = "t,a\n";
  for (int k = 0; k < 20000; ++k) {
    csv += std::to_string(k) + "," + std::to_string(k % 9) + "\n";
    morelines += std::to_string(k) + "," + std::to_string(k % 9) + "\n";
    if (k % 3 == 0) morelines += std::to_string(k) + "," + std::to_string(k % 9) + "\n";
  }
  std::string longer = words(12000);
  for (size_t k = longer.find('\n'); k != std::string::npos; k = longer.find('\n', k + 3))
    longer.insert(k, "00");
  struct change {
    const char* name;
    std::string before, after;
  } const changes[] = {
      {"shifted by a number", words(12000), "7 " + words(12000)},
      {"longer numbers", words(12000), longer},
      {"lines, more of them", csv, morelines},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.name);
    for (uint32_t m : {2u, 1024u}) {
      SCOPED_TRACE(m);
      reading one;
      {
        feed after(c.after);
        wkset(1);
        one = segments(m);
      }
      {
        wkset(3);
        {
          feed before(c.before);
          read({4096}, false, true);
        }
        feed after(c.after);
        EXPECT_TRUE((segments(m) == one));
      }
    }
  }
  wkset(1);
}

// A float pass that wants every time, not only those of its segments'
// first and last records: the others read again as without a hint.
TEST(Blocks, EveryTimeWithHints) {
  for (const std::string& text : {words(30000), "0\n" + words(30000)}) {
    feed in(text);
    rs.m = 16;
    wkset(1);
    const reading one = read({1, 4096, 7}, true, true);
    for (int n : {2, 3}) {
      SCOPED_TRACE(n);
      wkset(n);
      read({4096}, false, true);
      rs.m = 16;
      EXPECT_TRUE((read({1, 4096, 7}, true, true) == one));
    }
  }
  wkset(1);
}

// Once a pass has begun, workers do the work worked counts while the
// pass's thread takes the statistics pass's first run, or one record where
// the source keeps no runs (a worker busy elsewhere may be late to start:
// it is given ten seconds); then every record, in the statistics pass's
// blocks and the segment pass's, as on one thread.
void onworkers(const std::string& bytes, uint64_t (*worked)()) {
  feed in(bytes);
  wkset(1);
  const reading one = read({4096}, false, true);
  const reading segs = segments(1024);
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    wkset(n);
    rs.m = 0;  // the statistics pass
    rdrewind();
    const uint64_t before = worked();
    static double t[1], a[1];
    srcstop why = more;
    srcrun r;
    if (rdtake(r, why))
      ASSERT_GT(r.n, 0u);
    else
      ASSERT_EQ(rdblock(t, a, 1, why), 1u);
    for (int k = 0; k < 10000 && worked() == before; ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GT(worked(), before);
    EXPECT_TRUE((read({4096}, false, true) == one));
    EXPECT_TRUE((segments(1024) == segs));
  }
  wkset(1);
}

// A text's parts are parsed on workers.
TEST(Blocks, PartsParsedOnWorkers) {
  onworkers(words(200000), ahworked);
}

// A recording's spans of frames are decoded on workers, and so is a FLAC
// stream.
TEST(Blocks, FramesDecodedOnWorkers) {
  wav::file w;
  w.ints = wav::tone(2, 400000);
  onworkers(w.bytes(), faworked);
  onworkers(flac(200000, 4608, false, false), faworked);
}

}  // namespace
