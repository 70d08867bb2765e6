// SPDX-License-Identifier: MIT
// Throughput of the time-history reader for both passes of a run, on the
// six layouts of sonogen -format (2 000 000 records of a noisy sweep at
// 1e-4 s each, generated at start), read as the two passes read them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/records/records.h"
#include "state/runstate.h"

namespace {

constexpr long records = 2000000;
const char* const formats[] = {"gen", "adc", "octave", "matlab", "roundtrip", "numpy"};
constexpr int nformats = sizeof formats / sizeof *formats;
std::string dir;
long filebytes[nformats];

std::string path(int f) {
  return dir + "/" + formats[f] + ".txt";
}

bool generate() {
  char tmpl[] = "/tmp/sonotrace-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return false;
  dir = tmpl;
  for (int f = 0; f < nformats; ++f) {
    const std::string cmd = std::string(SONOGEN_BIN) + " -n " + std::to_string(records) +
                            " -dt 1e-4 -kind sweep -f 100 -f2 4000 -a 1 -noise 0.1 -seed 5" +
                            " -format " + formats[f] + " > " + path(f);
    if (std::system(cmd.c_str()) != 0) return false;
    FILE* h = std::fopen(path(f).c_str(), "rb");
    if (!h) return false;
    std::fseek(h, 0, SEEK_END);
    filebytes[f] = std::ftell(h);
    std::fclose(h);
  }
  return true;
}

// The statistics pass reads every time and amplitude as doubles; the
// segment pass (window 1024) the first and last time of each segment as
// doubles, the times between for their extent alone, the amplitudes as
// floats.
template <class A>
void pass(benchmark::State& state) {
  const int f = int(state.range(0));
  state.SetLabel(formats[f]);
  rs.infile = std::fopen(path(f).c_str(), "rb");
  if (!rs.infile) {
    state.SkipWithError("cannot open the history");
    return;
  }
  static double t[4096];
  static A a[4096];
  long n = 0;
  for (auto _ : state) {
    rdrewind();
    n = 0;
    for (srcstop why = more; why == more;) {
      uint32_t got;
      if constexpr (sizeof(A) == sizeof(double)) {
        got = rdblock(t, a, 4096, why);
      } else {
        // A segment of 1024: its first time, 1022 amplitudes alone, its last time.
        const long j = n % 1024;
        got = rdblock(j == 0 || j == 1023 ? t : nullptr, a, j == 0 || j == 1023 ? 1 : 1022, why);
      }
      benchmark::DoNotOptimize(t);
      benchmark::DoNotOptimize(a);
      n += got;
    }
  }
  std::fclose(rs.infile);
  rs.infile = nullptr;
  if (n != records) state.SkipWithError("wrong record count");
  state.SetBytesProcessed(int64_t(state.iterations()) * filebytes[f]);
  state.counters["records/s"] =
      benchmark::Counter(double(n), benchmark::Counter::kIsIterationInvariantRate);
}

void statspass(benchmark::State& state) {
  pass<double>(state);
}
void segmentpass(benchmark::State& state) {
  pass<float>(state);
}

BENCHMARK(statspass)->DenseRange(0, nformats - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(segmentpass)->DenseRange(0, nformats - 1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  bool ok = generate();
  if (ok)
    benchmark::RunSpecifiedBenchmarks();
  else
    std::fputs("cannot write the generated histories\n", stderr);
  for (int f = 0; f < nformats; ++f) std::remove(path(f).c_str());
  rmdir(dir.c_str());
  benchmark::Shutdown();
  return ok ? 0 : 1;
}
