// The node walker: one pass over a node list, dispatching each element to its builder and
// switching the character attributes of the text inside it on and off.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/printer.h"
#include "renderer/textattr.h"
#include "renderer/tablegrid.h"
#include "renderer/textmeasure.h"

using plat::AnsiCompareText;
using plat::SplitSkippingEmpty;

// Values saved by an element and given back by it (or by a later sibling: a hit end gives
// back what the hit start saved), shared by the nodes of one call.
struct TQLBrowserLayout::TSaved {
  // Filled by TABLE when printing, and by LINK and FONT. The last two clear it after restoring, so
  // their old font is not set a second time by a later sibling.
  std::optional<TCanvasFont> Font;
  uint32_t Brush = 0xFFFFFF;
  bool TextBackground = false;
  uint32_t FontColor = 0;
  bool NoWrap = false;
  bool Glue = false;
  // Stays true over a run of TRFIXED siblings until the next TR, so several header rows open the
  // printer's header block only once.
  bool HeaderRowsOpen = false;
  int32_t CharSpace = 0;
  uint8_t Align = 0;
  bool Underline = false;
  // Tells a closing FONT whether Brush and TextBackground were saved for it.
  bool FontBackground = false;
};

namespace {

bool IsElement(const tQLXDomNode& node) { return node.Kind == nkElement; }

bool Drawing(bool init, bool calc) { return !init && !calc; }

// Gives the index of the pass's visit count; its milliseconds stand in the next slot. Init uses 0
// and 1, calc 2 and 3, draw 4 and 5.
int ProfilePass(bool init, bool calc) { return init ? 0 : calc ? 2 : 4; }

}  // namespace

bool TNoCaseLess::operator()(const std::string& a, const std::string& b) const { return AnsiCompareText(a, b) < 0; }

// Ends the current row and puts the pen at the start of the next. Calc works Y out afresh from Top
// and the row heights, while draw adds the stored height of the row just ended: from Top 100, rows
// of 20 and 15 lead to 135. RowCount goes up first, so the ended row is the one at RowCount - 1.
void TQLBrowserLayout::NewRow(tPATTRsize& state, bool calc, bool listForm) {
  ++state.RowCount;
  if (calc) {
    if (state.Rows.size() < static_cast<size_t>(state.RowCount)) state.Rows.resize(static_cast<size_t>(state.RowCount));
    state.X = state.Left;
    state.Y = SumStateRows(state, state.RowCount - 1) + state.Top;
    if (state.RowRight > state.MaxRight) state.MaxRight = state.RowRight;
    state.RowRight = 0;
    return;
  }
  // This form, used before a LIST, moves the pen by rowheight and leaves Rows untouched.
  if (listForm) {
    state.X = state.Left;
    state.Y += rowheight(state);
    return;
  }
  EnsureRows(state);
  state.X = state.Left;
  state.Y += state.Rows[static_cast<size_t>(state.RowCount - 1)].Height;
}

// Carries out BR. Calc closes the row, opens one at least a text line high and decides whether an
// indent from the row above still holds. Draw steps down by the stored heights and then sets the
// pen where the alignment of the new row wants it, so it depends on the widths and item counts
// from calc.
void TQLBrowserLayout::LineBreak(TCanvas& canvas, tPATTRsize& state, bool calc) {
  state.Glue = false;
  const int32_t textHeight = std::abs(canvas.TextHeight(SampleRowText));
  if (calc) {
    // A break that comes before anything else still needs a first row with a height, or the blank
    // line would take no room.
    if (state.RowCount == 0) {
      EnsureRows(state);
      if (state.Rows[0].Height == 0) state.Rows[0].Height = textHeight;
    }
    state.X = state.Left;
    int32_t current = rowheight(state);
    state.Y += current != 0 ? current : textHeight;
    NextRow(state);
    tDRow& row = state.Rows[static_cast<size_t>(state.RowCount - 1)];
    if (row.Height < textHeight) row.Height = textHeight;
    const tDRow* previous = state.RowCount > 1 ? &state.Rows[static_cast<size_t>(state.RowCount - 2)] : nullptr;
    // An indent lasts as long as the new row starts above IndentUntil: with 200, a row at Y 180 is
    // still indented and one at 200 starts at Left again.
    if (previous && state.Y < previous->IndentUntil) {
      row.IndentUntil = previous->IndentUntil;
      row.IndentLeft = previous->IndentLeft;
      row.IndentRight = previous->IndentRight;
      state.X = row.IndentLeft + state.Left;
    } else {
      row.IndentLeft = 0;
      row.IndentRight = 0;
    }
    // MaxRight has to take in RowRight before the reset, or the width of the line just ended would
    // be lost.
    state.MaxRight = std::max(state.MaxRight, state.RowRight);
    state.RowRight = 0;
    return;
  }
  EnsureRows(state);
  tDRow* current = &state.Rows[static_cast<size_t>(state.RowCount - 1)];
  const tDRow* previous = state.RowCount > 1 ? &state.Rows[static_cast<size_t>(state.RowCount - 2)] : nullptr;
  if (previous && (state.Y < previous->IndentUntil || state.Y < current->IndentUntil)) {
    // Of the two rows' indents the one reaching further down wins, and it is written into the
    // current row so that the next break finds it there.
    if (previous->IndentUntil > current->IndentUntil) {
      current->IndentUntil = previous->IndentUntil;
      current->IndentLeft = previous->IndentLeft;
      current->IndentRight = previous->IndentRight;
    }
    state.X = current->IndentLeft + state.Left;
  } else {
    state.X = state.Left;
    current->IndentLeft = 0;
    current->IndentRight = 0;
  }
  // A row without a height counts as one text line, the same fallback as in calc, so that both
  // passes come to the same Y.
  state.Y += current->Height != 0 ? current->Height : textHeight;
  ++state.RowCount;
  EnsureRows(state);
  const tDRow& begun = state.Rows[static_cast<size_t>(state.RowCount - 1)];
  // With RowWidth 400, a row 300 wide starts at Left + 100 when right-aligned and at Left + 50
  // when centred. Justified text shares the free space among its gaps: 340 used by 4 items leaves
  // 60, so 20 for each of 3 gaps. A single item has no gap and would mean a division by zero.
  switch (state.Align) {
    case alRight: state.X = state.RowWidth + state.Left - begun.Width; break;
    case alCenter: state.X = Div(state.RowWidth - begun.Width, 2) + state.Left; break;
    case alJustify:
      if (begun.Items > 1) state.WordGap = Div(state.RowWidth - begun.Width, begun.Items - 1);
      break;
    default: break;
  }
}

// Gives a search hit, keyword or index node its anchor during init; calc and draw fill in X and Y
// later. The node owns the anchor and HitAnchors points to it, so neither may be replaced without
// the other. Inside a table the anchor belongs to the table's panel, elsewhere to the owner passed
// in.
void TQLBrowserLayout::MakeHitAnchor(tQLXDomNode& node, const TLayoutOwner* owner, const tPATTRsize& state,
                                     const std::string* name) {
  // An init pass over a tree laid out before (a sorted table's page) makes the node's anchor
  // anew: the new one takes the old one's entry, name and place, which no one may read
  // once the old one is freed.
  const tIDPos* old = dynamic_cast<const tIDPos*>(node.Data.get());
  const auto entry = old ? std::find_if(HitAnchors.begin(), HitAnchors.end(),
                                        [old](const auto& anchor) { return anchor.second == old; })
                         : HitAnchors.end();
  FreeNodeData(node);
  auto anchor = std::make_unique<tIDPos>();
  anchor->Owner = state.InTable ? FindTablePanel(owner) : owner;
  tIDPos* raw = anchor.get();
  node.Data = std::move(anchor);
  if (entry != HitAnchors.end()) {
    entry->second = raw;
    return;
  }
  // Search hits are numbered by the anchors made before them; keyword anchors are named.
  std::string key = name ? *name : "QL7q7" + std::to_string(HitAnchors.size());
  HitAnchors.emplace_back(key, raw);
  // Only hits without a name of their own can become FirstHitName, and the first one keeps it.
  if (FirstHitName.empty() && !name) FirstHitName = key;
}

// Walks up to count nodes in order and for each one applies the selection filter, notes its ID,
// enters it, walks its children and leaves it. The three passes share this recursion, and canvas
// and state are changed in place, so whatever EnterElement switches on must be undone in
// LeaveElement before the next sibling. A set Stop ends the walk at all levels, but in the draw
// pass only.
void TQLBrowserLayout::LayoutNodes(TCanvas& canvas, const TNodeList& nodes, const TLayoutOwner* owner,
                                   tPATTRsize& state, bool init, bool calc, tQLXDomNode* tableNode, size_t count) {
  const bool draw = Drawing(init, calc);
  if (draw && state.Stop) return;
  // With a table node given, the list is not walked at all: that one table is measured and the
  // call ends.
  if (tableNode) {
    LayoutTable(*tableNode, canvas, owner, state, false, true, tableNode);
    return;
  }
  // Tested before this level is counted, so content at the limit is left out and the walk returns
  // normally. depthLogged_ keeps the message from being repeated.
  if (depth_ >= MaxWalkDepth) {
    if (!depthLogged_)
      LogError("Document nested too deeply: content below level " + std::to_string(depth_) + " is not laid out");
    depthLogged_ = true;
    return;
  }
  // Lowers depth_ on each way out. The method has several early returns and builders may throw, so
  // a plain decrement at the end would be missed.
  struct TDepth {
    int32_t& depth;
    explicit TDepth(int32_t& d) : depth(d) { ++depth; }
    ~TDepth() { --depth; }
  } depthGuard(depth_);

  // One set of saved values per call: siblings share it, while each nested list gets its own and
  // cannot overwrite the values of the elements around it.
  TSaved saved;
  const auto end = nodes.begin() + static_cast<std::ptrdiff_t>(std::min(count, nodes.size()));
  for (auto at = nodes.begin(); at != end; ++at) {
    const auto& owned = *at;
    if (!owned) continue;
    tQLXDomNode& node = *owned;
    const bool element = IsElement(node);
    auto started = ElementProfilerOn ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};

    // Selection filter: while printing a selection only the selected part is laid out.
    bool visible = true;
    // InSelection carries over from one node to the next. When printing, a parent of rows or list
    // items is entered without asking the host, so that the table or list around a selection is
    // kept; cells and text are then asked one by one.
    if (PrintSelection) {
      if (!InSelection) {
        if (element && state.Printing &&
            (HasRowChild(&node) || HasListItemChild(&node)))
          InSelection = true;
        else
          InSelection = Host.IsNodeSelected(node);
      } else if ((element && state.Printing && (node.Code == QLX_TD || node.Code == QLX_TDFIXED)) || !element) {
        InSelection = Host.IsNodeSelected(node);
      }
      // A local copy, because the children may change InSelection and the element must still be
      // left if it was entered.
      visible = InSelection;
    }

    // ID anchors, laid out or not.
    if (element && !init && node.Code != QLX_TD && node.Code != QLX_TDFIXED && node.Code != QLX_FILTERCHAR &&
        node.Code != QLX_FILTERBLOCK) {
      std::string id = GetAttr(node.Attrs, QLXA_ID);
      if (!id.empty()) {
        // The entry is made in the first pass after init and moved by later ones. Nodes with the
        // same ID share it, and the last one walked sets it. Once Stop is set, a known anchor
        // keeps its earlier position, since the pen no longer moves on.
        auto found = IdAnchors.find(id);
        if (found == IdAnchors.end()) {
          auto anchor = std::make_unique<tIDPos>();
          anchor->X = state.X;
          anchor->Y = state.Y;
          anchor->Owner = owner;
          anchor->Node = &node;
          IdAnchors.emplace(id, std::move(anchor));
        } else if (!state.Stop) {
          found->second->X = state.X;
          found->second->Y = state.Y;
          found->second->Owner = owner;
          found->second->Node = &node;
        }
      }
    }

    // Builders that lay out their own children, such as those for P, LIST and cells, clear this,
    // or the content would be laid out twice. Elements outside the selection leave it set, because
    // the selection may begin further down.
    bool descend = true;
    if (element) {
      if (visible) {
        // Elements that read their width in ways the window is not told of hold for the
        // width offered alone.
        if (calc && WidthWindow && !KeepsWidthWindow(node)) WidthWindow->Exact();
        bool leaveCall = false;
        EnterElement(node, canvas, owner, state, init, calc, saved, descend, leaveCall);
        // Leaves without walking the children or calling LeaveElement for this node.
        if (leaveCall) return;
      }
    } else {
      if (!visible) continue;
      if (!node.Text.empty()) {
        // Text of nothing but spaces does not call LeaveBlockRow, so blanks between two blocks
        // have no effect on the row there.
        if (!init && node.Text.find_first_not_of(' ') != std::string::npos) LeaveBlockRow(state, calc);
        LayoutTextRun(node, canvas, owner, state, init, calc);
        // Drawing ends once the pen is more than a view height below the view: for a view from 100
        // to 600 the limit is 2 * 600 - 100 = 1100. Paper and table content are exempt.
        if (draw && !state.Printing && !state.InTable && 2 * state.ViewRect.Bottom - state.ViewRect.Top < state.Y) {
          state.Stop = true;
          return;
        }
      }
    }
    if (ElementProfilerOn) {
      // Text nodes and codes above 122 share slot 123. The time is taken before the children are
      // walked below, so it includes only children that the builder laid out itself.
      auto& counters = Profile[element && node.Code <= 122 ? node.Code : 123];
      int pass = ProfilePass(init, calc);
      ++counters[static_cast<size_t>(pass)];
      counters[static_cast<size_t>(pass + 1)] +=
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    }

    if (descend && !node.Children.empty())
      LayoutNodes(canvas, node.Children, owner, state, init, calc, nullptr, ChildrenToWalk(node));
    if (draw && state.Stop) return;

    if (element && visible) {
      auto closing = ElementProfilerOn ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
      LeaveElement(node, canvas, owner, state, init, calc, saved);
      if (ElementProfilerOn && node.Code <= 122)
        Profile[node.Code][static_cast<size_t>(ProfilePass(init, calc) + 1)] +=
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing).count();
    }
    // The next sibling starts from the host's answer for this node. A flag that the children have
    // already cleared stays off without asking.
    if (PrintSelection && InSelection) InSelection = Host.IsNodeSelected(node);
  }
}

// Opens an element: calls its builder or switches on the attributes its children inherit, with the
// old values going into saved. On return, a false descend keeps LayoutNodes out of the children,
// and a true leaveCall makes it return at once. In most cases init builds the node's data, and
// calc and draw only read it.
void TQLBrowserLayout::EnterElement(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                    bool init, bool calc, TSaved& saved, bool& descend, bool& leaveCall) {
  const bool draw = Drawing(init, calc);
  const TBrowserColors& colors = Host.Colors();
  switch (node.Code) {
    case QLX_SEARCHSTART: {
      // Stored before the test for a visible hit, because SEARCHEND gives the values back whether
      // or not this hit was marked.
      saved.Brush = canvas.BrushColor();
      saved.TextBackground = state.TextBackground;
      saved.FontColor = canvas.Font().Color;
      if (state.IndexReplace || GetAttr(node.Attrs, QLXA_VISIBLE) != "YES") break;
      bool synonym = GetAttr(node.Attrs, QLXA_SYNONYM) == "YES";
      canvas.SetFontColor(synonym ? colors.SynonymMark : colors.Mark);
      canvas.SetBrushColor(synonym ? colors.SynonymMarkBg : colors.MarkBg);
      state.TextBackground = true;
      if (init) {
        MakeHitAnchor(node, owner, state);
      } else if (auto* anchor = NodeData<tIDPos>(&node)) {
        anchor->X = state.X;
        anchor->Y = state.Y;
      }
      break;
    }
    case QLX_SEARCHEND:
      canvas.SetFontColor(saved.FontColor);
      canvas.SetBrushColor(saved.Brush);
      state.TextBackground = saved.TextBackground;
      break;
    case QLX_TITLE:
    case QLX_P:
    case QLX_PICTURE:
    case QLX_PICHEADLINE:
    case QLX_PICSUBLINE:
      // A block starts on a row of its own, so a line already begun is closed first.
      if (!init && state.X > state.Left) NewRow(state, calc, false);
      // A failing block is logged with its sequence number, and the walk goes on with what follows
      // it.
      try {
        LayoutBlockPanel(node, canvas, owner, state, init, calc);
      } catch (const std::exception& error) {
        LogError("Exception in <p>:" + std::string(error.what()) + " tag:" + std::to_string(node.SeqNo));
      }
      // The draw pass stands below the block already: the heading's own row must not push
      // what follows down by another row.
      if (!init && !calc && state.X <= state.Left && node.Code == QLX_PICHEADLINE) {
        NextRow(state);
        state.X = state.Left;
      } else if (!init && (state.X > state.Left || node.Code == QLX_PICHEADLINE)) {
        NewRow(state, calc, false);
      }
      descend = false;
      break;
    case QLX_LIST:
      if (!init && state.X > state.Left) NewRow(state, calc, true);
      LayoutList(node, canvas, owner, state, init, calc);
      descend = false;
      break;
    case QLX_TABLE: {
      auto* table = NodeData<TQLXTableData>(&node);
      // Only a table in the main flow may turn the page; inside a list, another table, a bridge or
      // a fraction the break would cut through the container. The data must come from an earlier
      // pass, as PrintLandscape is read before LayoutTable runs.
      const bool landscape = draw && state.Printing && state.Printer && !state.InBridge && !state.InFraction &&
                             !state.InList && !state.InTable && table && table->PrintLandscape && PrintLandscapeTables;
      if (landscape) state.Printer->PageBreak(canvas, state.Y, 1);
      if (state.Printing) saved.Font = canvas.Font();
      if (Host.UpdateBusyCancelled()) {
        leaveCall = true;
        return;
      }
      if (draw && state.Printing && state.Printer && table) state.Printer->TableBegin(canvas, state.Y);
      LayoutTable(node, canvas, owner, state, init, calc, nullptr);
      // Read again because the pointer above dates from before LayoutTable, and would be null or
      // stale if that call made the data.
      table = NodeData<TQLXTableData>(&node);
      if (draw && !state.Printing && !state.InTable && table &&
          2 * state.ViewRect.Bottom - state.ViewRect.Top < table->Top) {
        state.Stop = true;
        leaveCall = true;
        return;
      }
      // A table that stands in one band prints row by row as without the option, so that
      // its header rows repeat on every page it runs over.
      if (state.Printing && !init && table && PrintTableWrap && !table->PrintLandscape &&
          (calc || !table->PrintBands.empty())) {
        PrintTableRows(node, canvas, owner, state);
        descend = false;
      }
      break;
    }
    case QLX_CAPTION: descend = false; break;
    // A page header or footer is drawn on each printed page by itself, never in the flow.
    case QLX_HDRFTR: descend = false; break;
    case QLX_TR:
      // The first normal row closes the header block that TRFIXED opened. The flag itself is kept
      // in all passes, the printer calls are for drawing only.
      if (draw && state.Printing && state.Printer && saved.HeaderRowsOpen)
        state.Printer->TableHeaderEnd(canvas, state.Y + 2);
      saved.HeaderRowsOpen = false;
      break;
    case QLX_TRFIXED:
      if (draw && state.Printing && state.Printer && !saved.HeaderRowsOpen)
        state.Printer->TableHeaderBegin(canvas, state.Y + 1);
      saved.HeaderRowsOpen = true;
      break;
    case QLX_TD:
    case QLX_TDFIXED:
      // A refused cell ends this list, and Stop makes the draw walks further up return as well.
      if (!LayoutCell(node, canvas, owner, state, init, calc)) {
        state.Stop = true;
        leaveCall = true;
        return;
      }
      descend = false;
      break;
    case QLX_HR: {
      // Draw must be on the rule's row before painting; calc moves there only afterwards, when the
      // height is known.
      if (!calc) NextRow(state);
      int32_t h = LayoutRule(node, canvas, owner, state, init, calc);
      if (calc) {
        NextRow(state);
        tDRow& row = CurrentRow(state);
        // Thin rules still get room: one of height 4 takes a row of 15, one of 20 takes 20.
        row.Height = std::max(row.Height, std::max(h, 15));
        state.X = state.Left;
        state.Y += std::max(h, 15);
        NextRow(state);
      } else {
        state.X = state.Left;
        state.Y += std::max(rowheight(state), h);
        NextRow(state);
      }
      break;
    }
    case QLX_PAGEBRK: {
      if (init) break;
      // On paper this is a real page break; on screen only the optional character and the page
      // number label remain of it.
      if (state.Printing) {
        if (draw && state.Printer && !state.InBridge && !state.InFraction)
          state.Printer->PageBreak(canvas, state.Y, GetAttr(node.Attrs, QLXA_ORIENTATION) == "landscape" ? 1 : 0);
        break;
      }
      std::string character = GetAttr(node.Attrs, QLXA_CHAR);
      if (!character.empty()) {
        // Stored in calc so that LayoutTextRun finds the same text when drawing.
        if (calc) node.Text = character;
        LayoutTextRun(node, canvas, owner, state, init, calc);
      }
      std::string pageNumber = GetAttr(node.Attrs, QLXA_PAGENR);
      // Only breaks above the first quarter of the view are reported: for a view from 1000 to
      // 1800, those with Y below 1200. The last one walked is the last the host gets.
      if (draw && !pageNumber.empty() && !state.InTable &&
          state.Y < state.ViewRect.Top + Div(state.ViewRect.Bottom - state.ViewRect.Top, 4))
        Host.SetPageBreakLabels(pageNumber);
      break;
    }
    case QLX_BR:
      if (!init) LineBreak(canvas, state, calc);
      break;
    case QLX_B:
      // Bold, italic and strikeout are separate bits, added here and removed in LeaveElement, so
      // different styles can be combined.
      if (!init) canvas.SetFontStyle(canvas.Font().Style | fsBold);
      break;
    case QLX_I:
      if (!init) canvas.SetFontStyle(canvas.Font().Style | fsItalic);
      break;
    case QLX_STRIKE:
      if (!init) canvas.SetFontStyle(canvas.Font().Style | fsStrikeOut);
      break;
    case QLX_U:
      // Text in a dead link takes no underline from U. LeaveElement tests the same flag, so it
      // does not switch off what was not switched on.
      if (!state.InDeadLink) state.Underline = true;
      break;
    case QLX_CAPS: state.Caps = true; break;
    case QLX_SCAPS: state.SmallCaps = true; break;
    case QLX_SUB:
    case QLX_SUP:
      if (init) break;
      (node.Code == QLX_SUB ? state.Sub : state.Sup) = true;
      saved.NoWrap = state.NoWrap;
      saved.Glue = state.Glue;
      state.NoWrap = state.Glue = true;
      break;
    case QLX_EXPANDED:
      saved.CharSpace = state.CharSpace;
      state.CharSpace = ParseExtent(GetAttr(node.Attrs, QLXA_CHARSPACE));
      state.Expanded = true;
      break;
    case QLX_SPAN: {
      if (init) {
        FreeNodeData(node);
        auto span = std::make_unique<TQLXSpanData>();
        std::string hint = GetAttr(node.Attrs, QLXA_HINT);
        span->HintText = DecodeEntities(hint, true);
        // A span without a hint leaves a pending one alone.
        if (!hint.empty()) state.PendingHint = span->HintText;
        span->Align = ParseAlign(GetAttr(node.Attrs, QLXA_ALIGN));
        node.Data = std::move(span);
      } else {
        // A right-aligned span sizes itself by the row it is on, so its row begins here in
        // both passes rather than at its first word.
        LeaveBlockRow(state, calc);
      }
      if (auto* span = NodeData<TQLXSpanData>(&node); span && draw) {
        // The start position is kept for LeaveElement, which makes the hint's hot region from here
        // to the pen.
        span->Left = state.X;
        span->Top = state.Y;
        saved.Align = state.Align;
        state.Align = span->Align;
        if (state.Align == alRight) {
          EnsureRows(state);
          // Moves the pen by the free space on the row: RowWidth 500 with a measured row of 120
          // shifts it by 380.
          state.X += state.RowWidth - state.Rows[static_cast<size_t>(state.RowCount - 1)].Width;
        }
      }
      break;
    }
    case QLX_INPUT: LayoutFormControl(node, canvas, owner, state, init, calc); break;
    case QLX_LINK: {
      // False throughout the init pass and for a node without link data, so the rest of this case
      // concerns calc and draw.
      if (!LayoutLink(node, canvas, owner, state, init, calc)) break;
      auto* link = NodeData<TQLXLinkData>(&node);
      if (!link) break;
      if (!link->Live) {
        // SetCondition goes with a dead link and ClearCondition with a live one. InDeadLink holds
        // until LeaveElement and keeps U from underlining.
        Host.SetCondition("linkaktiv");
        state.InDeadLink = true;
        break;
      }
      Host.ClearCondition("linkaktiv");
      if (init) break;
      if (link->Anchor) {
        link->Anchor->X = state.X;
        link->Anchor->Y = state.Y;
      }
      // The link colours replace only the font colour, but LeaveElement puts back the whole font
      // from here.
      saved.Font = canvas.Font();
      const TBrowserFonts& fonts = Host.Fonts();
      canvas.SetFontColor(link->Active                     ? fonts.ActiveLink.Color
                          : Host.IsVisitedLink(link->Href) ? fonts.VisitedLink.Color
                                                           : fonts.Link.Color);
      if (draw) {
        // An empty PendingFootnote means that no footnote link has been taken yet. One above the
        // view is cleared again, so the next link gets its turn; the first at or below the view's
        // top stays. Links in tables are not tested against the view.
        if (FootnoteSync && GetAttr(node.Attrs, QLXA_TARGET) == "footnote" && PendingFootnote.empty()) {
          PendingFootnote = link->Href;
          Host.PostFootnoteSync();
          if (!state.InTable && state.Y < state.ViewRect.Top) PendingFootnote.clear();
        }
        saved.Underline = state.Underline;
        state.LinkNode = &node;
        if (Host.UnderlineLinks()) state.Underline = true;
      }
      break;
    }
    case QLX_IMAGE:
      if (!init) LeaveBlockRow(state, calc);
      LayoutImage(node, canvas, owner, state, init, calc);
      descend = false;
      break;
    case QLX_AREA: {
      LayoutLink(node, canvas, owner, state, init, calc);
      auto* link = NodeData<TQLXLinkData>(&node);
      // Coordinates count from the pen: a circle centred at 10, 10 with the pen at 100, 50 becomes
      // one at 110, 60. Hot regions keep content coordinates, while the debug outlines subtract
      // CanvasOffsetY to land on the visible canvas.
      if (!draw || !link) break;
      if (link->Shape == 1) {
        const int32_t x = state.X + link->Circle.CenterX(), y = state.Y + link->Circle.CenterY();
        const int32_t radius = link->Circle.Radius();
        const tLinkInfo circle = CircleLinkInfo(x, y, radius);
        if (DebugFrameParagraphs) {
          uint32_t pen = canvas.PenColor();
          canvas.SetPenColor(0x0000FF);
          canvas.Ellipse({x - radius, y - state.CanvasOffsetY - radius, x + radius, y - state.CanvasOffsetY + radius});
          canvas.SetPenColor(pen);
        }
        HotRegions.AddHotRegion(canvas, &node, {}, circle, true);
      } else {
        TRect area{state.X + link->AreaRect.Left, state.Y + link->AreaRect.Top, state.X + link->AreaRect.Right,
                   state.Y + link->AreaRect.Bottom};
        if (DebugFrameParagraphs) {
          uint32_t pen = canvas.PenColor();
          canvas.SetPenColor(0x0000FF);
          canvas.Rectangle({area.Left, area.Top - state.CanvasOffsetY, area.Right, area.Bottom - state.CanvasOffsetY});
          DisplayList.RecordFrameRectItem(&node, canvas, area);
          canvas.SetPenColor(pen);
        }
        HotRegions.AddHotRegion(canvas, &node, area, {}, false);
      }
      break;
    }
    case QLX_SEARCHTEXT: descend = false; break;
    case QLX_KEYWORD: {
      if (AnchorTarget.empty() && KeyList.empty()) break;
      std::string id = GetAttr(node.Attrs, QLXA_ID);
      if (!Host.IsAnchorTarget(id, GetAttr(node.Attrs, QLXA_FROMID))) break;
      std::string name;
      // A target with "#" is a list of IDs: "12#34" accepts 12 or 34 and names the anchor after
      // the matching ID. Without "#" the anchor takes the whole target as its name.
      if (AnchorTarget.find('#') != std::string::npos) {
        bool listed = false;
        for (const std::string& part : SplitSkippingEmpty(AnchorTarget, '#'))
          if (part == id) listed = true;
        if (!listed) break;
        name = id;
      } else {
        name = AnchorTarget;
      }
      if (init) {
        MakeHitAnchor(node, owner, state, &name);
      } else if (auto* anchor = NodeData<tIDPos>(&node)) {
        anchor->X = state.X;
        anchor->Y = state.Y;
      }
      // Lets KWTEXT inside this keyword show its highlight; LeaveElement takes it back.
      state.KeywordHit = true;
      break;
    }
    case QLX_KWTEXT:
      // LeaveElement repeats this test to know whether there are colours to give back, so the two
      // conditions must stay alike.
      if (state.KeywordHit && GetAttr(node.Attrs, QLXA_HIGHLIGHT) == "yes") {
        saved.Brush = canvas.BrushColor();
        saved.TextBackground = state.TextBackground;
        saved.FontColor = canvas.Font().Color;
        canvas.SetFontColor(colors.KeyMark);
        canvas.SetBrushColor(colors.KeyMarkBg);
        state.TextBackground = true;
      }
      break;
    case QLX_ENTRYCMD: descend = !RelayoutInProgress; break;
    case QLX_COMMAND: BuildFunctionData(node, canvas, owner, state, init, calc); break;
    case QLX_FUNCTION:
      BuildFunctionData(node, canvas, owner, state, init, calc);
      if (draw) state.LinkNode = &node;
      break;
    case QLX_FONT: {
      if (init) {
        FreeNodeData(node);
        // A FONT without attributes gets no data, and without data neither the later passes nor
        // LeaveElement touch the canvas font.
        if (node.Attrs.empty()) break;
        auto font = std::make_unique<TQLXFontData>();
        ParseFontSize(GetAttr(node.Attrs, QLXA_SIZE), *font);
        font->Face = GetAttr(node.Attrs, QLXA_FACE);
        std::string color = GetAttr(node.Attrs, QLXA_COLOR);
        font->HasColor = !color.empty();
        font->Color = static_cast<int32_t>(HtmlColorToColor(color, canvas.Font().Color));
        std::string background = GetAttr(node.Attrs, QLXA_BGCOLOR);
        font->HasBgColor = !background.empty();
        font->BgColor = static_cast<int32_t>(HtmlColorToColor(background, canvas.BrushColor()));
        node.Data = std::move(font);
        // On into the switch: what the init pass makes (a plug-in's picture, a fraction)
        // takes the font's face, size and colour.
      }
      auto* font = NodeData<TQLXFontData>(&node);
      if (!font) break;
      saved.Font = canvas.Font();
      saved.FontBackground = false;
      // Worked out again in each pass, because it depends on the font colour around the element,
      // which may have changed since init.
      font->Color = static_cast<int32_t>(HtmlColorToColor(GetAttr(node.Attrs, QLXA_COLOR), canvas.Font().Color));
      if (!font->Face.empty()) canvas.SetFontName(font->Face);
      int32_t size = canvas.Font().Size;
      // Printer sizes are turned into points, changed and turned back: were there 10 units to a
      // point, 120 with a step of +2 would give (12 + 2) * 10 = 140. On screen the step is simply
      // added, and abs takes care of negative font sizes.
      if (font->RelSize != 0) {
        size = state.Printing ? Round((std::abs(size) / PrintUnitsPerPoint + font->RelSize) * PrintUnitsPerPoint)
                              : size + font->RelSize;
      } else if (font->AbsSize > 0) {
        size = font->AbsSize;
        // Absolute sizes shift with the reader's base font, counted from 8: with a base of 10, a
        // size of 12 becomes 14.
        if (Host.Fonts().BaseText) size += Host.Fonts().BaseText->Size - 8;
        if (state.ScalePrintFonts) size = Round(std::abs(size) * PrintUnitsPerPoint);
      }
      canvas.SetFontSize(size);
      // Text already in the Select colour keeps its colours, so FONT changes only its face and
      // size.
      if (canvas.Font().Color != colors.Select) {
        canvas.SetFontColor(static_cast<uint32_t>(font->Color));
        if (font->HasBgColor) {
          saved.Brush = canvas.BrushColor();
          saved.TextBackground = state.TextBackground;
          saved.FontBackground = true;
          canvas.SetBrushColor(static_cast<uint32_t>(font->BgColor));
          state.TextBackground = true;
        }
      }
      break;
    }
    case QLX_FILTERCHAR:
    case QLX_FILTERBLOCK: {
      if (init) {
        FiltersMet = true;
        FreeNodeData(node);
        auto filter = std::make_unique<TQLXFilterData>();
        filter->Invert = GetAttr(node.Attrs, QLXA_TYPE) == "on";
        filter->Condition = GetAttr(node.Attrs, QLXA_ID);
        node.Data = std::move(filter);
        break;
      }
      auto* filter = NodeData<TQLXFilterData>(&node);
      // Content shows when the condition differs from Invert, so type "on" shows it while the
      // condition is false. Init walks it either way, and its nodes have their data when the
      // condition changes. Calc and draw both ask the host, so the answer must be the same for
      // both or the rows would not match.
      descend = filter && (Host.TestCondition(filter->Condition) != filter->Invert);
      break;
    }
    case QLX_ROWNR:
      if (init) {
        FreeNodeData(node);
        auto data = std::make_unique<TQLXRowNrData>();
        data->NumberKind = ParseRowNrType(GetAttr(node.Attrs, QLXA_TYPE));
        data->Lower = GetAttr(node.Attrs, QLXA_CASE) == "lower";
        data->StartNumber = RowNrCounter;
        node.Data = std::move(data);
      } else {
        LayoutRowNr(node, canvas, owner, state, init, calc);
      }
      break;
    case QLX_BRIDGE:
      LayoutBridge(node, canvas, owner, state, init, calc);
      descend = false;
      break;
    case QLX_TOP:
    case QLX_BOTTOM:
    case QLX_NUMERATOR:
    case QLX_DENOMINATOR:
    case QLX_TOCTITLE: descend = false; break;
    case QLX_MACRO:
      if (init) {
        FreeNodeData(node);
        auto data = std::make_unique<TQLXMacroData>();
        data->MacroKind = ParseMacroType(GetAttr(node.Attrs, QLXA_FUNCTION));
        node.Data = std::move(data);
      } else {
        LayoutMacro(node, canvas, owner, state, init, calc);
      }
      break;
    case QLX_FRACTION:
      LayoutFraction(node, canvas, owner, state, init, calc);
      descend = false;
      break;
    case QLX_FILEINFO:
      if (init) {
        FreeNodeData(node);
        auto data = std::make_unique<TQLXInfoData>();
        data->Source = GetAttr(node.Attrs, QLXA_SRC);
        data->InfoKind = ParseInfoType(GetAttr(node.Attrs, QLXA_TYPE));
        node.Data = std::move(data);
      } else {
        LayoutFileInfo(node, canvas, owner, state, init, calc);
      }
      break;
    case QLX_VERSINFO:
      if (init) {
        FreeNodeData(node);
        auto data = std::make_unique<TQLXInfoData>();
        data->Source = GetAttr(node.Attrs, QLXA_SRC);
        data->InfoName = GetAttr(node.Attrs, QLXA_TYPE);
        node.Data = std::move(data);
      }
      // Called in init too, once the data is made, whereas FILEINFO runs its builder only in calc
      // and draw.
      LayoutVersInfo(node, canvas, owner, state, init, calc);
      break;
    case QLX_UDBL: state.DoubleUnderline = true; break;
    case QLX_REPEATER: {
      if (init) {
        FreeNodeData(node);
        auto data = std::make_unique<TQLXRepeaterData>();
        data->Show = true;
        if (GetAttr(node.Attrs, QLXA_TYPE) == "onchange") {
          // With "onchange" the first node of an ID is shown and later ones with that ID are
          // hidden. The choice is made once, in init, and kept on the node, so calc and draw
          // agree; hidden children are not walked in init either.
          std::string id = GetAttr(node.Attrs, QLXA_ID);
          if (RepeaterIds.count(id))
            data->Show = false;
          else
            RepeaterIds.insert(id);
        }
        node.Data = std::move(data);
      }
      auto* data = NodeData<TQLXRepeaterData>(&node);
      descend = !data || data->Show;
      break;
    }
    case QLX_OBJECT: LayoutObject(node, canvas, owner, state, init, calc); break;
    case QLX_NWW: state.NoWrap = true; break;
    case QLX_SUBDOC: descend = LayoutSubDoc(node, canvas, owner, state, init, calc); break;
    case QLX_MARGINAL:
      if (DebugFrameParagraphs) {
        uint32_t color = canvas.Font().Color;
        canvas.SetFontColor(0x0000FF);
        DrawTextAttr(canvas, state.X, state.Y - state.CanvasOffsetY, state, "#");
        canvas.SetFontColor(color);
      }
      LayoutMarginal(node, canvas, owner, state, init, calc);
      descend = false;
      break;
    case QLX_INDEX: {
      // Kept without regard to a match, since LeaveElement gives the colours back for every INDEX.
      saved.Brush = canvas.BrushColor();
      saved.TextBackground = state.TextBackground;
      saved.FontColor = canvas.Font().Color;
      std::string replace = GetAttr(node.Attrs, QLXA_REPLACE);
      // While this is set, SEARCHSTART marks no hits inside the entry.
      state.IndexReplace = !replace.empty();
      if (Host.MatchesSearchTerms(GetAttr(node.Attrs, QLXA_SYNONYM)) || Host.MatchesSearchTerms(replace)) {
        canvas.SetFontColor(colors.SynonymMark);
        canvas.SetBrushColor(colors.SynonymMarkBg);
        state.TextBackground = true;
        if (init) {
          MakeHitAnchor(node, owner, state);
        } else if (auto* anchor = NodeData<tIDPos>(&node)) {
          anchor->X = state.X;
          anchor->Y = state.Y;
        }
      }
      break;
    }
    case QLX_POSMARK: LayoutPosMark(node, canvas, owner, state, init, calc); break;
    default: break;
  }
}

// Undoes what EnterElement switched on, after the children have been walked. It has to restore
// under the same conditions under which values were saved, since saved may still hold those of an
// earlier sibling. Nodes for which leaveCall was set do not get here.
void TQLBrowserLayout::LeaveElement(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                    bool init, bool calc, TSaved& saved) {
  const bool draw = Drawing(init, calc);
  switch (node.Code) {
    case QLX_TABLE: {
      if (!state.Printing) break;
      if (saved.Font) canvas.SetFont(*saved.Font);
      if (init) break;
      auto* table = NodeData<TQLXTableData>(&node);
      // The pen goes to the lowest cell bottom of the last row: with bottoms at 300 and 340 it
      // ends at 340. It never moves up, and grid places without a cell are skipped.
      if (table && !table->Cells.empty()) {
        for (const TQLXCellData* cell : table->Cells.back())
          if (cell) state.Y = std::max(state.Y, cell->Top + cell->Height);
      }
      if (calc || !table) break;
      DrawTableBorder(node, canvas, state);
      if (state.Printer) {
        // The same tests as on entry, so that a table which started a landscape page is also
        // followed by a break and what comes next does not share its page.
        if (!state.InBridge && !state.InFraction && !state.InList && !state.InTable && table->PrintLandscape &&
            PrintLandscapeTables)
          state.Printer->PageBreak(canvas, state.Y, state.Printer->Landscape() ? 1 : 0);
        state.Printer->TableEnd(canvas, state.Y);
      }
      break;
    }
    case QLX_B:
      if (!init) canvas.SetFontStyle(canvas.Font().Style & ~fsBold);
      break;
    case QLX_I:
      if (!init) canvas.SetFontStyle(canvas.Font().Style & ~fsItalic);
      break;
    case QLX_STRIKE:
      if (!init) canvas.SetFontStyle(canvas.Font().Style & ~fsStrikeOut);
      break;
    case QLX_U:
      if (!state.InDeadLink) state.Underline = false;
      break;
    case QLX_CAPS: state.Caps = false; break;
    case QLX_SCAPS: state.SmallCaps = false; break;
    case QLX_SUB:
    case QLX_SUP:
      if (init) break;
      (node.Code == QLX_SUB ? state.Sub : state.Sup) = false;
      state.NoWrap = saved.NoWrap;
      // Inside text that must not wrap anyway, Glue stays on after the index.
      if (!saved.NoWrap) state.Glue = saved.Glue;
      break;
    case QLX_EXPANDED:
      state.CharSpace = saved.CharSpace;
      state.Expanded = false;
      break;
    case QLX_SPAN: {
      auto* span = NodeData<TQLXSpanData>(&node);
      if (!draw || !span) break;
      if (!span->HintText.empty()) {
        TRect area{span->Left, span->Top, state.X, span->Top + rowheight(state)};
        // A span holding nothing but an image takes the image's own box as hint area, as row
        // height and pen position need not match the picture.
        if (node.Children.size() == 1 && node.Children[0] && IsElement(*node.Children[0]) &&
            node.Children[0]->Code == QLX_IMAGE && node.Children[0]->Data) {
          const TQLXDomData& image = *node.Children[0]->Data;
          area = {image.Left, image.Top, image.Left + image.Width, image.Top + image.Height};
        }
        HotRegions.AddHotRegion(canvas, &node, area, {}, false);
      }
      state.Align = saved.Align;
      break;
    }
    case QLX_LINK: {
      auto* link = NodeData<TQLXLinkData>(&node);
      // A dead link changed neither font nor underline, so there is nothing to give back.
      if (link && link->Live && !init) {
        if (saved.Font) canvas.SetFont(*saved.Font);
        saved.Font.reset();
        state.LinkNode = nullptr;
        state.Underline = saved.Underline;
      }
      state.InDeadLink = false;
      break;
    }
    case QLX_KEYWORD: state.KeywordHit = false; break;
    case QLX_KWTEXT:
      if (state.KeywordHit && GetAttr(node.Attrs, QLXA_HIGHLIGHT) == "yes") {
        canvas.SetBrushColor(saved.Brush);
        state.TextBackground = saved.TextBackground;
        canvas.SetFontColor(saved.FontColor);
      }
      break;
    case QLX_FUNCTION:
      if (draw) state.LinkNode = nullptr;
      break;
    case QLX_FONT:
      // Restoring is tied to both the data and a saved font, so an element that changed nothing
      // leaves the canvas alone.
      if (!NodeData<TQLXFontData>(&node) || !saved.Font) break;
      canvas.SetFont(*saved.Font);
      saved.Font.reset();
      if (saved.FontBackground) {
        canvas.SetBrushColor(saved.Brush);
        state.TextBackground = saved.TextBackground;
        saved.FontBackground = false;
      }
      break;
    case QLX_UDBL: state.DoubleUnderline = false; break;
    case QLX_NWW:
      state.NoWrap = false;
      state.Glue = false;
      break;
    case QLX_INDEX:
      // No test for a match is needed, as the colours were stored in any case.
      canvas.SetFontColor(saved.FontColor);
      canvas.SetBrushColor(saved.Brush);
      state.TextBackground = saved.TextBackground;
      state.IndexReplace = false;
      break;
    default: break;
  }
  (void)owner;
}
