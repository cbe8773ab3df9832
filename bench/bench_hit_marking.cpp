// Opening a document from a search: the reader marks the hit words in every text node while
// it builds the tree. A ~1 MB document of generated text is read without terms and with ten
// hit words, plainly, with a synonym file and in NST mode; also with the ten commonest words
// (a hit every few words) and ten words that do not occur (the scan alone). In NST mode a
// document that opens index regions and never closes them is marked for a term of one index,
// at 1, 2, 4 and 8 times 2,000 regions: the time should grow as the document does.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/search/hitmarking.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "publisher/corpus.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"

namespace {

struct Inputs {
  HBArray qlx;
  std::string terms;  // ten words, CR LF separated
  std::string commonTerms;
};

// Paragraphs of generated words with bold runs, until the stream reaches about the size.
// Accented letters are written as entities, as in the books.
const Inputs& TheInputs() {
  static const Inputs inputs = [] {
    publisher::TCorpusOptions options;
    options.wordsPerDocument = 60;
    const publisher::TCorpusGenerator corpus(options);
    const std::vector<std::string>& words = corpus.Vocabulary();
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
    size_t bytes = 0;
    for (int i = 0; bytes < (1u << 20); ++i) {
      tQLXDomNode* p = file->AddChild(nkElement, QLX_P);
      std::string run;
      const std::vector<int> ranks = corpus.DocumentWords(i);
      for (size_t w = 0; w < ranks.size(); ++w) {
        run += words[static_cast<size_t>(ranks[w])];
        run += ' ';
        if (w % 20 == 9) {
          bytes += p->AddChild(nkText, 0, EncodeEntities(run))->Text.size();
          run.clear();
          bytes += p->AddChild(nkElement, QLX_B)
                       ->AddChild(nkText, 0, EncodeEntities(words[static_cast<size_t>(ranks[w])]))
                       ->Text.size() +
                   12;
        }
      }
      bytes += p->AddChild(nkText, 0, EncodeEntities(run))->Text.size() + 12;
    }
    Inputs in;
    in.qlx = publisher::WriteQLX(*root);
    // Words a reader searches for, one of them as a word part; and the commonest words.
    for (int rank : {40, 70, 100, 150, 300, 500, 1000, 2000, 4000, 8000}) {
      if (!in.terms.empty()) in.terms += "\r\n";
      in.terms += words[static_cast<size_t>(rank) % words.size()];
      if (rank == 150) in.terms += "*";
    }
    for (int rank = 0; rank < 10; ++rank) {
      if (!in.commonTerms.empty()) in.commonTerms += "\r\n";
      in.commonTerms += words[static_cast<size_t>(rank)];
    }
    return in;
  }();
  return inputs;
}

class BenchServices : public IQLXHitServices {
 public:
  bool nst = false;
  const std::array<unsigned char, 256>& SeparatorTable() override { return CharWrapTable(); }
  int32_t IndexType(const std::string&) override { return 3; }
  bool MarkAfterReading() override { return nst; }
};

TTools& Tools() {
  static TTools tools;
  static bool ready = [] {
    InitCharWrapTable();
    InstallTextRuleMachines();
    InstallHitMarking();
    tools.FOptions.SetValue(Opt::WILDCARDS, "*");
    tools.FReplaceRules = std::make_unique<TStringList>();
    tools.FProgramDir = plat::FromNativePath(plat::PrivateTempFolder());
    ProgramDir = tools.FProgramDir;
    GlobalTools = &tools;
    return true;
  }();
  (void)ready;
  return tools;
}

void Read(benchmark::State& state, const std::string& terms, bool nst, bool synonyms) {
  TTools& tools = Tools();
  static BenchServices services;
  services.nst = nst;
  SetQLXHitServices(&services);
  const std::string synonymFile = tools.FProgramDir + SynonymFileName;
  if (synonyms) {
    const publisher::TCorpusGenerator corpus{publisher::TCorpusOptions{}};
    const std::vector<std::string>& words = corpus.Vocabulary();
    std::string rules = "[synonym]\r\n";
    for (size_t i = 0; i + 1 < words.size() && i < 2000; i += 2)
      rules += EncodeEntities(words[i]) + "=" + EncodeEntities(words[i + 1]) + "\r\n";
    SaveStringToFile(synonymFile, rules);
  } else {
    std::remove(plat::NativePath(synonymFile).c_str());
  }
  auto data = std::make_shared<const HBArray>(TheInputs().qlx);
  int32_t hits = 0;
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.SetData(data);
    int32_t count = 0;
    benchmark::DoNotOptimize(parser.Parse("", terms, hits, count));
  }
  state.counters["hits"] = hits;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data->size()));
}

void BM_ReadWithoutTerms(benchmark::State& state) { Read(state, "", false, false); }
void BM_ReadTenHitWords(benchmark::State& state) { Read(state, TheInputs().terms, false, false); }
void BM_ReadTenCommonWords(benchmark::State& state) { Read(state, TheInputs().commonTerms, false, false); }
void BM_ReadTenMissingWords(benchmark::State& state) {
  Read(state, "qqa\r\nqqb\r\nqqc\r\nqqd\r\nqqe\r\nqqf\r\nqqg\r\nqqh\r\nqqi\r\nqqj", false, false);
}
void BM_ReadTenHitWordsWithSynonyms(benchmark::State& state) { Read(state, TheInputs().terms, false, true); }
void BM_ReadTenHitWordsNst(benchmark::State& state) { Read(state, TheInputs().terms, true, false); }

// 2,000 x factor INDEXSTART elements without an INDEXEND, each followed by a paragraph.
void BM_NstOpenIndexRegions(benchmark::State& state) {
  TTools& tools = Tools();
  static BenchServices services;
  services.nst = true;
  SetQLXHitServices(&services);
  std::remove(plat::NativePath(tools.FProgramDir + SynonymFileName).c_str());
  tools.FOptions.SetValue(Opt::MARKREGISTERELEMENT, "1");
  const int64_t regions = 2000 * state.range(0);
  std::string source = "<FILE>";
  for (int64_t i = 0; i < regions; ++i)
    source += "<INDEXSTART INDEX=\"idx\" ID=\"r" + std::to_string(i) + "\"></INDEXSTART><P>the house by the lake</P>";
  source += "</FILE>";
  auto data = std::make_shared<const HBArray>(publisher::QLXFromSource(source, vocDocument));
  int32_t hits = 0;
  for (auto _ : state) {
    TQLXParser parser(vocDocument);
    parser.SetData(data);
    int32_t count = 0;
    benchmark::DoNotOptimize(parser.Parse("", "idx:house", hits, count));
  }
  tools.FOptions.SetValue(Opt::MARKREGISTERELEMENT, "");
  if (hits != regions) state.SkipWithError("not every paragraph was marked");
  state.counters["regions"] = static_cast<double>(regions);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data->size()));
}

BENCHMARK(BM_ReadWithoutTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenHitWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenCommonWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenMissingWords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenHitWordsWithSynonyms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadTenHitWordsNst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NstOpenIndexRegions)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
