// The pane wiring after the build and the page moves of the main window's commands.

#include "layout/panewiring.h"

#include <QApplication>
#include <QEvent>

#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "layout/layoutprint.h"
#include "ui/imagebutton.h"
#include "layout/controlfactory.h"
#include "layout/layoutbrowser.h"
#include "layout/layoutpanes.h"
#include "ui/scroller.h"
#include "ui/tabs.h"

namespace {

// Connects the finished controls of a layout with each other. WireLayoutPanes runs once after the
// build and leaves out the steps named in its waiting mask; WireWaitingPanes runs such steps
// later, and PaneWiringOf tells which step a node belongs to. All of them work on the lists in
// TLayoutControls, where list order decides which pane counts as the first. The page functions at
// the end climb from a control through its enclosing page controls to switch, query or hide them.
std::string NameOf(const QObject* component) { return component ? plat::FromQString(component->objectName()) : ""; }

std::string Option(ILayoutMainHost& host, const char* name) {
  TTools* tools = host.Tools();
  return tools ? tools->FOptions.Values(name) : std::string();
}

// A QPointer turns null when its widget is deleted, so the wiring sees only widgets that still
// exist. The order is kept, which matters where the first pane is favored.
std::vector<QWidget*> Live(const std::vector<QPointer<QWidget>>& list) {
  std::vector<QWidget*> result;
  for (const QPointer<QWidget>& item : list)
    if (item) result.push_back(item);
  return result;
}

ILayoutTreePane* TreePane(QWidget* control) { return dynamic_cast<ILayoutTreePane*>(control); }

// A widget that is no pane bar gives an empty target, and BelongingTo then counts it to the first
// pane.
std::string BarTarget(const QWidget* bar) {
  const auto* paneBar = dynamic_cast<const ILayoutPaneBar*>(bar);
  return paneBar ? paneBar->TargetName() : std::string();
}

// The controls of the list that belong to the pane: those whose target names it, and those
// without a target when it is the first pane.
template <class Target>
std::vector<QWidget*> BelongingTo(const std::vector<QWidget*>& controls, const QWidget* pane, bool firstPane,
                                  Target target) {
  std::vector<QWidget*> result;
  const std::string name = NameOf(pane);
  for (QWidget* control : controls) {
    // With panes A and B and controls aimed at "B" and at nothing, A gets the second control and B
    // the first. A control naming an unknown pane goes to none.
    const std::string wanted = target(control);
    if (wanted == name || (wanted.empty() && firstPane)) result.push_back(control);
  }
  return result;
}

// Eats tool tips while the reader has switched hints off.
class THintSwitch : public QObject {
 public:
  // Installed on the application, the filter sees the events of widgets in all windows; the owner
  // deletes it.
  explicit THintSwitch(QObject* owner) : QObject(owner) { qApp->installEventFilter(this); }
  bool Shown = true;

 protected:
  // True ends the delivery of the event, so only tool tip events are held back, and only while
  // Shown is false.
  bool eventFilter(QObject*, QEvent* event) override { return !Shown && event->type() == QEvent::ToolTip; }
};

}  // namespace

// The filter is found again by its object name among the main form's direct children. Repeated
// calls therefore change the one filter instead of stacking new ones.
void ApplyHintOption(ILayoutMainHost& host) {
  QWidget* main = host.MainForm();
  if (!main || !qApp) return;
  auto* hints = dynamic_cast<THintSwitch*>(main->findChild<QObject*>("qlHintSwitch", Qt::FindDirectChildrenOnly));
  if (!hints) {
    hints = new THintSwitch(main);
    hints->setObjectName("qlHintSwitch");
  }
  // Anything but "1" switches the tips off, also the empty text that Option gives when the host
  // has no tools.
  hints->Shown = Option(host, Opt::SHOWHINT) == "1";
}

namespace {

// Replaces the target names by the browsers' object names. An unnamed browser or one called
// "screen" moves to the front, which makes it the main browser for LinkBrowserTargets: "left",
// "screen", "right" becomes "screen", "left", "right".
void RekeyBrowserTargets(TLayoutControls& controls) {
  const auto old = std::move(controls.FBrowserTargets);
  controls.FBrowserTargets.clear();
  controls.FDefaultTarget.clear();
  for (const auto& [target, browser] : old) {
    const std::string name = NameOf(browser);
    // An unnamed browser leaves the default target empty, so a later "screen" can still move in
    // front of it and become the default.
    if (controls.FDefaultTarget.empty() && (name.empty() || plat::AnsiSameText(name, "screen"))) {
      controls.FBrowserTargets.insert(controls.FBrowserTargets.begin(), {name, browser});
      controls.FDefaultTarget = name;
    } else {
      controls.FBrowserTargets.emplace_back(name, browser);
    }
  }
}

// Ignores case, and the first match in list order wins; null when no browser has the name.
QWidget* BrowserOf(const TLayoutControls& controls, const std::string& target) {
  for (const auto& [name, browser] : controls.FBrowserTargets)
    if (plat::AnsiSameText(name, target)) return browser;
  return nullptr;
}

// A scroller or panel whose target matches no browser is left unconnected.
void WireScrollersAndPanels(TLayoutControls& controls) {
  for (QWidget* control : Live(controls.Panes.FScrollers)) {
    auto* scroller = dynamic_cast<TQLScroller*>(control);
    if (QWidget* browser = scroller ? BrowserOf(controls, scroller->FTarget) : nullptr)
      SetLayoutBrowserScroller(browser, scroller, scroller->FHorizontal);
  }
  for (QWidget* control : Live(controls.Panes.FBrowserPanels)) {
    auto* panel = dynamic_cast<TQLPanel*>(control);
    if (QWidget* browser = panel ? BrowserOf(controls, panel->FTargetName) : nullptr)
      AddLayoutBrowserPanel(browser, panel);
  }
}

// A single pane takes all the bars, whatever target they name. With several panes the targets
// decide, and bars or labels without one go to the first live pane.
void WireSearchResults(TLayoutControls& controls, const std::string& title) {
  const TLayoutPaneFiles& p = controls.Panes;
  const std::vector<QWidget*> panes = Live(p.FSearchPanes);
  const std::vector<QWidget*> bars = Live(p.FSearchTocBars);
  const std::vector<QWidget*> labels = Live(p.FSearchCountLabels);
  if (panes.size() == 1) {
    if (ILayoutTreePane* pane = TreePane(panes.front())) {
      pane->SetButtonBars(bars);
      if (!labels.empty()) pane->SetPagesLabel(labels.front());
      pane->SetTitle(title);
    }
    return;
  }
  for (size_t i = 0; i < panes.size(); ++i) {
    ILayoutTreePane* pane = TreePane(panes[i]);
    if (!pane) continue;
    // A pane without bars of its own gets no call at all, rather than an empty list.
    if (auto own = BelongingTo(bars, panes[i], i == 0, BarTarget); !own.empty()) pane->SetButtonBars(own);
    const auto labelTarget = [](const QWidget* label) { return LayoutHint(label); };
    if (auto own = BelongingTo(labels, panes[i], i == 0, labelTarget); !own.empty()) pane->SetPagesLabel(own.back());
    pane->SetTitle(title);
  }
}

// Follows the same split as WireSearchResults between one pane and several, but count labels are
// shared out by name and pane kind instead of by target.
void WireMarks(TLayoutControls& controls, const std::string& title) {
  const TLayoutPaneFiles& p = controls.Panes;
  const std::vector<QWidget*> panes = Live(p.FMarkPanes);
  const std::vector<QWidget*> bars = Live(p.FMarksButtonBars);
  std::vector<QObject*> labels;
  for (const QPointer<QObject>& label : controls.FCountLabels)
    if (label) labels.push_back(label);
  if (panes.size() == 1) {
    if (ILayoutTreePane* pane = TreePane(panes.front())) {
      pane->SetCountLabels(labels);
      pane->SetButtonBars(bars);
      pane->SetKindSelector(p.FMarkKindBox);
      pane->SetTitle(title);
    }
    return;
  }
  for (size_t i = 0; i < panes.size(); ++i) {
    ILayoutTreePane* pane = TreePane(panes[i]);
    if (!pane) continue;
    if (auto own = BelongingTo(bars, panes[i], i == 0, BarTarget); !own.empty()) pane->SetButtonBars(own);
    // No fallback to the first pane here: the selector has to name the pane it serves.
    if (p.FMarkKindBox && LayoutHint(p.FMarkKindBox) == NameOf(panes[i])) pane->SetKindSelector(p.FMarkKindBox);
    // Basket panes take the labels whose names begin with BASKETCOUNTLABEL and other panes take
    // the rest. rfind with position 0 tests just the start of the name, so "BASKETCOUNTLABEL2" is
    // a basket label too.
    const bool basket = pane->KindText() == "basket";
    std::vector<QObject*> own;
    for (QObject* label : labels)
      if ((NameOf(label).rfind("BASKETCOUNTLABEL", 0) == 0) == basket) own.push_back(label);
    if (!own.empty()) pane->SetCountLabels(own);
    pane->SetTitle(title);
  }
}

// Climbs from the control to the child of its nearest page control (or to the topmost
// control); the page control, or null. stopAt ends the climb with stopped set.
TQLTab* NearestPageControl(const QWidget*& control, const QWidget* stopAt, bool& stopped) {
  stopped = false;
  for (;;) {
    const QWidget* parent = control->parentWidget();
    if (!parent) return nullptr;
    // Tested before the page control checks, so the climb ends at stopAt even if that widget were
    // a page control itself.
    if (stopAt && parent == stopAt) {
      stopped = true;
      return nullptr;
    }
    // The child left in control need not be a page, so callers that depend on one test it for
    // TQLSheet.
    if (auto* tab = dynamic_cast<TQLTab*>(const_cast<QWidget*>(parent))) return tab;
    // A page's parent is the page control's page stack.
    if (auto* tab = dynamic_cast<TQLTab*>(parent->parentWidget());
        tab && tab->indexOf(const_cast<QWidget*>(control)) >= 0)
      return tab;
    control = parent;
  }
}

// The system's current printer becomes the printer of the settings object, asked of the
// printer source when the settings object first needs it: asking loads the print support.
void UseSystemDefaultPrinter(ILayoutMainHost& host) {
  TTools* tools = host.Tools();
  if (!tools || Option(host, Opt::USESYSTEMDEFAULTPRINTER) != "1") return;
  IPrinterSource* source = GetPrinterSource();
  // Only the source pointer is captured, so the source must still exist when the printer is first
  // read. A failing or missing printer is logged and read as null.
  tools->FPrinter.ReadLater([source]() -> IPrinter* {
    IPrinter* printer = nullptr;
    try {
      printer = source ? source->CurrentPrinter() : nullptr;
    } catch (const std::exception& error) {
      LogError(error.what());
      return nullptr;
    }
    if (!printer) {
      LogError("ACHTUNG: Es ist kein Drucker installiert!");
      return nullptr;
    }
    // The details serve the log only; an error while collecting them does not cost the printer.
    try {
      LogPrinterDetails(*printer);
    } catch (const std::exception& error) { LogError(error.what()); }
    return printer;
  });
  // Goes through FPrinter, so asking for the orientation also asks for the printer. Without a
  // printer, or after an error, the result is 0.
  tools->FPrinterOrientation.ReadLater([tools]() -> uint8_t {
    try {
      IPrinter* printer = tools->FPrinter;
      return printer ? printer->Orientation() : 0;
    } catch (const std::exception& error) {
      LogError(error.what());
      return 0;
    }
  });
}

}  // namespace

// The first entry is the main browser and gets each later one as companion under its target name.
// Any rekeying has to be done before, because names and order are taken from the list as it
// stands.
void LinkBrowserTargets(TLayoutControls& controls) {
  if (controls.FBrowserTargets.size() < 2) return;
  QWidget* first = controls.FBrowserTargets.front().second;
  for (size_t i = 1; i < controls.FBrowserTargets.size(); ++i)
    AddLayoutCompanionBrowser(first, controls.FBrowserTargets[i].first, controls.FBrowserTargets[i].second);
}

// Links in one direction: a box is linked to the box it names, and the way back exists only if
// that one names it in turn. A target that is no search box is ignored.
void LinkSearchBoxes(TLayoutControls& controls) {
  for (int i = 0; i < controls.FNamedPanes.Count(); ++i) {
    // The list stores bare object pointers, so its entries must be live QObjects here.
    auto* box = dynamic_cast<ILayoutSearchBox*>(reinterpret_cast<QObject*>(controls.FNamedPanes.Objects(i)));
    if (!box || box->LinkTargetName().empty()) continue;
    QObject* partner = controls.FindNamedControl(box->LinkTargetName());
    if (auto* other = dynamic_cast<ILayoutSearchBox*>(partner)) box->SetLinkedBox(other);
  }
}

// Each entry holds the partner's name and the button. For A naming "B" and B naming "A", the first
// pass joins both and hides B, and the second skips B as already paired. Only entries further down
// are searched, so the earlier button of a pair stays visible.
void PairToggleButtons(TLayoutControls& controls) {
  auto& list = controls.FToggleButtons;
  for (size_t i = 0; i < list.size(); ++i) {
    auto* button = dynamic_cast<TQLButton*>(list[i].second.data());
    if (!button || button->FTogglePartner) continue;
    for (size_t j = i + 1; j < list.size(); ++j) {
      auto* later = dynamic_cast<TQLButton*>(list[j].second.data());
      if (!later || NameOf(later) != list[i].first) continue;
      button->FTogglePartner = later;
      later->FTogglePartner = button;
      later->hide();
    }
  }
}

// The order of the tests is the order of preference: contents, marks, history, search results,
// index hits, register. Null when the layout has none of them.
QWidget* FirstLayoutPane(const TLayoutControls& controls) {
  const TLayoutPaneFiles& p = controls.Panes;
  auto first = [](const std::vector<QPointer<QWidget>>& list) -> QWidget* {
    for (const QPointer<QWidget>& pane : list)
      if (pane) return pane;
    return nullptr;
  };
  if (p.FContentsPane) return p.FContentsPane;
  if (QWidget* pane = first(p.FMarkPanes)) return pane;
  if (p.FHistoryPane) return p.FHistoryPane;
  if (QWidget* pane = first(p.FSearchPanes)) return pane;
  if (p.FIndexTocPane) return p.FIndexTocPane;
  return p.FRegisterPane;
}

namespace {

// The preview pane of the print preview window gets the layout's bar, page label and print
// range; the main window's print range field is then cleared.
void WirePrintPreview(TLayoutControls& controls, ILayoutMainHost& host) {
  auto* window = dynamic_cast<ILayoutPrintPreviewWindow*>(host.PrintPreviewWindow());
  ILayoutPrintPreview* pane = window ? window->LayoutPrintPreview() : nullptr;
  // Without a preview pane the print range field is kept, so a later call can still hand it over.
  if (!pane) return;
  TLayoutPaneFiles& p = controls.Panes;
  pane->WireLayoutControls(p.FPrintPreviewButtons, p.FPrintPreviewLabel, p.FPrintRange);
  p.FPrintRange = nullptr;
}

}  // namespace

// The node code decides first; names matter only for codes without a step, and must arrive in
// upper case. 0 means that the node belongs to no step that can wait, as with the contents pane,
// which WireLayoutPanes always wires itself.
unsigned PaneWiringOf(uint16_t code, const std::string& upperName) {
  switch (code) {
    case QLL_SCOMBO:
    case QLL_SLIST: return pwSearchBoxes;
    case QLL_IDX:
    case QLL_IDXBUTTONS:
    case QLL_IDXSEARCH:
    case QLL_IDXLABEL: return pwRegister;
    case QLL_IDXTOC:
    case QLL_IDXTOCBUTTONS:
    case QLL_IDXTOCLABEL: return pwIndexHits;
    case QLL_SEARCHTOC:
    case QLL_SEARCHTOCBUTTONS:
    case QLL_SEARCHTOCLABEL: return pwSearchResults;
    case QLL_PRIORTOC:
    case QLL_PRIORTOCBUTTONS: return pwHistory;
    case QLL_MARKTOC:
    case QLL_MARKTOCBUTTONS:
    case QLL_MARKTOCSELECT: return pwMarks;
    case QLL_PRINTSELECTGROUP: return pwPrintSelect;
    case QLL_PRINTPREVIEW:
    case QLL_PRINTPREVIEWBUTTONS:
    case QLL_PRINTPREVIEWLABEL:
    case QLL_PRINTRANGE: return pwPrintPreview;
    default: break;
  }
  // The count labels of the marks panes are known by their names.
  if (upperName == "NOTECOUNTLABEL" || upperName == "BOOKMARKCOUNTLABEL" || upperName == "PRINTMARKCOUNTLABEL" ||
      upperName.rfind("BASKETCOUNTLABEL", 0) == 0)
    return pwMarks;
  return 0;
}

namespace {

// Each step runs if its bit is set and its pane exists; TreePane gives null for a missing pane,
// which skips the step.
void WireSteps(TLayoutControls& controls, ILayoutMainHost& host, unsigned steps) {
  const std::string title = host.Tools() ? host.Tools()->FProjectTitle : std::string();
  const TLayoutPaneFiles& p = controls.Panes;
  if (steps & pwRegister)
    if (ILayoutTreePane* pane = TreePane(p.FRegisterPane)) {
      pane->SetButtonBars(Live(p.FRegisterButtonBars));
      pane->SetSearchEdit(p.FRegisterSearchEdit);
      pane->SetCountLabel(p.FRegisterCountLabel);
      // The registers are loaded after the bars, search edit and count label are in place.
      pane->LoadRegisters(title);
    }
  if (steps & pwIndexHits)
    if (ILayoutTreePane* pane = TreePane(p.FIndexTocPane)) {
      pane->SetButtonBars(Live(p.FIndexTocBars));
      pane->SetPagesLabel(p.FIndexHitsLabel);
      pane->SetTitle(title);
    }
  if (steps & pwSearchResults) WireSearchResults(controls, title);
  if (steps & pwHistory)
    if (ILayoutTreePane* pane = TreePane(p.FHistoryPane)) {
      pane->SetButtonBars(Live(p.FHistoryButtonBars));
      pane->SetTitle(title);
    }
  if (steps & pwMarks) WireMarks(controls, title);
}

// Kept apart from WireSteps so that WireLayoutPanes can activate the first page between the two.
void WireLateSteps(TLayoutControls& controls, ILayoutMainHost& host, unsigned steps) {
  const TLayoutPaneFiles& p = controls.Panes;
  if (steps & pwPrintSelect)
    if (auto* group = dynamic_cast<ILayoutPrintSelectGroup*>(p.FPrintSelectGroup.data())) group->BuildChoices();
  if (steps & pwPrintPreview) WirePrintPreview(controls, host);
}

constexpr unsigned kAllSteps = ~0u;

}  // namespace

void WireLayoutPanes(TLayoutControls& controls, ILayoutMainHost& host, unsigned waiting) {
  // A waiting mask of pwMarks, for instance, runs everything here except WireMarks, which
  // WireWaitingPanes can do later.
  const unsigned steps = kAllSteps & ~waiting;
  // Must come before the linking and the scrollers, since both look at the target names it
  // replaces.
  if (Option(host, Opt::NEWBROWSERTARGET) == "1") RekeyBrowserTargets(controls);
  LinkBrowserTargets(controls);
  if (steps & pwSearchBoxes) LinkSearchBoxes(controls);
  host.UpdateMainviewButtons(0, 0, nullptr);
  WireScrollersAndPanels(controls);

  const std::string title = host.Tools() ? host.Tools()->FProjectTitle : std::string();
  const TLayoutPaneFiles& p = controls.Panes;
  if (ILayoutTreePane* pane = TreePane(p.FContentsPane)) {
    pane->SetButtonBars(Live(p.FContentsButtonBars));
    pane->BuildToc(title);
  }
  WireSteps(controls, host, steps);
  // Runs after the panes are wired, because switching pages fires the page controls' change
  // events.
  if (QWidget* pane = FirstLayoutPane(controls)) ActivatePageOf(pane, true, host.MainForm());
  WireLateSteps(controls, host, steps);
  PairToggleButtons(controls);
  ApplyHintOption(host);
  UseSystemDefaultPrinter(host);
}

// Does only the steps asked for; browser links, page activation, toggle pairs, the hint option and
// the printer are left to WireLayoutPanes.
void WireWaitingPanes(TLayoutControls& controls, ILayoutMainHost& host, unsigned steps) {
  if (!steps) return;
  if (steps & pwSearchBoxes) LinkSearchBoxes(controls);
  WireSteps(controls, host, steps);
  WireLateSteps(controls, host, steps);
}

// Works from the innermost page control outwards, so a pane on nested pages is brought up at each
// level, until the main form or the top is reached. With firstPage each page control shows its
// page 0, whichever page holds the control; otherwise it shows the page found by the climb.
void ActivatePageOf(QWidget* control, bool firstPage, const QWidget* mainForm) {
  while (control) {
    const QWidget* climbed = control;
    bool stopped = false;
    TQLTab* tab = NearestPageControl(climbed, mainForm, stopped);
    if (stopped || !tab) return;
    auto* sheet = dynamic_cast<TQLSheet*>(const_cast<QWidget*>(climbed));
    // If the climb did not end at a sheet, this level is left unswitched and the climb goes on
    // above it.
    if (firstPage || sheet) {
      Fire(tab->OnChanging, tab);
      // An empty page control has no page 0, so no page is set, but both events are fired all the
      // same.
      if (QWidget* page = firstPage ? tab->widget(0) : sheet) tab->SetActivePage(page);
      Fire(tab->OnChange, tab);
      if (firstPage) tab->setVisible(true);
      const_cast<QWidget*>(climbed)->update();
    }
    tab->update();
    // The page control becomes the next starting point, which leads to the one around it.
    control = tab;
  }
}

// Looks at the nearest page control only: true does not mean that the pages around it are active
// too. The climb moves the local pointer from the control to its page, which is what gets
// compared.
bool IsOnActivePage(const QWidget* control) {
  if (!control) return false;
  bool stopped = false;
  TQLTab* tab = NearestPageControl(control, nullptr, stopped);
  return tab && dynamic_cast<const TQLSheet*>(control) && tab->ActivePage() == control;
}

// Hides the whole page control with all its pages, not just the page that holds the control.
void HidePaneTabControl(QWidget* control) {
  if (!control) return;
  const QWidget* climbed = control;
  bool stopped = false;
  TQLTab* tab = NearestPageControl(climbed, nullptr, stopped);
  if (tab && dynamic_cast<const TQLSheet*>(climbed)) tab->hide();
}

void ShowOwnerForm(QWidget* control, const QWidget* mainForm) {
  if (!control) return;
  // For a top-level widget window() returns the widget itself, so the test against control leaves
  // such a widget alone, as it does the main form.
  QWidget* form = control->window();
  if (form && form != control && form != mainForm) form->setVisible(true);
}
