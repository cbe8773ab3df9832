// A structure database made of the input: the item records and the three indexes, each a
// length-prefixed part. Every read of the structure reader returns; a database whose
// parents form a cycle must not make a tree without end.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

#include "library/bookfiles/structuredb.h"

#include "fuzz_files.h"

namespace {

const std::vector<const char*> kFiles = {"QLDB_b.dat", "QLDB_b_parent.idx", "QLDB_b_id.idx", "QLDB_b_Link.idx"};

void Walk(TQLDBReader& reader, int32_t parent, std::set<int32_t>& seen) {
  for (const auto& item : reader.ReadChilds(parent)) {
    if (item && seen.size() < 256 && seen.insert(item->ItemID).second) Walk(reader, item->ItemID, seen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzzfiles::Folder("structure");
  size_t at = 0;
  const std::vector<std::string> written = fuzzfiles::WriteFiles(folder, kFiles, data, size, &at);
  if (written.empty()) return 0;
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
