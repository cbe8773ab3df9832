#pragma once
// A scroll bar that draws itself, with the standard look or through four drawing events
// its owner paints pictures in; its own range, arrow auto-repeat, thumb drag and keys.

#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>

#include "ui/controlbase.h"

// Sets a drawn scroll bar's position from lParam when posted to it.
inline constexpr uint32_t WM_SCROLLBAR_SETPOS = WM_USER + 1000;
// The dialog code the bar answers: it wants the arrow keys.
inline constexpr int DLGC_WANTARROWS = 1;

enum TOSBKind { osbVertical, osbHorizontil };
enum TOSBDrawStyle { osbStandard, osbOwnerDraw };
// Draws one part of an owner-drawn bar on its canvas; state is true for the normal look,
// false for the pressed look.
using TOSBEvent = std::function<void(QObject* sender, QPainter& canvas, QRect rect, bool state)>;
using TTimerRange = uint16_t;

class TDrwScrllBar : public QWidget {
 public:
  explicit TDrwScrllBar(QWidget* parent);
  ~TDrwScrllBar() override;

  bool AutoRepeat = true;
  TTimerRange InitialDelay = 400;
  TTimerRange AutoDelay = 50;
  TOSBDrawStyle DrawStyle = osbStandard;
  bool Ctrl3D = true;
  TOSBKind Kind = osbVertical;
  int32_t TButtonHeight = 18;
  int32_t BButtonHeight = 18;
  int32_t Max = 100;
  int32_t Min = 1;
  int32_t TrackHeight = 18;
  int32_t SmallChange = 1;
  int32_t MinTrackSize = 30;
  int32_t LargeChange = 4;
  TColor Color = clBtnFace;
  TNotifyEvent OnChange;
  TOSBEvent OnTopDraw, OnBackDraw, OnTrackDraw, OnBottomDraw;

  int32_t Position() const { return FPosition; }
  uint16_t ClickCount() const { return FClickCount; }
  bool AutoSizeTrack() const { return FAutoSizeTrack; }
  void SetPosition(int32_t value);
  // On: the thumb takes the travel the range leaves, never less than MinTrackSize.
  void SetAutoSizeTrack(bool value);
  virtual void Change();

  // Geometry, in the bar's pixels.
  int32_t GetTravel() const;
  QRect GetTrackRect() const;
  QRect TopButtonRect() const;
  QRect BottomButtonRect() const;
  QRect BackRect() const;

  // Whether the point hits an arrow button; steps, pages or grabs the thumb.
  bool ClickAt(int x, int y);
  // One tick of the auto-repeat timer.
  void RepeatTimer();
  // The repeat timer while a held button repeats, else null.
  QTimer* RepeatTimerObject() const { return FRepeatTimer.get(); }
  bool Pressed() const { return FPressed; }
  // The keys the bar asks of a dialog (its strong focus brings them to keyPressEvent).
  int WMGetDlgCode() const { return DLGC_WANTARROWS; }

 protected:
  void paint(QPainter& canvas);
  void DoTopDraw(QPainter& canvas, QRect rect, bool state);
  void DoBackDraw(QPainter& canvas, QRect rect, bool state);
  void DoTrackDraw(QPainter& canvas, QRect rect, bool state);
  void DoBottomDraw(QPainter& canvas, QRect rect, bool state);

  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int Length() const { return Kind == osbHorizontil ? width() : height(); }
  int Inset() const { return Ctrl3D ? 1 : 0; }
  void UpdateTrackSize();
  void StopRepeat();

  int32_t FPosition = 50;
  uint16_t FClickCount = 0;
  bool FAutoSizeTrack = false;
  bool FPressed = false;
  bool FCaptured = false;
  int32_t FGrabOffset = 0;
  QPoint FRepeatPoint;
  std::unique_ptr<QTimer> FRepeatTimer;
  // The pressed look a button was last given; a paint while the bar is held keeps it.
  bool FTopPressedLook = false;
  bool FBottomPressedLook = false;
};
