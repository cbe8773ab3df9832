// Scrolling the browser's content: positioning a pane, a box or a table panel, reading the
// main pane's position, and the keys that scroll the main pane or its self-scrolling tables.

#include <QKeyEvent>
#include <algorithm>
#include <limits>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/tablepanel.h"
#include "core/logging.h"
#include "ui/stdcontrols.h"

namespace {

bool IsScreenPanel(const QWidget* widget) { return dynamic_cast<const TScreenPanel*>(widget) != nullptr; }

}  // namespace

void TQLBrowser::ShowWholeTopLine(const tIDPos& record) {
  if (!FMainPane || !FMainPaintBox || record.Owner != &FMainPaintBox->Owner) return;
  const int32_t position = PaneBarPosition(FMainPane);
  if (position <= 0 || position >= record.Y) return;
  int32_t top = position;
  // The anchor's first line: it must stay whole in view below the line brought up.
  int32_t firstTop = std::numeric_limits<int32_t>::max();
  int32_t firstBottom = 0;
  for (const auto& [node, info] : FLayout->DisplayList.Entries(FMainPaintBox->Canvas)) {
    if (info->Kind != dkWords) continue;
    for (const tQLWordInfo& word : info->Items) {
      if (word.Y < position && position < word.Y + word.Height) top = std::min(top, word.Y);
      if (word.Y >= record.Y && word.Y < firstTop) {
        firstTop = word.Y;
        firstBottom = word.Y + word.Height;
      }
    }
  }
  top = std::max(0, top);
  if (top < position && firstBottom - top <= PaneBox(FMainPane)->height()) SetPaneBarPosition(FMainPane, top);
}

void TQLBrowser::ScrollTo(QWidget* control, int32_t x, int32_t y) {
  if (y < 0) y = 0;
  if (!control) {
    if (FMainPane) SetPaneBarPosition(FMainPane, y);
    return;
  }
  if (TQLScrollPane* pane = AsPane(control)) {
    // A pane inside a table panel is scrolled by its panel.
    for (QWidget* up = control->parentWidget(); up && !IsScreenPanel(up); up = up->parentWidget())
      if (auto* table = dynamic_cast<TTablePanel*>(up)) {
        table->SetScrollPositions(x, y);
        return;
      }
    SetPaneBarPosition(pane, y);
    return;
  }
  if (auto* table = dynamic_cast<TTablePanel*>(control)) {
    table->SetScrollPositions(x, y);
    return;
  }
  if (!dynamic_cast<TScrollBox*>(control)) return;
  for (QWidget* up = control->parentWidget(); up && !IsScreenPanel(up); up = up->parentWidget()) {
    if (auto* table = dynamic_cast<TTablePanel*>(up)) {
      // The table scrolls to the place, then the pane it lies in to the table. Its content
      // top, not its place on screen: that moves with the pane's position.
      table->SetScrollPositions(x, y);
      x = 0;
      y = std::abs(table->LaidOutTop());
      continue;
    }
    if (TQLScrollPane* pane = AsPane(up)) {
      SetPaneBarPosition(pane, y);
      return;
    }
  }
  // Outside the screen panel: the nearest pane above, unless a table panel comes first.
  for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
    if (auto* table = dynamic_cast<TTablePanel*>(up)) {
      table->SetScrollPositions(x, y);
      return;
    }
    if (TQLScrollPane* pane = AsPane(up)) {
      SetPaneBarPosition(pane, y);
      return;
    }
  }
}

void TQLBrowser::SetFocus() {
  // The browser first, then its centre pane, so that the keys scroll the page.
  try {
    setFocus(Qt::OtherFocusReason);
  } catch (...) {}
  try {
    if (FMainPane) PaneWidget(FMainPane)->setFocus(Qt::OtherFocusReason);
  } catch (...) {}
}

QPoint TQLBrowser::GetScrollPosition() const {
  if (!FMainPane) return {0, 0};
  return {PaneBarValue(FMainPane, false), PaneBarValue(FMainPane, true)};
}

bool TQLBrowser::HandleKey(int key, Qt::KeyboardModifiers shift) {
  if ((shift & Qt::ControlModifier) && key == Qt::Key_A) {
    SelectAll();
    return true;
  }
  if (!FMainPane || !IsScrollKey(key)) return false;
  if (PaneKeyScroll(FMainPane, key)) return true;
  // A pane without a bar leaves the key to the tables that scroll by themselves.
  if (FMainPaintBox && FMainPaintBox->parentWidget())
    for (QObject* child : FMainPaintBox->parentWidget()->children())
      if (auto* table = dynamic_cast<TTablePanel*>(child); table && table->Scrolling() && !table->isHidden())
        table->KeyScroll(key, shift);
  return true;
}

void TQLBrowser::keyPressEvent(QKeyEvent* event) {
  bool used = false;
  GuardedHandler("HandleKey", [&] { used = HandleKey(event->key(), event->modifiers()); });
  if (used)
    event->accept();
  else
    TPanel::keyPressEvent(event);
}

bool TTablePanel::KeyScroll(int key, Qt::KeyboardModifiers) {
  if (!IsScrollKey(key)) return false;
  if (vbar_ && !vbar_->isHidden()) {
    vbar_->setValue(KeyScrollTarget(key, vbar_->value(), vbar_->singleStep(), vbar_->pageStep(), vbar_->minimum(),
                                    vbar_->maximum()));
    try {
      if (QWidget* parent = vbar_->parentWidget()) parent->setFocus();
    } catch (...) {}
  }
  return true;
}
