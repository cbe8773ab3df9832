// The stand-in panes: what the layout tells them goes to the tree view or the buttons they
// hold, and is kept for the owners to read back.

#include "panes/standinpanes.h"

#include "platform/text_qt.h"

// The code is only kept for the owner to read back; nothing here acts on it.
TStandInTreePane::TStandInTreePane(QWidget* parent, bool transparent, uint16_t code)
    : TQLTreeView(parent, transparent), Code(code) {}

void TStandInTreePane::ApplyLayoutSettings(const TLayoutTreeSettings& settings) {
  Settings = settings;
  using TSetter = void (TQLScrollPane::*)(const TQLBitmap*);
  // The index in ScrollPictures picks the setter: 0 to 3 are the vertical bar's top, bottom, back
  // and track, 4 to 7 the same for the horizontal bar. A null picture is skipped, so the tree
  // keeps the one it has.
  static constexpr TSetter kSetters[8] = {
      &TQLScrollPane::SetVSBTop, &TQLScrollPane::SetVSBBottom, &TQLScrollPane::SetVSBBack, &TQLScrollPane::SetVSBTrack,
      &TQLScrollPane::SetHSBTop, &TQLScrollPane::SetHSBBottom, &TQLScrollPane::SetHSBBack, &TQLScrollPane::SetHSBTrack};
  for (size_t i = 0; i < settings.ScrollPictures.size(); ++i)
    if (settings.ScrollPictures[i]) (this->*kSetters[i])(settings.ScrollPictures[i]);
  FShowButtons = settings.ShowLines;
  FLineColor = settings.LineColor;
  FSelTextColor = settings.MarkColor;
  FSelBackColor = settings.MarkBgColor;
  FSelUnderline = settings.MarkUnderline;
  SetBackColor(Color());
  FHintBorderWidth = settings.TooltipBorder;
  FHintBackColor = settings.TooltipBgColor;
  FHintTextColor = settings.TooltipFgColor;
  // A root may not exist yet. SetTitle reads ShowRoot from the kept Settings when it makes one, so
  // the two calls can come in either order.
  if (FRoot) FRoot->FVisible = settings.ShowRoot;
  UpdateView();
}

void TStandInTreePane::SetButtonBars(const std::vector<QWidget*>& bars) { ButtonBars.assign(bars.begin(), bars.end()); }

void TStandInTreePane::SetCountLabels(const std::vector<QObject*>& labels) {
  // The new list replaces the old one. The entries are QPointers, so a label deleted later reads
  // back as null instead of dangling.
  CountLabels.assign(labels.begin(), labels.end());
}

void TStandInTreePane::SetTitle(const std::string& title) {
  Title = title;
  // The title as the root until the pane's own class fills it.
  Clear(false);
  TQLTreeNode* root = AddChild(nullptr, false);
  root->FCaption = title;
  root->FVisible = Settings.ShowRoot;
  UpdateView();
}

TStandInPaneBar::TStandInPaneBar(QWidget* parent) : TPanel(parent) {
  for (TQLButton*& button : Buttons) {
    button = new TQLButton(this);
    button->setVisible(true);
  }
}

// Lays the buttons out from left to right without gaps. AdjustSize has to come before the width is
// read, because x is the sum of the widths so far: widths of 20 and 24 put the third button at 44.
void TStandInPaneBar::ApplyLayoutSettings(const TLayoutBarSettings& settings) {
  Settings = settings;
  const TQLBitmap* glyphs[4] = {settings.FirstGlyph, settings.PrevGlyph, settings.NextGlyph, settings.LastGlyph};
  int x = 0;
  for (size_t i = 0; i < Buttons.size(); ++i) {
    Buttons[i]->SetImage(glyphs[i]);
    if (settings.ImageCount) Buttons[i]->SetImageCount(*settings.ImageCount);
    Buttons[i]->AdjustSize();
    Buttons[i]->move(x, 0);
    x += Buttons[i]->width();
  }
}
