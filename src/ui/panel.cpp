/*
 * Draws a panel from a skin picture and shapes its mask to match. FSkin keeps the picture at its
 * own size, while FRendered holds the version made for the present panel size. A new background
 * and a size change both go through Resize, which renders and then updates the mask; painting only
 * uses FRendered. The mask can follow the key colour or the child widgets, and child events keep
 * it current.
 */
#include "ui/panel.h"

#include <QBitmap>
#include <QChildEvent>
#include <QPainter>
#include <QRegion>

#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"
#include "platform/skindraw_qt.h"

// The constructor adds one and the destructor takes nothing off, so this is a running total, not
// the number of living panels.
int32_t PanelCount = 0;

namespace {

// Dropping alpha leaves just the three colour bytes to compare with the key colour.
QImage To24Bits(const QImage& image) { return image.convertToFormat(QImage::Format_RGB888); }

// The colour a bitmap keys out: its own when it is transparent, else its bottom-left
// pixel, as the platform's bitmaps take it.
uint32_t KeyColor(const TQLBitmap& bitmap) {
  // An empty bitmap has no pixel to read, so its stored colour is used.
  if (bitmap.Transparent || bitmap.Empty()) return bitmap.TransparentColor & 0xFFFFFFu;
  return bitmap.Pixel(0, bitmap.Height() - 1);
}

}  // namespace

TQLPanel::TQLPanel(QWidget* parent, bool transparent) : TPanel(parent), FTransparent(transparent) { ++PanelCount; }

TQLPanel::~TQLPanel() = default;

// Null keeps the skin set before, or an empty one on the first call, and renders again.
void TQLPanel::SetBackground(const TQLBitmap* bitmap) {
  if (!FSkin) FSkin = std::make_unique<TQLBitmap>();
  if (bitmap) {
    FSkin->Private().image = bitmap->Private().image;
    FSkin->Transparent = bitmap->Transparent;
    FSkin->TransparentColor = bitmap->TransparentColor;
  }
  FSkin->Private().image = To24Bits(FSkin->Private().image);
  FRendered = CopyBitmap(*FSkin);
  FSkinWidth = FSkin->Width();
  FSkinHeight = FSkin->Height();
  FCornerWidth = plat::HalfRoundedEven(FSkinWidth);
  FCornerHeight = plat::HalfRoundedEven(FSkinHeight);
  FRendered->Private().image = To24Bits(FRendered->Private().image);
  Resize();
}

void TQLPanel::RenderBackground() {
  const int w = width();
  const int h = height();
  // Stretching goes before tiling, and tiling before drawing once at the top left. Edge stretching
  // needs both flags off and FEdgeStretch on.
  if (FStretch || FTile || !FEdgeStretch) {
    if (FSkin && !FSkin->Empty() && w > 0 && h > 0) {
      auto rendered = std::make_unique<TQLBitmap>();
      // The copy grows to the panel's size; what the skin does not cover is white.
      QImage image(w, h, QImage::Format_RGB888);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        // Transparency is off while drawing so that key-coloured pixels land in the copy, where
        // the mask looks for them. It is restored before KeyColor reads it.
        const bool wasTransparent = FSkin->Transparent;
        FSkin->Transparent = false;
        if (FStretch)
          plat::DrawBitmapStretched(painter, QRect(0, 0, w, h), FSkin.get());
        else if (FTile)
          plat::TileGraphic(painter, FSkin.get());
        else
          painter.drawImage(0, 0, FSkin->Private().image);
        FSkin->Transparent = wasTransparent;
      }
      rendered->Private().image = To24Bits(image);
      // Taken from the skin, because the copy's bottom-left pixel may be white filling.
      rendered->TransparentColor = KeyColor(*FSkin);
      rendered->Transparent = FSkin->Transparent;
      FRendered = std::move(rendered);
    }
  } else if (FSkin && FSkinWidth > 10 && FCornerWidth > 10 && FRendered) {
    QImage image = plat::EdgeStretchImage(FSkin->Private().image, w, h, FCornerWidth, FCornerHeight);
    // A null result leaves the earlier rendering in place.
    if (!image.isNull()) {
      FRendered->Private().image = To24Bits(image);
      if (FSkin->Transparent) {
        FRendered->TransparentColor = KeyColor(*FSkin);
        FRendered->Transparent = true;
      }
    }
  }
  // Must follow the rendering, since the mask is read from FRendered's pixels.
  UpdateMask();
  update();
  if (isVisible()) repaint();
}

// Only a key-coloured pixel inside the picture lets the mouse through; points beyond the picture
// belong to the panel.
int TQLPanel::WMNCHitTest(QPoint position) const {
  if (!FTransparent || !FRendered || !rect().contains(position)) return HTCLIENT;
  const QImage& image = FRendered->Private().image;
  if (!image.rect().contains(position)) return HTCLIENT;
  const uint32_t pixel = image.pixel(position) & 0xFFFFFFu;
  return pixel == KeyColor(*FRendered) ? HTTRANSPARENT : HTCLIENT;
}

void TQLPanel::Repaint() {
  // The window system composes the parent behind a transparent panel itself, so hiding
  // and showing it again is not needed.
  repaint();
}

void TQLPanel::Resize() {
  // Fired before rendering, so a size or drawing mode changed by the handler is used at once.
  Fire(OnResize, this);
  RenderBackground();
  if (!isVisible()) return;
  if (!FTransparent || FSkin) update();
  if (FRegionFromChildren)
    UpdateMask();
  else if (FSkin)
    update();
}

void TQLPanel::resizeEvent(QResizeEvent*) {
  // A handler that resizes the panel comes back here and is turned away; the outer call reads the
  // final size when it renders.
  if (FInResize) return;
  FInResize = true;
  GuardedHandler(ControlName(this), [this] { Resize(); });
  FInResize = false;
}

void TQLPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The plain panel face is drawn only when there is neither a picture nor transparency.
  if (!FTransparent && !FRendered) PaintPanel(painter);
  if (FRendered) plat::DrawBitmapStretched(painter, FRendered->Private().image.rect(), FRendered.get());
  if (FBlackFrame) {
    painter.save();
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    painter.restore();
  }
}

void TQLPanel::childEvent(QChildEvent* event) {
  TPanel::childEvent(event);
  if (!event->child()->isWidgetType()) return;
  // The filter lets the panel see its children move, resize, show and hide, which may change the
  // mask.
  if (event->added()) event->child()->installEventFilter(this);
  if (FRegionFromChildren || (FTransparent && FRendered)) UpdateMask();
}

bool TQLPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched->parent() == this && (FRegionFromChildren || (FTransparent && FRendered))) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::ShowToParent:
      case QEvent::HideToParent: UpdateMask(); break;
      default: break;
    }
  }
  // The event is passed on, so watching does not take it from the child.
  return TPanel::eventFilter(watched, event);
}

void TQLPanel::UpdateMask() {
  QRegion children;
  for (QObject* object : this->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    // Child windows are left out because their geometry is in screen coordinates, not the panel's.
    if (child && !child->isWindow()) children += child->geometry();
  }
  if (FRegionFromChildren) {
    setMask(children);
    return;
  }
  if (FTransparent && FRendered && !FRendered->Empty()) {
    const QImage& image = FRendered->Private().image;
    // RGB32 pixels carry 0xFF in the top byte, so the key needs it too: 0x00FF00 is searched as
    // 0xFF00FF00.
    const uint32_t key = 0xFF000000u | KeyColor(*FRendered);
    QImage keyed = image.convertToFormat(QImage::Format_RGB32);
    // Pixels of the key colour fall through; everything else, and the area the picture
    // does not cover, takes the mouse.
    QRegion opaque(rect());
    opaque -= QRegion(QBitmap::fromImage(keyed.createMaskFromColor(key, Qt::MaskOutColor)));
    // Children are added back, so one that lies over a key-coloured area is not cut away.
    setMask(opaque + children);
    return;
  }
  // Removes a mask left from an earlier mode.
  clearMask();
}
