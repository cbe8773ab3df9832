/*
 * Passes display settings on to a pane's tree views and remembers them for trees made later. Each
 * setter wraps its value in a step, a function that applies it to one tree. HandOn runs the step
 * on the trees PaneTrees returns and stores it in the setter's slot, where it replaces the former
 * one. ApplySetterValues replays the stored steps on a new tree. The font takes its own way
 * through SetPaneFont and is not stored in a slot.
 */
#include "panes/treepanesetters.h"

#include <memory>
#include <utility>

#include "ui/controlbase.h"
#include "ui/treeview.h"

void TTreePaneSetters::HandOn(TSlot slot, TTreeStep step) {
  for (TQLTreeView* tree : PaneTrees())
    if (tree) step(*tree);
  // Stored after the loop, since the move empties step. A former picture held by this slot is
  // therefore released only after the trees were given the new one.
  FSteps[slot] = std::move(step);
}

void TTreePaneSetters::HandOnPicture(TSlot slot, const TQLBitmap* bitmap, void (TQLTreeView::*set)(const TQLBitmap*)) {
  // A copy, for trees made after the caller's picture may be gone.
  std::shared_ptr<const TQLBitmap> own(bitmap ? CopyBitmap(*bitmap) : nullptr);
  // The step shares ownership of the copy, so the picture lives as long as the slot holds the
  // step. A null bitmap is handed on as null.
  HandOn(slot, [own, set](TQLTreeView& tree) { (tree.*set)(own.get()); });
}

void TTreePaneSetters::ApplySetterValues(TQLTreeView& tree) const {
  // Steps run in slot order, not in the order the setters were called. An empty slot means its
  // setter never ran, and the tree keeps its own value.
  for (const TTreeStep& step : FSteps)
    if (step) step(tree);
}

void TTreePaneSetters::SetPaneFont(QWidget& pane, const TCanvasFont* font) const {
  // A null font changes neither the pane nor its trees.
  if (!font) return;
  pane.setFont(QFontOf(*font));
  for (TQLTreeView* tree : PaneTrees()) {
    if (!tree) continue;
    tree->SetTreeFont(font);
    tree->UpdateView();
  }
}

void TTreePaneSetters::SetVsbTop(const TQLBitmap* bitmap) { HandOnPicture(sVsbTop, bitmap, &TQLTreeView::SetVSBTop); }
void TTreePaneSetters::SetVsbBottom(const TQLBitmap* bitmap) {
  HandOnPicture(sVsbBottom, bitmap, &TQLTreeView::SetVSBBottom);
}
void TTreePaneSetters::SetVsbBack(const TQLBitmap* bitmap) {
  HandOnPicture(sVsbBack, bitmap, &TQLTreeView::SetVSBBack);
}
void TTreePaneSetters::SetVsbTrack(const TQLBitmap* bitmap) {
  HandOnPicture(sVsbTrack, bitmap, &TQLTreeView::SetVSBTrack);
}
void TTreePaneSetters::SetHsbTop(const TQLBitmap* bitmap) { HandOnPicture(sHsbTop, bitmap, &TQLTreeView::SetHSBTop); }
void TTreePaneSetters::SetHsbBottom(const TQLBitmap* bitmap) {
  HandOnPicture(sHsbBottom, bitmap, &TQLTreeView::SetHSBBottom);
}
void TTreePaneSetters::SetHsbBack(const TQLBitmap* bitmap) {
  HandOnPicture(sHsbBack, bitmap, &TQLTreeView::SetHSBBack);
}
void TTreePaneSetters::SetHsbTrack(const TQLBitmap* bitmap) {
  HandOnPicture(sHsbTrack, bitmap, &TQLTreeView::SetHSBTrack);
}

void TTreePaneSetters::SetShowLines(bool on) {
  // Kept beside the slot because the pane itself reads it when it fills a tree again.
  ShowLines = on;
  HandOn(sShowLines, [on](TQLTreeView& tree) { tree.FShowButtons = on; });
}

void TTreePaneSetters::SetLineColor(TColor color) {
  HandOn(sLineColor, [color](TQLTreeView& tree) { tree.FLineColor = color; });
}

void TTreePaneSetters::SetMarkColor(TColor color) {
  HandOn(sMarkColor, [color](TQLTreeView& tree) { tree.FSelTextColor = color; });
}

void TTreePaneSetters::SetMarkBgColor(TColor color) {
  HandOn(sMarkBgColor, [color](TQLTreeView& tree) { tree.FSelBackColor = color; });
}

void TTreePaneSetters::SetMarkUnderline(bool on) {
  HandOn(sMarkUnderline, [on](TQLTreeView& tree) { tree.FSelUnderline = on; });
}

void TTreePaneSetters::SetTooltipBgColor(TColor color) {
  HandOn(sTooltipBgColor, [color](TQLTreeView& tree) { tree.FHintBackColor = color; });
}

void TTreePaneSetters::SetTooltipFgColor(TColor color) {
  HandOn(sTooltipFgColor, [color](TQLTreeView& tree) { tree.FHintTextColor = color; });
}

void TTreePaneSetters::SetTooltipBorder(int32_t width) {
  HandOn(sTooltipBorder, [width](TQLTreeView& tree) { tree.FHintBorderWidth = width; });
}
