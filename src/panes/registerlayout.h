/*
 * Joins each pane or bar to the abstract layout interfaces, so the layout can drive it without
 * knowing its class. Most overrides pass the call to the base member of the same name; the
 * explicit base qualifier is needed there, as a plain call would find the override again and never
 * end. ApplyLayoutSettings must run before the target names are asked for, because it is what
 * fills them.
 */
#pragma once
// The register pane, the index-hits pane and their bars as the layout builds and wires
// them: the element settings reach the panes' setters, and the bars, edit and labels the
// wiring finds become their own.

#include <string>
#include <vector>

#include "panes/indexhitspane.h"
#include "panes/registerpane.h"
#include "layout/layoutpanes.h"

class TLayoutRegisterPane : public TQLIndex, public ILayoutTreePane, public ILayoutRegisterPane {
 public:
  using TQLIndex::TQLIndex;
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  // The interface hands over a reference while the pane's setter takes a pointer. The answer is
  // true for every font.
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  using TQLIndex::SetButtonBars;
  // The using line above keeps the base overloads visible, which this declaration would otherwise
  // hide.
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  using TQLIndex::SetSearchEdit;
  void SetSearchEdit(QWidget* edit) override;
  using TQLIndex::SetCountLabel;
  void SetCountLabel(QWidget* label) override;
  void LoadRegisters(const std::string& title) override { TQLIndex::LoadRegisters(title); }
  bool SearchRegister(const std::string& word) override { return TQLIndex::SearchRegister(word); }
  // The name is ignored; the base picks the register without it.
  void SelectNamedRegister(const std::string&) override { TQLIndex::SelectNamedRegister(); }
  int32_t GetEntryCount() const override { return TQLIndex::GetEntryCount(); }
  std::string ResultPaneName() const override { return Target; }
  const TLayoutTreeSettings& LayoutSettings() const { return FSettings; }

 private:
  // Holds default values until ApplyLayoutSettings has run.
  TLayoutTreeSettings FSettings;
};

class TLayoutIndexButtons : public TQLIndexButtons, public ILayoutPaneBar {
 public:
  using TQLIndexButtons::TQLIndexButtons;
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return FTargetName; }

 private:
  std::string FTargetName;
};

class TLayoutIndexToc : public TQLIndexToc, public ILayoutTreePane, public ILayoutIndexHitsPane {
 public:
  using TQLIndexToc::TQLIndexToc;
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  using TQLIndexToc::SetButtonBars;
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  using TQLIndexToc::SetPagesLabel;
  void SetPagesLabel(QWidget* label) override;
  void SetTitle(const std::string& title) override { TQLIndexToc::SetTitle(title); }
  // Passes on the count that the base returns.
  int32_t FillIndexHits(const TStringList& hits) override { return TQLIndexToc::FillIndexHits(hits); }
  QWidget* PagesLabel() const override { return TQLIndexToc::PagesLabel(); }
};

class TLayoutIndexTocButtons : public TQLIndexTocButtons, public ILayoutPaneBar {
 public:
  using TQLIndexTocButtons::TQLIndexTocButtons;
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return FTargetName; }

 private:
  // Empty until the settings are applied.
  std::string FTargetName;
};
