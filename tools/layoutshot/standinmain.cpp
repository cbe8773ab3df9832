// The stand-in main window of the layout tools and tests.

#include "layoutshot/standinmain.h"

#include <QDialog>

#include "document/vocabulary_layout.h"
#include "platform/text_qt.h"
#include "layout/layoutpanes.h"
#include "layout/panewiring.h"
#include "ui/treeview.h"

// panes may be null, as the header's default has it; CreateLayoutWindow then makes plain dialogs.
TStandInMainWindow::TStandInMainWindow(TTools* tools, ILayoutPaneFactory* panes)
    : ActionTable(this, tools), Controls(*this, panes), tools_(tools) {}

TStandInMainWindow::~TStandInMainWindow() = default;

void TStandInMainWindow::BuildLayoutTree(TLayoutLoad& load, const tQLXDomNode& root) {
  // The callback captures this, so load must not report messages after this object is gone.
  load.MessageBox = [this](const std::string& message) { Messages.push_back(message); };
  // A new build brings new controls, so the next FirstShow has to wire them again.
  FPanesWired = false;
  TLayoutBuilder builder(load, *this, *this, Controls, nullptr);
  builder.BuildLayoutTree(root.Children, nullptr);
}

QWidget* TStandInMainWindow::CreateMainForm() {
  // Main owns the form and callers get a plain pointer. Assigning a new form deletes the previous
  // one together with its Qt children.
  Main = std::make_unique<QWidget>();
  Main->setObjectName("FQLV1Main");
  Main->resize(640, 480);
  return Main.get();
}

// Needs the main form, which becomes the parent of the window; without it the result is null.
QWidget* TStandInMainWindow::CreateLayoutWindow(uint16_t code) {
  if (!Main) return nullptr;
  // The print and word picker windows come from the factory when it makes them.
  QWidget* window = nullptr;
  // The factory is asked first. With no factory, or when it returns null, a plain dialog takes its
  // place, so window is set from here on.
  if (ILayoutPaneFactory* panes = Controls.PaneFactory()) window = panes->CreateLayoutWindow(code, Main.get());
  if (!window) window = new QDialog(Main.get());
  // Remembers the window by its code. A second window with the same code replaces the first in its
  // field, and other codes are only returned to the caller.
  switch (code) {
    case QLL_NOTEWINDOW: FNoteWindow = window; break;
    case QLL_PRINTPREVIEWWINDOW: FPrintPreviewWindow = window; break;
    case QLL_PRINTWINDOW: FPrintWindow = window; break;
    case QLL_IDXSELECTWINDOW:
      FIndexSelectWindow = window;
      // The word picker window comes with its tree; a plain one is given a tree here.
      if (auto* picker = dynamic_cast<ILayoutWordPicker*>(window))
        FIndexSelectTree = picker->GetTreeView();
      else
        FIndexSelectTree = new TQLTreeView(window, false);
      break;
    default: break;
  }
  return window;
}

// Keeps the order of registration and accepts equal or empty names. The pointers do not own the
// windows.
void TStandInMainWindow::RegisterPopupWindow(QWidget* window, const std::string& name) {
  FPopupWindows.emplace_back(name, window);
}

// Only recorded: a sender named "pages" adds "TabChange:pages". The sender must not be null.
void TStandInMainWindow::TabChange(QObject* sender) {
  Events.push_back("TabChange:" + plat::FromQString(sender->objectName()));
}

void TStandInMainWindow::TabChanging(QObject* sender) {
  Events.push_back("TabChanging:" + plat::FromQString(sender->objectName()));
}

void TStandInMainWindow::SetShowActions(TNotifyEvent show, TNotifyEvent onShow) {
  FShowAction = std::move(show);
  FOnShowAction = std::move(onShow);
}

QObject* TStandInMainWindow::FindComponentByRef(const std::string& reference) {
  return Controls.FindComponentByRef(reference);
}

TQLTreeView* TStandInMainWindow::IndexSelectTreeView() const { return FIndexSelectTree; }

// May be called again: showing, events, anchors and alignment are repeated, while the wiring runs
// once per build.
void TStandInMainWindow::FirstShow() {
  if (!Main) return;
  Main->show();
  if (!FPanesWired) {
    // Set before the call, so a FirstShow reached from within the wiring would not wire a second
    // time.
    FPanesWired = true;
    WireLayoutPanes(Controls, *this);
  }
  FireOnShowEvents(Main.get());
  Controls.ApplyAnchors();
  AlignControls(Main.get());
}
