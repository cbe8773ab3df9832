#include "platform/paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "support/test_support.h"

namespace {

using quilltest::SubFolder;
using quilltest::TestFolder;
using quilltest::WriteFile;

void Link(const std::string& target, const std::string& linkPath) {
  ASSERT_EQ(::symlink(target.c_str(), linkPath.c_str()), 0) << linkPath;
}

// A book folder as it arrives from a case-insensitive medium, with links that lead in
// and out of it.
class PathsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base = SubFolder("base");
    SubFolder("base/book");
    SubFolder("base/Pictures");
    WriteFile(base + "book/qlb_main.idx", "idx");
    WriteFile(base + "Pictures/logo.gif", "gif");
    WriteFile(base + "\xC3\xA4nderung.txt", "umlaut");
    std::string outside = SubFolder("outside");
    WriteFile(outside + "secret.txt", "secret");
    SubFolder("base2");  // shares the base's name as a prefix
    WriteFile(TestFolder() + "base2/x.txt", "x");
    Link(outside, base + "out");
    Link(outside, base + "book/away");
    Link("../base2", base + "sib");
    Link("book", base + "inside");
    Link("/nonexistent-quill-target/file", base + "dangle");
  }
  std::string base;  // ends in '/'
};

TEST_F(PathsTest, ConfinedJoinAcceptsNamesInsideTheBase) {
  struct Case {
    std::string relative;
    std::string expected;  // below the base
  } cases[] = {
      {"book\\QLB_Main.IDX", "book/qlb_main.idx"},
      {"BOOK/qlb_main.idx", "book/qlb_main.idx"},
      {"pictures\\LOGO.GIF", "Pictures/logo.gif"},
      {"\xC4nderung.txt", "\xC3\xA4nderung.txt"},  // Windows-1252 Ä against UTF-8 ä on disk
      {"a/./b", "a/b"},
      {"a//b", "a/b"},
      {".\\book\\", "book"},
      {"a/../Book/x.txt", "book/x.txt"},  // ".." inside the name, missing file kept as given
      {"New\\File.txt", "New/File.txt"},
      {"book/New.txt", "book/New.txt"},
      {"inside/QLB_MAIN.idx", "inside/qlb_main.idx"},  // a link that stays inside
      {"caf\xE9 \x80.txt", "caf\xC3\xA9 \xE2\x82\xAC.txt"},
  };
  for (const auto& c : cases) {
    std::optional<std::string> joined = plat::ConfinedJoin(base, c.relative);
    ASSERT_TRUE(joined.has_value()) << c.relative;
    EXPECT_EQ(*joined, base + c.expected) << c.relative;
  }
  // The base with or without its final delimiter gives the same path.
  EXPECT_EQ(plat::ConfinedJoin(base.substr(0, base.size() - 1), "book\\qlb_main.idx"), base + "book/qlb_main.idx");
}

TEST_F(PathsTest, ConfinedJoinRejectsNamesThatLeaveTheBase) {
  const std::string rejected[] = {
      "",
      ".",
      "a/..",
      "..",
      "../x",
      "..\\..\\etc\\passwd",
      "a/../../x",
      "book/../../base2/x.txt",
      "/etc/passwd",
      "\\etc\\passwd",
      "C:\\x",
      "c:x",
      "C:",
      "\\\\srv\\share",
      "//server/share",
      std::string("a\0b", 3),
      std::string("book/qlb_main.idx\0.gif", 22),
      "out/secret.txt",  // link inside the base that points outside
      "OUT/Secret.TXT",
      "out",
      "out/new.txt",  // a file a caller would create through that link
      "sib/x.txt",    // "base2" begins like "base" but is not inside it
      "dangle",       // a dangling link could create a file outside
      "book/away/secret.txt",  // a link further down
      "BOOK/Away/new.txt",
  };
  for (const std::string& relative : rejected) EXPECT_EQ(plat::ConfinedJoin(base, relative), std::nullopt) << relative;
  EXPECT_EQ(plat::ConfinedJoin("", "book"), std::nullopt);
}

TEST_F(PathsTest, ConfinedJoinFollowsABaseThatIsALink) {
  std::string linkedBase = TestFolder() + "linked-base";
  Link(base, linkedBase);
  EXPECT_EQ(plat::ConfinedJoin(linkedBase, "Book\\QLB_MAIN.idx"), linkedBase + "/book/qlb_main.idx");
  EXPECT_EQ(plat::ConfinedJoin(linkedBase, "out/secret.txt"), std::nullopt);
}

TEST_F(PathsTest, ResolveCaseInsensitiveFindsTheNameOnDisk) {
  struct Case {
    std::string path;      // below the base
    std::string expected;  // below the base; empty when missing
  } cases[] = {
      {"book/qlb_main.idx", "book/qlb_main.idx"},
      {"BOOK/QLB_Main.IDX", "book/qlb_main.idx"},
      {"BOOK/", "book/"},
      {"\xC3\x84NDERUNG.TXT", "\xC3\xA4nderung.txt"},  // Ä matches ä
      {"book/missing.idx", ""},
      {"nobook/qlb_main.idx", ""},
      {"book/qlb_main.idx/x", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(plat::ResolveCaseInsensitive(base + c.path), c.expected.empty() ? "" : base + c.expected) << c.path;
  EXPECT_EQ(plat::ResolveCaseInsensitive(""), "");
}

TEST_F(PathsTest, ResolveCaseInsensitivePrefersExactThenByteOrder) {
  std::string dir = SubFolder("dup");
  WriteFile(dir + "Readme.txt", "1");
  WriteFile(dir + "README.TXT", "2");
  WriteFile(dir + "readme.TXT", "3");
  EXPECT_EQ(plat::ResolveCaseInsensitive(dir + "Readme.txt"), dir + "Readme.txt");
  EXPECT_EQ(plat::ResolveCaseInsensitive(dir + "readme.txt"), dir + "README.TXT");
}

TEST_F(PathsTest, ResolveCaseInsensitiveMatchesOnlyWindows1252Letters) {
  std::string dir = SubFolder("greek");
  WriteFile(dir + "\xCF\x89.txt", "omega");  // ω has no Windows-1252 byte
  // Both names would fold to "?.txt"; they must not match each other.
  EXPECT_EQ(plat::ResolveCaseInsensitive(dir + "\xCF\x88.txt"), "");  // ψ
  EXPECT_EQ(plat::ResolveCaseInsensitive(dir + "\xCF\x89.txt"), dir + "\xCF\x89.txt");
  // Non-ASCII Windows-1252 pairs fold: Š/š and Ÿ/ÿ.
  WriteFile(dir + "\xC5\xA1\xC3\xBF.txt", "s-caron");
  EXPECT_EQ(plat::ResolveCaseInsensitive(dir + "\xC5\xA0\xC5\xB8.TXT"), dir + "\xC5\xA1\xC3\xBF.txt");
}

TEST_F(PathsTest, ResolveCaseInsensitiveKeepsARelativePathRelative) {
  ASSERT_EQ(::chdir(base.c_str()), 0);
  EXPECT_EQ(plat::ResolveCaseInsensitive("BOOK/QLB_MAIN.IDX"), "book/qlb_main.idx");
  EXPECT_EQ(plat::ResolveCaseInsensitive("./Pictures/LOGO.gif"), "./Pictures/logo.gif");
  EXPECT_EQ(plat::ResolveCaseInsensitive("Nothing/here"), "");
  ASSERT_EQ(::chdir(TestFolder().c_str()), 0);
}

TEST_F(PathsTest, FileQueriesTellFilesFromFolders) {
  EXPECT_TRUE(plat::FileExists(base + "book/qlb_main.idx"));
  EXPECT_TRUE(plat::FileExists(base + "inside/qlb_main.idx"));
  EXPECT_FALSE(plat::FileExists(base + "book"));
  EXPECT_FALSE(plat::FileExists(base + "book/none"));
  EXPECT_FALSE(plat::FileExists(base + "dangle"));
  EXPECT_TRUE(plat::DirectoryExists(base + "book"));
  EXPECT_TRUE(plat::DirectoryExists(base + "inside/"));
  EXPECT_FALSE(plat::DirectoryExists(base + "book/qlb_main.idx"));
  EXPECT_EQ(plat::FileSize(base + "\xC3\xA4nderung.txt"), 6);
  EXPECT_EQ(plat::FileSize(base + "book/none"), -1);
  EXPECT_EQ(plat::FileSize(base + "book"), -1);
  WriteFile(base + "empty", "");
  EXPECT_EQ(plat::FileSize(base + "empty"), 0);
  EXPECT_EQ(plat::IncludeTrailingDelimiter("/a"), "/a/");
  EXPECT_EQ(plat::IncludeTrailingDelimiter("/a/"), "/a/");
  EXPECT_EQ(plat::IncludeTrailingDelimiter(""), "");
}

}  // namespace
