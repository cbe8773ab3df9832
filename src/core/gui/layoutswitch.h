#pragma once
// The windows of a layout switch: the layout menu and the cover window TFLayoutChange,
// which shows a picture of the screen while the main window tears down and rebuilds its
// interface.

#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <string>

#include "core/layoutswitch.h"

// The layout menu: radio items (one checked at a time), each with its layout file name
// as status tip.
class TPopupMenu : public QMenu {
 public:
  using QMenu::QMenu;
};

// Checks the first item whose file name is the layout file, with or without its
// extension, ignoring case; no item is checked when none is.
void CheckLayoutMenuItem(TPopupMenu& menu, const std::string& layoutFile);
// The layout file name of an item (its hint), Windows-1252.
std::string LayoutMenuItemHint(const QAction& item);

class TFLayoutChange : public QWidget {
 public:
  TFLayoutChange();
  ~TFLayoutChange() override;

  QFrame* bMain = nullptr;
  QLabel* Image1 = nullptr;

  // A click on the picture closes the window; it frees itself.
  void Image1Click();
};

// The one cover window, or nullptr; cleared when the window goes.
extern QPointer<TFLayoutChange> LayoutChangeWindow;
// For the shell once the new layout is up.
void FreeLayoutChangeWindow();

// Installed by the program with SetLayoutWindows.
class TLayoutWindows : public ILayoutWindows {
 public:
  TLayoutWindows() = default;
  // Puts back no windows when this one is installed.
  ~TLayoutWindows() override;

  // The window whose picture the capture takes: only the program's own window is
  // pictured, never what other programs show.
  void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

  TOwned<TPopupMenu> CreateLayoutMenu(const std::vector<TLayoutMenuEntry>& entries,
                                      std::function<std::string(const std::string& hint)> onClick) override;
  std::unique_ptr<TQLBitmap> CaptureScreen() override;
  bool CoverWindowExists() const override;
  void CreateCoverWindow(const TQLBitmap* capture) override;

 private:
  QPointer<QWidget> FMainWindow;
  // Where the pictured window stood on the screen: the cover goes there.
  QPoint FCaptureOrigin;
};
