// The layout build walk and the element handlers of windows, menus, options and the
// basic controls.

#include "layout/buildwalk.h"

#include <QApplication>
#include <QChildEvent>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStatusBar>
#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary.h"
#include "document/vocabulary_layout.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "ui/buttonbar.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/actionbinding.h"
#include "layout/controlfactory.h"
#include "layout/layoutloader.h"
#include "layout/panewiring.h"
#include "layout/shortcuts.h"
#include "layout/waitingparts.h"
#include "ui/menuitem.h"
#include "ui/panel.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/scroller.h"
#include "ui/searchedit.h"
#include "ui/tabs.h"

namespace {

// Turns the parsed layout tree into Qt widgets. BuildLayoutTree walks one level of siblings:
// Dispatch picks the handler for a node, the handler reports through the node's state what it
// created and where the children go, the walk recurses, and then the control is registered and
// panels are sized. Apart from the screen, main window and variable elements, nothing is handled
// until the main window exists. The children of some windows and sheets are recorded instead and
// built later through BuildWaitingPart. CurrentWindow, TogglePending and the load's set of used
// names carry state across the whole walk.
const char* const kColorProperty = "qlLayoutColor";

// Strips control characters as well as blanks. The unsigned cast matters where char is signed:
// bytes from 128 up would be negative there and be cut off as blanks.
std::string Trim(const std::string& text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(start, end - start);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(plat::AnsiUpperChar(static_cast<unsigned char>(c)));
  return text;
}

// The names of one owner's children by their upper-case form, kept current through the
// owner's child events and the children's name changes: naming a control among many
// siblings then looks at no sibling.
class TSiblingNames : public QObject {
 public:
  // Owners with fewer children are simply scanned.
  static constexpr int kIndexedFrom = 32;

  // The index is created on first use as a child of the owner, so Qt deletes it together with the
  // owner.
  static TSiblingNames& Of(QObject* owner) {
    if (TSiblingNames* names = Find(owner)) return *names;
    return *new TSiblingNames(owner);
  }
  // The property holds a QPointer, which turns null once the index is destroyed; without the
  // property the value is a null QPointer too. Both cases give nullptr here.
  static TSiblingNames* Find(QObject* owner) {
    return dynamic_cast<TSiblingNames*>(owner->property(kProperty).value<QPointer<QObject>>().data());
  }

  // The component being named is excepted, so giving it its own name again, or changing only the
  // case, is no conflict.
  bool Taken(const std::string& upperName, const QObject* except) const {
    const auto [from, to] = byName_.equal_range(upperName);
    for (auto it = from; it != to; ++it)
      if (it->second != except) return true;
    return false;
  }

 protected:
  // Returns false in each case, so the owner still receives its events. A child that is added
  // before it has a name is tracked at once and gets its key when objectNameChanged arrives.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == owner_) {
      auto* childEvent = event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildRemoved
                             ? static_cast<QChildEvent*>(event)
                             : nullptr;
      if (childEvent && childEvent->child() != this) {
        if (event->type() == QEvent::ChildAdded)
          Track(childEvent->child());
        else
          Forget(childEvent->child());
      }
    }
    return false;
  }

 private:
  static constexpr char kProperty[] = "quillSiblingNames";

  explicit TSiblingNames(QObject* owner) : QObject(owner), owner_(owner) {
    setObjectName("quillSiblingNames");
    owner->setProperty(kProperty, QVariant::fromValue(QPointer<QObject>(this)));
    // Children that exist already send no further ChildAdded event, so they are entered here;
    // later ones come through the event filter. The index is itself a child of the owner and
    // leaves itself out.
    for (QObject* child : owner->children())
      if (child != this) Track(child);
    owner->installEventFilter(this);
  }

  void Track(QObject* child) {
    // A second Track of the same child would connect the name signal twice.
    if (keyOf_.count(child)) return;
    Enter(child);
    // When the signal arrives, the child already carries its new name. Remove therefore finds the
    // old entry through keyOf_, and Enter then reads the new name.
    connect(child, &QObject::objectNameChanged, this, [this, child] {
      Remove(child);
      Enter(child);
    });
  }
  void Forget(QObject* child) {
    if (!keyOf_.count(child)) return;
    Remove(child);
    keyOf_.erase(child);
    disconnect(child, nullptr, this, nullptr);
  }
  void Enter(QObject* child) {
    std::string key = plat::AnsiUpperCase(plat::FromQString(child->objectName()));
    // Unnamed children stay out of byName_, so they cannot collide with each other; keyOf_ still
    // records them as tracked.
    if (!key.empty()) byName_.emplace(key, child);
    keyOf_[child] = std::move(key);
  }
  void Remove(QObject* child) {
    const auto key = keyOf_.find(child);
    if (key == keyOf_.end() || key->second.empty()) return;
    // Names set directly with setObjectName are not checked, so several children can share a key.
    // Just the entry of this child goes.
    const auto [from, to] = byName_.equal_range(key->second);
    for (auto it = from; it != to; ++it)
      if (it->second == child) {
        byName_.erase(it);
        break;
      }
  }

  QObject* owner_;
  // The key under which each tracked child was last entered in byName_, empty for an unnamed one.
  // Both maps have to change together.
  std::unordered_map<const QObject*, std::string> keyOf_;
  std::unordered_multimap<std::string, const QObject*> byName_;
};

}  // namespace

// Names are limited to ASCII letters, digits and "_", with no digit first: "C12" passes, "2nd"
// throws. An empty name skips the checks. Uniqueness is required only among the children of the
// same parent, ignoring case, and a component without a parent is not compared at all. The name is
// assigned after the checks, so the old one remains when this throws.
void SetComponentName(QObject* component, const std::string& name) {
  if (!name.empty()) {
    const auto ident = [](unsigned char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    bool valid = ident(static_cast<unsigned char>(name[0]));
    for (unsigned char c : name) valid = valid && (ident(c) || (c >= '0' && c <= '9'));
    if (!valid) throw std::runtime_error("\"" + name + "\" is not a valid component name");
    if (QObject* owner = component->parent()) {
      bool taken = false;
      // An index that exists stays in use even when the owner later has fewer than 32 children.
      // Otherwise 31 children are still scanned, and the 32nd leads to the index being built.
      if (TSiblingNames::Find(owner) || owner->children().size() >= TSiblingNames::kIndexedFrom) {
        taken = TSiblingNames::Of(owner).Taken(plat::AnsiUpperCase(name), component);
      } else {
        for (QObject* sibling : owner->children())
          if (sibling != component && plat::AnsiSameText(plat::FromQString(sibling->objectName()), name)) taken = true;
      }
      if (taken) throw std::runtime_error("A component named " + name + " already exists");
    }
  }
  component->setObjectName(plat::ToQString(name));
}

namespace {

std::string ComponentNameOf(const QObject* component) { return plat::FromQString(component->objectName()); }

}  // namespace

// Accepts an optional sign and decimal digits, with blanks around them. On failure the value is
// left untouched, so a caller can preset a default.
bool TryParseLayoutInt(const std::string& text, int32_t& value) {
  const std::string trimmed = Trim(text);
  if (trimmed.empty()) return false;
  size_t i = (trimmed[0] == '-' || trimmed[0] == '+') ? 1 : 0;
  if (i == trimmed.size()) return false;
  int64_t result = 0;
  for (; i < trimmed.size(); ++i) {
    if (trimmed[i] < '0' || trimmed[i] > '9') return false;
    result = result * 10 + (trimmed[i] - '0');
    // Stopping here keeps the 64-bit sum from overflowing on long digit strings. The limit is one
    // above INT32_MAX so that "-2147483648" gets through; the same digits without the sign fail
    // the range check below.
    if (result > 2147483648LL) return false;
  }
  if (trimmed[0] == '-') result = -result;
  if (result > INT32_MAX || result < INT32_MIN) return false;
  value = static_cast<int32_t>(result);
  return true;
}

// The order of the tests decides when a click text holds several of these words: with "func_no"
// and "func_ok" together the result is mrOk, whichever comes first in the text. Whole-word
// matching keeps "func_notiz" from giving mrNo.
int32_t LayoutModalResult(const std::string& click) {
  if (ContainsActionWord(click, "func_ok")) return mrOk;
  if (ContainsActionWord(click, "func_cancel")) return mrCancel;
  if (ContainsActionWord(click, "func_no")) return mrNo;
  return mrNone;
}

// --- Conversions -------------------------------------------------------------------------

TAlign ParseLayoutAlign(const std::string& text) {
  if (text == "top") return TAlign::alTop;
  if (text == "bottom") return TAlign::alBottom;
  if (text == "left") return TAlign::alLeft;
  if (text == "right") return TAlign::alRight;
  if (text == "client") return TAlign::alClient;
  return TAlign::alNone;
}

TAlignment ParseLayoutAlignment(const std::string& text) {
  if (text == "right") return TAlignment::taRightJustify;
  if (text == "center") return TAlignment::taCenter;
  return TAlignment::taLeftJustify;
}

// Unreadable or empty text and a written "0" both give 0. Callers that must tell a missing
// attribute apart test the text for empty first.
int32_t ParseLayoutInt(const std::string& text) {
  int32_t value = 0;
  return TryParseLayoutInt(text, value) ? value : 0;
}

TBevelCut ParseLayoutBevel(const std::string& text) {
  if (text == "lowered") return TBevelCut::bvLowered;
  if (text == "raised") return TBevelCut::bvRaised;
  if (text == "space") return TBevelCut::bvSpace;
  return TBevelCut::bvNone;
}

TBevelStyle ParseLayoutBevelStyle(const std::string& text) {
  return text == "raised" ? TBevelStyle::bsRaised : TBevelStyle::bsLowered;
}

TBevelShape ParseLayoutBevelShape(const std::string& text) {
  if (text == "box") return TBevelShape::bsBox;
  if (text == "frame") return TBevelShape::bsFrame;
  if (text == "topline") return TBevelShape::bsTopLine;
  if (text == "leftline") return TBevelShape::bsLeftLine;
  if (text == "rightline") return TBevelShape::bsRightLine;
  if (text == "spacer") return TBevelShape::bsSpacer;
  return TBevelShape::bsBottomLine;
}

std::string LayoutAttributesToText(const TQLAttrs& attrs) {
  std::string text;
  for (const TQLAttr& attr : attrs) {
    if (!text.empty()) text += ' ';
    text += AttrNameOf(vocLayout, attr.Code) + "=" + attr.Value;
  }
  return text;
}

// Null entries and nodes of other kinds, such as text, do not count as children here.
bool HasNoElementChildren(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes) {
  for (const auto& node : nodes)
    if (node && node->Kind == nkElement) return false;
  return true;
}

// Looks at direct children only, hidden ones included, in the container's own coordinates. Child
// windows are left out because their position is not relative to the container. Children at y 10
// with height 20 and at y 5 with height 40 give 45; without children the result is 0.
int32_t GetChildrenBottom(const QWidget* container) {
  int32_t bottom = 0;
  if (!container) return 0;
  for (const QObject* child : container->children())
    if (const auto* widget = qobject_cast<const QWidget*>(child); widget && !widget->isWindow())
      bottom = std::max<int32_t>(bottom, widget->y() + widget->height());
  return bottom;
}

// A panel answers with its own color; other widgets answer with the one SetLayoutColor stored in
// the property. The button face color stands in when there is no window or nothing was stored.
TColor LayoutWindowColor(const QWidget* window) {
  if (!window) return clBtnFace;
  if (const auto* panel = dynamic_cast<const TPanel*>(window)) return panel->Color();
  const QVariant stored = window->property(kColorProperty);
  if (stored.isValid()) return stored.toUInt();
  return clBtnFace;
}

void SetLayoutColor(QWidget* control, TColor color) {
  if (!control) return;
  // Stored even for clNone, so LayoutWindowColor gives back what the layout set although the
  // palette stays as it is.
  control->setProperty(kColorProperty, color);
  if (auto* panel = dynamic_cast<TPanel*>(control)) {
    panel->SetColor(color);
    return;
  }
  if (auto* radio = dynamic_cast<TQLRadioGroup*>(control)) radio->Color = color;
  if (color == clNone) return;
  QPalette palette = control->palette();
  const QColor qcolor = ColorToQColor(color);
  palette.setColor(QPalette::Window, qcolor);
  palette.setColor(QPalette::Base, qcolor);
  palette.setColor(QPalette::Button, qcolor);
  control->setPalette(palette);
  // Qt does not paint a child widget's Window color by itself; without this the parent's
  // background would show through.
  control->setAutoFillBackground(true);
}

// --- The walk ----------------------------------------------------------------------------

TLayoutBuilder::TLayoutBuilder(TLayoutLoad& load, ILayoutMainHost& host, ILayoutWindowFields& fields,
                               TLayoutControls& controls, QWidget* loaderForm, TLayoutWaitingParts* waiting)
    : CurrentWindow(loaderForm), load_(load), host_(host), fields_(fields), controls_(controls), waiting_(waiting) {}

std::string TLayoutBuilder::Attr(const tQLXDomNode& node, uint16_t code) const {
  return load_.GetLayoutAttribute(node.Attrs, code);
}

// The control must have its final name before this call, since the parameters are stored under the
// name it has now. Text that names no action word gives an empty function.
std::function<void(QObject*)> TLayoutBuilder::Bind(QObject* control, const std::string& text) {
  TActionHandler handler = host_.Actions().BindLayoutAction(ComponentNameOf(control), text);
  if (!handler) return {};
  // A command that fails in a control's event reaches the application's exception hook, as
  // any exception of the event loop does; the control's own guard never sees it.
  return [handler = std::move(handler), host = &host_](QObject* sender) {
    try {
      handler(sender);
    } catch (const std::exception& error) {
      host->AppException(error.what());
    } catch (...) {
      host->AppException("unknown exception");
    }
  };
}

TColor TLayoutBuilder::WindowColor() const { return LayoutWindowColor(CurrentWindow); }

// The check also claims the name, so asking twice for the same node reports a duplicate. The set
// belongs to the load, which makes this stricter than SetComponentName: names must differ across
// the whole layout, not just among siblings. An empty name passes.
bool TLayoutBuilder::CheckUniqueLayoutName(const std::string& name) {
  const std::string key = Upper(Trim(name));
  if (key.empty()) return true;
  return load_.UsedNames.insert(key).second;
}

// Every call starts with a fresh flow, so positions count from the container's own origin. An
// exception is logged for its node and the walk goes on with the next sibling, so one bad element
// does not stop the build.
void TLayoutBuilder::BuildLayoutTree(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QWidget* container) {
  TFlow flow;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const tQLXDomNode* node = nodes[i].get();
    if (!node) continue;
    TNodeState state;
    state.childContainer = container;
    try {
      // Runs before NoteLastElement, so a message about a duplicate name gives the element before
      // this one as the last. Late builds of waiting parts skip both the check and the progress
      // display.
      if (checkNames_) {
        CheckNodeName(*node);
        load_.ShowProgress(static_cast<int32_t>(i), node->SeqNo);
      }
      NoteLastElement(*node);
      Dispatch(*node, container, flow, state);
    } catch (const std::exception& error) {
      LogError("Exception in create element:" + ElementNameOf(vocLayout, node->Code) +
               " Attrs:" + LayoutAttributesToText(node->Attrs) + " Exception:" + error.what());
    }
    // Children come before the panel rules below, because a panel without HEIGHT takes its height
    // from them. When RecordWaitingPart returns true, the children are on the waiting list and
    // must not be built here.
    if (!node->Children.empty() && state.buildChildren && !RecordWaitingPart(*node, container, state))
      BuildLayoutTree(node->Children, state.childContainer);
    // Handlers that create something other than a widget report it in registered; a control takes
    // precedence.
    QObject* created = state.control ? state.control : state.registered;
    if (!created) continue;
    try {
      controls_.RegisterLayoutControl(created);
      if (dynamic_cast<TQLPanel*>(state.control)) ApplyPanelRules(state.control, *node, flow);
    } catch (const std::exception& error) {
      LogError("Exception in init element:" + ElementNameOf(vocLayout, node->Code) +
               " Attrs:" + LayoutAttributesToText(node->Attrs) + " Exception:" + error.what());
    }
  }
}

void TLayoutBuilder::NoteLastElement(const tQLXDomNode& node) {
  if (node.Kind != nkElement) return;
  // The element and its name tell a layout author where in the file the build stopped.
  const std::string name = Attr(node, QLLA_NAME);
  load_.LastElement = ElementNameOf(vocLayout, node.Code) + (name.empty() ? std::string() : " NAME=" + name);
}

// A duplicate does not stop the build. Each one is logged, but the reader sees a message only for
// the first of a load.
void TLayoutBuilder::CheckNodeName(const tQLXDomNode& node) {
  const std::string name = Attr(node, QLLA_NAME);
  if (CheckUniqueLayoutName(name)) return;
  const std::string message = "Fehler beim Parsen \"" + load_.LayoutFileName() +
                              ", Name ist doppelt vergeben:" + name + " Letztes Element:" + load_.LastElement;
  LogInfo(message);
  if (!load_.DuplicateReported) {
    load_.DuplicateReported = true;
    load_.ShowMessage(message);
  }
}

// --- Parts that wait for the first paint -------------------------------------------------

bool TLayoutBuilder::MayWait(const tQLXDomNode& node, bool onSheet) const {
  // Nodes that are not elements create no control and so never hold a part back.
  if (node.Kind != nkElement) return true;
  switch (node.Code) {
    // Browser targets, their companions and bars, the contents pane and the page hit bars
    // take part in the first page shown; options, variables and windows belong to the walk.
    case QLL_BROWSER:
    case QLL_SPLITPANE:
    case QLL_SCROLLER:
    case QLL_BROWSERPANEL:
    case QLL_MAINVIEWBUTTONS:
    case QLL_SEARCHPAGEBUTTONS:
    case QLL_TOC:
    case QLL_TOCBUTTONS:
    case QLL_OPTIONS:
    case QLL_OPTION:
    case QLL_VARIABLES:
    case QLL_VAR:
    case QLL_SCREEN:
    case QLL_MAINWINDOW:
    case QLL_POPUPWINDOW:
    case QLL_NOTEWINDOW:
    case QLL_PRINTWINDOW:
    case QLL_PRINTPREVIEWWINDOW:
    case QLL_IDXSELECTWINDOW:
    case QLL_IDXSELECT:
    case QLL_MAINMENU:
    case QLL_TOOLMENU:
    case QLL_STATUS:
    case QLL_TITLEBAR: return false;
    default: break;
  }
  // Toggle partners are paired across the walk, a sheet's default button competes with the
  // main window's others in the walk's order, and a button that selects a sheet is set down
  // with it from the first show on.
  if (!Attr(node, QLLA_TOGGLE).empty()) return false;
  if (node.Code == QLL_BUTTON) {
    if (onSheet && Attr(node, QLLA_DEFAULT) == "yes") return false;
    if (plat::AnsiLowerCase(Attr(node, QLLA_CLICK)).find("func_tabselect") != std::string::npos) return false;
  }
  // One descendant that cannot wait keeps the entire part in the walk; parts are not split.
  for (const auto& child : node.Children)
    if (child && !MayWait(*child, onSheet)) return false;
  return true;
}

void TLayoutBuilder::CollectWaitingNames(const tQLXDomNode& node, TLayoutWaitingPart& part) {
  if (node.Kind == nkElement) {
    // The names are claimed while the layout loads, although the controls come later. Duplicates
    // are thus reported during the load, and a control built in the meantime cannot take one of
    // these names unnoticed.
    CheckNodeName(node);
    const std::string name = Upper(Attr(node, QLLA_NAME));
    if (name.empty())
      part.Unnamed = true;
    else
      part.Names.insert(name);
    // Collects the wiring flags of all elements in the part, so the part can be judged without
    // walking its nodes again.
    part.Wiring |= PaneWiringOf(node.Code, name);
  }
  for (const auto& child : node.Children)
    if (child) CollectWaitingNames(*child, part);
}

// True means the children were put on the waiting list and the caller must skip them. Without a
// waiting list, before the main window exists or while a toggle partner is still pending,
// everything is built at once.
bool TLayoutBuilder::RecordWaitingPart(const tQLXDomNode& node, QWidget* container, const TNodeState& state) {
  if (!waiting_ || !host_.MainForm() || TogglePending || node.Kind != nkElement) return false;
  bool onSheet = false;
  switch (node.Code) {
    case QLL_NOTEWINDOW:
    case QLL_PRINTWINDOW:
    case QLL_PRINTPREVIEWWINDOW:
      // A window's children may wait only if they go directly into the window that is current now;
      // the part stores that window for the later build.
      if (!state.childContainer || state.childContainer != CurrentWindow) return false;
      break;
    case QLL_SHEET: {
      // The first sheet is the one shown.
      auto* tab = dynamic_cast<TQLTab*>(container);
      // Index 0 is the first sheet, and -1 means the control is no page of this tab; neither may
      // wait.
      if (!tab || !state.control || state.childContainer != state.control || tab->indexOf(state.control) <= 0)
        return false;
      onSheet = true;
      break;
    }
    default: return false;
  }
  for (const auto& child : node.Children)
    if (child && !MayWait(*child, onSheet)) return false;
  if (onSheet) {
    // Shown by any means, the sheet gets its controls first.
    auto* tab = static_cast<TQLTab*>(container);
    // The sheet is the context object, so Qt drops the connection when the sheet is destroyed. The
    // signal comes for every change of page, hence the comparison with the current widget.
    QObject::connect(tab, &QTabWidget::currentChanged, state.control,
                     [tab, sheet = state.control, &host = host_](int) {
                       if (tab->currentWidget() == sheet) host.BuildWaitingPartIn(sheet);
                     });
  }
  TLayoutWaitingPart part;
  // A pointer into the parsed tree, not a copy: the tree must live until the part has been built.
  part.Nodes = &node.Children;
  part.Container = state.childContainer;
  part.Window = CurrentWindow;
  for (const auto& child : node.Children)
    if (child) CollectWaitingNames(*child, part);
  waiting_->Add(std::move(part));
  return true;
}

void TLayoutBuilder::BuildWaitingPart(const TLayoutWaitingPart& part) {
  if (!part.Nodes || !part.Container) return;
  const bool checked = checkNames_;
  // CollectWaitingNames has already claimed the names of this part; checking again would report
  // each of them as a duplicate.
  checkNames_ = false;
  // The walk has moved on since the part was recorded, so the window is set back to the part's own
  // and a toggle partner left open elsewhere is forgotten.
  CurrentWindow = part.Window;
  TogglePending = false;
  BuildLayoutTree(*part.Nodes, part.Container);
  checkNames_ = checked;
}

// Order in the layout matters: variables count only before the main window exists, while other
// elements, apart from the screen and the main window itself, are passed over until it does.
void TLayoutBuilder::Dispatch(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  if (node.Kind != nkElement) return;
  const bool mainExists = host_.MainForm() != nullptr;
  switch (node.Code) {
    case QLL_SCREEN: HandleScreen(node); return;
    case QLL_MAINWINDOW: HandleMainWindow(node, state); return;
    case QLL_VAR:
      if (!mainExists) load_.HandleVar(node.Attrs);
      return;
    default: break;
  }
  if (!mainExists) return;
  switch (node.Code) {
    case QLL_POPUPWINDOW:
    case QLL_NOTEWINDOW:
    case QLL_PRINTPREVIEWWINDOW:
    case QLL_PRINTWINDOW:
    case QLL_IDXSELECTWINDOW: HandleWindow(node, state); return;
    case QLL_MAINMENU: HandleMainMenu(node, container, state); return;
    case QLL_TOOLMENU: HandleToolMenu(node, container, flow, state); return;
    case QLL_STATUS: HandleStatus(node, container, state); return;
    case QLL_OPTION: HandleOption(node); return;
    case QLL_IDXSELECT: HandleIndexSelect(node, container, flow, state); return;
    case QLL_TITLEBAR: HandleTitleBar(node, container, flow, state); return;
    // Starts a new row: with y at 30 and a row height of 25, the next control stands at x 0, y 55.
    // A second break directly after it adds nothing, because the row height is 0 by then.
    case QLL_BR:
      flow.x = 0;
      flow.y += flow.rowHeight;
      flow.rowHeight = 0;
      return;
    case QLL_BUTTON: HandleButton(node, container, flow, state, false); return;
    case QLL_BPOPUP: HandleButton(node, container, flow, state, true); return;
    // These create no control here; without the early return they would reach HandleControl.
    case QLL_OPTIONS:
    case QLL_VARIABLES:
    case QLL_GRAPHICS:
    case QLL_GRAPHIC:
    case QLL_MENUITEM: return;
    default: break;
  }
  // A code without a name in the layout vocabulary is passed over silently instead of failing in
  // the control factory.
  if (ElementNameOf(vocLayout, node.Code).empty()) return;
  HandleControl(node, container, flow, state);
}

// Throws when the factory has no control for the element; the walk catches and logs it.
QWidget* TLayoutBuilder::StandardCreate(const tQLXDomNode& node, QWidget* container) {
  const bool transparent = Attr(node, QLLA_TRANSPARENT) == "yes";
  QWidget* control = controls_.CreateLayoutControl(node.Code, container, transparent);
  if (!control) throw std::runtime_error("no control for " + ElementNameOf(vocLayout, node.Code) + " here");
  // A sheet keeps the parent it got from the factory: Qt holds tab pages in an inner stack, and a
  // new parent would take the sheet out of it.
  if (container && control->parentWidget() != container && !dynamic_cast<TQLSheet*>(control))
    control->setParent(container);
  // Showing a widget without a parent would open it as a window of its own. With a parent the call
  // is needed because setParent hides the widget.
  if (control->parentWidget()) control->setVisible(true);
  return control;
}

// flowX and flowY go in and out: an explicit LEFT or TOP replaces the flow position, and the
// controls after this one continue from there. Sheets are neither aligned, moved nor anchored,
// since their tab places them. An invalid or taken name throws, and the attributes after it are
// then not applied.
void TLayoutBuilder::ApplyCommonAttributes(QWidget* control, const TQLAttrs& attrs, int32_t& flowX, int32_t& flowY) {
  if (!control) return;
  const bool sheet = dynamic_cast<TQLSheet*>(control) != nullptr;
  auto attr = [&](uint16_t code) { return load_.GetLayoutAttribute(attrs, code); };
  if (!sheet) SetAlign(control, ParseLayoutAlign(attr(QLLA_ALIGN)));
  std::string name = attr(QLLA_NAME);
  if (name.empty()) name = "C" + std::to_string(++DefaultNameCounter);
  // Has to precede the anchors below, which are registered under the control's name.
  SetComponentName(control, name);
  if (const std::string left = attr(QLLA_LEFT); !left.empty()) flowX = ParseLayoutInt(left);
  if (const std::string top = attr(QLLA_TOP); !top.empty()) flowY = ParseLayoutInt(top);
  if (!sheet) control->move(flowX, flowY);
  if (const std::string width = attr(QLLA_WIDTH); !width.empty())
    control->resize(std::max(0, ParseLayoutInt(width)), control->height());
  if (const std::string height = attr(QLLA_HEIGHT); !height.empty())
    control->resize(control->width(), std::max(0, ParseLayoutInt(height)));
  if (const std::string id = attr(QLLA_ID); !id.empty()) SetComponentTag(control, ParseLayoutInt(id));
  const bool visible = attr(QLLA_VISIBLE) != "no";
  // A control without a parent is left alone, as making it visible would open it as a window.
  if (control->parentWidget()) control->setVisible(visible);
  if (!visible) control->setFocusPolicy(Qt::NoFocus);
  if (attr(QLLA_ENABLE) == "no") control->setEnabled(false);
  if (host_.MainForm() && !sheet) {
    try {
      if (const std::string anchors = attr(QLLA_ANCHORS); !anchors.empty())
        controls_.RegisterAnchors(ComponentNameOf(control) + "=" + anchors);
    } catch (const std::exception&) {
      // Anchors are a nicety: the control stands where the layout put it.
    }
  }
}

// Family and size fall back to the defaults of the tools, while a missing style leaves the font's
// flags as they were. A given style sets all four flags: "italic" alone also switches bold,
// underline and strikeout off.
void TLayoutBuilder::ApplyFontAttributes(QFont& font, const TQLAttrs& attrs) {
  auto attr = [&](uint16_t code) { return load_.GetLayoutAttribute(attrs, code); };
  TTools* tools = host_.Tools();
  if (const std::string name = attr(QLLA_FONTNAME); !name.empty())
    font.setFamily(plat::ToQString(name));
  else
    font.setFamily(plat::ToQString(tools ? tools->FDefaultFontName : std::string("Arial")));
  int32_t size = 0;
  if (const std::string text = attr(QLLA_FONTSIZE); !text.empty())
    size = ParseInt(text);
  else if (tools)
    size = tools->FDefaultFontSize;
  // Zero or a negative size keeps the font's present size, since Qt does not accept such point
  // sizes.
  if (size > 0) font.setPointSize(size);
  if (const std::string style = attr(QLLA_FONTSTYLE); !style.empty()) {
    font.setBold(style.find("bold") != std::string::npos);
    font.setItalic(style.find("italic") != std::string::npos);
    font.setUnderline(style.find("underline") != std::string::npos);
    font.setStrikeOut(style.find("strikeout") != std::string::npos);
  }
}

void TLayoutBuilder::ApplyFontTo(QWidget* control, const tQLXDomNode& node) {
  QFont font = control->font();
  ApplyFontAttributes(font, node.Attrs);
  control->setFont(font);
  if (const std::string color = Attr(node, QLLA_FONTCOLOR); !color.empty()) {
    QPalette palette = control->palette();
    const TColor current = QColorToColor(palette.color(QPalette::WindowText));
    const QColor qcolor = ColorToQColor(HtmlColorToColor(color, current));
    // Widgets take their text color from different palette roles: labels from WindowText, edits
    // from Text, buttons from ButtonText. All three are set so the color works for each kind.
    palette.setColor(QPalette::WindowText, qcolor);
    palette.setColor(QPalette::Text, qcolor);
    palette.setColor(QPalette::ButtonText, qcolor);
    control->setPalette(palette);
  }
}

// Sets where the flow goes on after a panel and must run once its children exist. For a panel at
// (10, 5) of 100 by 40 without alignment, the next control goes to (110, 5), and a line break then
// leads to y 45.
void TLayoutBuilder::ApplyPanelRules(QWidget* panel, const tQLXDomNode& node, TFlow& flow) {
  // isHidden asks whether the panel itself is hidden; isVisible would be false for all panels
  // while their window is not shown yet. The next control takes the place of a hidden panel.
  if (panel->isHidden()) {
    flow.x = panel->x();
    flow.y = panel->y();
    flow.rowHeight = 0;
    return;
  }
  const std::string align = Attr(node, QLLA_ALIGN);
  // Left, right and client panels get their height from the alignment, so fitting them to their
  // children would work against it.
  if (Attr(node, QLLA_HEIGHT).empty() && align != "left" && align != "right" && align != "client")
    panel->resize(panel->width(), GetChildrenBottom(panel));
  flow.rowHeight = panel->height();
  const TAlign placed = GetAlign(panel);
  // A top panel fills the width, so the flow continues below it. A right one leaves the space to
  // its left free, so the flow restarts at x 0 on the same height.
  if (placed == TAlign::alTop) {
    flow.x = 0;
    flow.y = panel->y() + panel->height();
  } else if (placed == TAlign::alRight) {
    flow.x = 0;
    flow.y = panel->y();
  } else {
    flow.x = panel->x() + panel->width();
    flow.y = panel->y();
  }
}
