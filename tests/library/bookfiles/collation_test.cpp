/*
 * Checks how characters are ranked and how the ranks order search keys. The first tests work on
 * rankings of their own, filled from the built-in lines or from a few hand-written ones. The later
 * ones go through the ranking held in GlobalCharRanking, loaded from CharRank.cfg in the program
 * folder; that pointer and that file outlive a test, so each of these sets its own starting state
 * and frees the ranking at the end.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "library/bookfiles/collation.h"
#include "platform/environment.h"
#include "platform/paths.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TMultiCompareStructure BuiltIn() {
  TMultiCompareStructure ranking;
  ranking.LoadRanks(BuiltInRankLines());
  return ranking;
}

TEST(CollationTest, BuiltInRanksPlaceLettersNearTheirAccentedForms) {
  TMultiCompareStructure ranking = BuiltIn();
  EXPECT_EQ(ranking.Rank('A'), 112);
  EXPECT_EQ(ranking.Rank('a'), 113);
  EXPECT_EQ(ranking.Rank('d'), 122);
  EXPECT_EQ(ranking.Rank('D'), 125);
  // The accented forms of A and a in the single-byte ANSI code rank below 112, the rank of plain
  // A.
  for (unsigned char accented : {192, 193, 194, 195, 196, 197, 224, 225, 226, 227, 228, 229}) {
    EXPECT_LT(ranking.Compare(std::string(1, static_cast<char>(accented)), "A"), 0) << int(accented);
  }
  EXPECT_LT(ranking.Compare("A", "a"), 0);
  EXPECT_LT(ranking.Compare("d", "D"), 0);
  for (int c : {0, 31, int('='), 255}) EXPECT_EQ(ranking.Rank(static_cast<unsigned char>(c)), 0) << c;
  // The ranking agrees with the one the sorted-line order is built on.
  for (int c = 0; c < 256; ++c) EXPECT_EQ(ranking.Rank(static_cast<unsigned char>(c)), BuiltInCharRanks()[c]);
}

TEST(CollationTest, CompareIsPaddedAndSigned16) {
  TMultiCompareStructure ranking = BuiltIn();
  EXPECT_LT(ranking.Compare("AB", "ABC"), 0);
  EXPECT_GT(ranking.Compare("ABC", "AB"), 0);
  EXPECT_EQ(ranking.Compare("", ""), 0);
  EXPECT_EQ(ranking.Compare("AB=", "AB"), 0);  // an unranked byte ties with the padding
  // The result is the rank difference itself, 4, and not just its sign.
  EXPECT_EQ(ranking.Compare("B", "A"), 116 - 112);

  TMultiCompareStructure wide;
  // 40000 - 1 = 39999 does not fit 16 signed bits and wraps to 39999 - 65536 = -25537, so x comes
  // before y despite its higher rank.
  wide.LoadRanks({"40000=x", "1=y"});
  EXPECT_LT(wide.Compare("x", "y"), 0);  // 39999 as a signed 16-bit difference
}

TEST(CollationTest, RankLinesShareTheValueOfTheirName) {
  TMultiCompareStructure ranking;
  ranking.LoadRanks({"5=x", "5=y", "abc=z", "7=", "9=wq", "3=w", "4=v"});
  EXPECT_EQ(ranking.Rank('x'), 5);
  EXPECT_EQ(ranking.Rank('y'), 0);  // its rank's value is the first line's x
  EXPECT_EQ(ranking.Rank('z'), 0);
  EXPECT_EQ(ranking.Rank('w'), 3);  // later lines overwrite
  EXPECT_EQ(ranking.Rank('v'), 4);
}

TEST(CollationTest, CollationCompareFoldsAsciiOnly) {
  FreeCharRanking();
  EXPECT_EQ(CollationCompare("abc", "ABC"), 0);  // without a ranking: ANSI, no case
  EXPECT_EQ(CollationCompare("\xE4", "\xC4"), 0);
  GlobalCharRanking = new TMultiCompareStructure(BuiltIn());
  EXPECT_EQ(CollationCompare("abc", "ABC"), 0);
  EXPECT_NE(CollationCompare("\xE4", "\xC4"), 0);  // ä keeps its own rank
  EXPECT_LT(CollationCompare("\xC4", "a"), 0);
  FreeCharRanking();
}

TEST(CollationTest, LoadCharRankingReadsTheFileOrFallsBack) {
  const std::string file = plat::IncludeTrailingDelimiter(plat::ProgramFolder()) + "CharRank.cfg";
  {
    quilltest::LogCapture log;
    std::remove(file.c_str());
    LoadCharRanking();
    ASSERT_NE(GlobalCharRanking, nullptr);
    EXPECT_EQ(GlobalCharRanking->Rank('A'), 112);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_NE(log.Lines()[0].find("CharRanking file not found:"), std::string::npos);
  }
  {
    quilltest::LogCapture log;
    quilltest::WriteFile(file, "1=B\r\n2=A\r\nx=C\n3=C");
    LoadCharRanking();
    ASSERT_NE(GlobalCharRanking, nullptr);
    EXPECT_EQ(GlobalCharRanking->Rank('B'), 1);
    EXPECT_EQ(GlobalCharRanking->Rank('C'), 3);
    // The file replaces the built-in ranks, where a has 113, and does not add to them.
    EXPECT_EQ(GlobalCharRanking->Rank('a'), 0);
    // Case is folded first: B has 1 and A has 2, the reverse of the ANSI order.
    EXPECT_LT(CollationCompare("b", "a"), 0);
    EXPECT_TRUE(log.Lines().empty());
  }
  FreeCharRanking();
}

// A rank file that is there but cannot be read (here a socket, which nobody can open, root
// included) is no ranking: the failure is logged and the searches compare as ANSI does,
// never every key equal.
TEST(CollationTest, AnUnreadableRankFileLeavesNoRanking) {
  const std::string folder = plat::IncludeTrailingDelimiter(plat::ProgramFolder());
  const std::string file = folder + "CharRank.cfg";
  std::remove(file.c_str());
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  // A socket address holds only a short path, so the socket is bound by its bare name from inside
  // the folder.
  ASSERT_EQ(::chdir(folder.c_str()), 0);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, "CharRank.cfg");
  const int bound = ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // The working folder is restored before the bind result is checked, so a failed bind does not
  // leave later tests in the wrong folder.
  ASSERT_EQ(::chdir(here), 0);
  ASSERT_EQ(bound, 0);

  FreeCharRanking();
  quilltest::LogCapture log;
  LoadCharRanking();
  ::close(socket);
  // Closing a socket does not remove its file.
  std::remove(file.c_str());
  EXPECT_EQ(GlobalCharRanking, nullptr);
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("-ERROR:CharRanking file (" + file + ") Exception:"), std::string::npos)
      << log.Lines()[0];
  EXPECT_EQ(CollationCompare("abc", "ABC"), 0);
  EXPECT_GT(CollationCompare("b", "a"), 0);
  EXPECT_LT(CollationCompare("a", "b"), 0);
  FreeCharRanking();
}

}  // namespace
