// For fuzz targets whose readers take a path: every input goes through one
// scratch file, in memory where the system offers it, removed when the
// process ends.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzscratch {

// The scratch file of this process; its name starts with `name`.
inline const std::string& path(const char* name) {
  static const std::string scratch = [name] {
    for (const char* dir : {"/dev/shm", "/tmp"}) {
      std::string p = std::string(dir) + "/" + name + "_XXXXXX";
      const int fd = mkstemp(p.data());
      if (fd < 0) continue;
      close(fd);
      return p;
    }
    std::abort();
  }();
  static const bool removedAtExit = std::atexit([] { unlink(scratch.c_str()); }) == 0;
  (void)removedAtExit;
  return scratch;
}

// A scratch folder of this process for readers that take a folder; its
// name starts with `name`.
inline const std::string& folder(const char* name) {
  static const std::string scratch = [name] {
    for (const char* dir : {"/dev/shm", "/tmp"}) {
      std::string p = std::string(dir) + "/" + name + "_XXXXXX";
      if (mkdtemp(p.data())) return p;
    }
    std::abort();
  }();
  static const bool removedAtExit = std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  }) == 0;
  (void)removedAtExit;
  return scratch;
}

// Replaces the scratch file's contents with the input.
inline void write(const std::string& file, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) std::abort();
  if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
}

// A broken promise ends the run as a finding.
inline void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace fuzzscratch
