// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/platform.h"
#include "state/runstate.h"

// Standard input. A console delivers characters: they are read through its
// wide-character input (its byte input carries only the console's code page,
// and under Wine drops what that page lacks) and handed on as UTF-8, a line
// at a time, CR LF as LF and Ctrl-Z as the end, as the C library's text mode
// reads a console. A file or a pipe is read as bytes through the library.
static int console = -1;  // whether standard input is a console; -1 not yet known
static wchar_t wline[1024 + 1];
static char uline[3 * (1024 + 1)];
static int upos, ulen;
static bool inend;

int inbyte() {
  if (upos < ulen) return (unsigned char)uline[upos++];
  const HANDLE h = HANDLE(_get_osfhandle(_fileno(stdin)));
  if (console < 0) {
    DWORD mode;
    console = h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
  }
  if (!console) return std::getchar();
  static wchar_t carry;  // a high surrogate whose low half has not come yet
  while (!inend) {
    int n = 0;
    if (carry) wline[n++] = carry;
    carry = 0;
    DWORD got;
    if (!ReadConsoleW(h, wline + n, DWORD(1024 - n), &got, nullptr) || got == 0) {
      inend = true;
      break;
    }
    n += int(got);
    int w = 0;
    for (int k = 0; k < n; ++k) {
      if (wline[k] == 0x1a) {
        inend = true;
        break;
      }
      if (wline[k] == L'\r' && k + 1 < n && wline[k + 1] == L'\n') continue;
      wline[w++] = wline[k];
    }
    if (!inend && w > 0 && wline[w - 1] >= 0xd800 && wline[w - 1] < 0xdc00) carry = wline[--w];
    ulen = w ? WideCharToMultiByte(CP_UTF8, 0, wline, w, uline, sizeof uline, nullptr, nullptr) : 0;
    upos = 0;
    if (ulen > 0) return (unsigned char)uline[upos++];
  }
  return EOF;
}

// The backslash is the path separator: drag and drop quotes the whole name.
bool escapes() {
  return false;
}

// The name as characters: UTF-8 where its bytes are valid UTF-8 (a console
// reply, a pipe or file written as UTF-8), the ANSI code page's otherwise.
static wchar_t wname[namelen + 1];

static bool widename() {
  const int len = int(std::strlen(rs.names[0]));
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, rs.names[0], len, wname, namelen);
  if (n <= 0) n = MultiByteToWideChar(CP_ACP, 0, rs.names[0], len, wname, namelen);
  if (n <= 0) return false;
  wname[n] = 0;
  return true;
}

// A console shows characters: the name goes to it as such (the C library
// would take its bytes for the console's code page, or, under Wine, for the
// ANSI one). Elsewhere its bytes go as they came.
void putname() {
  const HANDLE h = HANDLE(_get_osfhandle(_fileno(stdout)));
  DWORD mode;
  if (!GetConsoleMode(h, &mode) || !widename()) {
    std::fputs(rs.names[0], stdout);
    return;
  }
  std::fflush(stdout);
  DWORD put;
  WriteConsoleW(h, wname, DWORD(std::wcslen(wname)), &put, nullptr);
}

static wchar_t upper(wchar_t c) {
  return c >= L'a' && c <= L'z' ? wchar_t(c - L'a' + L'A') : c;
}

static bool slash(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// Whether the name is a device: the device namespace (\\.\), or a last
// component whose stem (up to a dot or a colon, trailing blanks dropped) is
// a reserved device name, which Windows opens as that device in any
// directory and with any extension ("nul.txt", "dir\COM1", "COM¹"). Opening
// one could block (a serial port) or read the console, so it is never
// opened.
static bool devicename(const wchar_t* name) {
  if (slash(name[0]) && slash(name[1]) && name[2] == L'.' && slash(name[3])) return true;
  const wchar_t* base = name;
  for (const wchar_t* p = name; *p; ++p)
    if (slash(*p) || *p == L':') base = p + 1;
  wchar_t stem[8];
  int len = 0;
  for (const wchar_t* p = base; *p && *p != L'.' && *p != L':'; ++p) {
    if (len == int(sizeof stem / sizeof *stem)) return false;
    stem[len++] = upper(*p);
  }
  while (len > 0 && stem[len - 1] == L' ') --len;
  static const wchar_t* const devices[] = {L"CON",    L"PRN",     L"AUX",   L"NUL",
                                           L"CONIN$", L"CONOUT$", L"CLOCK$"};
  for (const wchar_t* d : devices) {
    int k = 0;
    while (k < len && d[k] == stem[k]) ++k;
    if (k == len && d[k] == 0) return true;
  }
  const wchar_t last = len == 4 ? stem[3] : 0;
  return len == 4 &&
         ((stem[0] == L'C' && stem[1] == L'O' && stem[2] == L'M') ||
          (stem[0] == L'L' && stem[1] == L'P' && stem[2] == L'T')) &&
         ((last >= L'0' && last <= L'9') || last == 0xb9 || last == 0xb2 || last == 0xb3);
}

// The name as a path that opens whatever its full length: past MAX_PATH
// the full path in the \\?\ form, which has no length limit (and no
// normalisation, which GetFullPathNameW has done already).
static wchar_t wfull[32768 + 8];

static const wchar_t* longpath() {
  wchar_t* const full = wfull + 8;
  const DWORD n = GetFullPathNameW(wname, 32768, full, nullptr);
  if (n == 0 || n >= 32768 || n < MAX_PATH) return wname;
  if (slash(full[0]) && slash(full[1]) && (full[2] == L'?' || full[2] == L'.') && slash(full[3]))
    return full;
  if (slash(full[0]) && slash(full[1])) {
    // \\server\share\x -> \\?\UNC\server\share\x
    wchar_t* const p = full + 2 - 8;
    std::memcpy(p, L"\\\\?\\UNC\\", 8 * sizeof(wchar_t));
    return p;
  }
  wchar_t* const p = full - 4;
  std::memcpy(p, L"\\\\?\\", 4 * sizeof(wchar_t));
  return p;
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
  if (!widename() || devicename(wname)) return failed;
  // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
  HANDLE h =
      CreateFileW(longpath(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

static HANDLE conin = INVALID_HANDLE_VALUE;

// Where the console still turns Ctrl-C into a signal (Wine on a terminal),
// the handler hands it to the key wait as a key instead of ending the
// process, so that the run ends as after any key.
static BOOL WINAPI ctrlkey(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
  INPUT_RECORD rec = {};
  rec.EventType = KEY_EVENT;
  rec.Event.KeyEvent.bKeyDown = TRUE;
  rec.Event.KeyEvent.wRepeatCount = 1;
  rec.Event.KeyEvent.wVirtualKeyCode = 'C';
  rec.Event.KeyEvent.uChar.AsciiChar = 3;
  rec.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
  DWORD n;
  return WriteConsoleInputA(conin, &rec, 1, &n);
}

// The console's input, not standard input, which may be a file. With mode
// 0 (no ENABLE_PROCESSED_INPUT) Ctrl-C arrives as a key like any other.
void conkey() {
  conin = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
  if (conin == INVALID_HANDLE_VALUE) return;
  DWORD old;
  if (GetConsoleMode(conin, &old) && SetConsoleMode(conin, 0)) {
    SetConsoleCtrlHandler(ctrlkey, TRUE);
    INPUT_RECORD rec;
    DWORD got;
    while (ReadConsoleInputA(conin, &rec, 1, &got)) {
      if (got == 1 && rec.EventType == KEY_EVENT && rec.Event.KeyEvent.bKeyDown &&
          !modifier(rec.Event.KeyEvent.wVirtualKeyCode))
        break;
    }
    SetConsoleCtrlHandler(ctrlkey, FALSE);
    SetConsoleMode(conin, old);
  }
  CloseHandle(conin);
  conin = INVALID_HANDLE_VALUE;
}

// There is no SIGPIPE: a write to a pipe whose reader has gone fails with an
// error, which the stream keeps, and the run goes on to its exit status 1.
void nobrokenpipe() {}

bool errterm() {
  DWORD mode;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

unsigned long long instamp() {
  if (!rs.infile) return 0;
  const intptr_t h = _get_osfhandle(_fileno(rs.infile));
  FILETIME w;
  LARGE_INTEGER size;
  if (h == -1 || !GetFileTime(HANDLE(h), nullptr, nullptr, &w) || !GetFileSizeEx(HANDLE(h), &size))
    return 0;
  const unsigned long long t = (unsigned long long)w.dwHighDateTime << 32 | w.dwLowDateTime;
  return (t ^ ((unsigned long long)size.QuadPart * 0x9E3779B97F4A7C15ull)) | 1;
}

long long insize() {
  if (!rs.infile) return -1;
  const intptr_t h = _get_osfhandle(_fileno(rs.infile));
  LARGE_INTEGER size;
  if (h == -1 || !GetFileSizeEx(HANDLE(h), &size)) return -1;
  return size.QuadPart;
}

bool inseek(long long pos) {
  return rs.infile && pos >= 0 && _fseeki64(rs.infile, pos, SEEK_SET) == 0;
}

// An OVERLAPPED read gives its own offset; on a handle opened for ordinary
// reads it also moves the file pointer, which the stream's next read seeks
// past (inseek, rewind).
// Up to n bytes of h from pos, by positioned reads; fewer only at its end
// or an error.
static size_t readall(HANDLE h, long long pos, void* buf, size_t n) {
  size_t got = 0;
  while (got < n) {
    const unsigned long long at = (unsigned long long)pos + got;
    OVERLAPPED o = {};
    o.Offset = DWORD(at & 0xFFFFFFFF);
    o.OffsetHigh = DWORD(at >> 32);
    const size_t want = n - got < 0x40000000 ? n - got : 0x40000000;
    DWORD r = 0;
    if (!ReadFile(h, static_cast<char*>(buf) + got, DWORD(want), &r, &o) || r == 0) break;
    got += r;
  }
  return got;
}

size_t inreadat(long long pos, void* buf, size_t n) {
  if (!rs.infile || pos < 0) return 0;
  const intptr_t h = _get_osfhandle(_fileno(rs.infile));
  if (h == -1) return 0;
  return readall(HANDLE(h), pos, buf, n);
}

static HANDLE tmphs[tmpslots] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};

bool tmpopen(int slot) {
  tmpclose(slot);
  HANDLE& tmph = tmphs[slot];
  wchar_t dir[MAX_PATH + 1], name[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, dir);
  if (n == 0 || n > MAX_PATH || !GetTempFileNameW(dir, L"son", 0, name)) return false;
  // The name made above is opened again to be deleted on close: when the
  // last handle goes, at any end of the process.
  tmph = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS,
                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (tmph == INVALID_HANDLE_VALUE) {
    DeleteFileW(name);
    return false;
  }
  return true;
}

bool tmpwriteat(int slot, long long pos, const void* buf, size_t n) {
  const HANDLE tmph = tmphs[slot];
  if (tmph == INVALID_HANDLE_VALUE || pos < 0) return false;
  size_t put = 0;
  while (put < n) {
    const unsigned long long at = (unsigned long long)pos + put;
    OVERLAPPED o = {};
    o.Offset = DWORD(at & 0xFFFFFFFF);
    o.OffsetHigh = DWORD(at >> 32);
    const size_t want = n - put < 0x40000000 ? n - put : 0x40000000;
    DWORD w = 0;
    if (!WriteFile(tmph, static_cast<const char*>(buf) + put, DWORD(want), &w, &o) || w == 0)
      return false;
    put += w;
  }
  return true;
}

size_t tmpreadat(int slot, long long pos, void* buf, size_t n) {
  if (tmphs[slot] == INVALID_HANDLE_VALUE || pos < 0) return 0;
  return readall(tmphs[slot], pos, buf, n);
}

void tmpclose(int slot) {
  if (tmphs[slot] != INVALID_HANDLE_VALUE) CloseHandle(tmphs[slot]);
  tmphs[slot] = INVALID_HANDLE_VALUE;
}

int cpumask() {
  DWORD_PTR mine, all;
  if (GetProcessAffinityMask(GetCurrentProcess(), &mine, &all) && mine) {
    int n = 0;
    for (; mine; mine &= mine - 1) ++n;
    return n;
  }
  SYSTEM_INFO si;
  GetSystemInfo(&si);
  return si.dwNumberOfProcessors > 0 ? int(si.dwNumberOfProcessors) : 1;
}

// A job object's CPU rate is not a count of processors: none is read.
int cpuquota() {
  return 0;
}

static HANDLE threads[64];

static DWORD WINAPI run(void* fn) {
  reinterpret_cast<void (*)()>(fn)();
  return 0;
}

bool thstart(int k, void (*fn)()) {
  threads[k] = CreateThread(nullptr, 0, run, reinterpret_cast<void*>(fn), 0, nullptr);
  return threads[k] != nullptr;
}

void thjoin(int k) {
  WaitForSingleObject(threads[k], INFINITE);
  CloseHandle(threads[k]);
}
