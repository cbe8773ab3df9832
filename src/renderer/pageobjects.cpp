// The result-page navigator, the hit count and the page-break label.

#include "renderer/pageobjects.h"

#include <algorithm>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "platform/text.h"
#include "renderer/browserhost.h"
#include "renderer/layoutstate.h"
#include "renderer/textattr.h"

namespace {

// Restores the canvas font when a measurement or paint ends, also by an exception.
struct TObjectFontKeeper {
  TCanvas& canvas;
  // The font is copied before the caller changes anything, so nested font and size changes are all
  // undone together.
  TCanvasFont saved;
  explicit TObjectFontKeeper(TCanvas& c) : canvas(c), saved(c.Font()) {}
  ~TObjectFontKeeper() { canvas.SetFont(saved); }
};

TCanvasFont FontOf(int32_t size, uint32_t color) {
  TCanvasFont font;
  font.Size = size;
  font.Color = color;
  return font;
}

}  // namespace

// --- Common ------------------------------------------------------------------------------------

void TPageObject::Prepare() {
  // The cursor needs a window, while the flag and the measuring do not: each Measure returns at
  // once when there is none. InitObject reads the width and height right after this call, so the
  // size has to be set here.
  if (Window) Window->SetHandCursor();
  Prepared = true;
  Measure();
}

// Keeps the window's left top corner and moves only its right and bottom edges. A negative size
// counts as 0.
void TPageObject::SetSize(int32_t width, int32_t height) {
  if (!Window) return;
  TRect box = Window->Bounds();
  box.Right = box.Left + std::max(width, 0);
  box.Bottom = box.Top + std::max(height, 0);
  Window->SetBounds(box);
}

// --- Navigator -----------------------------------------------------------------------------------

TSiteListJump::TSiteListJump(TBrowserHost& browser)
    : TPageObject(browser),
      NormalFont(FontOf(10, 0xFF0000)),
      ActiveFont(FontOf(10, 0x0000FF)),
      VisitedFont(FontOf(10, 0x0000FF)) {}

// Lays out one window of page numbers from FirstShown on and sizes the control to it. Entries is
// indexed by page, so the entries before FirstShown exist but keep their default values. The
// caller must have set the font and a PageSize above 0, since both divisions here use it.
bool TSiteListJump::MeasureRound(TCanvas& canvas, int32_t w2, bool& currentSeen) {
  const int32_t count = Browser.GetResultCount();
  int32_t pages = count / PageSize;
  if (count % PageSize != 0) ++pages;
  // A negative count would otherwise turn into a huge vector size below. With 25 results and a
  // page size of 10 there are 3 pages.
  pages = std::max(pages, 0);
  More = false;
  Entries.assign(static_cast<size_t>(pages), TEntry{});
  Visited.assign(static_cast<size_t>(pages), false);
  int32_t x = FirstShown == 0 ? 0 : canvas.TextWidth(" <<< ");
  // Zero-based: a result start of 20 with a page size of 10 gives index 2, shown as "3".
  const int32_t current = Browser.GetResultStart() / PageSize;
  for (int32_t i = FirstShown; i < pages; ++i) {
    TEntry& entry = Entries[static_cast<size_t>(i)];
    entry.X = x;
    entry.Height = canvas.TextHeight("1");
    if (i == current) {
      entry.Current = true;
      currentSeen = true;
    }
    x += canvas.TextWidth(" " + std::to_string(i + 1) + " ");
    // Keeps room for " >>> " and a margin. With w2 = 30 and MaxWidth = 200 the row ends at the
    // first entry that brings x to 148 or more; that entry is still kept.
    if (x + w2 + 22 >= MaxWidth) {
      More = i < pages - 1;
      // After the cut the size of Entries is also the index of the first page of the next window,
      // which Measure and MouseUp rely on.
      Entries.resize(static_cast<size_t>(i) + 1);
      break;
    }
  }
  const int32_t height = canvas.TextHeight("1") + 3;
  if (More) {
    MoreX = x;
    SetSize(x + w2 + 20, height);
  } else {
    SetSize(x + 20, height);
  }
  return More && static_cast<int32_t>(Entries.size()) > FirstShown;
}

void TSiteListJump::Measure() {
  if (!Window) return;
  TCanvas& canvas = Canvas();
  TObjectFontKeeper keeper(canvas);
  try {
    canvas.SetFont(NormalFont);
    const int32_t w2 = canvas.TextWidth(" >>> ");
    PageSize = Browser.ResultPageSize();
    if (PageSize > 0) {
      // Moving on to the window with the current page happens once, at the first measure that
      // knows MaxWidth. The call from Prepare comes before CalcObject sets it and leaves
      // FirstMeasure as it is. Later measures keep the window the reader has clicked to.
      const bool stopAfterOne = !(FirstMeasure && MaxWidth > 0);
      if (!stopAfterOne) FirstMeasure = false;
      bool currentSeen = false;
      // Each round moves on by a whole window, so the rounds end at the last page at most.
      while (MeasureRound(canvas, w2, currentSeen) && !stopAfterOne && !currentSeen) {
        // Remembered for the step back in MouseUp. Five entries shown from 0 give ShownCount 5 and
        // FirstShown 5.
        ShownCount = static_cast<int32_t>(Entries.size()) - FirstShown;
        FirstShown += ShownCount;
      }
    }
  } catch (const std::exception& error) { LogError(std::string("Exception in TSiteListJump.Measure:") + error.what()); }
  if (MaxWidth > 0 && Width() > MaxWidth) SetSize(MaxWidth, Height());
}

void TSiteListJump::DrawEntry(TCanvas& canvas, size_t index, const TCanvasFont& font, bool underline) {
  const TEntry& entry = Entries[index];
  canvas.SetFont(font);
  const std::string number = std::to_string(index + 1);
  canvas.TextOut(entry.X, 2, " " + number + " ");
  if (!underline) return;
  const int32_t y = Height() - 1;
  canvas.SetPenColor(font.Color);
  canvas.SetPenStyle(TPenStyle::Solid);
  // The line spans the digits only, leaving out the spaces on both sides.
  canvas.Line(entry.X + canvas.TextWidth(" "), y, entry.X + canvas.TextWidth(" " + number), y);
}

void TSiteListJump::Paint(TCanvas& canvas) {
  TObjectFontKeeper keeper(canvas);
  canvas.SetFont(Font);
  canvas.SetTransparentText(true);
  for (size_t i = static_cast<size_t>(std::max(FirstShown, 0)); i < Entries.size(); ++i) {
    if (Entries[i].Current) {
      DrawEntry(canvas, i, VisitedFont, false);
      Visited[i] = true;
    } else if (Visited[i]) {
      DrawEntry(canvas, i, VisitedFont, true);
    } else {
      DrawEntry(canvas, i, NormalFont, true);
    }
  }
  // The arrows use the font Measure took their widths with, so they fit the gaps kept for them.
  canvas.SetFont(NormalFont);
  if (More) canvas.TextOut(MoreX, 2, " >>> ");
  if (FirstShown > 0) canvas.TextOut(0, 2, " <<< ");
}

void TSiteListJump::MouseUp(int32_t x, int32_t /*y*/) {
  if (!PageEvent) return;
  const int32_t entries = static_cast<int32_t>(Entries.size());
  // Tested before the entries, because a click on " >>> " also lies to the right of the last
  // entry's X.
  if (More && entries > 0 && x > MoreX) {
    ShownCount = entries - FirstShown;
    FirstShown = entries;
    Measure();
    if (Window) Window->Repaint();
    return;
  }
  if (FirstShown > 0 && FirstShown < entries && x < Entries[static_cast<size_t>(FirstShown)].X) {
    // Goes back by the size of the window last left, never below the first page: from 3 with
    // ShownCount 5 it goes to 0.
    FirstShown = std::max(FirstShown - ShownCount, 0);
    Measure();
    if (Window) Window->Repaint();
    return;
  }
  // X rises from entry to entry, so the last one starting left of the click is the one hit.
  int32_t chosen = -1;
  for (int32_t i = std::max(FirstShown, 0); i < entries; ++i)
    if (Entries[static_cast<size_t>(i)].X < x) chosen = i;
  // A click on the current page's own entry stays on that page.
  if (chosen < 0 || Entries[static_cast<size_t>(chosen)].Current || PageSize <= 0) return;
  // The reverse of the division in MeasureRound: index 2 with a page size of 10 starts at result
  // 20.
  Browser.SetResultStart(chosen * PageSize);
}

// --- Hit count -----------------------------------------------------------------------------------

void TSiteListCount::Measure() {
  if (!Window) return;
  TCanvas& canvas = Canvas();
  const int32_t size = canvas.Font().Size;
  canvas.SetFont(Font);
  // Kept for Paint, so the number drawn is the one the window was sized for.
  Count = Browser.GetResultCount();
  const std::string text = std::to_string(Count);
  SetSize(canvas.TextWidth(text), canvas.TextHeight(text) + 3);
  canvas.SetFontSize(size);
}

void TSiteListCount::Paint(TCanvas& canvas) {
  canvas.SetFont(Font);
  if (Window && Window->Visible()) {
    canvas.SetTransparentText(true);
    canvas.TextOut(0, 3, std::to_string(Count));
  } else {
    canvas.SetBrushColor(BrushColor);
    canvas.FillRect({0, 0, Width(), Height()});
  }
}

// --- Page-break label ----------------------------------------------------------------------------

std::string FitPageBreakText(const std::string& text, int32_t width,
                             const std::function<int32_t(const std::string&)>& widthOf) {
  std::string shown = DecodeEntities(text, false);
  // Widths up to 10 return the whole text. Paint depends on this at width 0, where it sizes the
  // window from the result.
  if (width <= 10 || widthOf(shown) <= width) return shown;
  while (!shown.empty() && widthOf(shown + "...") > width) {
    const size_t amp = shown.rfind('&');
    // "ab&x;" becomes "ab" in one step, so no half entity is left to show as plain characters.
    if (amp != std::string::npos && shown.back() == ';')
      shown.erase(amp);
    else
      shown.pop_back();
  }
  // When nothing fits, the result is still "...".
  return plat::Trim(shown) + "...";
}

void TPageBrkNumber::Measure() {
  if (!Window) return;
  TCanvas& canvas = Canvas();
  TObjectFontKeeper keeper(canvas);
  canvas.SetFont(Font);
  // Must follow SetFont, which would replace the size.
  canvas.SetFontSize(10);
  if (Text.empty())
    SetSize(canvas.TextWidth(Text), canvas.TextHeight("*_g") + 3);
  else
    SetSize(canvas.TextWidth(Text), canvas.TextHeight(Text) + 3);
}

void TPageBrkNumber::Paint(TCanvas& canvas) {
  TObjectFontKeeper keeper(canvas);
  canvas.SetFont(Font);
  canvas.SetFontSize(10);
  canvas.SetBrushColor(BrushColor);
  canvas.SetBrushStyle(TBrushStyle::Solid);
  // Clears the previous text, as the new one is drawn with a transparent background.
  canvas.FillRect({0, 0, Width(), Height()});
  canvas.SetTransparentText(true);
  tPATTRsize state;
  state.Context = Context;
  const std::string shown =
      FitPageBreakText(Text, Width(), [&](const std::string& s) { return TextWidthAttr(canvas, s, state); });
  DrawTextAttr(canvas, 0, 3, state, shown);
  if (Width() == 0) SetSize(TextWidthAttr(canvas, shown, state), Height());
}

void TPageBrkNumber::SetText(const std::string& text) {
  // The same text again shows nothing new: no repaint.
  if (text == Text && Window && Width() != 0) return;
  // Stored even without a window.
  Text = text;
  if (!Window) return;
  // A window without width is never painted, so it takes the text's width here, as its
  // paint would.
  if (Width() == 0) {
    TCanvas& canvas = Canvas();
    TObjectFontKeeper keeper(canvas);
    canvas.SetFont(Font);
    canvas.SetFontSize(10);
    tPATTRsize state;
    state.Context = Context;
    SetSize(TextWidthAttr(canvas, DecodeEntities(Text, false), state), Height());
  }
  // The width stays as it is here; Paint shortens the new text to fit it.
  Window->Repaint();
}
