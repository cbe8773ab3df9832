#include "library/search/doctextstore.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DocTextStore, TextsComeBackAsTheyWereKept) {
  TDocTextStore store(1 << 20);
  const std::string texts[] = {
      " das alte haus ",
      "ohne blanks am rand",
      "   drei  und   mehr    blanks   ",
      "",
      " ",
      "gr&uuml;n;\t\xFF\x01 haus haus haus",
      std::string(300, 'x') + "  " + std::string(200, 'y'),
  };
  uint64_t key = 0;
  for (const std::string& text : texts) EXPECT_TRUE(store.Keep(++key, text)) << text;
  EXPECT_FALSE(store.Keep(1, "anders"));  // the first stays
  std::string out = "rest from before";
  key = 0;
  for (const std::string& text : texts) {
    ASSERT_TRUE(store.Find(++key, out));
    EXPECT_EQ(out, text);
  }
  EXPECT_FALSE(store.Find(99, out));
  // Words shared by the texts are held once.
  EXPECT_LT(store.Bytes(), 4000u);
  store.Clear();
  EXPECT_FALSE(store.Find(1, out));
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_TRUE(store.Keep(1, " neu "));
  ASSERT_TRUE(store.Find(1, out));
  EXPECT_EQ(out, " neu ");
}

TEST(DocTextStore, KeepsNothingBeyondItsBudget) {
  TDocTextStore store(2000);
  int kept = 0;
  for (uint64_t key = 0; key < 100; ++key)
    if (store.Keep(key, " wort" + std::to_string(key) + " und noch eines ")) ++kept;
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 100);
  std::string out;
  for (uint64_t key = 0; key < 100; ++key) EXPECT_EQ(store.Find(key, out), key < static_cast<uint64_t>(kept)) << key;
}

// Places of sought words, text by text: kept ones read again, and texts and words kept after
// the sets were made. (Places beyond the budget: DocumentChecks/KeptWordChecks.)
TEST(DocTextStore, PlacesOfSoughtWords) {
  using TFit = TDocTextStore::TFit;
  constexpr uint32_t kAround = TDocTextStore::kBlanksAround, kOne = TDocTextStore::kOneBlankBefore;
  TDocTextStore store(1 << 20);
  ASSERT_TRUE(store.Keep(1, " haus am  bauhaus "));
  ASSERT_TRUE(store.Keep(2, "hausbau"));
  const TDocTextStore::TSought sought[] = {
      {TFit::Equal, "haus"}, {TFit::EndsWith, "haus"}, {TFit::StartsWith, "hausb"}};
  std::vector<uint32_t> sets;
  ASSERT_TRUE(store.WordSets(sought, sets));
  std::vector<std::span<const uint32_t>> out(3);
  using Places = std::vector<uint32_t>;
  auto places = [&](uint64_t key) {
    std::vector<Places> lists;
    if (!store.Places(key, sets, out)) return lists;
    for (auto list : out) lists.emplace_back(list.begin(), list.end());
    return lists;
  };
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(places(1), (std::vector<Places>{{0 | kAround | kOne}, {0 | kAround | kOne, 8 | kAround}, {}}));
    // No blanks on either side of the only word.
    EXPECT_EQ(places(2), (std::vector<Places>{{}, {}, {0}}));
  }
  // A text kept later, with a word the store did not know.
  ASSERT_TRUE(store.Keep(3, " wohnhaus haus"));
  EXPECT_EQ(places(3), (std::vector<Places>{{4 | kOne}, {0 | kAround | kOne, 4 | kOne}, {}}));
  EXPECT_TRUE(places(4).empty());
  // The same sets again keep their handles.
  std::vector<uint32_t> again;
  const uint64_t generation = store.PlacesGeneration();
  ASSERT_TRUE(store.WordSets(sought, again));
  EXPECT_EQ(again, sets);
  EXPECT_EQ(store.PlacesGeneration(), generation);
}


using TFit = TDocTextStore::TFit;
using TPlaces = std::vector<uint32_t>;

// The places of the words of the text that fit the sought word, found on the text itself.
TPlaces PlacesOnTheText(const std::string& text, const TDocTextStore::TSought& sought) {
  std::vector<std::pair<std::string, uint32_t>> words;  // with the blanks before each
  uint32_t blanks = 0;
  for (size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == ' ') {
      ++blanks;
      continue;
    }
    size_t end = at;
    while (end < text.size() && text[end] != ' ') ++end;
    words.emplace_back(text.substr(at, end - at), blanks);
    blanks = 0;
    at = end - 1;
  }
  const uint32_t blanksAtEnd = blanks - 1;  // the loop counts one past the end
  TPlaces places;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i].first;
    const std::string want(sought.word);
    bool fits = false;
    switch (sought.fit) {
      case TFit::Equal: fits = word == want; break;
      case TFit::EndsWith: fits = word.ends_with(want); break;
      case TFit::StartsWith: fits = word.starts_with(want); break;
      case TFit::Contains: fits = word.find(want) != std::string::npos; break;
    }
    if (!fits) continue;
    const uint32_t before = words[i].second, after = i + 1 < words.size() ? words[i + 1].second : blanksAtEnd;
    places.push_back(static_cast<uint32_t>(i) << 2 | (before > 0 && after > 0 ? TDocTextStore::kBlanksAround : 0) |
                     (before == 1 ? TDocTextStore::kOneBlankBefore : 0));
  }
  return places;
}

// Searches one after another, each asking for sets of sought words as the checks of its
// NAHE pairs and EXAKT phrases do (up to more distinct words than the store holds at once,
// some asked for again from earlier searches), over random texts: every handle works and
// every list of places is the one found on the text, with a budget that holds every set and
// with one that makes the sets of earlier searches go.
class DocTextStoreSearches : public ::testing::TestWithParam<size_t> {};

TEST_P(DocTextStoreSearches, PlacesStayRightFromSearchToSearch) {
  std::mt19937 random(7);
  // Words of one to three letters: the sought words fit many of them in every way.
  std::vector<std::string> words;
  for (const char* word : {"a", "b", "c", "ab", "ba", "bc", "ca", "ac", "cab", "abc", "bca", "acb", "aa", "bb", "cc", "cba"})
    words.emplace_back(word);
  TDocTextStore store(GetParam());
  std::vector<std::string> texts;
  for (uint64_t key = 0; key < 60; ++key) {
    std::string text(random() % 3, ' ');
    for (int i = 0, length = 1 + static_cast<int>(random() % 20); i < length; ++i) {
      if (i > 0) text.append(1 + random() % 3, ' ');
      text += words[random() % words.size()];
    }
    text.append(random() % 3, ' ');
    texts.push_back(text);
    store.Keep(key, text);
  }
  const TFit fits[] = {TFit::Equal, TFit::EndsWith, TFit::StartsWith, TFit::Contains};
  struct TRequest {
    std::vector<TDocTextStore::TSought> sought;
    std::vector<uint32_t> sets;
    uint64_t generation = 0;
  };
  std::vector<std::vector<TDocTextStore::TSought>> asked;
  int answered = 0, refused = 0;
  for (int search = 0; search < 30; ++search) {
    store.BeginSearch();
    std::vector<TRequest> requests(1 + random() % 3);
    for (TRequest& request : requests) {
      if (!asked.empty() && random() % 3 == 0) {
        request.sought = asked[random() % asked.size()];
      } else {
        // Now and then one of many words: about 20 distinct, or more than the store holds.
        const size_t count = asked.size() % 8 == 3 ? 60 : asked.size() % 8 == 7 ? 25 : 1 + random() % 6;
        for (size_t i = 0; i < count; ++i) {
          const TFit fit = fits[random() % 4];
          request.sought.push_back({fit, words[random() % words.size()]});
        }
        asked.push_back(request.sought);
      }
      std::set<std::pair<TFit, std::string_view>> distinct;
      for (const auto& one : request.sought) distinct.emplace(one.fit, one.word);
      const bool held = store.WordSets(request.sought, request.sets);
      ASSERT_EQ(held, distinct.size() <= TDocTextStore::kMostSets) << distinct.size() << " words";
      if (!held) {
        ++refused;
        request.sought.clear();
      }
      request.generation = store.PlacesGeneration();
    }
    // Each text checked for every request in turn, twice, as a search's checks go.
    for (int again = 0; again < 2; ++again) {
      for (uint64_t key = 0; key < texts.size(); ++key) {
        for (TRequest& request : requests) {
          if (request.sought.empty()) continue;
          // Handles of sets that went are asked for again.
          if (request.generation != store.PlacesGeneration()) {
            ASSERT_TRUE(store.WordSets(request.sought, request.sets));
            request.generation = store.PlacesGeneration();
          }
          for (const uint32_t set : request.sets) ASSERT_LT(set, TDocTextStore::kMostSets);
          std::vector<std::span<const uint32_t>> out(request.sets.size());
          ASSERT_EQ(store.Places(key, request.sets, out), store.Holds(key));
          if (!store.Holds(key)) continue;
          ++answered;
          for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(TPlaces(out[i].begin(), out[i].end()), PlacesOnTheText(texts[key], request.sought[i]))
                << "search " << search << " text [" << texts[key] << "] word " << request.sought[i].word;
        }
      }
    }
  }
  EXPECT_GT(refused, 2);
  EXPECT_GT(answered, 2000);
}

INSTANTIATE_TEST_SUITE_P(Budgets, DocTextStoreSearches, ::testing::Values(size_t{1} << 24, size_t{12000}));

// More distinct words than the store holds, asked for after a search whose words it holds
// (the first 20 words of a phrase, then its 43): refused, and nothing held before breaks.
TEST(DocTextStore, RefusesMoreWordsThanItHoldsAfterAnEarlierSearch) {
  TDocTextStore store(1 << 20);
  std::vector<std::string> words;
  std::string text;
  for (int i = 0; i < 43; ++i) {
    words.push_back("w" + std::to_string(i));
    text += " " + words.back();
  }
  ASSERT_TRUE(store.Keep(1, text + " "));
  auto sought = [&](size_t count) {
    std::vector<TDocTextStore::TSought> list{{TFit::EndsWith, words[0]}, {TFit::StartsWith, words[count - 1]}};
    for (size_t i = 1; i + 1 < count; ++i) list.push_back({TFit::Equal, words[i]});
    return list;
  };
  std::vector<uint32_t> sets;
  for (const size_t count : {20, 43, 33, 32, 20}) {
    store.BeginSearch();
    const auto list = sought(count);
    ASSERT_EQ(store.WordSets(list, sets), count <= TDocTextStore::kMostSets) << count;
    if (count > TDocTextStore::kMostSets) continue;
    std::vector<std::span<const uint32_t>> out(sets.size());
    ASSERT_TRUE(store.Places(1, sets, out));
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_EQ(TPlaces(out[i].begin(), out[i].end()), PlacesOnTheText(text + " ", list[i])) << count;
  }
}

// A search whose places do not fit beside those of earlier searches takes their room, so
// that from its first run on it keeps all of its own; repeated, it finds them all kept.
TEST(DocTextStore, ASearchTakesTheRoomOfEarlierSearchesPlaces) {
  // Every text holds each of a, b and c once: their sets cost the same. The places' budget
  // (a quarter) holds two of them, not three.
  TDocTextStore store(12000);
  for (uint64_t key = 0; key < 100; ++key) ASSERT_TRUE(store.Keep(key, " a b c "));
  auto run = [&](std::vector<TDocTextStore::TSought> sought) {
    std::vector<uint32_t> sets;
    EXPECT_TRUE(store.WordSets(sought, sets));
    std::vector<std::span<const uint32_t>> out(sets.size());
    for (uint64_t key = 0; key < 100; ++key) {
      ASSERT_TRUE(store.Places(key, sets, out));
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i].size(), 1u) << sought[i].word;
    }
  };
  store.BeginSearch();
  run({{TFit::Equal, "a"}, {TFit::Equal, "b"}});
  const size_t twoSets = store.PlacesBytes();
  ASSERT_GT(twoSets, 0u);
  ASSERT_LE(twoSets, 12000u / 4);

  store.BeginSearch();
  const uint64_t generation = store.PlacesGeneration();
  run({{TFit::Equal, "c"}});
  // a went, c is kept in full beside b.
  EXPECT_NE(store.PlacesGeneration(), generation);
  EXPECT_EQ(store.PlacesBytes(), twoSets);
  const uint64_t afterFirst = store.PlacesGeneration();
  store.BeginSearch();
  run({{TFit::Equal, "c"}});
  EXPECT_EQ(store.PlacesGeneration(), afterFirst);
  EXPECT_EQ(store.PlacesBytes(), twoSets);

  // Within one search no set pushes out another: beyond the budget, places are found again.
  store.BeginSearch();
  const uint64_t before = store.PlacesGeneration();
  run({{TFit::Equal, "a"}, {TFit::Equal, "b"}, {TFit::Equal, "c"}});
  run({{TFit::Equal, "a"}, {TFit::Equal, "b"}, {TFit::Equal, "c"}});
  EXPECT_EQ(store.PlacesGeneration(), before);
}

// Searches taken in turn whose places do not fit together: each would push out the sets the
// next one needs, so that none found its own kept. Those that fit keep theirs from the second
// round on, and a new search after them still takes room at once.
TEST(DocTextStore, SearchesTakenInTurnKeepWhatFits) {
  // Every text holds each word once: every set costs the same. The places' budget (a
  // quarter) holds the sets of two searches of two words, not those of three.
  TDocTextStore store(24000);
  constexpr uint64_t kTexts = 100;
  for (uint64_t key = 0; key < kTexts; ++key) ASSERT_TRUE(store.Keep(key, " a b c d e f g h "));
  // Whether the search found all its places kept; its places are right either way.
  auto run = [&](std::vector<TDocTextStore::TSought> sought) {
    store.BeginSearch();
    std::vector<uint32_t> sets;
    EXPECT_TRUE(store.WordSets(sought, sets));
    bool whole = true;
    for (const uint32_t set : sets) whole = whole && store.TextsWithPlaces(set) == kTexts;
    std::vector<std::span<const uint32_t>> out(sets.size());
    for (uint64_t key = 0; key < kTexts; ++key) {
      EXPECT_TRUE(store.Places(key, sets, out));
      for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i].size(), 1u) << sought[i].word;
    }
    return whole;
  };
  const std::vector<std::vector<TDocTextStore::TSought>> turn = {{{TFit::Equal, "a"}, {TFit::Equal, "b"}},
                                                                 {{TFit::Equal, "c"}, {TFit::Equal, "d"}},
                                                                 {{TFit::Equal, "e"}, {TFit::Equal, "f"}}};
  for (const auto& search : turn) EXPECT_FALSE(run(search));
  size_t settled = 0;
  for (int round = 2; round <= 5; ++round) {
    int whole = 0;
    for (const auto& search : turn) whole += run(search);
    EXPECT_GE(whole, 1) << "round " << round;
    // What is kept stays put: no search pushes out another's places from round to round.
    if (round == 2) settled = store.PlacesBytes();
    EXPECT_EQ(store.PlacesBytes(), settled) << "round " << round;
  }
  // From its first run on a new search keeps all its places, and finds them on the next.
  EXPECT_FALSE(run({{TFit::Equal, "g"}, {TFit::Equal, "h"}}));
  EXPECT_TRUE(run({{TFit::Equal, "g"}, {TFit::Equal, "h"}}));
}

}  // namespace
