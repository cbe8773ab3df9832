// Phonetic search codes every query word and, while marking hits, every word of a shown
// document; the replace rules rewrite every query and every marked text node. Both run
// over the corpus generator's vocabulary (German-like syllables with umlauts).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "library/search/docverify.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/synonyms.h"
#include "library/textanalysis/wordroots.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/stringlist.h"
#include "publisher/corpus.h"

namespace {

const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = publisher::GenerateVocabulary(20000, 1);
  return words;
}

// Lines of words as a document's text nodes hold them.
const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> result;
    std::string line;
    for (size_t i = 0; i < Words().size(); ++i) {
      line += Words()[i];
      line += ' ';
      if (i % 12 == 11) {
        result.push_back(line);
        line.clear();
      }
    }
    return result;
  }();
  return lines;
}

void BM_PhoneticBuiltInCode(benchmark::State& state) {
  TPhoneticIndex index;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(index.GetCode(Words()[i++ % Words().size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhoneticBuiltInCode);

void BM_PhoneticRuleCode(benchmark::State& state) {
  TPhoneticIndex index;
  index.SetRules(
      "sch=3\nch=4\nck=3\nph=2\nth=4\nqu=3\nei=0\nie=0\nau=0\neu=0\na=0\ne=0\ni=0\no=0\nu=0\n\xE4=0\n\xF6=0\n\xFC=0\n"
      "b=1\np=1\nd=4\nt=4\nf=2\nv=2\nw=2\nc=3\ng=3\nk=3\ns=3\nx=3\nz=3\n\xDF=3\nl=5\nm=6\nn=6\nr=7\n");
  size_t i = 0;
  for (auto _ : state) {
    const std::string& word = Words()[i++ % Words().size()];
    benchmark::DoNotOptimize(index.ReverseCode(index.GetCode(word)));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhoneticRuleCode);

void BM_WordRoot(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(TRootWordIndex::WordRoot(Words()[i++ % Words().size()]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WordRoot);

// A rule file of typical size: spelling variants and a grouped rewrite.
void BM_ReplaceRules(benchmark::State& state) {
  TStringList rules;
  LoadReplaceRules(&rules, "",
                   "[Replace]\n"
                   "ss=\xDF\n"
                   "ae=\xE4\n"
                   "oe=\xF6\n"
                   "ue=\xFC\n"
                   "ph=f\n"
                   "(\\w+)-(\\w+)=$1$2\n"
                   "\\s+= \n"
                   "[.,;]+=\n");
  int64_t bytes = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& line = Lines()[i++ % Lines().size()];
    benchmark::DoNotOptimize(ApplyReplaceRules(rules, line));
    bytes += static_cast<int64_t>(line.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReplaceRules);

// The separator mapping of a document's text before its words are matched.
void BM_SeparatorsOutsideEntities(benchmark::State& state) {
  InitCharWrapTable();
  int64_t bytes = 0;
  size_t i = 0;
  for (auto _ : state) {
    const std::string& line = Lines()[i++ % Lines().size()];
    benchmark::DoNotOptimize(MapSeparatorsOutsideEntities(line));
    bytes += static_cast<int64_t>(line.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_SeparatorsOutsideEntities);

}  // namespace
