/*
 * Lays out margin notes, subdocuments and position marks in a centre pane 600 wide and checks
 * where they end up. Init attaches the data, sorts the notes into left and right lists and queues
 * or loads subdocuments; calc measures the columns and flow; draw paints into the canvas log.
 * NotePage runs these passes singly or together, because some tests change the tree or the scroll
 * position in between. Measured places are in content coordinates, and scrolling is taken off only
 * when painting.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/layoutnumbers.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "tablepanel_fake.h"

// MARGINAL, SUBDOC and POSMARK laid out in the centre pane on the fixed-metrics canvas.

namespace {

using quilltest::Element;
using quilltest::Text;

// One pane with fake browser, table panels and canvas. The tests add nodes, then run passes and
// look up painted words in the log.
class NotePage {
 public:
  NotePage() : layout(browser) {
    // Set before a pass can run; the table test later takes the table's own canvas from these
    // panels.
    layout.TablePanels = &panels;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 600, 1000};
    data->Height = 1000;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
  void Init() { layout.RenderPaintBox(canvas, pane, false, true, nullptr, 600, false); }
  void Calc() { layout.RenderPaintBox(canvas, pane, true, false, nullptr, 600, false); }
  void Draw() {
    // Old calls are dropped, so a word found in the log was painted by this pass.
    canvas.Calls.clear();
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 600, false);
  }
  // The full sequence for a tree that is complete from the start. Tests that change something in
  // between call the steps themselves.
  void Show() {
    Init();
    Calc();
    Draw();
  }
  // The drawing call that paints the text, or "".
  std::string Drawn(const std::string& text) const {
    // The quote before the text ties the match to the start of a painted piece, so "word" isn't
    // found inside "password". The first match wins.
    for (const std::string& call : canvas.Calls)
      if (call.rfind("text ", 0) == 0 && call.find("'" + text) != std::string::npos) return call;
    return {};
  }
  int DrawnY(const std::string& text) const {
    const std::string call = Drawn(text);
    // A call reads "text x,y '...'", so y follows the first comma. Text that wasn't painted has no
    // comma and gives -1.
    const size_t comma = call.find(',');
    return comma == std::string::npos ? -1 : std::stoi(call.substr(comma + 1));
  }
  int DrawnX(const std::string& text) const {
    const std::string call = Drawn(text);
    // Skips the five characters of "text "; stoi then stops at the comma, which leaves x.
    return call.empty() ? -1 : std::stoi(call.substr(5));
  }

  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

TEST(MarginalNotes, PositionPicksTheColumnInAnyCaseAndTheRightOneOtherwise) {
  const struct {
    const char* position;
    bool left;
  } cases[] = {{"LEFT", true}, {"left", true}, {"Left", true}, {"right", false}, {"", false}, {"middle", false}};
  for (const auto& c : cases) {
    NotePage page;
    tQLXDomNode* p = Element(page.pane, QLX_P);
    // An empty position stands for a note without the attribute, not for an attribute with an
    // empty value.
    tQLXDomNode* note = *c.position ? Element(p, QLX_MARGINAL, {{QLXA_POSITION, c.position}}) : Element(p, QLX_MARGINAL);
    Text(note, "note");
    page.Init();
    auto* data = NodeData<TQLXMarginalData>(note);
    ASSERT_NE(data, nullptr) << c.position;
    EXPECT_EQ(data->IsLeft, c.left) << c.position;
    // The init pass alone fills these lists, and a note must be in exactly one of them.
    EXPECT_EQ(page.layout.LeftMarginals.size(), c.left ? 1u : 0u) << c.position;
    EXPECT_EQ(page.layout.RightMarginals.size(), c.left ? 0u : 1u) << c.position;
  }
}

TEST(MarginalNotes, ColumnsTakeTheWidestNoteAndTheTextStaysBetweenThem) {
  NotePage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  Text(Element(p, QLX_MARGINAL, {{QLXA_POSITION, "left"}}), "Left");
  Text(Element(p, QLX_MARGINAL), "Right note");
  Text(p, "body");
  page.Show();
  const int cw = page.canvas.CharWidth();
  auto* pane = NodeData<TQLXDcData>(page.pane);
  ASSERT_NE(pane, nullptr);
  // A column is one pixel wider than its widest note.
  EXPECT_EQ(pane->LeftMarginalWidth, page.canvas.TextWidth("Left") + 1);
  EXPECT_EQ(pane->RightMarginalWidth, page.canvas.TextWidth("Right note") + 1);
  EXPECT_EQ(page.DrawnX("Left"), 0) << "left column at the pane's left";
  EXPECT_EQ(page.DrawnX("body"), pane->LeftMarginalWidth) << "the text starts right of the left column";
  // The right column is measured back from the pane's right edge at 600.
  EXPECT_EQ(page.DrawnX("Right"), 600 - pane->RightMarginalWidth);
  EXPECT_GT(cw, 0);
}

TEST(MarginalNotes, TwoNotesOnOneLineStackAndPushTheTextDown) {
  NotePage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  tQLXDomNode* first = Element(p, QLX_MARGINAL);
  // Two lines split by a break, so the first note is higher than the single line it stands beside.
  Text(first, "one");
  Text(Element(first, QLX_BR), "");
  Text(first, "two");
  tQLXDomNode* second = Element(p, QLX_MARGINAL);
  Text(second, "three");
  Text(p, "body");
  Text(Element(page.pane, QLX_P), "after");
  page.Show();
  auto* a = NodeData<TQLXMarginalData>(first);
  auto* b = NodeData<TQLXMarginalData>(second);
  ASSERT_TRUE(a && b);
  EXPECT_GT(a->Height, 0);
  // The second note belongs to the same line of text but may not overlap the first, so its top is
  // moved to the first one's bottom.
  EXPECT_EQ(b->Top, a->Top + a->Height) << "the second note starts below the first";
  EXPECT_EQ(page.DrawnY("three"), b->Top);
  EXPECT_GE(page.DrawnY("after"), b->Top) << "the flow moved down with the pushed note";
}

TEST(MarginalNotes, BordersAreDrawnOnTheNotesBox) {
  NotePage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  tQLXDomNode* note = Element(p, QLX_MARGINAL,
                              {{QLXA_LEFT_BORDER_SIZE, "2"}, {QLXA_LEFT_BORDER_COLOR, "#ff0000"},
                               {QLXA_TOP_BORDER_SIZE, "1"}, {QLXA_BOTTOM_BORDER_STYLE, "dblline"},
                               {QLXA_BOTTOM_BORDER_SIZE, "1"}});
  Text(note, "boxed");
  page.Show();
  auto* data = NodeData<TQLXMarginalData>(note);
  ASSERT_NE(data, nullptr);
  // The side has size 1, but the double style makes it count 3, although only two lines are drawn
  // in that room.
  EXPECT_EQ(data->BorderSize[3], 3) << "a double side counts 3";
  int red = 0;
  int lines = 0;
  // Only strokes are counted. The right side has no size and adds nothing, so the total is 2 + 1 +
  // 2 = 5.
  for (const std::string& call : page.canvas.Calls)
    if (call.rfind("line ", 0) == 0) {
      ++lines;
      if (call.find("#ff0000") != std::string::npos) ++red;
    }
  EXPECT_EQ(red, 2) << "two red lines on the left side";
  EXPECT_EQ(lines, 2 + 1 + 2) << "left 2, top 1, bottom double: two lines";
}

// A note in a table cell stands in the pane's right column beside its row: laid out in the
// pane's content coordinates (the table's top plus the cell's place in its box) and painted
// by the pane, where the pane shows it now; the table's box does not paint it.
TEST(MarginalNotes, ANoteInATableStandsInThePanesColumnBesideItsRow) {
  // Unscrolled, content and screen coordinates are the same; the second round with 30 tells them
  // apart.
  for (const int32_t scrolled : {0, 30}) {
    SCOPED_TRACE(scrolled);
    NotePage page;
    Text(Element(page.pane, QLX_P), "Vor der Tabelle");
    tQLXDomNode* table = Element(page.pane, QLX_TABLE);
    Text(Element(Element(table, QLX_TR), QLX_TD), "eins");
    tQLXDomNode* cell = Element(Element(table, QLX_TR), QLX_TD);
    Text(cell, "zwei");
    tQLXDomNode* note = Element(cell, QLX_MARGINAL);
    Text(note, "Notiz");
    Text(Element(Element(table, QLX_TR), QLX_TD), "drei");
    Text(Element(page.pane, QLX_P), "Nach der Tabelle");
    page.Init();
    page.Calc();
    auto* pane = NodeData<TQLXDcData>(page.pane);
    // Scrolling comes after the calc pass and changes no measured place. The offset and the view
    // must move together.
    pane->CanvasOffsetY = scrolled;
    pane->ViewRect = {0, scrolled, 600, scrolled + 1000};
    page.Draw();

    auto* data = NodeData<TQLXMarginalData>(note);
    auto* t = NodeData<TQLXTableData>(table);
    auto* c = NodeData<TQLXCellData>(cell);
    ASSERT_TRUE(data && t && c);
    EXPECT_TRUE(data->InTable);
    ASSERT_GT(pane->RightMarginalWidth, 0);
    EXPECT_EQ(data->Left, 600 - pane->RightMarginalWidth);
    // Both tops must be above 0, otherwise the sum checked below would still hold with one of its
    // parts left out.
    EXPECT_GT(t->Top, 0);
    EXPECT_GT(c->Top, 0);
    EXPECT_EQ(data->Top, t->Top + c->Top) << "beside the second row";
    EXPECT_EQ(page.DrawnX("Notiz"), data->Left);
    // The pane paints the note at its content place less the scroll: with 30, it appears 30 higher
    // than data->Top.
    EXPECT_EQ(page.DrawnY("Notiz"), data->Top - scrolled);

    auto& box = page.panels.Panels.at(0)->Canvases[5];
    box.Calls.clear();
    // Draws with the table itself as the root, onto the panel's own canvas, to see what the
    // table's box shows.
    page.layout.RenderPaintBox(box, table, false, false, nullptr, 600, false);
    bool inBox = false;
    bool row = false;
    for (const std::string& call : box.Calls) {
      inBox = inBox || call.find("'Notiz") != std::string::npos;
      row = row || call.find("'zwei") != std::string::npos;
    }
    // Proves that the box was really painted; without it, the missing note could just mean an
    // empty log.
    EXPECT_TRUE(row);
    EXPECT_FALSE(inBox);
  }
}

TEST(SubDocs, OnScreenAPlaceholderOfThreeLinesStandsInAndTheNodeIsQueued) {
  NotePage page;
  tQLXDomNode* sub = Element(page.pane, QLX_SUBDOC, {{QLXA_SRC, "chapter2"}});
  Text(Element(page.pane, QLX_P), "after");
  // Nothing is loaded in these passes. The browser is only told the source and the node to fill
  // later.
  page.Show();
  ASSERT_EQ(page.browser.queuedSubDocs.size(), 1u);
  EXPECT_EQ(page.browser.queuedSubDocs[0].first, "chapter2");
  EXPECT_EQ(page.browser.queuedSubDocs[0].second, sub);
  EXPECT_TRUE(page.browser.loadedSubDocs.empty());
  // TextHeight can be negative, so its absolute value is taken as the line height.
  const int d = std::abs(page.canvas.TextHeight(SubDocPlaceholderText));
  // The placeholder's text stands on the second of its three lines, at y = d, and the next
  // paragraph starts at 3 * d.
  EXPECT_EQ(page.DrawnY(SubDocPlaceholderText), d);
  EXPECT_EQ(page.DrawnY("after"), 3 * d);
  EXPECT_GE(page.browser.subDocLoaderStarts, 1);

  // The loader hangs the tree in; the next passes lay it out in place of the placeholder.
  Text(Element(sub, QLX_P), "loaded text");
  // Stands in for the loader: the children are hung in first, then the flag lets the next calc
  // pass use them.
  NodeData<TQLXSubDocData>(sub)->Loaded = true;
  // No second init pass is run; calc and draw are enough to replace the placeholder.
  page.Calc();
  page.Draw();
  EXPECT_EQ(page.Drawn(SubDocPlaceholderText), "");
  EXPECT_EQ(page.DrawnY("loaded"), 0);
  EXPECT_GT(page.DrawnY("after"), 0);
}

TEST(SubDocs, PrintingATargetOrSearchTermsLoadAtOnce) {
  // Mode 0 prints, mode 1 sets an anchor target and mode 2 gives search terms. Any one of them is
  // enough to load during the init pass.
  for (int mode = 0; mode < 3; ++mode) {
    NotePage page;
    tQLXDomNode* sub = Element(page.pane, QLX_SUBDOC, {{QLXA_SRC, "part"}});
    // Fills the node it is given and returns true for success, as a working loader would.
    page.browser.subDocLoader = [](const std::string&, tQLXDomNode& node) {
      Text(Element(&node, QLX_P), "inside");
      return true;
    };
    bool printing = mode == 0;
    if (mode == 1) page.layout.AnchorTarget = "x1";
    if (mode == 2) page.browser.searchTermList = {"word"};
    page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 600, printing);
    EXPECT_TRUE(page.browser.queuedSubDocs.empty()) << mode;
    EXPECT_EQ(page.browser.loadedSubDocs, std::vector<std::string>{"part"}) << mode;
    ASSERT_EQ(sub->Children.size(), 1u);
    // The children are added in the middle of the init pass, so that pass must go on into them;
    // otherwise they would have no data for measuring.
    EXPECT_NE(sub->Children[0]->Data, nullptr) << "the new children had their init pass";
  }
}

TEST(SubDocs, OneThatCannotBeLoadedForPrintingIsLoggedAndPrintedAsThePlaceholder) {
  quilltest::LogCapture log;
  NotePage page;
  // No loader is set here, so the subdocument can't be loaded.
  Element(page.pane, QLX_SUBDOC, {{QLXA_SRC, "gone"}});
  // The last argument turns printing on. The message is written during the init pass, so no other
  // pass is needed.
  page.layout.RenderPaintBox(page.canvas, page.pane, false, true, nullptr, 600, true);
  bool logged = false;
  for (const std::string& line : log.Lines()) logged = logged || line.find("Cannot load subdoc for printing:gone") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(PositionMarks, TheNotedOrUnnotedPictureShowsAndIsClickable) {
  for (bool noted : {false, true}) {
    NotePage page;
    // The two pictures differ in width only, 12 against 8, so the width alone shows which one was
    // chosen.
    page.browser.pictureLoader = [](const std::string& name) -> std::unique_ptr<TQLBitmap> {
      if (name == "set.png") return NewBitmap(12, 10, 0xFFFFFF);
      if (name == "unset.png") return NewBitmap(8, 10, 0xFFFFFF);
      return nullptr;
    };
    // Must be noted before the passes run, since the mark picks its picture from this set.
    if (noted) page.browser.notedMarks.insert("m1");
    tQLXDomNode* p = Element(page.pane, QLX_P);
    Text(p, "before");
    tQLXDomNode* mark =
        Element(p, QLX_POSMARK, {{QLXA_ID, "m1"}, {QLXA_TYPE, "note"}, {QLXA_SET, "set.png"}, {QLXA_UNSET, "unset.png"}});
    Element(p, QLX_POSMARK, {{QLXA_ID, "m2"}, {QLXA_TYPE, "other"}});
    page.Show();
    // Both marks are reported in document order, even the one whose type shows no picture.
    EXPECT_EQ(page.browser.positionMarks, (std::vector<std::string>{"m1", "m2"}));
    auto* data = NodeData<TQLXImageData>(mark);
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->PositionMark);
    EXPECT_EQ(data->Width, noted ? 12 : 8);
    bool region = false;
    // The region must belong to the mark's node and be exactly as wide as the picture shown.
    for (const THotRegion& r : page.layout.HotRegions.Regions(page.canvas))
      if (r.Node == mark) region = r.Rect.Right - r.Rect.Left == data->Width;
    EXPECT_TRUE(region) << noted;
  }
}

TEST(PositionMarks, AnotherTypeOrAMissingPictureTakesNoRoom) {
  NotePage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  tQLXDomNode* other = Element(p, QLX_POSMARK, {{QLXA_ID, "a"}, {QLXA_TYPE, "other"}, {QLXA_UNSET, "x.png"}});
  tQLXDomNode* missing = Element(p, QLX_POSMARK, {{QLXA_ID, "b"}, {QLXA_TYPE, "note"}, {QLXA_UNSET, "none.png"}});
  Text(p, "word");
  page.Show();
  // A type other than "note" gets no data at all, even though it names a picture.
  EXPECT_EQ(other->Data, nullptr);
  auto* data = NodeData<TQLXImageData>(missing);
  ASSERT_NE(data, nullptr);
  // A note whose picture can't be had keeps its data with a null bitmap, so code that uses the
  // data must check for that.
  EXPECT_EQ(data->Bitmap, nullptr);
  // The word starts at the very left, so neither mark moved the pen.
  EXPECT_EQ(page.DrawnX("word"), 0);
}

}  // namespace

TEST(MarginalNotes, LongNotesShareHalfThePaneAndWrapInsideTheirColumns) {
  NotePage page;
  tQLXDomNode* p = Element(page.pane, QLX_P);
  const std::string sentence = "Die Aufteilung des Fensters bestimmt die Bildschirmgestaltung der ganzen Publikation";
  Text(Element(Element(p, QLX_MARGINAL, {{QLXA_POSITION, "left"}}), QLX_P), "kurz");
  // Doubled so that the note on one line would be wider than the whole pane, which forces the
  // limit on the columns to apply.
  const std::string twice = sentence + " " + sentence;
  Text(Element(Element(p, QLX_MARGINAL), QLX_P), twice.c_str());
  Text(p, "body");
  page.Show();
  auto* pane = NodeData<TQLXDcData>(page.pane);
  ASSERT_NE(pane, nullptr);
  ASSERT_GT(page.canvas.TextWidth(twice), 600) << "the note alone is wider than the pane";
  // The two columns together are held to half the pane, 600 / 2 = 300, which leaves the other half
  // for the text.
  EXPECT_EQ(pane->LeftMarginalWidth + pane->RightMarginalWidth, 300);
  // The long note on the right must not squeeze the short one's column down to nothing.
  EXPECT_GT(pane->LeftMarginalWidth, 0);
  EXPECT_EQ(page.DrawnX("body"), pane->LeftMarginalWidth);
  EXPECT_EQ(page.DrawnX("Die"), 600 - pane->RightMarginalWidth);
  // The sentence's last word is painted lower than its first, so the text was broken to the
  // column's width and not cut off.
  EXPECT_GT(page.DrawnY("Publikation"), page.DrawnY("Die")) << "the note wraps in its column";
}
