/*
 * Hands the settings of a layout element to the setters of the results pane and its two button
 * bars, and narrows the plain widgets found in wiring to the types the pane works with.
 */
#include "panes/searchresultslayout.h"

#include "panes/contentslayout.h"

void TLayoutSearchToc::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  SetTarget(settings.TargetName);
  SetListMode(settings.ListMode);
  SetStylesheet(settings.Stylesheet);
  ApplyTreeLayoutSettings(*this, settings);
  ShowRoot = settings.ShowRoot;
  OnClick = settings.OnClick;
  SetMainViewColor(settings.MainViewColor);
  ExpandLevel = settings.ExpandLevel;
}

void TLayoutSearchToc::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLSearchTocButtons*> own;
  // Bars of another type are dropped, so the pane may get a shorter list than was given, or an
  // empty one.
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLSearchTocButtons*>(bar)) own.push_back(buttons);
  TQLSearchToc::SetButtonBars(own);
}

void TLayoutSearchToc::SetPagesLabel(QWidget* label) { TQLSearchToc::SetPagesLabel(qobject_cast<QLabel*>(label)); }

void TLayoutSearchTocButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  Target = settings.TargetName;
  TocAndPage = settings.TocAndPage;
  // Must come before the glyphs: a glyph for a hit button that does not exist yet is ignored.
  SetHitButtons(settings.HitButtons);
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetPrevHitGlyph(settings.PrevHitGlyph);
  SetNextHitGlyph(settings.NextHitGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  // After the glyphs, which reset the count to their default.
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
}

void TLayoutSearchPageButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  // After the glyphs here as well; without a value the count stays as they left it.
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
}
