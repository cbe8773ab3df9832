#pragma once
// The layout's popup windows by name, in registration order, and the split pane a message
// box shows its text in.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/domnode.h"

class TPopupWindowList {
 public:
  // The name upper-cased and trimmed, "POPUP" for an empty one; a name already taken gets
  // the current number of windows appended.
  void Register(QWidget* window, const std::string& name);
  // Null only when none is registered: an unknown name gives the first window, "FOOTNOTE"
  // falls back on "POPUP" first.
  QWidget* Find(const std::string& name) const;
  // The first window that is showing.
  QWidget* Active() const;
  int Count() const { return static_cast<int>(windows_.size()); }
  // Whether the window is one of the layout's popup windows.
  bool Holds(const QWidget* window) const {
    for (const auto& [name, popup] : windows_)
      if (window && popup.data() == window) return true;
    return false;
  }
  const std::vector<std::pair<std::string, QPointer<QWidget>>>& Windows() const { return windows_; }
  void Clear() { windows_.clear(); }

 private:
  QWidget* Named(const std::string& upperName) const;
  std::vector<std::pair<std::string, QPointer<QWidget>>> windows_;
};

// The window's first split pane, or null. A click on the pane closes the window
// (cancelled); a popup window follows the pane's size while the pane is not aligned.
QWidget* AttachPopupSplitPane(QWidget* window);

class TTools;

// A window the layout names (message boxes, option dialogs, picture and footnote popups):
// centred on the work area unless the layout placed it, sized to its split pane, closed by
// Esc, Return clicks its default button.
class TFPopupWindow : public QDialog {
 public:
  // tools: the options the show reads (may be null); debug: the main window's diagnostic
  // command for Ctrl+Alt+F1.
  TFPopupWindow(QWidget* owner, const TTools* tools, std::function<void(QObject*)> debug);

  void FormResize();
  void FitPopupWindowToPane(QObject* sender);
  // True when the key was consumed.
  bool FormKeyUp(int key, Qt::KeyboardModifiers shift);
  void reject() override;

  QPointer<QWidget> FSplitPane;
  bool FNeedsRealise = true;
  bool FMarginsMeasured = false;
  int32_t FHeightMargin = 0;
  int32_t FWidthMargin = 0;
  // The layout gave LEFT or TOP: that coordinate is kept.
  bool LeftGiven() const { return property("qlLeftGiven").toBool(); }
  bool TopGiven() const { return property("qlTopGiven").toBool(); }

  // The picture the window shows alone and the browser it comes from, set by the picture
  // popup; copy and export take it while the window shows. Closing the window forgets it.
  void SetPicture(QWidget* browser, const tQLXDomNode* node);
  tQLXDomNode* Picture() const { return FPicture.get(); }
  QWidget* PictureBrowser() const { return FPictureBrowser; }
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QRect WorkArea() const;
  void Centre(bool horizontally, bool vertically);
  const TTools* tools_;
  std::function<void(QObject*)> debug_;
  std::unique_ptr<tQLXDomNode> FPicture;
  QPointer<QWidget> FPictureBrowser;
};

// The show events of a popup window's controls: note panes, edits, check boxes, combo boxes,
// search boxes and labels fire theirs; marks panes rebuild, search-results panes empty
// themselves when the option CLEARSEARCHTOCPOPUP is "1".
void FirePopupShowEvents(QObject* component, const TTools* tools);
