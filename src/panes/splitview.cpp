// The document browsers of the layout.

#include "panes/splitview.h"

#include "browser/browser.h"

QWidget* CreateDocumentBrowser(QWidget* container, TBookSet* books, TTools* settings, TBrowserOutput* output) {
  return new TQLBrowser(container, TBrowserContext{books, settings, output});
}

TStandInSplitPane::TStandInSplitPane(QWidget* parent, bool transparent, TBookSet* books, TTools* settings)
    : TQLPanel(parent, transparent), Browser(new TQLBrowser(this, TBrowserContext{books, settings})) {
  Browser->setVisible(true);
}

QWidget* TStandInSplitPane::FirstBrowser() const { return Browser; }

void TStandInSplitPane::Resize() {
  TQLPanel::Resize();
  Browser->setGeometry(rect());
}
