#pragma once
// The skinnable panel every layout pane stands on: a background picture rendered once per
// size (plain, stretched, tiled or edge-stretched), a transparent mode whose transparent
// skin pixels let the mouse through, a window region from the children, a focus frame.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/qlbitmap.h"
#include "ui/stdcontrols.h"

// Constructions of panels since the program started; never counts down.
extern int32_t PanelCount;

inline constexpr int HTCLIENT = 1;
inline constexpr int HTTRANSPARENT = -1;

class TQLPanel : public TPanel {
 public:
  TQLPanel(QWidget* parent, bool transparent);
  ~TQLPanel() override;

  void SetBackground(const TQLBitmap* bitmap);
  void RenderBackground();
  // A transparent panel with a rendered skin answers HTTRANSPARENT where the skin has its
  // transparent colour, else HTCLIENT (client coordinates).
  int WMNCHitTest(QPoint position) const;
  void Repaint();

  bool FTransparent = false;
  bool FRegionFromChildren = false;
  std::string FTargetName;
  std::string FPanelType;
  bool FStretch = false;
  bool FEdgeStretch = true;
  bool FTile = false;
  std::unique_ptr<TQLBitmap> FSkin;
  std::unique_ptr<TQLBitmap> FRendered;
  int32_t FSkinWidth = 0;
  int32_t FSkinHeight = 0;
  int32_t FCornerWidth = 0;
  int32_t FCornerHeight = 0;
  bool FBlackFrame = false;

 protected:
  // The resize handling: renders the background and refreshes the region. Descendants
  // that do not render a background replace it.
  virtual void Resize();
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Where the mouse reaches the panel: the children's rectangles with FRegionFromChildren,
  // else for a transparent skinned panel all but the transparent skin pixels.
  void UpdateMask();

 private:
  bool FInResize = false;
};
