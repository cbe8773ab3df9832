#include "ui/tabs.h"

#include <QTabBar>

#include "platform/text_qt.h"

TQLTab::TQLTab(QWidget* owner) : QTabWidget(owner) {
  // The owner hears of the pages the reader chooses, not of those the program sets.
  QObject::connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { TabClicked(index); });
  QObject::connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    GuardedHandler(ControlName(this), [&] {
      if (auto* old = dynamic_cast<TQLSheet*>(widget(FShownIndex)); old && FShownIndex != index) Fire(old->OnHide, old);
      FShownIndex = index;
      if (auto* now = dynamic_cast<TQLSheet*>(widget(index))) Fire(now->OnShow, now);
      if (FUserChange) {
        FUserChange = false;
        Fire(OnChange, this);
      }
    });
  });
}

void TQLTab::TabClicked(int index) {
  if (index < 0 || index == currentIndex()) return;
  GuardedHandler(ControlName(this), [&] { Fire(OnChanging, this); });
  FUserChange = true;
}

int TQLTab::AddSheet(TQLSheet* sheet, const std::string& caption) {
  const int index = addTab(sheet, plat::ToQString(caption));
  if (count() == 1) FShownIndex = currentIndex();
  return index;
}

void TQLTab::SetTransparent(bool value) {
  FTransparent = value;
  UpdateFrame();
}

void TQLTab::SetFlat(bool value) {
  FFlat = value;
  UpdateFrame();
}

void TQLTab::UpdateFrame() {
  // Without the page frame the pages reach the control's edges.
  setDocumentMode(FTransparent || FFlat);
}
