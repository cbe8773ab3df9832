// The browser's hold on its scroll panes.

#include "browser/panes.h"

#include <QWidget>
#include <algorithm>

#include "renderer/tablehost.h"
#include "ui/scrollbar.h"
#include "ui/scroller.h"
#include "ui/scrollpane.h"
#include "ui/stdcontrols.h"

// Creates scroll panes and reads, moves and hides their bars through free functions that keep no
// state of their own; all of it lives in the pane. Each direction can have a drawn bar and a
// standard one, and where only one is used the drawn bar is tried first. Some functions ask
// whether a bar exists and others whether it shows, so they can differ for a hidden bar. Scroll
// keys pass from IsScrollKey through KeyScrollTarget to PaneKeyScroll, which sets the bar. Several
// functions use the pane without a null test, so callers need a real one there.
TQLScrollPane* NewPane(QWidget* parent, const std::string& name, const std::function<void(QObject*)>& onResize) {
  auto* pane = new TQLScrollPane(parent, false);
  pane->setObjectName(QString::fromStdString(name));
  SetAlign(pane, TAlign::alClient);
  pane->OnResize = onResize;
  pane->FBox->OnResize = onResize;
  pane->show();
  return pane;
}

QWidget* PaneWidget(TQLScrollPane* pane) { return pane; }
TScrollBox* PaneBox(TQLScrollPane* pane) { return pane ? pane->FBox : nullptr; }
TQLScrollPane* AsPane(QObject* control) { return dynamic_cast<TQLScrollPane*>(control); }
// The box has to be a direct child of its pane; a null or foreign object gives null, as the casts
// fail.
TQLScrollPane* PaneOfBox(QObject* box) {
  auto* widget = dynamic_cast<TScrollBox*>(box);
  return widget ? dynamic_cast<TQLScrollPane*>(widget->parentWidget()) : nullptr;
}

void HidePaneBars(TQLScrollPane* pane) {
  // The flags go along with the bars, so PaneAllowsHorzBar answers false afterwards.
  pane->FHorzAllowed = false;
  pane->FVertAllowed = false;
  for (QWidget* bar : std::initializer_list<QWidget*>{pane->FVertBar, pane->FStdVertBar, pane->FHorzBar,
                                                      pane->FStdHorzBar, pane->FCorner})
    if (bar) bar->hide();
}

bool PaneAllowsHorzBar(const TQLScrollPane* pane) { return pane->FHorzAllowed; }

// Sets only the permission; no bar is shown or hidden here.
void AllowPaneBars(TQLScrollPane* pane, bool horizontal, bool vertical) {
  pane->FHorzAllowed = horizontal;
  pane->FVertAllowed = vertical;
}

void UseOutsideBars(TQLScrollPane* pane, QWidget* horizontalScroller, QWidget* verticalScroller) {
  // A null widget, one of another class or a scroller without a bar leaves this direction's bar as
  // it was.
  if (auto* scroller = dynamic_cast<TQLScroller*>(horizontalScroller); scroller && scroller->FBar)
    pane->SetHorzScrollBar(scroller->FBar);
  if (auto* scroller = dynamic_cast<TQLScroller*>(verticalScroller); scroller && scroller->FBar)
    pane->SetVertScrollBar(scroller->FBar);
}

void SetPaneColors(TQLScrollPane* pane, TColor color) {
  pane->SetColor(color);
  pane->SetPaneColor(color);
}

void SetPaneSkins(TQLScrollPane* pane, const std::array<std::unique_ptr<TQLBitmap>, 8>& skins) {
  // The places are fixed: 0 to 3 serve the vertical bar, 4 to 7 the horizontal one, each as top,
  // bottom, back, track. The array keeps ownership; an empty place passes null.
  pane->SetVSBTop(skins[0].get());
  pane->SetVSBBottom(skins[1].get());
  pane->SetVSBBack(skins[2].get());
  pane->SetVSBTrack(skins[3].get());
  pane->SetHSBTop(skins[4].get());
  pane->SetHSBBottom(skins[5].get());
  pane->SetHSBBack(skins[6].get());
  pane->SetHSBTrack(skins[7].get());
}

void SetEmbeddedMode(TQLScrollPane* pane) {
  pane->FEmbeddedMode = true;
  pane->FScrollChildren = false;
  pane->FVertPosition = 0;
}

int32_t PaneScrollPosition(const TQLScrollPane* pane) { return pane->FVertPosition; }
int32_t PaneBarPosition(const TQLScrollPane* pane) { return pane->GetVertPosition(); }

// A hidden bar is moved too; without any vertical bar nothing happens.
void SetPaneBarPosition(TQLScrollPane* pane, int32_t position) {
  if (pane->FVertBar)
    pane->FVertBar->SetPosition(position);
  else if (pane->FStdVertBar)
    pane->FStdVertBar->SetPosition(position);
}

void SetPaneContentExtent(TQLScrollPane* pane, int32_t width, int32_t height) { pane->SetContentExtent(width, height); }

void SetPaneLineStep(TQLScrollPane* pane, int32_t lineHeight) {
  // At least 1, since with a line height of 0 the arrows would not move the bar. Both bars get the
  // step, whichever shows.
  const int32_t step = std::max(1, lineHeight);
  if (pane->FVertBar) pane->FVertBar->SmallChange = step;
  if (pane->FStdVertBar) pane->FStdVertBar->SmallChange = step;
}
bool PaneInExtentChange(const TQLScrollPane* pane) { return pane->FInExtentChange; }

bool StepPaneBarDown(TQLScrollPane* pane, int32_t steps) {
  // isVisible also needs the parents on screen, unlike isHidden in the functions below. From
  // position 100, three steps of 16 ask for 148.
  if (pane->FVertBar && pane->FVertBar->isVisible()) {
    pane->FVertBar->SetPosition(pane->FVertBar->Position() + steps * pane->FVertBar->SmallChange);
    return true;
  }
  if (pane->FStdVertBar && pane->FStdVertBar->isVisible()) {
    pane->FStdVertBar->SetPosition(pane->FStdVertBar->Position() + steps * pane->FStdVertBar->SmallChange);
    return true;
  }
  return false;
}

int32_t PaneHorzPosition(const TQLScrollPane* pane) {
  // A hidden drawn bar does not end the search; the standard one may still answer.
  if (pane->FHorzBar && !pane->FHorzBar->isHidden()) return pane->FHorzBar->Position();
  if (pane->FStdHorzBar && !pane->FStdHorzBar->isHidden()) return pane->FStdHorzBar->Position();
  return 0;
}

bool PaneBarShown(const TQLScrollPane* pane, bool vertical) {
  const QWidget* drawn = vertical ? static_cast<QWidget*>(pane->FVertBar) : pane->FHorzBar;
  const QWidget* standard = vertical ? static_cast<QWidget*>(pane->FStdVertBar) : pane->FStdHorzBar;
  // Here a drawn bar decides alone: when it is hidden the answer is false, whatever the standard
  // bar does.
  if (drawn) return !drawn->isHidden();
  return standard && !standard->isHidden();
}

bool AddTablePanelPlace(QWidget* control, int32_t& x, int32_t& y) {
  auto* table = dynamic_cast<IScrollPaneTablePanel*>(control);
  if (!table) return false;
  // A panel that scrolls by itself is scrolled to the place; the page then scrolls to the panel.
  if (auto* panel = dynamic_cast<ITablePanel*>(control); panel && panel->Scrolling() && panel->HasVerticalBar()) {
    // y is still the place inside the panel here and must be used before it is overwritten. With x
    // 5, y 300 and a panel at 20 and top 1000, the panel scrolls to 300 and the result is 20,
    // 1000; a panel without its own scrolling gives 25, 1300.
    panel->SetVerticalPosition(y);
    x = control->x();
    y = table->LaidOutTop();
    return true;
  }
  x += control->x();
  y += table->LaidOutTop();
  return true;
}

bool IsScrollKey(int key) {
  switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Up:
    case Qt::Key_Down: return true;
    default: return false;
  }
}

int32_t KeyScrollTarget(int key, int32_t position, int32_t smallChange, int32_t largeChange, int32_t min,
                        int32_t max) {
  // 64 bits, so that a large change near the end of the 32-bit range cannot overflow before the
  // clamp.
  int64_t target = position;
  switch (key) {
    case Qt::Key_PageUp: target -= largeChange; break;
    case Qt::Key_PageDown: target += largeChange; break;
    case Qt::Key_End: target = max; break;
    case Qt::Key_Home: target = min; break;
    case Qt::Key_Up: target -= smallChange; break;
    case Qt::Key_Down: target += smallChange; break;
    default: break;
  }
  // From 90, a page of 50 within 0..100 gives 140 and so 100. A max below min is raised to min,
  // because clamp needs ordered bounds; the result is then min.
  return static_cast<int32_t>(std::clamp<int64_t>(target, min, std::max(min, max)));
}

namespace {
// Focus failures leave the scroll done.
void FocusParentOf(QWidget* bar) {
  try {
    if (QWidget* parent = bar->parentWidget()) parent->setFocus();
  } catch (...) {}
}
}  // namespace

// Another key leaves the position unchanged apart from the clamp, yet still moves the focus and
// returns true, so IsScrollKey has to be asked first.
bool PaneKeyScroll(TQLScrollPane* pane, int key) {
  if (!pane) return false;
  if (TDrwScrllBar* bar = pane->FVertBar; bar && !bar->isHidden()) {
    bar->SetPosition(KeyScrollTarget(key, bar->Position(), bar->SmallChange, bar->LargeChange, bar->Min, bar->Max));
    FocusParentOf(bar);
    return true;
  }
  if (TScrollBar* bar = pane->FStdVertBar; bar && !bar->isHidden()) {
    bar->SetPosition(
        KeyScrollTarget(key, bar->Position(), bar->SmallChange, bar->LargeChange, bar->Min(), bar->Max()));
    FocusParentOf(bar);
    return true;
  }
  return false;
}

int32_t PaneBarValue(const TQLScrollPane* pane, bool vertical) {
  if (!pane) return 0;
  // A bar counts here even while hidden, unlike in PaneHorzPosition.
  if (const TDrwScrllBar* drawn = vertical ? pane->FVertBar : pane->FHorzBar) return drawn->Position();
  if (const TScrollBar* standard = vertical ? pane->FStdVertBar : pane->FStdHorzBar) return standard->Position();
  return 0;
}
