#pragma once
// The layout build walk: the parsed layout tree becomes windows, menus and controls, each
// with its common and font attributes, placed in flow rows, bound to its commands and
// registered with the main window. A faulty element is logged and the build goes on.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "ui/controlbase.h"
#include "ui/stdcontrols.h"

class QFont;
class QLabel;
struct TLayoutBrowserSettings;
class QMenu;
class TLayoutLoad;
class TLayoutControls;
class ILayoutMainHost;
class TLayoutWaitingParts;
struct TLayoutWaitingPart;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

TAlign ParseLayoutAlign(const std::string& text);
TAlignment ParseLayoutAlignment(const std::string& text);
int32_t ParseLayoutInt(const std::string& text);
// The same, false for an empty or invalid text (value unchanged).
bool TryParseLayoutInt(const std::string& text, int32_t& value);
// The modal result a button's CLICK gives: func_ok 1, func_cancel 2, func_no 7, as whole
// words, so func_notiz and func_notesearch close no window.
int32_t LayoutModalResult(const std::string& click);
// Names a component as the platform allows: an identifier (or empty), unique among the
// owner's components; throws otherwise.
void SetComponentName(QObject* component, const std::string& name);
TBevelCut ParseLayoutBevel(const std::string& text);
TBevelStyle ParseLayoutBevelStyle(const std::string& text);
TBevelShape ParseLayoutBevelShape(const std::string& text);
// "NAME=a CAPTION=b c": the raw values, in array order.
std::string LayoutAttributesToText(const TQLAttrs& attrs);
bool HasNoElementChildren(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes);
// The lowest bottom edge of the container's child controls; 0 without any.
int32_t GetChildrenBottom(const QWidget* container);

// The main window's part of SHOW, ONSHOW and WINDOWSTATE, and the option actions.
class ILayoutWindowFields {
 public:
  virtual ~ILayoutWindowFields() = default;
  virtual void SetShowActions(std::function<void(QObject*)> show, std::function<void(QObject*)> onShow) = 0;
  virtual void SetStartMaximized(bool value) = 0;
  virtual void RegisterOptionAction(const std::string& line) = 0;
  // The screen area a window is placed in.
  virtual QRect WorkArea() const = 0;
};

// One load's build. The loader form is the current window until MAINWINDOW. With waiting
// parts to fill, the contents of hidden sheets and of the note and print windows are
// recorded there instead of built, unless they hold what the first show needs.
class TLayoutBuilder {
 public:
  TLayoutBuilder(TLayoutLoad& load, ILayoutMainHost& host, ILayoutWindowFields& fields, TLayoutControls& controls,
                 QWidget* loaderForm, TLayoutWaitingParts* waiting = nullptr);

  void BuildLayoutTree(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QWidget* container);
  // A part the walk recorded; its names were checked by the walk.
  void BuildWaitingPart(const TLayoutWaitingPart& part);
  bool CheckUniqueLayoutName(const std::string& name);
  void ApplyCommonAttributes(QWidget* control, const TQLAttrs& attrs, int32_t& flowX, int32_t& flowY);
  void ApplyFontAttributes(QFont& font, const TQLAttrs& attrs);

  int32_t DefaultNameCounter = 0;
  bool TogglePending = false;
  QWidget* CurrentWindow = nullptr;

 private:
  struct TFlow {
    int32_t x = 0;
    int32_t y = 0;
    int32_t rowHeight = 0;
  };
  struct TNodeState {
    QWidget* control = nullptr;
    QObject* registered = nullptr;  // menu items and others that are no widget
    QWidget* childContainer = nullptr;
    bool buildChildren = true;
  };

  std::string Attr(const tQLXDomNode& node, uint16_t code) const;
  // The duplicate-name check of the load, with its message.
  void CheckNodeName(const tQLXDomNode& node);
  // The load's last-element text: the element about to be handled, with its NAME.
  void NoteLastElement(const tQLXDomNode& node);
  // Records the node's children as a waiting part when they may wait; true when it did.
  bool RecordWaitingPart(const tQLXDomNode& node, QWidget* container, const TNodeState& state);
  bool MayWait(const tQLXDomNode& node, bool onSheet) const;
  void CollectWaitingNames(const tQLXDomNode& node, TLayoutWaitingPart& part);
  void Dispatch(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  QWidget* StandardCreate(const tQLXDomNode& node, QWidget* container);
  TColor WindowColor() const;
  void ApplyPanelRules(QWidget* panel, const tQLXDomNode& node, TFlow& flow);
  void ApplyFontTo(QWidget* control, const tQLXDomNode& node);
  std::function<void(QObject*)> Bind(QObject* control, const std::string& text);

  void HandleScreen(const tQLXDomNode& node);
  void HandleMainWindow(const tQLXDomNode& node, TNodeState& state);
  void HandleWindow(const tQLXDomNode& node, TNodeState& state);
  void HandleMainMenu(const tQLXDomNode& node, QWidget* container, TNodeState& state);
  void HandleToolMenu(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleStatus(const tQLXDomNode& node, QWidget* container, TNodeState& state);
  void HandleTitleBar(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleOption(const tQLXDomNode& node);
  void BuildLayoutMenu(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QObject* container);
  void BuildToolMenu(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QWidget* bar);
  void HandleControl(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleButton(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state, bool popup);
  // The panes and their companions; false for another element.
  bool HandlePane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleBrowser(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleSplitPane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleNote(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandlePaneBar(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleTreePane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandlePaneCompanion(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  void HandleIndexSelect(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  // PRINTSELECTGROUP, PRINTDELETEMARKS, PRINTERSELECT, PRINTCOPIES, PRINTRANGE, PRINTPREVIEW and its
  // buttons and label.
  void HandlePrintPane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state);
  // The browser table, shared by BROWSER and SPLITPANE.
  void ReadBrowserSettings(const tQLXDomNode& node, TLayoutBrowserSettings& settings);
  // A "#key" caption whose text holds "%" leaves the text empty and the key in the hint.
  void SetFormatCaption(QLabel* label, const std::string& caption);
  // The results page label: its hint is the caption; a "#" caption with a "%" format leaves
  // the key in the hint for the pane's counts, any other caption shows unexpanded.
  void SetSearchPagesCaption(QLabel* label, const std::string& caption);

  TLayoutLoad& load_;
  ILayoutMainHost& host_;
  ILayoutWindowFields& fields_;
  TLayoutControls& controls_;
  TLayoutWaitingParts* waiting_;
  bool checkNames_ = true;
};

// The window's colour as the layout set it (or its palette's).
TColor LayoutWindowColor(const QWidget* window);
void SetLayoutColor(QWidget* control, TColor color);
