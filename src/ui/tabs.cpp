/*
 * Keeps the sheets informed as pages change and lets the control show no page. A page changes by a
 * reader's click, by ChangePage, which runs the same events, or by SetActivePage, which tells only
 * the sheets. When Qt's current page changes, the currentChanged handler runs; FUserChange and
 * FQuietSheets tell it which events are fired elsewhere, and FShownIndex which sheet was left.
 */
#include "ui/tabs.h"

#include <QStyleOptionTab>
#include <QStylePainter>
#include <QTabBar>

#include "platform/text_qt.h"

namespace {

// While the control shows no page, no tab looks chosen.
class TSheetTabBar : public QTabBar {
 public:
  TSheetTabBar(QWidget* parent, const TQLTab* tab) : QTabBar(parent), tab_(tab) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (tab_->ActivePage() || count() == 0) {
      QTabBar::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    for (int i = 0; i < count(); ++i) {
      QStyleOptionTab option;
      initStyleOption(&option, i);
      // Qt keeps a current tab even while ActivePage() is null, and would draw it as selected.
      option.state &= ~QStyle::State_Selected;
      painter.drawControl(QStyle::CE_TabBarTab, option);
    }
  }

 private:
  const TQLTab* tab_;
};

}  // namespace

TQLTab::TQLTab(QWidget* owner) : QTabWidget(owner) {
  // Must come before the connection below, which is made to the bar that tabBar() returns.
  setTabBar(new TSheetTabBar(this, this));
  // The owner hears of the pages the reader chooses, not of those the program sets.
  QObject::connect(tabBar(), &QTabBar::tabBarClicked, this, [this](int index) { TabClicked(index); });
  QObject::connect(this, &QTabWidget::currentChanged, this, [this](int index) {
    GuardedHandler(ControlName(this), [&] {
      FNoActivePage = false;
      const bool quiet = FQuietSheets || FUserChange;
      if (auto* old = dynamic_cast<TQLSheet*>(widget(FShownIndex)); old && FShownIndex != index && !quiet)
        Fire(old->OnHide, old);
      FShownIndex = index;
      if (auto* now = dynamic_cast<TQLSheet*>(widget(index)); now && !quiet) Fire(now->OnShow, now);
      if (FUserChange) {
        // Cleared before OnChange, so that a page change made by that handler counts as the
        // program's. The old sheet's OnHide already ran in TabClicked.
        FUserChange = false;
        Fire(OnChange, this);
        if (auto* now = dynamic_cast<TQLSheet*>(widget(index))) Fire(now->OnShow, now);
      }
    });
  });
}

void TQLTab::TabClicked(int index) {
  if (index < 0) return;
  if (FNoActivePage && index == currentIndex()) {
    // The tab still looks chosen while no page shows: a click brings its page back.
    ChangePage(widget(index));
    return;
  }
  if (index == currentIndex()) return;
  GuardedHandler(ControlName(this), [&] {
    if (auto* old = dynamic_cast<TQLSheet*>(ActivePage())) Fire(old->OnHide, old);
    Fire(OnChanging, this);
  });
  // Read by the currentChanged that follows the click, which then fires OnChange and OnShow.
  FUserChange = true;
}

void TQLTab::ChangePage(QWidget* sheet) {
  if ((sheet && indexOf(sheet) < 0) || sheet == ActivePage()) return;
  GuardedHandler(ControlName(this), [&] {
    if (auto* old = dynamic_cast<TQLSheet*>(ActivePage())) Fire(old->OnHide, old);
    Fire(OnChanging, this);
    // The hide event has run and the show event comes last, so SetActivePage must fire neither.
    FQuietSheets = true;
    SetActivePage(sheet);
    FQuietSheets = false;
    Fire(OnChange, this);
    if (auto* now = dynamic_cast<TQLSheet*>(ActivePage())) Fire(now->OnShow, now);
  });
  // Reset again in case the guarded part ended before its own reset.
  FQuietSheets = false;
}

void TQLTab::SetActivePage(QWidget* sheet) {
  GuardedHandler(ControlName(this), [&] {
    if (!sheet) {
      // Read before the flag is set, after which ActivePage() is null. Qt still has a current
      // page, so it is hidden by hand.
      QWidget* old = ActivePage();
      if (!old) return;
      FNoActivePage = true;
      FShownIndex = -1;
      old->hide();
      tabBar()->update();
      if (auto* page = dynamic_cast<TQLSheet*>(old); page && !FQuietSheets) Fire(page->OnHide, page);
      return;
    }
    const int index = indexOf(sheet);
    if (index < 0) return;
    if (!FNoActivePage) {
      setCurrentWidget(sheet);
      return;
    }
    FNoActivePage = false;
    if (index != currentIndex()) {
      setCurrentWidget(sheet);  // the change shows it and tells the sheet
      return;
    }
    // This is already Qt's current page, so no currentChanged would come; showing, repainting and
    // the event are done here.
    sheet->show();
    tabBar()->update();
    FShownIndex = index;
    if (auto* page = dynamic_cast<TQLSheet*>(sheet); page && !FQuietSheets) Fire(page->OnShow, page);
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

// Either flag is enough: clearing one changes nothing while the other is set.
void TQLTab::UpdateFrame() {
  // Without the page frame the pages reach the control's edges.
  setDocumentMode(FTransparent || FFlat);
}
