#pragma once
// The control factory of the layout and the main window's registries: which control an
// element code makes, where each built control is filed (browser targets, named panes,
// numbered buttons, shortcuts, anchors, state controls) and the lookups on those files.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/stringlist.h"

class QStatusBar;
class TTools;
class TLayoutActions;
class TQLTreeView;

// What a browser tells the registration: its target name. The browser control implements
// it beside its widget.
class ILayoutBrowser {
 public:
  virtual ~ILayoutBrowser() = default;
  virtual std::string BrowserTargetName() const = 0;
};

// A split view of browsers: the browser it starts with.
class ILayoutSplitPane {
 public:
  virtual ~ILayoutSplitPane() = default;
  virtual QWidget* FirstBrowser() const = 0;
  virtual void SetShowRowStrip(bool show) {}
  virtual void SetShowColumnStrip(bool show) {}
  virtual void SetFixTarget(bool fix) {}
  // The commands' hold on the grid: splits from percentages, back to one browser, and the
  // next browser as the default target (null when the target is fixed).
  virtual void SetColumnSplits(const std::string& percentages) {}
  virtual void SetRowSplits(const std::string& percentages) {}
  virtual void ResetSplit() {}
  virtual QWidget* ActivateNextBrowser() { return nullptr; }
};

// Makes the controls that live above this target: browsers, split views, the navigation,
// search, note and print panes. Their events are bound to the main window by whoever
// implements it. Null for a code it does not make.
class ILayoutPaneFactory {
 public:
  virtual ~ILayoutPaneFactory() = default;
  virtual QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) = 0;
  // A window of its own class for a window element (the print windows); null: the main
  // window's plain one.
  virtual QWidget* CreateLayoutWindow(uint16_t code, QWidget* owner) { return nullptr; }
};

// The main window as the build sees it. The shell's main window implements it; tests use
// a recording fake.
class ILayoutMainHost {
 public:
  virtual ~ILayoutMainHost() = default;
  // Null until a MAINWINDOW element made it.
  virtual QWidget* MainForm() const = 0;
  // The application's form creation; returns the main window.
  virtual QWidget* CreateMainForm() = 0;
  // A further window (popup, note, print preview, print, index picker), owned by the main
  // window; null when the main window cannot make one of that code.
  virtual QWidget* CreateLayoutWindow(uint16_t code) = 0;
  virtual void RegisterPopupWindow(QWidget* window, const std::string& name) = 0;
  virtual int PopupWindowCount() const = 0;
  virtual TLayoutActions& Actions() = 0;
  // Null before the settings object exists.
  virtual TTools* Tools() const = 0;
  // The page control's change events.
  virtual void TabChange(QObject* sender) = 0;
  virtual void TabChanging(QObject* sender) = 0;
  // The tree view of the word picker window; null without that window or its tree.
  virtual TQLTreeView* IndexSelectTreeView() const { return nullptr; }
  // The main-view paging bars show the count and position of the target browser's views.
  virtual void UpdateMainviewButtons(int32_t count, int32_t position, QWidget* target) {}
  // The print preview window (element PRINTPREVIEWWINDOW); null without one.
  virtual QWidget* PrintPreviewWindow() const { return nullptr; }
  // The four events of a main-view paging bar (the sender is the bar).
  virtual void MainviewFirst(QObject* sender) {}
  virtual void MainviewPrev(QObject* sender) {}
  virtual void MainviewNext(QObject* sender) {}
  virtual void MainviewLast(QObject* sender) {}
  // Parts of the layout that wait for the first paint (TLayoutWaitingParts) are built at
  // once when a look-up names one of their controls (true when that built them), or when
  // the container of one (a sheet) is shown.
  virtual bool BuildWaitingPartNamed(const std::string& name) { return false; }
  virtual void BuildWaitingPartIn(const QObject* container) {}
  // The application's exception hook: a command bound to a control failed.
  virtual void AppException(const std::string& message);
};

// The named single panes of the main window and the lists of panes, by element code.
struct TLayoutPaneFiles {
  QPointer<QWidget> FContentsPane, FRegisterPane, FRegisterSearchEdit, FRegisterCountLabel, FIndexTocPane,
      FIndexHitsLabel, FHistoryPane, FMarkKindBox, FChkCurrent, FChkTitle, FChkDoubleTrunc,
      FChkWordRoot, FChkPhonetic, FPrintSelectGroup, FPrintDeleteMarks, FPrintPreviewButtons,
      FPrintPreviewLabel, FPrintRange;
  QPointer<QStatusBar> FStatusBar;
  std::vector<QPointer<QWidget>> FContentsButtonBars, FRegisterButtonBars, FIndexTocBars,
      FSearchTocBars, FSearchCountLabels, FSearchPanes, FHistoryButtonBars, FMarksButtonBars,
      FMarkPanes, FScrollers, FPageHitBars, FSearchFields, FBrowserPanels, FMainviewBars;
};

unsigned ParseAnchors(const std::string& text);

// The component's layout ID (0 without one).
int32_t ComponentTag(const QObject* component);
void SetComponentTag(QObject* component, int32_t tag);

class TLayoutControls {
 public:
  // paneFactory may be null: the panes of later subsystems are then placeholders.
  TLayoutControls(ILayoutMainHost& host, ILayoutPaneFactory* paneFactory);

  // A new control owned and parented by the container, or null.
  QWidget* CreateLayoutControl(uint16_t code, QWidget* container, bool transparent);
  void RegisterLayoutControl(QObject* component);
  void RegisterShortcut(QObject* component, uint16_t shortcut);
  void RegisterAnchors(const std::string& line);
  void RegisterToggleButton(QObject* button);
  void RegisterPanel(QObject* panel);
  // The anchors registered from the entry's index on.
  void ApplyAnchors(int from = 0);
  // Releases the other numbered buttons of the sender's group and presses the sender.
  void GroupButtonClick(QObject* sender);

  QWidget* FindBrowserTarget(const std::string& name) const;
  // Where the panes are made; null in builds without them.
  ILayoutPaneFactory* PaneFactory() const { return paneFactory_; }
  bool IsBrowserVisible(const QWidget* control) const;
  QObject* FindComponentByRef(const std::string& reference) const;
  QObject* FindComponentByTag(int32_t tag) const;
  QObject* FindNamedControl(const std::string& name) const;
  // Every registry empty: the layout is torn down.
  void Clear();

  // Target name to browser; names ignore case.
  std::vector<std::pair<std::string, QPointer<QWidget>>> FBrowserTargets;
  std::string FDefaultTarget;
  std::vector<std::pair<std::string, QPointer<QWidget>>> FNumberedButtons;
  std::vector<QPointer<QObject>> FCountLabels;
  std::vector<QPointer<QObject>> FStateControls;
  TStringList FNamedPanes;  // sorted, ignoring case; objects are the panes (QObject*)
  QPointer<QWidget> FDefaultButton;
  TStringList FShortcuts;  // sorted, duplicates kept; objects are the controls (QObject*)
  TStringList FAnchorEntries;
  std::vector<std::pair<std::string, QPointer<QWidget>>> FToggleButtons;
  std::vector<QPointer<QWidget>> FDockPanels;
  TLayoutPaneFiles Panes;
  // The element codes that were given a placeholder because nothing makes their control yet.
  std::vector<uint16_t> Placeholders;

 private:
  int BrowserIndex(const std::string& name) const;
  QWidget* CreatePlaceholder(uint16_t code, QWidget* container);
  void FileControl(uint16_t code, QWidget* control);
  void RegisterBrowser(QWidget* browser, bool fromSplitPane);

  ILayoutMainHost& host_;
  ILayoutPaneFactory* paneFactory_;
};

// Finds the first component below owner (depth first, each before its own children) whose
// name equals name ignoring case.
QObject* FindComponentByName(const QObject* owner, const std::string& name);
