// Every page, layout and stylesheet passes through the QLX reader, so opening a long
// document is bounded by it. A ~1 MB document of generated text is read in both modes and,
// for comparison, the same tree written as XML is read by libxml2 (DOM and SAX).
//
// The cold cases read a ~25 MB document as a reader opening it would: each parse runs in a
// fresh process (qlx-cold-parse, next to this program), whose memory is all untouched, and
// the time is the one that process measured around building the tree. The file-to-tree case
// counts the read of the file as well, as xmllint's time does: twelve alternating rounds of
// the QLX reader's LoadFile and Parse and of libxml2's xmlReadFile, their medians and ratio.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"

namespace {

// Sections of paragraphs with attributes, bold runs and links, the words drawn from the
// corpus generator, until the stream reaches about the given size.
std::unique_ptr<tQLXDomNode> BuildDocument(size_t targetBytes) {
  publisher::TCorpusOptions options;
  options.wordsPerDocument = 60;
  const publisher::TCorpusGenerator corpus(options);
  const std::vector<std::string>& words = corpus.Vocabulary();
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  tQLXDomNode* section = nullptr;
  size_t bytes = 0;
  for (int i = 0; bytes < targetBytes; ++i) {
    if (i % 40 == 0) {
      section = file->AddChild(nkElement, QLX_SECTION);
      section->Attrs = {{QLXA_ID, "s" + std::to_string(i / 40)}};
      section->AddChild(nkElement, QLX_TITLE)->AddChild(nkText, 0, "Section " + std::to_string(i / 40));
    }
    tQLXDomNode* p = section->AddChild(nkElement, QLX_P);
    p->Attrs = {{QLXA_ID, "p" + std::to_string(i)}, {QLXA_ALIGN, "left"}};
    std::string run;
    const std::vector<int> ranks = corpus.DocumentWords(i);
    for (size_t w = 0; w < ranks.size(); ++w) {
      run += words[static_cast<size_t>(ranks[w])];
      if (w % 20 == 9) {
        bytes += p->AddChild(nkText, 0, run + " ")->Text.size();
        run.clear();
        tQLXDomNode* inline_ = (w / 20) % 2 ? p->AddChild(nkElement, QLX_B) : p->AddChild(nkElement, QLX_LINK);
        if (inline_->Code == QLX_LINK) inline_->Attrs = {{QLXA_REF, "doc" + std::to_string(ranks[w]) + ".qlx"}};
        bytes += inline_->AddChild(nkText, 0, words[static_cast<size_t>(ranks[w])])->Text.size() + 30;
      }
      run += ' ';
    }
    bytes += p->AddChild(nkText, 0, run)->Text.size() + 30;  // with the paragraph's markup
  }
  return root;
}

struct Inputs {
  HBArray qlx;
  std::string xml;  // UTF-8, libxml2's own encoding
};

const Inputs& TheInputs() {
  static const Inputs inputs = [] {
    Inputs in;
    auto tree = BuildDocument(1 << 20);
    in.qlx = publisher::WriteQLX(*tree);
    in.xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + plat::Cp1252ToUtf8(publisher::QLXToSource(*tree, vocDocument));
    return in;
  }();
  return inputs;
}

void BM_QLXParseTree(benchmark::State& state) {
  const Inputs& in = TheInputs();
  auto data = std::make_shared<const HBArray>(in.qlx);
  size_t nodes = 0;
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.SetData(data);
    int32_t hits = 0;
    int32_t count = 0;
    if (!parser.Parse("", "", hits, count)) state.SkipWithError("parse failed");
    nodes = static_cast<size_t>(count);
    std::unique_ptr<tQLXDomNode> tree = parser.DetachRoot();  // freed inside the loop, as libxml2's is
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.qlx.size()));
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["input_kB"] = static_cast<double>(in.qlx.size()) / 1024;
}
BENCHMARK(BM_QLXParseTree)->Unit(benchmark::kMillisecond);

void BM_QLXReadCallbacks(benchmark::State& state) {
  const Inputs& in = TheInputs();
  auto data = std::make_shared<const HBArray>(in.qlx);
  TQLXParser parser(vocDocument);
  size_t events = 0;
  parser.OnStartElement = [&](uint16_t, std::unique_ptr<TStringList>, TQLXReadState&) { ++events; };
  parser.OnEndElement = [&](uint16_t, TQLXReadState&) { ++events; };
  parser.OnText = [&](const std::string&, TQLXReadState&) { ++events; };
  parser.SetData(data);
  for (auto _ : state) {
    TQLXReadState readState;
    int32_t hits = 0;
    parser.ReadElements(0, readState, "", hits);
  }
  benchmark::DoNotOptimize(events);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.qlx.size()));
}
BENCHMARK(BM_QLXReadCallbacks)->Unit(benchmark::kMillisecond);

void BM_LibXml2ParseTree(benchmark::State& state) {
  const Inputs& in = TheInputs();
  for (auto _ : state) {
    xmlDocPtr doc = xmlReadMemory(in.xml.data(), static_cast<int>(in.xml.size()), "doc.xml", nullptr, XML_PARSE_NONET);
    if (!doc) state.SkipWithError("libxml2 refused the document");
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.xml.size()));
  state.counters["input_kB"] = static_cast<double>(in.xml.size()) / 1024;
}
BENCHMARK(BM_LibXml2ParseTree)->Unit(benchmark::kMillisecond);

void BM_LibXml2Sax(benchmark::State& state) {
  const Inputs& in = TheInputs();
  static size_t events = 0;
  xmlSAXHandler sax;
  std::memset(&sax, 0, sizeof sax);
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                          const xmlChar**) { ++events; };
  sax.endElementNs = [](void*, const xmlChar*, const xmlChar*, const xmlChar*) { ++events; };
  sax.characters = [](void*, const xmlChar*, int) { ++events; };
  for (auto _ : state) {
    if (xmlSAXUserParseMemory(&sax, nullptr, in.xml.data(), static_cast<int>(in.xml.size())) != 0)
      state.SkipWithError("libxml2 refused the document");
  }
  benchmark::DoNotOptimize(events);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(in.xml.size()));
}
BENCHMARK(BM_LibXml2Sax)->Unit(benchmark::kMillisecond);

// The 25 MB document as QLX and as XML, written once per process.
struct ColdFiles {
  std::string qlx, xml;
  size_t qlxBytes = 0, xmlBytes = 0;
};

const ColdFiles& TheColdFiles() {
  static const ColdFiles files = [] {
    ColdFiles f;
    auto tree = BuildDocument(size_t{25} << 20);
    const HBArray qlx = publisher::WriteQLX(*tree);
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + plat::Cp1252ToUtf8(publisher::QLXToSource(*tree, vocDocument));
    const std::string folder = plat::PrivateTempFolder();
    f.qlx = folder + "cold.qlx";
    f.xml = folder + "cold.xml";
    std::ofstream(f.qlx, std::ios::binary).write(reinterpret_cast<const char*>(qlx.data()), qlx.size());
    std::ofstream(f.xml, std::ios::binary).write(xml.data(), static_cast<std::streamsize>(xml.size()));
    f.qlxBytes = qlx.size();
    f.xmlBytes = xml.size();
    return f;
  }();
  return files;
}

std::string ChildProgram() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "qlx-cold-parse";
  std::string path(self, static_cast<size_t>(n));
  return path.substr(0, path.rfind('/') + 1) + "qlx-cold-parse";
}

// Runs one parse in a child; false when it failed. seconds and nodes as the child measured.
bool ParseInChild(const char* kind, const std::string& file, double& seconds, size_t& nodes) {
  int out[2];
  if (pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const std::string program = ChildProgram();
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(kind), const_cast<char*>(file.c_str()),
                  nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(out[0]);
  if (spawned != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && std::sscanf(text.c_str(), "%lf %zu", &seconds, &nodes) == 2;
}

void ColdCase(benchmark::State& state, const char* kind) {
  const ColdFiles& files = TheColdFiles();
  const bool qlx = std::strcmp(kind, "qlx") == 0;
  size_t nodes = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (!ParseInChild(kind, qlx ? files.qlx : files.xml, seconds, nodes)) {
      state.SkipWithError("the child process failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  const size_t bytes = qlx ? files.qlxBytes : files.xmlBytes;
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
  state.counters["nodes"] = static_cast<double>(nodes);
  state.counters["input_MB"] = static_cast<double>(bytes) / (1 << 20);
}

void BM_QLXParseTreeCold(benchmark::State& state) { ColdCase(state, "qlx"); }
BENCHMARK(BM_QLXParseTreeCold)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

void BM_LibXml2ParseTreeCold(benchmark::State& state) { ColdCase(state, "xml"); }
BENCHMARK(BM_LibXml2ParseTreeCold)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Rounds alternate so that both readers see the same state of a shared machine.
void BM_FileToTreeCold(benchmark::State& state) {
  const ColdFiles& files = TheColdFiles();
  constexpr int kRounds = 12;
  std::vector<double> qlx, xml;
  size_t qlxNodes = 0, xmlNodes = 0;
  for (auto _ : state) {
    qlx.clear();
    xml.clear();
    for (int round = 0; round < kRounds; ++round) {
      double seconds = 0;
      if (!ParseInChild("qlx-file", files.qlx, seconds, qlxNodes)) {
        state.SkipWithError("the child process failed");
        return;
      }
      qlx.push_back(seconds);
      if (!ParseInChild("xml-file", files.xml, seconds, xmlNodes)) {
        state.SkipWithError("the child process failed");
        return;
      }
      xml.push_back(seconds);
    }
    state.SetIterationTime(Median(qlx));
  }
  const double q = Median(qlx), x = Median(xml);
  state.counters["qlx_ms"] = q * 1000;
  state.counters["libxml2_ms"] = x * 1000;
  state.counters["libxml2_per_qlx"] = x / q;
  state.counters["qlx_nodes"] = static_cast<double>(qlxNodes);
  state.counters["xml_nodes"] = static_cast<double>(xmlNodes);
}
BENCHMARK(BM_FileToTreeCold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
