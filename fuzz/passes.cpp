// SPDX-License-Identifier: MIT
// Fuzz target: a whole run in process on an arbitrary time-history file:
// the statistics pass, the window choice, the segment loop with the reorder,
// the transform and the peak search, and the end-of-run report. The paths
// that end the process come back here through the test seam, and every run
// starts from the statics a new process has (seamfresh).
//
// Every console byte, every output-file byte, the key waits and the figures
// n and stepdt are held to an answer worked out here without the program's
// reader or kernels: the history is split into numbers by the grammar below
// and converted by strtod and strtof, the statistics come from a plain loop
// over those values, and each segment goes through the literal reorder,
// transform and peak search of tests/reference.cpp.
//
// The first byte picks the run: bits 0-2 the window, 2 << (bits), from 2 to
// 256; bit 3 the scalar kernels in place of what the processor offers;
// bit 4 a gzip file, its shape picked
// by bits 5-6 and the next two bytes (gzip below). The rest is the history.
// Bit 7 makes a delimited text of it first, its layout picked by its first
// byte (lnmake, lines.h); the answer reads every history by the lines'
// rules of lines.h, a second reading written apart from the reader, the
// exports that instruments and LabVIEW write (told by their first lines)
// included.
// Bit 5 without bit 4 makes a sound file of it instead, its kind (WAV,
// AIFF or AIFC, FLAC) and layout picked by its first six bytes (snd::make,
// sound.h), and chunks changed, or a FLAC stream damaged or cut short; a
// sound file, so made or a plain history whose bytes begin as one, is held
// to sound.h's reading of its bytes (a FLAC stream's by libFLAC decoding it
// whole), the kinds no source reads refused. With bit 6 as well it makes
// a TDMS file of it, its layout picked by its first six bytes (tdf::make,
// tdms.h), held like any file that begins TDSm or TDSh to tdms.h's
// reading of its bytes. With bit 7 in place of bit 6 it makes a MAT-file of
// it, its layout picked by its first six bytes and its variables
// compressed by bit 1 of the first (mtf::make, mat.h), held like any file
// with a MAT-file's header that no other kind claims to mat.h's reading.
// Bit 6 alone of bits 4-6 makes the text UTF-16, its byte order and high
// bytes picked by its first byte (widen below). An input of odd length
// runs on three threads, one of even length on one.
//
// Coverage floor (edges) that fuzz/run holds a 60 s run from the committed
// corpus to, set below the 1483 edges that replaying the corpus alone reached
// (gzip, delimited and header-led histories included); 60 s reached 2014
// (the target before runs started afresh stayed at 184). With the AIFF and
// FLAC seeds, replaying reached 2545 edges and 120 s 3225; with the TDMS
// seeds (one of each data type), replaying reaches 3462. The MAT seeds (each
// rule, compressed and not, both byte orders, SciPy's own files) reach
// mat.cpp's walk, rules and lanes: replayed, 246 of its 641 edges; 60 s
// from them alone, 325 (most of the rest are decoders of other types and
// byte orders). Replaying the corpus reached 4181 before the
// oscilloscopes' and LabVIEW's seeds, 4525 with them.
// fuzz-floor: 1350
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "../tests/reference.h"
#include "grammar.h"
#include "input/records/records.h"
#include "input/text/ahead.h"
#include "lines.h"
#include "mat.h"
#include "run/run.h"
#include "sound.h"
#include "spectrum/spectrum.h"
#include "state/runstate.h"
#include "state/seam.h"
#include "tdms.h"
#include "workers/workers.h"

namespace {

std::jmp_buf back;
char dir[] = "/tmp/sonotrace-fuzz-XXXXXX";
const char* const files[] = {"h.txt",         "h.gz",           "con.txt",
                             "sonotrace.out", "sonotracea.out", "ffta.out"};
const char* const outnames[4] = {nullptr, "sonotrace.out", "sonotracea.out", "ffta.out"};

void removedir() {
  for (const char* n : files) unlink(n);
  if (chdir("/") == 0) rmdir(dir);
}

std::string slurp(const char* name) {
  std::string s;
  FILE* f = std::fopen(name, "rb");
  if (!f) return s;
  char b[4096];
  for (size_t got; (got = std::fread(b, 1, sizeof b, f)) > 0;) s.append(b, got);
  std::fclose(f);
  return s;
}

void put(const char* name, const std::string& bytes) {
  FILE* f = std::fopen(name, "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
    std::abort();
}

// A text written into a string, as printf would write it on x86-64, where
// the NaN of an invalid operation has the sign bit: every NaN prints as that
// one, "-nan", whatever its sign (a MAT-file's time may be a NaN of either).
template <class T>
T asx86(T v) {
  if constexpr (std::is_floating_point_v<T>)
    if (std::isnan(v)) return std::copysign(v, T(-1));
  return v;
}
struct out {
  std::string s;
  void add(const char* t) { s += t; }
  template <class... A>
  void add(const char* fmt, A... a) {
    char b[256];
    int n = std::snprintf(b, sizeof b, fmt, asx86(a)...);
    s.append(b, size_t(n));
  }
};

// The numbers of a history as the reader's contract has them, each read by
// strtod and strtof. A number is settled by the bytes after it that could
// still extend it (one byte; after an "e", two; after "e+", three) or by the
// end of the file; one whose settling bytes do not fit in a block from its
// start is refused, and so is any token that is no number: reading stops
// there. atend: the reads met the end of the file (one of them needed to know
// that nothing follows), where a damaged compressed file reports its damage;
// endread is the index of that read (numbers.size() when it is the read after
// the last number).
struct number {
  double d;
  float f;
};
struct history {
  std::vector<number> nums;
  bool atend = false;
  size_t endread = 0;
};

// The numbers from where the lines' rules leave the reading, a leading
// byte-order mark already passed (one after it is no number's). inf: an
// infinity sign where an amplitude stands ends the history before its
// record.
history split(const std::string& text, bool inf = false) {
  history h;
  const char* const b = text.data();
  const char* const e = b + text.size();
  const char* p = b;
  for (;;) {
    while (p < e && white(*p)) ++p;
    const size_t left = size_t(e - p);
    size_t len = grammar(p, e);
    if (len == 0 && inf) {
      const char* q = p;
      while (q < e && !white(*q)) ++q;
      if (lnmodel::infsign(std::string(p, q)) && h.nums.size() % 2) {
        h.nums.pop_back();
        return h;
      }
    }
    if (len == 0) {
      // A lone sign or point at the very end waits for what follows it.
      const char* q = p;
      if (q < e && (*q == '+' || *q == '-')) ++q;
      if (q < e && *q == '.') ++q;
      if (q == e && !h.atend) {
        h.atend = true;
        h.endread = h.nums.size();
      }
      return h;
    }
    const char* r = p + len;
    size_t need = len + 1;  // bytes from p that settle the number
    if (r < e && (*r == 'e' || *r == 'E'))
      need = r + 1 < e && (r[1] == '+' || r[1] == '-') ? len + 3 : len + 2;
    const bool end = need > left;
    // Settled by the end of the file: the block from p must hold it all and
    // come up short, which is how the end is known.
    if (end ? left >= readbufsize : need > readbufsize) return h;
    std::string t(p, len);
    h.nums.push_back({std::strtod(t.c_str(), nullptr), std::strtof(t.c_str(), nullptr)});
    if (end && !h.atend) {
      h.atend = true;
      h.endread = h.nums.size() - 1;
    }
    p = r;
  }
}

// The numbers of a history by the lines' rules: the grammar's from where
// they read across white space, else the delimited records; a reading that
// ends at the damage meets it after its last record.
history readlines(const std::string& text, bool damaged) {
  const size_t start = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  const lnreading r = lnread(text, start, readbufsize, damaged);
  if (r.bywhite) {
    history h = split(text.substr(r.from), r.inf);
    for (size_t k = 0; k < h.nums.size(); k += 2) h.nums[k].d /= r.div;
    return h;
  }
  history h;
  uint64_t k = 0;
  for (const lnrec& c : r.recs) {
    // A time as the lines give it: counted, or read in its unit.
    const double t =
        r.counted ? r.x0 + double(k++) * r.dx : std::strtod(c.t.c_str(), nullptr) / r.div;
    h.nums.push_back({t, float(t)});
    if (c.hasa)
      h.nums.push_back({std::strtod(c.a.c_str(), nullptr), std::strtof(c.a.c_str(), nullptr)});
  }
  if (r.fault) {
    h.atend = true;
    h.endread = h.nums.size();
  }
  return h;
}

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

const char* const report =
    "\n\n Output Files \n"
    "\n sonotrace.out \n"
    "\n The format is:  Time(sec) & Freq(Hz) \n "
    "\n sonotracea.out \n"
    "\n The format is:  Time(sec) & Freq(Hz) & Peak(unit)  \n"
    "\n ffta.out \n"
    "\n The format is:  Freq(Hz) & Peak(unit)  \n"
    "\n\n Please call the output files into your own plotting program."
    "\n Press any key to exit.";

// What a run must give.
struct expect {
  out con;
  std::string outs[4];
  unsigned keywaits = 0;
  uint64_t n = 0;
  double stepdt = 0;
  bool stats = false;   // n and stepdt were set
  bool window = false;  // a window was chosen
};

cplx refsamples[256], refscratch[256];

// The run on a history of these numbers with window m; damaged: the reads
// that meet the end of the file meet a damaged compressed stream instead.
void model(const std::string& name, const history& h, uint32_t m, bool damaged, expect& x) {
  out& c = x.con;
  c.add(banner);
  c.add("\n File: %s opened. \n", name.c_str());
  c.add("\n");
  for (int k = 1; k <= 3; ++k) c.add(" File[%d]: %s opened. \n", k, outnames[k]);

  // The statistics pass: a record is a time and, if it reads, an amplitude;
  // one that does not keeps the amplitude before (0 at first).
  const std::vector<number>& v = h.nums;
  const size_t nrec = (v.size() + 1) / 2;
  uint64_t count = 0;
  double sum = 0, sumsq = 0, t0 = 0, prev = 0, a = 0;
  double dtmin = 1e90, dtmax = -1e90;
  for (size_t i = 0; i < nrec; ++i) {
    // A record is its time's read and its amplitude's: one of them that
    // meets the damage ends the pass there, the record not counted.
    if (damaged && h.atend && h.endread <= 2 * i + 1) break;
    const double t = v[2 * i].d;
    if (2 * i + 1 < v.size()) a = v[2 * i + 1].d;
    sum += a;
    sumsq += a * a;
    if (i == 0) {
      t0 = t;
    } else {
      if (t < prev) {
        c.add("\n Time error.  Time values must ascend.\n Press any key to exit \n");
        x.keywaits = 1;
        return;
      }
      const double d = t - prev;
      if (d < dtmin) dtmin = d;
      if (d > dtmax) dtmax = d;
    }
    prev = t;
    ++count;
  }
  if (damaged && h.atend) {
    c.add("\n Damaged compressed file: %s \n\n Press any key to exit \n", name.c_str());
    x.keywaits = 1;
    return;
  }
  x.stats = true;
  x.n = count;
  c.add("\n dtmax = %8.4g   ", dtmax);
  c.add(" dtmin = %8.4g \n", dtmin);
  c.add("\n srmax = %8.4g   ", 1 / dtmin);
  c.add(" srmin = %8.4g \n", 1 / dtmax);
  if (0.96 * dtmax > dtmin) {
    c.add("\n Time Step Error:   \n The time step must be constant. \n\n Press any key to exit \n");
    x.keywaits = 1;
    return;
  }
  x.stepdt = (dtmax + dtmin) * 0.5;
  const double tmax = count ? prev - t0 : 0;
  c.add("\n n= %lld ", (long long)count);
  c.add("\n tmax= %10.4g sec \n", tmax);
  if (count == 0) {
    c.add("\n error \n");
    return;
  }
  const double sr = 1 / (tmax / double((long long)count - 1));
  c.add("\n sr= %10.4g samples/sec ", sr);
  c.add("\n dt= %10.4g sec \n", 1 / sr);
  c.add("\n          mean = %10.4g ", sum / double(count));
  c.add("\n overall level = %10.4g rms \n", std::sqrt(sumsq / double(count)));
  c.add("\n");

  c.add("\n Windows size    Dur(sec)  delta f(Hz) \n");
  for (int k = 1; k <= 18; ++k) {
    const double size = double(1L << k);
    c.add(" %ld \t %8.4g \t %8.4g \n", 1L << k, size * x.stepdt, 1 / (size * x.stepdt));
  }
  c.add("\n Enter window size integer from the above table.\n");
  x.window = true;

  // The segments through the literal steps, each file written through a
  // stream of its own.
  uint32_t nst = 0;
  while ((1u << nst) < m) ++nst;
  char* bufs[4] = {};
  size_t lens[4] = {};
  FILE* f[4] = {};
  for (int k = 0; k < 4; ++k)
    if (!(f[k] = open_memstream(&bufs[k], &lens[k]))) std::abort();
  const double twopi = 2 * std::atan2(0.0, -1.0);
  size_t seg = 0;
  for (size_t r = 0; seg < 9999; ++seg, r += m) {
    std::fputs("\n\n reading time history ", f[0]);
    if (nrec - r < m) break;
    double peak = 0;
    for (uint32_t j = 0; j < m; ++j) {
      const size_t i = 2 * (r + j) + 1;
      const float amp = i < v.size() ? v[i].f : 0;
      refsamples[j] = {amp, 0};
      if (std::fabs(double(amp)) > peak) peak = std::fabs(double(amp));
    }
    refrun rr{refsamples,
              refscratch,
              m,
              nst,
              twopi,
              1 / (double(m) * x.stepdt),
              (v[2 * r].d + v[2 * (r + m - 1)].d) * 0.5,
              peak};
    rr.con = f[0];
    for (int k = 1; k <= 3; ++k) rr.outs[k] = f[k];
    refbitrev(rr);
    refclear(refscratch, m);
    std::fputs("\n call function ctfourier ", f[0]);
    refctfourier(rr);
  }
  for (int k = 0; k < 4; ++k) {
    std::fclose(f[k]);
    if (k == 0)
      c.s.append(bufs[0], lens[0]);
    else
      x.outs[k].assign(bufs[k], lens[k]);
    std::free(bufs[k]);
  }
  // The cap met with a whole segment more in the history: what was left,
  // and the first window of the table under which it all fits.
  if (seg == 9999 && count >= 10000ull * m) {
    c.add("\n Stopped after 9999 segments: %lld of %lld records analysed. \n",
          (long long)(9999ull * m), (long long)count);
    long w = 2;
    while (w <= 262144 && count >= 10000ull * uint64_t(w)) w *= 2;
    if (w <= 262144)
      c.add("\n A window of %ld or more takes in the whole history. \n", w);
    else
      c.add("\n No window in the table takes in the whole history. \n");
  }
  c.add(report);
  x.keywaits = 1;
}

[[noreturn]] void differ(const char* what, const std::string& got, const std::string& want) {
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  const size_t from = i > 200 ? i - 200 : 0;
  std::fprintf(stderr, "passes: %s differs at byte %zu\n--- got:\n%s\n--- want:\n%s\n---\n", what,
               i, got.substr(from, 400).c_str(), want.substr(from, 400).c_str());
  std::abort();
}

// The history as a gzip file of one member, or of several cut at bytes the
// parameter picks; or damaged: a byte of a member's body or trailer changed,
// or the last member cut short. Damage stays clear of the members' headers,
// so the file is still known as gzip. decoded: the bytes zlib gives before it
// meets the damage (all of the text when there is none). Where the
// parameter's top bit is set, a whole file (shape 0 or 1) gets bytes after
// its last member, as gzip -dc takes them: zeros, garbage or a lone 1F are
// ignored; 1F 8B begins a member, and where no valid one follows, the file
// is damaged at the text's end.
std::string gzip(const std::string& text, unsigned shape, unsigned par, bool& damaged,
                 std::string& decoded) {
  std::string z;
  std::vector<size_t> starts;
  const size_t nmembers = shape == 1 ? 2 + par % 3 : shape ? 1 + par % 3 : 1;
  for (size_t k = 0, from = 0; k < nmembers; ++k) {
    const size_t to =
        k + 1 == nmembers ? text.size() : from + (text.size() - from) * (par % 7 + 1) / 8;
    z_stream s{};
    if (deflateInit2(&s, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    std::vector<unsigned char> b(deflateBound(&s, uLong(to - from)) + 32);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data() + from));
    s.avail_in = uInt(to - from);
    s.next_out = b.data();
    s.avail_out = uInt(b.size());
    if (deflate(&s, Z_FINISH) != Z_STREAM_END) std::abort();
    starts.push_back(z.size());
    z.append(reinterpret_cast<char*>(b.data()), s.total_out);
    deflateEnd(&s);
    from = to;
  }
  const size_t last = starts.back();
  if (shape == 2) {
    const size_t k = starts[par % starts.size()];
    const size_t to =
        starts.size() > par % starts.size() + 1 ? starts[par % starts.size() + 1] : z.size();
    z[k + 10 + (par >> 8) % (to - k - 10)] ^= char(1 + (par >> 4) % 255);
  } else if (shape == 3) {
    z.resize(last + 10 + par % (z.size() - last - 10));
  }
  // What a reader over the stream gets: every member in turn, up to the
  // first error.
  decoded.clear();
  z_stream s{};
  if (inflateInit2(&s, 15 + 16) != Z_OK) std::abort();
  s.next_in = reinterpret_cast<Bytef*>(z.data());
  s.avail_in = uInt(z.size());
  unsigned char b[4096];
  bool bad = false;
  for (;;) {
    s.next_out = b;
    s.avail_out = sizeof b;
    const int r = inflate(&s, Z_NO_FLUSH);
    decoded.append(reinterpret_cast<char*>(b), sizeof b - s.avail_out);
    if (r == Z_STREAM_END) {
      if (s.avail_in == 0) break;
      inflateReset(&s);
    } else if (r != Z_OK) {
      bad = true;
      break;
    }
  }
  inflateEnd(&s);
  // A changed bit that inflate never looks at (padding after the last
  // block) leaves the stream whole.
  damaged = bad;
  if ((par & 0x8000) && shape < 2) {
    const unsigned len = 1 + (par >> 8) % 8;
    std::string t;
    switch ((par >> 12) & 3) {
      case 0:  // a recorder's zero padding
        t.assign(len, '\0');
        break;
      case 1:  // garbage that begins no member
        for (unsigned k = 0; k < len; ++k) t += char(0x20 + (par * 7 + k * 13) % 0x5F);
        break;
      case 2:  // a lone 1F, or 1F and a byte that is no 8B
        t = len % 2 ? std::string("\x1f") : std::string("\x1f\x8c");
        break;
      case 3:  // 1F 8B and a header cut short or with a method that is no deflate
        t = "\x1f\x8b";
        if (len > 1) t += char(7);
        t.append(len - 1 > 6 ? 6 : len - 1, '\0');
        damaged = true;
        break;
    }
    z += t;
  }
  return z;
}

// The text of a file that begins with a UTF-16 mark (FF FE little-endian,
// FE FF big-endian): each unit below 128 that character, any other a byte
// that is neither number nor white space; a last odd byte dropped. Other
// text as it is.
std::string narrow(const std::string& t) {
  if (t.size() < 2 || !((t[0] == '\xff' && t[1] == '\xfe') || (t[0] == '\xfe' && t[1] == '\xff')))
    return t;
  const bool le = t[0] == '\xff';
  std::string n;
  for (size_t i = 2; i + 1 < t.size(); i += 2) {
    const unsigned u =
        le ? uint8_t(t[i]) | uint8_t(t[i + 1]) << 8 : uint8_t(t[i]) << 8 | uint8_t(t[i + 1]);
    n += u < 128 ? char(u) : '\x80';
  }
  return n;
}

// Whether the file begins with the mark of a compressor the reader refuses:
// xz, zstd, bzip2, zip.
bool refused(const std::string& t) {
  auto starts = [&](const char* s, size_t n) {
    return t.size() >= n && t.compare(0, n, s, n) == 0;
  };
  return starts(
             "\xfd"
             "7zXZ\0",
             6) ||
         starts("\x28\xb5\x2f\xfd", 4) ||
         (starts("BZh", 3) && t.size() >= 4 && t[3] >= '1' && t[3] <= '9') || starts("PK\3\4", 4);
}

// The text as UTF-16 with its mark, big-endian where sel's bit 0 says so;
// each byte one unit, those from 128 up with a high byte too where bit 1
// says so (the reader reads any unit from 128 up as one byte that is no
// number).
std::string widen(const std::string& t, unsigned sel) {
  const bool be = sel & 1;
  std::string w = be ? "\xfe\xff" : "\xff\xfe";
  for (char c : t) {
    const unsigned u = uint8_t(c) | ((sel & 2) && uint8_t(c) >= 128 ? 0x400u : 0u);
    const char hi = char(u >> 8), lo = char(u & 0xFF);
    w += be ? std::string{hi, lo} : std::string{lo, hi};
  }
  return w;
}

// The answer where the file is refused at once: the set-up, then the
// message with the name, then the key wait.
void refusal(expect& x, const std::string& name, const char* what) {
  x.con.add(banner);
  x.con.add("\n File: %s opened. \n", name.c_str());
  x.con.add("\n");
  for (int k = 1; k <= 3; ++k) x.con.add(" File[%d]: %s opened. \n", k, outnames[k]);
  x.con.add("\n %s: %s \n\n Press any key to exit \n", what, name.c_str());
  x.keywaits = 1;
}

// A sound file's records as a history of numbers: time k / rate, then the
// amplitude, each with its float.
history records(const snd::answer& a) {
  history h;
  h.atend = a.damaged;  // a FLAC stream's fault, after the last record
  h.endread = 2 * a.vals.size();
  for (size_t k = 0; k < a.vals.size(); ++k) {
    const double t = double(k) / a.rate, v = a.vals[k];
    h.nums.push_back({t, float(t)});
    h.nums.push_back({v, float(v)});
  }
  return h;
}

// A TDMS file's records: time t0 + k x dt, then the amplitude.
history records(const tdf::answer& a) {
  history h;
  h.endread = 2 * a.vals.size();
  for (size_t k = 0; k < a.vals.size(); ++k) {
    const double p = double(k) * a.dt;
    const double t = a.t0 + p, v = a.vals[k];
    h.nums.push_back({t, float(t)});
    h.nums.push_back({v, float(v)});
  }
  return h;
}

// A MAT-file's records: the times read, or k / rate or k x step.
history records(const mtf::answer& a) {
  history h;
  h.endread = 2 * a.vals.size();
  for (size_t k = 0; k < a.vals.size(); ++k) {
    const double t = !a.times.empty() ? a.times[k]
                     : a.byrate       ? double(k) / a.rate
                                      : double(k) * a.rate;
    const double v = a.vals[k];
    h.nums.push_back({t, float(t)});
    h.nums.push_back({v, float(v)});
  }
  return h;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  std::atexit(removedir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned opt = data[0];
  const uint32_t m = 2u << (opt & 7);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool soundmode = !(opt & 16) && (opt & 32);
  if ((opt & 128) && !soundmode) {
    if (text.empty()) return 0;
    text = lnmake(text.substr(1), uint8_t(text[0]));
  }
  std::string name = "h.txt";
  static bool damaged;  // static: live across the seam's longjmp
  damaged = false;
  std::string decoded = text;
  unlink("h.gz");
  unlink("h.txt");
  // A plain history that opens as gzip is the gzip mode's case, where the
  // harness makes the stream and knows where any damage lies.
  if (!(opt & 16) && text.size() >= 2 && text.compare(0, 2, "\x1f\x8b") == 0) return 0;
  if (opt & 16) {
    if (text.size() < 2) return 0;
    const unsigned par = uint8_t(text[0]) | uint8_t(text[1]) << 8;
    text.erase(0, 2);
    name = "h.gz";
    put("h.gz", gzip(text, (opt >> 5) & 3, par, damaged, decoded));
  } else if (soundmode) {
    if (text.size() < 6) return 0;
    const auto* q = reinterpret_cast<const unsigned char*>(text.data());
    text = opt & 128  ? mtf::make(q, text.substr(6))
           : opt & 64 ? tdf::make(q, text.substr(6))
                      : snd::make(q, text.substr(6));
    decoded = text;
    put("h.txt", text);
  } else if (opt & 64) {
    if (text.empty()) return 0;
    text = widen(text.substr(1), uint8_t(text[0]));
    decoded = text;
    put("h.txt", text);
  } else {
    put("h.txt", text);
  }
  const std::string replies = name + "\n" + std::to_string(m) + "\n";

  // A fresh run, as in a new process; the input may ask for the scalar kernels.
  seamfresh();
  if (opt & 8) usesimd(false);
  wkset(size % 2 ? 3 : 1);  // read ahead, or not, by the input's length
  if (!std::freopen("con.txt", "w", stdout)) std::abort();
  seam = {&back, reinterpret_cast<const unsigned char*>(replies.data()), replies.size(), 0, 0, 0};
  if (setjmp(back) == 0) {
    driver();  // never returns: every way out goes through quit
  }
  seam.exit = nullptr;
  seam.in = nullptr;
  if (!rs.infile) std::abort();
  std::fclose(rs.infile);
  for (int k = 1; k <= 3; ++k)
    if (rs.outs[k]) std::fclose(rs.outs[k]);
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();

  expect x;
  const snd::answer sound = opt & 16 ? snd::answer{} : snd::read(text);
  const bool tdms = !(opt & 16) && text.size() >= 4 &&
                    (text.compare(0, 4, "TDSm") == 0 || text.compare(0, 4, "TDSh") == 0);
  if (tdms) {
    const tdf::answer t = tdf::read(text);
    if (t.r == tdf::refused)
      refusal(x, name, "Unsupported TDMS file");
    else
      model(name, records(t), m, false, x);
  } else if (sound.r == snd::refused) {
    refusal(x, name, "Unsupported sound file");
  } else if (sound.r == snd::records) {
    model(name, records(sound), m, sound.damaged, x);
  } else if (!(opt & 16) && refused(text)) {
    refusal(x, name, "Unsupported compressed file");
  } else if (!(opt & 16) && mtf::kind(text)) {
    const mtf::answer a = mtf::read(text);
    if (a.r == mtf::refused)
      refusal(x, name, "Unsupported MAT file");
    else
      model(name, records(a), m, false, x);
  } else {
    model(name, readlines(narrow(decoded), damaged), m, damaged, x);
  }
  if (const std::string got = slurp("con.txt"); got != x.con.s) differ("the console", got, x.con.s);
  for (int k = 1; k <= 3; ++k)
    if (const std::string got = slurp(outnames[k]); got != x.outs[k])
      differ(outnames[k], got, x.outs[k]);
  if (seam.keywaits != x.keywaits)
    differ("the key waits", std::to_string(seam.keywaits), std::to_string(x.keywaits));
  if (x.stats && (rs.n != x.n || std::memcmp(&rs.stepdt, &x.stepdt, sizeof x.stepdt) != 0))
    differ("n or stepdt", std::to_string(rs.n) + " " + std::to_string(rs.stepdt),
           std::to_string(x.n) + " " + std::to_string(x.stepdt));
  if (x.window && rs.m != m) differ("the window", std::to_string(rs.m), std::to_string(m));
  return 0;
}
