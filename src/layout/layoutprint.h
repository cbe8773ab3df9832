#pragma once
// What the print panes are told by the layout: the select group's choices, the preview
// pane's tool bar, the preview buttons' pictures, and after the build the preview pane's
// bar, page label and print range. The print panes implement these interfaces.

#include <QWidget>
#include <string>

class TQLBitmap;

class ILayoutPrintSelectGroup {
 public:
  virtual ~ILayoutPrintSelectGroup() = default;
  // ITEMS and VALUES, "^"-separated.
  virtual void SetChoiceTexts(const std::string& items, const std::string& values) = 0;
  // SHOWSUM: the count beside each choice.
  virtual void SetShowCounts(bool on) = 0;
  virtual void BuildChoices() = 0;
  // The counts beside the choices again, after the print marks or the selection changed.
  virtual void UpdateCounts() = 0;
};

class ILayoutPrintPreviewButtons {
 public:
  virtual ~ILayoutPrintPreviewButtons() = default;
  // 0 FIRST, 1 PREV, 2 PPREV, 3 NNEXT, 4 NEXT, 5 LAST.
  virtual void SetButtonImage(int index, const TQLBitmap* bitmap) = 0;
  virtual void SetButtonImageCount(int count) = 0;
};

class ILayoutPrintPreview {
 public:
  virtual ~ILayoutPrintPreview() = default;
  virtual void SetToolsVisible(bool on) = 0;
  // VSCROLL and HSCROLL.
  virtual void SetScrollBars(bool vertical, bool horizontal) = 0;
  // The wiring after the build: the bar, the page label and the print range panel.
  virtual void WireLayoutControls(QWidget* buttons, QWidget* pageLabel, QWidget* printRange) = 0;
};

// The print preview window's pane; null when it holds none.
class ILayoutPrintPreviewWindow {
 public:
  virtual ~ILayoutPrintPreviewWindow() = default;
  virtual ILayoutPrintPreview* LayoutPrintPreview() const = 0;
};
