// The display list: recording and replay.

#include "renderer/displaylist.h"

#include <algorithm>
#include <cstdlib>

#include "core/logging.h"
#include "platform/text.h"
#include "renderer/textattr.h"

using plat::LowerCase;

namespace {

// Keeps painted items per canvas and node so that they can be painted again one at a time.
// Recording a word appends to the node's entry, while shapes and pictures go through ShapeEntry,
// which cuts the entry down to a single item holding the canvas's brush and pen. Words refer by
// index to a font table that all canvases share, so clearing one canvas leaves the indexes held
// for another valid. Replay turns the stored values back into canvas settings, moves the item up
// by the scroll offset and then puts brush and pen back.
void Widen(TRect& bounds, const TRect& rect) {
  bounds.Left = std::min({bounds.Left, rect.Left, rect.Right});
  bounds.Top = std::min({bounds.Top, rect.Top, rect.Bottom});
  bounds.Right = std::max({bounds.Right, rect.Left, rect.Right});
  bounds.Bottom = std::max({bounds.Bottom, rect.Top, rect.Bottom});
}

// The eight switches fill the whole byte, so a ninth would need a wider Flags field.
// ReplayDisplayItem unpacks the same set and has to change together with this one. SmallCaps with
// Underline gives 1 + 32 = 33.
uint8_t StateFlags(const tPATTRsize& state) {
  uint8_t flags = 0;
  if (state.SmallCaps) flags |= wfSmallCaps;
  if (state.Expanded) flags |= wfExpanded;
  if (state.Sub) flags |= wfSub;
  if (state.Sup) flags |= wfSup;
  if (state.InTable) flags |= wfInTable;
  if (state.Underline) flags |= wfUnderline;
  if (state.DoubleUnderline) flags |= wfDoubleUnderline;
  if (state.Caps) flags |= wfCaps;
  return flags;
}

}  // namespace

// The letters form part of the font key, so their fixed order matters: equal styles must give
// equal strings. Bold with underline gives "fu", no style bits an empty string.
std::string FontStyleLetters(uint8_t style) {
  std::string letters;
  if (style & fsBold) letters += 'f';
  if (style & fsItalic) letters += 'i';
  if (style & fsUnderline) letters += 'u';
  if (style & fsStrikeOut) letters += 's';
  return letters;
}

// Both map levels are created on first use, so merely asking leaves an entry behind; Find is the
// way to look without adding. The reference survives later insertions, but not a Clear of its
// canvas.
tQLTextInfo& TDisplayList::Entry(const TCanvas& canvas, const tQLXDomNode* node) { return canvases_[&canvas][node]; }

const tQLTextInfo* TDisplayList::Find(const TCanvas& canvas, const tQLXDomNode* node) const {
  auto entries = canvases_.find(&canvas);
  if (entries == canvases_.end()) return nullptr;
  auto entry = entries->second.find(node);
  return entry == entries->second.end() ? nullptr : &entry->second;
}

// The pointers lead into the map itself and hold only until the canvas is cleared.
std::vector<std::pair<const tQLXDomNode*, const tQLTextInfo*>> TDisplayList::Entries(const TCanvas& canvas) const {
  std::vector<std::pair<const tQLXDomNode*, const tQLTextInfo*>> result;
  auto entries = canvases_.find(&canvas);
  if (entries == canvases_.end()) return result;
  for (const auto& [node, entry] : entries->second) result.emplace_back(node, &entry);
  return result;
}

int32_t TDisplayList::FontIndex(const TCanvasFont& font) {
  // Words come in runs of one font: the last one found is tried before a key is made.
  if (lastFont_ >= 0 && fonts_[static_cast<size_t>(lastFont_)] == font) return lastFont_;
  lastFont_ = FontIndexByKey(font);
  return lastFont_;
}

// Fonts whose names differ only in case share one index, and the table keeps the spelling that
// came first. Arial, size 12, bold and italic, colour 255 gives the key "arial;12;fi;255".
int32_t TDisplayList::FontIndexByKey(const TCanvasFont& font) {
  std::string key = LowerCase(font.Name) + ";" + std::to_string(font.Size) + ";" + FontStyleLetters(font.Style) + ";" +
                    std::to_string(font.Color);
  auto found = fontKeys_.find(key);
  if (found != fontKeys_.end()) return found->second;
  // The size before the append is the new font's position. Nothing in the class removes fonts, so
  // an index stored in an item keeps its meaning.
  int32_t index = static_cast<int32_t>(fonts_.size());
  fonts_.push_back(font);
  fontKeys_.emplace(std::move(key), index);
  return index;
}

// Font, brush and size are read from the canvas as it stands, so the caller must record while the
// word's own settings are still in force. The entry's Bounds are not touched here.
void TDisplayList::RecordWordItem(tQLTextInfo& entry, TCanvas& canvas, const tPATTRsize& state, const std::string& word,
                                  int32_t y, int32_t x) {
  tQLWordInfo item;
  item.X = x;
  item.Y = y;
  item.Height = TextHeightAttr(canvas, word, state);
  item.Width = TextWidthAttr(canvas, word, state);
  item.Text = word;
  item.Flags = StateFlags(state);
  item.CharSpace = state.CharSpace;
  item.FontIndex = FontIndex(canvas.Font());
  item.BrushColor = canvas.BrushColor();
  entry.Kind = dkWords;
  // Items stay in recording order, and replay addresses them by that position.
  entry.Items.push_back(std::move(item));
  entry.Picture.reset();
}

// Sets up what lines, fills, frames and pictures have in common; the caller then fills in the
// position and size of the one item.
tQLTextInfo& TDisplayList::ShapeEntry(const tQLXDomNode* node, TCanvas& canvas, uint8_t kind, const TRect& bounds) {
  tQLTextInfo& entry = Entry(canvas, node);
  entry.Kind = kind;
  // Bounds grow over repeated recordings although the item is replaced. Corners may come in either
  // order: a line from (50, 80) to (10, 20) widens fresh bounds to 0, 0, 50, 80.
  Widen(entry.Bounds, bounds);
  // Assigning a new item drops whatever the entry held and resets text, flags and font index to
  // their defaults.
  entry.Items.assign(1, tQLWordInfo{});
  tQLWordInfo& item = entry.Items.front();
  item.BrushColor = canvas.BrushColor();
  item.PenColor = canvas.PenColor();
  item.PenStyle = canvas.PenStyle();
  item.PenWidth = canvas.PenWidth();
  return entry;
}

void TDisplayList::RecordLineItem(const tQLXDomNode* node, TCanvas& canvas, int32_t x1, int32_t y1, int32_t x2,
                                  int32_t y2) {
  tQLWordInfo& item = ShapeEntry(node, canvas, dkLine, {x1, y1, x2, y2}).Items.front();
  item.X = x1;
  item.Y = y1;
  item.Width = std::abs(x2 - x1);
  item.Height = std::abs(y2 - y1);
}

void TDisplayList::RecordFillRectItem(const tQLXDomNode* node, TCanvas& canvas, const TRect& rect) {
  tQLWordInfo& item = ShapeEntry(node, canvas, dkFill, rect).Items.front();
  item.X = rect.Left;
  item.Y = rect.Top;
  item.Width = rect.Width();
  item.Height = rect.Height();
}

void TDisplayList::RecordFrameRectItem(const tQLXDomNode* node, TCanvas& canvas, const TRect& rect) {
  tQLWordInfo& item = ShapeEntry(node, canvas, dkFrame, rect).Items.front();
  item.X = rect.Left;
  item.Y = rect.Top;
  item.Width = rect.Width();
  item.Height = rect.Height();
}

void TDisplayList::RecordBitmapItem(const tQLXDomNode* node, TCanvas& canvas, const TQLBitmap* bitmap,
                                    const TRect& rect) {
  tQLTextInfo& entry = ShapeEntry(node, canvas, dkPicture, rect);
  tQLWordInfo& item = entry.Items.front();
  item.X = rect.Left;
  item.Y = rect.Top;
  item.Width = rect.Width();
  item.Height = rect.Height();
  // The entry owns its own copy, so the caller's bitmap may go away afterwards. With a null bitmap
  // the entry still exists, but replay paints nothing for it.
  entry.Picture = bitmap ? CopyBitmap(*bitmap) : nullptr;
}

void TDisplayList::ReplayDisplayItem(const tQLTextInfo& entry, size_t index, TCanvas& canvas, bool selected,
                                     int32_t yOffset, uint32_t selectColor, uint32_t selectBgColor) const {
  // An index past the end is ignored, which also covers an entry without items.
  if (index >= entry.Items.size()) return;
  const tQLWordInfo& item = entry.Items[index];
  switch (entry.Kind) {
    case dkWords: {
      // One word at a time: a word that fails is lost alone, the node's next words replay.
      TFontKeeper keep(canvas);
      // Read before the try block so that the restoring lines after it run whether or not the
      // drawing threw.
      const uint32_t brush = canvas.BrushColor();
      const bool transparent = canvas.TransparentText();
      try {
        // With an index of -1 or one outside the table, the word is drawn in whatever font the
        // canvas has now.
        if (item.FontIndex >= 0 && static_cast<size_t>(item.FontIndex) < fonts_.size())
          canvas.SetFont(fonts_[static_cast<size_t>(item.FontIndex)]);
        if (selected) {
          canvas.SetBrushColor(selectBgColor);
          // The recorded font carries its own colour, so the selection colour has to be set after
          // SetFont.
          canvas.SetFontColor(selectColor);
        } else {
          canvas.SetBrushColor(item.BrushColor);
        }
        // Text is painted opaque so that the brush colour fills the ground behind the word, which
        // is what makes a selection visible.
        canvas.SetTransparentText(false);
        tPATTRsize state;
        state.TextBackground = true;
        state.SmallCaps = item.Flags & wfSmallCaps;
        state.Expanded = item.Flags & wfExpanded;
        state.Sub = item.Flags & wfSub;
        state.Sup = item.Flags & wfSup;
        state.InTable = item.Flags & wfInTable;
        state.Underline = item.Flags & wfUnderline;
        state.DoubleUnderline = item.Flags & wfDoubleUnderline;
        state.Caps = item.Flags & wfCaps;
        state.CharSpace = item.CharSpace;
        // An item at Y 500 replayed with an offset of 300 is drawn at 200.
        DrawTextAttr(canvas, item.X, item.Y - yOffset, state, item.Text);
      } catch (const std::exception& error) { LogError("Exception in M_DrawUnicodeText:" + std::string(error.what())); }
      canvas.SetBrushColor(brush);
      canvas.SetTransparentText(transparent);
      break;
    }
    case dkPicture: {
      if (!entry.Picture) return;
      // Inversion works on a copy, as the recorded picture must keep its colours for the next
      // unselected replay.
      std::unique_ptr<TQLBitmap> picture = CopyBitmap(*entry.Picture);
      if (selected) InvertBitmap(picture.get());
      canvas.StretchDraw({item.X, item.Y - yOffset, item.X + item.Width, item.Y - yOffset + item.Height}, *picture);
      break;
    }
    case dkLine:
    case dkFill:
    case dkFrame: {
      // Shapes look the same selected or not. The canvas's four settings are saved here and put
      // back after drawing, so replay leaves no trace on what is painted next.
      uint32_t brush = canvas.BrushColor();
      uint32_t penColor = canvas.PenColor();
      TPenStyle penStyle = canvas.PenStyle();
      int32_t penWidth = canvas.PenWidth();
      canvas.SetBrushColor(item.BrushColor);
      canvas.SetPenColor(item.PenColor);
      canvas.SetPenStyle(item.PenStyle);
      canvas.SetPenWidth(item.PenWidth);
      // Rebuilt from corner and size: X 10, Y 100, width 50, height 20 and offset 30 give 10, 70,
      // 60, 90.
      TRect rect{item.X, item.Y - yOffset, item.X + item.Width, item.Y - yOffset + item.Height};
      if (entry.Kind == dkLine)
        canvas.Line(rect.Left, rect.Top, rect.Right, rect.Bottom);
      else if (entry.Kind == dkFill)
        canvas.FillRect(rect);
      else
        canvas.FrameRect(rect);
      canvas.SetBrushColor(brush);
      canvas.SetPenColor(penColor);
      canvas.SetPenStyle(penStyle);
      canvas.SetPenWidth(penWidth);
      break;
    }
    default: break;
  }
}
