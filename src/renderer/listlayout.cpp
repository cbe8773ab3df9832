// Lists: a dot column and a text column beside it, one list row per child of LIST.

#include <algorithm>

#include "core/routines.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"

namespace {

// Lays out LIST nodes in three passes that share the TQLXListData kept on the node. Init reads the
// attributes and gives the dot and text parts their own data; calc finds the widest dot, splits
// the width into two columns and stores a height per item; draw walks the stored rows again and
// paints each part where it was measured. Calc and draw return at once without the data from init,
// and draw relies on the position, columns and rows left by calc.
constexpr uint32_t clWhite = 0xFFFFFF;
constexpr uint32_t clNone = 0x1FFFFFFF;
constexpr uint32_t clSilver = 0xC0C0C0;

bool HasChildElement(const tQLXDomNode* node, uint16_t a, uint16_t b) {
  if (!node) return false;
  for (const auto& child : node->Children)
    if (child && child->Kind == nkElement && (child->Code == a || child->Code == b)) return true;
  return false;
}

// An empty part gets no data in the init pass, and the later passes then skip it by their data
// checks.
bool IsPart(const tQLXDomNode& node) {
  return node.Kind == nkElement && (node.Code == QLX_LIDOT || node.Code == QLX_LITEXT) && !node.Children.empty();
}

tDRowArray* PartRows(tQLXDomNode& part) {
  if (auto* dot = NodeData<TQLXLiDotData>(&part)) return &dot->Rows;
  if (auto* text = NodeData<TQLXLiTextData>(&part)) return &text->Rows;
  return nullptr;
}

}  // namespace

bool HasRowChild(const tQLXDomNode* node) { return HasChildElement(node, QLX_TR, QLX_TRFIXED); }

bool HasListItemChild(const tQLXDomNode* node) { return HasChildElement(node, QLX_LI, QLX_LI); }

// Runs one dot or text part through LayoutNodes in a column at left, top. Calc builds the rows
// from nothing and copies them to partRows; draw loads partRows back, so the content meets the
// rows it was measured with. The same inner state serves one part after the other, which is why
// position and row fields are set anew on each call.
void TQLBrowserLayout::LayoutListPart(tQLXDomNode& part, tDRowArray& partRows, TCanvas& canvas,
                                      const TLayoutOwner* owner, tPATTRsize& inner, int32_t left, int32_t width,
                                      int32_t top, bool calc) {
  inner.Top = inner.Y = top;
  inner.X = inner.Left = left;
  inner.RowWidth = width;
  if (calc) {
    inner.MinWidth = 0;
    inner.RunWidth = 0;
    inner.AreaHeight = 0;
    ResetRows(inner);
    partRows.clear();
    LayoutNodes(canvas, part.Children, owner, inner, false, true);
    partRows = inner.Rows;
    // Cuts what lies beyond RowCount, yet keeps one row even for a part that produced none.
    partRows.resize(static_cast<size_t>(std::max(inner.RowCount, 1)));
    return;
  }
  inner.Rows = partRows;
  inner.RowCount = 0;
  LayoutNodes(canvas, part.Children, owner, inner, false, false);
}

void TQLBrowserLayout::LayoutList(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                  bool init, bool calc) {
  tPATTRsize& S = state;
  if (init) {
    FreeNodeData(node);
    auto data = std::make_unique<TQLXListData>();
    std::string background = GetAttr(node.Attrs, QLXA_BACKGROUND);
    if (!background.empty()) data->BackgroundBitmap = Host.LoadPicture(background);
    data->BackgroundColor =
        static_cast<int32_t>(HtmlColorToColor(GetAttr(node.Attrs, QLXA_BGCOLOR), canvas.BrushColor()));
    data->Title = GetAttr(node.Attrs, QLXA_TITLE);
    data->Align = ParseAlign(GetAttr(node.Attrs, QLXA_ALIGN));
    data->MarginTop = ParseExtent(GetAttr(node.Attrs, QLXA_MARGIN_TOP));
    data->MarginLeft = ParseExtent(GetAttr(node.Attrs, QLXA_MARGIN_LEFT));
    data->MarginRight = ParseExtent(GetAttr(node.Attrs, QLXA_MARGIN_RIGHT));
    data->MarginBottom = ParseExtent(GetAttr(node.Attrs, QLXA_MARGIN_BOTTOM));
    std::string colWidth = GetAttr(node.Attrs, QLXA_COLWIDTH);
    // Only the text before the first comma is read: "20,80" passes "20" on.
    data->ColPercent = ParseExtent(colWidth.substr(0, colWidth.find(',')));
    node.Data = std::move(data);
    tPATTRsize C = InnerState(S);
    C.InList = true;
    for (const auto& item : node.Children) {
      if (!item || item->Kind != nkElement || item->Code != QLX_LI) continue;
      for (const auto& part : item->Children) {
        if (!part || !IsPart(*part)) continue;
        FreeNodeData(*part);
        if (part->Code == QLX_LIDOT)
          part->Data = std::make_unique<TQLXLiDotData>();
        else
          part->Data = std::make_unique<TQLXLiTextData>();
        LayoutNodes(canvas, part->Children, owner, C, true, false);
      }
    }
    return;
  }
  auto* data = NodeData<TQLXListData>(&node);
  if (!data) return;
  const int32_t top = data->MarginTop, bottom = data->MarginBottom;

  if (calc) {
    S.X += data->MarginLeft;
    data->Left = S.X;
    S.Y += top;
    data->Top = S.Y;
    // An area of 600 with side margins of 20 and 10 leaves a list width of 570.
    data->Width = S.AreaWidth - data->MarginLeft - data->MarginRight;
    tPATTRsize C = InnerState(S);
    C.AreaWidth = data->Width;
    C.Align = static_cast<uint8_t>(data->Align);
    C.InList = true;
    ResetRows(C);

    // The dots are laid out once at the list's corner just to learn the widest, because the text
    // column cannot be placed before that. The loop further down lays them out again at their real
    // place.
    int32_t widestDot = 0;
    for (const auto& item : node.Children) {
      if (!item || item->Kind != nkElement || item->Code != QLX_LI) continue;
      for (const auto& part : item->Children) {
        if (!part || part->Code != QLX_LIDOT || !NodeData<TQLXLiDotData>(part.get())) continue;
        C.X = S.X;
        C.Y = S.Y;
        C.RunWidth = 0;
        ResetRows(C);
        LayoutNodes(canvas, part->Children, owner, C, false, true);
        widestDot = std::max(widestDot, C.RunWidth);
      }
    }
    data->DotWidth = widestDot + 5;
    // A given percentage replaces the measured width and counts from the pane, not from the list:
    // 10 in a pane of 800 gives 80, where a widest dot of 12 would have given 17.
    if (data->ColPercent != 0) data->DotWidth = Round(static_cast<double>(S.PaneWidth) * data->ColPercent / 100.0);
    data->TextWidth = data->Width - data->DotWidth;
    // One row per child, items or not, so that the child index is also the row index in both calc
    // and draw.
    data->Rows.assign(node.Children.size(), tDRow{});

    TRowSums above;  // the items' rows above the one laid out, summed as the walk goes down
    for (size_t i = 0; i < node.Children.size(); ++i) {
      tQLXDomNode* item = node.Children[i].get();
      if (!item || item->Kind != nkElement || item->Code != QLX_LI) continue;
      // The rows above must be final before an item starts: with heights of 20 and 30 the third
      // item begins 50 below the list's top.
      const int32_t itemTop = data->Top + SumRowsRunning(data->Rows, static_cast<int32_t>(i) - 1, above);
      tDRow& listRow = data->Rows[i];
      for (const auto& part : item->Children) {
        if (!part) continue;
        if (auto* dot = NodeData<TQLXLiDotData>(part.get())) {
          LayoutListPart(*part, dot->Rows, canvas, owner, C, data->Left, data->DotWidth, itemTop, true);
          const int32_t h = SumStateRows(C, C.RowCount - 1);
          if (h > listRow.Height) {
            listRow.Height = h;
            listRow.Width = WidestRow(C);
          }
        } else if (auto* text = NodeData<TQLXLiTextData>(part.get())) {
          C.AreaWidth = data->TextWidth;
          LayoutListPart(*part, text->Rows, canvas, owner, C, data->Left + data->DotWidth, data->TextWidth, itemTop,
                         true);
          listRow.Width = std::max(listRow.Width, WidestRow(C));
          int32_t h = SumStateRows(C, C.RowCount - 1);
          // On paper the pen's end position counts too, in case it lies below the sum of the rows.
          if (S.Printing) h = std::max(h, C.Y - itemTop);
          listRow.Height = std::max(listRow.Height, h);
          S.RunWidth = std::max(S.RunWidth, data->DotWidth + C.RunWidth);
        }
      }
    }

    const int32_t listHeight = SumRowHeights(data->Rows, 0, static_cast<int32_t>(data->Rows.size()) - 1) + bottom;
    S.RunWidth = std::max(S.RunWidth, C.RunWidth);
    S.MaxRight = std::max(S.MaxRight, C.MaxRight);
    S.MinWidth = std::max(S.MinWidth, C.MinWidth);
    data->Height = listHeight;
    // To the surrounding flow the whole list is a single row. Items of 100 with margins of 10
    // above and 5 below give data->Height 105 and a row height of 115, since the top margin is
    // counted in the row alone.
    NextRow(S);
    tDRow& own = CurrentRow(S);
    own.Height = top + listHeight;
    own.Width = WidestRow(C);
    S.X = S.Left;
    S.Y = data->Top + listHeight;
    return;
  }

  // Draw pass. The list's row in the calc pass took the top margin too: the pen moves past
  // both, so what follows the list is painted where it was measured.
  const int32_t boxBottom = data->Top + data->Height;
  const int32_t limit = Host.RepaintLimit();
  // A list that ends above the view or the repaint limit is not painted, but the row count and the
  // pen move on as if it were, or what follows would be painted too high.
  if (!S.Printing && !S.InTable && (boxBottom < S.ViewRect.Top || (limit > 0 && boxBottom < limit))) {
    ++S.RowCount;
    S.X = S.Left;
    S.Y += top + data->Height;
    return;
  }
  const TRect box{data->Left, data->Top, data->Left + data->Width, boxBottom};
  const uint32_t brush = canvas.BrushColor();
  const uint32_t color = DebugFrameTables ? clSilver : static_cast<uint32_t>(data->BackgroundColor);
  const bool picture = data->BackgroundBitmap && !data->BackgroundBitmap->Empty();
  canvas.SetBrushColor(color);
  // On paper a white or missing colour leaves out the whole background, a picture included.
  if ((picture || color != clNone) && Host.BlockBackgrounds() && !S.HeaderFooter &&
      !(S.Printing && (color == clWhite || color == clNone)))
    FillBlockBackground(node, canvas, S, box, data->BackgroundBitmap.get(), color);
  if (DebugFrameTables && !S.Printing) {
    const uint32_t pen = canvas.PenColor();
    canvas.SetPenColor(0xFF0000);
    canvas.SetBrushStyle(TBrushStyle::Clear);
    canvas.Rectangle({box.Left - 1, box.Top - 1 - S.CanvasOffsetY, box.Right + 1, box.Bottom + 1 - S.CanvasOffsetY});
    canvas.SetBrushStyle(TBrushStyle::Solid);
    canvas.SetPenColor(pen);
  }
  canvas.SetBrushColor(brush);

  tPATTRsize C = InnerState(S);
  C.RowWidth = data->Width;
  C.Align = static_cast<uint8_t>(data->Align);
  C.Y = C.Top = data->Top;
  C.X = C.Left = data->Left;
  C.Rows = data->Rows;
  C.RowCount = 0;
  C.InList = true;
  TRowSums above;
  // Rows has the size the child list had in the calc pass; the second bound keeps the index valid
  // if the list has grown since.
  for (size_t i = 0; i < node.Children.size() && i < data->Rows.size(); ++i) {
    tQLXDomNode* item = node.Children[i].get();
    if (!item || item->Kind != nkElement || item->Code != QLX_LI) continue;
    const int32_t itemTop = data->Top + SumRowsRunning(data->Rows, static_cast<int32_t>(i) - 1, above);
    const int32_t itemHeight = data->Rows[i].Height;
    for (const auto& part : item->Children) {
      if (!part) continue;
      tDRowArray* rows = PartRows(*part);
      if (!rows) continue;
      const bool isDot = part->Code == QLX_LIDOT;
      const int32_t left = isDot ? data->Left : data->Left + data->DotWidth;
      const int32_t width = isDot ? data->DotWidth : data->TextWidth;
      LayoutListPart(*part, *rows, canvas, owner, C, left, width, itemTop, false);
      if (DebugFrameTables && !S.Printing) {
        const uint32_t pen = canvas.PenColor();
        canvas.SetPenColor(isDot ? 0x00FF00 : 0x008000);
        canvas.SetBrushStyle(TBrushStyle::Clear);
        canvas.Rectangle({left, itemTop - S.CanvasOffsetY, left + width, itemTop + itemHeight - S.CanvasOffsetY});
        canvas.SetBrushStyle(TBrushStyle::Solid);
        canvas.SetPenColor(pen);
      }
      // The loop runs on after a stop, but C keeps the flag and LayoutNodes returns at once for
      // the remaining parts.
      S.Stop = C.Stop;
    }
  }
  ++S.RowCount;
  S.X = S.Left;
  S.Y += top + data->Height;
  S.Stop = C.Stop;
}
