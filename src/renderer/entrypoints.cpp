// Where every walk starts: a screen pane, or a part of the document for the print engine.

#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "renderer/layoutnumbers.h"
#include "renderer/tablegrid.h"

namespace {

// Rows left empty between filled rows still take room on the page.
constexpr int32_t kEmptyRowHeight = 14;

int32_t Millimetres(int32_t mm) { return Round(mm * PrintUnitsPerMillimetre); }

}  // namespace

TQLBrowserLayout::TQLBrowserLayout(TBrowserHost& host) : Host(host) { Context.Browser = &host; }

TQLBrowserLayout::~TQLBrowserLayout() = default;

void TQLBrowserLayout::TileGraphic(TCanvas& canvas, const TQLBitmap& picture) {
  const int32_t w = picture.Width();
  const int32_t h = picture.Height();
  if (w <= 0 || h <= 0) return;
  const TRect& clip = canvas.ClipRect();
  for (int32_t y = 0; y == 0 || y < clip.Height() - 1; y += h)
    for (int32_t x = 0; x == 0 || x < clip.Width() - 1; x += w) canvas.Draw(x, y, picture);
}

void TQLBrowserLayout::ReserveMarginalColumns(TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                              int32_t paneWidth, TQLXDcData* pane) {
  auto measure = [&](const std::vector<tQLXDomNode*>& notes) {
    int32_t widest = 0;
    for (tQLXDomNode* note : notes) {
      if (!note || !note->Data) continue;
      note->Data->Left = note->Data->Top = note->Data->Width = note->Data->Height = 0;
      tPATTRsize copy = state;
      copy.RowWidth = copy.AreaWidth = copy.MaxRight = copy.MinWidth = 0;
      measuringMarginals_ = true;
      LayoutMarginal(*note, canvas, owner, copy, false, true);
      measuringMarginals_ = false;
      widest = std::max(widest, copy.RowWidth);
    }
    return notes.empty() ? 0 : widest + 1;
  };
  const int32_t available = pane ? paneWidth : state.RowWidth;
  int32_t left = measure(LeftMarginals);
  int32_t right = measure(RightMarginals);
  // Notes are measured unwrapped, so one long sentence would leave the text no room at all:
  // the columns share at most half the width and their notes wrap inside them.
  const int32_t most = std::max(available, 0) / 2;
  if (left + right > most) {
    left = static_cast<int32_t>(int64_t{left} * most / (int64_t{left} + right));
    right = most - left;
  }
  for (tQLXDomNode* note : LeftMarginals) {
    if (!note || !note->Data) continue;
    note->Data->Left = state.Left;
    note->Data->Width = left;
  }
  state.Left += left;
  state.X += left;
  for (tQLXDomNode* note : RightMarginals) {
    if (!note || !note->Data) continue;
    note->Data->Left = state.Left + available - left - right;
    note->Data->Width = right;
  }
  state.RowWidth = available - left - right;
  state.PaneWidth -= left + right;
  state.AreaWidth = state.MinWidth = state.RowWidth;
  if (pane) {
    pane->LeftMarginalWidth = left;
    pane->RightMarginalWidth = right;
  }
}

void TQLBrowserLayout::CollectMarginals(std::initializer_list<tQLXDomNode*> roots) {
  // Taken from the tree being laid out, never kept from another: a print run's copy or a
  // page shown before would leave notes that are not in this one.
  LeftMarginals.clear();
  RightMarginals.clear();
  // Without a list of every node, and as far as the walks go: this runs in each measure
  // pass of a pane, and the rows of a long table that wait are not looked at.
  struct TFrame {
    tQLXDomNode* node;
    size_t next;
    size_t end;
  };
  auto take = [this](tQLXDomNode* node) {
    if (node->Kind == nkElement && node->Code == QLX_MARGINAL)
      if (const auto* data = NodeData<TQLXMarginalData>(node))
        (data->IsLeft ? LeftMarginals : RightMarginals).push_back(node);
  };
  std::vector<TFrame> stack;
  for (tQLXDomNode* root : roots) {
    if (!root) continue;
    take(root);
    stack.push_back({root, 0, ChildrenToWalk(*root)});
    while (!stack.empty()) {
      TFrame& top = stack.back();
      if (top.next == top.end) {
        stack.pop_back();
        continue;
      }
      tQLXDomNode* node = top.node->Children[top.next++].get();
      if (!node) continue;
      take(node);
      if (!node->Children.empty()) stack.push_back({node, 0, ChildrenToWalk(*node)});
    }
  }
}

bool TQLBrowserLayout::RenderPaintBox(TCanvas& canvas, tQLXDomNode* node, bool calc, bool init,
                                      const TLayoutOwner* owner, int32_t width, bool printing,
                                      const tPATTRsize* printState) {
  if (Host.Fonts().BaseText) canvas.SetFont(*Host.Fonts().BaseText);
  if (printState && printState->ScalePrintFonts) ScaleBaseFontForPrint(canvas);
  if (calc) {
    DisplayList.Clear(canvas);
    HotRegions.Clear(canvas);
  }
  if (!node) return true;

  tPATTRsize state;
  state.Context = &Context;
  state.Printing = printing;
  if (printState) {
    state.Printer = printState->Printer;
    state.PrinterDpi = printState->PrinterDpi;
    state.ScalePrintFonts = printState->ScalePrintFonts;
  }
  auto* pane = NodeData<TQLXDcData>(node);
  // A pane's pass starts from what the tree is now.
  if (pane && pane->PaneKind != 0) Context.Siblings.Clear();
  if (init || calc) ++LayoutPass;
  // A table's own paint box: what is being painted is what is in view.
  if (!pane) state.ViewRect = canvas.ClipRect();
  if (pane) {
    if (calc) {
      pane->Rows.clear();
      pane->Width = width;
      state.PaneHeight = pane->Height;
      state.PaneNoHorzBar = pane->NoHorzBar;
      state.PaneWidth = pane->Width;
      state.ViewRect = pane->ViewRect;
      // The document's margins and print origin belong to the screen panes; a caption strip
      // or other box of its own (pane kind 0) starts at its own corner.
      if (Docprop && pane->PaneKind != 0) {
        if (printing) {
          pane->Left = pane->PrintOffsetX;
          pane->Top = pane->PrintOffsetY;
        } else {
          pane->Left = Docprop->MarginLeft;
          pane->Top = Docprop->MarginTop;
          pane->Width -= Docprop->MarginLeft + Docprop->MarginRight;
          state.PaneWidth -= Docprop->MarginLeft + Docprop->MarginRight;
        }
      }
    } else if (!init) {
      if (Docprop && Docprop->BackgroundBitmap) TileGraphic(canvas, *Docprop->BackgroundBitmap);
      if (pane->Background && !printing) {
        int32_t w = pane->Width + 20 + (Docprop ? Docprop->MarginLeft + Docprop->MarginRight : 0);
        int32_t h = pane->Height;
        switch (pane->BackgroundFit) {
          case 1: canvas.StretchDraw({pane->Left, pane->Top, pane->Left + w, pane->Top + h}, *pane->Background); break;
          case 2: TileGraphic(canvas, *pane->Background); break;
          case 3: canvas.DrawEdgeStretchedBitmap({0, 0, w, h}, *pane->Background); break;
          default: canvas.Draw(0, 0, *pane->Background); break;
        }
      }
    }
    state.Top = pane->Top;
    state.Left = pane->Left;
    state.ViewRect = pane->ViewRect;
    state.PaneKind = pane->PaneKind;
    state.CanvasOffsetY = pane->CanvasOffsetY;
    if (printing) {
      state.Top += pane->PrintOffsetY;
      state.Left += pane->PrintOffsetX;
    }
    state.Y = state.Top;
    state.X = state.Left;
    CopyRows(pane->Rows, state.Rows);
    state.RowWidth = state.AreaWidth = state.MinWidth = pane->Width;
  }

  const bool isTable = node->Kind == nkElement && node->Code == QLX_TABLE;
  const bool marginalPane = pane && state.PaneKind == 5 && !printing;
  if (marginalPane) {
    MarginalCanvas = &canvas;
    MarginalScrollY = state.CanvasOffsetY;
  }
  if (init || calc || !state.Rows.empty() || isTable) {
    TPanelPass pass(*this, calc && !init);
    if (calc && state.PaneKind == 5) CollectMarginals({node});
    if (calc && state.PaneKind == 5 && (!LeftMarginals.empty() || !RightMarginals.empty()))
      ReserveMarginalColumns(canvas, owner, state, pane ? pane->Width : state.RowWidth, pane);
    LayoutNodes(canvas, node->Children, owner, state, init, calc, nullptr, ChildrenToWalk(*node));
  }
  if (isTable && !init && !calc && !printing) DrawTablePanelBorder(*node, canvas, state);
  // The notes in the page's tables stand in this pane's columns: painted here.
  if (marginalPane && !init && !calc && !state.Rows.empty())
    for (const auto* column : {&LeftMarginals, &RightMarginals})
      for (tQLXDomNode* note : *column)
        if (const auto* data = note ? NodeData<TQLXMarginalData>(note) : nullptr; data && data->InTable) {
          tPATTRsize noteState = state;
          noteState.Stop = false;
          LayoutMarginal(*note, canvas, owner, noteState, false, false);
        }

  if (calc && pane) {
    pane->Width = state.RowWidth;
    // The side panes stand beside the centre pane, not in it: counting their widths here
    // would give the centre pane a horizontal bar it does not need.
    if (state.PaneKind == 5) pane->Width += pane->LeftMarginalWidth + pane->RightMarginalWidth;
    if (state.PaneKind == 4) LeftPaneWidth = std::max(pane->Width, 0);
    if (state.PaneKind == 6) RightPaneWidth = std::max(pane->Width, 0);
    // A caption strip (pane kind 0) took no document margins, so its size counts none.
    const bool margins = Docprop && pane->PaneKind != 0;
    if (margins) pane->Width += Docprop->MarginLeft + Docprop->MarginRight;
    pane->Width = std::max(pane->Width, state.MinWidth);
    pane->ContentBottom = state.Y;
    pane->Height = (state.PaneKind == 5 && pane->Width > width ? 20 : 1) +
                   (margins ? Docprop->MarginTop + Docprop->MarginBottom : 0) + state.Y;
    for (size_t i = 0; i + 1 < state.Rows.size(); ++i)
      if (state.Rows[i].Height == 0) state.Rows[i].Height = kEmptyRowHeight;
    CopyRows(state.Rows, pane->Rows);
  }
  return true;
}

void TQLBrowserLayout::ScaleBaseFontForPrint(TCanvas& canvas) const {
  if (!Host.Fonts().BaseText) return;
  int32_t size = Host.Fonts().BaseText->Size;
  if (PrintFontPercent != 0) size = size * PrintFontPercent / 100;
  SetPrintFontSize(canvas, size);
}

bool TQLBrowserLayout::PrintNodes(TCanvas& canvas, tQLXDomNode* firstNode, tQLXDomNode* node, TQLPrinter& printer,
                                  tPATTRsize& state, bool init, bool calc) {
  if (!node) return false;
  PrintingInProgress = true;
  state.Context = &Context;
  state.Printing = true;
  state.Printer = &printer;
  if (init || calc) ++LayoutPass;
  if (Host.Fonts().BaseText) canvas.SetFont(*Host.Fonts().BaseText);

  if (printer.IsPreview()) {
    state.Left = printer.GetMarginLeft();
    state.RowWidth = printer.PrintableWidth();
  }
  if (Docprop) {
    state.Left += Millimetres(Docprop->PrintMarginLeft);
    state.RowWidth -= Millimetres(Docprop->PrintMarginLeft) + Millimetres(Docprop->PrintMarginRight);
  }
  state.X = state.Left;
  if (node->Kind == nkElement && node->Code != QLX_FOOTNOTE && node->Code != QLX_COMMENT) state.Y = state.Top;
  state.AreaWidth = state.MinWidth = state.RowWidth;
  if (state.ScalePrintFonts) ScaleBaseFontForPrint(canvas);

  auto* root = NodeData<TQLXDcData>(node);
  state.RowSums = TRowSums{};  // the engine hands the same state to both passes
  if (init) {
    if (!node->Data) node->Data = std::make_unique<TQLXDcData>();
  } else if (root) {
    if (calc)
      state.Rows.clear();
    else
      CopyRows(root->Rows, state.Rows);
    state.RowCount = 0;
  }

  const bool savedSelection = PrintSelection;
  if (state.HeaderFooter) PrintSelection = false;
  if (calc) CollectMarginals({firstNode, node});
  if (calc && (!LeftMarginals.empty() || !RightMarginals.empty()))
    ReserveMarginalColumns(canvas, nullptr, state, state.RowWidth, nullptr);
  if (firstNode) {
    const bool draw = !init && !calc;
    printer.FDrawingTopPane = draw;
    LayoutNodes(canvas, firstNode->Children, nullptr, state, init, calc);
    printer.FDrawingTopPane = false;
  }
  LayoutNodes(canvas, node->Children, nullptr, state, init, calc);
  PrintSelection = savedSelection;
  if (calc && !init && root) CopyRows(state.Rows, root->Rows);
  // The engine cuts the pages once the calls are recorded; asked all the same.
  if (!init && !calc) printer.NewPageIfNeeded(canvas, state.Y, false);
  PrintingInProgress = false;
  return true;
}
