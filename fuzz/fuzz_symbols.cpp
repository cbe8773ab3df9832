// A symbol folder made of the input: "qlsdb.idx" and "qlsdb.dat", each a length-prefixed
// part. Every lookup returns, and a record never makes the reader allocate more than the
// data file holds.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/usymboldb.h"

namespace {

// Made once; a plain array, so the clean-up at exit does not outlive it.
char folderPath[64] = "/tmp/quill_fuzz_symbols.XXXXXX";

std::string Folder() {
  static bool made = [] {
    if (!mkdtemp(folderPath)) abort();
    atexit([] { std::filesystem::remove_all(folderPath); });
    return true;
  }();
  (void)made;
  return std::string(folderPath) + "/";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
  SetPictureAllocationLimit(16);
  size_t at = 0;
  std::string idx;
  for (const char* file : {"qlsdb.idx", "qlsdb.dat"}) {
    std::string bytes;
    if (at + 2 <= size) {
      size_t length = data[at] | data[at + 1] << 8;
      at += 2;
      if (length > size - at) length = size - at;
      bytes.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    if (idx.empty()) idx = bytes;
    FILE* out = std::fopen((folder + file).c_str(), "wb");
    if (!out) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

  TSymbolsDB db(folder);
  std::vector<std::string> names = {"a.gif", "b.bmp,3", "c.gif.qlc", "d.png"};
  size_t start = 0;
  while (start < idx.size() && names.size() < 32) {
    size_t end = idx.find_first_of("\r\n", start);
    if (end == std::string::npos) end = idx.size();
    if (end - start > 8) names.push_back(idx.substr(start + 8, end - start - 8));
    start = end + 1;
  }
  HBArray bytes;
  for (const std::string& name : names) {
    db.ReadSymbol(name, bytes);
    db.LoadPicture(name);
  }
  return 0;
}
