// One cold parse for the QLX reader's benchmark: a process of its own reads a file into
// memory, builds its tree once with the QLX reader or with libxml2, and prints the seconds
// the tree took and the number of nodes. The process ends without freeing the tree.
// "qlx" and "xml" time the tree from bytes already in memory; "qlx-file" and "xml-file"
// time it from the file, its read included: the reader's LoadFile, and xmlReadFile as
// xmllint reads.
//
// The seconds are the processor time of the process (user and system, so page faults
// count): on a machine shared with other work the elapsed time says more about the others.
//
//     qlx-cold-parse qlx|xml|qlx-file|xml-file FILE
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "document/qlxparser.h"
#include "document/vocabulary_document.h"

namespace {

size_t CountXml(xmlNodePtr node) {
  size_t count = 0;
  for (; node; node = node->next) count += 1 + CountXml(node->children);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: qlx-cold-parse qlx|xml|qlx-file|xml-file FILE\n");
    return 2;
  }
  auto cpu = [] {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  };
  if (std::strcmp(argv[1], "qlx-file") == 0 || std::strcmp(argv[1], "xml-file") == 0) {
    const std::string path = argv[2];
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const double started = cpu();
    size_t nodes = 0;
    if (argv[1][0] == 'q') {
      auto parser = std::make_unique<TQLXParser>(vocDocument);
      parser->SetBasePath(folder);
      if (!parser->LoadFile(name)) return 1;
      int32_t hits = 0, count = 0;
      if (!parser->Parse("", "", hits, count)) return 1;
      nodes = static_cast<size_t>(count);
      static std::unique_ptr<tQLXDomNode> tree;
      tree = parser->DetachRoot();
    } else {
      xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
      if (!doc) return 1;
      const double seconds = cpu() - started;
      std::printf("%.6f %zu\n", seconds, CountXml(doc->children));
      std::fflush(stdout);
      std::_Exit(0);
    }
    std::printf("%.6f %zu\n", cpu() - started, nodes);
    std::fflush(stdout);
    std::_Exit(0);
  }
  std::ifstream in(argv[2], std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return 1;
  const bool qlx = std::strcmp(argv[1], "qlx") == 0;
  HBArray data;
  if (qlx) data.assign(bytes.begin(), bytes.end());

  const double started = cpu();
  auto elapsed = [&] { return cpu() - started; };
  size_t nodes = 0;
  double seconds = 0;
  if (qlx) {
    auto parser = std::make_unique<TQLXParser>(vocDocument);
    parser->SetData(std::move(data));
    int32_t hits = 0, count = 0;
    if (!parser->Parse("", "", hits, count)) return 1;
    seconds = elapsed();
    nodes = static_cast<size_t>(count);
    static std::unique_ptr<tQLXDomNode> tree;
    tree = parser->DetachRoot();
  } else {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "doc.xml", nullptr, XML_PARSE_NONET);
    if (!doc) return 1;
    seconds = elapsed();
    nodes = CountXml(doc->children);
  }
  std::printf("%.6f %zu\n", seconds, nodes);
  std::fflush(stdout);
  std::_Exit(0);
}
