/*
 * Stands in for the panel and the panel factory that table layout works through, so a test can
 * steer what the layout reads and inspect what it wrote. Setters store their argument in a public
 * field, while bar sizes, band height and region heights go the other way, from the test to the
 * layout. The factory owns the panels it makes, hands out plain pointers and copies its own
 * settings into a panel at creation, so a test sets those beforehand.
 */
#pragma once
// A table panel for tests: a fixed-metrics canvas per region and for the caption, and
// what the layout set on it.

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "renderer/tablehost.h"
#include "support/fixedcanvas.h"

namespace quilltest {

class FakeTablePanel final : public ITablePanel {
 public:
  explicit FakeTablePanel(bool scrolling, bool caption = false) : scrolling_(scrolling), caption_(caption) {}

  bool Scrolling() const override { return scrolling_; }
  TCanvas* RegionCanvas(int region) override {
    // Regions count from 1 to 9. A panel that does not scroll has region 5 alone, so asking it for
    // region 1 gives null, just as 0 or 10 does on a scrolling one.
    if (region < 1 || region > 9 || (!scrolling_ && region != 5)) return nullptr;
    return &Canvases[static_cast<size_t>(region)];
  }
  const TLayoutOwner* RegionOwner(int) override { return nullptr; }
  // Goes by the number alone and, unlike RegionCanvas, ignores whether the panel scrolls; a region
  // the test gave no height reports 0.
  int32_t RegionContainerHeight(int region) const override {
    return region < 1 || region > 9 ? 0 : RegionHeights[static_cast<size_t>(region)];
  }
  TCanvas* CaptionCanvas() override { return caption_ ? &Caption : nullptr; }
  const TLayoutOwner* CaptionOwner() override { return nullptr; }
  // The caption is as wide as the panel, so this follows the last SetWidth.
  int32_t CaptionWidth() const override { return W; }
  void SetCaptionHeight(int32_t height) override { CaptionHeight = height; }
  void SetTable(tQLXDomNode* table) override { Table = table; }
  void SetVisible(bool visible) override { Shown = visible; }
  bool Visible() const override { return Shown; }
  void SetLeft(int32_t left) override { L = left; }
  void SetTop(int32_t top) override { T = top; }
  void SetLaidOutTop(int32_t top) override { LaidOutTop = top; }
  int32_t Width() const override { return W; }
  void SetWidth(int32_t width) override { W = width; }
  int32_t Height() const override { return H; }
  void SetHeight(int32_t height) override { H = height; }
  void SetColor(uint32_t color, bool) override { Color = color; }
  void SetBorderLine(bool single) override { BorderLine = single; }
  // Reaches the region canvases even when the panel does not scroll, but not Caption, which keeps
  // its own font.
  void SetFont(const TCanvasFont& font) override {
    for (FixedCanvas& canvas : Canvases) canvas.SetFont(font);
  }
  int32_t VerticalBarWidth() const override { return VBar; }
  int32_t HorizontalBarHeight() const override { return HBar; }
  bool HasVerticalBar() const override { return VBar > 0; }
  int32_t VerticalPosition() const override { return Position; }
  int32_t BandHeight() const override { return Band; }
  // Returns the position from before the reset, so a caller can put it back with
  // SetVerticalPosition: at 40 it returns 40 and leaves 0.
  int32_t ResetScroll() override {
    int32_t was = Position;
    Position = 0;
    return was;
  }
  void SetVerticalPosition(int32_t position) override { Position = position; }
  void SetReady(bool ready) override { Ready = ready; }
  void SetSizes(const TTablePanelSizes& sizes) override { Sizes = sizes; }
  void PlaceRegions(const TTableRegionBoxes& boxes) override { Boxes = boxes; }
  void ArrangePanes() override { ++Arranged; }
  void Discard() override {
    // Set before the callback runs, because the callback may destroy this object and no member may
    // be touched after it.
    Discarded = true;
    if (OnDiscard) OnDiscard(this);  // may free the panel
  }

  // Ten entries, so that a region's number is its index; entry 0 is never handed out.
  std::array<FixedCanvas, 10> Canvases;
  std::array<int32_t, 10> RegionHeights{};
  FixedCanvas Caption;
  tQLXDomNode* Table = nullptr;
  bool Shown = false;
  int32_t L = 0, T = 0, W = 0, H = 0, LaidOutTop = 0, CaptionHeight = 0;
  uint32_t Color = 0;
  bool BorderLine = false;
  int32_t VBar = 0, HBar = 0, Position = 0, Band = 0;
  bool Ready = false;
  TTablePanelSizes Sizes;
  TTableRegionBoxes Boxes;
  int Arranged = 0;
  bool Discarded = false;
  std::function<void(FakeTablePanel*)> OnDiscard;

 private:
  bool scrolling_;
  bool caption_;
};

class FakeTablePanels final : public ITablePanelFactory {
 public:
  ITablePanel* CreateTablePanel(const TLayoutOwner*, const TCanvasFont*, bool scrolling, bool caption) override {
    // Held through unique_ptr, so a pointer returned earlier stays valid when the vector grows.
    Panels.push_back(std::make_unique<FakeTablePanel>(scrolling, caption));
    Panels.back()->VBar = VBar;
    Panels.back()->Band = Band;
    if (FreeOnDiscard)
      Panels.back()->OnDiscard = [this](FakeTablePanel* panel) {
        // Counted before the erase, which destroys the panel and with it the OnDiscard that holds
        // this closure.
        ++Freed;
        std::erase_if(Panels, [panel](const std::unique_ptr<FakeTablePanel>& p) { return p.get() == panel; });
      };
    return Panels.back().get();
  }
  // In order of creation; with FreeOnDiscard, discarding a panel moves the later ones down one
  // index.
  std::vector<std::unique_ptr<FakeTablePanel>> Panels;
  // A discarded panel is freed at once, so the sanitizers see any later use of it.
  bool FreeOnDiscard = false;
  int Freed = 0;
  // The vertical bar and the visible band of the body rows every new panel has.
  int32_t VBar = 0, Band = 0;
};

}  // namespace quilltest
