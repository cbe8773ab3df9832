// Tables nested in table cells laid out through the three passes: a cell that holds a
// nested table keeps its runs for the same start within a pass, which must leave every
// table's grid, every panel and every painted call as they were when each cell was laid
// out again at every level, and must lay the innermost table out a number of times that
// grows with the depth, not with a power of it.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "tablepanel_fake.h"

namespace {

struct TNesting {
  int Depth = 4;
  bool KeepRuns = true;  // the cells' kept runs on (TQLBrowserLayout::KeepCellRuns)
  // Besides the chain, small nested tables in cells that move down when the rows above
  // them grow (laid out a third time), centred vertically, and one spanning two rows; a
  // paragraph in every other level's chain cell.
  bool Moving = false;
  // Short texts: each table takes its content's width, narrower than offered, so a cell's
  // runs offered other widths answer for one another.
  bool Narrow = false;
  bool Printing = false;  // laid out on paper: one line per printed call instead of panels
  int32_t PageWidth = 750;  // on paper; a narrow one has the tables scaled to fit
  // In every chain cell after its text: a row number, a sub-document already loaded, a
  // paragraph ending in a row number, or such a paragraph with percent margins in a
  // sub-document.
  int32_t Field = 0;
};

// What a chain cell may hold besides text (TNesting::Field).
enum : int32_t { kNoField = 0, kRowNr = 1, kSubDoc = 2, kNumberedParagraph = 3, kPercentMargins = 4 };

void AddField(tQLXDomNode* cell, int32_t field, const std::string& text) {
  tQLXDomNode* parent = cell;
  if (field == kSubDoc || field == kPercentMargins) {
    tQLXDomNode* sub = cell->AddChild(nkElement, QLX_SUBDOC);
    SetAttr(sub->Attrs, QLXA_SRC, "part");
    // As the reader reads it: below the artificial root (code 0) a read document has.
    parent = sub->AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE);
  }
  if (field == kRowNr) {
    cell->AddChild(nkElement, QLX_ROWNR);
  } else if (field == kSubDoc) {
    parent->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "loaded " + text);
  } else if (field == kNumberedParagraph || field == kPercentMargins) {
    tQLXDomNode* p = parent->AddChild(nkElement, QLX_P);
    // Margins that are a share of the width offered: the paragraph's rows, and the
    // cell's least width, move unlike that width.
    if (field == kPercentMargins) {
      SetAttr(p->Attrs, QLXA_MARGIN_LEFT, "20%");
      SetAttr(p->Attrs, QLXA_MARGIN_RIGHT, "10%");
    }
    p->AddChild(nkText, 0, "row " + text + " numbered");
    p->AddChild(nkElement, QLX_ROWNR);
  }
}

// A table of one row of two cells; the first holds a table of one cell with a short text.
void SmallNestedTable(tQLXDomNode* parent, const std::string& text) {
  tQLXDomNode* row = parent->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
  tQLXDomNode* cell = row->AddChild(nkElement, QLX_TD);
  cell->AddChild(nkText, 0, text);
  cell->AddChild(nkElement, QLX_TABLE)
      ->AddChild(nkElement, QLX_TR)
      ->AddChild(nkElement, QLX_TD)
      ->AddChild(nkText, 0, "inner " + text);
  row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + text);
}

// Tables, each in the first cell of the one before, with texts that wrap, padding on every
// other level, a percent width and a centred cell. One line per table, cell, panel and
// painted call.
std::vector<std::string> NestedTablesSnapshot(const TNesting& shape) {
  const int depth = shape.Depth;
  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout(browser);
  layout.TablePanels = &panels;
  layout.KeepCellRuns = shape.KeepRuns;
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
  auto data = std::make_unique<TQLXDcData>();
  data->ViewRect = {0, 0, 300, 1000};
  data->Height = 800;
  data->PaneKind = 5;
  pane->Data = std::move(data);
  std::vector<tQLXDomNode*> tables;
  std::function<void(tQLXDomNode*, int)> fill = [&](tQLXDomNode* parent, int level) {
    tQLXDomNode* table = parent->AddChild(nkElement, QLX_TABLE);
    tables.push_back(table);
    if (level % 2) SetAttr(table->Attrs, QLXA_CELLPADDING, "2");
    if (level == 1) SetAttr(table->Attrs, QLXA_WIDTH, "90%");
    tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
    tQLXDomNode* cell = row->AddChild(nkElement, QLX_TD);
    cell->AddChild(nkText, 0, (shape.Narrow ? "in " : "before the inner table ") + std::to_string(level));
    AddField(cell, shape.Field, std::to_string(level));
    if (level + 1 < depth) fill(cell, level + 1);
    cell->AddChild(nkText, 0, "after");
    // A paragraph takes its height from the height the cell hands it.
    if (shape.Moving && level % 2)
      cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
    tQLXDomNode* second = row->AddChild(nkElement, QLX_TD);
    if (level % 3 == 2) SetAttr(second->Attrs, QLXA_ALIGN, "center");
    second->AddChild(nkText, 0, shape.Narrow ? "two words" : "a longer text in the second cell that wraps over rows");
    tQLXDomNode* row2 = table->AddChild(nkElement, QLX_TR);
    tQLXDomNode* below = row2->AddChild(nkElement, QLX_TD);
    below->AddChild(nkText, 0, "x");
    tQLXDomNode* last = row2->AddChild(nkElement, QLX_TD);
    last->AddChild(nkElement, QLX_B)->AddChild(nkText, 0, "bold y");
    if (shape.Moving && level < 3) {
      SmallNestedTable(below, "moved " + std::to_string(level));
      if (level == 1) SetAttr(below->Attrs, QLXA_VALIGN, "middle");
      tQLXDomNode* row3 = table->AddChild(nkElement, QLX_TR);
      tQLXDomNode* tall = row3->AddChild(nkElement, QLX_TD);
      SetAttr(tall->Attrs, QLXA_ROWSPAN, "2");
      SmallNestedTable(tall, "spanning " + std::to_string(level));
      row3->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "z");
      table->AddChild(nkElement, QLX_TR)->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "w");
    }
  };
  pane->AddChild(nkText, 0, "Text before the tables.");
  fill(pane, 0);
  pane->AddChild(nkText, 0, "Text after the tables.");
  std::vector<std::string> out;
  if (shape.Printing) {
    quilltest::FakePrinter printer;
    for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
      tPATTRsize state;
      state.RowWidth = shape.PageWidth;
      layout.PrintNodes(canvas, nullptr, pane, printer, state, init, calc);
    }
    for (const std::string& call : printer.Calls) out.push_back("printed " + call);
  } else {
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 300, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 300, false);
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 300, false);
    out.push_back("pane height " + std::to_string(NodeData<TQLXDcData>(pane)->Height));
  }
  for (const std::string& call : canvas.Calls) out.push_back("pane " + call);
  for (size_t i = 0; i < tables.size(); ++i) {
    auto* t = NodeData<TQLXTableData>(tables[i]);
    if (!t) continue;
    std::string line = "table " + std::to_string(i) + " at " + std::to_string(t->Left) + "," + std::to_string(t->Top) +
                       " " + std::to_string(t->TableWidth) + "x" + std::to_string(t->TableHeight) + " cols";
    for (int32_t w : t->ColWidths) line += " " + std::to_string(w);
    line += " rows";
    for (int32_t h : t->RowHeights) line += " " + std::to_string(h);
    out.push_back(line);
    for (const auto& r : t->Cells)
      for (const TQLXCellData* c : r)
        if (c)
          out.push_back("  cell " + std::to_string(c->Left) + "," + std::to_string(c->Top) + " " +
                        std::to_string(c->Width) + "x" + std::to_string(c->Height) + " content " +
                        std::to_string(c->ContentHeight) + " min " + std::to_string(c->MinContentWidth) + " max " +
                        std::to_string(c->MaxContentWidth));
  }
  for (size_t i = 0; i < panels.Panels.size(); ++i) {
    auto& p = *panels.Panels[i];
    out.push_back("panel " + std::to_string(i) + " " + std::to_string(p.L) + "," + std::to_string(p.T) + " " +
                  std::to_string(p.W) + "x" + std::to_string(p.H));
    if (p.Discarded || !p.Table) continue;
    p.Canvases[5].Calls.clear();
    layout.RenderPaintBox(p.Canvases[5], p.Table, false, false, nullptr, 300, false);
    for (const std::string& call : p.Canvases[5].Calls) out.push_back("  " + call);
  }
  return out;
}

// A regression guard, not worked out by hand: the output of the layout that ran every cell
// at every level (before cells kept their runs), at fixed metrics.
const char* const kLaidOutBefore = R"(pane height 302
pane text 0,0 'Text ' 8 #000000
pane text 20,0 'before ' 8 #000000
pane text 48,0 'the ' 8 #000000
pane text 64,0 'tables.' 8 #000000
pane text 0,589 'Text ' 8 #000000
pane text 20,589 'after ' 8 #000000
pane text 44,589 'the ' 8 #000000
pane text 60,589 'tables.' 8 #000000
table 0 at 92,0 208x300 cols 170 37 rows 287 13
  cell 0,0 170x287 content 287 min 168 max 116
  cell 170,0 37x287 content 117 min 28 max 304
  cell 0,287 170x13 content 13 min 4 max 4
  cell 170,287 37x13 content 13 min 25 max 30
table 1 at 97,0 150x273 cols 132 36 rows 241 32
  cell 0,0 132x241 content 235 min 124 max 213
  cell 132,0 36x241 content 130 min 28 max 309
  cell 0,241 132x32 content 13 min 4 max 4
  cell 132,241 36x32 content 26 min 25 max 30
table 2 at 100,3 124x221 cols 94 30 rows 195 26
  cell 0,0 94x195 content 195 min 92 max 216
  cell 94,0 30x195 content 117 min 28 max 312
  cell 0,195 94x26 content 13 min 4 max 4
  cell 94,195 30x26 content 26 min 25 max 130
table 3 at 5,13 92x168 cols 56 36 rows 136 32
  cell 0,0 56x136 content 39 min 48 max 121
  cell 56,0 36x136 content 130 min 28 max 217
  cell 0,136 56x32 content 13 min 4 max 4
  cell 56,136 36x32 content 26 min 25 max 30
panel 0 92,0 207x301
  fill 0,0 170,287 #ffffff
  text 1,0 'before ' 8 #000000
  text 29,0 'the ' 8 #000000
  text 45,0 'inner ' 8 #000000
  text 69,0 'table ' 8 #000000
  text 93,0 '0' 8 #000000
  text 1,535 'after' 8 #000000
  fill 170,0 207,287 #ffffff
  text 171,0 'a ' 8 #000000
  text 179,0 'longer ' 8 #000000
  text 171,13 'text ' 8 #000000
  text 191,13 'in ' 8 #000000
  text 171,26 'the ' 8 #000000
  text 171,39 'second ' 8 #000000
  text 171,52 'cell ' 8 #000000
  text 171,65 'that ' 8 #000000
  text 171,78 'wraps ' 8 #000000
  text 171,91 'over ' 8 #000000
  text 171,104 'rows' 8 #000000
  fill 0,287 170,300 #ffffff
  text 1,287 'x' 8 #000000
  fill 170,287 207,300 #ffffff
  text 171,287 'bold ' 8 b #000000
  text 196,287 'y' 8 b #000000
panel 1 97,0 168x274
  fill 3,3 129,238 #ffffff
  text 4,3 'before ' 8 #000000
  text 32,3 'the ' 8 #000000
  text 48,3 'inner ' 8 #000000
  text 72,3 'table ' 8 #000000
  text 96,3 '1' 8 #000000
  text 4,434 'after' 8 #000000
  fill 135,3 165,238 #ffffff
  text 136,3 'a ' 8 #000000
  text 136,16 'longer ' 8 #000000
  text 136,29 'text ' 8 #000000
  text 156,29 'in ' 8 #000000
  text 136,42 'the ' 8 #000000
  text 136,55 'second ' 8 #000000
  text 136,68 'cell ' 8 #000000
  text 136,81 'that ' 8 #000000
  text 136,94 'wraps ' 8 #000000
  text 136,107 'over ' 8 #000000
  text 136,120 'rows' 8 #000000
  fill 3,244 129,270 #ffffff
  text 4,244 'x' 8 #000000
  fill 135,244 165,270 #ffffff
  text 136,244 'bold ' 8 b #000000
  text 136,257 'y' 8 b #000000
panel 2 100,3 124x222
  fill 0,0 94,195 #ffffff
  text 1,0 'before ' 8 #000000
  text 29,0 'the ' 8 #000000
  text 45,0 'inner ' 8 #000000
  text 69,0 'table ' 8 #000000
  text 1,13 '2' 8 #000000
  text 1,338 'after' 8 #000000
  fill 94,0 124,195 #ffffff
  text 91,0 'a ' 8 #000000
  text 99,0 'longer ' 8 #000000
  text 95,13 'text ' 8 #000000
  text 115,13 'in ' 8 #000000
  text 101,26 'the ' 8 #000000
  text 95,39 'second ' 8 #000000
  text 99,52 'cell ' 8 #000000
  text 99,65 'that ' 8 #000000
  text 97,78 'wraps ' 8 #000000
  text 99,91 'over ' 8 #000000
  text 101,104 'rows' 8 #000000
  fill 0,195 94,221 #ffffff
  text 1,195 'x' 8 #000000
  fill 94,195 124,221 #ffffff
  text 95,195 'bold ' 8 b #000000
  text 95,208 'y' 8 b #000000
panel 3 5,13 92x169
  fill 3,3 53,133 #ffffff
  text 4,3 'before ' 8 #000000
  text 32,3 'the ' 8 #000000
  text 4,16 'inner ' 8 #000000
  text 28,16 'table ' 8 #000000
  text 4,29 '3' 8 #000000
  text 8,29 'after' 8 #000000
  fill 59,3 89,133 #ffffff
  text 60,3 'a ' 8 #000000
  text 60,16 'longer ' 8 #000000
  text 60,29 'text ' 8 #000000
  text 80,29 'in ' 8 #000000
  text 60,42 'the ' 8 #000000
  text 60,55 'second ' 8 #000000
  text 60,68 'cell ' 8 #000000
  text 60,81 'that ' 8 #000000
  text 60,94 'wraps ' 8 #000000
  text 60,107 'over ' 8 #000000
  text 60,120 'rows' 8 #000000
  fill 3,139 53,165 #ffffff
  text 4,139 'x' 8 #000000
  fill 59,139 89,165 #ffffff
  text 60,139 'bold ' 8 b #000000
  text 60,152 'y' 8 b #000000)";

}  // namespace

TEST(NestedTables, CellsKeepingTheirRunsLayOutAsBefore) {
  std::vector<std::string> expected;
  std::istringstream lines(kLaidOutBefore);
  for (std::string line; std::getline(lines, line);) expected.push_back(line);
  EXPECT_EQ(NestedTablesSnapshot({}), expected);
}

// The kept runs against laying every cell out again at every level: chains of several
// depths, with cells that move after their rows grew, centred and spanning ones.
// On paper too, where the tables in cells keep their measures, also on pages so narrow
// that the tables are scaled down.
TEST(NestedTables, KeptRunsGiveTheGeometryOfRunningEveryCell) {
  for (const TNesting shape :
       {TNesting{1, true, false}, TNesting{3, true, true}, TNesting{4, true, true}, TNesting{6, true, false},
        TNesting{6, true, true}, TNesting{3, true, false, true}, TNesting{5, true, true, true},
        TNesting{8, true, false, true}, TNesting{8, true, true, true}, TNesting{1, true, false, false, true},
        TNesting{4, true, true, false, true}, TNesting{6, true, false, false, true},
        TNesting{6, true, true, true, true}, TNesting{8, true, true, false, true},
        TNesting{5, true, true, false, true, 120}, TNesting{8, true, false, false, true, 160},
        TNesting{5, true, true, false, false, 750, kRowNr}, TNesting{6, true, false, true, false, 750, kSubDoc},
        TNesting{5, true, true, false, true, 750, kRowNr}, TNesting{6, true, false, false, true, 160, kSubDoc},
        TNesting{6, true, false, true, false, 750, kNumberedParagraph},
        TNesting{5, true, true, false, false, 750, kNumberedParagraph},
        TNesting{6, true, false, true, false, 750, kPercentMargins},
        TNesting{5, true, true, true, false, 750, kPercentMargins},
        TNesting{5, true, true, false, true, 750, kNumberedParagraph},
        TNesting{6, true, false, true, true, 160, kPercentMargins}}) {
    TNesting again = shape;
    again.KeepRuns = false;
    const std::vector<std::string> kept = NestedTablesSnapshot(shape);
    EXPECT_GT(kept.size(), 10u);
    const std::vector<std::string> every = NestedTablesSnapshot(again);
    // The first line that differs, so a long snapshot points at the table that went wrong.
    size_t line = 0;
    while (line < kept.size() && line < every.size() && kept[line] == every[line]) ++line;
    EXPECT_EQ(kept.size(), every.size());
    EXPECT_EQ(line, std::min(kept.size(), every.size()))
        << "depth " << shape.Depth << (shape.Moving ? " moving" : "") << (shape.Narrow ? " narrow" : "")
        << (shape.Printing ? " printed" : "") << " field " << shape.Field << ": "
        << (line < kept.size() ? kept[line] : "") << " | " << (line < every.size() ? every[line] : "");
  }
}

// A centre pane 600 high on the fixed canvas, its tables on fake panels.
struct TCentrePane {
  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout{browser};
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
  TCentrePane() {
    layout.TablePanels = &panels;
    auto data = std::make_unique<TQLXDcData>();
    data->Height = 600;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }
};

// How often one calc pass lays out the innermost of n nested tables, and all of them: each
// grid layout ends with one arrangement of its panel's panes. Every level used to multiply
// it, then to add a width at which the tables below it were laid out again.
TEST(NestedTables, TheInnermostTableIsLaidOutAsOftenAsTheDepthSays) {
  struct TLayouts {
    int Innermost = 0;
    int All = 0;
  };
  // below: each table in the second row's cell, under a row of text, so that it is laid
  // out lower at its place than where it was measured.
  // field: in the innermost cell besides its text (TNesting::Field); paragraphs: a
  // paragraph before the table in every cell that holds one.
  auto layouts = [](int depth, bool keep, bool below, int32_t field = kNoField, bool paragraphs = false) {
    TCentrePane centre;
    quilltest::FakeTablePanels& panels = centre.panels;
    TQLBrowserLayout& layout = centre.layout;
    layout.KeepCellRuns = keep;
    quilltest::FixedCanvas& canvas = centre.canvas;
    tQLXDomNode* pane = centre.pane;
    tQLXDomNode* parent = pane;
    for (int level = 0; level < depth; ++level) {
      tQLXDomNode* table = parent->AddChild(nkElement, QLX_TABLE);
      if (below) table->AddChild(nkElement, QLX_TR)->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "a row above it");
      tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
      parent = row->AddChild(nkElement, QLX_TD);
      if (!below) row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "level " + std::to_string(level));
      if (paragraphs && level + 1 < depth)
        parent->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
    }
    parent->AddChild(nkText, 0, "innermost");
    AddField(parent, field, "innermost");
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 800, false);
    auto arranged = [&panels] {
      TLayouts counts;
      counts.Innermost = panels.Panels.back()->Arranged;
      for (const auto& panel : panels.Panels) counts.All += panel->Arranged;
      return counts;
    };
    const TLayouts before = arranged();
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 800, false);
    const TLayouts after = arranged();
    return TLayouts{after.Innermost - before.Innermost, after.All - before.All};
  };
  EXPECT_EQ(layouts(1, true, false).Innermost, 1);
  // Without kept runs every level around it lays its cell out three times.
  EXPECT_EQ(layouts(3, false, false).Innermost, 9);
  for (int32_t field : {kNoField, kRowNr, kSubDoc, kNumberedParagraph, kPercentMargins})
    for (bool paragraphs : {false, true})
      for (bool below : {false, true})
        for (int depth : {4, 8, 16, 32}) {
          // Measured for their widths, the tables below a level lay out no cells: each table
          // is laid out where it is measured and where it is placed. A row number changes
          // nothing of that; a paragraph or a sub-document in the cells has it laid out once
          // more, whatever the depth.
          const TLayouts counts = layouts(depth, true, below, field, paragraphs);
          const std::string shape = std::to_string(depth) + (below ? " below" : "") +
                                    (paragraphs ? " paragraphs" : "") + " field " + std::to_string(field);
          const int each = paragraphs || field == kSubDoc || field == kNumberedParagraph || field == kPercentMargins ? 4 : 3;
          EXPECT_LE(counts.Innermost, each) << shape;
          EXPECT_LE(counts.All, each * depth) << shape;
        }
}

// How often printing lays out the tables of a chain n deep in its measure pass, the
// innermost and all of them (every call of the table builder counts, a measure that is
// kept as well). Each level used to lay the levels below it out three times over, more when
// it was scaled to fit.
TEST(NestedTables, PrintedTablesAreLaidOutAsOftenAsTheDepthSays) {
  class TCountingLayout final : public TQLBrowserLayout {
   public:
    using TQLBrowserLayout::TQLBrowserLayout;
    void LayoutTable(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state, bool init,
                     bool calc, tQLXDomNode* tableNode) override {
      if (calc && !init) ++Calls[&node];
      TQLBrowserLayout::LayoutTable(node, canvas, owner, state, init, calc, tableNode);
    }
    std::map<const tQLXDomNode*, int> Calls;
  };
  struct TLayouts {
    int Innermost = 0;
    int All = 0;
    int32_t InnermostHeight = 0;  // in the flow
    int32_t InnermostRows = 0;
  };
  // paragraphs: a paragraph in every cell; a page of 400 is too narrow for the deeper
  // levels, which are scaled down.
  auto layouts = [](int depth, bool paragraphs, int pageWidth, int32_t field) {
    quilltest::FakeBrowser browser;
    TCountingLayout layout(browser);
    quilltest::FixedCanvas canvas;
    tQLXDomNode root;
    tQLXDomNode* pane = root.AddChild(nkElement, QLX_PANECENTER);
    tQLXDomNode* parent = pane;
    tQLXDomNode* innermost = nullptr;
    for (int level = 0; level < depth; ++level) {
      innermost = parent->AddChild(nkElement, QLX_TABLE);
      tQLXDomNode* row = innermost->AddChild(nkElement, QLX_TR);
      for (tQLXDomNode* cell : {row->AddChild(nkElement, QLX_TD), row->AddChild(nkElement, QLX_TD)}) {
        tQLXDomNode* text = paragraphs ? cell->AddChild(nkElement, QLX_P) : cell;
        text->AddChild(nkText, 0, "level " + std::to_string(level));
      }
      parent = row->Children.front().get();
    }
    AddField(parent, field, "innermost");
    quilltest::FakePrinter printer;
    for (auto [init, calc] : {std::pair{true, false}, {false, true}}) {
      tPATTRsize state;
      state.RowWidth = pageWidth;
      layout.PrintNodes(canvas, nullptr, pane, printer, state, init, calc);
    }
    TLayouts counts;
    counts.Innermost = layout.Calls[innermost];
    for (const auto& [node, calls] : layout.Calls) counts.All += calls;
    const auto* t = NodeData<TQLXTableData>(innermost);
    counts.InnermostHeight = t->LaidOutHeight;
    for (int32_t h : t->RowHeights) counts.InnermostRows += h;
    return counts;
  };
  for (int32_t field : {kNoField, kRowNr, kSubDoc, kNumberedParagraph, kPercentMargins})
    for (bool paragraphs : {false, true})
      for (int pageWidth : {2000, 400})
        for (int depth : {4, 8, 16, 32}) {
          const TLayouts counts = layouts(depth, paragraphs, pageWidth, field);
          const std::string shape = std::to_string(depth) + (paragraphs ? " paragraphs" : "") + " page " +
                                    std::to_string(pageWidth) + " field " + std::to_string(field);
          EXPECT_LE(counts.Innermost, 12) << shape;
          EXPECT_LE(counts.All, 12 * depth) << shape;
          // Laid out that often, every printed table still takes its rows and 20 below them.
          EXPECT_EQ(counts.InnermostHeight, counts.InnermostRows + 20) << shape;
        }
}

// As the reader shows a page: the sub-document in the innermost cell is awaited in the
// first layout, arrives below the artificial root a read document has, and the page is
// measured again, a little wider. The paragraphs are then laid out as often as in the plain
// nest, not once more at every width each level offers.
TEST(NestedTables, ASubDocumentThatArrivedLaysOutLikeThePlainNest) {
  auto paragraphRuns = [](int depth, bool subDoc) {
    TCentrePane centre;
    quilltest::FakeBrowser& browser = centre.browser;
    TQLBrowserLayout& layout = centre.layout;
    quilltest::FixedCanvas& canvas = centre.canvas;
    tQLXDomNode* pane = centre.pane;
    tQLXDomNode* cell = pane;
    for (int level = 0; level < depth; ++level) {
      tQLXDomNode* row = cell->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
      cell = row->AddChild(nkElement, QLX_TD);
      cell->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
      row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + std::to_string(level));
    }
    if (subDoc) SetAttr(cell->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "part");
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 780, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 780, false);
    for (auto& [name, node] : browser.queuedSubDocs) {
      node->AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "loaded");
      NodeData<TQLXSubDocData>(node)->Loaded = true;
    }
    layout.ElementProfilerOn = true;
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 800, false);
    return layout.Profile[QLX_P][2];
  };
  const int64_t plain = paragraphRuns(128, false);
  EXPECT_LE(plain, 4 * paragraphRuns(32, false) + 8);
  EXPECT_LE(paragraphRuns(128, true), plain + plain / 4);
}

namespace {

// A nest n deep whose every cell holds a paragraph, then its leaf, then the next table:
// the leaf a sub-document (awaited in the first layout, then arrived) or the same
// paragraph written inline. Laid out as the reader shows it: the first layout 20 narrower
// while sub-documents are awaited, then again at the full width.
struct TLeafNest {
  TCentrePane centre;
  std::vector<tQLXDomNode*> tables;
  TLeafNest(int depth, bool subDocs, bool keepRuns = true) {
    centre.layout.KeepCellRuns = keepRuns;
    tQLXDomNode* cell = centre.pane;
    for (int level = 0; level < depth; ++level) {
      tables.push_back(cell->AddChild(nkElement, QLX_TABLE));
      tQLXDomNode* row = tables.back()->AddChild(nkElement, QLX_TR);
      tQLXDomNode* next = row->AddChild(nkElement, QLX_TD);
      next->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "a paragraph " + std::to_string(level));
      if (subDocs)
        SetAttr(next->AddChild(nkElement, QLX_SUBDOC)->Attrs, QLXA_SRC, "leaf");
      else
        next->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "the leaf");
      row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside " + std::to_string(level));
      cell = next;
    }
  }
  // The paragraph runs of a measure pass.
  int64_t Measure(int32_t width) {
    centre.layout.Profile = {};
    centre.layout.ElementProfilerOn = true;
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, width, false);
    centre.layout.ElementProfilerOn = false;
    return centre.layout.Profile[QLX_P][2];
  }
  void Init() { centre.layout.RenderPaintBox(centre.canvas, centre.pane, false, true, nullptr, 800, false); }
  void Arrive() {
    for (auto& [name, node] : centre.browser.queuedSubDocs) {
      node->AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "the leaf");
      NodeData<TQLXSubDocData>(node)->Loaded = true;
    }
    centre.browser.queuedSubDocs.clear();
  }
  // Every table's place and grid, every panel, and the pane's height.
  std::vector<std::string> Snapshot() const {
    std::vector<std::string> out{"pane height " + std::to_string(NodeData<TQLXDcData>(centre.pane)->Height)};
    for (tQLXDomNode* table : tables) {
      const auto* t = NodeData<TQLXTableData>(table);
      std::string line = std::to_string(t->Left) + "," + std::to_string(t->Top) + " " + std::to_string(t->TableWidth) +
                         "x" + std::to_string(t->TableHeight) + " cols";
      for (int32_t w : t->ColWidths) line += " " + std::to_string(w);
      line += " rows";
      for (int32_t h : t->RowHeights) line += " " + std::to_string(h);
      out.push_back(line);
    }
    for (const auto& panel : centre.panels.Panels)
      out.push_back("panel " + std::to_string(panel->L) + "," + std::to_string(panel->T) + " " +
                    std::to_string(panel->W) + "x" + std::to_string(panel->H));
    return out;
  }
};

}  // namespace

// A sub-document in every cell of a nest: its placeholder reads no width, and once it
// arrived its paragraph reads widths as the paragraph written inline does. Each pass lays
// the paragraphs out about as often as the inline nest's, at any depth (the cells used to
// be measured again at every width each level offered, while the sub-documents were awaited
// and, kept from then, after they arrived), and gives what laying every cell out again gives.
TEST(NestedTables, ASubDocumentInEveryCellLaysOutLikeTheInlineNest) {
  for (int depth : {8, 32, 128}) {
    TLeafNest inlined(depth, false);
    inlined.Init();
    inlined.Measure(780);
    const int64_t inlineRuns = inlined.Measure(800);

    TLeafNest awaited(depth, true);
    awaited.Init();
    const int64_t waiting = awaited.Measure(780);
    EXPECT_EQ(awaited.centre.browser.queuedSubDocs.size(), static_cast<size_t>(depth));
    awaited.Arrive();
    const int64_t arrived = awaited.Measure(800);
    EXPECT_LE(waiting, inlineRuns + inlineRuns / 4 + 8) << depth;
    EXPECT_LE(arrived, 2 * inlineRuns + 8) << depth;
    EXPECT_EQ(awaited.Snapshot(), inlined.Snapshot()) << depth << ": arrived, it lays out as written inline";
  }
  for (int depth : {3, 6}) {
    TLeafNest kept(depth, true);
    TLeafNest every(depth, true, false);
    for (TLeafNest* nest : {&kept, &every}) {
      nest->Init();
      nest->Measure(780);
    }
    EXPECT_EQ(kept.Snapshot(), every.Snapshot()) << depth << ", awaited";
    for (TLeafNest* nest : {&kept, &every}) {
      nest->Arrive();
      nest->Measure(800);
    }
    EXPECT_EQ(kept.Snapshot(), every.Snapshot()) << depth << ", arrived";
  }
}

// A sub-document awaited in the innermost cell of a nest arrives holding tables nested in
// turn. While it was awaited its cell held no table and kept no runs; once it arrived, the
// cell keeps its runs like any cell holding a table, so the tables it brought are laid out
// as often as when the sub-document was in the tree from the start, and where laying every
// cell out again puts them.
TEST(NestedTables, ASubDocumentArrivingWithTablesIsLaidOutAsOftenAsOneInPlace) {
  struct TShown {
    std::vector<std::string> Snapshot;
    int Innermost = 0;  // layouts of the innermost table in a pass after the arrival
    int All = 0;
  };
  // A table nest `depth` deep below parent, a paragraph in each cell.
  auto nest = [](tQLXDomNode* parent, int depth, const std::string& name) {
    for (int level = 0; level < depth; ++level) {
      tQLXDomNode* row = parent->AddChild(nkElement, QLX_TABLE)->AddChild(nkElement, QLX_TR);
      parent = row->AddChild(nkElement, QLX_TD);
      parent->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, name + " " + std::to_string(level));
      row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "beside");
    }
    return parent;
  };
  // The tables a read sub-document holds, below the reader's artificial root.
  auto load = [&nest](tQLXDomNode* subDoc, int depth) {
    nest(subDoc->AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE), depth, "inner");
  };
  auto show = [&](int outer, int inner, bool inPlace, bool keep) {
    TCentrePane centre;
    centre.layout.KeepCellRuns = keep;
    tQLXDomNode* subDoc = nest(centre.pane, outer, "outer")->AddChild(nkElement, QLX_SUBDOC);
    SetAttr(subDoc->Attrs, QLXA_SRC, "tables");
    if (inPlace) load(subDoc, inner);
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, false, true, nullptr, 800, false);
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, inPlace ? 800 : 780, false);
    if (!inPlace) {
      EXPECT_EQ(centre.browser.queuedSubDocs.size(), 1u);
      for (auto& [name, node] : centre.browser.queuedSubDocs) {
        load(node, inner);
        NodeData<TQLXSubDocData>(node)->Loaded = true;
      }
      centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, 800, false);
    }
    std::vector<int> before;
    for (const auto& panel : centre.panels.Panels) before.push_back(panel->Arranged);
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, 800, false);
    TShown shown;
    for (size_t i = 0; i < centre.panels.Panels.size(); ++i) {
      const auto& panel = centre.panels.Panels[i];
      shown.All += panel->Arranged - before[i];
      shown.Snapshot.push_back(std::to_string(panel->L) + "," + std::to_string(panel->T) + " " +
                               std::to_string(panel->W) + "x" + std::to_string(panel->H));
    }
    shown.Innermost = centre.panels.Panels.back()->Arranged - before.back();
    shown.Snapshot.push_back("pane height " + std::to_string(NodeData<TQLXDcData>(centre.pane)->Height));
    return shown;
  };
  struct TCase {
    int outer;
    int inner;
    bool everyCell;  // also compared with every cell laid out again (which costs a power of the depth)
  };
  for (const TCase c : {TCase{1, 1, true}, TCase{2, 3, true}, TCase{3, 3, true}, TCase{8, 4, false}, TCase{16, 8, false}}) {
    const std::string shape = std::to_string(c.outer) + " around " + std::to_string(c.inner);
    const TShown inPlace = show(c.outer, c.inner, true, true);
    const TShown arrived = show(c.outer, c.inner, false, true);
    if (c.everyCell) EXPECT_EQ(arrived.Snapshot, show(c.outer, c.inner, false, false).Snapshot) << shape;
    EXPECT_EQ(arrived.Snapshot, inPlace.Snapshot) << shape;
    EXPECT_EQ(arrived.Snapshot.size(), static_cast<size_t>(c.outer + c.inner + 1)) << shape;
    EXPECT_LE(arrived.Innermost, inPlace.Innermost) << shape;
    EXPECT_LE(arrived.All, inPlace.All) << shape;
  }
}

// A table with a sub-document of text in every row: its cells hold no table, awaited or
// arrived, so they keep no runs (a kept run of each, a copy of the layout state, cost a
// long table more than its layout), and it lays out as with the sub-documents in place.
TEST(NestedTables, CellsWithASubDocumentOfTextKeepNoRuns) {
  constexpr int kRows = 30;
  auto show = [](bool inPlace) {
    TCentrePane centre;
    tQLXDomNode* table = centre.pane->AddChild(nkElement, QLX_TABLE);
    std::vector<const tQLXDomNode*> cells;
    auto load = [](tQLXDomNode* subDoc, int row) {
      subDoc->AddChild(nkElement, 0)->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(
          nkText, 0, "leaf " + std::to_string(row));
    };
    std::vector<tQLXDomNode*> subDocs;
    for (int r = 0; r < kRows; ++r) {
      tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
      tQLXDomNode* cell = row->AddChild(nkElement, QLX_TD);
      cells.push_back(cell);
      subDocs.push_back(cell->AddChild(nkElement, QLX_SUBDOC));
      SetAttr(subDocs.back()->Attrs, QLXA_SRC, "leaf");
      if (inPlace) load(subDocs.back(), r);
      row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "side");
    }
    auto memos = [&cells] {
      int count = 0;
      for (const tQLXDomNode* cell : cells) count += NodeData<TQLXCellData>(cell)->Memo != nullptr;
      return count;
    };
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, false, true, nullptr, 800, false);
    if (!inPlace) {
      centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, 780, false);
      EXPECT_EQ(memos(), 0) << "awaited";
      for (int r = 0; r < kRows; ++r) {
        load(subDocs[static_cast<size_t>(r)], r);
        NodeData<TQLXSubDocData>(subDocs[static_cast<size_t>(r)])->Loaded = true;
      }
    }
    centre.layout.RenderPaintBox(centre.canvas, centre.pane, true, false, nullptr, 800, false);
    EXPECT_EQ(memos(), 0) << (inPlace ? "in place" : "arrived");
    const auto* t = NodeData<TQLXTableData>(table);
    std::vector<std::string> grid{std::to_string(t->TableWidth) + "x" + std::to_string(t->TableHeight)};
    for (int32_t w : t->ColWidths) grid.push_back("col " + std::to_string(w));
    for (int32_t h : t->RowHeights) grid.push_back("row " + std::to_string(h));
    return grid;
  };
  const std::vector<std::string> inPlace = show(true);
  EXPECT_EQ(show(false), inPlace);
  EXPECT_EQ(inPlace.size(), static_cast<size_t>(1 + 2 + kRows));
}
