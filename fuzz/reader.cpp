// SPDX-License-Identifier: MIT
// Fuzz target: the number reader on arbitrary bytes. Every number it takes
// must be the one strtod or strtof reads from the same bytes, bit for bit,
// and must end where the number grammar ends; it may refuse only a token
// that is no number, or one at least as long as its block. The bytes are
// read where they stand and followed by blanks, so that the lane takes
// every number that fits it. Read in blocks of records, the bytes as they
// are and made a delimited text (lnmake) give the records of the lines'
// rules, a second reading written apart from the reader, and the same
// records read ahead on three threads.
//
// Coverage floor (edges) that fuzz/run holds a 60 s run from the committed
// corpus to, set below the 1237 edges that replaying the corpus alone reached
// (gzip, UTF-16, delimited and header-led seeds included); 60 s reached 1605.
// With the instruments' exports as seeds (their first lines tell how the
// times come), replaying reaches 2170.
// fuzz-floor: 1100
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "grammar.h"
#include "input/records/records.h"
#include "input/text/ahead.h"
#include "input/text/number.h"
#include "input/text/text.h"
#include "lines.h"
#include "run/run.h"
#include "state/runstate.h"
#include "state/seam.h"
#include "workers/workers.h"

namespace {

[[noreturn]] void fail(const char* what, const char* p, size_t len) {
  std::fprintf(stderr, "reader: %s at \"%.*s\"\n", what, int(len < 80 ? len : 80), p);
  std::abort();
}

// strtod also reads hexadecimal, infinity and not-a-number forms, which
// are no numbers here; only there may its extent differ from ours.
bool otherform(const char* p, const char* e) {
  if (p < e && (*p == '+' || *p == '-')) ++p;
  if (p < e && (*p == 'i' || *p == 'I' || *p == 'n' || *p == 'N')) return true;
  return e - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

double conv(const char* s, char** end, double) {
  return std::strtod(s, end);
}
float conv(const char* s, char** end, float) {
  return std::strtof(s, end);
}

// The bytes from p up to the next white space in the C sense, which no form
// that strtod reads can contain; NUL-terminated (a NUL inside ends it early).
std::string word(const char* p, const char* e) {
  const char* q = p;
  while (q < e && !std::isspace(static_cast<unsigned char>(*q))) ++q;
  return std::string(p, q);
}

// Where there is no number, strtod finds none either, or one of its forms.
void nonumber(const char* p, const char* e) {
  std::string w = word(p, e);
  if (w.empty()) return;
  char* end;
  std::strtod(w.c_str(), &end);
  if (end != w.c_str() && !otherform(p, e)) fail("strtod reads a number here", p, w.size());
}

// Checks a number of len bytes read as v against the standard conversion.
template <class T>
void agree(const char* p, const char* e, size_t len, T v) {
  std::string whole = word(p, e);
  char* end;
  T ref = conv(whole.c_str(), &end, T());
  size_t reflen = size_t(end - whole.c_str());
  if (reflen != len && !otherform(p, e)) fail("extent differs from strtod", p, size_t(e - p));
  std::string token(p, len);
  ref = conv(token.c_str(), &end, T());
  if (size_t(end - token.c_str()) != len) fail("strtod does not take the whole number", p, len);
  if (std::memcmp(&ref, &v, sizeof v) != 0) fail("value differs from strtod", p, len);
}

template <class T>
void scanat(const char* p, const char* e) {
  T v;
  const char* r = scannum(p, e, v);
  size_t len = grammar(p, e);
  if (size_t(r - p) != len) fail("scannum extent differs from the grammar", p, size_t(e - p));
  if (len)
    agree(p, e, len, v);
  else
    nonumber(p, e);
}

// Whether the bytes have a MAT-file's header (mat_test holds those): IM or
// MI at bytes 126-127, version 0x0100 or 0x0200 before them, the first four
// bytes not all zero.
bool matlike(const char* p, size_t n) {
  if (n < 128 || (p[0] | p[1] | p[2] | p[3]) == 0) return false;
  const unsigned v0 = (unsigned char)p[124], v1 = (unsigned char)p[125];
  unsigned v;
  if (p[126] == 'I' && p[127] == 'M')
    v = v1 << 8 | v0;
  else if (p[126] == 'M' && p[127] == 'I')
    v = v0 << 8 | v1;
  else
    return false;
  return v == 0x0100 || v == 0x0200;
}

// Whether the reader's source makes other text of a file that begins so
// (gzip, UTF-16, another compressor's signature: source_test holds it to
// that text), or may take it for a sound, TDMS or MAT file (sound_test,
// tdms_test and mat_test hold that); blanks before them make the bytes
// their own text again.
bool othertext(const char* p, size_t n) {
  if (matlike(p, n)) return true;
  for (const char* m : {"\x1F\x8B", "\xFF\xFE", "\xFE\xFF", "\xFD\x37\x7A\x58\x5A",
                        "\x28\xB5\x2F\xFD", "BZh", "PK\x03\x04", "RIFF", "RIFX", "RF64", "BW64",
                        "FORM", "fLaC", "ID3", "OggS", ".snd", "caff", "riff"})
    if (n >= std::strlen(m) && std::memcmp(p, m, std::strlen(m)) == 0) return true;
  for (const char* m :
       {"\x1A\x45\xDF\xA3", "wvpk", "MAC ", "TTA1", "#!AMR", "MThd", "TDSm", "TDSh"})
    if (n >= std::strlen(m) && std::memcmp(p, m, std::strlen(m)) == 0) return true;
  if (n >= 2 && (unsigned char)p[0] == 0xFF && (unsigned char)p[1] >= 0xF0) return true;
  return n >= 8 && std::memcmp(p + 4, "ftyp", 4) == 0;
}

// Reads the bytes as a file, number by number across white space; kind 0 reads doubles,
// 1 floats, 2 a double then a float as the segment pass does.
void walk(const char* data, size_t size, int kind) {
  std::string text;
  if (othertext(data, size)) {
    text.assign(1, ' ').append(data, size);
    // A MAT-file's header moved by a byte may be one again.
    while (matlike(text.data(), text.size())) text.insert(0, 1, ' ');
    data = text.data();
    size = text.size();
  }
  rs.infile = fmemopen(const_cast<char*>(data), size, "r");
  if (!rs.infile) std::abort();
  rdrewind();
  const char* e = data + size;
  const char* q = data;
  if (size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0) q += 3;  // a leading byte-order mark
  for (int i = 0;; ++i) {
    while (q < e && white(*q)) ++q;
    bool asdouble = kind == 0 || (kind == 2 && i % 2 == 0);
    double d = 0;
    float f = 0;
    bool ok = asdouble ? rdnum(d) : rdnum(f);
    if (q == e) {
      if (ok) fail("a number read past the end", q, 0);
      break;
    }
    size_t len = grammar(q, e);
    if (ok) {
      if (!len) fail("a number read where there is none", q, size_t(e - q));
      if (asdouble)
        agree(q, e, len, d);
      else
        agree(q, e, len, f);
      q += len;
      continue;
    }
    if (!len) nonumber(q, e);
    if (len) {
      size_t run = 0;
      while (q + run < e && !white(q[run])) ++run;
      if (run < readbufsize) fail("a number refused", q, size_t(e - q));
    }
    if (rdnum(d)) fail("a read after a refusal succeeded", q, size_t(e - q));
    break;
  }
  std::fclose(rs.infile);
  rs.infile = nullptr;
}

// The records of infile through the block contract, as codes and bits: 2
// or 1 (a time alone), the time's bits where the times are wanted, the
// amplitude's (a double, or a float) where it read; 0 at the end. The
// blocks' sizes cycle through caps, so that a block ends at every record.
std::vector<uint64_t> blockrecords(bool floats, bool times, const std::vector<uint32_t>& caps) {
  static double t[64], a[64];
  static float f[64];
  std::vector<uint64_t> v;
  rdrewind();
  srcstop why = more;
  for (size_t b = 0; why == more; ++b) {
    const uint32_t cap = caps[b % caps.size()];
    const uint32_t n = floats ? rdblock(times ? t : nullptr, f, cap, why) : rdblock(t, a, cap, why);
    if (n > cap || (why == more && n != cap) || (why != more && n == cap && why != alone) ||
        (why == alone && n == 0))
      fail("a block's count and reason disagree", "", 0);
    for (uint32_t j = 0; j < n; ++j) {
      const bool two = j + 1 < n || why != alone;
      v.push_back(two ? 2 : 1);
      if (times) v.push_back(std::bit_cast<uint64_t>(t[j]));
      if (two) v.push_back(floats ? std::bit_cast<uint32_t>(f[j]) : std::bit_cast<uint64_t>(a[j]));
    }
  }
  v.push_back(0);
  if (rdblock(t, a, 1, why) != 0 || why == more || why == alone)
    fail("a block filled after the history's end", "", 0);
  return v;
}

// Reads the bytes as the segment pass does, once with every time's value
// and once with the times read for their extent alone, in blocks of one
// record and of several: all must take the same records and amplitudes.
void extents(const char* data, size_t size) {
  rs.infile = fmemopen(const_cast<char*>(data), size, "r");
  if (!rs.infile) std::abort();
  const uint32_t c = uint32_t(size % 7) + 2;
  std::vector<uint64_t> whole = blockrecords(true, true, {1}),
                        some = blockrecords(true, false, {1});
  std::vector<uint64_t> many = blockrecords(true, false, {c, 1, 64, 3});
  std::vector<uint64_t> valued;  // whole without its times
  for (size_t j = 0; j < whole.size();) {
    const uint64_t code = whole[j++];
    valued.push_back(code);
    if (code) ++j;  // the time
    if (code == 2) valued.push_back(whole[j++]);
  }
  if (valued != some || some != many) fail("a record read for its extent differs", data, size);
  std::fclose(rs.infile);
  rs.infile = nullptr;
}

// The records both passes read, as codes and bits: the time's and the
// amplitude's (as a double, or as a float with the time read for its
// extent alone), up to the read that gives none; blocks of varying sizes.
std::vector<uint64_t> passrecords(const std::string& text, bool segment) {
  rs.infile = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  if (!rs.infile) std::abort();
  const uint32_t c = uint32_t(text.size() % 5) + 1;
  std::vector<uint64_t> v = blockrecords(segment, !segment, {c, 64, 2, 1, 5});
  std::fclose(rs.infile);
  rs.infile = nullptr;
  return v;
}

// The same records by the lines' rules of lines.h: the delimited records
// converted by strtod and strtof, or, where the rules read across white
// space from some byte, the numbers rdnum reads from there, two at a time;
// the times as the lines give them (counted from a start and a step, or
// read in another unit). Where numbers across white space follow a units
// line and the text holds an infinity sign, which ends the history there,
// no answer is given (false): the passes target holds that reading.
bool linerecords(const std::string& text, bool segment, std::vector<uint64_t>& v) {
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const lnreading r = lnread(text, start, readbufsize, false);
  v.clear();
  if (!r.bywhite) {
    uint64_t k = 0;
    for (const lnrec& c : r.recs) {
      v.push_back(c.hasa ? 2 : 1);
      const double t =
          r.counted ? r.x0 + double(k++) * r.dx : std::strtod(c.t.c_str(), nullptr) / r.div;
      if (!segment) v.push_back(std::bit_cast<uint64_t>(t));
      if (c.hasa)
        v.push_back(segment ? std::bit_cast<uint32_t>(std::strtof(c.a.c_str(), nullptr))
                            : std::bit_cast<uint64_t>(std::strtod(c.a.c_str(), nullptr)));
      if (!c.hasa) break;
    }
    v.push_back(0);
    return true;
  }
  if (r.inf && text.find("\xE2\x88\x9E") != std::string::npos) return false;
  // The lines before `from` made blanks, not cut off: the file then starts
  // as the history's does, so it is told the same kind (cut off, a text
  // whose fifth byte begins "ftyp" would be taken for an MP4 file).
  const std::string rest = std::string(r.from, ' ') + text.substr(r.from);
  rs.infile = fmemopen(const_cast<char*>(rest.data()), rest.size(), "r");
  if (!rs.infile) std::abort();
  rdrewind();
  for (;;) {
    double t = 0, a = 0;
    float f = 0;
    if (!rdnum(t)) {
      v.push_back(0);
      break;
    }
    const bool two = segment ? rdnum(f) : rdnum(a);
    v.push_back(two ? 2 : 1);
    if (!segment) v.push_back(std::bit_cast<uint64_t>(t / r.div));
    if (!two) {
      v.push_back(0);  // what follows a time alone is not read
      break;
    }
    v.push_back(segment ? std::bit_cast<uint32_t>(f) : std::bit_cast<uint64_t>(a));
  }
  std::fclose(rs.infile);
  rs.infile = nullptr;
  return true;
}

// One thread, then read ahead on three: the same records.
void lines(const std::string& text) {
  if (text.empty() || othertext(text.data(), text.size())) return;
  for (bool segment : {false, true}) {
    wkset(1);
    const std::vector<uint64_t> one = passrecords(text, segment);
    std::vector<uint64_t> want;
    if (linerecords(text, segment, want) && one != want)
      fail("records differ from the lines' rules", text.data(), text.size());
    wkset(3);
    if (passrecords(text, segment) != one)
      fail("records read ahead differ", text.data(), text.size());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  seamfresh();  // as in a new process
  const char* data = reinterpret_cast<const char*>(bytes);
  const char* e = data + size;
  // Straight on the bytes (no block limit): every token start, with the
  // bytes as they are and followed by blanks as far as the lane looks.
  static char padded[4096 + lanebytes];
  const bool pad = size <= 4096;
  if (pad) {
    std::memcpy(padded, data, size);
    std::memset(padded + size, ' ', lanebytes);
  }
  for (const char* p = data; p < e; ++p) {
    if (p != data && !white(p[-1])) continue;
    scanat<double>(p, e);
    scanat<float>(p, e);
    if (pad) {
      const char* pp = padded + (p - data);
      scanat<double>(pp, padded + size + lanebytes);
      scanat<float>(pp, padded + size + lanebytes);
    }
  }
  if (size) {
    for (int kind = 0; kind < 3; ++kind) walk(data, size, kind);
    extents(data, size);
    // As they are, and made a delimited text, its layout picked by the
    // first byte.
    const std::string text(data, size);
    lines(text);
    lines(lnmake(text.substr(1), uint8_t(text[0])));
  }
  return 0;
}
