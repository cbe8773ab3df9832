#pragma once
// The search-results pane, its bars and its pages label as the layout builds and wires
// them: the element settings reach the pane's setters, and the bars and label the wiring
// finds become its own.

#include <string>
#include <vector>

#include "panes/searchresultspane.h"
#include "layout/layoutpanes.h"

class TLayoutSearchToc : public TQLSearchToc, public ILayoutTreePane {
 public:
  using TQLSearchToc::TQLSearchToc;
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  using TQLSearchToc::SetButtonBars;
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  void SetPagesLabel(QWidget* label) override;
  void SetTitle(const std::string& title) override { TQLSearchToc::SetTitle(title); }
};

class TLayoutSearchTocButtons : public TQLSearchTocButtons, public ILayoutPaneBar {
 public:
  using TQLSearchTocButtons::TQLSearchTocButtons;
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return Target; }
};

class TLayoutSearchPageButtons : public TQLSearchPageButtons, public ILayoutPaneBar {
 public:
  using TQLSearchPageButtons::TQLSearchPageButtons;
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return {}; }
};
