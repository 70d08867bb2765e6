// SPDX-License-Identifier: MIT
// The block reader on delimited and header-led histories: every record, as
// read for each pass, is the one the same numbers blank-separated give, bit
// for bit, while white space before the history moves the block's end over
// every byte of the lines. Built with the program's block and with small
// ones, where the lane's fast paths meet the block's end (and where they
// are never taken).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "feed.h"
#include "input/records/records.h"
#include "layouts.h"

namespace {

// Times and amplitudes of many shapes: short and long, signs, exponents,
// digits that the lane reads eight at a time.
std::vector<std::string> numbers(int n, bool times) {
  static const char* const fmts[] = {"%.6f", "%.3f", "%.9e", "%g", "%.17g", "%.2f", "%.12f"};
  std::vector<std::string> v;
  char b[64];
  for (int k = 0; k < n; ++k) {
    const double x = times ? k * 0.00125 : (k % 7 - 3) * 0.7071 / (1 + k % 5) * (k % 3 ? 1 : 1e-4);
    std::snprintf(b, sizeof b, fmts[(k * 3 + times) % 7], x);
    v.push_back(b);
  }
  return v;
}

struct got {
  std::vector<int> codes;
  std::vector<uint64_t> bits;
  bool operator==(const got&) const = default;
};

template <class T, class A>
got readall(const std::string& text) {
  feed f(text);
  got g;
  for (int code;;) {
    T t{};
    A a{};
    code = rec(t, a);
    g.codes.push_back(code);
    if (code == 0) break;
    if constexpr (!std::is_same_v<T, novalue>) {
      uint64_t b = 0;
      std::memcpy(&b, &t, sizeof t);
      g.bits.push_back(b);
    }
    if (code == 2) {
      uint64_t b = 0;
      std::memcpy(&b, &a, sizeof a);
      g.bits.push_back(b);
    }
  }
  return g;
}

struct shape {
  const char* name;
  const char* head;  // header lines
  const char* lead;  // before the time
  const char* mid;   // between the fields
  const char* tail;  // after the amplitude
  const char* eol;
  bool dc;
};

TEST(Lines, EveryBlockOffset) {
  const shape shapes[] = {
      {"comma", "", "", ",", "", "\n", false},
      {"comma with a header, CR LF", "Time (s),Accel X (g)\r\n", "", ",", "", "\r\n", false},
      {"semicolon, decimal commas", "Zeit;Wert\n", "", ";", "", "\n", true},
      {"tab, decimal commas", "", "", "\t", "", "\n", true},
      {"tabs after a header", "Time\tCh1\tCh2\n", "", "\t", "\t0.5", "\n", false},
      {"quoted, blanks around", "\"t\",\"a\"\n", " \"", "\" , \"", "\"  ", "\n", false},
      {"four columns, CR only", "", "", ",", ",1.5,-2.25", "\r", false},
      {"blank-separated after a header", "Logger 7, 2024-03-01\n", "", " ", "", "\n", false},
  };
  const int n = 40;
  const std::vector<std::string> ts = numbers(n, true), as = numbers(n, false);
  // Past the block of 256 bytes, so that the fast paths meet its end at
  // every offset of a line.
  const size_t pads = readbufsize < 512 ? readbufsize + 1 : 40;
  for (const shape& s : shapes) {
    SCOPED_TRACE(s.name);
    std::string text = s.head, blank;
    for (int k = 0; k < n; ++k) {
      const std::string t = s.dc ? layouts::comma(ts[k]) : ts[k];
      const std::string a = s.dc ? layouts::comma(as[k]) : as[k];
      text += s.lead + t + s.mid + a + s.tail + s.eol;
      blank += ts[k] + " " + as[k] + "\n";
    }
    const got wd = readall<double, double>(blank), wf = readall<double, float>(blank),
              wn = readall<novalue, float>(blank);
    ASSERT_EQ(wd.codes.size(), size_t(n + 1));
    for (size_t p = 0; p < pads; ++p) {
      SCOPED_TRACE(p);
      // White space before the history, or blank lines after its header.
      std::string padded = text;
      padded.insert(std::strlen(s.head), std::string(p, *s.head ? '\n' : ' '));
      ASSERT_TRUE((readall<double, double>(padded) == wd));
      ASSERT_TRUE((readall<double, float>(padded) == wf));
      ASSERT_TRUE((readall<novalue, float>(padded) == wn));
    }
  }
}

// Instruments' exports, their lines moved over every offset of the block
// by blank lines after their header: each record, its time counted, read
// in another unit or taken from field 4, the one the same numbers
// blank-separated give, bit for bit.
TEST(Lines, InstrumentsAtEveryBlockOffset) {
  const int n = 40;
  const std::vector<std::string> ts = numbers(n, true), as = numbers(n, false);
  struct layout {
    const char* name;
    std::string head;  // up to where the blank lines go
    std::string (*line)(const std::string& t, const std::string& a, int k);
    double (*time)(const std::string& t, int k);  // what the reader makes of the line's time
  };
  const layout forms[] = {
      {"Rigol", "X,CH1,CH2,Start,Increment,\nSequence,Volt,Volt,-2.5e-06,5e-09\n",
       [](const std::string&, const std::string& a, int k) {
         return std::to_string(k) + "," + a + ",1.625e+01,\n";
       },
       [](const std::string&, int k) { return -2.5e-06 + double(k) * 5e-09; }},
      {"Tektronix", "Record Length,40,,   -1,   0,\n",
       // Padded alike, mostly, with lines padded otherwise among them.
       [](const std::string& t, const std::string& a, int k) {
         const std::string pad(k % 7 ? 3 : 1 + k % 5, ' ');
         return ",,," + pad + t + "," + pad + a + ",\n";
       },
       [](const std::string& t, int) { return std::strtod(t.c_str(), nullptr); }},
      {"PicoScope", "Time,Channel A\r\n(us),(V)\r\n",
       [](const std::string& t, const std::string& a, int) { return t + "," + a + "\r\n"; },
       [](const std::string& t, int) { return std::strtod(t.c_str(), nullptr) / 1e6; }},
      {"LabVIEW",
       "LabVIEW Measurement\t\nX_Columns\tNo\n***End_of_Header***\t\nX0\t0.25\t\n"
       "Delta_X\t1.25E-3\t\n***End_of_Header***\t\nX_Value\tUntitled\n",
       [](const std::string&, const std::string& a, int) { return "\t" + a + "\n"; },
       [](const std::string&, int k) { return 0.25 + double(k) * 1.25e-3; }},
  };
  const size_t pads = readbufsize < 512 ? readbufsize + 1 : 40;
  for (const layout& f : forms) {
    SCOPED_TRACE(f.name);
    std::string body, blank;
    if (f.head.rfind("Record", 0) == 0) blank = "-1 0\n";  // Tektronix's line 1 is a record
    char b[40];
    for (int k = 0; k < n; ++k) {
      body += f.line(ts[k], as[k], k);
      std::snprintf(b, sizeof b, "%.17g ", f.time(ts[k], k));
      blank += b + as[k] + "\n";
    }
    const got wd = readall<double, double>(blank), wn = readall<novalue, float>(blank);
    ASSERT_EQ(wd.codes.size(), size_t(n + 1 + (f.head[0] == 'R' && f.head[1] == 'e')));
    for (size_t p = 0; p < pads; ++p) {
      SCOPED_TRACE(p);
      const std::string text = f.head + std::string(p, '\n') + body;
      ASSERT_TRUE((readall<double, double>(text) == wd));
      ASSERT_TRUE((readall<novalue, float>(text) == wn));
    }
  }
}

// Line by line: what a record gives where the lines' rules end the history,
// against the same numbers blank-separated.
TEST(Lines, Table) {
  for (const layouts::row& r : layouts::rows()) {
    SCOPED_TRACE(r.name);
    EXPECT_TRUE((readall<double, double>(r.text) == readall<double, double>(r.same)));
    EXPECT_TRUE((readall<novalue, float>(r.text) == readall<novalue, float>(r.same)));
  }
}

// A line longer than the block is judged by its first block of bytes: a
// field that runs to their end is no number; fields after the second are
// passed whatever their length.
TEST(Lines, LongLines) {
  const std::string many(readbufsize * 2, '7');
  double t, a;
  {
    feed f("t,a\n1,2," + many + "\n3,4\n");
    ASSERT_EQ(rec(t, a), 2);
    EXPECT_EQ(a, 2);
    ASSERT_EQ(rec(t, a), 2);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(rec(t, a), 0);
  }
  {
    feed f("1," + many + "\n3,4\n");  // an amplitude as long as the block: a time alone
    ASSERT_EQ(rec(t, a), 1);
    EXPECT_EQ(t, 1);
    EXPECT_EQ(rec(t, a), 0);
  }
  {
    feed f("t,a\n1," + many + "\n3,4\n");  // so no data line: a header line
    ASSERT_EQ(rec(t, a), 2);
    EXPECT_EQ(t, 3);
    EXPECT_EQ(rec(t, a), 0);
  }
  {
    feed f(many + "," + "1\n3,4\n");  // a first line longer than the block
    ASSERT_EQ(rec(t, a), 0);
  }
}

}  // namespace
