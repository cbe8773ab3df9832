#include "panes/contentslayout.h"

void TLayoutContentsPane::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  const auto& pictures = settings.ScrollPictures;
  SetVsbTop(pictures[0]);
  SetVsbBottom(pictures[1]);
  SetVsbBack(pictures[2]);
  SetVsbTrack(pictures[3]);
  SetHsbTop(pictures[4]);
  SetHsbBottom(pictures[5]);
  SetHsbBack(pictures[6]);
  SetHsbTrack(pictures[7]);
  SetLineColor(settings.LineColor);
  SetMarkColor(settings.MarkColor);
  SetMarkBgColor(settings.MarkBgColor);
  SetMarkUnderline(settings.MarkUnderline);
  SetTooltipBorder(settings.TooltipBorder);
  SetTooltipBgColor(settings.TooltipBgColor);
  SetTooltipFgColor(settings.TooltipFgColor);
  if (settings.Background) SetTreeBackground(settings.Background);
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
