#pragma once
// A pane that shows content larger than itself: an inner scroll box holds the content,
// beside it two bars of the pane's own, standard or drawn from eight pictures; the owner
// tells the content's extent, the pane shows a bar only when the content overflows.

#include <QPointer>
#include <memory>
#include <utility>
#include <vector>

#include "platform/qlbitmap.h"
#include "ui/panel.h"
#include "ui/scrollbar.h"

// What a table panel laid out in a pane's box offers the pane: the content top it was laid
// out at, and the first go at the mouse wheel.
class IScrollPaneTablePanel {
 public:
  virtual ~IScrollPaneTablePanel() = default;
  virtual int32_t LaidOutTop() const = 0;
  // True when the panel used the wheel itself.
  virtual bool WheelScroll(Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos) = 0;
};

// The mark strip beside a pane, kept in step with its vertical position.
class IScrollPaneMarkStrip {
 public:
  virtual ~IScrollPaneMarkStrip() = default;
  virtual void SetScrollOffset(int32_t offset) = 0;
};

// The register pane: its lists start at the top again after every change, so a scroll
// pane inside it puts its bars back to 0 with every new extent.
class IRegisterPane {
 public:
  virtual ~IRegisterPane() = default;
};

struct TPaneEmbeddedControl {
  QPointer<QWidget> Control;
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;  // content coordinates
};

class TQLScrollPane : public TQLPanel {
 public:
  TQLScrollPane(QWidget* parent, bool transparent);
  ~TQLScrollPane() override;

  void BuildScrollBars();
  void SetHSBBack(const TQLBitmap* bitmap);
  void SetHSBBottom(const TQLBitmap* bitmap);
  void SetHSBTop(const TQLBitmap* bitmap);
  void SetHSBTrack(const TQLBitmap* bitmap);
  void SetVSBBack(const TQLBitmap* bitmap);
  void SetVSBBottom(const TQLBitmap* bitmap);
  void SetVSBTop(const TQLBitmap* bitmap);
  void SetVSBTrack(const TQLBitmap* bitmap);
  void SetHorzScrollBar(TDrwScrllBar* bar);
  void SetVertScrollBar(TDrwScrllBar* bar);
  void SetPaneColor(TColor color);
  void SetContentExtent(int32_t width, int32_t height);
  virtual void ScrollBarChange(QObject* bar);
  int32_t GetVertPosition() const;
  // Both bars back to their start, where a pane whose content went shows the new content.
  void ScrollHome();
  // The pane and then its box take the focus, each where it can.
  void SetFocus();
  // The first child of the container, in child order, that is no paint box and whose
  // rectangle holds the point, edges included; null when none.
  static QWidget* ChildControlAt(QWidget* container, QPoint point);

  int32_t FVertOffset = 0;
  int32_t FHorzOffset = 0;
  TColor FPaneColor = clWhite;
  TScrollBox* FBox = nullptr;
  TDrwScrllBar* FVertBar = nullptr;
  TScrollBar* FStdVertBar = nullptr;
  bool FVertBarExternal = false;
  TDrwScrllBar* FHorzBar = nullptr;
  TScrollBar* FStdHorzBar = nullptr;
  bool FHorzBarExternal = false;
  std::unique_ptr<TQLBitmap> FVSBTop, FVSBBottom, FVSBBack, FVSBTrack;
  std::unique_ptr<TQLBitmap> FHSBTop, FHSBBottom, FHSBBack, FHSBTrack;
  TPanel* FCorner = nullptr;
  bool FHorzAllowed = true;
  bool FVertAllowed = true;
  bool FScrollChildren = true;
  bool FEmbeddedMode = false;
  int32_t FVertPosition = 0;
  std::vector<TPaneEmbeddedControl> FEmbedded;
  IScrollPaneMarkStrip* FMarkStrip = nullptr;
  bool FInExtentChange = false;

 protected:
  void Resize() override;
  void wheelEvent(QWheelEvent* event) override;
  // Places bars, box and corner; with reset, sets the bars to 0 and returns the positions
  // they had (vertical, horizontal).
  std::pair<int32_t, int32_t> LayoutBars(bool reset);
  void RecordEmbedded();
  void MoveEmbedded();

 private:
  void SetPicture(std::unique_ptr<TQLBitmap>& own, const TQLBitmap* bitmap, bool vertical);
  void WireSkinnedBar(TDrwScrllBar* bar);
  int FWheelRest = 0;
};

// The wheel over a scroll pane: a table panel under the mouse gets it first, otherwise
// the vertical bar moves three small steps per message. Always reports it handled.
bool ScrollPaneMouseWheel(TQLScrollPane* pane, Qt::KeyboardModifiers shift, int wheelDelta, QPoint mousePos);
