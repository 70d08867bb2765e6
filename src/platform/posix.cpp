// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "state/runstate.h"

int inbyte() {
  return std::getchar();
}

// Names are typed as POSIX shells write them: "My\ Data/run\ \(1\).txt".
bool escapes() {
  return true;
}

void putname() {
  std::fputs(rs.names[0], stdout);
}

// O_NONBLOCK keeps a FIFO from hanging the prompt; it is cleared once the
// file is known to be regular.
openresult openinput(const char* const* outs, int nouts) {
  int fd = open(rs.names[0], O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return failed;
  struct stat in;
  if (fstat(fd, &in) != 0 || !S_ISREG(in.st_mode)) {
    close(fd);
    return failed;
  }
  for (int k = 0; k < nouts; ++k) {
    struct stat out;
    if (stat(outs[k], &out) == 0 && out.st_dev == in.st_dev && out.st_ino == in.st_ino) {
      close(fd);
      return isoutput;
    }
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  rs.infile = fdopen(fd, "rb");
  if (!rs.infile) {
    close(fd);
    return failed;
  }
  // A stream buffer would be allocated at the first read, after start-up.
  std::setvbuf(rs.infile, nullptr, _IONBF, 0);
  return opened;
}

// The controlling terminal, not standard input, which may be a file.
void conkey() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios old;
  if (tcgetattr(fd, &old) == 0) {
    termios raw = old;
    raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~(IXON);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
      unsigned char key;
      while (read(fd, &key, 1) < 0 && errno == EINTR) {
      }
      tcsetattr(fd, TCSANOW, &old);
    }
  }
  close(fd);
}

void nobrokenpipe() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool errterm() {
  return isatty(2) == 1;
}

long long insize() {
  struct stat st;
  if (!rs.infile || fstat(fileno(rs.infile), &st) != 0) return -1;
  return (long long)st.st_size;
}

unsigned long long instamp() {
  struct stat st;
  if (!rs.infile || fstat(fileno(rs.infile), &st) != 0) return 0;
#ifdef __APPLE__
  const struct timespec& m = st.st_mtimespec;
#else
  const struct timespec& m = st.st_mtim;
#endif
  const unsigned long long t =
      (unsigned long long)m.tv_sec * 1000000000ull + (unsigned long long)m.tv_nsec;
  return (t ^ ((unsigned long long)st.st_size * 0x9E3779B97F4A7C15ull)) | 1;
}

bool inseek(long long pos) {
  return rs.infile && pos >= 0 && fseeko(rs.infile, off_t(pos), SEEK_SET) == 0;
}

// Up to n bytes of fd from pos, through interruptions; fewer only at its
// end or an error.
static size_t readall(int fd, long long pos, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(fd, static_cast<char*>(buf) + got, n - got, off_t(pos) + off_t(got));
    if (r > 0)
      got += size_t(r);
    else if (r == 0 || errno != EINTR)
      break;
  }
  return got;
}

size_t inreadat(long long pos, void* buf, size_t n) {
  if (!rs.infile || pos < 0) return 0;
  return readall(fileno(rs.infile), pos, buf, n);
}

static int tmpfds[tmpslots] = {-1, -1};

bool tmpopen(int slot) {
  tmpclose(slot);
  int& tmpfd = tmpfds[slot];
  const char* dir = std::getenv("TMPDIR");
  if (!dir || !*dir) dir = "/tmp";
#ifdef O_TMPFILE
  tmpfd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  if (tmpfd < 0) {  // no O_TMPFILE here, or not on this file system
    char name[4096];
    const int k = std::snprintf(name, sizeof name, "%s/sonotrace-XXXXXX", dir);
    if (k <= 0 || size_t(k) >= sizeof name) return false;
    tmpfd = mkstemp(name);
    if (tmpfd < 0) return false;
    unlink(name);
    fcntl(tmpfd, F_SETFD, FD_CLOEXEC);
  }
  // Past a file-size limit a write fails with EFBIG instead of ending the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
  return true;
}

bool tmpwriteat(int slot, long long pos, const void* buf, size_t n) {
  const int tmpfd = tmpfds[slot];
  if (tmpfd < 0 || pos < 0) return false;
  size_t put = 0;
  while (put < n) {
    const ssize_t w =
        pwrite(tmpfd, static_cast<const char*>(buf) + put, n - put, off_t(pos) + off_t(put));
    if (w > 0)
      put += size_t(w);
    else if (w == 0 || errno != EINTR)
      return false;
  }
  return true;
}

size_t tmpreadat(int slot, long long pos, void* buf, size_t n) {
  if (tmpfds[slot] < 0 || pos < 0) return 0;
  return readall(tmpfds[slot], pos, buf, n);
}

void tmpclose(int slot) {
  if (tmpfds[slot] >= 0) close(tmpfds[slot]);
  tmpfds[slot] = -1;
}

#ifdef __linux__
int cpumask() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

// Whether token is one of the comma-separated words of list.
static bool listed(const char* list, const char* token) {
  const size_t n = std::strlen(token);
  for (const char* p = list; *p;) {
    const char* e = std::strchr(p, ',');
    const size_t len = e ? size_t(e - p) : std::strlen(p);
    if (len == n && std::strncmp(p, token, n) == 0) return true;
    if (!e) break;
    p = e + 1;
  }
  return false;
}

// This process's cgroup in the v2 hierarchy (v2) or in the v1 one that
// holds the cpu controller, into path; false where it has none.
static bool ownpath(bool v2, char* path, size_t size) {
  std::FILE* f = std::fopen("/proc/self/cgroup", "r");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    char* a = std::strchr(line, ':');
    char* b = a ? std::strchr(a + 1, ':') : nullptr;
    if (!b) continue;
    *a = *b = '\0';
    const bool here = v2 ? std::strcmp(line, "0") == 0 && a[1] == '\0' : listed(a + 1, "cpu");
    if (here && std::strlen(b + 1) < size) {
      std::strcpy(path, b + 1);
      found = true;
    }
  }
  std::fclose(f);
  return found;
}

// The smallest quota from the process's own cgroup up to the root of the
// hierarchy mounted at point, whose own root is root. 0: none.
static int walk(const char* point, const char* root, const char* own) {
  const size_t r = std::strcmp(root, "/") == 0 ? 0 : std::strlen(root);
  const char* rel = "";
  if (std::strncmp(own, root, r) == 0 && (own[r] == '/' || own[r] == '\0')) rel = own + r;
  char dir[8192];
  if (std::snprintf(dir, sizeof dir, "%s%s", point, rel) >= int(sizeof dir)) return 0;
  const size_t top = std::strlen(point);
  int best = 0;
  for (;;) {
    const int q = cgquota(dir);
    if (q > 0 && (best == 0 || q < best)) best = q;
    char* slash = std::strrchr(dir, '/');
    if (std::strlen(dir) <= top || !slash || size_t(slash - dir) < top) break;
    *slash = '\0';
  }
  return best;
}

// Each cgroup mount that holds the cpu controller, as /proc/self/mountinfo
// lists it: "id parent dev root point options [tags] - type source super".
int cpuquota() {
  std::FILE* f = std::fopen("/proc/self/mountinfo", "r");
  if (!f) return 0;
  char line[8192];
  int best = 0;
  while (std::fgets(line, sizeof line, f)) {
    line[std::strcspn(line, "\n")] = '\0';
    char* field[6];
    int n = 0;
    char* save = nullptr;
    char* t = strtok_r(line, " ", &save);
    for (; t && n < 6; t = strtok_r(nullptr, " ", &save)) field[n++] = t;
    if (n < 6) continue;
    while (t && std::strcmp(t, "-") != 0) t = strtok_r(nullptr, " ", &save);
    char* type = t ? strtok_r(nullptr, " ", &save) : nullptr;
    char* source = type ? strtok_r(nullptr, " ", &save) : nullptr;
    char* super = source ? strtok_r(nullptr, " ", &save) : nullptr;
    if (!super) continue;
    const bool v2 = std::strcmp(type, "cgroup2") == 0;
    if (!v2 && !(std::strcmp(type, "cgroup") == 0 && listed(super, "cpu"))) continue;
    char own[4096];
    if (!ownpath(v2, own, sizeof own)) continue;
    const int q = walk(field[4], field[3], own);
    if (q > 0 && (best == 0 || q < best)) best = q;
  }
  std::fclose(f);
  return best;
}
#else
int cpumask() {
  const long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? int(n) : 1;
}

int cpuquota() {
  return 0;
}
#endif

static pthread_t threads[64];

static void* run(void* fn) {
  reinterpret_cast<void (*)()>(fn)();
  return nullptr;
}

bool thstart(int k, void (*fn)()) {
  return pthread_create(&threads[k], nullptr, run, reinterpret_cast<void*>(fn)) == 0;
}

void thjoin(int k) {
  pthread_join(threads[k], nullptr);
}
