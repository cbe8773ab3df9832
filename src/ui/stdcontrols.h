#pragma once
// The plain controls the widgets derive from or hold: a panel with bevels, colour and
// caption, a paint box, a scroll box that moves its children, and a scroll bar with its
// own range and page size.

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QWidget>
#include <string>

#include "ui/controlbase.h"

// bvSpace takes the bevel's room without a light or shadow edge.
enum class TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };

// A panel: filled with its colour, framed by an outer bevel, a border and an inner bevel,
// its caption centred. Aligned children share what lies inside the frame.
class TPanel : public QWidget {
 public:
  explicit TPanel(QWidget* parent);

  TColor Color() const { return FColor; }
  void SetColor(TColor color);
  void SetBevelOuter(TBevelCut cut);
  void SetBevelInner(TBevelCut cut);
  void SetBevelWidth(int width);
  void SetBorderWidth(int width);
  TBevelCut BevelOuter() const { return FBevelOuter; }
  TBevelCut BevelInner() const { return FBevelInner; }
  int BevelWidth() const { return FBevelWidth; }
  int BorderWidth() const { return FBorderWidth; }
  void SetCaption(const std::string& caption);  // Windows-1252
  const std::string& Caption() const { return FCaption; }

  TNotifyEvent OnResize;

 protected:
  // The panel's own look: bevels, colour and caption.
  void PaintPanel(QPainter& painter);
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void UpdateInsets();

  TColor FColor = clBtnFace;
  TBevelCut FBevelOuter = TBevelCut::bvRaised;
  TBevelCut FBevelInner = TBevelCut::bvNone;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
  std::string FCaption;
};

// A memo of plain text lines. Without WantReturns, Return goes on to the window (to its
// default button) and Ctrl+Return starts a new line.
class TMemo : public QPlainTextEdit {
 public:
  explicit TMemo(QWidget* parent) : QPlainTextEdit(parent) {}
  bool WantReturns = true;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

// A bevel: a sunken or raised box, frame or line, or an empty spacer.
enum class TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum class TBevelStyle { bsLowered, bsRaised };
class TBevel : public QWidget {
 public:
  explicit TBevel(QWidget* parent) : QWidget(parent) {}
  TBevelShape Shape = TBevelShape::bsBox;
  TBevelStyle Style = TBevelStyle::bsLowered;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The bar between aligned controls that resizes the control before it when dragged.
class TSplitter : public QWidget {
 public:
  explicit TSplitter(QWidget* parent);
  bool Beveled = false;
  TColor Color = clBtnFace;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QWidget* Neighbour() const;
  QPoint FDragStart;
  int FStartSize = 0;
};

// A control that only paints, through its OnPaint event.
class TPaintBox : public QWidget {
 public:
  explicit TPaintBox(QWidget* parent) : QWidget(parent) {}
  std::function<void(TPaintBox* sender, QPainter& canvas)> OnPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// Holds content controls and moves them as a whole (ScrollBy); its own bars stay hidden,
// but it remembers a vertical scroll position as the place it was scrolled to.
class TScrollBox : public QWidget {
 public:
  explicit TScrollBox(QWidget* parent);
  void SetColor(TColor color);
  TColor Color() const { return FColor; }
  // Moves every child and the painted content by (dx, dy).
  void ScrollBy(int dx, int dy);
  int VertScrollPosition = 0;
  TNotifyEvent OnResize;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  TColor FColor = clWindow;
};

enum class TScrollBarKind { sbHorizontal, sbVertical };

// A standard scroll bar that keeps the range as the Parts count it: Position runs from
// Min to Max, and with a page size the last page starts at Max - PageSize + 1. OnChange
// fires when the position changes, by the user or by the program.
class TScrollBar : public QScrollBar {
 public:
  TScrollBar(QWidget* parent, TScrollBarKind kind);
  // The thickness of a standard bar.
  static constexpr int SystemThickness = 17;

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  int PageSize() const { return FPageSize; }
  void SetMin(int value);
  void SetMax(int value);
  void SetPosition(int value);
  void SetPageSize(int value);
  int SmallChange = 1;
  int LargeChange = 1;
  TNotifyEvent OnChange;

 private:
  void Apply();
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FPageSize = 0;
  bool FApplying = false;
};
