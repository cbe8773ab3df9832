// The buttons over a picture (save, print, copy and, inside a link, info): drawn into the
// painted copy of the picture while the mouse is over it, with their hot rectangles kept
// for the browser's clicks. The picture options are read here too.

#include <memory>

#include "core/options.h"
#include "document/vocabulary_document.h"
#include "platform/bitmapcanvas.h"
#include "platform/stringlist.h"
#include "renderer/browserlayout.h"

void TQLBrowserLayout::ReadImageOptions(const TStringList& options) {
  PrintSmallImages = options.Values(Opt::PRINTSMALLIMAGES) == "1";
  ImageButtons = options.Values(Opt::IMAGEBUTTONS) == "1";
}

void TQLBrowserLayout::DrawImageButtons(const tQLXDomNode& node, TQLXImageData& data, TQLBitmap& copy, int32_t left,
                                        int32_t top) {
  if (!ImageButtons) return;
  if (LoadImageButtonPictures) {
    const auto load = std::move(LoadImageButtonPictures);
    LoadImageButtonPictures = nullptr;
    load(ImageButtonPictures);
  }
  std::unique_ptr<TPicturePainter> painter;
  std::unique_ptr<TBitmapCanvas> own;
  if (Context.PicturePainter) painter = Context.PicturePainter(copy);
  if (!painter) own = std::make_unique<TBitmapCanvas>(copy);
  TCanvas& canvas = painter ? painter->Canvas() : own->Canvas();
  int32_t x = 0;
  // Left to right; a button without its picture is left out and the next takes its place.
  auto place = [&](const std::unique_ptr<TQLBitmap>& picture, TRect& rect) {
    if (!picture) return;
    canvas.Draw(x, 0, *picture);
    rect = {left + x, top, left + x + picture->Width(), top + picture->Height()};
    x += picture->Width();
  };
  place(ImageButtonPictures[0], data.SaveButton);
  place(ImageButtonPictures[2], data.PrintButton);
  place(ImageButtonPictures[1], data.CopyButton);
  const tQLXDomNode* parent = node.Parent;
  if (parent && parent->Kind == nkElement && parent->Code == QLX_LINK) place(ImageButtonPictures[3], data.InfoButton);
}
