#pragma once
// A stand-in for the reader's main window that builds a layout with the real walk and
// factory and records what the main window would be told: the popup windows, the show
// actions, the option actions, the page changes and the message boxes. The layout
// screenshot tool and the layout tests use it.

#include <QRect>
#include <QWidget>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/stringlist.h"
#include "layout/actionbinding.h"
#include "layout/buildwalk.h"
#include "layout/controlfactory.h"
#include "layout/layoutloader.h"

class TQLTreeView;

class TStandInMainWindow : public ILayoutMainWindow,
                           public ILayoutMainHost,
                           public ILayoutWindowFields,
                           public IActionHost {
 public:
  explicit TStandInMainWindow(TTools* tools, ILayoutPaneFactory* panes = nullptr);
  ~TStandInMainWindow() override;

  // ILayoutMainWindow
  bool MainWindowExists() const override { return Main != nullptr; }
  void BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) override;

  // ILayoutMainHost
  QWidget* MainForm() const override { return Main.get(); }
  QWidget* CreateMainForm() override;
  QWidget* CreateLayoutWindow(uint16_t code) override;
  void RegisterPopupWindow(QWidget* window, const std::string& name) override;
  int PopupWindowCount() const override { return static_cast<int>(FPopupWindows.size()); }
  TLayoutActions& Actions() override { return ActionTable; }
  TTools* Tools() const override { return tools_; }
  void TabChange(QObject* sender) override;
  void TabChanging(QObject* sender) override;
  TQLTreeView* IndexSelectTreeView() const override;
  QWidget* PrintPreviewWindow() const override { return FPrintPreviewWindow; }

  // ILayoutWindowFields
  void SetShowActions(TNotifyEvent show, TNotifyEvent onShow) override;
  void SetStartMaximized(bool value) override { FStartMaximized = value; }
  void RegisterOptionAction(const std::string& line) override { FOptionActions.Add(line); }
  QRect WorkArea() const override { return Work; }

  // IActionHost
  QObject* FindComponentByRef(const std::string& reference) override;
  bool ConfirmDocumentAction(const std::string&, const std::string&) override { return false; }

  // What the main window does at its show: the pane wiring once per build, the show
  // events, anchors, aligned children.
  void FirstShow();

  TLayoutActions ActionTable;
  TLayoutControls Controls;
  std::unique_ptr<QWidget> Main;
  std::vector<std::pair<std::string, QWidget*>> FPopupWindows;
  QWidget* FNoteWindow = nullptr;
  QWidget* FPrintPreviewWindow = nullptr;
  QWidget* FPrintWindow = nullptr;
  QWidget* FIndexSelectWindow = nullptr;
  TQLTreeView* FIndexSelectTree = nullptr;
  TNotifyEvent FShowAction;
  TNotifyEvent FOnShowAction;
  bool FStartMaximized = false;
  bool FPanesWired = false;
  TStringList FOptionActions;
  // The message boxes of the build, and "TabChanging:<name>" / "TabChange:<name>" lines.
  std::vector<std::string> Messages;
  std::vector<std::string> Events;
  QRect Work{0, 0, 800, 600};

 private:
  TTools* tools_;
};
