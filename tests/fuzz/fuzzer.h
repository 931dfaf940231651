#pragma once

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "devices/filesystem/file_system_win.h"

/// Each target defines this, and aborts through require() when a promise does not hold.
void fuzz(const std::string& input);

inline void require(bool promise) {
  if (!promise) std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz({data, data + size});
  return 0;
}

/// A card whose files are in memory, for speed.
class MemoryCard : public Halvane::FileSystemWin {
 public:
  MemoryCard() : FileSystemWin(L"/card") {}

  bool file_exists(const std::wstring& path) override { return files.contains(path); }
  bool directory_exists(const std::wstring&) override { return true; }

  int read_file(const std::wstring& path, std::vector<char>& bytes) override {
    if (!files.contains(path)) return Halvane::RC_FILE_SYSTEM_FAILED;
    bytes.assign(files[path].begin(), files[path].end());
    return Halvane::RC_OK;
  }

  int write_file(const std::wstring& path, std::span<const char> bytes, bool) override {
    files[path].assign(bytes.begin(), bytes.end());
    return Halvane::RC_OK;
  }

  std::map<std::wstring, std::string> files;
};
