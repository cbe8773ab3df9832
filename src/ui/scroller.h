#pragma once
// The scroller of the layout: a panel holding one drawn scroll bar painted from four
// pictures (top or left button, bottom or right button, track background, thumb).

#include <memory>
#include <string>

#include "platform/qlbitmap.h"
#include "ui/panel.h"
#include "ui/scrollbar.h"

class TQLScroller : public TQLPanel {
 public:
  TQLScroller(QWidget* parent, bool transparent);
  ~TQLScroller() override;

  void SetHorizontal(bool value);
  void SetTopBitmap(const TQLBitmap* bitmap);
  void SetBottomBitmap(const TQLBitmap* bitmap);
  void SetBackBitmap(const TQLBitmap* bitmap);
  void SetTrackBitmap(const TQLBitmap* bitmap);

  TNotifyEvent FOnScroll;
  std::string FTarget;
  bool FHorizontal = false;
  TDrwScrllBar* FBar = nullptr;
  std::unique_ptr<TQLBitmap> FTopBitmap, FBottomBitmap, FBackBitmap, FTrackBitmap;

 protected:
  void Resize() override;
};

// Drawing of a picture-skinned bar's parts, shared by the scroller and the scroll pane.
// The thumb shows only when the bar's Max exceeds 1; the track picture is stretched along
// the bar with its own thickness. A missing picture draws nothing.
void DrawSkinnedBarButton(QPainter& canvas, QRect rect, const TQLBitmap* picture);
void DrawSkinnedBarThumb(QObject* sender, QPainter& canvas, QRect rect, const TQLBitmap* picture);
// Cuts the rectangle's thickness to the picture's (height along a horizontal bar, width
// along a vertical one).
QRect SkinnedBarBackRect(QObject* sender, QRect rect, const TQLBitmap* picture);
