#include "library/search/doctextstore.h"

#include <gtest/gtest.h>

#include <string>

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
  for (uint64_t key = 0; key < 100; ++key)
    EXPECT_EQ(store.Find(key, out), key < static_cast<uint64_t>(kept)) << key;
}

}  // namespace
