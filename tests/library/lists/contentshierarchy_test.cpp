// The elements of the contents hierarchy file, byte by byte.
#include "library/lists/contentshierarchy.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "support/test_support.h"

namespace {

TEST(ContentsHierarchy, ElementsAsTheFileWritesThem) {
  struct Case {
    std::string file, title, closed, open, item;
    bool children, hidden;
    std::string start, end;
  } cases[] = {
      {"", "Kapitel", "", "", "", false, false, "<heading title=\"Kapitel\" />", ""},
      {"", "Kapitel", "own.gif", "BookO.gif", "", true, false, "<heading title=\"Kapitel\" imgclosed=\"own.gif\" >",
       "</heading>"},
      {"a.qlx", "Seite", "", "", "", false, true,
       "<hiddendoc filename=\"a.qlx\" include=\"yes\" pdf-print=\"no\" pdf-screen=\"no\" title=\"Seite\" usetitle=\"yes\"/>",
       ""},
      {"\"b.qlx\"", "Seite", "x.ico", "y.bmp", "MyNTopic.GIF", true, false,
       "<document filename=\"b.qlx\" include=\"yes\" pdf-print=\"no\" pdf-screen=\"no\" title=\"Seite\" usetitle=\"yes\" "
       "imgclosed=\"x.ico\" imgopen=\"y.bmp\" >",
       "</document>"},
  };
  for (const Case& c : cases) {
    const THierarchyElement element =
        FormatHierarchyElement(c.file, c.title, c.closed, c.open, c.item, c.children, c.hidden);
    EXPECT_EQ(element.Start, c.start);
    EXPECT_EQ(element.End, c.end);
  }
}

TEST(ContentsHierarchy, BuiltInSymbolsAreDroppedAndTextsEscaped) {
  std::string closed = "BookC.gif", open = "c:\\bilder\\tbooko.GIF", item = "eigen.gif";
  DropDefaultSymbols(closed, open, item);
  EXPECT_EQ(closed, "");
  EXPECT_EQ(open, "");
  EXPECT_EQ(item, "eigen.gif");
  EXPECT_STREQ(YesNo(true), "yes");
  EXPECT_STREQ(YesNo(false), "no");
  // Entities stay as the books write them; a bare "&", "<" and quotes are escaped.
  EXPECT_EQ(HierarchyAttributeText("K&auml;se & \"Brot\" <b> &#8364; &amp; &unbekannt; &"),
            "K&auml;se &amp; &quot;Brot&quot; &lt;b> &#8364; &amp; &amp;unbekannt; &amp;");
}

// The file is replaced whole or not at all: on a disk that is full (the process's file size
// limit stands in for it) the save says so and the old file stays as it was.
TEST(ContentsHierarchy, AFullDiskLeavesTheOldFileAndIsReported) {
  const std::string file = quilltest::TestFolder() + "mainbook.xml";
  quilltest::WriteFile(file, "<alte Datei/>");
  TBookSet books(plat::FromNativePath(quilltest::TestFolder()));
  TStringList overlay;
  for (int i = 0; i < 200; ++i) overlay.Add("0.-" + std::to_string(i + 1) + "=,,\"datei" + std::to_string(i) + ".xml\",Titel");
  const pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit small {64, 64};
    ::_exit(::setrlimit(RLIMIT_FSIZE, &small) == 0 && !SaveTocHierarchy(books, overlay, file, "Inhalt") ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed save is reported";
  EXPECT_EQ(quilltest::ReadFile(file), "<alte Datei/>");
  ASSERT_TRUE(SaveTocHierarchy(books, overlay, file, "Inhalt"));
  EXPECT_NE(quilltest::ReadFile(file).find("datei199.xml"), std::string::npos);
}

}  // namespace
