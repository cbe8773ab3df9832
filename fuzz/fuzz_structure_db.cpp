// A structure database made of the input: the item records and the three indexes, each a
// length-prefixed part. Every read of the structure reader returns; a database whose
// parents form a cycle must not make a tree without end.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "library/uqldb.h"

namespace {

const char* const kFiles[] = {"QLDB_b.dat", "QLDB_b_parent.idx", "QLDB_b_id.idx", "QLDB_b_Link.idx"};

// Made once; a plain array, so the clean-up at exit does not outlive it.
char folderPath[64] = "/tmp/quill_fuzz_structure.XXXXXX";

std::string Folder() {
  static bool made = [] {
    if (!mkdtemp(folderPath)) abort();
    atexit([] { std::filesystem::remove_all(folderPath); });
    return true;
  }();
  (void)made;
  return std::string(folderPath) + "/";
}

void Walk(TQLDBReader& reader, int32_t parent, std::set<int32_t>& seen) {
  for (const auto& item : reader.ReadChilds(parent)) {
    if (item && seen.size() < 256 && seen.insert(item->ItemID).second) Walk(reader, item->ItemID, seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = Folder();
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
  // The rest names hits, one a line.
  TStringList hits;
  hits.SetText(std::string(reinterpret_cast<const char*>(data + at), size - at));
  while (hits.Count() > 32) hits.Delete(hits.Count() - 1);

  TQLDBReader reader(folder + "b", "b");
  std::set<int32_t> seen;
  Walk(reader, -1, seen);
  for (int32_t id : seen) {
    if (auto item = reader.ReadItem(id)) reader.ReadItemFromSiteID(item->SiteID);
  }
  reader.readTreeFromSiteIDs(&hits, nullptr, true, true);
  reader.readTreeFromSiteIDs(nullptr, &hits, true, false);
  reader.ReadIDsFromLinks(hits, false);
  reader.countDocuments();
  reader.getDocumentLinks("b/");
  return 0;
}
