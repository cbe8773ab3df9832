// The control factory of the layout, the registration of built controls and the lookups.

#include "layout/controlfactory.h"

#include <QGroupBox>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStatusBar>

#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "document/vocabulary_layout.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "ui/buttonbar.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/layoutbrowser.h"
#include "ui/mainviewbuttons.h"
#include "ui/menuitem.h"
#include "ui/radiogroup.h"
#include "ui/scroller.h"
#include "ui/searchedit.h"
#include "ui/stdcontrols.h"
#include "ui/tabs.h"

namespace {

// The tag lives in a dynamic Qt property, so widgets, menu items and other objects can carry one
// without sharing a base class.
const char* const kTagProperty = "qlLayoutTag";

// Works byte by byte. The cast to unsigned char keeps bytes above 127 from turning negative where
// char is signed.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(plat::AnsiLowerChar(static_cast<unsigned char>(c)));
  return text;
}

// With start position 0, rfind can match only at the beginning, so the rest of the text is not
// searched.
bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

// Stands in for a control whose class another part of the program makes.
class TLayoutPlaceholder : public QWidget {
 public:
  TLayoutPlaceholder(QWidget* parent, uint16_t code) : QWidget(parent), Code(code) {}
  uint16_t Code;
};

}  // namespace

// Looks for the words anywhere in the text, so their order and separators do not matter, but they
// must be in lower case. "left,right" gives akLeft | akRight; a text with none of the four words
// gives 0.
unsigned ParseAnchors(const std::string& text) {
  unsigned anchors = 0;
  if (text.find("left") != std::string::npos) anchors |= akLeft;
  if (text.find("top") != std::string::npos) anchors |= akTop;
  if (text.find("right") != std::string::npos) anchors |= akRight;
  if (text.find("bottom") != std::string::npos) anchors |= akBottom;
  return anchors;
}

// Gives 0 for a null component and also for one without the property, so a tag of 0 cannot be told
// from no tag.
int32_t ComponentTag(const QObject* component) { return component ? component->property(kTagProperty).toInt() : 0; }

// A window without the system report: the line alone.
void ILayoutMainHost::AppException(const std::string& message) { LogError("Exception:" + message); }

void SetComponentTag(QObject* component, int32_t tag) {
  if (component) component->setProperty(kTagProperty, tag);
}

// Searches depth first: a child is tested before its own descendants, and its whole subtree before
// the next sibling, so with duplicate names the first in that order wins. Case is ignored, and the
// owner itself is not compared.
QObject* FindComponentByName(const QObject* owner, const std::string& name) {
  if (!owner) return nullptr;
  const std::string wanted = Lower(name);
  for (QObject* child : owner->children()) {
    if (Lower(plat::FromQString(child->objectName())) == wanted) return child;
    if (QObject* found = FindComponentByName(child, name)) return found;
  }
  return nullptr;
}

TLayoutControls::TLayoutControls(ILayoutMainHost& host, ILayoutPaneFactory* paneFactory)
    : host_(host), paneFactory_(paneFactory) {
  // Both settings are made while the list is still empty, so every name is filed under the same
  // ordering that FindNamedControl later searches by.
  FNamedPanes.SetCaseSensitive(false);
  FNamedPanes.SetSorted(true);
  // Several components may share one shortcut, so equal keys must be accepted. The keys are
  // decimal texts and sort as text: "112" comes before "13".
  FShortcuts.SetDuplicates(dupAccept);
  FShortcuts.SetSorted(true);
}

// Returns a real widget, so the caller can treat the element like one whose control exists. The
// code goes into Placeholders as a record of what was replaced.
QWidget* TLayoutControls::CreatePlaceholder(uint16_t code, QWidget* container) {
  Placeholders.push_back(code);
  LogInfo("Layout element without its control yet: " + ElementNameOf(vocLayout, code));
  return new TLayoutPlaceholder(container, code);
}

// Makes the control as a child of the container, which then owns it by Qt's parent rule. A null
// result means the code makes no control here, or a sheet has no tab around it; those cases return
// early and are never filed in Panes.
QWidget* TLayoutControls::CreateLayoutControl(uint16_t code, QWidget* container, bool transparent) {
  QWidget* control = nullptr;
  switch (code) {
    case QLL_MAINMENU: control = new QMenuBar(container); break;
    case QLL_BUTTON: {
      auto* button = new TQLButton(container);
      control = button;
      break;
    }
    case QLL_SEPARATOR: control = new TQLSeparator(container); break;
    case QLL_BUTTONBAR:
    case QLL_TOOLMENU: control = new TQLButtonBar(container, transparent); break;
    case QLL_PANEL:
    case QLL_BROWSERPANEL: control = new TQLPanel(container, transparent); break;
    case QLL_SIZER: control = new TSplitter(container); break;
    case QLL_TAB: {
      auto* tab = new TQLTab(container);
      // The callbacks capture this object and reach the host through it, so it must outlive the
      // tabs that can still fire them.
      tab->OnChange = [this](QObject* sender) { host_.TabChange(sender); };
      tab->OnChanging = [this](QObject* sender) { host_.TabChanging(sender); };
      control = tab;
      break;
    }
    case QLL_SHEET: {
      // A sheet can only be added to a tab, so with any other container nothing is made.
      auto* tab = dynamic_cast<TQLTab*>(container);
      if (!tab) return nullptr;
      auto* sheet = new TQLSheet(tab);
      // The new sheet becomes the current one at once. RegisterLayoutControl turns the tab back to
      // its first sheet, so the tab has to be registered after its sheets are added.
      tab->setCurrentIndex(tab->AddSheet(sheet, {}));
      control = sheet;
      break;
    }
    case QLL_LABEL:
    case QLL_INFO: control = new TSLabel(container); break;
    case QLL_IDXSEARCH:
    case QLL_EDIT: control = new QLineEdit(container); break;
    case QLL_IDXLABEL:
    case QLL_IDXTOCLABEL: {
      auto* label = new QLabel(container);
      // Without this QLabel guesses the format, and a text that looks like markup would be shown
      // as rich text.
      label->setTextFormat(Qt::PlainText);
      control = label;
      break;
    }
    case QLL_SEARCHCHKCURRENT:
    case QLL_SEARCHCHKTITLE:
    case QLL_PRINTDELETEMARKS:
    case QLL_CHECKBOX:
    case QLL_SEARCHCHKDOUBLETRUNC:
    case QLL_SEARCHCHKWORDROOT:
    case QLL_SEARCHCHKPHONETIC: control = new TSCheckBox(container); break;
    case QLL_STATUS: control = new QStatusBar(container); break;
    case QLL_MARKTOCSELECT: control = new TQLComboBox(container); break;
    case QLL_SCROLLER: control = new TQLScroller(container, transparent); break;
    case QLL_COMBO: control = new TQLComboBox(container); break;
    case QLL_RADIOGROUP: control = new TQLRadioGroup(container); break;
    case QLL_SEDIT: control = new TSEdit(container); break;
    case QLL_SDATE: control = new TSDate(container); break;
    case QLL_MEMO: control = new TMemo(container); break;
    case QLL_MAINVIEWBUTTONS: {
      TTools* tools = host_.Tools();
      // The host may have no tools yet; the bar then gets a null language.
      auto* bar = new TQLMainviewButtons(container, tools ? tools->FLanguage.get() : nullptr);
      bar->OnFirst = [this](QObject* sender) { host_.MainviewFirst(sender); };
      bar->OnPrev = [this](QObject* sender) { host_.MainviewPrev(sender); };
      bar->OnNext = [this](QObject* sender) { host_.MainviewNext(sender); };
      bar->OnLast = [this](QObject* sender) { host_.MainviewLast(sender); };
      control = bar;
      break;
    }
    case QLL_BEVEL: control = new TBevel(container); break;
    case QLL_GROUPBOX: control = new QGroupBox(container); break;
    // Made by the walk itself, or not controls at all.
    case QLL_SCREEN:
    case QLL_MENUITEM:
    case QLL_BR:
    case QLL_MAINWINDOW:
    case QLL_POPUPWINDOW:
    case QLL_TITLEBAR:
    case QLL_NOTEWINDOW:
    case QLL_PRINTPREVIEWWINDOW:
    case QLL_PRINTWINDOW:
    case QLL_IDXSELECTWINDOW:
    case QLL_IDXSELECT:
    case QLL_BPOPUP:
    case QLL_OPTIONS:
    case QLL_OPTION:
    case QLL_GRAPHICS:
    case QLL_GRAPHIC:
    case QLL_VARIABLES:
    case QLL_VAR: return nullptr;
    default:
      // A code the layout vocabulary does not know yields nothing. A known code gets at least a
      // placeholder below, when there is no pane factory or the factory returns null.
      if (ElementNameOf(vocLayout, code).empty()) return nullptr;
      if (paneFactory_) control = paneFactory_->CreatePane(code, container, transparent);
      if (!control) control = CreatePlaceholder(code, container);
      break;
  }
  // Placeholders are filed as well, so a field in Panes may hold a plain widget instead of the
  // expected class.
  FileControl(code, control);
  return control;
}

// Elements with a single field keep the last control filed, while those with a list collect every
// one. Two QLL_TOC elements leave the second in FContentsPane; two QLL_SEARCHTOC elements are both
// in FSearchPanes.
void TLayoutControls::FileControl(uint16_t code, QWidget* control) {
  TLayoutPaneFiles& p = Panes;
  switch (code) {
    case QLL_TOCBUTTONS: p.FContentsButtonBars.emplace_back(control); break;
    case QLL_TOC: p.FContentsPane = control; break;
    case QLL_IDXSEARCH: p.FRegisterSearchEdit = control; break;
    case QLL_IDXBUTTONS: p.FRegisterButtonBars.emplace_back(control); break;
    case QLL_IDXLABEL: p.FRegisterCountLabel = control; break;
    case QLL_IDX: p.FRegisterPane = control; break;
    case QLL_IDXTOCBUTTONS: p.FIndexTocBars.emplace_back(control); break;
    case QLL_IDXTOCLABEL: p.FIndexHitsLabel = control; break;
    case QLL_IDXTOC: p.FIndexTocPane = control; break;
    case QLL_SEARCHTOCBUTTONS: p.FSearchTocBars.emplace_back(control); break;
    case QLL_SEARCHTOCLABEL: p.FSearchCountLabels.emplace_back(control); break;
    case QLL_SEARCHTOC: p.FSearchPanes.emplace_back(control); break;
    case QLL_SEARCHCHKCURRENT: p.FChkCurrent = control; break;
    case QLL_SEARCHCHKTITLE: p.FChkTitle = control; break;
    case QLL_STATUS: p.FStatusBar = qobject_cast<QStatusBar*>(control); break;
    case QLL_PRIORTOCBUTTONS: p.FHistoryButtonBars.emplace_back(control); break;
    case QLL_PRIORTOC: p.FHistoryPane = control; break;
    case QLL_MARKTOCBUTTONS: p.FMarksButtonBars.emplace_back(control); break;
    case QLL_MARKTOCSELECT: p.FMarkKindBox = control; break;
    case QLL_MARKTOC: p.FMarkPanes.emplace_back(control); break;
    case QLL_SCROLLER: p.FScrollers.emplace_back(control); break;
    case QLL_SEARCHPAGEBUTTONS: p.FPageHitBars.emplace_back(control); break;
    case QLL_PRINTSELECTGROUP: p.FPrintSelectGroup = control; break;
    case QLL_PRINTDELETEMARKS: p.FPrintDeleteMarks = control; break;
    case QLL_SEDIT:
    case QLL_SDATE: p.FSearchFields.emplace_back(control); break;
    case QLL_BROWSERPANEL: p.FBrowserPanels.emplace_back(control); break;
    case QLL_SEARCHCHKDOUBLETRUNC: p.FChkDoubleTrunc = control; break;
    case QLL_SEARCHCHKWORDROOT: p.FChkWordRoot = control; break;
    case QLL_SEARCHCHKPHONETIC: p.FChkPhonetic = control; break;
    case QLL_PRINTPREVIEWBUTTONS: p.FPrintPreviewButtons = control; break;
    case QLL_PRINTPREVIEWLABEL: p.FPrintPreviewLabel = control; break;
    case QLL_PRINTRANGE: p.FPrintRange = control; break;
    case QLL_MAINVIEWBUTTONS: p.FMainviewBars.emplace_back(control); break;
    default: break;
  }
}

// Files a browser under its target name. The order counts: FindBrowserTarget falls back on the
// front entry, so the main browser is inserted there and the others are appended.
void TLayoutControls::RegisterBrowser(QWidget* browser, bool fromSplitPane) {
  std::string name;
  if (!LayoutBrowserTarget(browser, name)) return;
  // An unnamed browser built while a popup window exists is renamed, which keeps it from taking
  // the front place and the default target below.
  if (host_.PopupWindowCount() > 0 && name.empty()) name = "popup";
  if (fromSplitPane) {
    // The split view's test is exact and leaves the default target alone.
    if (name.empty() || name == "screen")
      FBrowserTargets.insert(FBrowserTargets.begin(), {name, browser});
    else
      FBrowserTargets.emplace_back(name, browser);
    return;
  }
  // Once FDefaultTarget has a text, later browsers are appended. An unnamed browser leaves it
  // empty, so a "screen" browser that follows still goes in front and becomes the default.
  if (FDefaultTarget.empty() && (name.empty() || plat::AnsiSameText(name, "screen"))) {
    FBrowserTargets.insert(FBrowserTargets.begin(), {name, browser});
    FDefaultTarget = name;
  } else {
    FBrowserTargets.emplace_back(name, browser);
  }
}

// Sorts a finished component into the lists by its class, name and properties. It reads the object
// name, group, default flag and pane property, so these must be set before the call.
void TLayoutControls::RegisterLayoutControl(QObject* component) {
  if (!component) return;
  if (auto* tab = dynamic_cast<TQLTab*>(component)) {
    if (tab->count() > 0) tab->setCurrentIndex(0);
  } else {
    if (auto* button = dynamic_cast<TQLButton*>(component)) {
      QWidget* main = host_.MainForm();
      // Only a button inside the main window can become the default button; if several qualify,
      // the last one registered stays.
      if (button->FDefault && main && main->isAncestorOf(button)) FDefaultButton = button;
      // A group number of 0 or less means the button belongs to no group and gets no group
      // handler.
      if (button->FGroup > 0) {
        FNumberedButtons.emplace_back(std::to_string(button->FGroup), button);
        button->OnGroupClick = [this](QObject* sender) { GroupButtonClick(sender); };
      }
    }
    // A split pane is filed through its first browser only, and by the stricter naming rule of
    // RegisterBrowser.
    if (auto* split = dynamic_cast<ILayoutSplitPane*>(component)) {
      RegisterBrowser(split->FirstBrowser(), true);
    } else if (auto* widget = qobject_cast<QWidget*>(component); widget && IsLayoutBrowser(widget)) {
      RegisterBrowser(widget, false);
    }
  }
  const std::string name = plat::FromQString(component->objectName());
  // These tests are case-sensitive, and the first three need the full name. A control can land in
  // both lists: "PRINTMARKCOUNTLABEL" is a count label and also matches the "PRINT" prefix below.
  if (name == "NOTECOUNTLABEL" || name == "BOOKMARKCOUNTLABEL" || name == "PRINTMARKCOUNTLABEL" ||
      StartsWith(name, "BASKETCOUNTLABEL"))
    FCountLabels.emplace_back(component);
  static constexpr std::string_view kStatePrefixes[] = {
      "HASBROWSERSPLIT", "HASSPLIT",  "HASNOTE",     "HASNONOTE", "HASBOOKMARK", "HASNOBOOKMARK",  "HASPRINTMARK",
      "HASNOPRINTMARK",  "HASBASKET", "HASNOBASKET", "PRINT",     "CLIPCOPY",    "E_PRINT_SITEIDS"};
  for (std::string_view prefix : kStatePrefixes) {
    if (StartsWith(name, prefix)) {
      FStateControls.emplace_back(component);
      break;
    }
  }
  // The list stores a bare pointer under the name, so the entry is valid only as long as the
  // component lives.
  if (component->property("qlNamedPane").toBool())
    FNamedPanes.AddObject(name, reinterpret_cast<TStringList::TObjectTag>(component));
}

void TLayoutControls::RegisterShortcut(QObject* component, uint16_t shortcut) {
  FShortcuts.AddObject(std::to_string(static_cast<unsigned>(shortcut)),
                       reinterpret_cast<TStringList::TObjectTag>(component));
}

// Only stores the "name=anchors" line; the control is looked up later, in ApplyAnchors.
void TLayoutControls::RegisterAnchors(const std::string& line) { FAnchorEntries.Add(line); }

// Files the partner by name, not by pointer, so the partner need not exist yet.
void TLayoutControls::RegisterToggleButton(QObject* button) {
  auto* qlButton = dynamic_cast<TQLButton*>(button);
  if (qlButton && !qlButton->FTogglePartnerName.empty())
    FToggleButtons.emplace_back(qlButton->FTogglePartnerName, qlButton);
}

void TLayoutControls::RegisterPanel(QObject* panel) {
  auto* widget = qobject_cast<QWidget*>(panel);
  if (!widget) return;
  // Filed once: every later drag of the bar starts a dock as well.
  if (std::find(FDockPanels.begin(), FDockPanels.end(), widget) == FDockPanels.end()) FDockPanels.emplace_back(widget);
  // A panel directly inside another TPanel passes its colour up to it. This happens on each call,
  // even when the panel was already filed.
  auto* own = dynamic_cast<TPanel*>(widget);
  if (auto* parent = dynamic_cast<TPanel*>(widget->parentWidget()); parent && own) parent->SetColor(own->Color());
}

// The start index lets a caller handle only the entries added since an earlier count: with 5
// entries and from = 3, entries 3 and 4 are applied. A negative index starts at 0.
void TLayoutControls::ApplyAnchors(int from) {
  // The count is read again on each pass, because the lookup below can build a waiting part;
  // entries added meanwhile are then applied too.
  for (int i = std::max(0, from); i < FAnchorEntries.Count(); ++i) {
    const std::string name = FAnchorEntries.Names(i);
    if (auto* control = qobject_cast<QWidget*>(FindComponentByRef("NAME:" + name)))
      SetAnchors(control, ParseAnchors(FAnchorEntries.Values(plat::FromQString(control->objectName()))));
  }
}

// Makes the group behave like radio buttons: all others with the same number are released, then
// the sender is pressed, so clicking a button that is already down leaves it down.
void TLayoutControls::GroupButtonClick(QObject* sender) {
  auto* pressed = dynamic_cast<TQLButton*>(sender);
  if (!pressed) return;
  const std::string group = std::to_string(pressed->FGroup);
  for (auto& [number, widget] : FNumberedButtons) {
    auto* button = dynamic_cast<TQLButton*>(widget.data());
    if (button && number == group && button != pressed) button->SetDown(false);
  }
  pressed->SetDown(true);
}

// Ignores case and returns the first match, so of two browsers with the same target the one nearer
// the front is used.
int TLayoutControls::BrowserIndex(const std::string& name) const {
  for (size_t i = 0; i < FBrowserTargets.size(); ++i)
    if (plat::AnsiSameText(FBrowserTargets[i].first, name)) return static_cast<int>(i);
  return -1;
}

// Walks up from the control and fails at the first hidden ancestor or sheet that is not in front.
// It asks isHidden, not isVisible, so the answer does not depend on the main window being shown
// already. A null control counts as visible, which is why firstVisible tests the pointer first.
bool TLayoutControls::IsBrowserVisible(const QWidget* control) const {
  if (!control) return true;
  const QWidget* main = host_.MainForm();
  for (const QWidget* current = control; current; current = current->parentWidget()) {
    // Comes before the hidden test, so the walk ends at the main window's direct child without
    // looking at that child's own state.
    if (main && current->parentWidget() == main) return true;
    if (current->isHidden()) return false;
    if (auto* sheet = dynamic_cast<const TQLSheet*>(current)) {
      // The tab need not be the sheet's direct parent, so the nearest one above is searched. Outer
      // tabs are judged when the walk reaches their own sheets.
      for (const QWidget* up = sheet->parentWidget(); up; up = up->parentWidget()) {
        if (auto* tab = dynamic_cast<const TQLTab*>(up)) {
          if (tab->ActivePage() != sheet) return false;
          break;
        }
      }
    }
  }
  return true;
}

// Resolves a target name to a browser. With NEWBROWSERTARGET set to 1, visibility guides the
// fallbacks; otherwise an unknown name ends at the front entry.
QWidget* TLayoutControls::FindBrowserTarget(const std::string& name) const {
  bool newTarget = false;
  if (TTools* tools = host_.Tools()) newTarget = tools->FOptions.Values("NEWBROWSERTARGET") == "1";
  auto firstVisible = [this]() -> QWidget* {
    for (const auto& [target, browser] : FBrowserTargets)
      if (browser && IsBrowserVisible(browser)) return browser;
    return nullptr;
  };
  // Tries the default target if it is visible, then the first visible browser. If neither is
  // found, the lookup by name below still runs.
  if (name.empty() && newTarget) {
    if (!FDefaultTarget.empty()) {
      const int index = BrowserIndex(FDefaultTarget);
      if (index >= 0 && IsBrowserVisible(FBrowserTargets[index].second)) return FBrowserTargets[index].second;
    }
    if (QWidget* found = firstVisible()) return found;
  }
  std::string wanted = name;
  // An empty name and "screen" both mean the default target, once one is set.
  if ((wanted.empty() || plat::AnsiSameText(wanted, "screen")) && !FDefaultTarget.empty()) wanted = FDefaultTarget;
  if (FBrowserTargets.empty()) return nullptr;
  const int index = BrowserIndex(wanted);
  // Index -1 and index 0 both give the front entry. With the targets "screen" and "help", asking
  // for "other" gives -1 and so the "screen" browser, while "help" gives index 1.
  if (!newTarget) return index < 1 ? FBrowserTargets.front().second.data() : FBrowserTargets[index].second.data();
  // An unknown name falls back on a visible browser, or null if there is none; a known name is
  // returned below even when its browser is hidden.
  if (index < 0) return firstVisible();
  return FBrowserTargets[index].second;
}

// Accepts "NAME:" with a component name, or any other prefix with a numeric tag.
// "NAME:edit1__func2" looks for edit1, because everything from "__func" on is cut first; "x:12"
// looks for tag 12.
QObject* TLayoutControls::FindComponentByRef(const std::string& reference) const {
  std::string ref = reference;
  if (const size_t cut = ref.find("__func"); cut != std::string::npos) ref.erase(cut);
  if (StartsWith(ref, "NAME:")) {
    const std::string name = ref.substr(5);
    QObject* found = FindComponentByName(host_.MainForm(), name);
    // The name may belong to a part that is not built yet. The host is asked to build it, and only
    // if it did is the search repeated.
    if (!found && host_.BuildWaitingPartNamed(name)) found = FindComponentByName(host_.MainForm(), name);
    return found;
  }
  const size_t colon = ref.find(':');
  if (colon == std::string::npos) return nullptr;
  const std::string rest = ref.substr(colon + 1);
  if (rest.empty() || rest[0] < '0' || rest[0] > '9') return nullptr;
  size_t end = 0;
  while (end < rest.size() && rest[end] >= '0' && rest[end] <= '9') ++end;
  // Refuses trailing characters, as in "12a", and more than nine digits. The largest value left,
  // 999999999, fits an int, so stoi cannot throw.
  if (end != rest.size() || end > 9) return nullptr;
  return FindComponentByTag(std::stoi(rest));
}

// Looks at the direct children of the main window only, unlike the search by name, which goes
// through the whole tree.
QObject* TLayoutControls::FindComponentByTag(int32_t tag) const {
  QWidget* main = host_.MainForm();
  if (!main) return nullptr;
  for (QObject* child : main->children())
    if (ComponentTag(child) == tag) return child;
  return nullptr;
}

QObject* TLayoutControls::FindNamedControl(const std::string& name) const {
  int index = -1;
  // A pane already listed is returned without building anything. Otherwise the waiting part with
  // this name is built, and the second Find sets the index if the pane was registered by that.
  if (!FNamedPanes.Find(name, index) && !(host_.BuildWaitingPartNamed(name) && FNamedPanes.Find(name, index)))
    return nullptr;
  return reinterpret_cast<QObject*>(FNamedPanes.Objects(index));
}

// Forgets the registrations but deletes no widget; those belong to their Qt parents.
void TLayoutControls::Clear() {
  FBrowserTargets.clear();
  // Must be emptied together with the targets: a leftover name would keep the next "screen"
  // browser from being put in front.
  FDefaultTarget.clear();
  FNumberedButtons.clear();
  FCountLabels.clear();
  FStateControls.clear();
  FNamedPanes.Clear();
  FDefaultButton = nullptr;
  FShortcuts.Clear();
  FAnchorEntries.Clear();
  FToggleButtons.clear();
  FDockPanels.clear();
  // Assigning a fresh struct resets every pane field and list at once, so a field added there
  // needs no line of its own here.
  Panes = TLayoutPaneFiles{};
  Placeholders.clear();
}
