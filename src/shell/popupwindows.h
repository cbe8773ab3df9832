#pragma once
// The layout's popup windows by name, in registration order, and the split pane a message
// box shows its text in.

#include <QPointer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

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
  const std::vector<std::pair<std::string, QPointer<QWidget>>>& Windows() const { return windows_; }
  void Clear() { windows_.clear(); }

 private:
  QWidget* Named(const std::string& upperName) const;
  std::vector<std::pair<std::string, QPointer<QWidget>>> windows_;
};

// The window's first split pane, or null. The window then takes the pane's size, centred
// on the work area, and closes (cancelled) on a click on the pane.
QWidget* AttachPopupSplitPane(QWidget* window);
