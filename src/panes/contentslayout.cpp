/*
 * Passes layout settings on to the contents pane and its button bar. The shared tree settings go
 * through setters, while ShowRoot and TocLevelOne are plain fields that BuildToc reads, so the
 * settings have to be applied before the tree is built.
 */
#include "panes/contentslayout.h"

void ApplyTreeLayoutSettings(TTreePaneSetters& pane, const TLayoutTreeSettings& settings) {
  // The order of the eight pictures is fixed: 0 to 3 belong to the vertical scroll bar and 4 to 7
  // to the horizontal one, each as top, bottom, back, track.
  const auto& pictures = settings.ScrollPictures;
  pane.SetVsbTop(pictures[0]);
  pane.SetVsbBottom(pictures[1]);
  pane.SetVsbBack(pictures[2]);
  pane.SetVsbTrack(pictures[3]);
  pane.SetHsbTop(pictures[4]);
  pane.SetHsbBottom(pictures[5]);
  pane.SetHsbBack(pictures[6]);
  pane.SetHsbTrack(pictures[7]);
  pane.SetShowLines(settings.ShowLines);
  pane.SetLineColor(settings.LineColor);
  pane.SetMarkColor(settings.MarkColor);
  pane.SetMarkBgColor(settings.MarkBgColor);
  pane.SetMarkUnderline(settings.MarkUnderline);
  pane.SetTooltipBorder(settings.TooltipBorder);
  pane.SetTooltipBgColor(settings.TooltipBgColor);
  pane.SetTooltipFgColor(settings.TooltipFgColor);
}

void TLayoutContentsPane::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  ApplyTreeLayoutSettings(*this, settings);
  // Kept by the tree, never drawn.
  if (settings.Background && Tree()) Tree()->SetBackground(settings.Background);
  ShowRoot = settings.ShowRoot;
  Target = settings.TargetName;
  TocLevelOne = settings.LevelOneName;
}

void TLayoutContentsPane::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLTocButtons*> own;
  // A bar of another type fails the cast and is left out.
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLTocButtons*>(bar)) own.push_back(buttons);
  TQLInhalt::SetButtonBars(own);
}

void TLayoutTocButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  // After the glyphs, which reset the count to their default.
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
  FTargetName = settings.TargetName;
}
