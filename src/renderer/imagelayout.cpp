// Pictures in the flow of the text: sizing, wrapping, floating and painting of a picture
// that the init pass attached. Loading IMAGE sources is not built yet; the composed
// pictures of bridges and fractions come this way.

#include <algorithm>
#include <cstdlib>

#include "core/logging.h"
#include "renderer/browserlayout.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"

namespace {

constexpr uint8_t kFloatLeft = 1;
constexpr uint8_t kFloatRight = 2;
constexpr uint8_t kCentre = 3;
constexpr uint8_t kMiddle = 6;
constexpr uint8_t kAbsBottom = 10;

bool Composed(const TQLXImageData& data) { return data.Source == "fraction" || data.Source == "bridge"; }

int32_t RowTextHeight(TCanvas& canvas) { return std::abs(canvas.TextHeight(SampleRowText)); }

}  // namespace

void TQLBrowserLayout::LayoutImage(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                   bool init, bool calc) {
  if (init) {
    NotBuilt("LayoutImage");
    return;
  }
  auto* data = NodeData<TQLXImageData>(&node);
  if (!data) return;
  try {
    if (calc)
      CalcPicture(node, *data, canvas, owner, state);
    else
      DrawPicture(node, *data, canvas, owner, state);
  } catch (const std::exception& error) {
    LogError("Exception in <image>:" + std::string(error.what()) + " tag:" + std::to_string(node.SeqNo));
  }
}

void TQLBrowserLayout::CalcPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                                   tPATTRsize& S) {
  int32_t h = data.InitHeight;
  int32_t w = data.InitWidth;
  data.Floated = false;
  if (data.Bitmap) {
    const TQLBitmap& bitmap = *data.Bitmap;
    if (S.RowCount == 0) NextRow(S);
    int32_t entryY = S.Y;
    if (data.Letter && h > 0) {
      double factor = 1.0;
      if (data.LetterSize > 0)
        factor = std::abs(canvas.Font().Size) / static_cast<double>(data.LetterSize);
      else
        factor = RowTextHeight(canvas) / static_cast<double>(h);
      h = Round(h * factor);
      w = Round(w * factor);
    }
    if (S.Printing && !Composed(data)) {
      h = 2 * bitmap.Height();
      w = 2 * bitmap.Width();
    }
    if (!S.Printing) {
      if (data.HeightPercent >= 1 && S.PaneHeight != 0 && bitmap.Height() > 0) {
        h = static_cast<int32_t>(static_cast<int64_t>(S.PaneHeight) * data.HeightPercent / 100);
        w = Round(static_cast<double>(h) * bitmap.Width() / bitmap.Height());
      }
      if (data.WidthPercent > 0 && S.PaneWidth != 0 && bitmap.Width() > 0) {
        w = static_cast<int32_t>(static_cast<int64_t>(S.PaneWidth) * data.WidthPercent / 100);
        h = Round(static_cast<double>(w) * bitmap.Height() / bitmap.Width());
      }
    }
    if (h == 0) h = bitmap.Height();
    if (w == 0) w = bitmap.Width();
    int32_t oh = h + 2 * data.VSpace;
    int32_t ow = w + 2 * data.HSpace;

    if (S.Printing && S.Printer && !S.HeaderFooter && !S.InFraction && !S.InBridge && !S.InTable && ow > 0 && oh > 0) {
      const TRect print = S.Printer->GetPrintRect();
      const int32_t printable = print.Right - print.Left;
      bool fitted = false;
      if (printable < ow) {
        const double ratio = static_cast<double>(oh) / ow;
        ow = Round(printable * 0.9);
        oh = Round(ow * ratio);
        fitted = true;
      }
      if (S.PaneHeight < oh && oh > 0) {
        ow = Round(static_cast<double>(S.PaneHeight) * ow / oh);
        oh = S.PaneHeight;
        fitted = true;
      }
      if (fitted) {
        w = ow - 2 * data.HSpace;
        h = oh - 2 * data.VSpace;
        data.Fitted = true;
      }
    }

    EnsureRows(S);
    bool fits = true;
    if (S.RowCount >= 2)
      fits = S.Rows[static_cast<size_t>(S.RowCount - 2)].IndentRight + S.X + ow <= S.Left + S.RowWidth;
    else
      fits = S.X + ow <= S.Left + S.RowWidth;
    if (!fits) {
      if (S.RowWidth > ow) {
        if (S.X - S.Left > S.RowRight) S.RowRight = S.X;
        S.MaxRight = std::max(S.MaxRight, S.RowRight);
        S.X = S.Left;
        S.Y = S.Top + SumStateRows(S, S.RowCount - 1);
        NextRow(S);
        tDRow& row = CurrentRow(S);
        row.Height = std::max(row.Height, oh);
        entryY = S.Y;
      } else if (S.Printing && ow > 0) {
        w = S.RowWidth;
        h = static_cast<int32_t>(static_cast<int64_t>(S.RowWidth) * oh / ow);
        ow = w;
        oh = h;
      }
    }

    int32_t d = 0;
    if (data.LetterSize >= 1) {
      const int32_t difference = oh - RowTextHeight(canvas);
      if (S.RowCount < 2) {
        CurrentRow(S).BaseShift = Div(difference, 2);
      } else {
        d = Div(difference, 2);
        if (d > 0) S.Rows[static_cast<size_t>(S.RowCount - 2)].Height += d;
      }
      data.Alignment = kMiddle;
    }

    tDRow& row = CurrentRow(S);
    if (data.FixedX < 0) {
      switch (data.Alignment) {
        case kFloatLeft:
          row.IndentLeft = ow;
          row.IndentUntil = S.Y + oh;
          data.Floated = true;
          break;
        case kFloatRight:
          // Counted from the row's start, so floats in cells and indented blocks stay inside.
          S.X = S.Left + S.RowWidth - ow;
          row.Width = S.AreaWidth;
          row.IndentRight = ow;
          row.IndentUntil = S.Y - d + oh;
          data.Floated = true;
          break;
        case kCentre:
          row.Width = S.AreaWidth;
          if (row.Width > 0 && S.X < S.Left + Div(S.RowWidth - row.Width, 2))
            S.X = S.Left + Div(S.RowWidth - row.Width, 2);
          else
            S.X = S.Left + Div(S.RowWidth - ow, 2);
          break;
        default:
          S.X = std::max(S.X, S.Left + row.IndentLeft);
          row.Width += ow;
          break;
      }
    } else {
      row.Width = std::max(row.Width, ow);
    }
    if (data.Alignment == kMiddle) row.RowKind = 6;
    if (data.Floated)
      S.MinHeight = rowheight(S) + oh;
    else
      row.Height = std::max(row.Height, S.Y + oh - entryY - d);

    if (data.FixedX < 0) {
      data.Left = S.X;
      if (S.X > S.Left)
        S.MaxRight += ow;
      else
        S.MaxRight = std::max(S.MaxRight, ow);
      S.X += ow;
      if ((S.Printing && !S.InTable) || row.Items != 1)
        S.RunWidth = std::max(S.RunWidth, ow);
      else
        S.RunWidth += ow;
    } else {
      data.Left = S.Left + data.FixedX;
      if (S.X < data.FixedX + ow) S.X = data.Left + ow;
      S.MaxRight = std::max(S.MaxRight, data.FixedX + ow);
      S.RunWidth = std::max(S.RunWidth, data.FixedX + ow);
      row.Width = std::max(row.Width, data.FixedX + ow);
    }
    data.Top = S.Y - d;
    if (data.FixedY >= 0 && S.Y - d < data.FixedY) row.Height = std::max(row.Height, data.FixedY + d + oh - S.Y);
    ++row.Items;
    data.Width = w;
    data.Height = h;

    data.State = TextSwitches(S);
    data.State.WidthMemo = nullptr;
    data.State.AreaWidth = data.State.RunWidth = data.State.MaxRight = w;
    ResetRows(data.State);
    LayoutNodes(canvas, node.Children, owner, data.State, false, true);
  }

  if (CurrentRow(S).Width == 0) S.RunWidth = std::max(S.RunWidth, data.Left + data.Width);
  S.MinWidth = std::max(S.MinWidth, data.Left + data.Width);
  S.AreaHeight += SumRowHeights(data.State.Rows, 0, data.State.RowCount - 1) + data.Height;
  if (!data.Floated) {
    tDRow& row = CurrentRow(S);
    row.Height = std::max(row.Height, data.Height);
  }
  if (S.Printing && data.Fitted) S.Y += S.AreaHeight;
}

void TQLBrowserLayout::DrawPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                                   tPATTRsize& S) {
  if (data.Bitmap) {
    if (S.Printing) S.Y = data.Top;
    if (S.RowCount == 0) S.RowCount = 1;
    EnsureRows(S);
    int32_t w = data.Width;
    int32_t h = data.Height;
    const int32_t oh = h + 2 * data.VSpace;
    const int32_t ow = w + 2 * data.HSpace;
    if (data.FixedX < 0) {
      tDRow& row = CurrentRow(S);
      if (data.Alignment == kFloatLeft || data.Alignment == kFloatRight) {
        row.IndentUntil = S.Y + oh;
        (data.Alignment == kFloatLeft ? row.IndentLeft : row.IndentRight) = ow;
        if (data.Alignment == kFloatRight) S.X = S.Left + S.RowWidth - ow;
      } else if (data.Alignment == kCentre) {
        S.X = std::max(S.X, S.Left + Div(S.RowWidth - ow, 2));
      }
      if (S.X + ow > S.Left + S.RowWidth && S.Rows.size() > static_cast<size_t>(S.RowCount)) {
        if (S.RowWidth >= ow) {
          S.X = S.Left;
          if (!S.Printing) {
            const int32_t current = rowheight(S);
            S.Y += current != 0 ? current : oh;
          }
          ++S.RowCount;
        } else if (S.Printing && ow > 0) {
          w = S.RowWidth;
          h = static_cast<int32_t>(static_cast<int64_t>(S.RowWidth) * oh / ow);
        }
      }
    }
    const int32_t d = data.LetterSize >= 1 && S.RowCount >= 2 ? Div(oh - RowTextHeight(canvas), 2) : 0;
    if (data.Floated) S.MinHeight = rowheight(S) + oh;

    int32_t left = S.X;
    int32_t top = d < 0 ? S.Y - d : S.Y;
    if (data.Alignment == kAbsBottom && oh < rowheight(S)) top += rowheight(S) - oh;
    if (data.FixedX >= 0) left = S.Left + data.FixedX;
    if (data.FixedY >= 0) top = S.Top + data.FixedY;
    data.Left = left;
    data.Top = top;
    const TRect box{left, top, left + w, top + h};

    if (!data.Hint.empty() || !data.BigSource.empty()) HotRegions.AddHotRegion(canvas, &node, box, {}, false);
    if (S.LinkNode) HotRegions.AddHotRegion(canvas, S.LinkNode, box, {}, false);

    const bool onPrinter = S.Printing && S.Printer && !S.InFraction && !S.InBridge;
    const TRect shown{box.Left, box.Top - S.CanvasOffsetY, box.Right, box.Bottom - S.CanvasOffsetY};
    if (!S.Printing && (canvas.BrushColor() & 0xFFFFFF) != 0xFFFFFF) {
      const TRect& view = S.ViewRect;
      if (box.Left < view.Right && view.Left < box.Right && box.Top < view.Bottom && view.Top < box.Bottom)
        canvas.FillRect(shown);
      DisplayList.RecordFillRectItem(&node, canvas, box);
    }
    const TQLBitmap& bitmap = *data.Bitmap;
    if (onPrinter) {
      if (bitmap.Width() == w && bitmap.Height() == h)
        S.Printer->Draw(canvas, left, top, bitmap);
      else
        S.Printer->StretchDraw(canvas, box, bitmap);
    } else {
      std::unique_ptr<TQLBitmap> copy =
          bitmap.Width() == w && bitmap.Height() == h ? CopyBitmap(bitmap) : StretchBitmap(bitmap, w, h);
      if (copy) {
        if (Composed(data) && !S.Printing) {
          const uint32_t brush = canvas.BrushColor();
          if (brush != 0) ReplaceBitmapColor(copy.get(), 0xFFFFFF, brush);
          ReplaceBitmapColor(copy.get(), 0, canvas.Font().Color);
          copy->Transparent = false;
        }
        canvas.Draw(shown.Left, shown.Top, *copy);
        if (!S.Printing) DisplayList.RecordBitmapItem(&node, canvas, copy.get(), box);
      }
    }

    if (S.Underline || S.DoubleUnderline) {
      int32_t rh = rowheight(S);
      if (rh == 0) rh = std::abs(canvas.TextHeight(SampleUnderlineText));
      if (S.InTable) rh -= 4;
      const uint32_t pen = canvas.PenColor();
      canvas.SetPenColor(canvas.Font().Color);
      for (int32_t y : {S.Y + rh - 2, S.Y + rh}) {
        if (onPrinter) {
          S.Printer->Line(canvas, left, y, left + w, y);
        } else {
          canvas.Line(left, y - S.CanvasOffsetY, left + w, y - S.CanvasOffsetY);
          DisplayList.RecordLineItem(&node, canvas, left, y, left + w, y);
        }
        if (!S.DoubleUnderline) break;
      }
      canvas.SetPenColor(pen);
    }

    data.State.X = data.State.Left = left;
    data.State.Y = data.State.Top = top;
    data.State.RowWidth = w;
    data.State.AreaHeight = h;
    data.State.ViewRect = S.ViewRect;
    data.State.CanvasOffsetY = S.CanvasOffsetY;
    data.State.Stop = false;
    data.State.RowCount = 0;
    LayoutNodes(canvas, node.Children, owner, data.State, false, false);
    S.X += ow;
    S.Stop = data.State.Stop;
    return;
  }
  S.X += data.Width + 2 * data.HSpace;
}
