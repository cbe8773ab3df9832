/*
 * Checks the texts that field elements get when a document is laid out: row numbers, macros, file
 * facts and version facts. A test builds its fields in a small page, sets what the fake browser or
 * the layout should supply, then runs the passes, during which the layout writes each result into
 * the Text of the field's node. Expectations therefore read the nodes after the passes, and some
 * also look at the texts drawn on the canvas. The page macros are also run through the print
 * entry, because they have a value only there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "core/datetime.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/system.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/test_support.h"
#include "tablepanel_fake.h"

// ROWNR, MACRO, FILEINFO and VERSINFO laid out in a pane on the fixed-metrics canvas.

namespace {

using quilltest::Element;
using quilltest::Text;
using Attrs = std::initializer_list<std::pair<uint16_t, const char*>>;

// One centre pane with everything needed to lay it out. Fields have to be added and the browser
// filled before Show; a second Show works the texts out again from the values of that moment.
class FieldPage {
 public:
  FieldPage() : layout(browser) {
    layout.TablePanels = &panels;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    data->Height = 500;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
  // A paragraph holding one field element.
  tQLXDomNode* Field(uint16_t code, Attrs attrs) { return Element(Element(pane, QLX_P), code, attrs); }
  // Init, measure and draw; the texts drawn on the pane's canvas.
  std::vector<std::string> Show() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, false);
    // Only the draw pass is of interest, so earlier calls are dropped.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 400, false);
    std::vector<std::string> texts;
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0) {
        // Takes what lies between the first and the last quote, so a text that holds a quote
        // itself stays whole. For "text 24,16 'word'" the result is "word".
        const size_t open = call.find('\'');
        texts.push_back(call.substr(open + 1, call.rfind('\'') - open - 1));
      }
    return texts;
  }

  // The layout is built on the browser and points to the panels, so both are declared before it,
  // which means they are created first and destroyed last.
  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

// A table with a TRFIXED header, then TR rows, each row's only cell holding one ROWNR per
// kind: decimal, letter, Roman, letter in lower case.
struct RowNumbers {
  // Row -1 is the TRFIXED header. It gets the same fields as the others, so a header that was
  // counted would shift the numbers of all rows after it. The letter case applies to the fourth
  // field only.
  explicit RowNumbers(FieldPage& page, int rows, const char* letterCase = "lower") {
    tQLXDomNode* table = Element(page.pane, QLX_TABLE);
    for (int r = -1; r < rows; ++r) {
      tQLXDomNode* cell = Element(Element(table, r < 0 ? QLX_TRFIXED : QLX_TR), QLX_TD);
      std::vector<tQLXDomNode*> fields = {
          Element(cell, QLX_ROWNR), Element(cell, QLX_ROWNR, {{QLXA_TYPE, "alpha"}}),
          Element(cell, QLX_ROWNR, {{QLXA_TYPE, "roman"}}),
          Element(cell, QLX_ROWNR, {{QLXA_TYPE, "alpha"}, {QLXA_CASE, letterCase}})};
      // The header's fields are left out, so index 0 is the first TR row.
      if (r >= 0) numbers.push_back(fields);
    }
  }
  // The texts are filled in by the layout, so this is of use only after Show.
  std::vector<std::string> Row(size_t r) const {
    std::vector<std::string> texts;
    for (const tQLXDomNode* field : numbers[r]) texts.push_back(field->Text);
    return texts;
  }
  // The nodes belong to the page's tree; the page has to outlive this table.
  std::vector<std::vector<tQLXDomNode*>> numbers;
};

using Texts = std::vector<std::string>;

TEST(FieldElements, RowNumbersCountTheTableRowsInEachKind) {
  FieldPage page;
  RowNumbers table(page, 30);
  page.Show();
  // The header row does not count; the Roman form shows n, the others n + 1.
  EXPECT_EQ(table.Row(0), (Texts{"1", "A", "0", "a"}));
  // The counter is 1 in the second row: the decimal form adds one and gives 2, the letter is "A"
  // moved on by one, and the Roman form shows the bare 1.
  EXPECT_EQ(table.Row(1), (Texts{"2", "B", "I", "b"}));
  EXPECT_EQ(table.Row(2), (Texts{"3", "C", "II", "c"}));
  EXPECT_EQ(table.Row(4), (Texts{"5", "E", "IV", "e"}));
  // Past "Z" the letters go on with the characters after it, which have no lower case.
  EXPECT_EQ(table.Row(25), (Texts{"26", "Z", "XXV", "z"}));
  // "A" is 65, so a counter of 26 gives 91, the character "[".
  EXPECT_EQ(table.Row(26), (Texts{"27", "[", "XXVI", "["}));
  EXPECT_EQ(table.Row(27), (Texts{"28", "\\", "XXVII", "\\"}));
}

TEST(FieldElements, RowNumbersOfAResultListCountFromItsFirstResult) {
  // The offset is added to the row's counter. With offset 20 the first row shows 21, the letter 65
  // + 20 = 85 or "U", and the Roman 20. The last three cases sit around 3999, where the Roman form
  // gives way to digits; as it lags one behind, that happens when the decimal form reads 4001.
  struct Case {
    int32_t offset;
    Texts first;
  } cases[] = {
      {20, {"21", "U", "XX", "u"}},
      {3998, {"3999", "\xDF", "MMMCMXCVIII", "\xDF"}},  // 65 + 3998 = 0xFDF: 0xDF in 8 bits
      {3999, {"4000", "\xE0", "MMMCMXCIX", "\xE0"}},
      {4000, {"4001", "\xE1", "4000", "\xE1"}},  // no Roman form above 3999
  };
  for (const Case& c : cases) {
    FieldPage page;
    // Must be set before Show, as the numbers are worked out during the passes.
    page.browser.resultOffset = c.offset;
    RowNumbers table(page, 1);
    page.Show();
    EXPECT_EQ(table.Row(0), c.first) << c.offset;
  }
}

TEST(FieldElements, LetterCaseIsLowerOnlyForTheExactWord) {
  // Other capitals or a leading blank make the word unknown, and the letter stays a capital.
  for (const char* word : {"LOWER", "Lower", " lower"}) {
    FieldPage page;
    RowNumbers table(page, 2, word);
    page.Show();
    EXPECT_EQ(table.Row(1)[3], "B") << word;
  }
}

TEST(FieldElements, ARowNumberOutsideATableTakesWhatTheLastTableLeft) {
  FieldPage page;
  // This field comes ahead of the table in the document, so no row has been counted when it is
  // reached.
  tQLXDomNode* before = page.Field(QLX_ROWNR, {});
  RowNumbers table(page, 4);
  tQLXDomNode* after = page.Field(QLX_ROWNR, {});
  page.Show();
  EXPECT_EQ(before->Text, "1");  // the counter starts at 0
  EXPECT_EQ(after->Text, "4");   // 4 rows leave 3
}

TEST(FieldElements, MacrosShowDateTimeTitleAndSearchText) {
  FieldPage page;
  tQLXDomNode* date = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "date"}});
  tQLXDomNode* time = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "time"}});
  tQLXDomNode* pageNumber = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "page"}});
  tQLXDomNode* pageTotal = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "numpages"}});
  tQLXDomNode* title = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "toctitle"}});
  tQLXDomNode* search = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "searchtext"}});
  // Function names are matched with their case, so "Date" is unknown. The old text set on the node
  // shows that an unknown function empties the field instead of leaving it alone.
  tQLXDomNode* unknown = page.Field(QLX_MACRO, {{QLXA_FUNCTION, "Date"}});
  unknown->Text = "old text";
  page.layout.SetTocTitle("<B>Kapitel</B> 3: Garten");
  page.browser.searchTermList = {"haus", "see"};

  // The clock is read on both sides of the layout, because a minute or a day may end in between;
  // either reading is accepted.
  const std::tm before = LocalTimeNow();
  const Texts drawn = page.Show();
  const std::tm after = LocalTimeNow();

  EXPECT_TRUE(date->Text == ShortDateText(before) || date->Text == ShortDateText(after)) << date->Text;
  EXPECT_TRUE(time->Text == TimeText(before, false) || time->Text == TimeText(after, false)) << time->Text;
  ASSERT_EQ(time->Text.size(), 5u);
  EXPECT_EQ(time->Text[2], ':');
  // Page numbers exist only on paper.
  EXPECT_EQ(pageNumber->Text, "");
  EXPECT_EQ(pageTotal->Text, "");
  EXPECT_EQ(title->Text, "Kapitel 3: Garten");
  // Every term ends with a line break; the carriage returns became blanks.
  EXPECT_EQ(search->Text, "haus \nsee \n");
  EXPECT_EQ(unknown->Text, "");
  for (const std::string& text : {date->Text, time->Text})
    EXPECT_NE(std::find(drawn.begin(), drawn.end(), text), drawn.end()) << text;
  // Only the start is compared, so the check holds whether the title is drawn in one call or in
  // several.
  EXPECT_TRUE(std::any_of(drawn.begin(), drawn.end(), [](const std::string& t) { return t.rfind("Kapitel", 0) == 0; }));

  // No terms: an empty text.
  page.browser.searchTermList.clear();
  // The same nodes are laid out again, and the search text of the first run must not linger.
  page.Show();
  EXPECT_EQ(search->Text, "");
}

TEST(FieldElements, ContentsTitlesLoseTheirTagsOnlyWhenATagOpensBeforeAClosingOne) {
  // The second case opens with a tag and has a closing one later, so both are removed. In the last
  // case the same rule applies, and "<I" without its end is cut off together with the rest of the
  // string, leaving the blank before it.
  struct Case {
    const char* given;
    const char* shown;
  } cases[] = {
      {"Kapitel 3", "Kapitel 3"},
      {"<B>Kapitel</B> 3", "Kapitel 3"},
      {"a </B> <I>b", "a </B> <I>b"},  // a closing tag comes first: kept as it is
      {"Kapitel <I>drei", "Kapitel <I>drei"},  // no closing tag at all: kept as it is
      {"<B>Kapitel</B> <I", "Kapitel "},  // an unclosed tag runs to the end
  };
  // One page serves all cases, since each call replaces the title and no layout pass is needed to
  // read it.
  FieldPage page;
  for (const Case& c : cases) {
    page.layout.SetTocTitle(c.given);
    EXPECT_EQ(page.layout.TocTitle, c.shown) << c.given;
  }
}

TEST(FieldElements, PageMacrosOnPaperCountOnAcrossTheChunksOfAResultList) {
  struct Case {
    // With an offset above 0 the number shown is offset + page - 1, so 7 and 2 give 8. Offset 0
    // leaves the engine's own page, 2. The total is the larger of the counted and the engine's: 12
    // against 5 gives 12, 4 against 5 gives 5.
    int32_t offset, counted, page, total;
    const char* number;
    const char* pages;
  } cases[] = {
      {0, 0, 2, 5, "2", "5"},
      {1, 12, 2, 5, "2", "12"},  // the first chunk of a run: the counted total
      {7, 12, 2, 5, "8", "12"},  // six pages printed before
      {7, 4, 2, 5, "8", "5"},    // the total is at least the engine's
  };
  for (const Case& c : cases) {
    quilltest::FakeBrowser browser;
    TQLBrowserLayout layout(browser);
    layout.JobPageOffset = c.offset;
    layout.JobPageCount = c.counted;
    quilltest::FixedCanvas canvas;
    quilltest::FakePrinter printer;
    printer.pageNumber = c.page;
    printer.pageTotal = c.total;
    tQLXDomNode root;
    tQLXDomNode* node = root.AddChild(nkElement, QLX_PANECENTER);
    tQLXDomNode* number = Element(Element(node, QLX_P), QLX_MACRO, {{QLXA_FUNCTION, "page"}});
    tQLXDomNode* pages = Element(Element(node, QLX_P), QLX_MACRO, {{QLXA_FUNCTION, "numpages"}});
    for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
      tPATTRsize state;
      layout.PrintNodes(canvas, nullptr, node, printer, state, init, calc);
    }
    EXPECT_EQ(number->Text, c.number) << c.offset << "/" << c.counted;
    EXPECT_EQ(pages->Text, c.pages) << c.offset << "/" << c.counted;
    // Two fields, one text each, and only from the draw pass. The page number stands first in the
    // document and so comes first among the calls.
    ASSERT_EQ(printer.Calls.size(), 2u);
    EXPECT_NE(printer.Calls[0].find("'" + std::string(c.number) + "'"), std::string::npos) << printer.Calls[0];
  }
}

TEST(FieldElements, FileFactsOnlyOfTheBooksFilesElseOfTheProgram) {
  const std::string folder = quilltest::SubFolder("book");
  // The file is written in a block of its own, so the stream is closed and all ten bytes are on
  // disk before the size is asked for.
  const std::string native = folder + "a.qlx";
  { std::ofstream(native, std::ios::binary) << "0123456789"; }
  const std::string file = plat::FromNativePath(native);
  const std::string program = plat::FromNativePath(plat::ProgramFile());
  // Cuts after the last separator of either kind. If there were none, npos + 1 would be 0 and the
  // whole string would remain.
  const std::string programName = program.substr(program.find_last_of("/\\") + 1);
  // The book's folder as the reader writes folders: backslashes, one at the end.
  std::string bookPath = plat::FromNativePath(folder);
  std::replace(bookPath.begin(), bookPath.end(), '/', '\\');
  ASSERT_EQ(bookPath.back(), '\\');

  FieldPage page;
  // Source names are looked up in this map. "../../a.qlx" ends in the same name but is no key of
  // it, so it does not reach the book's file.
  page.browser.bookFiles["a.qlx"] = file;
  struct Case {
    const char* source;
    const char* type;
    std::string text;
  } cases[] = {
      {"a.qlx", "name", "a.qlx"},
      {"a.qlx", "size", "10"},
      {"a.qlx", "path", bookPath},
      {"a.qlx", "kind", ""},
      // Any other name, a path outside the book included, describes the program.
      {"", "name", programName},
      {"/etc/hostname", "name", programName},
      {"../../a.qlx", "name", programName},
  };
  // All fields are added first and shown together; the node at index i belongs to case i.
  std::vector<tQLXDomNode*> nodes;
  for (const Case& c : cases) nodes.push_back(page.Field(QLX_FILEINFO, {{QLXA_SRC, c.source}, {QLXA_TYPE, c.type}}));
  page.Show();
  for (size_t i = 0; i < nodes.size(); ++i)
    EXPECT_EQ(nodes[i]->Text, cases[i].text) << cases[i].source << " " << cases[i].type;
}

TEST(FieldElements, VersionFactsComeFromPlaceholdersOrTheProgramsVersionBlock) {
  std::string fileVersion;
  ASSERT_TRUE(plat::OwnVersionValue("FileVersion", fileVersion));
  FieldPage page;
  // The key includes the exclamation marks, just as the type attribute is written.
  page.browser.placeholders["!info.projecttitle!"] = "Gartenbuch";
  page.browser.bookFiles["a.qlx"] = "/nowhere/a.qlx";
  tQLXDomNode* title = page.Field(QLX_VERSINFO, {{QLXA_TYPE, "!info.projecttitle!"}});
  // The source is not one of the book's files, so the answer comes from the program, as with the
  // file facts.
  tQLXDomNode* own = page.Field(QLX_VERSINFO, {{QLXA_SRC, "/etc/hostname"}, {QLXA_TYPE, "FileVersion"}});
  tQLXDomNode* book = page.Field(QLX_VERSINFO, {{QLXA_SRC, "a.qlx"}, {QLXA_TYPE, "FileVersion"}});
  tQLXDomNode* missing = page.Field(QLX_VERSINFO, {{QLXA_TYPE, "NoSuchValue"}});
  const Texts drawn = page.Show();
  EXPECT_EQ(title->Text, "Gartenbuch");
  EXPECT_EQ(own->Text, fileVersion);
  // Guards the comparison above, which would also hold if both versions were empty, and sets the
  // program's answer apart from the empty one for a book file.
  EXPECT_FALSE(fileVersion.empty());
  EXPECT_EQ(book->Text, "");  // a book file has no version block
  EXPECT_EQ(missing->Text, "");
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "Gartenbuch"), drawn.end());
}

}  // namespace
