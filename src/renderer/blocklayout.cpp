// Blocks (TITLE, P, PICTURE, PICHEADLINE, PICSUBLINE), horizontal rules and border lines.

#include <algorithm>
#include <cstdlib>

#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"

namespace {

constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clNone = 0x1FFFFFFF;
constexpr uint32_t clDebugOrange = 49407;

// A margin attribute: pixels, or with "%" a share of base.
void ReadMargin(const tQLXDomNode& node, uint16_t code, int32_t& pixels, int32_t& percent) {
  // Writes one of the two outputs and leaves the other alone. A percentage is turned into pixels
  // in the calc pass, when the sizes it refers to are known.
  std::string value = GetAttr(node.Attrs, code);
  if (value.find('%') != std::string::npos)
    percent = ParseExtent(value);
  else
    pixels = ParseExtent(value);
}

}  // namespace

// The box is in content coordinates. The colour parameter decides whether to fill, but the fill
// itself uses the canvas brush, so the caller must set the brush to the same colour first.
void TQLBrowserLayout::FillBlockBackground(const tQLXDomNode& node, TCanvas& canvas, const tPATTRsize& state,
                                           const TRect& box, const TQLBitmap* picture, uint32_t color) {
  // On paper a background needs a BGCOLOR of its own that is neither white nor clNone. The picture
  // is not printed and nothing goes into the display list.
  if (state.Printing) {
    if (color != clWhite && color != clNone && HasAttr(node.Attrs, QLXA_BGCOLOR) && state.Printer)
      state.Printer->FillRect(canvas, box);
    return;
  }
  TRect visible{std::max(box.Left, state.ViewRect.Left), std::max(box.Top, state.ViewRect.Top),
                std::min(box.Right, state.ViewRect.Right), std::min(box.Bottom, state.ViewRect.Bottom)};
  if (visible.Empty()) return;
  // Content becomes canvas coordinates by taking off the vertical offset: with CanvasOffsetY 1000,
  // a top of 1200 is drawn at 200.
  TRect onCanvas{visible.Left, visible.Top - state.CanvasOffsetY, visible.Right, visible.Bottom - state.CanvasOffsetY};
  if (picture && !picture->Empty()) {
    canvas.PushClip(onCanvas);
    TileGraphic(canvas, *picture);
    canvas.PopClip();
  } else if (color != clNone) {
    canvas.FillRect(onCanvas);
  } else {
    return;
  }
  // Recorded in content coordinates, unlike the drawing above. A block that painted nothing has
  // returned before this.
  DisplayList.RecordFillRectItem(&node, canvas, visible);
}

// Runs in three passes over the same node: init reads the attributes into node.Data, calc measures
// and stores position, size and rows there, and draw paints from what calc stored. The children go
// through the same pass from inside each one. The outer state must advance alike in calc and draw,
// as later blocks find their rows by the row count.
void TQLBrowserLayout::LayoutBlockPanel(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                        tPATTRsize& state, bool init, bool calc) {
  if (init) {
    FreeNodeData(node);
    auto data = std::make_unique<TQLXPanelData>();
    data->Id = GetAttr(node.Attrs, QLXA_ID);
    if (data->Id.empty()) {
      // A block without an ID gets one from its sequence number, written back to the attributes so
      // that the node and its data agree.
      data->Id = "InternalID" + std::to_string(node.SeqNo);
      SetAttr(node.Attrs, QLXA_ID, data->Id);
    }
    std::string background = GetAttr(node.Attrs, QLXA_BACKGROUND);
    if (!background.empty()) data->BackgroundBitmap = Host.LoadPicture(background);
    data->BackgroundColor =
        static_cast<int32_t>(HtmlColorToColor(GetAttr(node.Attrs, QLXA_BGCOLOR), canvas.BrushColor()));
    data->Title = GetAttr(node.Attrs, QLXA_TITLE);
    data->Align = ParseAlign(GetAttr(node.Attrs, QLXA_ALIGN));
    ReadMargin(node, QLXA_MARGIN_TOP, data->MarginTop, data->MarginTopPercent);
    ReadMargin(node, QLXA_MARGIN_LEFT, data->MarginLeft, data->MarginLeftPercent);
    ReadMargin(node, QLXA_MARGIN_RIGHT, data->MarginRight, data->MarginRightPercent);
    ReadMargin(node, QLXA_MARGIN_BOTTOM, data->MarginBottom, data->MarginBottomPercent);
    data->Indent = ParseExtent(GetAttr(node.Attrs, QLXA_INDENT));
    node.Data = std::move(data);
    tPATTRsize inner = InnerState(state);
    LayoutNodes(canvas, node.Children, owner, inner, true, false);
    return;
  }
  auto* data = NodeData<TQLXPanelData>(&node);
  // Without data from an init pass there is nothing to measure or draw, and the state stays as it
  // was.
  if (!data) return;
  tPATTRsize& S = state;

  if (calc) {
    // The percentage stays in its own field, so another calc pass with a new size works it out
    // afresh: 10 percent of an AreaWidth of 600 is 60. Top and bottom are shares of the pane
    // height, left and right of the area width.
    if (data->MarginTopPercent) data->MarginTop = MulDiv(S.PaneHeight, data->MarginTopPercent, 100);
    if (data->MarginBottomPercent) data->MarginBottom = MulDiv(S.PaneHeight, data->MarginBottomPercent, 100);
    if (data->MarginLeftPercent) data->MarginLeft = MulDiv(S.AreaWidth, data->MarginLeftPercent, 100);
    if (data->MarginRightPercent) data->MarginRight = MulDiv(S.AreaWidth, data->MarginRightPercent, 100);
    // Margins that are a share of the width move unlike it.
    if ((data->MarginLeftPercent || data->MarginRightPercent) && WidthWindow) WidthWindow->Exact();
  }
  const int32_t top = data->MarginTop, bottom = data->MarginBottom, right = data->MarginRight;
  // A hanging indent moves the other rows right, not the first one left of the margin.
  const int32_t left = data->MarginLeft + std::max(0, -data->Indent);

  if (calc) {
    if (top > 0) {
      CurrentRow(S).Height += top;
      NextRow(S);
      // On screen the block starts no higher than the rows summed so far; printing moves down by
      // the margin alone.
      S.Y = S.Printing ? S.Y + top : std::max(S.Y + top, S.Top + SumStateRows(S, S.RowCount - 1));
      S.X = S.Left;
      S.MaxRight = std::max(S.MaxRight, S.RowRight);
    }
    data->Left = S.X + left;
    data->Top = S.Y;
    // With an AreaWidth of 600, left 30 and right 20, the content gets 550.
    data->Width = S.AreaWidth - left - right;
    data->Height = S.AvailHeight - top - bottom;

    tPATTRsize C = InnerState(S);
    C.AreaWidth = C.RowWidth = data->Width;
    C.AreaHeight = C.AvailHeight = data->Height;
    C.Align = static_cast<uint8_t>(data->Align);
    ResetRows(C);
    C.RunWidth = 0;
    C.MaxRight = left + right;
    C.Left = data->Left;
    C.Top = C.Y = S.Y;
    // The indent shifts the first row; later rows start at C.Left. With S.X 0, a left margin of 10
    // and an indent of -20, left is 30, so the first row starts at 10 and the others at 30.
    C.X = data->Left + data->Indent;
    C.RowRight = 0;
    if (!data->Id.empty()) SetBlockAnchor(*data, node, owner, C);
    LayoutNodes(canvas, node.Children, owner, C, false, true);

    int32_t h = SumStateRows(C, C.RowCount - 1);
    for (int32_t i = 0; i < C.RowCount && i < static_cast<int32_t>(C.Rows.size()); ++i) {
      const tDRow& row = C.Rows[static_cast<size_t>(i)];
      h += row.ExtraHeight;
    }
    for (int32_t i = 0; i < C.RowCount && i < static_cast<int32_t>(C.Rows.size()); ++i) {
      const tDRow& row = C.Rows[static_cast<size_t>(i)];
      // The block reaches down at least to where a row's indent ends: with S.Y 100, h 40 and
      // IndentUntil 180, h becomes 80.
      if (S.Y + h < row.IndentUntil) h = row.IndentUntil - S.Y;
    }
    // A block without content still takes the height of one line of sample text.
    if (h == 0) {
      tDRow& row = CurrentRow(C);
      row.Height = std::abs(canvas.TextHeight(SampleRowText));
      row.Width = 10;
      h = row.Height;
    }
    // The height includes both margins, because the draw pass starts the content at Top + top
    // within this box. Content of 40 with margins 10 and 5 gives 40 + 10 + 5 + 2 = 57.
    h = std::max(h, C.MinHeight) + top + bottom + 2;

    S.RunWidth = std::max(S.RunWidth, left + C.RunWidth + right);
    S.MaxRight = std::max(S.MaxRight, C.MaxRight);
    S.MinWidth = std::max(S.MinWidth, C.MinWidth);

    int32_t blockBottom = std::max(S.Y + h, C.Y);
    // While printing, the last row's own position can put its bottom lower than the sum of the
    // heights, so the block is stretched to it.
    if (S.Printing && C.RowCount > 0 && static_cast<size_t>(C.RowCount) <= C.Rows.size()) {
      const tDRow& last = C.Rows[static_cast<size_t>(C.RowCount - 1)];
      blockBottom = std::max(blockBottom, last.RowY + last.Height);
    }
    h = blockBottom - S.Y;
    data->Height = h;
    // The draw pass aligns by this width; the cap keeps the content from counting as wider than
    // the block.
    data->ContentWidth = std::min(WidestRow(C), data->Width);
    // The rows move into the node for the draw pass, so C.Rows must not be read after this. At
    // least one row is kept, even when none was counted.
    data->Rows = std::move(C.Rows);
    data->Rows.resize(static_cast<size_t>(std::max(C.RowCount, 1)));
    NextRow(S);
    // To the outer state the whole block is a single row of height h.
    tDRow& own = CurrentRow(S);
    own.Height = h;
    own.Width = 0;
    S.Y = blockBottom;
    S.X = S.Left;
    S.AreaHeight = h;
    S.BlockRow.Row = S.RowCount;
    return;
  }

  // Draw pass. The calc pass raised the current row by a top margin and started an empty
  // row before the block's own: the row count follows, so what comes after finds its rows.
  if (top > 0) {
    EnsureRows(S);
    ++S.RowCount;
  }
  const int32_t boxBottom = data->Top + data->Height;
  const int32_t limit = Host.RepaintLimit();
  // Blocks above the view or the repaint limit are not painted, but the row count, X and Y still
  // advance so that later blocks find their places. Printing and tables do not take this way out.
  // The anchor keeps its position from the calc pass.
  if (!S.Printing && !S.InTable && (boxBottom < S.ViewRect.Top || (limit > 0 && boxBottom < limit))) {
    ++S.RowCount;
    S.X = S.Left;
    S.Y += rowheight(S);
    S.BlockRow.Row = S.RowCount;
    return;
  }
  const TRect box{data->Left, data->Top, data->Left + data->Width, boxBottom};
  const uint32_t brush = canvas.BrushColor();
  // Inside a cell with a background of its own, the brush already on the canvas stays and is the
  // colour passed on below.
  if (!S.CellBackground) canvas.SetBrushColor(static_cast<uint32_t>(data->BackgroundColor));
  if (Host.BlockBackgrounds() && !S.HeaderFooter)
    FillBlockBackground(node, canvas, S, box, data->BackgroundBitmap.get(), canvas.BrushColor());
  canvas.SetBrushColor(brush);
  if (DebugFrameParagraphs) {
    canvas.SetBrushColor(clDebugOrange);
    const uint32_t pen = canvas.PenColor();
    canvas.SetPenColor(0);
    if (S.Printing && S.Printer) {
      S.Printer->FillRect(canvas, box);
      S.Printer->FrameRect(canvas, box);
    } else {
      TRect shown{box.Left, box.Top - S.CanvasOffsetY, box.Right, box.Bottom - S.CanvasOffsetY};
      canvas.FillRect(shown);
      canvas.FrameRect(shown);
    }
    canvas.SetPenColor(pen);
    canvas.SetBrushColor(brush);
  }

  tPATTRsize C = InnerState(S);
  C.RowWidth = data->ContentWidth;
  C.AreaHeight = C.AvailHeight = data->Height;
  C.Align = static_cast<uint8_t>(data->Align);
  C.X = data->Left;
  // Calc measured the widest row, so the whole column is shifted here. With a width of 500 and
  // content of 300, right alignment starts 200 from the left edge and centring 100. Left alignment
  // gives the rows the full width instead.
  if (data->Align == alLeft) {
    C.RowWidth = data->Width;
  } else if (data->Align == alRight) {
    C.X = data->Left + data->Width - data->ContentWidth;
  } else if (data->Align == alCenter) {
    C.X = data->Width < data->ContentWidth ? data->Left : data->Left + (data->Width - data->ContentWidth) / 2;
  }
  C.Y = data->Top + top;
  C.Left = C.X;
  C.Top = C.Y;
  C.X += data->Indent;
  // A copy, since the node's rows serve later draws and the debug lines below. The count starts at
  // 0 so that the children walk the measured rows again from the first.
  C.Rows = data->Rows;
  C.RowCount = 0;
  if (!data->Id.empty()) SetBlockAnchor(*data, node, owner, C);
  // An exception from a child is logged and goes no further, so the state below still advances and
  // the blocks after this one are laid out.
  try {
    LayoutNodes(canvas, node.Children, owner, C, false, false);
    if (DebugFrameParagraphs && !S.Printing) {
      const uint32_t pen = canvas.PenColor();
      canvas.SetPenColor(0);
      int32_t y = data->Top + top;
      for (const tDRow& row : data->Rows) {
        y += row.Height;
        canvas.Line(box.Left, y - S.CanvasOffsetY, box.Right, y - S.CanvasOffsetY);
      }
      canvas.SetPenColor(pen);
    }
  } catch (const std::exception& error) { LogError("Exception draw <p>:" + std::string(error.what())); }
  ++S.RowCount;
  data->Height = std::max(data->Height, C.MinHeight);
  S.X = S.Left;
  // The next block must start below this one, even when S.Y was still above the block's top.
  S.Y = std::max(S.Y, data->Top);
  S.Y += std::max(rowheight(S), data->Height);
  // The children ran on a state of their own, so their stop request has to be handed out to the
  // caller's.
  S.Stop = C.Stop;
  S.BlockRow.Row = S.RowCount;
}

// Called in calc and again in draw, so the draw pass updates the position. An Id already known
// keeps its Owner and Node and gets just new coordinates.
void TQLBrowserLayout::SetBlockAnchor(const TQLXPanelData& data, tQLXDomNode& node, const TLayoutOwner* owner,
                                      const tPATTRsize& inner) {
  auto found = IdAnchors.find(data.Id);
  if (found == IdAnchors.end()) {
    auto anchor = std::make_unique<tIDPos>();
    anchor->Owner = owner;
    anchor->Node = &node;
    found = IdAnchors.emplace(data.Id, std::move(anchor)).first;
  }
  found->second->X = inner.X;
  found->second->Y = inner.Y;
}

// Calc and draw both return the height the rule takes in its row and leave X at its right end, so
// that what follows on the row lines up in both passes.
int32_t TQLBrowserLayout::LayoutRule(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner*, tPATTRsize& state,
                                     bool init, bool calc) {
  if (init) {
    FreeNodeData(node);
    auto data = std::make_unique<TQLXHRData>();
    data->Align = ParseAlign(GetAttr(node.Attrs, QLXA_ALIGN));
    data->Size = ParseExtent(GetAttr(node.Attrs, QLXA_SIZE));
    // The size becomes the pen width, so a size of 0 is drawn as 1.
    if (data->Size == 0) data->Size = 1;
    data->Color = static_cast<int32_t>(HtmlColorToColor(GetAttr(node.Attrs, QLXA_COLOR), 0));
    node.Data = std::move(data);
    return 0;
  }
  auto* data = NodeData<TQLXHRData>(&node);
  if (!data) return 0;
  int32_t result = 0;
  if (calc) {
    // RowWidth counts from Left, so the room left on the row is measured from there too.
    const int32_t available = state.Left + state.RowWidth - state.X;
    // With Left 10, RowWidth 500 and X 110, 400 are available. A WIDTH of 50% then gives 200, and
    // centring moves the rule in by 100, to 210. The product is taken in 64 bits so that it cannot
    // overflow.
    int32_t width = available;
    std::string value = GetAttr(node.Attrs, QLXA_WIDTH);
    if (value.find('%') != std::string::npos)
      width = static_cast<int32_t>(static_cast<int64_t>(available) * ParseExtent(value) / 100);
    else if (!value.empty())
      width = ParseExtent(value);
    int32_t offset = 0;
    // A rule as wide as the room left, or wider, is not shifted and may run past the row.
    if (width > 0 && width < available) {
      if (data->Align == alRight) offset = available - width;
      if (data->Align == alCenter) offset = (available - width) / 2;
    }
    // At the start of a row the rule sits in the middle of a sample text line, further along in
    // the middle of the row so far. Doubling the half keeps the height even: a text height of 17
    // gives half 8 and height 16.
    const int32_t half = state.X <= state.Left ? std::abs(canvas.TextHeight(SampleRuleText)) / 2 : rowheight(state) / 2;
    data->Left = state.X + offset;
    data->Top = state.Y;
    data->Width = width;
    data->Height = 2 * half;
    tDRow& row = CurrentRow(state);
    row.Height = std::max(row.Height, 2 * half);
    result = 2 * half;
  } else {
    const uint32_t pen = canvas.PenColor();
    const int32_t penWidth = canvas.PenWidth();
    const int32_t y = data->Top + data->Height / 2;
    if (DebugFrameParagraphs && !state.Printing) {
      const uint32_t brush = canvas.BrushColor();
      canvas.SetBrushColor(0x0000FF);
      canvas.FillRect({0, data->Top - state.CanvasOffsetY, data->Left + data->Width,
                       data->Top + data->Height - state.CanvasOffsetY});
      canvas.SetBrushColor(brush);
    }
    canvas.SetPenColor(static_cast<uint32_t>(data->Color));
    canvas.SetPenWidth(data->Size);
    if (state.Printing && state.Printer) {
      state.Printer->Line(canvas, data->Left, y, data->Left + data->Width, y);
    } else {
      canvas.Line(data->Left, y - state.CanvasOffsetY, data->Left + data->Width, y - state.CanvasOffsetY);
      if (!state.InBridge && !state.InFraction)
        DisplayList.RecordLineItem(&node, canvas, data->Left, y, data->Left + data->Width, y);
    }
    canvas.SetPenColor(pen);
    canvas.SetPenWidth(penWidth);
    result = data->Height / 2 * 2;
  }
  state.X = data->Left + data->Width;
  return result;
}

// The line comes in canvas coordinates, so the offset is added back for the display list: a top of
// 50 with CanvasOffsetY 1000 is recorded as 1050. Lines in a fraction or bridge go straight to the
// canvas even while printing.
void TQLBrowserLayout::DrawBorderLine(const tQLXDomNode& owner, TCanvas& canvas, const tPATTRsize& state,
                                      uint32_t color, uint8_t style, const TRect& line) {
  const uint32_t pen = canvas.PenColor();
  const TPenStyle penStyle = canvas.PenStyle();
  canvas.SetPenColor(color);
  canvas.SetPenStyle(BorderPenStyle(style));
  if (!state.Printing || state.InFraction || state.InBridge || !state.Printer) {
    canvas.Line(line.Left, line.Top, line.Right, line.Bottom);
    DisplayList.RecordLineItem(&owner, canvas, line.Left, line.Top + state.CanvasOffsetY, line.Right,
                               line.Bottom + state.CanvasOffsetY);
  } else {
    state.Printer->Line(canvas, line.Left, line.Top, line.Right, line.Bottom);
  }
  canvas.SetPenColor(pen);
  canvas.SetPenStyle(penStyle);
}

// Top and bottom are drawn after left and right, so their colour shows where sides meet in a
// corner. A side without a positive size yields no lines.
void TQLBrowserLayout::DrawBorderSides(const tQLXDomNode& owner, TCanvas& canvas, const tPATTRsize& state,
                                       const TRect& box, const TBorder& border) {
  const std::pair<TBorderEdge, const TBorderSide*> sides[] = {{TBorderEdge::Left, &border.Left},
                                                              {TBorderEdge::Right, &border.Right},
                                                              {TBorderEdge::Top, &border.Top},
                                                              {TBorderEdge::Bottom, &border.Bottom}};
  for (const auto& [edge, side] : sides)
    for (const TRect& line : BorderSideLines(box, edge, *side))
      DrawBorderLine(owner, canvas, state, side->Color, side->Style, line);
}
