/*
 * Carries layout settings into the register and index-hits panes and their bars, and narrows the
 * plain widgets of the wiring to the types the panes work with. Tree settings go partly into
 * fields, partly through setters and the shared ApplyTreeLayoutSettings. The target names stored
 * on the way are what the bars and the register pane later report to the layout.
 */
#include "panes/registerlayout.h"

#include "panes/contentslayout.h"

void TLayoutRegisterPane::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  // Keeps the whole set as well, for LayoutSettings to hand out.
  FSettings = settings;
  FMultiTree = settings.MultiTree;
  FShowRoot = settings.ShowRoot;
  FRootLabelBgColor = settings.RootLabelBgColor;
  FRootLabelColor = settings.RootLabelColor;
  FDirectSearch = settings.DirectSearch;
  FShowSearchChilds = settings.ShowSearchChilds;
  SetVScroll(settings.VScroll);
  SetHScroll(settings.HScroll);
  FRegisterFilter = settings.RegisterFilter;
  Target = settings.TargetName;
  ApplyTreeLayoutSettings(*this, settings);
}

void TLayoutRegisterPane::SetButtonBars(const std::vector<QWidget*>& bars) {
  // Bars of another class are dropped and the order is kept; with no match the pane gets an empty
  // list.
  std::vector<TQLIndexButtons*> own;
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLIndexButtons*>(bar)) own.push_back(buttons);
  TQLIndex::SetButtonBars(own);
}

// A widget that is not a QLineEdit arrives as null.
void TLayoutRegisterPane::SetSearchEdit(QWidget* edit) { TQLIndex::SetSearchEdit(qobject_cast<QLineEdit*>(edit)); }

void TLayoutRegisterPane::SetCountLabel(QWidget* label) { TQLIndex::SetCountLabel(qobject_cast<QLabel*>(label)); }

void TLayoutIndexButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  // Comes after the glyphs, since on a TFourButtonBar each glyph setter puts the count back to
  // five. Without a value the count stays.
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
  FTargetName = settings.TargetName;
}

void TLayoutIndexToc::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  ApplyTreeLayoutSettings(*this, settings);
  FShowRoot = settings.ShowRoot;
  Target = settings.TargetName;
}

void TLayoutIndexToc::SetButtonBars(const std::vector<QWidget*>& bars) {
  std::vector<TQLIndexTocButtons*> own;
  for (QWidget* bar : bars)
    if (auto* buttons = dynamic_cast<TQLIndexTocButtons*>(bar)) own.push_back(buttons);
  TQLIndexToc::SetButtonBars(own);
}

void TLayoutIndexToc::SetPagesLabel(QWidget* label) { TQLIndexToc::SetPagesLabel(qobject_cast<QLabel*>(label)); }

void TLayoutIndexTocButtons::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  SetFirstGlyph(settings.FirstGlyph);
  SetPrevGlyph(settings.PrevGlyph);
  SetNextGlyph(settings.NextGlyph);
  SetLastGlyph(settings.LastGlyph);
  if (settings.ImageCount) SetImageCount(*settings.ImageCount);
  TocAndPage = settings.TocAndPage;
  FTargetName = settings.TargetName;
}
