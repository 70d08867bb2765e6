// SPDX-License-Identifier: MIT
// The number reader against the C library's strtod and strtof: scannum on
// hard cases and random text, and the block reader over a file, with a
// number split by the block boundary at every offset. This file is built
// twice: with the program's block size and with a tiny one.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "emulated.h"
#include "feed.h"
#include "input/text/text.h"
#include "state/runstate.h"

namespace {

uint64_t bits(double v) {
  return std::bit_cast<uint64_t>(v);
}
uint32_t bits(float v) {
  return std::bit_cast<uint32_t>(v);
}

#ifdef _WIN32
// MinGW's strtod and strtof misround subnormal halfway points and long
// mantissas with an exponent; libstdc++'s from_chars rounds correctly and
// stands in for every number it takes (no '+', none out of range).
template <class T>
bool exactconv(const std::string& s, T& v) {
  const char* b = s.data() + (!s.empty() && s[0] == '+');
  const auto [p, ec] = std::from_chars(b, s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size();
}
#else
template <class T>
bool exactconv(const std::string&, T&) {
  return false;
}
#endif

double ref(const std::string& s, double) {
  double v;
  return exactconv(s, v) ? v : std::strtod(s.c_str(), nullptr);
}
float ref(const std::string& s, float) {
  float v;
  return exactconv(s, v) ? v : std::strtof(s.c_str(), nullptr);
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Length of the longest prefix of s that is a number, by the grammar alone:
// sign, digits with an optional point (one digit at least), exponent.
size_t numlen(const std::string& s) {
  size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t d = 0;
  while (i < n && digit(s[i])) ++i, ++d;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && digit(s[i])) ++i, ++d;
  }
  if (d == 0) return 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && digit(s[j])) {
      while (j < n && digit(s[j])) ++j;
      i = j;
    }
  }
  return i;
}

// Scans text as T and checks the end against want (the length of the number
// it starts with, 0 for none) and the value, bit for bit, against the C
// library's conversion of that number.
// Each text is read twice: as it is, which the byte-by-byte scan reads when
// it is shorter than the lane's reach, and followed by enough blanks for the
// lane to take it (white space never lengthens a number).
template <class T>
void check(const std::string& text, size_t want) {
  const std::string padded = text + std::string(lanebytes, ' ');
  for (const std::string* t : {&text, &padded}) {
    const char* p = t->data();
    T v = T(12345);
    const char* r = scannum(p, p + t->size(), v);
    ASSERT_EQ(size_t(r - p), want) << "end of " << t->substr(0, 80);
    if (want == 0) continue;
    T w = ref(text.substr(0, want), T());
    EXPECT_EQ(bits(v), bits(w)) << t->substr(0, 200) << " read " << v << ", strto* " << w;
  }
}

void checkboth(const std::string& text, size_t want) {
  check<double>(text, want);
  check<float>(text, want);
}

struct row {
  const char* text;
  const char* num = nullptr;  // the number it starts with; null: all of it
};

// Cases whose value or end a fast path could get wrong.
const row rows[] = {
    // plain, signs, points
    {"0"},
    {"-0"},
    {"+0"},
    {"1"},
    {"+1.5"},
    {"-1.5"},
    {".5"},
    {"-.5"},
    {"+.5"},
    {"5."},
    {"-5."},
    {"0.1"},
    {"0.3"},
    {"1234567.125"},
    {"000000000000000000000000000000012.5"},
    {"0.000000000000000000000000000000000000000000000000000000000000001"},
    // exponents
    {"1e5"},
    {"1E5"},
    {"1e+5"},
    {"1e-5"},
    {"-2.5E-3"},
    {".5e1"},
    {"5.e1"},
    {"1e0"},
    {"1e-0"},
    {"1e000000000000000000000000000000002"},
    {"1e22"},
    {"1e23"},
    {"9007199254740993e22"},
    {"123456789e-22"},
    {"123456789e-23"},
    {"1e", "1"},
    {"1e+", "1"},
    {"1e-", "1"},
    {"1E+x", "1"},
    {"1e+-5", "1"},
    {"1ee5", "1"},
    {"2.5e", "2.5"},
    // what is no number, or ends early
    {".", ""},
    {"+", ""},
    {"-", ""},
    {"+-1", ""},
    {"-+1", ""},
    {"-.", ""},
    {".e5", ""},
    {"e5", ""},
    {"", ""},
    {" 1", ""},
    {"inf", ""},
    {"-inf", ""},
    {"INF", ""},
    {"nan", ""},
    {"NaN", ""},
    {"infinity", ""},
    {"-infinity", ""},
    {"0x10", "0"},
    {"0X1p3", "0"},
    {"-0x1.8p1", "-0"},
    {"1,5", "1"},
    {"1.5.3", "1.5"},
    {"7abc", "7"},
    {"1e5e3", "1e5"},
    {"12 34", "12"},
    {"12\t34", "12"},
    {"3.25\r\n", "3.25"},
    // exactness: integers beyond 2^53, halfway between doubles
    {"9007199254740992"},
    {"9007199254740993"},
    {"9007199254740993.0000000000000000000000000001"},
    {"9007199254740994"},
    {"9007199254740995"},
    {"18014398509481985"},
    {"9223372036854775807"},
    {"18446744073709551615"},
    {"18446744073709551616"},
    {"184467440737095516150"},
    {"99999999999999999999"},
    {"0.1000000000000000055511151231257827021181583404541015625"},
    {"0.1000000000000000055511151231257827021181583404541015624"},
    {"0.1000000000000000055511151231257827021181583404541015626"},
    {"1.00000000000000011102230246251565404236316680908203125"},
    {"1.00000000000000011102230246251565404236316680908203124"},
    {"1.00000000000000011102230246251565404236316680908203126"},
    {"2.00000000000000033306690738754696212708950042724609375"},
    // the long shapes writers use: 15 to 19 significant digits, exponents
    // of every length, leading zeros that do not count
    {"5.046140316764478190e-02"},
    {"-9.332964066514397306e-03"},
    {"1.000000000000000048e-04"},
    {"9.999999999999999999e+99"},
    {"9.999999999999999999e-300"},
    {"1.844674407370955161e+19"},
    {"0.050461403167644782"},
    {"0.0093329640665143973"},
    {"-0.00020000000000000001"},
    {"0.0012345678901234567"},
    {"0.00000000012345678901234567"},
    {"00000000000000000000000001.25"},
    {"123.45670000000001"},
    {"12345678901234567"},
    {"1234567890123456789"},
    {"9999999999999999999"},
    {"10000000000000000000"},
    {"0.1234567890123456789"},
    {".1234567890123456789e1"},
    {"1.2345678901234567e-300"},
    {"1.2345678901234567e+300"},
    {"4.9406564584124654e-324"},
    {"-2.4703282292062328e-324"},
    {"1.7976931348623157e+308"},
    {"1.7976931348623159e+308"},
    {"5.04614032e-02"},
    {"1e1"},
    {"1e-12"},
    {"1e123"},
    {"1e-1234"},
    {"1e12345"},
    {"1e-123456"},
    {"1e1234567"},
    {"1e-12345678"},
    {"1.5E+0000001"},
    {"0.0504614031676448"},
    {"3.40282346638528859e+38"},
    {"3.40282356779733661e+38"},
    {"1.40129846432481707e-45"},
    {"1.00000005960464477539e+00"},
    // floats: short decimals whose nearest double is a halfway point
    // between two floats, so that rounding through the double goes wrong
    {"8.59110403060913"},
    {"4.243257761001587"},
    {"-4.243257761001587"},
    {"7.928527246110714e22"},
    {"8.650952364496992e+22"},
    {"1.503025536523528e28"},
    // floats: near the halfway point above 1
    {"1.000000059604644776"},
    {"1.000000059604644775"},
    {"1.00000005960464477539"},
    {"1.000000059604644775390625"},
    {"1.000000178813934326171875"},
    {"16777217"},
    {"16777217.000000000001"},
    {"33554434"},
    {"33554435"},
    {"0.10000000149011612"},
    {"3.4028235e38"},
    {"3.4028235677973366e38"},
    {"3.40282356779733661637539395458142568448e38"},
    {"3.40282356779733661637539395458142568447e38"},
    {"1.17549435e-38"},
    {"1.1754942e-38"},
    {"1e-45"},
    {"1.401298464324817e-45"},
    {"7.006492321624085354618647916449580656401e-46"},
    {"7.006492321624085354618647916449580656402e-46"},
    // doubles: the normal/subnormal border, the smallest subnormal, the
    // largest double and the overflow threshold
    {"2.2250738585072011e-308"},
    {"2.2250738585072012e-308"},
    {"2.2250738585072014e-308"},
    {"4.9406564584124654e-324"},
    {"5e-324"},
    {"2.4703282292062327e-324"},
    {"2.4703282292062328e-324"},
    {"1e-310"},
    {"-1e-310"},
    {"1.7976931348623157e308"},
    {"1.7976931348623158e308"},
    {"1.7976931348623158079e308"},
    {"1.797693134862315807937289714053034150799e308"},
    {"1.797693134862315807937289714053034150800e308"},
    {"8.98846567431158e307"},
    // overflow and underflow, signs kept
    {"1e309"},
    {"-1e309"},
    {"1e400"},
    {"1e-400"},
    {"-1e-400"},
    {"0e999999999"},
    {"-0e-999999999"},
    {"1e99999999999999999999"},
    {"-1e99999999999999999999"},
    {"1e-99999999999999999999"},
    {"-1e-99999999999999999999"},
    {"0.0000000000000000000000000000001e350"},
    {"100000000000000000000000000000000000000e-346"},
    {"123.456e-350"},
};

TEST(Scannum, HardCases) {
  for (const row& r : rows) {
    std::string text = r.text;
    std::string num = r.num ? r.num : text;
    ASSERT_EQ(text.compare(0, num.size(), num), 0) << text;
    // The table and the reference grammar agree; the grammar is used below.
    ASSERT_EQ(numlen(text), num.size()) << text;
    SCOPED_TRACE(text);
    checkboth(text, num.size());
  }
}

// Every prefix of every case: scannum must not look past its end bound.
TEST(Scannum, StopsAtTheEndBound) {
  for (const row& r : rows) {
    std::string text = r.text;
    for (size_t cut = 0; cut <= text.size(); ++cut) {
      std::string part = text.substr(0, cut);
      SCOPED_TRACE(part);
      // The bytes past the bound would change the value or the end if read.
      std::string guard = part + "99e9";
      const char* p = guard.data();
      double d;
      float f;
      size_t want = numlen(part);
      ASSERT_EQ(size_t(scannum(p, p + cut, d) - p), want);
      ASSERT_EQ(size_t(scannum(p, p + cut, f) - p), want);
      if (want) {
        EXPECT_EQ(bits(d), bits(ref(part.substr(0, want), 0.0)));
        EXPECT_EQ(bits(f), bits(ref(part.substr(0, want), 0.0f)));
      }
    }
  }
}

// Numbers of hundreds to a hundred thousand digits: the value depends on
// digits far past the first nineteen.
std::vector<std::string> longnumbers() {
  std::vector<std::string> v;
  std::string ones = "1";
  for (int i = 0; i < 999; ++i) ones += char('0' + (i * 7 + 3) % 10);
  v.push_back(ones);
  v.push_back("-" + ones + "e-700");
  v.push_back("0." + ones + "e-300");
  v.push_back(std::string(400, '0') + "1.5");
  v.push_back("1." + std::string(400, '0') + "1");
  v.push_back("0." + std::string(320, '0') + "24703282292062327");
  // 2^53 + 1 followed by zeros and then a last 1: just above a halfway point
  v.push_back("9007199254740993." + std::string(700, '0') + "1");
  v.push_back("9007199254740993." + std::string(700, '0'));
  v.push_back("16777217." + std::string(500, '0') + "1e-30");
  std::string huge(100000, '0');
  for (size_t i = 0; i < huge.size(); ++i) huge[i] = char('0' + (i * 31 + i / 7) % 10);
  huge[0] = '4';
  v.push_back(huge);                   // overflows
  v.push_back(huge + "e-99990");       // about 4e9
  v.push_back("0." + huge);            // about 0.4
  v.push_back("-." + huge + "E-320");  // subnormal
  v.push_back("1." + std::string(99998, '0') + "1");
  v.push_back("0." + std::string(100000, '0') + "1e100010");
  return v;
}

TEST(Scannum, LongMantissas) {
  for (const std::string& s : longnumbers()) {
    SCOPED_TRACE(s.substr(0, 60));
    checkboth(s, s.size());
    checkboth(s + "x", s.size());
  }
}

// Exact decimal text of a double; printf gives every digit.
std::string exact(double v) {
  static char buf[1200];
  std::snprintf(buf, sizeof buf, "%.1000e", v);
  std::string s = buf;
  size_t e = s.find('e');
  size_t last = s.find_last_not_of('0', e - 1);
  if (s[last] == '.') --last;
  return s.substr(0, last + 1) + s.substr(e);
}

// The exact sum of two values given in exact()'s form, in that form, halved
// when half is set: the midpoint between neighbouring doubles, or a point
// past the largest double, which no floating type of every target holds
// (long double is double on 32-bit ARM).
std::string decsum(const std::string& a, const std::string& b, bool half) {
  struct decimal {
    std::string digits;  // without the point
    int last;            // the power of ten of the last digit
  };
  auto parse = [](const std::string& s) {
    decimal d;
    const size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
      if (s[i] != '.') d.digits += s[i];
    d.last = std::atoi(s.c_str() + e + 1) - int(d.digits.size() - 1);
    return d;
  };
  decimal x = parse(a), y = parse(b);
  int last = std::min(x.last, y.last);
  x.digits.append(size_t(x.last - last), '0');
  y.digits.append(size_t(y.last - last), '0');
  if (x.digits.size() < y.digits.size()) std::swap(x, y);
  y.digits.insert(0, x.digits.size() - y.digits.size(), '0');
  std::string sum(x.digits.size() + 1, '0');
  int carry = 0;
  for (size_t i = x.digits.size(); i-- > 0;) {
    const int d = (x.digits[i] - '0') + (y.digits[i] - '0') + carry;
    sum[i + 1] = char('0' + d % 10);
    carry = d / 10;
  }
  sum[0] = char('0' + carry);
  if (half) {
    sum += '0';  // ten times the sum, even, halved exactly
    --last;
    int rem = 0;
    for (char& c : sum) {
      const int d = rem * 10 + (c - '0');
      c = char('0' + d / 2);
      rem = d % 2;
    }
  }
  const size_t first = sum.find_first_not_of('0');
  if (first == std::string::npos) return "0e+00";
  const size_t end = sum.find_last_not_of('0');
  last += int(sum.size() - 1 - end);
  sum = sum.substr(first, end - first + 1);
  char e[16];
  std::snprintf(e, sizeof e, "e%+03d", last + int(sum.size()) - 1);
  return sum.substr(0, 1) + (sum.size() > 1 ? "." + sum.substr(1) : "") + e;
}

// The exact halfway point between neighbours, and points a hair above and
// below it: the last digit raised, or lowered with nines after it.
std::vector<std::string> around(const std::string& mid) {
  size_t e = mid.find('e');
  std::string m = mid.substr(0, e), x = mid.substr(e);
  std::string below = m;
  size_t k = below.find_last_not_of(".0");
  below[k] = char(below[k] - 1);
  if (below.find('.') == std::string::npos) below += ".";
  return {mid, m + (m.find('.') == std::string::npos ? ".0001" : "0001") + x, below + "999" + x};
}

TEST(Scannum, HalfwayPointsBetweenDoubles) {
  std::mt19937_64 rng(20070508);
  std::vector<double> lows = {0.0,
                              DBL_TRUE_MIN,
                              2 * DBL_TRUE_MIN,
                              DBL_MIN,
                              DBL_MIN / 2,
                              1.0,
                              0.1,
                              1e22,
                              9007199254740992.0,
                              DBL_MAX / 2,
                              std::nextafter(DBL_MAX, 0.0)};
  for (int i = 0; i < 3000; ++i) {
    double x = std::bit_cast<double>(rng() >> 1);  // positive, any exponent
    if (std::isfinite(x)) lows.push_back(x);
  }
  for (double x : lows) {
    double y = std::nextafter(x, INFINITY);
    for (const std::string& s : around(decsum(exact(x), exact(y), true))) {
      SCOPED_TRACE(s);
      check<double>(s, s.size());
      check<double>("-" + s, s.size() + 1);
    }
  }
  // Halfway between the largest double and the first value past it rounds
  // to infinity; just below it to the largest double.
  const std::string top = decsum(exact(DBL_MAX), exact(std::ldexp(1.0, 970)), false);
  for (const std::string& s : around(top)) {
    SCOPED_TRACE(s);
    check<double>(s, s.size());
    check<double>("-" + s, s.size() + 1);
  }
}

TEST(Scannum, HalfwayPointsBetweenFloats) {
  std::mt19937 rng(20070508);
  std::vector<float> lows = {0.0f, FLT_TRUE_MIN, FLT_MIN,     FLT_MIN / 2,
                             1.0f, 0.1f,         16777216.0f, std::nextafter(FLT_MAX, 0.0f)};
  for (int i = 0; i < 3000; ++i) {
    float x = std::bit_cast<float>(uint32_t(rng() >> 1));
    if (std::isfinite(x)) lows.push_back(x);
  }
  for (float x : lows) {
    float y = std::nextafter(x, INFINITY);
    double mid = (double(x) + double(y)) / 2;  // exact
    for (const std::string& s : around(exact(mid))) {
      SCOPED_TRACE(s);
      check<float>(s, s.size());
      check<float>("-" + s, s.size() + 1);
    }
  }
  double top = double(FLT_MAX) + std::ldexp(1.0, 103);
  for (const std::string& s : around(exact(top))) {
    SCOPED_TRACE(s);
    check<float>(s, s.size());
  }
}

// The shapes of other tools' histories, from random doubles of every
// magnitude and from points a hair around the midpoints between floats:
// %.Ne with 8 to 18 digits after the point, %.Ng with 15 to 19 digits.
TEST(Scannum, WritersShapes) {
  std::mt19937_64 rng(1012);
  char b[64];
  for (int i = 0; i < 100000; ++i) {
    const int prec = int(rng() % 12);
    double x;
    if (i % 2) {
      x = std::bit_cast<double>(rng() >> 1);  // positive, any exponent
      if (!std::isfinite(x)) continue;
      if (i % 4 == 1) x = std::ldexp(1.0 + double(rng() >> 11) * 0x1p-53, int(rng() % 60) - 40);
    } else {
      // midpoint between a float and the next, printed short of exact
      const float lo = std::bit_cast<float>(uint32_t(rng() >> 33) & 0x7F7FFFFF);
      x = (double(lo) + double(std::nextafter(lo, INFINITY))) / 2;
    }
    if (rng() % 2) x = -x;
    if (prec < 11)
      std::snprintf(b, sizeof b, "%.*e", 8 + prec, x);
    else
      std::snprintf(b, sizeof b, "%.*g", 15 + int(rng() % 5), x);
    SCOPED_TRACE(b);
    checkboth(b, std::strlen(b));
    if (HasFailure()) return;  // one report is enough
  }
}

// Random digit strings of every shape, ended by a random byte that may or
// may not continue the number.
TEST(Scannum, RandomDigitStrings) {
  std::mt19937_64 rng(8052007);
  auto pick = [&](uint64_t n) { return uint64_t(rng() % n); };
  const char tails[] = " \t\re+-.E5xa";
  for (int i = 0; i < 200000; ++i) {
    std::string s;
    switch (pick(3)) {
      case 0:
        s += '-';
        break;
      case 1:
        if (pick(4) == 0) s += '+';
        break;
      default:
        break;
    }
    uint64_t lead = pick(8) == 0 ? pick(30) : 0;
    s.append(lead, '0');
    uint64_t intd = pick(4) == 0 ? pick(40) : pick(10);
    for (uint64_t k = 0; k < intd; ++k) s += char('0' + pick(10));
    if (pick(2)) {
      s += '.';
      uint64_t frac = pick(4) == 0 ? pick(40) : pick(12);
      for (uint64_t k = 0; k < frac; ++k) s += char('0' + pick(10));
    }
    if (pick(2)) {
      s += "eE"[pick(2)];
      uint64_t sg = pick(3);
      if (sg == 1) s += '-';
      if (sg == 2) s += '+';
      s += std::to_string(pick(4) == 0 ? pick(400) : pick(50));
    }
    s += tails[pick(sizeof tails - 1)];
    SCOPED_TRACE(s);
    checkboth(s, numlen(s));
    if (HasFailure()) return;  // one report is enough
  }
}

// ---- the block reader over rs.infile ----

// One read as T, compared with the conversion of want ("" for a failed
// read).
template <class T>
::testing::AssertionResult reads(const std::string& want) {
  T v{};
  bool ok = rdnum(v);
  if (want.empty()) {
    if (ok) return ::testing::AssertionFailure() << "read " << v << ", wanted nothing";
    return ::testing::AssertionSuccess();
  }
  if (!ok) return ::testing::AssertionFailure() << "nothing read, wanted " << want;
  T w = ref(want, T());
  if (bits(v) != bits(w))
    return ::testing::AssertionFailure() << "read " << v << ", wanted " << w << " from " << want;
  return ::testing::AssertionSuccess();
}

TEST(Blockreader, WhiteSpaceAndTheEnd) {
  feed f(" \t\r\n1\r\n-2.5\t\t3e2 \n\n.5\r\n 7");
  for (const char* w : {"1", "-2.5", "3e2", ".5", "7", "", ""}) EXPECT_TRUE(reads<double>(w)) << w;
  rdrewind();
  EXPECT_TRUE(reads<double>("1"));
  EXPECT_TRUE(reads<float>("-2.5"));
  EXPECT_TRUE(reads<double>("3e2"));
  EXPECT_TRUE(reads<float>(".5"));
}

// The six characters of the standard conversion separate numbers.
TEST(Blockreader, AllSixWhiteSpaceCharacters) {
  feed f("\f1\v2\f\f3\v\r\n4 \t\v\f5\f");
  for (const char* w : {"1", "2", "3", "4", "5", ""}) EXPECT_TRUE(reads<double>(w)) << w;
}

// A byte-order mark as the very first bytes is skipped, by every pass.
TEST(Blockreader, ByteOrderMarkAtTheStart) {
  {
    feed f(
        "\xEF\xBB\xBF"
        "0.5 -1.25\r\n1e1\f7");
    for (int pass = 0; pass < 3; ++pass) {
      if (pass) rdrewind();
      EXPECT_TRUE(reads<double>("0.5"));
      EXPECT_TRUE(reads<float>("-1.25"));
      EXPECT_TRUE(reads<double>("1e1"));
      EXPECT_TRUE(reads<float>("7"));
      EXPECT_TRUE(reads<double>(""));
    }
  }
  for (const char* bytes : {"\xEF\xBB\xBF", "\xEF\xBB\xBF \n"}) {
    feed f(bytes);
    EXPECT_TRUE(reads<double>(""));
  }
  // Past a block's worth of white space the mark is text, as anywhere else.
  feed f(std::string(readbufsize + 5, ' ') +
         "\xEF\xBB\xBF"
         "1");
  EXPECT_TRUE(reads<double>(""));
}

TEST(Blockreader, EmptyAndBlankFiles) {
  for (const char* bytes : {"", " ", "\r\n", "\n\n\t \r", "\v\f"}) {
    feed f(bytes);
    EXPECT_TRUE(reads<double>(""));
    EXPECT_TRUE(reads<float>(""));
  }
}

// After a token that is not a number nothing more is read, whatever
// follows, until the reader is rewound.
TEST(Blockreader, StuckAfterANonNumberUntilRewound) {
  struct {
    std::string bytes;
    std::vector<const char*> before;  // read before it sticks
  } cases[] = {
      {"1 2 x 3 4", {"1", "2"}},
      {"1 2 abc\n3 4\n", {"1", "2"}},
      {"0x10 5", {"0"}},
      {"1 0x10 5", {"1", "0"}},
      {"1e 5", {"1"}},
      {"1e+ 5", {"1"}},
      {"inf 1", {}},
      {"nan 1", {}},
      {"1 infinity 2", {"1"}},
      {"time amplitude\n0 1\n", {}},
      {"1\f2\x01 3", {"1", "2"}},
      {"1\v2\x7f 3", {"1", "2"}},
      {"1 \xEF\xBB\xBF"
       "2 3",
       {"1"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1 2",
       {}},
      {"\xEF\xBB"
       "1 2",
       {}},
      {"\xEF\xBB\xBF+ 1", {}},
      {"1,5 2", {"1"}},
      {"5 - 6", {"5"}},
      {"5 . 6", {"5"}},
      {"7abc 8", {"7"}},
      {"1.5.3 9", {"1.5", ".3", "9"}},
      {"1e5e3", {"1e5"}},
      {std::string("2 3 \0 4", 7), {"2", "3"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    feed f(c.bytes);
    for (const char* w : c.before) EXPECT_TRUE(reads<double>(w)) << w;
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(reads<double>(""));
      EXPECT_TRUE(reads<float>(""));
    }
    rdrewind();
    for (const char* w : c.before) EXPECT_TRUE(reads<float>(w)) << w;
    EXPECT_TRUE(reads<double>(""));
  }
}

// A rewind in the middle starts again at the first byte, whatever was
// buffered or pending.
TEST(Blockreader, RewindInTheMiddle) {
  std::string bytes;
  std::vector<std::string> nums;
  for (int i = 0; i < 3000; ++i) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", i * 0.001);
    nums.push_back(b);
    std::snprintf(b, sizeof b, "%.6g", std::sin(i * 0.3) * 1e-3);
    nums.push_back(b);
  }
  for (size_t i = 0; i < nums.size(); ++i) bytes += nums[i] + (i % 2 ? "\n" : " ");
  feed f(bytes);
  for (size_t stop : {size_t(1), size_t(7), size_t(100), nums.size() / 2, nums.size()}) {
    for (size_t i = 0; i < stop; ++i) ASSERT_TRUE(reads<double>(nums[i])) << i;
    rdrewind();
  }
  // The second pass of the program: time as double, amplitude as float.
  for (size_t i = 0; i < nums.size(); i += 2) {
    ASSERT_TRUE(reads<double>(nums[i])) << i;
    ASSERT_TRUE(reads<float>(nums[i + 1])) << i;
  }
  EXPECT_TRUE(reads<double>(""));
}

// Every case of the scannum table that fits a small block, as a token of a
// file placed so that the first block ends at each offset within it or in
// the three bytes after it, followed by another number (or nothing). With
// the program's large block every seventh case is taken, to keep it quick.
TEST(Blockreader, NumbersAcrossTheBlockBoundary) {
  std::vector<std::string> tokens;
  // Each case fills a whole block: with the program's, every 7th token (the
  // small-block builds take them all), and under an emulator every 29th.
  size_t stride = readbufsize <= 4096 ? 1 : emulated() ? 29 : 7, at = 0;
  for (const row& r : rows) {
    std::string t = r.text;
    // tokens only: no white space inside, short enough for any block, and
    // not going on with another number ("1.5.3")
    if (t.empty() || t.find_first_of(" \t\r\n") != std::string::npos || t.size() > 48) continue;
    if (numlen(t) && numlen(t.substr(numlen(t)))) continue;
    if (at++ % stride == 0) tokens.push_back(t);
  }
  const char* seps[] = {" ", "\n", "\r\n", "\t", "  \r\n", "\f", "\v\n"};
  std::string bytes;
  int n = 0;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const std::string& t = tokens[i];
    size_t len = numlen(t);
    std::string num = t.substr(0, len);
    bool rest = len < t.size();  // the token goes on with what is no number
    const std::string& next = tokens[(i * 7 + 3) % tokens.size()];
    size_t nlen = numlen(next);
    for (size_t k = 0; k <= t.size() + 3 && k <= readbufsize; ++k) {
      for (int last = 0; last < 2; ++last) {
        const char* sep = seps[(k + i) % 7];
        bytes.assign(readbufsize - k, ' ');
        bytes += t;
        if (!last) bytes += sep + next + sep;
        SCOPED_TRACE(::testing::Message() << t << " then " << (last ? "the end" : next)
                                          << ", block ends " << k << " bytes into it");
        feed f(bytes);
        ++n;
        // the statistics pass reads doubles, the segment pass a double and
        // a float; a float pass as well
        for (int pass = 0; pass < 3; ++pass) {
          if (pass) rdrewind();
          if (len) {
            ASSERT_TRUE(pass < 2 ? reads<double>(num) : reads<float>(num));
          }
          if (len && !rest && !last && nlen) {
            ASSERT_TRUE(pass < 1 ? reads<double>(next.substr(0, nlen))
                                 : reads<float>(next.substr(0, nlen)));
          }
          ASSERT_TRUE(reads<double>(""));
          ASSERT_TRUE(reads<float>(""));
        }
      }
    }
  }
  EXPECT_GT(n, 1000 / int(stride));
}

// The segment pass reads most times for their extent alone: record by
// record it must take what the full read takes, and the same amplitudes,
// with each token of the table as the time or the amplitude of a record,
// the block ending at every offset around it.
TEST(Blockreader, TimesReadForTheirExtent) {
  std::vector<std::string> tokens;
  for (const row& r : rows) {
    std::string t = r.text;
    if (!t.empty() && t.find_first_of(" \t\r\n") == std::string::npos && t.size() <= 48)
      tokens.push_back(t);
  }
  const size_t reach = readbufsize <= 4096 ? 52 : 1;
  for (size_t i = 0; i < tokens.size(); ++i) {
    for (size_t k = 0; k < reach; ++k) {
      // time amplitude pairs: a good record, the token as the time, the
      // token as the amplitude, another good record
      const std::string bytes = std::string(readbufsize > k + 6 ? readbufsize - k - 6 : 0, ' ') +
                                "1 2.5\n" + tokens[i] + " -3\n4 " + tokens[i] + "\n5 6e1\n";
      SCOPED_TRACE(::testing::Message() << tokens[i] << ", block ends " << k << " bytes early");
      feed f(bytes);
      std::vector<std::pair<int, uint32_t>> whole, extent;
      for (int pass = 0; pass < 2; ++pass) {
        rdrewind();
        for (int r = 0; r < 8; ++r) {
          double t;
          novalue skip;
          float a = 0;
          const int got = pass ? rec(skip, a) : rec(t, a);
          (pass ? extent : whole).push_back({got, got == 2 ? bits(a) : 0});
          if (!got) break;
        }
      }
      ASSERT_EQ(whole, extent);
    }
  }
}

// Long numbers are read whole when they fit in a block.
TEST(Blockreader, LongNumbers) {
  for (const std::string& s : longnumbers()) {
    if (s.size() + 8 > readbufsize / 2) continue;
    SCOPED_TRACE(s.substr(0, 60));
    feed f("1 " + s + "\n2 " + s + "\n");
    EXPECT_TRUE(reads<double>("1"));
    EXPECT_TRUE(reads<double>(s));
    EXPECT_TRUE(reads<double>("2"));
    EXPECT_TRUE(reads<float>(s));
    EXPECT_TRUE(reads<double>(""));
  }
}

}  // namespace
