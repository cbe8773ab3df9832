#pragma once
// The document browsers of the layout: a single browser, and a split view that starts with
// one browser and stands in until the split view of several comes.

#include "ui/layout/controlfactory.h"
#include "ui/panel.h"

class TBookSet;
class TBrowserOutput;
class TQLBrowser;
class TTools;

QWidget* CreateDocumentBrowser(QWidget* container, TBookSet* books, TTools* settings,
                               TBrowserOutput* output = nullptr);

class TStandInSplitPane : public TQLPanel, public ILayoutSplitPane {
 public:
  TStandInSplitPane(QWidget* parent, bool transparent, TBookSet* books, TTools* settings);
  QWidget* FirstBrowser() const override;
  void SetShowRowStrip(bool show) override { ShowRowStrip = show; }
  void SetShowColumnStrip(bool show) override { ShowColumnStrip = show; }
  void SetFixTarget(bool fix) override { FixTarget = fix; }

  TQLBrowser* Browser;
  bool ShowRowStrip = true;
  bool ShowColumnStrip = true;
  bool FixTarget = false;

 protected:
  void Resize() override;
};
