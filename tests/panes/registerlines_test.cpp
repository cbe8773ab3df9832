// Register lines as the panes read them: the fields, places, tokens, folding, grouped
// numbers and the virtual list's levels and merged places.
#include "panes/registerlines.h"

#include <gtest/gtest.h>

namespace {

constexpr char kHex[] = "0000001000000002";
constexpr char kSingle[] = "FFFFFFFF0000002A";

TEST(RegisterLines, SplitsSortWordCaptionAndAnchor) {
  struct Case {
    std::string line;
    TRegisterLine expected;
  } cases[] = {
      {std::string(kHex) + "Haus", {kHex, "", "Haus", ""}},
      {std::string(kHex) + "haus\t Haus &amp; Hof \t", {kHex, "haus", "Haus & Hof", ""}},
      {std::string(kHex) + "haus\tHaus\tkap1", {kHex, "haus", "Haus", "kap1"}},
      {std::string(kHex) + "\tHaus\tkap1", {kHex, "", "Haus", "kap1"}},
      {std::string(kHex) + "a\tB\xFE" "C\tx\ty", {kHex, "a", "B\xFE" "C", "x\ty"}},
      {"00001", {"00001", "", "", ""}},
  };
  for (const Case& c : cases) {
    const TRegisterLine got = SplitRegisterLine(c.line);
    EXPECT_EQ(got.hex, c.expected.hex) << c.line;
    EXPECT_EQ(got.sortWord, c.expected.sortWord) << c.line;
    EXPECT_EQ(got.caption, c.expected.caption) << c.line;
    EXPECT_EQ(got.anchor, c.expected.anchor) << c.line;
  }
}

TEST(RegisterLines, HitCountsAndPlaces) {
  // A single place counts one whatever its count field holds, and keeps all 16 characters.
  EXPECT_EQ(RegisterHitCount(std::string(kSingle) + "x"), 1);
  EXPECT_EQ(RegisterHitCount(std::string(kHex) + "x"), 2);
  EXPECT_EQ(RegisterLocation("mainbook/mainbook\\QLB_mainbook_reg.idx", std::string(kSingle) + "s\tWort\tanker"),
            "mainbook/mainbook\\QLB_mainbook_reg.idx$FFFFFFFF0000002A#anker");
  EXPECT_EQ(RegisterLocation("b\\f.idx", std::string(kHex) + "Wort"), "b\\f.idx$0000001000000002");
}

TEST(RegisterLines, TokensOfTheSearchBoxAndTheKeyList) {
  const std::string line = std::string(kHex) + "sort wort\tCaption\tan ker";
  EXPECT_EQ(SearchBoxToken(line), "#idxkey#0000001000000002sort wort\tan ker##");
  // The key list's token holds no blank.
  EXPECT_EQ(MakeIndexKeyToken(line), "#idxkey#0000001000000002sortwort\tanker##");
  EXPECT_EQ(MakeIndexKeyToken(""), "");
  EXPECT_EQ(DisplayWord(std::string(kHex) + "s\t &Auml;rger \tx"), "\xC4rger");
  EXPECT_EQ(WordLevel("A\xFE" "B\xFE" "C", -1), "A\xFE" "B\xFE" "C");
  EXPECT_EQ(WordLevel("A\xFE" "B\xFE" "C", 0), "A");
  EXPECT_EQ(WordLevel("A\xFE" "B\xFE" "C", 1), "B");
  EXPECT_EQ(WordLevel("A", 1), "");
}

TEST(RegisterLines, FoldsUmlautsOneForOne) {
  EXPECT_EQ(FoldUmlauts(true, "\xC4\xD6\xDC\xE4\xF6\xFC\xDF" "e"), "AOUaouse");
  EXPECT_EQ(FoldUmlauts(false, "\xFC"), "\xFC");
}

TEST(RegisterLines, ComparesGroupedNumbersPartByPart) {
  EXPECT_LT(CompareGroupedNumbers("1-2", "1-10"), 0);
  EXPECT_GT(CompareGroupedNumbers("2", "1-10"), 0);
  EXPECT_EQ(CompareGroupedNumbers("3", "3-4"), 0);  // parts of b beyond a's do not count
  EXPECT_GT(CompareGroupedNumbers("3-1", "3"), 0);  // a missing part of b is 0
}

TEST(RegisterLines, ExpandsLevelsAndMergesRunsOfACaption) {
  TStringList lines;
  lines.Add("0000000000000001a\tAuto\xFE" "Bremse\tk1");
  lines.Add("0000000400000001a\tAuto\xFE" "Motor");
  lines.Add("0000000800000001b\tBahn");
  lines.Add("0000000C00000001b\tBahn\tk2");
  lines.Add("FFFFFFFF00000007b\tBahn");
  EXPECT_TRUE(ExpandRegisterLevels(lines));
  ASSERT_EQ(lines.Count(), 4);
  // One header line of the first level, from the first line of the run.
  EXPECT_EQ(lines[0], "0000000000000001a\tAuto\tk1");
  EXPECT_EQ(lines[1], "0000000000000001a\tAuto\xFE" "Bremse\tk1");
  EXPECT_EQ(lines[2], "0000000400000001a\tAuto\xFE" "Motor");
  EXPECT_EQ(lines[3], "0000000800000001b\tBahn");
  const TStringList* merged = MergedPlaces(lines, 3);
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->Text(), "0000000C00000001#k2\r\nFFFFFFFF00000007\r\n");
  EXPECT_EQ(MergedPlaces(lines, 2), nullptr);

  TStringList flat;
  flat.Add("0000000000000001Eins");
  EXPECT_FALSE(ExpandRegisterLevels(flat));
}

}  // namespace
