// Content placed outside the flow or brought in late: marginal notes in the page's side
// columns, sub-documents loaded under their element, and position marks showing whether
// the reader has a note there.

#include <algorithm>
#include <string>

#include "core/logging.h"
#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/borderlines.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/tablehost.h"
#include "renderer/textattr.h"

namespace {

// Debug colour of a framed note ("Alle Absätze mit Rahmen").
constexpr uint32_t kDebugNoteColor = 49407;

int32_t NoteRowsHeight(const tPATTRsize& C) {
  int32_t h = 0;
  for (int32_t i = 0; i < C.RowCount && i < static_cast<int32_t>(C.Rows.size()); ++i)
    h += C.Rows[static_cast<size_t>(i)].Height;
  return h;
}

// The note's own state: a copy of the flow's without its rows, in the note's column.
tPATTRsize NoteState(tPATTRsize& S, const TQLXMarginalData& data, int32_t top) {
  tPATTRsize C = InnerState(S);
  ResetRows(C);
  C.X = C.Left = data.Left;
  C.RowWidth = C.AreaWidth = C.MaxRight = data.Width;
  C.RowRight = C.RunWidth = 0;
  C.Top = C.Y = top;
  C.Align = 0;
  return C;
}

// Where the box of a table cell's region starts in the table's panel: below the caption,
// and in a panel with frozen bands below its top border and, for the body and the foot,
// below the frozen top rows.
int32_t RegionTop(const TQLXTableData& table, uint8_t region) {
  int64_t top = table.CaptionHeight;
  if (table.Panel && table.Panel->Scrolling()) {
    top += std::max(0, table.BorderSize[2]);
    if (region >= 4) {
      const auto rows = std::min<size_t>(static_cast<size_t>(std::max(table.FixedTopRows, 0)), table.RowHeights.size());
      for (size_t r = 0; r < rows; ++r) top += table.RowHeights[r];
    }
  }
  return Clamp32(top);
}

// How far below the top of the centre pane's content the content of the note's cell starts:
// the panels of the tables around it, each at its place in the cell around it.
int32_t TableOffset(const tQLXDomNode& note) {
  int64_t offset = 0;
  uint8_t region = 5;
  for (const tQLXDomNode* up = note.Parent; up; up = up->Parent) {
    if (up->Kind != nkElement) continue;
    if (up->Code == QLX_TD || up->Code == QLX_TDFIXED) {
      if (const auto* cell = NodeData<TQLXCellData>(up)) region = cell->Region;
    } else if (up->Code == QLX_TABLE) {
      if (const auto* table = NodeData<TQLXTableData>(up)) offset += int64_t{table->Top} + RegionTop(*table, region);
      region = 5;
    }
  }
  return Clamp32(offset);
}

}  // namespace

// --- MARGINAL ----------------------------------------------------------------------------

void TQLBrowserLayout::LayoutMarginal(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                      tPATTRsize& state, bool init, bool calc) {
  tPATTRsize& S = state;
  if (init) {
    try {
      FreeNodeData(node);
    } catch (...) {}
    auto data = std::make_unique<TQLXMarginalData>();
    data->Node = &node;
    data->IsLeft = plat::AnsiUpperCase(GetAttr(node.Attrs, QLXA_POSITION)) == "LEFT";
    data->InTable = S.InTable;
    for (int side = 0; side < 4; ++side) {
      const TBorderSide written = ReadBorderSide(node.Attrs, static_cast<TBorderEdge>(side));
      data->BorderSize[side] = std::max(written.Size, 0);
      data->BorderColor[side] = static_cast<int32_t>(written.Color);
      data->BorderStyle[side] = written.Style;
      if (data->BorderStyle[side] == bsDoubleLine && data->BorderSize[side] > 0) data->BorderSize[side] = 3;
      if (DebugFrameTables) data->BorderSize[side] = 1;
    }
    (data->IsLeft ? LeftMarginals : RightMarginals).push_back(&node);
    node.Data = std::move(data);
    tPATTRsize C = InnerState(S);
    LayoutNodes(canvas, node.Children, owner, C, true, false);
    return;
  }
  auto* data = NodeData<TQLXMarginalData>(&node);
  if (!data) return;

  if (calc && measuringMarginals_) {
    // Unwrapped: the widest note sets the column.
    tPATTRsize C = NoteState(S, *data, 0);
    LayoutNodes(canvas, node.Children, owner, C, false, true);
    data->Width = std::max(C.MaxRight, WidestRow(C));
    S.RowWidth = std::max(S.RowWidth, data->Width);
    data->Height = std::max(NoteRowsHeight(C), C.AreaHeight);
    return;
  }

  // A note in a table cell stands in the centre pane's column beside its row: it is laid
  // out and painted with the pane's canvas, in the pane's content coordinates, not in the
  // table's box.
  const bool inTable = (S.InTable || data->InTable) && !S.Printing;
  if (calc) {
    // The cell's content counts from its box; the column from the pane's content top.
    const int32_t offset = inTable ? TableOffset(node) : 0;
    int32_t y = Clamp32(int64_t{S.Y} + offset);
    const std::vector<tQLXDomNode*>& column = data->IsLeft ? LeftMarginals : RightMarginals;
    const auto at = std::find(column.begin(), column.end(), &node);
    if (at != column.end() && at != column.begin()) {
      if (const auto* previous = NodeData<TQLXMarginalData>(*(at - 1)))
        y = std::max(y, previous->Top + previous->Height);
    }
    // A note pushed down by the one above it pushes the text flow down with it.
    if (int64_t{S.Y} + offset < y) S.Y = Clamp32(int64_t{y} - offset);
    data->Top = Clamp32(int64_t{S.Y} + offset);
    TCanvas& on = inTable && MarginalCanvas ? *MarginalCanvas : canvas;
    tPATTRsize C = NoteState(S, *data, data->Top);
    if (inTable) {
      C.InTable = true;
      C.CanvasOffsetY = MarginalScrollY;
      C.ViewRect = {0, MarginalScrollY, data->Left + data->Width, MarginalScrollY + 1000};
    }
    LayoutNodes(on, node.Children, owner, C, false, true);
    data->Height = std::max(NoteRowsHeight(C), C.AreaHeight);
    data->Rows = C.Rows;
    data->Rows.resize(static_cast<size_t>(std::max(C.RowCount, 1)));
    return;
  }

  // Draw. A note in a table is painted by the centre pane's own draw pass, which alone
  // paints on the pane's canvas (RenderPaintBox); the table's boxes leave it out.
  if (inTable && &canvas != MarginalCanvas) return;
  const TRect savedView = S.ViewRect;
  const int32_t savedOffset = S.CanvasOffsetY;
  if (inTable) {
    S.CanvasOffsetY = MarginalScrollY;
    S.ViewRect = {0, MarginalScrollY, data->Left + data->Width, MarginalScrollY + 1000};
  }
  const TRect box{data->Left, data->Top, data->Left + data->Width, data->Top + data->Height};
  if (DebugFrameParagraphs) {
    const uint32_t brush = canvas.BrushColor();
    const uint32_t pen = canvas.PenColor();
    canvas.SetBrushColor(kDebugNoteColor);
    canvas.SetPenColor(0);
    if (S.Printing && S.Printer) {
      S.Printer->FillRect(canvas, box);
      S.Printer->FrameRect(canvas, box);
    } else {
      const TRect shown{box.Left, box.Top - S.CanvasOffsetY, box.Right, box.Bottom - S.CanvasOffsetY};
      canvas.FillRect(shown);
      canvas.FrameRect(shown);
      DisplayList.RecordFillRectItem(&node, canvas, box);
    }
    canvas.SetPenColor(pen);
    canvas.SetBrushColor(brush);
  }
  tPATTRsize C = NoteState(S, *data, data->Top);
  C.Rows = data->Rows;
  C.RowCount = 0;
  if (inTable) C.InTable = true;
  LayoutNodes(canvas, node.Children, owner, C, false, false);
  TBorder border;
  TBorderSide* sides[4] = {&border.Left, &border.Right, &border.Top, &border.Bottom};
  for (int side = 0; side < 4; ++side) {
    // Lines past the far edge would only paint the box over and over.
    const int32_t across = side < 2 ? box.Right - box.Left : box.Bottom - box.Top;
    sides[side]->Size = std::min(data->BorderSize[side], std::max(across, 0));
    sides[side]->Color = static_cast<uint32_t>(data->BorderColor[side]);
    sides[side]->Style = data->BorderStyle[side];
  }
  // The sides go where the pane shows the box now.
  DrawBorderSides(node, canvas, S, {box.Left, box.Top - S.CanvasOffsetY, box.Right, box.Bottom - S.CanvasOffsetY},
                  border);
  S.ViewRect = savedView;
  S.CanvasOffsetY = savedOffset;
}

// --- SUBDOC ------------------------------------------------------------------------------

bool TQLBrowserLayout::LayoutSubDoc(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                    tPATTRsize& state, bool init, bool calc) {
  tPATTRsize& S = state;
  if (init) {
    auto* data = NodeData<TQLXSubDocData>(&node);
    if (data) {
      LogDebug("Subdoc was loaded!");
    } else {
      auto made = std::make_unique<TQLXSubDocData>();
      data = made.get();
      node.Data = std::move(made);
    }
    data->Canvas = &canvas;
    data->Source = GetAttr(node.Attrs, QLXA_SRC);
    // A sub-document already in the tree (a copy of the page, a relayout) is shown as it is.
    if (!node.Children.empty()) data->Loaded = data->LaidOut = true;
    if (data->Loaded) return true;
    if (data->NoLoad) return false;
    // A document that includes itself, at once or through others, would be laid out again
    // inside every copy of itself.
    TSubDocCount* count = &LooseSubDocs;
    for (const tQLXDomNode* up = node.Parent; up; up = up->Parent) {
      if (up->Kind == nkElement && up->Code == QLX_SUBDOC &&
          plat::AnsiSameText(GetAttr(up->Attrs, QLXA_SRC), data->Source)) {
        data->NoLoad = true;
        LogError("Subdoc includes itself, not loaded:" + data->Source);
        return false;
      }
      // The outermost pane or print root holds the page's count.
      if (auto* pane = NodeData<TQLXDcData>(up)) count = &pane->SubDocs;
    }
    if (!data->Counted) {
      if (count->Asked >= MaxSubDocs) {
        data->NoLoad = true;
        if (!count->CutLogged)
          LogError("Too many subdocs on the page (" + std::to_string(MaxSubDocs) + "), not loaded:" + data->Source);
        count->CutLogged = true;
        return false;
      }
      ++count->Asked;
      data->Counted = true;
    }
    if (!S.Printing && AnchorTarget.empty() && Host.SearchTermList().empty()) {
      data->Pane = owner;
      Host.QueueSubDoc(data->Source, node);
      return false;
    }
    if (Host.LoadSubDoc(data->Source, node)) {
      data->Loaded = data->LaidOut = true;
      return true;
    }
    LogError("Cannot load subdoc for printing:" + data->Source);
    return false;
  }
  auto* data = NodeData<TQLXSubDocData>(&node);
  if (!data) return false;
  if (data->Loaded && !data->LaidOut) {
    tPATTRsize C = InnerState(S);
    LayoutNodes(canvas, node.Children, owner, C, true, false);
    data->LaidOut = true;
  }
  if (data->LaidOut) return true;
  if (data->NoLoad) return false;

  const int32_t d = TextHeightAttr(canvas, SubDocPlaceholderText, S);
  if (calc) {
    NextRow(S);
    tDRow& row = CurrentRow(S);
    row.Height = std::max(row.Height, 3 * d);
    S.X = S.Left;
    S.Y += 3 * d;
    NextRow(S);
    return false;
  }
  NextRow(S);
  S.X = S.Left;
  DrawTextAttr(canvas, S.X, S.Y + d - S.CanvasOffsetY, S, SubDocPlaceholderText);
  S.Y += std::max(rowheight(S), 3 * d);
  NextRow(S);
  if (!S.Printing && !S.InTable) {
    const int32_t limit = Host.RepaintLimit();
    if (S.Y > 2 * S.ViewRect.Bottom - S.ViewRect.Top || (limit > 0 && S.Y > limit)) S.Stop = true;
  }
  Host.StartSubDocLoader();
  return false;
}

// --- POSMARK -----------------------------------------------------------------------------

void TQLBrowserLayout::LayoutPosMark(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                     tPATTRsize& state, bool init, bool calc) {
  if (init) {
    FreeNodeData(node);
    const std::string id = GetAttr(node.Attrs, QLXA_ID);
    Host.NotePositionMark(id);
    if (GetAttr(node.Attrs, QLXA_TYPE) != "note") return;
    auto data = std::make_unique<TQLXImageData>();
    data->Id = id;
    data->Source = GetAttr(node.Attrs, Host.HasPositionNote(id) ? QLXA_SET : QLXA_UNSET);
    data->Bitmap = ImagePicture(data->Source, false, true);
    data->Letter = true;
    data->LetterSize = canvas.Font().Size;
    data->PositionMark = true;
    if (data->Bitmap) {
      data->InitWidth = data->Width = data->Bitmap->Width();
      data->InitHeight = data->Height = data->Bitmap->Height();
    }
    node.Data = std::move(data);
    return;
  }
  auto* data = NodeData<TQLXImageData>(&node);
  if (!data) return;
  LayoutImage(node, canvas, owner, state, false, calc);
  if (!calc && data->Bitmap) {
    HotRegions.RemoveHotRegions(canvas, &node);
    HotRegions.AddHotRegion(canvas, &node,
                            {data->Left, data->Top, data->Left + data->Width, data->Top + data->Height}, {}, false);
  }
}
