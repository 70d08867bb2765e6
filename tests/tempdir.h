// SPDX-License-Identifier: MIT
// A directory of the test's own in the system's temporary directory, which
// no other process can choose: ctest runs tests side by side, each in a
// process of its own, so a fixed name, or one from an unseeded rand(), is
// shared between them and one test's tear-down removes another's files.
// Made by mkdtemp; on Windows (no mkdtemp) created exclusively under a
// drawn name, drawn again while the name is taken. Removed with all it
// holds when the object goes.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <random>
#else
#include <unistd.h>
#endif

class tempdir {
 public:
  explicit tempdir(const char* what = "test") {
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path();
#ifdef _WIN32
    std::random_device rd;
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
      char name[64];
      std::snprintf(name, sizeof name, "sonotrace-%s-%08x%08x", what, unsigned(rd()),
                    unsigned(rd()));
      std::error_code ec;
      // create_directory is false where the name exists: another's.
      if (fs::create_directory(base / name, ec)) path_ = base / name;
    }
#else
    std::string tmpl = (base / ("sonotrace-" + std::string(what) + "-XXXXXX")).string();
    if (mkdtemp(tmpl.data())) path_ = tmpl;
#endif
    if (path_.empty()) {
      std::fputs("no temporary directory could be made\n", stderr);
      std::abort();
    }
  }
  ~tempdir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  tempdir(const tempdir&) = delete;
  tempdir& operator=(const tempdir&) = delete;

  const std::filesystem::path& path() const {
    return path_;
  }
  std::filesystem::path operator/(const std::string& name) const {
    return path_ / name;
  }

 private:
  std::filesystem::path path_;
};

// Standard error sent back to the null device, so that a scratch file it
// was sent to can be removed (Windows removes no open file).
inline void stderrtonull() {
#ifdef _WIN32
  (void)std::freopen("NUL", "w", stderr);
#else
  (void)std::freopen("/dev/null", "w", stderr);
#endif
}
