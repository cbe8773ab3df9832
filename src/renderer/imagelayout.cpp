// Pictures in the flow of the text: IMAGE sources resolved and loaded, then sized,
// wrapped, floated and painted. The composed pictures of bridges and fractions come this
// way too.

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookfiles/symboldb.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/keywords.h"
#include "renderer/pageobjects.h"
#include "renderer/layoutnumbers.h"
#include "renderer/textattr.h"

namespace {

// Takes a picture through three passes over the same node: init reads the attributes and loads a
// bitmap or a video player, calc works out its size and its place in the row, draw paints it and
// registers its mouse regions. LayoutImage picks the pass, and calc and draw do nothing until init
// has stored its data in the node. Size and position travel from calc to draw in TQLXImageData,
// while the row bookkeeping shared with the surrounding text lives in tPATTRsize. Children of the
// picture are laid out inside it with a separate state kept in its data. Bitmaps come from a cache
// that hands out copies.
constexpr uint8_t kFloatLeft = 1;
// These codes are the ones ParseImageAlign returns, so a change there has to be made here too.
constexpr uint8_t kFloatRight = 2;
constexpr uint8_t kCentre = 3;
constexpr uint8_t kMiddle = 6;
constexpr uint8_t kAbsBottom = 10;
// 100,000,000, a hundred times the largest attribute value. Adding two margins of 1,000,000 each
// still gives only 102,000,000, well inside 32 bits.
constexpr int32_t kLargestPicture = 100 * MaxExtent;
// One gibibyte; the whole file is read into memory, so its size is checked against this before the
// buffer is made.
constexpr int64_t kLargestVideo = int64_t{1} << 30;

// Has the same Width() and Height() calls as a bitmap, so CalcPicture can use one set of formulas
// for pictures and videos.
struct TNaturalSize {
  int32_t width;
  int32_t height;
  int32_t Width() const { return width; }
  int32_t Height() const { return height; }
};

// Composed pictures are known by these exact, case-sensitive sources; they keep their computed
// size in print and are recoloured to the text's colours on screen.
bool Composed(const TQLXImageData& data) { return data.Source == "fraction" || data.Source == "bridge"; }

int32_t RowTextHeight(TCanvas& canvas) { return std::abs(canvas.TextHeight(SampleRowText)); }

// Decides by the end of the name alone, whatever its case: "Clip.AVI" is a video, "clip.avi.bmp"
// is not.
bool IsVideo(const std::string& source) {
  const std::string name = ReplaceChar(plat::AnsiLowerCase(source), '/', '\\');
  for (const char* ext : {".avi", ".mpeg", ".mpg"}) {
    const std::string e(ext);
    // The length test comes first because the subtraction is unsigned and would wrap on a name
    // shorter than the extension.
    if (name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0) return true;
  }
  return false;
}

std::unique_ptr<TQLBitmap> LoadConfined(const std::string& name, const std::vector<std::string>& roots) {
  std::optional<std::string> path = ConfinedPicturePath(name, roots);
  return path ? ::LoadPicture(plat::FromNativePath(*path)) : nullptr;
}

// A source named as a file. A document names any path it likes, so only files below the
// symbols folder and the layout's image folder are read, never one elsewhere on the disk.
std::unique_ptr<TQLBitmap> LoadImageFile(const std::string& source, const std::string& symbolsDir, bool layoutFolder) {
  // Backslashes throughout, so that the searches below need to look for one separator only.
  const std::string name = ReplaceChar(source, '/', '\\');
  if (auto picture = LoadConfined(name, {symbolsDir, LayoutImageDir})) return picture;
  if (layoutFolder && !LayoutImageDir.empty()) {
    // Without a backslash find_last_of gives npos, and npos + 1 is 0, so the whole name is kept.
    const std::string bare = name.substr(name.find_last_of('\\') + 1);
    if (auto picture = LoadConfined(bare, {LayoutImageDir})) return picture;
  }
  // A name below a symbols folder: what follows it, looked up in ours.
  const std::string lower = plat::AnsiLowerCase(name);
  // Trailing backslashes go, since the search adds exactly one of its own.
  std::string folder = plat::AnsiLowerCase(ReplaceChar(symbolsDir, '/', '\\'));
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  for (const std::string& marker : {std::string("symbols"), folder}) {
    // An empty marker would match at the first backslash of any path.
    if (marker.empty()) continue;
    const size_t at = lower.find(marker + "\\");
    if (at == std::string::npos) continue;
    // The offset was found in the lowered copy, so lowering must keep the byte count. Example: in
    // "C:\Old\Symbols\birds\owl.bmp" the marker "symbols" is at 7, and 7 + 7 + 1 = 15 leaves
    // "birds\owl.bmp".
    if (auto picture = LoadConfined(name.substr(at + marker.size() + 1), {symbolsDir})) return picture;
  }
  return nullptr;
}

}  // namespace

// Asks the host first, then the symbol store, then the disk; the prefix is used for the first two
// only. The caller owns the returned copy and may recolour or draw on it without touching the
// cached picture.
std::unique_ptr<TQLBitmap> TQLBrowserLayout::ImagePicture(const std::string& source, bool withPrefix,
                                                          bool layoutFolder) {
  if (source.empty()) return nullptr;
  const std::string key = plat::AnsiLowerCase(source);
  auto cached = ImageCache.find(key);
  if (cached == ImageCache.end()) {
    const std::string name = withPrefix ? DocumentPathPrefix + source : source;
    std::unique_ptr<TQLBitmap> picture = Host.LoadPicture(name);
    if (!picture && Context.Symbols) picture = Context.Symbols->LoadPicture(name);
    if (!picture) picture = LoadImageFile(source, Context.SymbolsDir, layoutFolder);
    // A failure is not cached, so a picture that turns up later is found on the next call.
    if (!picture) return nullptr;
    cached = ImageCache.emplace(key, std::move(picture)).first;
  }
  return CopyBitmap(*cached->second);
}

// Loads every name in the comma-separated list to compare areas. With pictures of 100x50 (5000)
// and 400x200 (80000), PrintSmallImages picks the first, otherwise the second wins. Equal areas
// keep the earlier name, and the result is empty when none loads.
std::string TQLBrowserLayout::ChooseImageVariant(const std::string& list) {
  std::string chosen;
  int64_t chosenArea = 0;
  for (const std::string& part : plat::SplitSkippingEmpty(list, ',')) {
    const std::string name = plat::Trim(part);
    if (name.empty()) continue;
    std::unique_ptr<TQLBitmap> picture = Host.LoadPicture(name);
    if (!picture) continue;
    // Widened before multiplying, as the product of two 32-bit sides may not fit in 32 bits.
    const int64_t area = int64_t{picture->Width()} * picture->Height();
    // The first loadable picture is taken unconditionally; otherwise no area could be smaller than
    // the starting 0.
    if (chosen.empty() || (PrintSmallImages ? area < chosenArea : area > chosenArea)) {
      chosen = name;
      chosenArea = area;
    }
  }
  return chosen;
}

void TQLBrowserLayout::ReadImageAttributes(const tQLXDomNode& node, TQLXImageData& data) {
  const auto& a = node.Attrs;
  data.Source = GetAttr(a, QLXA_SRC);
  data.Id = GetAttr(a, QLXA_ID);
  data.Title = GetAttr(a, QLXA_TITLE);
  data.Letter = GetAttr(a, QLXA_LETTER) == "yes";
  data.LetterSize = ParseExtent(GetAttr(a, QLXA_LETTERSIZE));
  data.Border = ParseExtent(GetAttr(a, QLXA_BORDER));
  data.Alignment = ParseImageAlign(GetAttr(a, QLXA_ALIGN));
  data.ClipboardSource = GetAttr(a, QLXA_SRC_CLIPBOARD);
  data.PrintSource = GetAttr(a, QLXA_SRC_PRINT);
  data.DownloadSource = GetAttr(a, QLXA_SRC_DOWNLOAD);
  data.BigSource = GetAttr(a, QLXA_SRC_BIG);
  // A value with a percent sign goes to the percent field and leaves the pixel field as it was;
  // CalcPicture resolves percentages against the pane.
  const std::string width = GetAttr(a, QLXA_WIDTH);
  const std::string height = GetAttr(a, QLXA_HEIGHT);
  (width.find('%') != std::string::npos ? data.WidthPercent : data.InitWidth) = ParseExtent(width);
  (height.find('%') != std::string::npos ? data.HeightPercent : data.InitHeight) = ParseExtent(height);
  // Width and Height are overwritten by each calc pass, while the Init values stay as its starting
  // point, so repeated passes do not scale an already scaled size.
  data.Width = data.InitWidth;
  data.Height = data.InitHeight;
  data.HSpace = ParseExtent(GetAttr(a, QLXA_HSPACE));
  data.VSpace = ParseExtent(GetAttr(a, QLXA_VSPACE));
  data.ButtonsEnabled = GetAttr(a, QLXA_CONTROLS) == "yes";
  data.Start = ParseMediaStart(GetAttr(a, QLXA_START));
  data.Loop = ParseInt(GetAttr(a, QLXA_LOOP));
  data.LoopDelay = ParseInt(GetAttr(a, QLXA_LOOPDELAY));
}

// Builds picture data without attaching it to the node: the caller owns the result. Sources are
// looked up without the document prefix and without the bare-name search in the layout folder.
std::unique_ptr<TQLXImageData> TQLBrowserLayout::LoadImageData(tQLXDomNode& node, TCanvas& canvas,
                                                               const TLayoutOwner* owner) {
  auto data = std::make_unique<TQLXImageData>();
  ReadImageAttributes(node, *data);
  if (IsVideo(data->Source))
    InitVideo(*data, canvas, owner, false);
  else
    data->Bitmap = ImagePicture(data->Source, false, false);
  return data;
}

// Runs one pass; init takes precedence over calc, and draw is what remains when both are false. A
// standard exception is logged and stops here, so one bad picture does not end the layout of the
// page.
void TQLBrowserLayout::LayoutImage(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                   bool init, bool calc) {
  try {
    if (init) {
      InitImage(node, canvas, owner, state);
      return;
    }
    auto* data = NodeData<TQLXImageData>(&node);
    if (!data) return;
    if (calc)
      CalcPicture(node, *data, canvas, owner, state);
    else
      DrawPicture(node, *data, canvas, owner, state);
  } catch (const std::exception& error) {
    LogError("Exception in <image>:" + std::string(error.what()) + " tag:" + std::to_string(node.SeqNo));
  }
}

void TQLBrowserLayout::InitImage(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& S) {
  // Init may run again on the same node; the data of the earlier run goes before new data is
  // built.
  FreeNodeData(node);
  auto data = std::make_unique<TQLXImageData>();
  ReadImageAttributes(node, *data);
  // -1 marks an absent attribute, and the later passes test for below zero. LEFT="0" therefore
  // fixes the picture at the left edge, while a negative value leaves it in the flow.
  data->FixedX = HasAttr(node.Attrs, QLXA_LEFT) ? ParseExtent(GetAttr(node.Attrs, QLXA_LEFT)) : -1;
  data->FixedY = HasAttr(node.Attrs, QLXA_TOP) ? ParseExtent(GetAttr(node.Attrs, QLXA_TOP)) : -1;
  // The hint is handed over once and cleared, so that the next picture does not inherit it.
  data->Hint = S.PendingHint;
  S.PendingHint.clear();
  // In print the list of print sources goes before the big ones. If nothing in the list loads, the
  // source becomes empty and no picture is loaded.
  if (S.Printing) {
    if (!data->PrintSource.empty())
      data->Source = ChooseImageVariant(data->PrintSource);
    else if (!data->BigSource.empty())
      data->Source = ChooseImageVariant(data->BigSource);
  }
  if (IsVideo(data->Source)) {
    if (!S.Printing) InitVideo(*data, canvas, owner, true);
  } else {
    const auto started = std::chrono::steady_clock::now();
    data->Bitmap = ImagePicture(data->Source, true, true);
    if (ElementProfilerOn) {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
      LogDebug("Loading Image " + data->Source + " time:" + std::to_string(ms));
    }
  }
  // Taken before the move, after which the local pointer is empty; the node owns the data from
  // here on.
  TQLXImageData* kept = data.get();
  node.Data = std::move(data);
  if (kept->Bitmap) {
    // The children start with the text switches of the surroundings but with rows of their own.
    kept->State = TextSwitches(S);
    ResetRows(kept->State);
    LayoutNodes(canvas, node.Children, owner, kept->State, true, false);
  }
}

// Fetches the video's bytes from the book or the disk and gives them to a new player. Each failure
// returns with data.Player unset, and the video is then treated as a missing picture.
void TQLBrowserLayout::InitVideo(TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner, bool withPrefix) {
  IObjectWindows* windows = Host.ObjectWindows();
  if (!windows) return;
  std::vector<uint8_t> bytes;
  if (!Host.LoadBookFile((withPrefix ? DocumentPathPrefix : std::string()) + data.Source, bytes)) {
    // Not in the book: a file, but only below the symbols and layout image folders.
    const std::string name = ReplaceChar(data.Source, '/', '\\');
    if (auto path = ConfinedPicturePath(name, {Context.SymbolsDir, LayoutImageDir})) {
      const int64_t size = plat::FileSize(*path);
      if (size > 0 && size <= kLargestVideo) {
        std::ifstream file(*path, std::ios::binary);
        bytes.resize(static_cast<size_t>(size));
        // A short read drops the buffer, so a half-read video never reaches the player.
        if (!file.read(reinterpret_cast<char*>(bytes.data()), size)) bytes.clear();
      }
    }
  }
  if (bytes.empty()) return;
  std::unique_ptr<IMediaPlayer> player;
  try {
    player = windows->NewMediaPlayer(owner, ReplaceChar(plat::AnsiLowerCase(data.Source), '/', '\\'), bytes,
                                     canvas.BrushColor());
  } catch (...) {}  // a video that cannot be shown is left out, as a missing picture is
  if (!player) return;
  // Hidden until CalcPicture knows its place; otherwise it would show at the corner first.
  player->SetVisible(false);
  const TRect shown = player->DisplayRect();
  // A side the markup leaves out comes from the player. It is stored in the Init field too,
  // because CalcPicture starts from there.
  if (data.InitWidth == 0) data.InitWidth = data.Width = shown.Width();
  if (data.InitHeight == 0) data.InitHeight = data.Height = shown.Height();
  player->SetBounds({0, 0, data.InitWidth, data.InitHeight});
  data.Player = std::move(player);
}

// Works out the picture's size first, then fits it to the page and the row, then books its room in
// the row state and measures its children. The order of the scalings matters, since each works on
// the result of the one before or replaces it.
void TQLBrowserLayout::CalcPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                                   tPATTRsize& S) {
  int32_t h = data.InitHeight;
  int32_t w = data.InitWidth;
  data.Floated = false;
  // Null when there is no player or the stored object is of another kind.
  auto* player = dynamic_cast<IMediaPlayer*>(data.Player.get());
  if (data.Bitmap || player) {
    // A video is placed like a picture of its own size.
    const TNaturalSize bitmap = data.Bitmap ? TNaturalSize{data.Bitmap->Width(), data.Bitmap->Height()}
                                            : TNaturalSize{data.InitWidth, data.InitHeight};
    if (S.RowCount == 0) NextRow(S);
    int32_t entryY = S.Y;
    // Lettered pictures follow the text size. With LETTERSIZE 10 and a font of size 20, a height
    // of 15 becomes 30; without a letter size, a 60x40 picture in a 20-high row becomes 30x20.
    if (data.Letter && h > 0) {
      double factor = 1.0;
      if (data.LetterSize > 0) {
        if (LetterScaling) factor = std::abs(canvas.Font().Size) / static_cast<double>(data.LetterSize);
      } else {
        factor = RowTextHeight(canvas) / static_cast<double>(h);
      }
      h = Round(h * factor);
      w = Round(w * factor);
    }
    // Print starts afresh from twice the natural size, dropping the attributes and the letter
    // scaling: 120x80 prints as 240x160. Composed pictures keep the size they were given.
    if (S.Printing && !Composed(data)) {
      h = 2 * bitmap.Height();
      w = 2 * bitmap.Width();
    }
    // In a table scaled for printing, pictures shrink with the cells' text.
    const auto& base = Host.Fonts().BaseText;
    // With a base font of 10 and cells at 8 the factor is 0.8, so a width of 240 becomes 192. The
    // zero test keeps the division valid.
    if (S.Printing && S.ScaleImagesWithFont && base && base->Size != 0) {
      const double factor = std::abs(canvas.Font().Size) / static_cast<double>(std::abs(base->Size));
      h = Round(h * factor);
      w = Round(w * factor);
    }
    if (!S.Printing) {
      // The other side follows the natural proportions: half of a 600-high pane makes a 200x100
      // picture 600x300. If both percentages are given, the width is worked out last and decides
      // both sides.
      if (data.HeightPercent >= 1 && S.PaneHeight != 0 && bitmap.Height() > 0) {
        h = static_cast<int32_t>(static_cast<int64_t>(S.PaneHeight) * data.HeightPercent / 100);
        w = Round(static_cast<double>(h) * bitmap.Width() / bitmap.Height());
      }
      if (data.WidthPercent > 0 && S.PaneWidth != 0 && bitmap.Width() > 0) {
        // Multiplied in 64 bits, as the percentage can be as large as MaxExtent.
        w = static_cast<int32_t>(static_cast<int64_t>(S.PaneWidth) * data.WidthPercent / 100);
        h = Round(static_cast<double>(w) * bitmap.Height() / bitmap.Width());
      }
    }
    if (!S.Printing && PictureZoom != 0) {
      h = Round(h * PictureZoom / 100.0);
      w = Round(w * PictureZoom / 100.0);
    }
    // Scaling by a letter size or a zoom can take a size past anything a row could hold;
    // it stops far enough inside the integers that the sums below stay in them.
    h = std::clamp(h, -kLargestPicture, kLargestPicture);
    w = std::clamp(w, -kLargestPicture, kLargestPicture);
    // Each missing side is filled separately, so WIDTH="50" alone on a 200x100 picture gives
    // 50x100 rather than keeping its proportions.
    if (h == 0) h = bitmap.Height();
    if (w == 0) w = bitmap.Width();
    // oh and ow include the margins on both sides; the row bookkeeping uses them, while w and h
    // are the painted size.
    int32_t oh = h + 2 * data.VSpace;
    int32_t ow = w + 2 * data.HSpace;

    // Only a picture standing directly in the page's text is fitted to the paper; tables, headers,
    // footers and composed pictures are excluded. The positive sizes guard the divisions below.
    if (S.Printing && S.Printer && !S.HeaderFooter && !S.InFraction && !S.InBridge && !S.InTable && ow > 0 && oh > 0) {
      const TRect print = S.Printer->GetPrintRect();
      const int32_t printable = print.Right - print.Left;
      bool fitted = false;
      // With 1000 printable, an outer size of 2000x1000 becomes 900x450.
      if (printable < ow) {
        const double ratio = static_cast<double>(oh) / ow;
        ow = Round(printable * 0.9);
        oh = Round(ow * ratio);
        fitted = true;
      }
      if (S.PaneHeight < oh && oh > 0) {
        // The width is computed while oh still holds the old height: 900x450 in a pane 300 high
        // becomes 600x300.
        ow = Round(static_cast<double>(S.PaneHeight) * ow / oh);
        oh = S.PaneHeight;
        fitted = true;
      }
      if (fitted) {
        w = ow - 2 * data.HSpace;
        h = oh - 2 * data.VSpace;
        // Tells the end of this method to move Y past the fitted picture.
        data.Fitted = true;
      }
    }

    // The rows are indexed directly below, so they must exist first.
    EnsureRows(S);
    bool fits = true;
    if (S.RowCount >= 2)
      fits = S.Rows[static_cast<size_t>(S.RowCount - 2)].IndentRight + S.X + ow <= S.Left + S.RowWidth;
    else
      fits = S.X + ow <= S.Left + S.RowWidth;
    if (!fits) {
      // A picture narrower than the row moves to a new one. A wider one would not fit there
      // either: in print it shrinks, so 800x600 in a row of 400 becomes 400x300, and on screen it
      // keeps its size and sticks out.
      if (S.RowWidth > ow) {
        // The reach of the old row is recorded before X goes back to the left edge.
        if (S.X - S.Left > S.RowRight) S.RowRight = S.X;
        S.MaxRight = std::max(S.MaxRight, S.RowRight);
        S.X = S.Left;
        S.Y = S.Top + SumStateRows(S, S.RowCount - 1);
        NextRow(S);
        tDRow& row = CurrentRow(S);
        row.Height = std::max(row.Height, oh);
        // Without this the distance just moved down would be added to the height of the new row
        // further below.
        entryY = S.Y;
      } else if (S.Printing && ow > 0) {
        w = S.RowWidth;
        h = Round(static_cast<double>(S.RowWidth) * oh / ow);
        ow = w;
        oh = h;
      }
    }

    // Centres a lettered picture on the text line. With oh 40 and text 20 high, d is 10: the
    // picture sits 10 above Y, the row before grows by 10, and this row needs only 30. A picture
    // smaller than the text gives a negative d and moves down instead.
    int32_t d = 0;
    if (data.LetterSize >= 1) {
      const int32_t difference = oh - RowTextHeight(canvas);
      if (S.RowCount < 2) {
        CurrentRow(S).BaseShift = Div(difference, 2);
      } else {
        d = Div(difference, 2);
        if (d > 0) S.Rows[static_cast<size_t>(S.RowCount - 2)].Height += d;
      }
      // Replaces whatever ALIGN asked for, so a picture with a letter size does not float.
      data.Alignment = kMiddle;
    }

    tDRow& row = CurrentRow(S);
    if (data.FixedX < 0) {
      switch (data.Alignment) {
        case kFloatLeft:
          // The indent holds until the picture's lower edge, so the lines beside it start to its
          // right.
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
          // Starts no further left than the indent of a left float on this row.
          S.X = std::max(S.X, S.Left + row.IndentLeft);
          row.Width += ow;
          break;
      }
    } else {
      row.Width = std::max(row.Width, ow);
    }
    if (data.Alignment == kMiddle) row.RowKind = 6;
    // A float raises the minimum height instead of the row's, so that text can run beside it.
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
      // Items does not count this picture yet. With exactly one item before it the widths add up;
      // otherwise the widest piece counts, as it does in print outside tables.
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
    // Stretches the row down to the lower edge of the picture: with Y 10, TOP 30, oh 50 and d 0
    // the row needs 70, which ends at 80.
    if (data.FixedY >= 0 && S.Y - d < data.FixedY) row.Height = std::max(row.Height, data.FixedY + d + oh - S.Y);
    ++row.Items;
    data.Width = w;
    data.Height = h;

    // The children wrap within the picture's own width, and their rows stay apart from those of
    // the surrounding text.
    data.State = TextSwitches(S);
    data.State.WidthMemo = nullptr;
    data.State.AreaWidth = data.State.RunWidth = data.State.MaxRight = w;
    ResetRows(data.State);
    LayoutNodes(canvas, node.Children, owner, data.State, false, true);
    if (player) {
      player->SetBounds({data.Left, data.Top, data.Left + w, data.Top + h});
      player->SetVisible(true);
    }
  }

  if (CurrentRow(S).Width == 0) S.RunWidth = std::max(S.RunWidth, data.Left + data.Width);
  S.MinWidth = std::max(S.MinWidth, data.Left + data.Width);
  S.AreaHeight += SumRowHeights(data.State.Rows, 0, data.State.RowCount - 1) + data.Height;
  if (!data.Floated) {
    tDRow& row = CurrentRow(S);
    row.Height = std::max(row.Height, data.Height);
  }
  if (player) player->Play();
  if (S.Printing && data.Fitted) S.Y += S.AreaHeight;
}

// Finds the final position from the measured size, replaces the mouse regions, paints, then draws
// the children on top. The position is stored back in the data for later use.
void TQLBrowserLayout::DrawPicture(tQLXDomNode& node, TQLXImageData& data, TCanvas& canvas, const TLayoutOwner* owner,
                                   tPATTRsize& S) {
  if (!data.Bitmap && data.Player) {
    // The player's window paints the video where the calc pass put it.
    S.X += data.Width + 2 * data.HSpace;
    return;
  }
  if (data.Bitmap) {
    // Printing keeps the Y of the calc pass; it has to be read before Top is overwritten below.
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
        // The same indents as in the calc pass are set again, so that the text beside the float is
        // drawn where it was measured.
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
            // A row of no height would leave Y where it is, so the picture's own outer height
            // stands in.
            const int32_t current = rowheight(S);
            S.Y += current != 0 ? current : oh;
          }
          ++S.RowCount;
        } else if (S.Printing && ow > 0) {
          w = S.RowWidth;
          h = Round(static_cast<double>(S.RowWidth) * oh / ow);
        }
      }
    }
    const int32_t d = data.LetterSize >= 1 && S.RowCount >= 2 ? Div(oh - RowTextHeight(canvas), 2) : 0;
    if (data.Floated) S.MinHeight = rowheight(S) + oh;

    int32_t left = S.X;
    // Only a picture smaller than the text moves: oh 10 beside text 20 high gives d = -5 and a top
    // 5 lower.
    int32_t top = d < 0 ? S.Y - d : S.Y;
    // In a row 50 high a picture with oh 30 goes down by 20, so its lower edge meets the row's.
    if (data.Alignment == kAbsBottom && oh < rowheight(S)) top += rowheight(S) - oh;
    if (data.FixedX >= 0) left = S.Left + data.FixedX;
    if (data.FixedY >= 0) top = S.Top + data.FixedY;
    data.Left = left;
    data.Top = top;
    // Page coordinates: the hot regions, the display list, the printer and the view test use this
    // box, while painting on the canvas uses "shown", which has the scroll offset taken off.
    const TRect box{left, top, left + w, top + h};

    // Every repaint registers the picture again: the last one's region goes first.
    HotRegions.RemoveHotRegions(canvas, &node);
    if (data.ButtonsEnabled && ImageButtons) {
      // The buttons take the clicks: the picture stands for its link (the info button).
      if (S.LinkNode) HotRegions.RemoveHotRegions(canvas, S.LinkNode);
      // Cleared before the test below, which would otherwise register the box for the link again.
      S.LinkNode = nullptr;
      HotRegions.AddHotRegion(canvas, &node, box, {}, false);
    } else if (!data.Hint.empty() || !data.BigSource.empty()) {
      HotRegions.AddHotRegion(canvas, &node, box, {}, false);
    }
    if (S.LinkNode) HotRegions.AddHotRegion(canvas, S.LinkNode, box, {}, false);

    try {
      const bool onPrinter = S.Printing && S.Printer && !S.InFraction && !S.InBridge;
      if (S.Printing && S.Printer && top < S.Printer->GetPrintRect().Top) LogWarning("Image before Page!");
      const TRect shown{box.Left, box.Top - S.CanvasOffsetY, box.Right, box.Bottom - S.CanvasOffsetY};
      if (!S.Printing && (canvas.BrushColor() & 0xFFFFFF) != 0xFFFFFF) {
        const TRect& view = S.ViewRect;
        if (box.Left < view.Right && view.Left < box.Right && box.Top < view.Bottom && view.Top < box.Bottom)
          canvas.FillRect(shown);
        // Recorded even when the box is out of view, so that a replay after scrolling has the
        // background.
        DisplayList.RecordFillRectItem(&node, canvas, box);
      }
      const TQLBitmap& bitmap = *data.Bitmap;
      if (onPrinter) {
        if (bitmap.Transparent) {
          // Paper shows no transparency: the picture goes opaque, already at its printed size.
          std::unique_ptr<TQLBitmap> opaque =
              bitmap.Width() == w && bitmap.Height() == h ? CopyBitmap(bitmap) : StretchBitmap(bitmap, w, h);
          if (opaque) {
            opaque->Transparent = false;
            S.Printer->Draw(canvas, left, top, *opaque);
          }
        } else if (bitmap.Width() == w && bitmap.Height() == h) {
          S.Printer->Draw(canvas, left, top, bitmap);
        } else {
          S.Printer->StretchDraw(canvas, box, bitmap);
        }
      } else if (w >= 1 && h >= 1) {
        // The picture at its own size, recoloured; a stretched one is scaled once, and only
        // for the part the canvas shows (the display list keeps it unscaled and scales it
        // when it replays).
        std::unique_ptr<TQLBitmap> copy = CopyBitmap(bitmap);
        if (Composed(data) && !S.Printing) {
          const uint32_t brush = canvas.BrushColor();
          // White goes first, and is left alone for a brush of 0: turned into 0 here, the
          // background would be caught by the next call and take the font's colour.
          if (brush != 0) ReplaceBitmapColor(copy.get(), 0xFFFFFF, brush);
          ReplaceBitmapColor(copy.get(), 0, canvas.Font().Color);
          copy->Transparent = false;
        }
        if (bitmap.Width() == w && bitmap.Height() == h) {
          if (!Composed(data) && !S.Printing) {
            // Buttons of an earlier paint are not there any more.
            data.MouseOver = false;
            data.SaveButton = data.CopyButton = data.PrintButton = data.InfoButton = TRect{};
            int32_t px = 0, py = 0;
            if (data.ButtonsEnabled && Host.PointerAt(canvas, px, py) && px >= box.Left && px < box.Right &&
                py >= box.Top && py < box.Bottom) {
              data.MouseOver = true;
              // The buttons go into the copy before it is drawn and recorded, so both show them.
              DrawImageButtons(node, data, *copy, left, top);
            }
          }
          // A true result means the picture has been dealt with, and the plain draw is skipped.
          if (!ApplyWordMark(canvas, node, owner, S, 0, {}, h, w, top, left)) canvas.Draw(shown.Left, shown.Top, *copy);
        } else {
          TRect part = shown;
          // An empty clip sets no limit. A 1000x800 picture shown at top -300 under a clip from 0
          // to 600 yields a piece 500 high, starting 300 down in the scaled picture.
          if (const TRect& clip = canvas.ClipRect(); !clip.Empty()) {
            part.Left = std::max(part.Left, clip.Left);
            part.Top = std::max(part.Top, clip.Top);
            part.Right = std::min(part.Right, clip.Right);
            part.Bottom = std::min(part.Bottom, clip.Bottom);
          }
          if (!part.Empty())
            if (auto piece = StretchBitmapPart(*copy, w, h, part.Left - shown.Left, part.Top - shown.Top, part.Width(),
                                               part.Height()))
              canvas.Draw(part.Left, part.Top, *piece);
        }
        if (!S.Printing) DisplayList.RecordBitmapItem(&node, canvas, copy.get(), box);
      }

      if (S.Underline || S.DoubleUnderline) {
        int32_t rh = rowheight(S);
        if (rh == 0) rh = std::abs(canvas.TextHeight(SampleUnderlineText));
        if (S.InTable) rh -= 4;
        const uint32_t pen = canvas.PenColor();
        canvas.SetPenColor(canvas.Font().Color);
        // With a row height of 20 the lines lie at Y + 18 and Y + 20; a single underline stops
        // after the first.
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
    } catch (const std::exception& error) {
      // The picture is left out; its area and the rest of the page are laid out as measured.
      LogError("Exception in draw Image:" + data.Source + " :" + error.what());
    }

    // The children are moved to the final position and drawn from their first row again, using the
    // rows measured in the calc pass.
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
    // A stop met inside the picture is passed on to the surrounding layout.
    S.Stop = data.State.Stop;
  }
  // A missing picture took no room in the calc pass, so the text after it stays where it
  // was measured.
}
