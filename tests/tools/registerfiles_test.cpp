// The register and word-list files the writer makes, compared byte by byte with lines
// worked out by hand from the register format: hex offset and count, sort word, TAB,
// caption, TAB, anchor; and per first word of a caption the byte offset of its first line.
#include <gtest/gtest.h>

#include "publisher/writers.h"

namespace {

using namespace publisher;

TEST(RegisterFiles, RegisterLinesAndWordListAreWrittenAsTheFormatGives) {
  const std::vector<TRegisterEntryModel> entries = {
      {"apfel", "Apfel", "", {7}},
      {"apfel", "Apfel", "k2", {5, 9}},
      {"", "Baum\xFE" "Blatt", "b1", {3}},
      {"", "Birne", "", {4}},
  };
  TSearchIndexImage image = BuildSearchIndex(RegisterIndex("reg", entries));
  // A single place: FFFFFFFF and the site id; a list of two: offset 0 in .dat, count 2.
  const std::string lines[] = {
      "FFFFFFFF00000007apfel\tApfel\n",
      "0000000000000002apfel\tApfel\tk2\n",
      "FFFFFFFF00000003\tBaum\xFE" "Blatt\tb1\n",
      "FFFFFFFF00000004Birne\n",
  };
  std::string expected;
  for (const std::string& line : lines) expected += line;
  EXPECT_EQ(image.idx, expected);
  EXPECT_EQ(image.dat, (HBArray{5, 0, 0, 0, 9, 0, 0, 0}));

  // Offsets: 0, then past the two apfel lines (28 + 31 bytes), then past Baum (31 bytes).
  EXPECT_EQ(image.sdx,
            "0000000000000002\tapfel\n"
            "0000003B00000001\tbaum\n"
            "0000005A00000001\tbirne\n");
  EXPECT_EQ(std::string(lines[0]).size() + std::string(lines[1]).size(), 0x3Bu);
  EXPECT_EQ(0x3Bu + std::string(lines[2]).size(), 0x5Au);
}

}  // namespace
