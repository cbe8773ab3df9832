// Bridges (a small text above another) and fractions (a numerator block over a
// denominator block with a rule between them): each is painted once, in the init pass,
// into a picture that then flows through the text like an inline image.

#include <algorithm>
#include <cstdlib>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "platform/bitmapcanvas.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"

namespace {

class TBitmapPainter final : public TPicturePainter {
 public:
  explicit TBitmapPainter(TQLBitmap& bitmap) : canvas_(bitmap) {}
  TCanvas& Canvas() override { return canvas_.Canvas(); }

 private:
  TBitmapCanvas canvas_;
};

// The line a fraction's parts are measured on: wide enough that a part breaks only when it
// is longer than any formula.
constexpr int32_t kFractionLine = 1000;

// Fractions inside this many others are laid out as plain text. Each is a picture holding
// the pictures of those inside it, all of them growing with the depth, so a deep nest
// would cost the cube of its depth; no formula goes near it.
constexpr int kMaxFractionNesting = 12;

int FractionsAround(const tQLXDomNode& node) {
  int count = 0;
  for (const tQLXDomNode* up = node.Parent; up && count <= kMaxFractionNesting; up = up->Parent)
    if (up->Kind == nkElement && up->Code == QLX_FRACTION) ++count;
  return count;
}

uint32_t ToRgb(uint32_t color) { return (color & 0xFF) << 16 | (color & 0xFF00) | ((color >> 16) & 0xFF); }

tQLXDomNode* FirstChild(const tQLXDomNode& node, uint16_t code) {
  for (const auto& child : node.Children)
    if (child && child->Kind == nkElement && child->Code == code) return child.get();
  return nullptr;
}

}  // namespace

std::unique_ptr<TQLBitmap> TQLBrowserLayout::NewComposedPicture(int32_t width, int32_t height, uint32_t fill,
                                                                bool printing) {
  std::unique_ptr<TQLBitmap> picture = NewBitmap(width, height, ToRgb(fill));
  if (picture && !printing) {
    picture->Transparent = true;
    picture->TransparentColor = ToRgb(fill);
  }
  return picture;
}

void TQLBrowserLayout::AttachComposedPicture(tQLXDomNode& node, std::unique_ptr<TQLBitmap> picture, const char* name,
                                             bool letter, int32_t letterSize) {
  auto data = std::make_unique<TQLXImageData>();
  data->Left = data->Top = -1;
  data->Source = name;
  data->Width = data->InitWidth = picture->Width();
  data->Height = data->InitHeight = picture->Height();
  data->Letter = letter;
  data->LetterSize = letterSize;
  data->Alignment = letter ? 0 : 6;
  data->Bitmap = std::move(picture);
  node.Data = std::move(data);
}

void TQLBrowserLayout::LayoutBridge(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                    bool init, bool calc) {
  if (!init) {
    LayoutImage(node, canvas, owner, state, init, calc);
    return;
  }
  FreeNodeData(node);
  struct TPart {
    std::string Text;
    int32_t Width = 0;
    int32_t Height = 0;
    uint8_t Align = 0;
  } parts[2];
  tPATTRsize C = TextSwitches(state);
  C.InBridge = true;
  for (int i = 0; i < 2; ++i) {
    const tQLXDomNode* child = FirstChild(node, i == 0 ? QLX_TOP : QLX_BOTTOM);
    if (!child) continue;
    TPart& part = parts[i];
    part.Text = DecodeEntities(GetNodeText(child), true);
    C.Sup = i == 0;
    C.Sub = i == 1;
    part.Width = TextWidthAttr(canvas, part.Text, C);
    part.Height = TextHeightAttr(canvas, part.Text, C);
    part.Align = ParseAlign(GetAttr(child->Attrs, QLXA_ALIGN));
  }
  const int32_t ht = parts[0].Height;
  const int32_t hb = parts[1].Height;
  if (ht + hb == 0) return;
  const int32_t w = std::max(parts[0].Width, parts[1].Width);
  const int32_t g = w + 2;
  std::unique_ptr<TQLBitmap> picture = NewComposedPicture(g, ht + hb, canvas.BrushColor(), state.Printing);
  if (!picture) return;
  {
    std::unique_ptr<TPicturePainter> painter =
        Context.PicturePainter ? Context.PicturePainter(*picture) : std::make_unique<TBitmapPainter>(*picture);
    TCanvas& pc = painter->Canvas();
    pc.SetFont(canvas.Font());
    pc.SetBrushColor(canvas.BrushColor());
    pc.SetTransparentText(true);
    C.Sup = C.Sub = false;
    const int32_t tops[2] = {-1, ht - 2};
    for (int i = 0; i < 2; ++i) {
      const TPart& part = parts[i];
      if (part.Text.empty()) continue;
      int32_t x = 1;
      if (part.Align == alRight) x = w - part.Width + 1;
      if (part.Align == alCenter) x = Div(g - part.Width, 2);
      C.Left = 1;
      C.Top = tops[i];
      DrawTextAttr(pc, x, tops[i], C, part.Text);
    }
  }
  AttachComposedPicture(node, std::move(picture), "bridge", true, canvas.Font().Size);
}

void TQLBrowserLayout::LayoutFraction(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                      bool init, bool calc) {
  if (const int around = FractionsAround(node); around >= kMaxFractionNesting) {
    if (init) {
      FreeNodeData(node);
      if (around == kMaxFractionNesting) LogError("Fraction nested too deeply, laid out as text");
    }
    for (const auto& part : node.Children)
      if (part && part->Kind == nkElement && (part->Code == QLX_NUMERATOR || part->Code == QLX_DENOMINATOR))
        LayoutNodes(canvas, part->Children, owner, state, init, calc);
    return;
  }
  if (!init) {
    LayoutImage(node, canvas, owner, state, init, calc);
    return;
  }
  FreeNodeData(node);
  tQLXDomNode* parts[2] = {FirstChild(node, QLX_NUMERATOR), FirstChild(node, QLX_DENOMINATOR)};
  int32_t widths[2] = {0, 0};
  int32_t heights[2] = {0, 0};
  tPATTRsize C = TextSwitches(state);
  C.InFraction = true;
  // Measured on a line too wide to break, so each part keeps its own rows.
  for (int i = 0; i < 2; ++i) {
    if (!parts[i]) continue;
    C.X = C.Left = C.Y = C.Top = 0;
    C.MaxRight = 0;
    ResetRows(C);
    LayoutBlockPanel(*parts[i], canvas, owner, C, true, false);
    C.X = C.Left = 1;
    C.Y = C.Top = i == 1 ? heights[0] + 1 : 0;
    C.MaxRight = 0;
    C.AreaWidth = C.RowWidth = kFractionLine;
    C.AreaHeight = 0;
    ResetRows(C);
    LayoutBlockPanel(*parts[i], canvas, owner, C, false, true);
    widths[i] = C.MaxRight;
    heights[i] = C.AreaHeight;
    // A part too wide for the line is broken over rows and is as wide as its widest row:
    // its unbroken width would make the picture as wide as all its text and as high as all
    // its rows.
    if (const auto* block = NodeData<TQLXPanelData>(parts[i]); block && widths[i] > kFractionLine) {
      int32_t filled = 0;
      int32_t widest = 0;
      for (const tDRow& row : block->Rows)
        if (row.Width > 0) {
          ++filled;
          widest = std::max(widest, row.Width);
        }
      if (filled >= 2) widths[i] = std::min(widths[i], Clamp32(int64_t{widest} + C.AreaWidth - block->Width));
    }
  }
  const int32_t hn = heights[0];
  const int32_t g = std::max(widths[0], widths[1]) + 2;
  if (g <= 0 || hn + heights[1] <= 0) return;
  std::unique_ptr<TQLBitmap> picture = NewComposedPicture(g, hn + heights[1], canvas.BrushColor(), state.Printing);
  if (!picture) return;
  {
    std::unique_ptr<TPicturePainter> painter =
        Context.PicturePainter ? Context.PicturePainter(*picture) : std::make_unique<TBitmapPainter>(*picture);
    TCanvas& pc = painter->Canvas();
    pc.SetFont(canvas.Font());
    if (state.Printing) pc.SetFontColor(0);
    pc.SetBrushColor(canvas.BrushColor());
    pc.SetTransparentText(true);
    const int32_t tops[2] = {0, hn + 3};
    for (int i = 0; i < 2; ++i) {
      auto* data = NodeData<TQLXPanelData>(parts[i]);
      if (!data) continue;
      data->Left = std::max(Div(g - widths[i], 2), 1);
      data->Top = tops[i];
      C.X = C.Left = data->Left;
      C.Y = C.Top = tops[i];
      C.ViewRect = {0, 0, g, hn + heights[1]};
      C.CanvasOffsetY = 0;
      C.Stop = false;
      ResetRows(C);
      LayoutBlockPanel(*parts[i], pc, owner, C, false, false);
    }
    const uint32_t pen = pc.PenColor();
    pc.SetPenColor(Host.Fonts().BaseText ? Host.Fonts().BaseText->Color : 0);
    pc.Line(1, hn + 1, g - 1, hn + 1);
    pc.SetPenColor(pen);
    // What the parts recorded belongs to the picture, not to a pane.
    DisplayList.Clear(pc);
    HotRegions.Clear(pc);
  }
  AttachComposedPicture(node, std::move(picture), "fraction", false, 0);
}
