// HTML export: the translated markup byte for byte, pictures and glyphs copied beside the
// file, selections, escaping, and the confinement of pictures to the book's folder.

#include "output/htmlexport.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "support/test_support.h"

namespace {

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}

const char kMeta[] = "<meta charset=\"windows-1252\">\r\n";

// Exports into a fresh folder of the test and reads the file back.
struct Export {
  explicit Export(const char* name = "html") : folder(quilltest::SubFolder(name)) {}
  std::string Run(tQLXDomNode& root, const std::string& file = "seite.html", int32_t startWord = -1,
                  tQLXDomNode* endNode = nullptr, int32_t endWord = -1, tQLXDomNode* startNode = nullptr) {
    ExportHtml(context, &root, book, folder + file, startWord, endNode, endWord, startNode);
    return quilltest::ReadFile(folder + file);
  }
  std::string folder;
  std::string book = "mainbook/mainbook";
  THtmlExportContext context;
};

TEST(HtmlExport, AChapterBecomesHtmlTitleAndBodyWithEveryTagLineEndedByCrLf) {
  tQLXDomNode root;
  tQLXDomNode* section = Add(Add(&root, QLX_FILE), QLX_SECTION, {{QLXA_TITLE, "Kapitel &uuml;ber <B>"}});
  Add(section, QLX_P, {{QLXA_ALIGN, "center"}})->AddChild(nkText, 0, "Der    Text");
  Add(section, QLX_BR);
  Add(section, QLX_SPAN, {{QLXA_ID, "leer"}});
  Add(section, QLX_B, {{QLXA_ID, "marke"}})->AddChild(nkText, 0, "fett");
  Add(section, QLX_LINK, {{QLXA_REF, "lesen.qlx#a"}, {QLXA_TARGET, "main"}})->AddChild(nkText, 0, "weiter");
  Export out;
  EXPECT_EQ(out.Run(root), std::string("<html>\r\n") + kMeta +
                               " <title>Kapitel &uuml;ber &lt;B&gt;</title><body>\r\n"
                               " <p align=\"center\">\r\n Der Text\r\n </p>\r\n"
                               "<br/>\r\n"
                               "<span id=\"leer\"></span>\r\n"
                               "<b id=\"marke\">\r\n<a name=\"marke\"></a> fett\r\n </b>\r\n"
                               "<a target=\"main\">\r\n weiter\r\n </a>\r\n"
                               " </body>\r\n</html>\r\n");
}

// A sub-document is loaded as a tree of its own below its SUBDOC element: its FILE and
// SECTION stay inside the page's body instead of opening a second html element.
TEST(HtmlExport, ALoadedSubDocumentStaysInsideThePagesBody) {
  tQLXDomNode root;
  tQLXDomNode* section = Add(Add(&root, QLX_FILE), QLX_SECTION, {{QLXA_TITLE, "Seite"}});
  Add(section, QLX_P)->AddChild(nkText, 0, "Vorher");
  tQLXDomNode* subdoc = Add(section, QLX_SUBDOC, {{QLXA_NAME, "teil"}});
  tQLXDomNode* loaded = subdoc->AddChild(std::make_unique<tQLXDomNode>());
  tQLXDomNode* inner = Add(Add(loaded, QLX_FILE), QLX_SECTION, {{QLXA_TITLE, "Teil"}});
  Add(inner, QLX_P)->AddChild(nkText, 0, "Nachgeladen");
  Add(section, QLX_P)->AddChild(nkText, 0, "Nachher");
  Export out;
  EXPECT_EQ(out.Run(root), std::string("<html>\r\n") + kMeta +
                               " <title>Seite</title><body>\r\n"
                               " <p>\r\n Vorher\r\n </p>\r\n"
                               "<subdoc name=\"teil\">\r\n <p>\r\n Nachgeladen\r\n </p>\r\n </subdoc>\r\n"
                               "<p>\r\n Nachher\r\n </p>\r\n"
                               " </body>\r\n</html>\r\n");
}

TEST(HtmlExport, ListsAndTablesBecomeTablesWithTopAlignedCells) {
  tQLXDomNode root;
  tQLXDomNode* li = Add(Add(&root, QLX_LIST), QLX_LI);
  Add(li, QLX_LIDOT)->AddChild(nkText, 0, "1.");
  Add(li, QLX_LITEXT, {{QLXA_ALIGN, "left"}})->AddChild(nkText, 0, "Eins");
  tQLXDomNode* tr = Add(Add(&root, QLX_TABLE, {{QLXA_WIDTH, "100%"}}), QLX_TRFIXED);
  Add(tr, QLX_TD, {{QLXA_ALIGN, "right"}})->AddChild(nkText, 0, "a");
  Add(tr, QLX_TDFIXED);
  Export out;
  EXPECT_EQ(out.Run(root), std::string(kMeta) +
                               "<table>\r\n <tr>\r\n <td align=\"top\">\r\n 1.\r\n </td>\r\n"
                               "<td>\r\n Eins\r\n </td>\r\n </tr>\r\n</table>\r\n"
                               "<table width=\"100%\">\r\n <tr>\r\n <td align=\"right\">\r\n a\r\n </td>\r\n"
                               "<td align=\"top\"></td>\r\n </tr>\r\n</table>\r\n");
}

// The book's documents do not lie beside the saved file: a link keeps a place in the saved
// document and an outside address, and loses a target it could not reach.
TEST(HtmlExport, LinksLeadOnlyWhereTheSavedFileCanFollow) {
  const struct {
    const char* ref;
    const char* href;  // empty: none
  } cases[] = {
      {"#ziel", "#ziel"},
      {"lesen.qlx#ziel", "#ziel"},
      {"#fehlt", ""},
      {"lesen.qlx", ""},
      {"zusatz/zusatz/neu.qlx#ziel", "#ziel"},
      {"handbuch.pdf?Handbuch", ""},
      {"webseite.htm", ""},
      {"https://example.org/a?b=1", "https://example.org/a?b=1"},
      {"HTTP://example.org/", "HTTP://example.org/"},
      {"mailto:leser@example.org", "mailto:leser@example.org"},
      {"exe:programm", ""},
      {"CALL:func_print", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ref);
    tQLXDomNode root;
    tQLXDomNode* section = Add(Add(&root, QLX_FILE), QLX_SECTION);
    Add(section, QLX_P, {{QLXA_ID, "ziel"}})->AddChild(nkText, 0, "Ziel");
    Add(section, QLX_LINK, {{QLXA_REF, c.ref}})->AddChild(nkText, 0, "hin");
    const std::string html = Export().Run(root);
    const std::string expected = *c.href ? std::string("<a href=\"") + c.href + "\" target=\"\">" : "<a target=\"\">";
    EXPECT_NE(html.find(expected), std::string::npos) << html;
  }
}

// The page title is the section's, else the document's; the places a joined cell covers
// give no cells, so a browser counts the columns the reader sees; an element written without
// a tag of its own keeps its ID as an anchor.
TEST(HtmlExport, TitleJoinedCellsAndAnchorsOfUntaggedElements) {
  tQLXDomNode root;
  tQLXDomNode* file = Add(&root, QLX_FILE, {{QLXA_TITLE, "Gr&uuml;&szlig;e"}});
  tQLXDomNode* section = Add(file, QLX_SECTION);
  tQLXDomNode* table = Add(section, QLX_TABLE);
  tQLXDomNode* first = Add(table, QLX_TRFIXED);
  Add(first, QLX_TD, {{QLXA_ROWSPAN, "2"}})->AddChild(nkText, 0, "A");
  Add(first, QLX_TD, {{QLXA_COLSPAN, "2"}})->AddChild(nkText, 0, "B");
  Add(first, QLX_TD);
  tQLXDomNode* second = Add(table, QLX_TR);
  Add(second, QLX_TD);
  Add(second, QLX_TD)->AddChild(nkText, 0, "C");
  Add(second, QLX_TD)->AddChild(nkText, 0, "D");
  tQLXDomNode* third = Add(table, QLX_TR);
  Add(third, QLX_TD)->AddChild(nkText, 0, "E");
  Add(third, QLX_TD, {{QLXA_COLSPAN, "2"}})->AddChild(nkText, 0, "F");
  Add(third, QLX_TD)->AddChild(nkText, 0, "steht");  // covered, but with text: kept
  Add(section, QLX_DOCPROP, {{QLXA_ID, "ohne"}});
  const std::string html = Export().Run(root);
  EXPECT_NE(html.find("<title>Gr&uuml;&szlig;e</title>"), std::string::npos) << html;
  auto count = [&](const std::string& what) {
    size_t n = 0;
    for (auto at = html.find(what); at != std::string::npos; at = html.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<td"), 7u) << html;
  EXPECT_NE(html.find("steht"), std::string::npos);
  EXPECT_NE(html.find("<a name=\"ohne\"></a>"), std::string::npos) << html;
}

// An anchor inside a link, table or row would be moved out by every HTML parser: those
// elements carry the ID themselves.
TEST(HtmlExport, LinksTablesAndRowsCarryTheirIdThemselves) {
  tQLXDomNode root;
  Add(&root, QLX_LINK, {{QLXA_REF, "x.qlx"}, {QLXA_ID, "l"}})->AddChild(nkText, 0, "t");
  Add(Add(&root, QLX_LIST, {{QLXA_ID, "liste"}}), QLX_LI, {{QLXA_ID, "eins"}})->AddChild(nkText, 0, "u");
  Add(Add(&root, QLX_TABLE, {{QLXA_ID, "tab"}}), QLX_TR)->AddChild(nkText, 0, "v");
  Export out;
  EXPECT_EQ(out.Run(root), std::string(kMeta) +
                               "<a target=\"\" id=\"l\">\r\n t\r\n</a>\r\n"
                               "<table id=\"liste\">\r\n <tr id=\"eins\">\r\n u\r\n </tr>\r\n</table>\r\n"
                               "<table id=\"tab\">\r\n <tr>\r\n v\r\n </tr>\r\n</table>\r\n");
}

// Text and values cannot end a tag or an attribute: the markup characters become references,
// references already there stay, and a reference by an unknown name is shown as written.
TEST(HtmlExport, TextAndAttributeValuesAreEscaped) {
  struct Case {
    const char* text;
    const char* attribute;
    const char* html;
  } cases[] = {
      {"a < b & \"c\" > d", "x\"><script>", "<p title=\"x&quot;&gt;&lt;script&gt;\">\r\n a &lt; b &amp; &quot;c&quot; &gt; d\r\n"},
      {"Gr&uuml;n &unbekannt; ", "A &amp; B & C", "<p title=\"A &amp; B &amp; C\">\r\n Gr&uuml;n &amp;unbekannt; \r\n"},
      {"ohne ; &", "&#8364;", "<p title=\"&#8364;\">\r\n ohne ; &amp;\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tQLXDomNode root;
    Add(&root, QLX_P, {{QLXA_TITLE, c.attribute}})->AddChild(nkText, 0, c.text);
    Export out;
    const std::string html = out.Run(root);
    EXPECT_EQ(html.substr(0, html.find("</p>")), std::string(kMeta) + c.html);
  }
}

TEST(HtmlExport, NumericReferencesBecomeGlyphPicturesCopiedIntoThePictureFolder) {
  tQLXDomNode root;
  Add(&root, QLX_P)->AddChild(nkText, 0, "Preis 5&#8364; oder &#x2122; und &#9999;&#abc;");
  Export out("glyphs");
  std::vector<std::string> asked;
  out.context.GlyphFile = [&](const std::string& name) {
    asked.push_back(name);
    return name == "u08_20ac.gif" || name == "u08_2122.gif" ? HBArray{'G', 'I', 'F'} : HBArray{};
  };
  const std::string html = out.Run(root, "out/seite.html");
  EXPECT_NE(html.find(" Preis 5<img src=\"seite/u08_20ac.gif\"/> oder <img src=\"seite/u08_2122.gif\"/> und \r\n"),
            std::string::npos)
      << html;
  // "abc" is no number: no glyph is asked for, the reference is dropped.
  EXPECT_EQ(asked, (std::vector<std::string>{"u08_20ac.gif", "u08_2122.gif", "u08_270f.gif"}));
  EXPECT_EQ(quilltest::ReadFile(out.folder + "out/seite/u08_20ac.gif"), "GIF");
  EXPECT_FALSE(plat::FileExists(out.folder + "out/seite/u08_270f.gif"));
}

// A file name holding "#", "?" or "%": the picture folder on disk keeps the name, and the
// page's reference to it percent-encodes them, so a browser resolves it to that folder and
// not to a fragment, a query or another escape.
TEST(HtmlExport, PictureReferencesEscapeWhatWouldEndTheirPath) {
  const struct {
    const char* file;    // native, below the test's folder
    const char* folder;  // the picture folder as the page names it
  } cases[] = {
      {"B\xC3\xBC" "cher/Kapitel #1.html", "Kapitel %231"},
      {"frage?.html", "frage%3F"},
      {"100%.html", "100%25"},
      {"a%23b.htm", "a%2523b"},
      {"\xD0\x94 #?.html", "%D0%94%20%23%3F"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    tQLXDomNode root;
    Add(&root, QLX_P)->AddChild(nkText, 0, "5&#8364;");
    Export out("refs");
    out.context.GlyphFile = [](const std::string&) { return HBArray{'G', 'I', 'F'}; };
    const std::string html = out.Run(root, c.file);
    const std::string src = std::string(c.folder) + "/u08_20ac.gif";
    EXPECT_NE(html.find("<img src=\"" + src + "\"/>"), std::string::npos) << html;
    // Resolved against the page as a browser does, the reference names the copied file.
    const QUrl page = QUrl::fromLocalFile(QString::fromStdString(out.folder + c.file));
    const QUrl picture = page.resolved(QUrl(QString::fromLatin1(src.c_str()), QUrl::TolerantMode));
    EXPECT_TRUE(picture.fragment().isEmpty() && picture.query().isEmpty()) << picture.toString().toStdString();
    EXPECT_EQ(quilltest::ReadFile(picture.toLocalFile().toStdString()), "GIF") << picture.toString().toStdString();
  }
}

TEST(HtmlExport, NothingToCopyMakesNoPictureFolder) {
  tQLXDomNode root;
  Add(&root, QLX_P)->AddChild(nkText, 0, "&#8364;");
  Add(&root, QLX_IMAGE, {{QLXA_SRC, "fehlt.gif"}});
  Export out("nofolder");
  const std::string html = out.Run(root);
  EXPECT_NE(html.find("<img src=\"seite/fehlt.gif\"/>"), std::string::npos) << html;
  EXPECT_TRUE(plat::FileExists(out.folder + "seite.html"));
  EXPECT_FALSE(plat::DirectoryExists(out.folder + "seite"));
}

// The pictures of the demo's book: copied from the book, from the book's folder when the
// book does not hold them, and never from outside that folder.
TEST(HtmlExport, PicturesComeFromTheBookOrItsFolderOnly) {
  const std::string demo = QUILL_DEMO_DIR;
  if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
  // A copy of the book, so that files can be put beside it.
  const std::string copy = quilltest::SubFolder("book");
  quilltest::CopyDemo(demo, copy);
  quilltest::WriteFile(copy + "mainbook/lose.gif", "LOOSE");
  quilltest::WriteFile(copy + "geheim.gif", "SECRET");
  TBookSet books(plat::FromNativePath(copy));
  ASSERT_TRUE(books.AddBook(plat::FromNativePath(copy) + "mainbook\\mainbook", "mainbook/mainbook"));
  HBArray logo;
  books.LoadFile("mainbook/mainbook", "logo.bmp", logo);
  ASSERT_FALSE(logo.empty());

  tQLXDomNode root;
  Add(&root, QLX_IMAGE, {{QLXA_SRC, "bilder/logo.bmp"}, {QLXA_SRC_BIG, "gross.bmp"}, {QLXA_WIDTH, "24"}});
  Add(&root, QLX_IMAGE, {{QLXA_SRC, "logo.bmp"}, {QLXA_HEIGHT, "10"}});
  Add(&root, QLX_IMAGE, {{QLXA_SRC, "lose.gif"}});
  Add(&root, QLX_IMAGE, {{QLXA_SRC, "../geheim.gif"}});
  Add(&root, QLX_IMAGE, {{QLXA_SRC, (copy + "geheim.gif").c_str()}});
  Add(&root, QLX_IMAGE, {{QLXA_SRC, ""}});
  Export out("pictures");
  out.context.BookSet = &books;
  const std::string html = out.Run(root);
  for (const char* element : {"<a href=\"seite/logo.bmp\"><img src=\"seite/logo.bmp\" width=\"24\"/></a>",
                              "<img src=\"seite/logo.bmp\" height=\"10\"/>", "<img src=\"seite/lose.gif\"/>",
                              "<img src=\"seite/geheim.gif\"/>"})
    EXPECT_NE(html.find(element), std::string::npos) << element << "\n" << html;
  EXPECT_EQ(html.find("<img src=\"seite/\""), std::string::npos);
  EXPECT_EQ(quilltest::ReadFile(out.folder + "seite/logo.bmp"),
            std::string(reinterpret_cast<const char*>(logo.data()), logo.size()));
  EXPECT_EQ(quilltest::ReadFile(out.folder + "seite/lose.gif"), "LOOSE");
  EXPECT_FALSE(plat::FileExists(out.folder + "seite/geheim.gif"));
}

TEST(HtmlExport, ASelectionWritesOnlyItsNodesAndWords) {
  tQLXDomNode root;
  tQLXDomNode* first = Add(&root, QLX_P)->AddChild(nkText, 0, "eins zwei drei vier");
  tQLXDomNode* middle = Add(&root, QLX_B)->AddChild(nkText, 0, "mitte");
  tQLXDomNode* last = Add(&root, QLX_P)->AddChild(nkText, 0, "fuenf sechs sieben");
  Add(&root, QLX_P)->AddChild(nkText, 0, "danach");
  (void)middle;
  struct Case {
    tQLXDomNode* start;
    int32_t startWord;
    tQLXDomNode* end;
    int32_t endWord;
    const char* html;
  } cases[] = {
      // Across nodes: the paragraph around the start lies before it and is left out; the
      // end index 0 keeps the end node's first word.
      {first, 2, last, 0, "drei vier\r\n<b>\r\n mitte\r\n</b>\r\n<p>\r\n fuenf \r\n</p>\r\n"},
      // Inside one node the end index counts from the node's first word.
      {first, 1, first, 2, "zwei drei \r\n"},
      {last, 0, last, 1, "fuenf sechs \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    Export out;
    const std::string html = out.Run(root, "seite.html", c.startWord, c.end, c.endWord, c.start);
    EXPECT_EQ(html, std::string(kMeta) + c.html);
  }
}

TEST(HtmlExport, ASelectionStartingInACellKeepsItsTableAndRow) {
  tQLXDomNode root;
  tQLXDomNode* table = Add(&root, QLX_TABLE, {{QLXA_WIDTH, "50"}});
  tQLXDomNode* tr = Add(table, QLX_TR);
  tQLXDomNode* cell = Add(tr, QLX_TD);
  cell->AddChild(nkText, 0, "a");
  tQLXDomNode* end = Add(tr, QLX_TD)->AddChild(nkText, 0, "b");
  Export out;
  EXPECT_EQ(out.Run(root, "seite.html", -1, end, -1, cell),
            std::string(kMeta) +
                "<table width=\"50\">\r\n <tr>\r\n <td align=\"top\">\r\n a\r\n </td>\r\n"
                "<td align=\"top\">\r\n b\r\n </td>\r\n </tr>\r\n</table>\r\n");
  // Starting in the cell's text, the table and row lie outside the selection.
  EXPECT_EQ(out.Run(root, "seite.html", -1, end, -1, cell->Children[0].get()),
            std::string(kMeta) + " a\r\n<td align=\"top\">\r\n b\r\n </td>\r\n");
}

}  // namespace
