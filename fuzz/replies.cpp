// SPDX-License-Identifier: MIT
// Fuzz target: the console replies on arbitrary bytes: input file names
// until one opens, then window sizes until one is in the table. Runs in a
// directory of its own that holds a history, a directory, a FIFO and a hard
// link to an output file; inputs naming anything outside it (a '/') are
// skipped, so no other file of the machine is ever opened.
//
// Coverage floor (edges) that fuzz/run holds a 60 s run from the committed
// corpus to, set below the 155 edges that replaying the corpus alone reached
// (quoted and escaped names included); 60 s reached 246.
// fuzz-floor: 140
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialogue/dialogue.h"
#include "input/input.h"
#include "run/run.h"
#include "state/runstate.h"
#include "state/seam.h"

namespace {

std::jmp_buf back;
char dir[] = "/tmp/sonotrace-fuzz-XXXXXX";

void removedir() {
  for (const char* n : {"h", "p", "a", "sonotrace.out", "sonotracea.out", "ffta.out"}) unlink(n);
  rmdir("d");
  if (chdir("/") == 0) rmdir(dir);
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "replies: %s\n", what);
  std::abort();
}

// The name replies as a shell user writes them, worked out here apart from
// the dialogue's byte-at-a-time reader: a quoted part is found by searching
// for its closing quote and for the line's end, whichever comes first. Sets
// the name's bytes (all of them, past the slot too) and the position after
// the byte that ended it; false when only white space is left.
bool nextname(const uint8_t* d, size_t size, size_t pos, std::string& name, size_t& end) {
  size_t i = pos;
  while (i < size && std::isspace(d[i])) ++i;
  if (i == size) return false;
  name.clear();
  while (i < size && !std::isspace(d[i])) {
    const uint8_t c = d[i];
    if (c == '"' || c == '\'') {
      const uint8_t* q = static_cast<const uint8_t*>(std::memchr(d + i + 1, c, size - i - 1));
      const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(d + i + 1, '\n', size - i - 1));
      if (q && (!lf || q < lf)) {
        name.append(reinterpret_cast<const char*>(d + i + 1), size_t(q - d) - i - 1);
        i = size_t(q - d) + 1;
        continue;
      }
      // Open to the line's end, which ends the name; a CR before its LF
      // is not part of it.
      size_t stop = lf ? size_t(lf - d) : size;
      size_t last = stop;
      if (lf && last > i + 1 && d[last - 1] == '\r') --last;
      name.append(reinterpret_cast<const char*>(d + i + 1), last - i - 1);
      end = lf ? stop + 1 : size;
      return true;
    }
    if (c == '\\') {
      if (i + 1 == size || d[i + 1] == '\n') {
        name += '\\';
        end = i + 1 == size ? size : i + 2;
        return true;
      }
      name += char(d[i + 1]);
      i += 2;
      continue;
    }
    name += char(c);
    ++i;
  }
  end = i < size ? i + 1 : size;
  return true;
}

// The name the dialogue must open: the first reply that names "h" (a name
// is a C string: a zero byte ends what is opened) and fits its slot. Sets
// where its reply ended.
bool firstopen(const uint8_t* d, size_t size, std::string& name, size_t& end) {
  size_t pos = 0;
  while (nextname(d, size, pos, name, end)) {
    if (name.size() < namelen && std::strcmp(name.c_str(), "h") == 0) return true;
    pos = end;
  }
  return false;
}

// The first token from pos on that is a window size of the table: wholly an
// optional sign and decimal digits, within 32 bits signed, a power of two
// from 2 to 262144. Sets the size and the end of the token.
bool firstsize(const uint8_t* d, size_t size, size_t pos, long& value, size_t& tokend) {
  size_t i = pos;
  for (;;) {
    while (i < size && std::isspace(d[i])) ++i;
    if (i == size) return false;
    size_t start = i;
    while (i < size && !std::isspace(d[i])) ++i;
    std::string tok(reinterpret_cast<const char*>(d + start), i - start);
    size_t k = tok[0] == '+' || tok[0] == '-';
    bool digits = k < tok.size();
    for (size_t j = k; j < tok.size(); ++j)
      digits &= std::isdigit(static_cast<unsigned char>(tok[j])) != 0;
    if (!digits) continue;
    errno = 0;
    long long v = std::strtoll(tok.c_str(), nullptr, 10);
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) continue;
    for (long p = 2; p <= 262144; p *= 2)
      if (v == p) {
        value = p;
        tokend = i;
        return true;
      }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
  std::atexit(removedir);
  FILE* h = std::fopen("h", "w");
  FILE* o = std::fopen("ffta.out", "w");
  if (!h || !o || std::fputs("0 1\n1 2\n", h) < 0) std::abort();
  std::fclose(h);
  std::fclose(o);
  if (mkdir("d", 0755) != 0 || mkfifo("p", 0644) != 0 || link("ffta.out", "a") != 0) std::abort();
  if (!std::freopen("/dev/null", "w", stdout)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (std::memchr(data, '/', size)) return 0;
  seamfresh();  // as in a new process
  rs.stepdt = 0.001;
  seam = {&back, data, size, 0, 0, 0};

  // Worked out before the run: a jump back skips no destructor.
  std::string name;
  size_t nameend = 0;
  const volatile bool wantopen = firstopen(data, size, name, nameend);
  const volatile size_t end = nameend;
  volatile bool opened = false;
  volatile size_t after = 0;
  if (setjmp(back) == 0) {
    opendialog();
    opened = true;
    after = seam.inpos;
    if (!wantopen) fail("opened a name that is no reply for h");
    if (after != end) fail("did not stop after the name that opened");
    if (std::memcmp(rs.names[0], name.data(), name.size() + 1) != 0)
      fail("the name slot does not hold the reply without its quotes");
    // What opened is a regular file of this directory, not an output.
    struct stat in, out;
    if (std::memchr(rs.names[0], '\0', namelen) == nullptr) fail("name slot not terminated");
    if (stat(rs.names[0], &in) != 0 || !S_ISREG(in.st_mode)) fail("opened no regular file");
    if (stat("ffta.out", &out) == 0 && out.st_ino == in.st_ino) fail("opened an output file");
    pickwindow();
    long want;
    size_t tokend;
    if (!firstsize(data, size, after, want, tokend)) fail("took a size where there is none");
    if (rs.m != uint32_t(want) || rs.reply != want || (1u << rs.nstages) != rs.m)
      fail("took another size than the first one in the table");
    if (seam.inpos != (tokend < size ? tokend + 1 : size)) fail("did not stop after the size");
  } else {
    // Ended at the end of the replies: no keys waited for, and no size was
    // left to take.
    long want;
    size_t tokend;
    if (seam.keywaits != 0) fail("waited for a key");
    if (seam.inpos != size) fail("ended before the end of the replies");
    if (!opened && wantopen) fail("missed a reply that names h");
    if (opened && firstsize(data, size, after, want, tokend)) fail("missed a size in the table");
  }
  seam.exit = nullptr;
  seam.in = nullptr;
  if (rs.infile) std::fclose(rs.infile);
  for (int k = 1; k <= 3; ++k)
    if (rs.outs[k]) std::fclose(rs.outs[k]);
  return 0;
}
