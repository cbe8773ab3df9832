#pragma once
// The mark strip beside a document pane: the page's marks as bars in columns, 4 pixels
// wide and grey while the mouse is away, 20 pixels wide with blue bars while it is over
// the strip, narrowing again a second after it left; a click on a bar fires its event.

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/controlbase.h"
#include "ui/scrollpane.h"
#include "ui/stdcontrols.h"

class TQLVMarkToolbar;

struct TQLVMarkItem {
  using TClickEvent = std::function<void(TQLVMarkToolbar* strip, TQLVMarkItem* item)>;
  TClickEvent OnClick;
  TQLVMarkToolbar* Strip = nullptr;
  std::string Text;
  // Content pixels.
  int32_t Top = 0;
  int32_t Bottom = 0;
  void* Data = nullptr;  // not owned
  std::string Key;
  int32_t Column = 0;
};

class TQLVMarkToolbar : public TPanel, public IScrollPaneMarkStrip {
 public:
  static constexpr int kCollapseMs = 1000;

  explicit TQLVMarkToolbar(QWidget* owner);
  ~TQLVMarkToolbar() override;

  // A bar in the column from top to bottom (content pixels); the strip owns it.
  TQLVMarkItem* AddMark(int32_t column, int32_t top, int32_t bottom);
  // Every bar goes; the columns stay.
  void ClearMarks();
  // content y = strip y + offset.
  void SetScrollOffset(int32_t value) override;
  int32_t ScrollOffset() const { return FScrollOffset; }
  bool Expanded() const { return FExpanded; }
  const std::vector<std::vector<std::unique_ptr<TQLVMarkItem>>>& Columns() const { return FColumns; }
  QTimer* CollapseTimer() const { return FTimer; }

  // The mouse comes, stays and goes (the event handlers call these).
  void MouseEnter();
  void MouseLeave();
  void Collapse();
  void ClickMark(int32_t x, int32_t y);

  int32_t FExpandedWidth = 20;
  int32_t FCollapsedWidth = 4;
  TColor FCollapsedColor = clWhite;
  TColor FExpandedColor = clSilver;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int32_t FScrollOffset = 0;
  bool FExpanded = false;
  QTimer* FTimer;
  std::vector<std::vector<std::unique_ptr<TQLVMarkItem>>> FColumns;
};
