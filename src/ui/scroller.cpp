/*
 * Wraps an owner-drawn scroll bar in a panel and paints it from four pictures: two buttons,
 * background and thumb. The setters only store pictures; Resize then derives the bar's button
 * lengths, thumb length and thickness from them, so pictures and direction should be set before it
 * runs. The drawing callbacks look the pictures up at each paint. Changes of the bar's position
 * are passed on through FOnScroll.
 */
#include "ui/scroller.h"

#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"

namespace {

// A null bitmap keeps the picture already held, or leaves a default-constructed one if there was
// none.
void CopyInto(std::unique_ptr<TQLBitmap>& own, const TQLBitmap* bitmap) {
  if (!own) own = std::make_unique<TQLBitmap>();
  if (bitmap) own = CopyBitmap(*bitmap);
}

bool Usable(const TQLBitmap* picture) { return picture && !picture->Empty(); }

}  // namespace

void DrawSkinnedBarButton(QPainter& canvas, QRect rect, const TQLBitmap* picture) {
  if (!Usable(picture)) return;
  // Only the rectangle's top left corner counts; the picture keeps its own size.
  plat::DrawBitmapStretched(canvas, QRect(rect.topLeft(), QSize(picture->Width(), picture->Height())), picture);
}

void DrawSkinnedBarThumb(QObject* sender, QPainter& canvas, QRect rect, const TQLBitmap* picture) {
  auto* bar = dynamic_cast<TDrwScrllBar*>(sender);
  // No thumb is drawn for Max of 1 or less, which is how TQLScroller starts its bar.
  if (!bar || bar->Max <= 1) return;
  DrawSkinnedBarButton(canvas, rect, picture);
}

QRect SkinnedBarBackRect(QObject* sender, QRect rect, const TQLBitmap* picture) {
  auto* bar = dynamic_cast<TDrwScrllBar*>(sender);
  if (!bar || !Usable(picture)) return QRect();
  // The picture is stretched along the bar but keeps its own thickness: a 200 by 18 area with a 10
  // by 16 picture gives 200 by 16 on a horizontal bar.
  if (bar->Kind == osbHorizontil)
    rect.setHeight(picture->Height());
  else
    rect.setWidth(picture->Width());
  return rect;
}

TQLScroller::TQLScroller(QWidget* parent, bool transparent) : TQLPanel(parent, transparent) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  SetBevelWidth(1);
  SetBorderWidth(0);
  auto* parentPanel = dynamic_cast<TPanel*>(parent);
  SetColor(parentPanel ? parentPanel->Color() : clWhite);
  // The panel is the bar's parent, so Qt deletes the bar with it.
  FBar = new TDrwScrllBar(this);
  // Without the 3D edge the inset is 0, so the pictures reach the bar's border.
  FBar->Ctrl3D = false;
  FBar->DrawStyle = osbOwnerDraw;
  FBar->Kind = osbHorizontil;
  FBar->setGeometry(0, 0, FBar->width(), 18);
  FBar->Min = 0;
  FBar->Max = 1;
  // The pressed state is ignored; a button shows the same picture held or not.
  FBar->OnTopDraw = [this](QObject* sender, QPainter& canvas, QRect rect, bool) {
    if (dynamic_cast<TDrwScrllBar*>(sender)) DrawSkinnedBarButton(canvas, rect, FTopBitmap.get());
  };
  FBar->OnBottomDraw = [this](QObject* sender, QPainter& canvas, QRect rect, bool) {
    if (dynamic_cast<TDrwScrllBar*>(sender)) DrawSkinnedBarButton(canvas, rect, FBottomBitmap.get());
  };
  FBar->OnTrackDraw = [this](QObject* sender, QPainter& canvas, QRect rect, bool) {
    DrawSkinnedBarThumb(sender, canvas, rect, FTrackBitmap.get());
  };
  FBar->OnBackDraw = [this](QObject* sender, QPainter& canvas, QRect rect, bool) {
    const QRect back = SkinnedBarBackRect(sender, rect, FBackBitmap.get());
    if (!back.isEmpty()) plat::DrawBitmapStretched(canvas, back, FBackBitmap.get());
  };
  FBar->OnChange = [this](QObject* sender) { Fire(FOnScroll, sender); };
}

TQLScroller::~TQLScroller() = default;

void TQLScroller::SetHorizontal(bool value) {
  FHorizontal = value;
  // Only the direction changes here; the bar's sizes follow at the next Resize.
  FBar->Kind = value ? osbHorizontil : osbVertical;
}

void TQLScroller::SetTopBitmap(const TQLBitmap* bitmap) { CopyInto(FTopBitmap, bitmap); }
void TQLScroller::SetBottomBitmap(const TQLBitmap* bitmap) { CopyInto(FBottomBitmap, bitmap); }
void TQLScroller::SetBackBitmap(const TQLBitmap* bitmap) { CopyInto(FBackBitmap, bitmap); }
void TQLScroller::SetTrackBitmap(const TQLBitmap* bitmap) { CopyInto(FTrackBitmap, bitmap); }

// Replaces the panel's own handling, so no background is rendered. A horizontal bar with a 16 by
// 18 top picture gets a button length of 16 and a height of 18, then the panel's full width.
void TQLScroller::Resize() {
  auto has = [](const std::unique_ptr<TQLBitmap>& picture) { return picture && !picture->Empty(); };
  if (FHorizontal) {
    if (has(FTopBitmap)) {
      FBar->TButtonHeight = FTopBitmap->Width();
      FBar->resize(FBar->width(), FTopBitmap->Height());
    }
    if (has(FBottomBitmap)) FBar->BButtonHeight = FBottomBitmap->Width();
    // Without a thumb picture the length is 0, which leaves the whole stretch between the buttons
    // as travel, less one pixel.
    FBar->TrackHeight = has(FTrackBitmap) ? FTrackBitmap->Width() : 0;
    FBar->resize(width(), FBar->height());
  } else {
    if (has(FTopBitmap)) {
      FBar->TButtonHeight = FTopBitmap->Height();
      FBar->resize(FTopBitmap->Width(), FBar->height());
    }
    if (has(FBottomBitmap)) FBar->BButtonHeight = FBottomBitmap->Height();
    FBar->TrackHeight = has(FTrackBitmap) ? FTrackBitmap->Height() : 0;
    FBar->resize(FBar->width(), height());
  }
  // Fired last, so the handler sees the bar already laid out.
  Fire(OnResize, this);
}
