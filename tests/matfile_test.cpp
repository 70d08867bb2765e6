// SPDX-License-Identifier: MIT
// MAT-files end to end, on the real binary: each file of our own table gives
// the console, output files and exit status of its text as a plain history,
// or stops with its refusal and the name as given; and SciPy's savemat
// files, compressed and not, against the records SciPy saved in them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"
#include "mat.h"
#include "matsparse.h"

namespace {

const std::string refusal = "\n Unsupported MAT file: rec.mat \n\n Press any key to exit \n";

// The run on the file against the run on the text of its records.
void check(const std::string& name, const std::string& bytes, const std::string& recs,
           bool refused) {
  SCOPED_TRACE(name);
  e2e a, b;
  b.put("rec.mat", bytes);
  const runresult got = b.run("rec.mat\n8\n");
  EXPECT_EQ(got.status, 1);
  if (refused) {
    EXPECT_EQ(got.console, std::string(text::banner) + text::opened("rec.mat") + refusal);
    for (const auto& [file, out] : got.outputs) EXPECT_EQ(out, "") << file;
    return;
  }
  a.put("rec.mat", recs);
  const runresult want = a.run("rec.mat\n8\n");
  EXPECT_EQ(got.console, want.console);
  EXPECT_EQ(got.outputs, want.outputs);
}

// The reader tests hold every row's records to the bit; here every refusal,
// every file cut short or damaged and every fourth of the others, end to
// end.
TEST(MatFile, RunsAsItsText) {
  const std::vector<mf::row> rows = mf::table();
  for (size_t j = 0; j < rows.size(); ++j) {
    const mf::row& r = rows[j];
    // A text's NaN is no number, a lookalike's text its own.
    const bool hurt =
        r.name.find("cut") != std::string::npos || r.name.find("damaged") != std::string::npos;
    if (r.plain || r.name == "a NaN time" || (!r.refused && !hurt && j % 4 != 0)) continue;
    check(r.name, r.bytes, r.text, r.refused);
  }
}

// A NaN time is read as it is (only an amplitude's ends the history): the
// segment it begins has a NaN middle time, printed "-nan" whatever its sign,
// as x86-64 prints every NaN, on every target.
TEST(MatFile, NanTimePrintsAsEveryNan) {
  for (const mf::row& r : mf::table()) {
    if (r.name != "a NaN time") continue;
    e2e d;
    d.put("rec.mat", r.bytes);
    const runresult got = d.run("rec.mat\n4\n");  // the NaN is record 4's time
    const std::string& peaks = got.outputs.at("sonotrace.out");
    const size_t second = peaks.find('\n') + 1;
    EXPECT_EQ(peaks.substr(second, 12), "      -nan \t") << peaks;
    EXPECT_EQ(peaks.find("nan", second + 12), std::string::npos) << peaks;
    return;
  }
  FAIL() << "no row \"a NaN time\"";
}

// A MAT-file past 8 GiB (sparse, in a directory of its own so that the
// harness does not read it whole).
TEST(MatFile, PastEightGiB) {
  e2e a, b;
  ASSERT_EQ(mkdir(b.path("big").c_str(), 0755), 0);
  a.put("rec.mat", mf::sparse(b.path("big/rec.mat")));
  const runresult want = a.run("rec.mat\n8\n"), got = b.run("big/rec.mat\n8\n");
  EXPECT_NE(got.console.find("\n n= 40 \n"), std::string::npos);
  EXPECT_EQ(got.outputs, want.outputs);
}

// SciPy's savemat: each file with the records it should give, as
// hexadecimal doubles (t a), or none where it is refused; its level-4 file
// is not a MAT-file here.
TEST(MatFile, ScipySavematFiles) {
  e2e d;
  d.put("make.py", R"(import numpy as np
from scipy.io import savemat
k = np.arange(3000)
x = np.sin(k * 0.3) * 0.7 + np.sin(k * 1.9) * 0.29
def put(name, vars, t, a, **kw):
    for z in (False, True):
        savemat(name + ('_z' if z else '') + '.mat', vars, do_compression=z, **kw)
        with open(name + ('_z' if z else '') + '.hex', 'w') as f:
            for u, v in zip(t, a):
                f.write(float(u).hex() + ' ' + float(v).hex() + '\n')
put('rate', {'x': x, 'fs': 1000.0}, [j / 1000.0 for j in range(3000)], x)
i16 = np.round(x * 30000).astype(np.int16)
put('int16', {'Fs': 8000, 'sig': i16}, [j / 8000.0 for j in range(3000)], i16)
f32 = x.astype(np.float32)
put('single_dt', {'dt': 0.001, 'v': f32}, [j * 0.001 for j in range(3000)], f32, oned_as='row')
u8 = (k % 200).astype(np.uint8)
put('uint8_rows', {'wide': np.stack([u8, u8 // 2]), 'ts': 0.5},
    [j * 0.5 for j in range(3000)], u8)
t = 0.25 + k / 512.0
put('time', {'y': x[:2999], 'time': t, 'x': x}, t, x)
put('simulink', {'tout': t.reshape(-1, 1), 'simout': np.stack([x, -x], axis=1)}, t, x)
put('matrix', {'note': 'no numbers', 'data': np.stack([t, x], axis=1)}, t, x)
put('others', {'meta': {'unit': 'Pa', 'gain': 2.0}, 'c': x[:10] * 1j, 'ok': np.array([True, False]),
               'cells': np.array([[1.0, 'a']], dtype=object), 'e': np.zeros((0, 0)),
               'cube': np.zeros((2, 2, 2)), 'sample_rate': 250, 'i64': (k * 3).astype(np.int64)},
    [j / 250.0 for j in range(3000)], (k * 3).astype(np.int64))
savemat('refused.mat', {'note': 'text only', 's': {'a': 'b'}})
savemat('refused_z.mat', {'note': 'text only', 's': {'a': 'b'}}, do_compression=True)
savemat('v4.mat', {'x': x, 'fs': 1000.0}, format='4')
)");
  if (std::system(("cd '" + d.dir() + "' && /usr/bin/python3 make.py 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no python3-scipy for /usr/bin/python3 (tools/deps test installs it)";
  int n = 0;
  for (const char* name :
       {"rate", "int16", "single_dt", "uint8_rows", "time", "simulink", "matrix", "others"}) {
    for (const char* z : {"", "_z"}) {
      const std::string f = std::string(name) + z;
      std::istringstream hex(d.get(f + ".hex"));
      std::string recs, ts, as;
      while (hex >> ts >> as)
        recs += mf::exact(std::strtod(ts.c_str(), nullptr)) + " " +
                mf::exact(std::strtod(as.c_str(), nullptr)) + "\n";
      EXPECT_FALSE(recs.empty()) << f;
      check(f, d.get(f + ".mat"), recs, false);
      ++n;
    }
  }
  EXPECT_EQ(n, 16);
  check("refused", d.get("refused.mat"), "", true);
  check("refused, compressed", d.get("refused_z.mat"), "", true);
  e2e v4;
  v4.put("rec.mat", d.get("v4.mat"));
  const runresult got = v4.run("rec.mat\n8\n");
  EXPECT_EQ(got.console.find("MAT file"), std::string::npos) << got.console;
}

}  // namespace
