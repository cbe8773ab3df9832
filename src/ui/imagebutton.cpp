/*
 * Turns mouse events and state setters into a picture and a click. The setters and mouse handlers
 * change the state flags and call UpdateImage, which picks or draws FPicture; paintEvent then only
 * puts that picture on the screen. A release runs DoClick, whose handlers may destroy the button,
 * so a QPointer is checked before members are used again.
 */
#include "ui/imagebutton.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"
#include "ui/buttonbar.h"
#include "ui/stdcontrols.h"

TQLButton::TQLButton(QWidget* owner) : QWidget(owner) {
  setFocusPolicy(Qt::NoFocus);
  // Without tracking, moves arrive only while a mouse button is held, and the hover frame would
  // not appear.
  setMouseTracking(true);
  if (owner) FCaptionFont = owner->font();
  if (dynamic_cast<TPanel*>(owner)) FCaptionColor = QColorToColor(owner->palette().color(QPalette::WindowText));
  // A side of 0 counts as not yet sized: UpdateImage fits only such sides to the caption.
  resize(0, 0);
}

TQLButton::~TQLButton() = default;

// Neither resizes nor redraws, so SetImageCount or AdjustSize has to follow. Null drops the strip
// but leaves the present picture.
void TQLButton::SetImage(const TQLBitmap* bitmap) {
  FTransparent = bitmap && bitmap->Transparent;
  FStrip.reset();
  if (!bitmap) return;
  FTransparentColor = bitmap->TransparentColor;
  FStrip = CopyBitmap(*bitmap);
  FStripWidth = bitmap->Width();
  FStripHeight = bitmap->Height();
}

void TQLButton::SetImageCount(int count) {
  FImageCount = count;
  if (count > 0) AdjustSize();
}

void TQLButton::SetCaption(const std::string& caption) {
  FCaption = caption;
  if (!caption.empty()) AdjustSize();
}

// Going to 0 first makes UpdateImage measure a caption afresh. With a strip the size is one frame:
// 100 pixels and 5 frames give a width of 20.
void TQLButton::AdjustSize() {
  resize(0, 0);
  if (FStrip && FImageCount > 0) resize(FStripWidth / FImageCount, FStripHeight);
  UpdateImage();
}

void TQLButton::SetDown(bool value) {
  if (FDown == value) return;
  FDown = value;
  UpdateImage();
  repaint();
}

void TQLButton::SetButtonEnabled(bool value) {
  if (FEnabled == value) return;
  FEnabled = value;
  UpdateImage();
  repaint();
}

void TQLButton::SetHover(bool value) {
  if (FHover == value) return;
  FHover = value;
  UpdateImage();
  if (isVisible()) repaint();
}

// A strip takes precedence over a caption. Among the states, disabled comes first, then down,
// pressed, hover and normal.
void TQLButton::UpdateImage() {
  GuardedHandler("TQLButton (" + ControlName(this) + ")", [&] {
    if (FStrip) {
      const int frameCount = FImageCount > 0 ? FImageCount : 1;
      const int frameWidth = FStripWidth / frameCount;
      if (FTransparent) FTransparentColor = FStrip->TransparentColor;
      // A frame of -1 keeps the picture shown so far.
      int frame = -1;
      if (FEnabled) {
        setCursor(Qt::PointingHandCursor);
        if (FDown)
          frame = FrameDown;
        else if (FPressed)
          frame = FramePressed;
        else if (FHover)
          frame = FImageCount > FrameHover ? FrameHover : -1;  // the last frame stays
        else
          frame = FrameNormal;
      } else {
        unsetCursor();
        frame = FrameDisabled;
      }
      // A strip too short for the state also keeps the last picture: with 3 frames, FrameDown (3)
      // fails the test 3 > 3.
      if (frame >= 0 && FImageCount > frame) {
        // Frames lie side by side, so frame 3 of a strip with 20-pixel frames starts at x = 60.
        FPicture = FStrip->Private().image.copy(frame * frameWidth, 0, frameWidth, FStripHeight);
      }
    } else if (!FCaption.empty()) {
      const QString caption = plat::ToQString(FCaption);
      const QFontMetrics metrics(FCaptionFont);
      const int w = metrics.horizontalAdvance(caption);
      const int h = metrics.height();
      // Only a side that is still 0 is fitted, with 2 pixels of margin on either side of the text;
      // a size set from outside stays.
      if (width() == 0 || height() == 0) resize(width() == 0 ? w + 4 : width(), height() == 0 ? h + 4 : height());
      QImage picture(size(), QImage::Format_RGB888);
      picture.fill(ColorToQColor(Color));
      QPainter painter(&picture);
      painter.setFont(FCaptionFont);
      painter.setPen(ColorToQColor(FCaptionColor));
      painter.drawText(QRect((width() - w) / 2, (height() - h) / 2, w, h), Qt::AlignLeft | Qt::AlignTop, caption);
      painter.setPen(QColor(0x80, 0x80, 0x80));
      painter.drawRect(0, 0, width() - 1, height() - 1);
      painter.end();
      FPicture = picture;
    }
    update();
  });
}

void TQLButton::paintEvent(QPaintEvent*) {
  if (FPicture.isNull()) return;
  QPainter painter(this);
  TQLBitmap shown;
  shown.Private().image = FPicture;
  shown.Transparent = FTransparent;
  shown.TransparentColor = FTransparentColor;
  // The target is the picture's own rectangle, so a larger widget does not stretch its frame.
  plat::DrawBitmapStretched(painter, FPicture.rect(), &shown);
}

bool TQLButton::PopDropDown() {
  if (!FDropDownMenu || FDropDownMenu->actions().isEmpty()) return false;
  RunPopupMenu(PopupRunner, FDropDownMenu.get(), mapToGlobal(QPoint(0, height())));
  // The pressed state ends here, so the button does not depend on a release event of its own after
  // the menu ran.
  FPressed = false;
  UpdateImage();
  repaint();
  return true;
}

void TQLButton::mousePressEvent(QMouseEvent*) {
  GuardedHandler("TQLButton (" + ControlName(this) + ")", [&] {
    FActive = true;
    FHover = false;
    if (FEnabled) {
      FPressed = true;
      UpdateImage();
      // Painted at once, so the pressed frame shows before the menu opens.
      repaint();
      PopDropDown();
    } else {
      FPressed = false;
      UpdateImage();
    }
  });
}

void TQLButton::mouseReleaseEvent(QMouseEvent*) {
  GuardedHandler("TQLButton (" + ControlName(this) + ")", [&] {
    FActive = true;
    FHover = false;
    if (FEnabled) {
      FPressed = false;
      // Cleared before the command runs, so a handler that calls SetDown(true) has the last word.
      FDown = false;
      UpdateImage();
      repaint();
      // The command may free the button (a layout switch).
      QPointer<TQLButton> self(this);
      DoClick();
      if (!self) return;
      UpdateImage();
    }
    repaint();
  });
}

void TQLButton::mouseMoveEvent(QMouseEvent*) {
  GuardedHandler("TQLButton (" + ControlName(this) + ")", [&] {
    FActive = true;
    // Hovering needs the fifth frame, FrameHover.
    if (!FEnabled || FImageCount < 5) return;
    if (auto* bar = dynamic_cast<TQLButtonBar*>(parentWidget())) {
      for (QObject* object : bar->children()) {
        auto* other = dynamic_cast<TQLButton*>(object);
        if (other && other != this) other->SetHover(false);
      }
    }
    // Later moves over the same button stop here, so the drop-down menu is not opened again for
    // each of them.
    if (!FHover) {
      FHover = true;
      UpdateImage();
      repaint();
      if (FDropOnHover) PopDropDown();
    }
  });
}

void TQLButton::leaveEvent(QEvent*) {
  GuardedHandler("TQLButton (" + ControlName(this) + ")", [&] {
    if (!FEnabled || isHidden()) return;
    FHover = false;
    UpdateImage();
    repaint();
  });
}

// The order is fixed: group handler, command, toggle partner, modal result. Modal kinds other than
// OK, Cancel and No are not passed on.
void TQLButton::DoClick() {
  // The handlers may free the button (a layout switch): keep a guard on it.
  QPointer<TQLButton> self(this);
  Fire(OnGroupClick, this);
  if (!self) return;
  Fire(OnClickAction, this);
  if (!self) return;
  if (FTogglePartner) {
    FTogglePartner->show();
    hide();
  }
  if (FModalKind == mrOk || FModalKind == mrCancel || FModalKind == mrNo) SetEnclosingModalResult(this, FModalKind);
}
