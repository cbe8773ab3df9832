#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "platform/stringlist.h"
#include "renderer/browserlayout.h"
#include "renderer/tablegrid.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "tablepanel_fake.h"

// Long tables laid out in two steps: the first rows with the page, the rest after the
// first paint (LayoutDeferredTable), on the fixed-metrics canvas.

namespace {

using quilltest::Element;
using quilltest::Text;
using Attrs = std::initializer_list<std::pair<uint16_t, const char*>>;

class DeferPage {
 public:
  DeferPage() : layout(browser) {
    layout.TablePanels = &panels;
    layout.DynTableAfterRow = 50;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 400, 1000};
    data->Height = 500;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
  // A table of rows rows in all: with header, the first is a TRFIXED row; every row has
  // a ROWNR and a text in its first cell, and a second cell.
  tQLXDomNode* Table(tQLXDomNode* parent, int rows, bool header, Attrs attrs = {}) {
    tQLXDomNode* table = Element(parent, QLX_TABLE, attrs);
    for (int r = 0; r < rows; ++r) {
      tQLXDomNode* row = Element(table, header && r == 0 ? QLX_TRFIXED : QLX_TR);
      tQLXDomNode* cell = Element(row, QLX_TD);
      Element(cell, QLX_ROWNR);
      Text(cell, (" row" + std::to_string(r)).c_str());
      Text(Element(row, QLX_TD), "x");
    }
    return table;
  }
  void Layout() {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 400, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 400, false);
  }
  static TQLXTableData& Data(tQLXDomNode* table) { return *NodeData<TQLXTableData>(table); }
  // Grid positions whose cell waits: not made yet (a row that waits has no places yet),
  // or marked Deferred.
  static int Waiting(tQLXDomNode* table) {
    int n = 0;
    for (const tCellArray& row : Data(table).Cells) {
      n += std::max(0, Data(table).ColCount - static_cast<int>(row.size()));
      for (const TQLXCellData* cell : row) n += !cell || cell->Deferred;
    }
    return n;
  }
  // The texts the table's centre region paints.
  std::vector<std::string> PaintCentre(tQLXDomNode* table) {
    auto& box = panels.Panels.back()->Canvases[5];
    box.Calls.clear();
    layout.RenderPaintBox(box, table, false, false, nullptr, 400, false);
    std::vector<std::string> texts;
    for (const std::string& call : box.Calls)
      if (call.rfind("text ", 0) == 0) {
        const size_t open = call.find('\'');
        texts.push_back(call.substr(open + 1, call.rfind('\'') - open - 1));
      }
    return texts;
  }

  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane;
};

bool Has(const std::vector<std::string>& texts, const std::string& text) {
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(DeferredTables, ALongTableShowsItsFirstRowsAndLaysOutTheRestInTheSecondStep) {
  DeferPage page;
  tQLXDomNode* table = page.Table(page.pane, 200, true);
  page.Layout();
  TQLXTableData& data = DeferPage::Data(table);
  EXPECT_EQ(data.RowCount, 50);
  EXPECT_EQ(data.SavedRowCount, 200);
  EXPECT_EQ(DeferPage::Waiting(table), 150 * 2);
  EXPECT_TRUE(data.Cells[50].empty());
  EXPECT_EQ(NodeData<TQLXCellData>(table->Children[50]->Children[0].get()), nullptr);
  EXPECT_TRUE(data.Cells[49][0]->Measured);
  ASSERT_EQ(page.layout.DynTables, std::vector<tQLXDomNode*>{table});
  EXPECT_EQ(page.panels.Panels.back()->Sizes.RowCount, 50);
  std::vector<std::string> painted = page.PaintCentre(table);
  EXPECT_TRUE(Has(painted, "row1"));
  EXPECT_FALSE(Has(painted, "row60"));

  // A measure pass before the second step lays out the first rows again, listed once.
  page.layout.RenderPaintBox(page.canvas, page.pane, true, false, nullptr, 400, false);
  EXPECT_EQ(data.RowCount, 50);
  EXPECT_EQ(page.layout.DynTables.size(), 1u);

  ASSERT_TRUE(page.layout.LayoutDeferredTable(*table));
  EXPECT_TRUE(data.DeferredStarted);
  EXPECT_EQ(data.RowCount, 200);
  EXPECT_EQ(DeferPage::Waiting(table), 0);
  for (const tCellArray& row : data.Cells)
    for (const TQLXCellData* cell : row) EXPECT_TRUE(cell->Measured);
  EXPECT_EQ(page.panels.Panels.back()->Sizes.RowCount, 200);
  EXPECT_GT(data.Cells[199][0]->Top, data.Cells[100][0]->Top);
  EXPECT_GT(data.Cells[100][0]->Height, 0);
  // Every row number counts its own row, also in the rows laid out later.
  EXPECT_EQ(data.Cells[1][0]->Node->Children[0]->Text, "1");
  EXPECT_EQ(data.Cells[120][0]->Node->Children[0]->Text, "120");
  EXPECT_EQ(data.Cells[199][0]->Node->Children[0]->Text, "199");

  // Taken up once: the second call does nothing and a measure pass lays out every row.
  EXPECT_FALSE(page.layout.LayoutDeferredTable(*table));
  page.layout.RenderPaintBox(page.canvas, page.pane, true, false, nullptr, 400, false);
  EXPECT_EQ(data.RowCount, 200);
  EXPECT_EQ(DeferPage::Waiting(table), 0);
  EXPECT_TRUE(Has(page.PaintCentre(table), "row60"));
  // A new init pass makes new table data, which waits again.
  page.layout.DynTables.clear();
  page.Layout();
  EXPECT_EQ(DeferPage::Data(table).RowCount, 50);
  EXPECT_EQ(page.layout.DynTables.size(), 1u);
}

TEST(DeferredTables, OnlyLongTablesWithFixedRegionsOnScreenWait) {
  struct Case {
    const char* name;
    int rows;
    bool header, nested, anchor;
    int32_t after;
    bool deferred;
  } cases[] = {
      {"200 rows with a header", 200, true, false, false, 50, true},
      {"40 rows", 40, true, false, false, 50, false},
      {"50 rows", 50, true, false, false, 50, false},
      {"no fixed rows or columns", 200, false, false, false, 50, false},
      {"inside a table cell", 200, true, true, false, 50, false},
      {"an anchor to jump to", 200, true, false, true, 50, false},
      {"DYNTABLEAFTERROW 0", 200, true, false, false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeferPage page;
    page.layout.DynTableAfterRow = c.after;
    page.layout.AnchorPending = c.anchor;
    tQLXDomNode* parent = page.pane;
    if (c.nested) parent = Element(Element(Element(page.pane, QLX_TABLE), QLX_TR), QLX_TD);
    tQLXDomNode* table = page.Table(parent, c.rows, c.header);
    page.Layout();
    TQLXTableData& data = DeferPage::Data(table);
    EXPECT_EQ(data.RowCount, c.deferred ? 50 : c.rows);
    EXPECT_EQ(DeferPage::Waiting(table) > 0, c.deferred);
    EXPECT_EQ(page.layout.DynTables.size(), c.deferred ? 1u : 0u);
    for (const tCellArray& row : data.Cells)
      for (const TQLXCellData* cell : row) {
        // Only the cells of rows that wait are not made yet.
        ASSERT_TRUE(cell || c.deferred);
        if (cell) EXPECT_EQ(cell->Measured, !c.deferred || cell->RowNumber <= 50);
      }
  }
}

TEST(DeferredTables, HitsInTheLaterRowsTakeTheirPlaceInDocumentOrder) {
  DeferPage page;
  tQLXDomNode* first = Element(Element(page.pane, QLX_P), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  tQLXDomNode* table = page.Table(page.pane, 120, true);
  tQLXDomNode* inTable = Element(table->Children[100]->Children[1].get(), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  tQLXDomNode* second = page.Table(page.pane, 120, true);
  tQLXDomNode* inSecond = Element(second->Children[90]->Children[1].get(), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  tQLXDomNode* last = Element(Element(page.pane, QLX_P), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
  page.Layout();
  auto records = [&] {
    std::vector<const tIDPos*> list;
    for (const auto& entry : page.layout.HitAnchors) list.push_back(entry.second);
    return list;
  };
  auto record = [](tQLXDomNode* node) -> const tIDPos* { return NodeData<tIDPos>(node); };
  EXPECT_EQ(records(), (std::vector<const tIDPos*>{record(first), record(last)}));
  EXPECT_EQ(record(inTable), nullptr);
  ASSERT_EQ(page.layout.DynTables.size(), 2u);
  for (tQLXDomNode* waiting : std::vector<tQLXDomNode*>(page.layout.DynTables))
    ASSERT_TRUE(page.layout.LayoutDeferredTable(*waiting));
  EXPECT_EQ(records(),
            (std::vector<const tIDPos*>{record(first), record(inTable), record(inSecond), record(last)}));
  EXPECT_EQ(page.layout.FirstHitName, page.layout.HitAnchors[0].first);
}

TEST(DeferredTables, FrozenBottomRowsThatWaitFormNoBandOfTheFirstRows) {
  DeferPage page;
  tQLXDomNode* table = page.Table(page.pane, 100, true);
  Text(Element(Element(table, QLX_TRFIXED), QLX_TD), "foot");
  page.Layout();
  TQLXTableData& data = DeferPage::Data(table);
  EXPECT_EQ(data.FixedBottomRows, 0);
  EXPECT_EQ(page.panels.Panels.back()->Sizes.BottomHeight, 0);
  ASSERT_TRUE(page.layout.LayoutDeferredTable(*table));
  EXPECT_EQ(data.FixedBottomRows, 1);
  EXPECT_GT(page.panels.Panels.back()->Sizes.BottomHeight, 0);
}

// Everything the page knows of a long table and around it, as text: the grid and each
// cell's box, colour and spans, the hits in order, the marginal notes, what the table's
// centre region paints at the top. Nodes are named by their place in the page.
std::string Shape(DeferPage& page, tQLXDomNode* table) {
  std::vector<tQLXDomNode*> nodes = page.root.Flatten();
  auto place = [&](const tQLXDomNode* node) {
    return std::to_string(std::find(nodes.begin(), nodes.end(), node) - nodes.begin());
  };
  const TQLXTableData& t = DeferPage::Data(table);
  std::string out = "rows " + std::to_string(t.RowCount) + " cols " + std::to_string(t.ColCount) + " fixed " +
                    std::to_string(t.FixedTopRows) + "/" + std::to_string(t.FixedBottomRows) + " height " +
                    std::to_string(t.TableHeight) + " widths";
  for (int32_t w : t.ColWidths) out += " " + std::to_string(w);
  out += "\n";
  for (size_t r = 0; r < t.Cells.size(); ++r) {
    out += "row " + std::to_string(r) + " of " + std::to_string(t.Cells[r].size()) + ":";
    for (const TQLXCellData* cell : t.Cells[r]) {
      if (!cell) {
        out += " -";
        continue;
      }
      out += " [" + place(cell->Node) + " " + std::to_string(cell->Left) + "," + std::to_string(cell->Top) + " " +
             std::to_string(cell->Width) + "x" + std::to_string(cell->Height) + " r" + std::to_string(cell->Region) +
             " bg" + std::to_string(cell->BackgroundColor) + " span" + std::to_string(cell->RowSpan) + "/" +
             std::to_string(cell->ColSpan) + " nr" + std::to_string(cell->RowNr) + (cell->Measured ? "" : " unmeasured") +
             (cell->Deferred ? " deferred" : "") + "]";
    }
    out += "\n";
  }
  // The hits of the rows that waited are named after those made before them, so by place.
  for (const auto& [name, record] : page.layout.HitAnchors) {
    const tQLXDomNode* node = nullptr;
    for (const tQLXDomNode* n : nodes)
      if (n->Data.get() == record) node = n;
    out += "hit at " + place(node) + " " + std::to_string(record->X) + "," + std::to_string(record->Y) + "\n";
  }
  for (const auto* column : {&page.layout.LeftMarginals, &page.layout.RightMarginals})
    for (const tQLXDomNode* note : *column) {
      const auto* data = NodeData<TQLXMarginalData>(note);
      out += "note " + place(note) + " " + std::to_string(data->Left) + "," + std::to_string(data->Top) + " " +
             std::to_string(data->Width) + "x" + std::to_string(data->Height) + "\n";
    }
  for (const std::string& text : page.PaintCentre(table)) out += "paints " + text + "\n";
  out += "row number after " + std::to_string(page.layout.RowNrCounter) + "\n";
  return out;
}

// The rows that wait are not looked at before the second step; once it ran, the page is
// the one a layout at once gives: a span from the first rows into the later ones, a later
// row with more cells than the first rows, colours changing per row, hits and marginal
// notes before, in and after the table. Laid out again, the cells that waited carry the
// data of the former layout until the second step replaces it; with other content among
// the rows the walks go through every child.
TEST(DeferredTables, WhatWaitedEndsAsALayoutAtOnceWouldHaveLeftIt) {
  struct Case {
    const char* name;
    bool between;  // text among the rows that wait
    int layouts;
  } cases[] = {
      {"rows only", false, 1},
      {"text among the later rows", true, 1},
      {"laid out again", false, 2},
      {"laid out again with text among the rows", true, 2},
  };
  auto build = [](DeferPage& page, bool between) {
    tQLXDomNode* before = Element(page.pane, QLX_P);
    Element(before, QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
    Text(before, "before");
    Text(Element(page.pane, QLX_MARGINAL, {{QLXA_POSITION, "left"}}), "note before");
    tQLXDomNode* table = page.Table(page.pane, 120, true, {{QLXA_TOGLEBGROWCOLOR, "#ff0000,#00ff00,#0000ff"}});
    SetAttr(table->Children[30]->Children[1]->Attrs, QLXA_ROWSPAN, "40");
    Text(Element(table->Children[90].get(), QLX_TD), "third");
    Element(table->Children[10]->Children[1].get(), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
    Element(table->Children[100]->Children[1].get(), QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
    Text(Element(table->Children[5]->Children[1].get(), QLX_MARGINAL, {{QLXA_POSITION, "right"}}), "in a cell");
    if (between) {
      auto text = std::make_unique<tQLXDomNode>(table);
      text->Kind = nkText;
      text->Text = "among";
      table->Children.insert(table->Children.begin() + 80, std::move(text));
    }
    tQLXDomNode* after = Element(page.pane, QLX_P);
    Element(after, QLX_SEARCHSTART, {{QLXA_VISIBLE, "YES"}});
    Element(after, QLX_ROWNR);
    Text(Element(page.pane, QLX_MARGINAL, {{QLXA_POSITION, "right"}}), "note after");
    return table;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeferPage atOnce;
    atOnce.layout.DynTableAfterRow = 0;
    tQLXDomNode* whole = build(atOnce, c.between);
    DeferPage deferred;
    tQLXDomNode* table = build(deferred, c.between);
    for (DeferPage* page : {&atOnce, &deferred}) {
      // A scrolling panel: the table is as high as the pane, whatever its rows.
      page->panels.VBar = 16;
      page->panels.Band = 300;
      page->panels.FreeOnDiscard = true;
    }
    for (int i = 0; i < c.layouts; ++i) {
      const TQLXDomData* former = table->Children[60]->Children[0]->Data.get();
      for (DeferPage* page : {&atOnce, &deferred}) {
        page->layout.HitAnchors.clear();
        page->layout.FirstHitName.clear();
        page->layout.DynTables.clear();
        page->Layout();
      }
      ASSERT_EQ(deferred.layout.DynTables, std::vector<tQLXDomNode*>{table});
      EXPECT_TRUE(DeferPage::Data(table).RowsWaiting);
      EXPECT_EQ(ChildrenToWalk(*table), c.between ? table->Children.size() : 50u);
      EXPECT_TRUE(DeferPage::Data(table).Cells[60].empty());
      // Only counted: a cell that waits keeps what it had, unless the walks go through it.
      if (!c.between) EXPECT_EQ(table->Children[60]->Children[0]->Data.get(), former);
      ASSERT_TRUE(deferred.layout.LayoutDeferredTable(*table));
      EXPECT_EQ(ChildrenToWalk(*table), table->Children.size());
    }
    EXPECT_EQ(Shape(deferred, table), Shape(atOnce, whole));
    EXPECT_EQ(DeferPage::Data(table).ColCount, 3);
  }
}

// The options of long tables and of printing, each missing one at its default. Bands are
// printed for PRINTTABLEWRAP "1" only; the print scaling keeps its smallest font for any
// value but "0".
TEST(DeferredTables, TheLayoutReadsTheTableAndPrintOptionsWithTheirDefaults) {
  struct Case {
    const char* lines;
    int32_t afterRow;
    bool scale;
    int32_t least;
    bool wrap, keepSmallest, landscape, smallImages;
  } cases[] = {
      {"", 0, true, 2, false, false, true, false},
      {"DYNTABLEAFTERROW=50\nPRINTSKALETABLE=0\nPRINTSKALETABLEMIN=7\nPRINTTABLEWRAP=1\n"
       "PRINTLANDSCAPETABLE=0\nPRINTSMALLIMAGES=1",
       50, false, 7, true, true, false, true},
      {"DYNTABLEAFTERROW=x\nPRINTSKALETABLE=yes\nPRINTSKALETABLEMIN=-1\nPRINTTABLEWRAP=0\n"
       "PRINTLANDSCAPETABLE=2\nPRINTSMALLIMAGES=2",
       0, false, -1, false, false, false, false},
      {"PRINTTABLEWRAP=2", 0, true, 2, false, true, true, false},
      {"PRINTTABLEWRAP=yes", 0, true, 2, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    DeferPage page;
    TStringList options;
    options.SetText(c.lines);
    page.layout.ReadOptions(options);
    EXPECT_EQ(page.layout.DynTableAfterRow, c.afterRow);
    EXPECT_EQ(page.layout.PrintScaleTables, c.scale);
    EXPECT_EQ(page.layout.PrintScaleTableLeast, c.least);
    EXPECT_EQ(page.layout.PrintTableWrap, c.wrap);
    EXPECT_EQ(page.layout.PrintTableKeepSmallest, c.keepSmallest);
    EXPECT_EQ(page.layout.PrintLandscapeTables, c.landscape);
    EXPECT_EQ(page.layout.PrintSmallImages, c.smallImages);
  }
}

}  // namespace
