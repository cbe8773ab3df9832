#pragma once
// The button of every layout: one frame of a strip of frame pictures by its state
// (normal, disabled, pressed, down, hover), or a centred caption in a grey frame; a click
// runs the group handler and the bound command, swaps the toggle partner and hands the
// modal result to the form. It can carry a drop-down menu.

#include <QFont>
#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/qlbitmap.h"
#include "ui/controlbase.h"

class TQLButton : public QWidget {
 public:
  explicit TQLButton(QWidget* owner);
  ~TQLButton() override;

  // Frame numbers of the strip.
  static constexpr int FrameNormal = 0;
  static constexpr int FrameDisabled = 1;
  static constexpr int FramePressed = 2;
  static constexpr int FrameDown = 3;
  static constexpr int FrameHover = 4;

  void SetImage(const TQLBitmap* bitmap);
  void SetImageCount(int count);
  void SetCaption(const std::string& caption);  // Windows-1252
  void AdjustSize();
  void SetDown(bool value);
  void SetButtonEnabled(bool value);
  void SetHover(bool value);
  void DoClick();
  void UpdateImage();

  const std::string& Caption() const { return FCaption; }
  int ImageCount() const { return FImageCount; }
  bool Pressed() const { return FPressed; }
  bool Hover() const { return FHover; }
  bool ButtonEnabled() const { return FEnabled; }
  bool Down() const { return FDown; }
  bool HasStrip() const { return FStrip != nullptr; }
  // The picture the button shows now.
  const QImage& Picture() const { return FPicture; }

  QFont FCaptionFont;
  // The caption font's colour: the owning panel's font colour, or the layout's FONTCOLOR.
  TColor FCaptionColor = clBtnText;
  TColor Color = clBtnFace;
  int32_t FGroup = 0;
  bool FActive = false;
  bool FDefault = false;
  int32_t FModalKind = mrNone;
  QPointer<QWidget> FTogglePartner;
  std::string FTogglePartnerName;
  std::unique_ptr<QMenu> FDropDownMenu;
  bool FDropOnHover = false;
  uint32_t FTransparentColor = 0;
  TNotifyEvent OnClickAction;
  TNotifyEvent OnGroupClick;
  TPopupMenuRunner PopupRunner;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // Opens the drop-down menu at the button's lower left; false without items.
  bool PopDropDown();

  std::string FCaption;
  std::unique_ptr<TQLBitmap> FStrip;
  int32_t FStripWidth = 0;
  int32_t FStripHeight = 0;
  int32_t FImageCount = 1;
  bool FPressed = false;
  bool FHover = false;
  bool FEnabled = true;
  bool FDown = false;
  bool FTransparent = false;
  QImage FPicture;
};
