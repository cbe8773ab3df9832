// Hit lists of bare site ids against the text lists they stand for: the order of their
// texts, their combinations, and whole queries over a generated corpus evaluated both ways.
#include <gtest/gtest.h>

#include <set>

#include "core/htmlchar.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace {

using publisher::TRandom;
using V = std::vector<std::string>;

// "entry:weight" in list order.
V Entries(const TStringList& list) {
  V out;
  for (int i = 0; i < list.Count(); ++i) out.push_back(list[i] + ":" + std::to_string(list.Objects(i)));
  return out;
}

TEST(IdHits, TextsFollowTheDecimalOrderOfTheIds) {
  struct Case {
    std::vector<TIdHit> ids;  // in id order
    V entries;
  };
  const Case cases[] = {
      {{}, {}},
      {{{7, 1}}, {"7:1"}},
      // Shorter texts first where one begins the other; lengths interleave.
      {{{1, 0}, {2, 0}, {9, 0}, {10, 0}, {11, 0}, {100, 0}, {2000, 0}, {3, 0}},
       {"1:0", "10:0", "100:0", "11:0", "2:0", "2000:0", "3:0", "9:0"}},
      // Equal ids keep their order.
      {{{5, 3}, {5, 1}, {40, 2}, {40, 0}}, {"40:2", "40:0", "5:3", "5:1"}},
      {{{0, 0}, {99, 0}, {1000000000, 4}, {2147483647, 5}}, {"0:0", "1000000000:4", "2147483647:5", "99:0"}},
  };
  for (const Case& c : cases) {
    std::vector<TIdHit> sorted = c.ids;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TIdHit& a, const TIdHit& b) { return a.siteId < b.siteId; });
    EXPECT_EQ(Entries(*IdHitsToText(sorted)), c.entries);
  }
  // Rising ids of one to ten digits, a few and many (sorted otherwise), against their texts
  // sorted; the weights tell equal texts apart.
  TRandom random(7);
  for (int round = 0; round < 300; ++round) {
    std::set<int32_t> chosen;
    const size_t count = random.Below(round % 2 == 0 ? 40 : 200);
    while (chosen.size() < count) {
      const uint64_t digits = 1 + random.Below(10);
      uint64_t limit = 1;
      for (uint64_t d = 0; d < digits; ++d) limit *= 10;
      chosen.insert(static_cast<int32_t>(std::min<uint64_t>(random.Below(limit), 2147483647)));
    }
    std::vector<TIdHit> ids;
    V expected;
    for (int32_t id : chosen) {
      ids.push_back({id, static_cast<int32_t>(ids.size())});
      expected.push_back(std::to_string(id) + ":" + std::to_string(ids.size() - 1));
    }
    std::sort(expected.begin(), expected.end(), [](const std::string& a, const std::string& b) {
      return a.substr(0, a.find(':')) < b.substr(0, b.find(':'));
    });
    EXPECT_EQ(Entries(*IdHitsToText(ids)), expected) << "round " << round;
  }
}

// Random lists with repeated ids and weights, of ids of one to five digits.
std::vector<TIdHit> RandomIds(TRandom& random, size_t count, int32_t range) {
  std::vector<TIdHit> ids;
  for (size_t i = 0; i < count; ++i) {
    const auto id = static_cast<int32_t>(random.Below(static_cast<uint64_t>(range)));
    ids.push_back({id, static_cast<int32_t>(random.Below(3) == 0 ? random.Below(9) : 0)});
    if (random.Below(8) == 0) ids.push_back({id, static_cast<int32_t>(random.Below(9))});
  }
  std::stable_sort(ids.begin(), ids.end(), [](const TIdHit& a, const TIdHit& b) { return a.siteId < b.siteId; });
  return ids;
}

TEST(IdHits, CombinationsAgreeWithTextLists) {
  TRandom random(31);
  for (int round = 0; round < 400; ++round) {
    // Long against short both ways, and lists of like length.
    const size_t sizes[] = {0, 1, 5, 40, 600};
    const int32_t range = round % 3 == 0 ? 120 : 40000;
    std::vector<TIdHit> first = RandomIds(random, sizes[random.Below(5)], range);
    std::vector<TIdHit> second = RandomIds(random, sizes[random.Below(5)], range);
    const bool negate = random.Below(2) == 0;
    const bool conjunction = random.Below(3) != 0;
    std::unique_ptr<TStringList> firstText = IdHitsToText(first);
    std::unique_ptr<TStringList> secondText = IdHitsToText(second);
    const std::unique_ptr<TStringList> expected = CompareLinkList(firstText, secondText, negate, conjunction);
    const std::vector<TIdHit> combined = CombineIdHits(first, second, negate, conjunction);
    ASSERT_EQ(Entries(*IdHitsToText(combined)), Entries(*expected))
        << "round " << round << (negate ? " NICHT" : "") << (conjunction ? " UND" : " ODER");
  }
}

// Random queries over a generated corpus: the evaluator's result, and the search box's, against
// the terms' text lists combined one by one as the evaluator combines them (restricted AND
// terms included), then merged by site id.
TEST(IdHits, CorpusQueriesAgreeWithTheTextListEvaluation) {
  publisher::TCorpusOptions options;
  options.documents = 2000;
  options.wordsPerDocument = 50;
  options.vocabulary = 3000;
  options.fullTextIndex = true;
  const std::string root = quilltest::SubFolder("corpus");
  ASSERT_TRUE(publisher::WriteCorpus(options, root));
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(root);
  LoadTextRules(tools);
  GlobalTools = &tools;
  struct TReset {
    ~TReset() {
      GlobalTools = nullptr;
      InitCharWrapTable();
    }
  } reset;
  TBookSet set(plat::FromNativePath(root));
  set.AddBook(root + "mainbook\\mainbook\\mainbook", "mainbook/mainbook");
  TQLIndexSearch& search = *set.Book(0).IndexSearch;

  const publisher::TCorpusGenerator generator(options);
  const std::vector<std::string>& vocabulary = generator.Vocabulary();
  const std::set<std::string> operatorWords = {"UND", "ODER", "NICHT", "NAHE", "EXAKT", "ALL"};
  TRandom random(20261214);
  for (int q = 0; q < 150; ++q) {
    std::string query;
    std::unique_ptr<TStringList> expected;
    const int terms = 1 + static_cast<int>(random.Below(4));
    for (int t = 0; t < terms; ++t) {
      // Frequent, middling and rare words, and prefixes that join many keys.
      const uint64_t kind = random.Below(4);
      const size_t rank = kind == 0   ? random.Below(10)
                          : kind == 1 ? random.Below(200)
                                      : random.Below(vocabulary.size());
      std::string word = vocabulary[rank];
      if (operatorWords.count(plat::AnsiUpperCase(word))) word = vocabulary[0];
      std::string term = EncodeEntities(word);
      if (kind == 3) term = EncodeEntities(word.substr(0, std::min<size_t>(word.size(), 1 + random.Below(3)))) + "*";
      if (t == 0) {
        query = term;
        expected = search.SearchIndex("qlidx", term, nullptr);
        SortByHitKey(*expected);
        continue;
      }
      const uint64_t op = random.Below(3);
      query += op == 0 ? " UND " : op == 1 ? " ODER " : " NICHT ";
      query += term;
      std::unique_ptr<TStringList> hits = search.SearchIndex("qlidx", term, op == 0 ? expected.get() : nullptr);
      SortByHitKey(*hits);
      expected = CompareLinkList(expected, hits, op == 2, op != 1);
    }
    // Entries of one site id become one, with the highest weight.
    V merged;
    std::vector<int64_t> weights;
    for (int i = 0; i < expected->Count(); ++i) {
      if (!merged.empty() && merged.back() == (*expected)[i]) {
        weights.back() = std::max<int64_t>(weights.back(), expected->Objects(i));
        continue;
      }
      merged.push_back((*expected)[i]);
      weights.push_back(expected->Objects(i));
    }
    V want;
    V wantInSet;
    for (size_t i = 0; i < merged.size(); ++i) {
      want.push_back(merged[i] + ":" + std::to_string(weights[i]));
      wantInSet.push_back("mainbook/mainbook/" + merged[i] + ":" +
                          std::to_string(std::min<int64_t>(weights[i], 65535) << 16));
    }
    search.FHitWords.clear();
    std::unique_ptr<TStringList> result = search.EvaluateQuery(query, nullptr, false, true).TakeText();
    ASSERT_NE(result, nullptr) << query;
    ASSERT_EQ(Entries(*result), want) << query;
    std::unique_ptr<TStringList> found = set.Search(query, false, true, false);
    ASSERT_NE(found, nullptr) << query;
    ASSERT_EQ(Entries(*found), wantInSet) << query;
  }
}

}  // namespace
