// A book folder made of the input: every container file, the book configuration and a
// loose file, each a length-prefixed part. Every read of the container reader returns;
// loops are bounded by the files, not by what they claim.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/bookfiles/containerreader.h"

#include "fuzz_files.h"

namespace {

const std::vector<const char*> kFiles = {
    "QLB_b.dat",        "QLB_b.idx",      "QLB_b_ALT.dat", "QLB_b_ALT.idx",     "QLB_b_ALT2.idx",
    "QLB_b_Phon.idx",   "QLB_b_Root.idx", "mainbook.cfg",  "QLB_b_CDDB_cd.idx", "QLB_mainbook_CDDB_cd.dat",
    "000000000008.qlx", "QLB_b_x.dat"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzzfiles::Folder("container");
  // Small inputs can declare huge pictures; a low limit keeps each run short.
  SetPictureAllocationLimit(16);
  const std::vector<std::string> written = fuzzfiles::WriteFiles(folder, kFiles, data, size);
  if (written.empty()) return 0;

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
