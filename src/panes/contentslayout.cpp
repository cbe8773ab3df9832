#include "panes/contentslayout.h"

void ApplyTreeLayoutSettings(TQLTreeView* tree, const TLayoutTreeSettings& settings) {
  if (!tree) return;
  const auto& pictures = settings.ScrollPictures;
  tree->SetVSBTop(pictures[0]);
  tree->SetVSBBottom(pictures[1]);
  tree->SetVSBBack(pictures[2]);
  tree->SetVSBTrack(pictures[3]);
  tree->SetHSBTop(pictures[4]);
  tree->SetHSBBottom(pictures[5]);
  tree->SetHSBBack(pictures[6]);
  tree->SetHSBTrack(pictures[7]);
  tree->FLineColor = settings.LineColor;
  tree->FSelTextColor = settings.MarkColor;
  tree->FSelBackColor = settings.MarkBgColor;
  tree->FSelUnderline = settings.MarkUnderline;
  tree->FHintBorderWidth = settings.TooltipBorder;
  tree->FHintBackColor = settings.TooltipBgColor;
  tree->FHintTextColor = settings.TooltipFgColor;
  if (settings.Background) tree->SetBackground(settings.Background);
}

void TLayoutContentsPane::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  ApplyTreeLayoutSettings(Tree(), settings);
  SetShowLines(settings.ShowLines);
  ShowRoot = settings.ShowRoot;
  Target = settings.TargetName;
  TocLevelOne = settings.LevelOneName;
}

void TLayoutContentsPane::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLTocButtons*> own;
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
