#pragma once
// Controls that stand in for panes whose own classes are still to come: a tree view set
// up from its element and a bar of four paging buttons. Each records what the layout and
// the wiring told it.

#include <QPointer>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ui/imagebutton.h"
#include "layout/controlfactory.h"
#include "layout/layoutpanes.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class TStandInTreePane : public TQLTreeView, public ILayoutTreePane {
 public:
  TStandInTreePane(QWidget* parent, bool transparent, uint16_t code);

  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  std::string KindText() const override { return Settings.Kind; }
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  void SetSearchEdit(QWidget* edit) override { SearchEdit = edit; }
  void SetCountLabel(QWidget* label) override { CountLabel = label; }
  void SetCountLabels(const std::vector<QObject*>& labels) override;
  void SetPagesLabel(QWidget* label) override { PagesLabel = label; }
  void SetKindSelector(QWidget* combo) override { KindSelector = combo; }
  void SetTitle(const std::string& title) override;
  void BuildToc(const std::string& title) override { SetTitle(title); }

  uint16_t Code;
  TLayoutTreeSettings Settings;
  std::vector<QPointer<QWidget>> ButtonBars;
  std::vector<QPointer<QObject>> CountLabels;
  QPointer<QWidget> SearchEdit, CountLabel, PagesLabel, KindSelector;
  std::string Title;
};

class TStandInPaneBar : public TPanel, public ILayoutPaneBar {
 public:
  explicit TStandInPaneBar(QWidget* parent);
  void ApplyLayoutSettings(const TLayoutBarSettings& settings) override;
  std::string TargetName() const override { return Settings.TargetName; }

  TLayoutBarSettings Settings;
  // First, previous, next, last.
  std::array<TQLButton*, 4> Buttons{};
};
