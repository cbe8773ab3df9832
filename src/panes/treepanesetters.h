#pragma once
// The setters the tree panes (contents, register, index hits, history, marks, search
// results) share: scroll-bar pictures, tree lines, selection and tooltip colours, each
// handed on to the pane's tree views.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/routines.h"
#include "platform/qlbitmap.h"

class QWidget;
class TQLTreeView;
struct TCanvasFont;

class TTreePaneSetters {
 public:
  virtual ~TTreePaneSetters() = default;

  void SetVsbTop(const TQLBitmap* bitmap);
  void SetVsbBottom(const TQLBitmap* bitmap);
  void SetVsbBack(const TQLBitmap* bitmap);
  void SetVsbTrack(const TQLBitmap* bitmap);
  void SetHsbTop(const TQLBitmap* bitmap);
  void SetHsbBottom(const TQLBitmap* bitmap);
  void SetHsbBack(const TQLBitmap* bitmap);
  void SetHsbTrack(const TQLBitmap* bitmap);
  void SetShowLines(bool on);
  void SetLineColor(TColor color);
  void SetMarkColor(TColor color);
  void SetMarkBgColor(TColor color);
  void SetMarkUnderline(bool on);
  void SetTooltipBgColor(TColor color);
  void SetTooltipFgColor(TColor color);
  void SetTooltipBorder(int32_t width);

  // Kept for the trees the pane fills again later (the search results redraw their lines).
  bool ShowLines = true;

 protected:
  // The tree views the values go to; empty while the pane has none.
  virtual std::vector<TQLTreeView*> PaneTrees() const = 0;
  // A tree the pane makes after the setters ran (a register of the multi-tree mode) takes
  // what they set; what no setter was given leaves the tree's own.
  void ApplySetterValues(TQLTreeView& tree) const;
  // The text zoom's font, for the pane and each of its trees: the pane keeps it for the
  // trees it builds or titles later, which take the pane's font.
  void SetPaneFont(QWidget& pane, const TCanvasFont* font) const;

 private:
  enum TSlot {
    sVsbTop,
    sVsbBottom,
    sVsbBack,
    sVsbTrack,
    sHsbTop,
    sHsbBottom,
    sHsbBack,
    sHsbTrack,
    sShowLines,
    sLineColor,
    sMarkColor,
    sMarkBgColor,
    sMarkUnderline,
    sTooltipBgColor,
    sTooltipFgColor,
    sTooltipBorder,
    sSlotCount
  };
  using TTreeStep = std::function<void(TQLTreeView& tree)>;
  void HandOn(TSlot slot, TTreeStep step);
  void HandOnPicture(TSlot slot, const TQLBitmap* bitmap, void (TQLTreeView::*set)(const TQLBitmap*));

  std::array<TTreeStep, sSlotCount> FSteps;
};
