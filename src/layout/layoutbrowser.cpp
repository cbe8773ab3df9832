// The layout's dealings with the document browser.

#include "layout/layoutbrowser.h"

#include "browser/browser.h"
#include "layout/controlfactory.h"

// Gives the layout access to a document browser through a plain QWidget pointer: each function
// casts at run time and acts on what the widget turns out to be. Recognition and the target name
// also accept a control that implements ILayoutBrowser. The functions that change a browser work
// on a TQLBrowser alone and do nothing for another widget or for null, so callers need no check of
// their own.
bool IsLayoutBrowser(const QWidget* control) {
  return dynamic_cast<const TQLBrowser*>(control) || dynamic_cast<const ILayoutBrowser*>(control);
}

bool LayoutBrowserTarget(const QWidget* control, std::string& target) {
  if (const auto* browser = dynamic_cast<const TQLBrowser*>(control)) {
    target = browser->FFrameName;
    return true;
  }
  if (const auto* other = dynamic_cast<const ILayoutBrowser*>(control)) {
    target = other->BrowserTargetName();
    return true;
  }
  return false;
}

void SetLayoutBrowserFrameName(QWidget* browser, const std::string& name) {
  if (auto* b = dynamic_cast<TQLBrowser*>(browser)) b->FFrameName = name;
}

void ApplyLayoutBrowserSettings(QWidget* browser, TLayoutBrowserSettings& settings) {
  auto* b = dynamic_cast<TQLBrowser*>(browser);
  if (!b) return;
  TBrowserColors& c = b->FColors;
  c.Mark = settings.MarkColor;
  c.MarkBg = settings.MarkBgColor;
  c.KeyMark = settings.KeyMarkColor;
  c.KeyMarkBg = settings.KeyMarkBgColor;
  c.SynonymMark = settings.SynonymMarkColor;
  c.SynonymMarkBg = settings.SynonymMarkBgColor;
  c.Select = settings.SelectColor;
  c.SelectBg = settings.SelectBgColor;
  // The pictures are moved out, which leaves the slots of settings null. One settings object
  // therefore furnishes one browser with scroll pictures; a second browser needs freshly filled
  // settings.
  b->FScrollSkins = std::move(settings.ScrollSkins);
  b->FVScroll = settings.VScroll;
  b->FHScroll = settings.HScroll;
  b->FDocking = settings.Docking;
  b->FPosNote = settings.PosNote;
  b->FPosBookmark = settings.PosBookmark;
  b->FDefaultUrl = settings.DefaultUrl;
  // Without a size in the layout the browser keeps the font size it has.
  if (settings.FontSize) b->FFont.Size = *settings.FontSize;
}

void AddLayoutCompanionBrowser(QWidget* first, const std::string& key, QWidget* browser) {
  auto* owner = dynamic_cast<TQLBrowser*>(first);
  auto* companion = dynamic_cast<TQLBrowser*>(browser);
  if (owner && companion) owner->AddCompanionBrowser(key, companion);
}

void SetLayoutBrowserScroller(QWidget* browser, TQLScroller* scroller, bool horizontal) {
  if (auto* b = dynamic_cast<TQLBrowser*>(browser)) (horizontal ? b->FHorzScroller : b->FVertScroller) = scroller;
}

void AddLayoutBrowserPanel(QWidget* browser, TQLPanel* panel) {
  if (auto* b = dynamic_cast<TQLBrowser*>(browser)) b->AddBrowserPanel(panel);
}
