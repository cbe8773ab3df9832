#include "library/search/doctextstore.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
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

}  // namespace
