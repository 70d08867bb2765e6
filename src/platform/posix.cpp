// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/platform.h"
#include "run/runstate.h"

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

bool inseek(long long pos) {
  return rs.infile && pos >= 0 && fseeko(rs.infile, off_t(pos), SEEK_SET) == 0;
}
