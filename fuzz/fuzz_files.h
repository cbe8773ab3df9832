#pragma once
// Fuzz targets that read whole book folders build the folder from the input.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzfiles {

// A folder of the target's own, made on first use and removed at exit. It lies in memory
// (/dev/shm) where the system has that: the files are written anew for every input, and on
// a disk file system each rewrite of a truncated file starts a write-back of its own.
inline std::string Folder(const char* tag) {
  // A plain array, so the clean-up at exit does not outlive it.
  static char path[96];
  static bool made = [tag] {
    const char* root = access("/dev/shm", W_OK | X_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(path, sizeof path, "%s/quill_fuzz_%s.XXXXXX", root, tag);
    if (!mkdtemp(path)) abort();
    atexit([] { std::filesystem::remove_all(path); });
    return true;
  }();
  (void)made;
  return std::string(path) + "/";
}

// Writes the files in order, each from a 2-byte little-endian length and that many bytes of
// the input (cut at its end; a file past the end is empty). Returns the contents written,
// or nothing when a file cannot be written; *used receives the bytes consumed.
inline std::vector<std::string> WriteFiles(const std::string& folder, const std::vector<const char*>& names,
                                           const uint8_t* data, size_t size, size_t* used = nullptr) {
  std::vector<std::string> contents;
  size_t at = 0;
  for (const char* name : names) {
    std::string bytes;
    if (at + 2 <= size) {
      size_t length = data[at] | data[at + 1] << 8;
      at += 2;
      if (length > size - at) length = size - at;
      bytes.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    FILE* out = std::fopen((folder + name).c_str(), "wb");
    if (!out) return {};
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    contents.push_back(std::move(bytes));
  }
  if (used) *used = at;
  return contents;
}

}  // namespace fuzzfiles
