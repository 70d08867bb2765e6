// SPDX-License-Identifier: MIT
// sonogen: writes a time history in sonotrace's input format, one
// "time amplitude" pair per line, to standard output.
//
//   sonogen [-n COUNT] [-dt STEP] [-t0 START] [-kind sine|step|sweep|noise]
//           [-f HZ] [-f2 HZ] [-a AMP] [-noise AMP] [-seed N]
//           [-tfmt FMT] [-afmt FMT] [-format NAME] [-layout NAME]
//
// sine: a tone of f; step: f for the first half, f2 for the second; sweep:
// a linear chirp from f to f2; noise: noise alone. -noise adds uniform noise
// of that amplitude to any kind. The noise comes from a fixed generator, so
// the same options give the same file on every machine.
//
// -format writes the layout of another tool: gen "%.6f\t%.6g", adc
// "%.4f %d" (amplitudes as integer counts, 1000 to the unit), octave
// " %.8e %.8e" (save -ascii), matlab "%.15g\t%.15g", roundtrip
// "%.17g %.17g" (pandas, Python), numpy "%.18e %.18e" (numpy.savetxt).
//
// -layout writes the file an instrument or program would, with the
// numbers of -tfmt and -afmt: csv (a header line, "t,a"), rigol (a
// header with the start and the step, then "index,a,"), tektronix
// (",,,t,a," after its settings lines), picoscope (a units line, the
// times in milliseconds) or lvm (a LabVIEW measurement file without X
// columns, "<tab>a").
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static uint64_t state = 0x9E3779B97F4A7C15u;

static double uniform() {  // splitmix64, in [-1, 1)
  uint64_t z = (state += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  z ^= z >> 31;
  return double(z >> 11) * 0x1p-52 - 1.0;
}

// The record layouts of -format: before the time, between the two numbers.
struct layout {
  const char* name;
  const char* lead;
  const char* tfmt;
  const char* sep;
  const char* afmt;  // null: the amplitude as integer counts
};
static const layout layouts[] = {
    {"gen", "", "%.6f", "\t", "%.6g"},        {"adc", "", "%.4f", " ", nullptr},
    {"octave", " ", "%.8e", " ", "%.8e"},     {"matlab", "", "%.15g", "\t", "%.15g"},
    {"roundtrip", "", "%.17g", " ", "%.17g"}, {"numpy", "", "%.18e", " ", "%.18e"},
};

static int usage() {
  std::fputs(
      "usage: sonogen [-n COUNT] [-dt STEP] [-t0 START] [-kind sine|step|sweep|noise]\n"
      "               [-f HZ] [-f2 HZ] [-a AMP] [-noise AMP] [-seed N]\n"
      "               [-tfmt FMT] [-afmt FMT]\n"
      "               [-format gen|adc|octave|matlab|roundtrip|numpy]\n"
      "               [-layout csv|rigol|tektronix|picoscope|lvm]\n",
      stderr);
  return 2;
}

int main(int argc, char** argv) {
  long long n = 10000;
  double dt = 0.001, t0 = 0, f = 50, f2 = 200, amp = 1, noise = 0;
  const char* kind = "sine";
  const char* tfmt = "%.6f";
  const char* afmt = "%.6g";
  const char* lead = "";
  const char* sep = " ";
  bool counts = false;
  const char* lay = "";
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return usage();
    const char* k = argv[i];
    const char* v = argv[i + 1];
    if (!std::strcmp(k, "-n"))
      n = std::atoll(v);
    else if (!std::strcmp(k, "-dt"))
      dt = std::atof(v);
    else if (!std::strcmp(k, "-t0"))
      t0 = std::atof(v);
    else if (!std::strcmp(k, "-kind"))
      kind = v;
    else if (!std::strcmp(k, "-f"))
      f = std::atof(v);
    else if (!std::strcmp(k, "-f2"))
      f2 = std::atof(v);
    else if (!std::strcmp(k, "-a"))
      amp = std::atof(v);
    else if (!std::strcmp(k, "-noise"))
      noise = std::atof(v);
    else if (!std::strcmp(k, "-seed"))
      state += std::strtoull(v, nullptr, 10);
    else if (!std::strcmp(k, "-tfmt"))
      tfmt = v;
    else if (!std::strcmp(k, "-afmt"))
      afmt = v, counts = false;
    else if (!std::strcmp(k, "-format")) {
      const layout* l = nullptr;
      for (const layout& c : layouts)
        if (!std::strcmp(v, c.name)) l = &c;
      if (!l) return usage();
      lead = l->lead, tfmt = l->tfmt, sep = l->sep, afmt = l->afmt, counts = !afmt;
    } else if (!std::strcmp(k, "-layout")) {
      lay = v;
    } else
      return usage();
  }
  enum { plain, csv, rigol, tek, pico, lvm } ly = plain;
  if (!std::strcmp(lay, "csv"))
    ly = csv;
  else if (!std::strcmp(lay, "rigol"))
    ly = rigol;
  else if (!std::strcmp(lay, "tektronix"))
    ly = tek;
  else if (!std::strcmp(lay, "picoscope"))
    ly = pico;
  else if (!std::strcmp(lay, "lvm"))
    ly = lvm;
  else if (*lay)
    return usage();
  bool sine = !std::strcmp(kind, "sine"), step = !std::strcmp(kind, "step"),
       sweep = !std::strcmp(kind, "sweep"), none = !std::strcmp(kind, "noise");
  if (!(sine || step || sweep || none) || n < 0) return usage();

  static char out[1 << 16];
  std::setvbuf(stdout, out, _IOFBF, sizeof out);
  const double twopi = 2 * std::acos(-1.0);
  const double total = n * dt;
  if (ly == csv) std::fputs("Time (s),Amplitude\n", stdout);
  if (ly == rigol) std::printf("X,CH1,Start,Increment,\nSequence,Volt,%.6e,%.6e\n", t0, dt);
  if (ly == pico) std::fputs("Time,Channel A\n(ms),(V)\n\n", stdout);
  if (ly == lvm)
    std::printf(
        "LabVIEW Measurement\t\nWriter_Version\t2\nReader_Version\t2\nSeparator\tTab\n"
        "Decimal_Separator\t.\nMulti_Headings\tNo\nX_Columns\tNo\nTime_Pref\tRelative\n"
        "***End_of_Header***\t\n\t\nChannels\t1\t\nSamples\t%lld\t\nX0\t%.16E\t\n"
        "Delta_X\t%.6e\t\n***End_of_Header***\t\nX_Value\tUntitled\tComment\n",
        n, t0, dt);
  // Tektronix's settings, in fields 1-3 of the first lines.
  static const char* const settings[] = {"Trigger Point,0,", "Source,CH1,", "Vertical Units,V,",
                                         "Horizontal Units,S,"};
  for (long long i = 0; i < n; ++i) {
    double t = i * dt;  // time from the start; the phase does not depend on t0
    double y = 0;
    if (sine) y = amp * std::sin(twopi * f * t);
    if (step) y = amp * std::sin(twopi * (i < n / 2 ? f : f2) * t);
    if (sweep) y = amp * std::sin(twopi * (f * t + (f2 - f) * t * t / (2 * total)));
    if (noise > 0) y += noise * uniform();
    if (ly == rigol) {
      std::printf("%lld,", i);
    } else if (ly == tek) {
      if (i == 0)
        std::printf("Record Length,%lld,", n);
      else if (i == 1)
        std::printf("Sample Interval,%g,", dt);
      else
        std::fputs(i < 6 ? settings[i - 2] : ",,", stdout);
      std::fputs(",", stdout);
    } else if (ly == lvm) {
      std::putchar('\t');
    }
    if (ly != rigol && ly != lvm) {
      std::fputs(ly == tek ? "   " : lead, stdout);
      std::printf(tfmt, ly == pico ? (t0 + t) * 1e3 : t0 + t);
      std::fputs(ly == plain ? sep : ly == tek ? ",   " : ",", stdout);
    }
    if (counts)
      std::printf("%ld", std::lround(y * 1000));
    else
      std::printf(afmt, y);
    if (ly == rigol || ly == tek) std::putchar(',');
    std::putchar('\n');
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
