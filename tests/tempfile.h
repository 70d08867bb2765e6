// SPDX-License-Identifier: MIT
// A temporary file for the tests that run on every target, of this process
// alone and gone when closed. POSIX's tmpfile makes a file no other process
// can open. The Windows runtime's tmpfile (as Wine runs it) picks a free
// name, frees it and opens it without O_EXCL, so two test processes started
// side by side can get the same file and write into each other's (seen:
// console captures full of another test's bytes, a gzip file that lost its
// damage); so on Windows the file is created exclusively under a drawn name,
// drawn again while the name is taken, and deleted when closed. A test never
// goes on with a null stream.
#pragma once
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <filesystem>
#include <random>
#include <string>
#else
#include <chrono>
#include <thread>
#endif

inline std::FILE* tempfile() {
#ifdef _WIN32
  std::random_device rd;
  const std::wstring dir = std::filesystem::temp_directory_path().wstring();
  for (int tries = 0; tries < 100; ++tries) {
    wchar_t name[64];
    std::swprintf(name, 64, L"sonotrace-%08x%08x.tmp", unsigned(rd()), unsigned(rd()));
    const std::wstring path = dir + L"\\" + name;
    const int fd = _wopen(path.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                          _S_IREAD | _S_IWRITE);
    if (fd < 0) continue;
    if (std::FILE* f = _fdopen(fd, "w+b")) return f;
    _close(fd);
  }
#else
  for (int tries = 0; tries < 100; ++tries) {
    if (std::FILE* f = std::tmpfile()) return f;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
#endif
  std::fputs("no temporary file could be made\n", stderr);
  std::abort();
}
