#include "ui/tabs.h"

#include "platform/text_qt.h"

TQLTab::TQLTab(QWidget* owner) : QTabWidget(owner) {
  QObject::connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    GuardedHandler(ControlName(this), [&] {
      if (auto* old = dynamic_cast<TQLSheet*>(widget(FShownIndex)); old && FShownIndex != index) Fire(old->OnHide, old);
      FShownIndex = index;
      if (auto* now = dynamic_cast<TQLSheet*>(widget(index))) Fire(now->OnShow, now);
    });
  });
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
