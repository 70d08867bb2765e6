#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "platform/platform.h"
#include "run/runstate.h"

static char upper(char c) {
  return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Whether the name is a device: the device namespace (\\.\), or a last
// component whose stem (up to a dot or a colon, trailing blanks dropped) is
// a reserved device name, which Windows opens as that device in any
// directory and with any extension ("nul.txt", "dir\COM1"). Opening one
// could block (a serial port) or read the console, so it is never opened.
static bool devicename(const char* name) {
  if ((name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/') &&
      name[2] == '.' && (name[3] == '\\' || name[3] == '/'))
    return true;
  const char* base = name;
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
  char stem[8];
  int len = 0;
  for (const char* p = base; *p && *p != '.' && *p != ':'; ++p) {
    if (len == int(sizeof stem)) return false;
    stem[len++] = upper(*p);
  }
  while (len > 0 && stem[len - 1] == ' ') --len;
  static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
  for (const char* d : devices) {
    int k = 0;
    while (k < len && d[k] == stem[k]) ++k;
    if (k == len && d[k] == '\0') return true;
  }
  return len == 4 &&
         ((stem[0] == 'C' && stem[1] == 'O' && stem[2] == 'M') ||
          (stem[0] == 'L' && stem[1] == 'P' && stem[2] == 'T')) &&
         stem[3] >= '0' && stem[3] <= '9';
}

// The identity of a file: its volume and its index there, which every hard
// link to it shares.
static bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

static bool samefile(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

openresult openinput(const char* const* outs, int nouts) {
  if (devicename(rs.names[0])) return failed;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE h =
      CreateFileA(rs.names[0], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed;
  BY_HANDLE_FILE_INFORMATION in;
  if (GetFileType(h) != FILE_TYPE_DISK || !identity(h, in) ||
      (in.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    CloseHandle(h);
    return failed;
  }
  for (int k = 0; k < nouts; ++k) {
    // No access asked: only the file's identity is read.
    HANDLE o = CreateFileA(outs[k], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (o == INVALID_HANDLE_VALUE) continue;
    BY_HANDLE_FILE_INFORMATION out;
    const bool same = identity(o, out) && samefile(in, out);
    CloseHandle(o);
    if (same) {
      CloseHandle(h);
      return isoutput;
    }
  }
  const int fd = _open_osfhandle(intptr_t(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    return failed;
  }
  rs.infile = _fdopen(fd, "rb");
  if (!rs.infile) {
    _close(fd);
    return failed;
  }
  // A stream buffer would be allocated at the first read, after start-up.
  std::setvbuf(rs.infile, nullptr, _IONBF, 0);
  return opened;
}

// Keys that alone give no character, as no byte comes from a terminal for
// them on POSIX systems.
static bool modifier(WORD vk) {
  return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_CAPITAL ||
         vk == VK_NUMLOCK || vk == VK_SCROLL || vk == VK_LWIN || vk == VK_RWIN;
}

// The console's input, not standard input, which may be a file. With mode
// 0 (no ENABLE_PROCESSED_INPUT) Ctrl-C arrives as a key like any other.
void conkey() {
  HANDLE h = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD old;
  if (GetConsoleMode(h, &old) && SetConsoleMode(h, 0)) {
    INPUT_RECORD rec;
    DWORD got;
    while (ReadConsoleInputA(h, &rec, 1, &got)) {
      if (got == 1 && rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown &&
          !modifier(rec.Event.KeyEvent.wVirtualKeyCode))
        break;
    }
    SetConsoleMode(h, old);
  }
  CloseHandle(h);
}

// There is no SIGPIPE: a write to a pipe whose reader has gone fails with an
// error, which the stream keeps, and the run goes on to its exit status 1.
void nobrokenpipe() {}

bool errterm() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

long long insize() {
  if (!rs.infile) return -1;
  const intptr_t h = _get_osfhandle(_fileno(rs.infile));
  LARGE_INTEGER size;
  if (h == -1 || !GetFileSizeEx(HANDLE(h), &size)) return -1;
  return size.QuadPart;
}
