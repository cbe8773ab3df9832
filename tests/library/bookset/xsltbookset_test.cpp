// The stylesheet transformation reading its documents from a real book: a publication
// written by the publisher, a stylesheet file from the stylesheet folder, and the
// hierarchy tree the book set hands over for a search (DOCUMENT nodes numbered with the
// documents' site ids, the query after "?").
#include "library/bookset/xsltbookset.h"

#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/search/hitmarking.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

// The source is encoded with the document vocabulary before it is stored, so the book holds the
// form the transformation later reads. The name is what the contents entries link to and what the
// FILENAME of a hierarchy node refers to, so the three have to agree.
TDocumentModel Doc(const std::string& name, std::string_view source) {
  TDocumentModel document;
  document.name = name;
  document.content = QLXFromSource(source, vocDocument);
  return document;
}

// The tests edit this text for their needs: one replaces the first METHOD, the other
// HEADING//DOCUMENT, and a find that misses would make std::string::replace throw. The HEADING
// template applies no templates of its own, yet the expected result has the SECTION elements right
// after TITLE, so a heading's documents are still reached.
constexpr const char* kOverview =
    "<XSL:STYLESHEET VERSION=\"1.0\">\n"
    "  <XSL:OUTPUT METHOD=\"xml\"/>\n"
    "  <XSL:TEMPLATE MATCH=\"/\">\n"
    "    <XSL:ELEMENT NAME=\"FILE\"><XSL:APPLY-TEMPLATES/></XSL:ELEMENT>\n"
    "  </XSL:TEMPLATE>\n"
    "  <XSL:TEMPLATE MATCH=\"HEADING\">\n"
    "    <XSL:ELEMENT NAME=\"TITLE\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ELEMENT>\n"
    "  </XSL:TEMPLATE>\n"
    "  <XSL:TEMPLATE MATCH=\"HEADING//DOCUMENT\">\n"
    "    <XSL:ELEMENT NAME=\"SECTION\">\n"
    "      <XSL:ATTRIBUTE NAME=\"TITLE\"><XSL:VALUE-OF SELECT=\"@TITLE\"/></XSL:ATTRIBUTE>\n"
    "      <XSL:COPY-OF SELECT=\"*\"/>\n"
    "    </XSL:ELEMENT>\n"
    "  </XSL:TEMPLATE>\n"
    "</XSL:STYLESHEET>";

TEST(XSLTThroughTheBookSet, OverviewReadsTheBooksDocuments) {
  // Without hit marking, whatever an earlier test of the process installed: the "?haus" of
  // the file names marks nothing then.
  SetQLXHitMarkingFactory(nullptr);
  TBookModel book;
  book.key = "mainbook/mainbook";
  book.folder = "mainbook";
  book.base = "mainbook";
  book.title = "Haupt";
  book.config = "[Book]\r\nTitle=Haupt\r\n";
  book.documents = {Doc("kap1.xml", "<FILE><P>Das Haus am See</P></FILE>"),
                    Doc("kap2.xml", "<FILE><P>Zwei</P></FILE>")};
  book.documents[0].hasAlternate = true;
  book.documents[0].alternate = QLXFromSource("<FILE><P>Kurzfassung</P></FILE>", vocDocument);
  for (const TDocumentModel& document : book.documents) {
    TContentsItem entry;
    entry.item.Title = document.name;
    entry.item.LinkTarget = document.name;
    book.contents.push_back(entry);
  }
  TPublicationModel model;
  model.productConfig = "[Quillarium]\r\nProjectName=Probe\r\n";
  model.books = {book};
  const std::string root = quilltest::SubFolder("pub");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  // Built a second time from the same model only to learn the site ids, which relies on the same
  // model giving the same numbering as the written book. siteIds[i] belongs to documents[i].
  const std::vector<int32_t> siteIds = BuildContainer(model.books[0]).siteIds;

  TBookSet set(root);
  set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  TBookSetXSLTDocuments documents(set);
  // The adapter lives on this stack frame while the transformation reaches it through a
  // process-wide pointer, so the pointer is cleared at the end of the test.
  SetXSLTBookSet(&documents);
  StyleSheetDir = quilltest::SubFolder("qls");
  const HBArray sheet = QLXFromSource(kOverview, vocStylesheet);
  // Written with a capital O and loaded below as overview.qls, so the lookup in StyleSheetDir has
  // to ignore case even where the file system does not.
  quilltest::WriteFile(StyleSheetDir + "Overview.qls", std::string(sheet.begin(), sheet.end()));

  auto hierarchy = [&siteIds] {
    auto tree = ParseQLXSource(
        "<HIERARCHY><HEADING TITLE=\"Teil 1\">"
        "<DOCUMENT FILENAME=\"mainbook/mainbook/kap1.xml?haus\" TITLE=\"Kapitel 1\"/>"
        "<DOCUMENT FILENAME=\"mainbook/mainbook/kap2.xml?haus\" TITLE=\"Kapitel 2\"/>"
        "</HEADING></HIERARCHY>",
        vocDocument);
    // The parser's outer node dies with the lambda, so HIERARCHY is taken out of it and its Parent
    // cleared; otherwise it would point at a freed node.
    std::unique_ptr<tQLXDomNode> top = std::move(tree->Children.at(0));
    top->Parent = nullptr;
    top->Children[0]->Children[0]->SeqNo = siteIds[0];
    top->Children[0]->Children[1]->SeqNo = siteIds[1];
    return top;
  };

  TQLXSLT xslt;
  auto source = hierarchy();
  auto result = xslt.Transform(source.get(), vocDocument, LoadStyleSheet("overview.qls"));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(QLXToSource(*result, vocDocument),
            "<FILE><TITLE>Teil 1</TITLE>"
            "<SECTION TITLE=\"Kapitel 1\" FILENAME=\"mainbook/mainbook/kap1.xml?haus\"><FILE><P>Das Haus am See</P>"
            "</FILE></SECTION>"
            "<SECTION TITLE=\"Kapitel 2\" FILENAME=\"mainbook/mainbook/kap2.xml?haus\"><FILE><P>Zwei</P></FILE>"
            "</SECTION></FILE>");

  // With ALTERNATE="yes" a document's alternate version stands in where it has one.
  std::string alternate = kOverview;
  // The six letters of METHOD are put back behind the new attribute, so the OUTPUT element then
  // carries ALTERNATE="yes" METHOD="xml".
  alternate.replace(alternate.find("METHOD"), 6, "ALTERNATE=\"yes\" METHOD");
  source = hierarchy();
  result = xslt.Transform(source.get(), vocDocument, QLXFromSource(alternate, vocStylesheet));
  ASSERT_NE(result, nullptr);
  const std::string text = QLXToSource(*result, vocDocument);
  EXPECT_NE(text.find("<P>Kurzfassung</P>"), std::string::npos) << text;
  EXPECT_NE(text.find("<P>Zwei</P>"), std::string::npos) << text;
  // The word stands only in the main text of kap1.xml, so its absence shows that the alternate
  // replaced that text rather than joining it.
  EXPECT_EQ(text.find("See"), std::string::npos) << text;

  SetXSLTBookSet(nullptr);
  StyleSheetDir.clear();
}

// A search result: the book set's hierarchy of the hits, documents read with the query
// marked, their HIT elements filled from the marks and the reader's notes.
TEST(XSLTThroughTheBookSet, SearchResultsShowTheWordsAroundTheHits) {
  TBookModel book;
  book.key = "mainbook/mainbook";
  book.folder = "mainbook";
  book.base = "mainbook";
  book.title = "Haupt";
  book.config = "[Book]\r\nTitle=Haupt\r\n";
  // With the query haus the hit is Haus: three words to its left are "weitem das alte", four to
  // its right "am See und gingen". The note is cut after six characters, "Zum Ha", and gets three
  // dots. The word QL7Q7HIT in the link gives way to the document's address with its query.
  book.documents = {Doc("kap1.xml",
                        "<FILE><P>Wir sahen von weitem das alte Haus am See und gingen hinein.</P>"
                        "<HIT TYPE=\"leftwords\" VALUE=\"3\"/><HIT/><HIT TYPE=\"rightwords\" VALUE=\"4\"/>"
                        "<HIT TYPE=\"note\" VALUE=\"6\"/><LINK REF=\"show.html?h=QL7Q7HIT\"/></FILE>"),
                    Doc("kap2.xml", "<FILE><P>Nichts davon.</P><HIT/></FILE>")};
  for (const TDocumentModel& document : book.documents) {
    TContentsItem entry;
    entry.item.Title = document.name;
    entry.item.LinkTarget = document.name;
    book.contents.push_back(entry);
  }
  TPublicationModel model;
  model.productConfig = "[Quillarium]\r\nProjectName=Probe\r\n";
  model.books = {book};
  const std::string root = quilltest::SubFolder("results");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  const std::vector<int32_t> siteIds = BuildContainer(model.books[0]).siteIds;

  InitCharWrapTable();
  InstallTextRuleMachines();
  InstallHitMarking();
  InstallHitFilling();
  TTools tools;
  tools.FProgramDir = root;
  ProgramDir = root;
  tools.FReplaceRules = std::make_unique<TStringList>();
  auto* set = new TBookSet(root);
  tools.FBookSet = TakeOwnership(set);
  GlobalTools = &tools;
  set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  set->SetNote("mainbook/mainbook/kap1.xml?haus", "Zum Haus am See");
  TBookSetXSLTDocuments documents(*set);
  SetXSLTBookSet(&documents);

  TStringList hits;
  // Hits name a document by book key and site id, without file name or query. BuildHierarchyTree
  // gets the query apart, and the expected link shows both coming back as kap1.xml?haus.
  hits.Add("mainbook/mainbook/" + std::to_string(siteIds[0]));
  hits.Add("mainbook/mainbook/" + std::to_string(siteIds[1]));
  auto source = set->BuildHierarchyTree(&hits, "haus");
  ASSERT_NE(source, nullptr);
  TQLXSLT xslt;
  std::string sheet = kOverview;
  // HEADING//DOCUMENT is 17 characters long. The shorter pattern also matches DOCUMENT nodes with
  // no HEADING above them, which suits this book's flat contents.
  sheet.replace(sheet.find("HEADING//DOCUMENT"), 17, "DOCUMENT");
  auto result = xslt.Transform(source.get(), vocDocument, QLXFromSource(sheet, vocStylesheet));
  ASSERT_NE(result, nullptr);
  const std::string text = QLXToSource(*result, vocDocument);
  EXPECT_NE(text.find("<HIT TYPE=\"leftwords\" VALUE=\"3\">weitem das alte</HIT>"
                      "<HIT>Haus</HIT><HIT TYPE=\"rightwords\" VALUE=\"4\">am See und gingen</HIT>"
                      "<HIT TYPE=\"note\" VALUE=\"6\">Zum Ha...</HIT>"
                      "<LINK REF=\"show.html?h=mainbook/mainbook/kap1.xml?haus\"/>"),
            std::string::npos)
      << text;
  // No hit in the second document: its first text stands in.
  EXPECT_NE(text.find("<P>Nichts davon.</P><HIT>Nichts davon.</HIT>"), std::string::npos) << text;

  // These pointers are process-wide and some lead to objects of this test, so they are cleared
  // before the locals go and a later test starts without them.
  SetXSLTBookSet(nullptr);
  SetXSLTKeyHits(nullptr);
  SetQLXHitMarkingFactory(nullptr);
  SetQLXHitServices(nullptr);
  SetQLXSynonymsFactory(nullptr);
  GlobalTools = nullptr;
  ProgramDir.clear();
}

}  // namespace
