#pragma once
// The program's own title bar for a window without the system's caption: icon, caption,
// minimise, maximise and close buttons; dragging it moves the window, a double click
// maximises or restores it, and a right click shows the layout menu.

#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <functional>
#include <string>

#include "ui/imagebutton.h"
#include "ui/panel.h"

class QMenu;
class TQLBitmap;
class TQLLanguage;

class TQLTitleBar : public TQLPanel {
 public:
  // The work area of the screen the window is on; tests give their own.
  using TWorkArea = std::function<QRect(const QWidget* window)>;

  // language and layoutMenu may be null (German hints; no context menu).
  TQLTitleBar(QWidget* parent, bool transparent, const TQLLanguage* language, QMenu* layoutMenu);

  void SetMinimizeImage(const TQLBitmap* bitmap);
  void SetMaximizeImage(const TQLBitmap* bitmap);
  void SetCloseImage(const TQLBitmap* bitmap);
  void SetImageCount(int count);
  void SetIcon(const TQLBitmap* bitmap);
  // The caption label, made by the layout when it gives a caption.
  void SetCaptionLabel(QLabel* label);
  void StartDrag(QPoint globalPosition);
  void TitleDblClick();
  void ToggleMaximize();

  TQLButton* FMinimizeButton = nullptr;
  TQLButton* FMaximizeButton = nullptr;
  TQLButton* FCloseButton = nullptr;
  int32_t FImageCount = 0;
  QPointer<QLabel> FCaptionLabel;
  QPointer<QLabel> FIcon;
  int32_t FLeftMargin = 0;
  int32_t FRightMargin = 0;
  TWorkArea WorkArea;

 protected:
  void Resize() override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TQLButton* MakeButton(TQLButton*& slot, const TQLBitmap* bitmap, const char* key, const char* text,
                        std::function<void()> action);
  void ShowLayoutMenu(QPoint globalPosition);

  const TQLLanguage* language_;
  QPointer<QMenu> layoutMenu_;
  // Where a drag the window system does not take began, relative to the window.
  bool dragging_ = false;
  QPoint dragOffset_;
  // A window without the system's caption that filled the work area: where it stood before,
  // and the place it filled (the window system does not keep it maximised for us).
  QRect normalPlace_, filledPlace_;
};
