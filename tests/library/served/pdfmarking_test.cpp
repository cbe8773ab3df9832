#include "library/served/pdfmarking.h"

#include <gtest/gtest.h>

namespace {

const std::string kHead = "<XML>\r\n<Body units=characters>\r\n<Highlight>\r\n";
const std::string kTail = "</Highlight>\r\n</Body>\r\n</XML>\r\n";

std::string Highlights(const std::string& words, const std::string& positions) {
  std::string highlight = "left over";
  WritePdfHighlights(words, positions, highlight);
  return highlight;
}

TEST(WritePdfHighlights, FileIsWrittenByteForByte) {
  const std::string positions =
      "Haus\t12\t3\r\n"
      "garten\t5\t1\n"
      " haus \t40\t3\t\r"     // blanks around the word; a tab after the third field
      "haus\t7\r\n"           // two fields only: skipped
      "\t\t9\r\n"             // an empty word field
      "haus\t\t8\tmore\r\n";  // an empty position, a fourth field
  EXPECT_EQ(Highlights("Haus\r\ngarten\r\n\r\nHAUS", positions),
            "<XML>\r\n"
            "<Body units=characters>\r\n"
            "<Highlight>\r\n"
            "<loc pg=3 pos=12 len=1>\r\n"
            "<loc pg=3 pos=40 len=1>\r\n"
            "<loc pg=8 pos= len=1>\r\n"
            "<loc pg=1 pos=5 len=1>\r\n"
            "<loc pg=3 pos=12 len=1>\r\n"
            "<loc pg=3 pos=40 len=1>\r\n"
            "<loc pg=8 pos= len=1>\r\n"
            "</Highlight>\r\n"
            "</Body>\r\n"
            "</XML>\r\n");
}

TEST(WritePdfHighlights, WithoutWordsOrLinesOnlyTheFrameIsWritten) {
  const struct {
    const char* words;
    const char* positions;
  } cases[] = {{"", "haus\t1\t2\r\n"}, {"haus", ""}, {"haus", "\r\n\r\n"}, {"hof", "haus\t1\t2"}, {"\r\n", "\t1\t2"}};
  for (const auto& c : cases) EXPECT_EQ(Highlights(c.words, c.positions), kHead + kTail) << c.words;
}

TEST(WritePdfHighlights, WordsCompareByTheWindowsLowerCase) {
  EXPECT_EQ(Highlights("\xC4rger", "\xE4rger\t1\t2\n\xC4RGER\t3\t4\nArger\t5\t6"),
            kHead + "<loc pg=2 pos=1 len=1>\r\n<loc pg=4 pos=3 len=1>\r\n" + kTail);
}

TEST(HitWordsQuery, WordsTravelPercentEncodedAndComeBackOneALine) {
  const std::string words = "haus^t\xFCr & co#1?x=%";
  const std::string query = EncodeHitWordsQuery(words);
  EXPECT_EQ(query, "haus%5Et%FCr%20%26%20co%231%3Fx%3D%25");
  EXPECT_EQ(HitWordsFromQuery(query), "haus\rt\xFCr & co#1?x=%");
  // Plain "^" separates too; broken escapes and "+" stay as they are.
  EXPECT_EQ(HitWordsFromQuery("a^b+c%zz%4"), "a\rb+c%zz%4");
  EXPECT_EQ(EncodeHitWordsQuery("Az09-._~"), "Az09-._~");
}

// An address that repeats a word, or lists thousands, gives each word once and no more
// than kMostHitWords of them: every word costs a pass over the page or the positions.
TEST(HitWordsQuery, WordsComeOnceAndBoundedInNumber) {
  EXPECT_EQ(HitWordsFromQuery("haus^Haus^%20haus%20^garten^HAUS"), "haus\rgarten");
  std::string repeated = "e";
  for (int i = 0; i < 4000; ++i) repeated += "^e";
  EXPECT_EQ(HitWordsFromQuery(repeated), "e");
  std::string many, kept;
  for (size_t i = 0; i < 3 * kMostHitWords; ++i) {
    const std::string word = "w" + std::to_string(i);
    many += (i ? "^" : "") + word;
    if (i < kMostHitWords) kept += (i ? "\r" : "") + word;
  }
  EXPECT_EQ(HitWordsFromQuery(many), kept);
}

}  // namespace
