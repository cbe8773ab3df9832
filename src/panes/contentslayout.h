#pragma once
// The contents pane and its stepping bar as the layout builds and wires them: the layout's
// settings reach the pane's setters, and the bars the wiring finds become its own.

#include <string>
#include <vector>

#include "panes/contentspane.h"
#include "layout/layoutpanes.h"

// The tree's share of a tree pane's layout settings (scroll-bar pictures, lines, colours,
// marks, tooltips), handed to the pane's own setters.
void ApplyTreeLayoutSettings(TTreePaneSetters& pane, const TLayoutTreeSettings& settings);

class TLayoutContentsPane : public TQLInhalt, public ILayoutTreePane {
 public:
  using TQLInhalt::TQLInhalt;
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  using TQLInhalt::SetButtonBars;
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  void BuildToc(const std::string& title) override { TQLInhalt::BuildToc(title); }
};

class TLayoutTocButtons : public TQLTocButtons, public ILayoutPaneBar {
 public:
  using TQLTocButtons::TQLTocButtons;
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return FTargetName; }

 private:
  std::string FTargetName;
};
