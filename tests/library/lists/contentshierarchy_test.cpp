// The elements of the contents hierarchy file, byte by byte.
#include "library/lists/contentshierarchy.h"

#include <gtest/gtest.h>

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

}  // namespace
