// A symbol folder made of the input: "qlsdb.idx" and "qlsdb.dat", each a length-prefixed
// part. Every lookup returns, and a record never makes the reader allocate more than the
// data file holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "library/bookfiles/symboldb.h"

#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = fuzzfiles::Folder("symbols");
  SetPictureAllocationLimit(16);
  const std::vector<std::string> written = fuzzfiles::WriteFiles(folder, {"qlsdb.idx", "qlsdb.dat"}, data, size);
  if (written.empty()) return 0;
  const std::string& idx = written[0];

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
