// A book folder made of the input: every container file, the book configuration and a
// loose file, each a length-prefixed part. Every read of the container reader returns;
// loops are bounded by the files, not by what they claim.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "library/uqlb.h"

namespace {

const char* const kFiles[] = {
    "QLB_b.dat",        "QLB_b.idx",      "QLB_b_ALT.dat", "QLB_b_ALT.idx",     "QLB_b_ALT2.idx",
    "QLB_b_Phon.idx",   "QLB_b_Root.idx", "mainbook.cfg",  "QLB_b_CDDB_cd.idx", "QLB_mainbook_CDDB_cd.dat",
    "000000000008.qlx", "QLB_b_x.dat"};

// Made once; a plain array, so the clean-up at exit does not outlive it.
char folderPath[64] = "/tmp/quill_fuzz_container.XXXXXX";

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
  // Small inputs can declare huge pictures; a low limit keeps each run short.
  SetPictureAllocationLimit(16);
  size_t at = 0;
  for (const char* file : kFiles) {
    std::string bytes;
    if (at + 2 <= size) {
      size_t length = data[at] | data[at + 1] << 8;
      at += 2;
      if (length > size - at) length = size - at;
      bytes.assign(reinterpret_cast<const char*>(data + at), length);
      at += length;
    }
    FILE* out = std::fopen((folder + file).c_str(), "wb");
    if (!out) return 0;
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }

  TQLBReader reader("b", folder + "b");
  reader.OpenFiles();
  HBArray bytes;
  std::vector<int32_t> siteIds = {0, 8, 16};
  std::vector<std::string> names = {"a.xml", "p.gif", "x.jpg,2", "cd.bin"};
  for (const std::string& line : reader.AllDocumentLines()) {
    if (siteIds.size() < 64) siteIds.push_back(Hex8ToInt(line.substr(0, 8)));
    if (names.size() < 64 && line.size() > 8) names.push_back(line.substr(8));
  }
  for (int32_t siteId : siteIds) {
    reader.ReadItem(siteId, "b/a.xml", bytes);
    reader.ReadALTItem(siteId, bytes);
  }
  for (const std::string& name : names) {
    std::string file = name;
    reader.LoadFile(file, bytes);
    reader.FileExists(name);
    reader.LoadPicture(name);
  }
  reader.AllDocumentOffsets();
  reader.ReadSiteIDs("QLB_b_x.idx", 0, 16);
  reader.ReadSiteIDs("QLB_b_x.idx", 4, 1 << 30);
  for (const char* word : {"", "a", "a*", "*a", "a*b", "*a*"}) {
    reader.SearchPhonIDX(word);
    reader.SearchWordRootIDX(word);
  }
  return 0;
}
