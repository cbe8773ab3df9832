// The text of links a page opens: target lists, site-id queries, outside addresses, the
// file names outside files get, program links and the desktop-document check. Links come
// from the books, so any text must give a confined answer.
// Input: the link, then after the first line end the first bytes of the file it names.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_files.h"
#include "shell/linksyntax.h"

namespace {

// A program folder with one program, one plain file and a folder, and a program beside it.
std::string ProgramFolder() {
  static const std::string folder = [] {
    const std::string base = fuzzfiles::Folder("links");
    std::filesystem::create_directories(base + "program/tools");
    std::ofstream(base + "program/tool") << "#!/bin/sh\n";
    chmod((base + "program/tool").c_str(), 0755);
    std::ofstream(base + "program/readme.txt") << "text";
    std::ofstream(base + "outside") << "#!/bin/sh\n";
    chmod((base + "outside").c_str(), 0755);
    return base + "program";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\n');
  const std::string original(input.substr(0, end));
  const std::string_view head = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

  std::string link = original;
  const std::string targets = SplitLinkTargets(link);
  // What is cut off is what followed the last ";" of the link.
  if (!targets.empty() && link + ";" + targets != original) std::abort();
  if (targets.empty() && link != original && link + ";" != original) std::abort();

  std::string terms, anchors;
  std::string query = link;
  SplitSiteIdQuery(query, terms, anchors);
  if (query.find('?') != std::string::npos || link.compare(0, query.size(), query) != 0) std::abort();

  (void)IsOutsideAddress(link);
  const std::string name = OutsideFileName(link);
  if (name.find_first_of("/\\:?#") != std::string::npos || name == "." || name == "..") std::abort();

  const std::string program = ResolveProgramLink(ProgramFolder(), link);
  if (!program.empty() && program.rfind(ProgramFolder() + "/", 0) != 0) std::abort();

  (void)IsDesktopDocument(link, head);
  return 0;
}
