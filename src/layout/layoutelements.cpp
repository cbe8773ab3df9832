// The element handlers of the build walk: windows, menus, options and the basic controls.

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <algorithm>
#include <stdexcept>

#include "core/globals.h"
#include "core/gui/layoutswitch.h"
#include "core/htmlchar.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "library/bookfiles/bookfiles.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/pictures_qt.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "layout/layoutpanes.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "ui/buttonbar.h"
#include "ui/checkbox.h"
#include "ui/combobox.h"
#include "ui/imagebutton.h"
#include "layout/actionbinding.h"
#include "layout/buildwalk.h"
#include "layout/controlfactory.h"
#include "layout/layoutloader.h"
#include "layout/shortcuts.h"
#include "ui/menuitem.h"
#include "ui/panel.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/scroller.h"
#include "ui/titlebar.h"
#include "ui/searchedit.h"
#include "ui/statushints.h"
#include "ui/tabs.h"

namespace {

// Turns the element nodes of a layout tree into windows, menus and widgets and gives them the
// looks, texts and actions their attributes ask for. A handler reports its result through the node
// state: the control it made, the container that takes the child elements, and whether the walk
// still has to build those children. Controls in a row are placed by the flow, whose x and row
// height a handler moves on for the next sibling. Action attributes become handlers through Bind,
// and many of them run inside GuardedHandler. The main window has to come before elements that
// read the application's title, its icon or the main form.
std::string NameOf(const QObject* component) { return plat::FromQString(component->objectName()); }

// Enter and exit events of controls that have none of their own.
class TFocusEvents : public QObject {
 public:
  // watched: the widget that takes the focus (the control or the edit inside it).
  TFocusEvents(QWidget* watched, QObject* control, TNotifyEvent enter, TNotifyEvent exit)
      : QObject(watched), control_(control), enter_(std::move(enter)), exit_(std::move(exit)) {
    // The filter is a child of the widget it watches, so it lives exactly as long as that widget
    // and nobody has to keep a pointer to it.
    watched->installEventFilter(this);
  }

 protected:
  // Returns false in every case, so the watched widget still handles its focus event itself. The
  // handler is given control_ and not the watched object: an edit inside a box reports the box as
  // the sender.
  bool eventFilter(QObject*, QEvent* event) override {
    const TNotifyEvent* handler = nullptr;
    if (event->type() == QEvent::FocusIn) handler = &enter_;
    if (event->type() == QEvent::FocusOut) handler = &exit_;
    if (handler && *handler) GuardedHandler(ControlName(control_), [&] { (*handler)(control_); });
    return false;
  }

 private:
  QObject* control_;
  TNotifyEvent enter_;
  TNotifyEvent exit_;
};

// Installs no filter when neither event has a handler. With only one of the two, the filter finds
// the other function empty and skips it.
void BindFocus(QWidget* control, TNotifyEvent enter, TNotifyEvent exit) {
  if (enter || exit) new TFocusEvents(control, control, std::move(enter), std::move(exit));
}

// The same for a control whose edit takes the focus in its place.
void BindFocusWithEdits(QWidget* control, const TNotifyEvent& enter, const TNotifyEvent& exit) {
  // The control and each line edit directly below it get a filter of their own, because Qt
  // delivers a focus event to the widget that holds the focus and not to its parent. All of them
  // pass on the same control. The handlers are copied here, since several filters share them.
  if (!enter && !exit) return;
  new TFocusEvents(control, control, enter, exit);
  for (QLineEdit* edit : control->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly))
    new TFocusEvents(edit, control, enter, exit);
}

// A change event: the handler hears the control, never an exception.
template <class Signal, class Sender>
void BindChange(Sender* control, Signal signal, TNotifyEvent handler) {
  // Without a handler no connection is made. Otherwise the control is also the context object of
  // the connection, so Qt drops the connection when the control is destroyed and the captured
  // pointer is not used after that.
  if (!handler) return;
  QObject::connect(control, signal, control,
                   [control, handler] { GuardedHandler(ControlName(control), [&] { handler(control); }); });
}

// An edit's change event is its change handler, which a word picker attached to it takes
// over while it is shown.
void BindEditChange(QWidget* edit, TNotifyEvent handler) {
  if (!handler) return;
  SetChangeHandler(edit, [edit, handler](QObject*) { GuardedHandler(ControlName(edit), [&] { handler(edit); }); });
}

// Cuts a list attribute at its carets and keeps empty parts, because callers pair items, values
// and shortcuts by position. "Yes^^No" gives "Yes", an empty text and "No"; "Yes^" gives "Yes" and
// an empty text. The result has at least one entry: an empty text gives one empty line, which is
// why callers test for an empty attribute first.
std::vector<std::string> SplitCaret(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t caret = text.find('^', start);
    lines.push_back(text.substr(start, caret == std::string::npos ? std::string::npos : caret - start));
    if (caret == std::string::npos) break;
    start = caret + 1;
  }
  return lines;
}

// Qt hides a visible window when its flags change, so a window that is already on screen has to be
// shown again afterwards.
void SetFrameless(QWidget* window) {
  window->setWindowFlag(Qt::FramelessWindowHint, true);
  window->setWindowFlag(Qt::WindowSystemMenuHint, false);
  window->setWindowFlag(Qt::WindowMinMaxButtonsHint, false);
}

// The bar takes the container's full width and the height of its own size hint before it is
// aligned. The hint depends on what the bar holds at this moment, so a bar that is filled later
// has to be placed again. Without a container the bar keeps its width.
void PlaceAlignedBar(QWidget* container, QWidget* bar, TAlign align) {
  bar->resize(container ? container->width() : bar->width(), bar->sizeHint().height());
  SetAlign(bar, align);
}

}  // namespace

// --- Windows -----------------------------------------------------------------------------

void TLayoutBuilder::HandleScreen(const tQLXDomNode& node) {
  // An element without a path leaves the image folder as it is.
  const std::string path = Attr(node, QLLA_PATH);
  if (path.empty()) return;
  std::string folder = path;
  // A path without a colon is relative to the program folder, the one from the tools when it is
  // set and the global one otherwise. The two are joined as they stand, so the folder has to end
  // with its separator: "/app/" and "img" give "/app/img", to which the trailing slash is then
  // added. A path with a colon, such as one with a drive letter, is used alone.
  if (path.find(':') == std::string::npos) {
    TTools* tools = host_.Tools();
    folder = (tools && !tools->FProgramDir.empty() ? tools->FProgramDir : ProgramDir) + path;
  }
  IncludeTrailingSlash(folder);
  LayoutImageDir = folder;
}

// Works on the main form that exists already and has it created only when there is none, so a
// layout can be built again into the same window. Without a main form nothing below could be
// built, hence the exception.
void TLayoutBuilder::HandleMainWindow(const tQLXDomNode& node, TNodeState& state) {
  QWidget* main = host_.MainForm();
  if (!main) main = host_.CreateMainForm();
  if (!main) throw std::runtime_error("no main window");
  // Read before the flags are touched, since the code below changes the very flag it looks at. It
  // decides two things: whether the frame still has to be removed, and whether the layout's
  // position and size apply. A window that was already frameless at this point keeps its place and
  // size.
  const bool hadCaption = !main->windowFlags().testFlag(Qt::FramelessWindowHint);
  std::string title = load_.ExpandLayoutText(Attr(node, QLLA_CAPTION));
  if (title.empty() && host_.Tools()) title = DecodeEntities(host_.Tools()->FProjectTitle, false);
  // The title is also kept as an application property, from which HandleTitleBar takes it when its
  // caption is the word TITLE. The main window element therefore has to be handled before the
  // title bar.
  qApp->setProperty("qlApplicationTitle", plat::ToQString(title));
  main->setWindowTitle(plat::ToQString(title));
  if (Attr(node, QLLA_TITLEBAR) != "no") {
    main->setWindowFlag(Qt::FramelessWindowHint, false);
    main->setWindowFlag(Qt::WindowSystemMenuHint, true);
    main->setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
  } else if (hadCaption) {
    SetFrameless(main);
  }
  // The present colour of the window is passed as the fallback, so a missing BGCOLOR does not
  // recolour it.
  SetLayoutColor(main, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), LayoutWindowColor(main)));
  if (const std::string v = Attr(node, QLLA_MINWIDTH); !v.empty()) main->setMinimumWidth(ParseLayoutInt(v));
  if (const std::string v = Attr(node, QLLA_MINHEIGHT); !v.empty()) main->setMinimumHeight(ParseLayoutInt(v));
  if (const std::string v = Attr(node, QLLA_MAXWIDTH); !v.empty()) main->setMaximumWidth(ParseLayoutInt(v));
  if (const std::string v = Attr(node, QLLA_MAXHEIGHT); !v.empty()) main->setMaximumHeight(ParseLayoutInt(v));
  fields_.SetShowActions(Bind(main, Attr(node, QLLA_SHOW)), Bind(main, Attr(node, QLLA_ONSHOW)));
  // A maximized start is only noted here, and the position and size attributes are then not read
  // at all.
  if (Attr(node, QLLA_WINDOWSTATE) == "maximized") {
    fields_.SetStartMaximized(true);
  } else if (hadCaption) {
    const QRect work = fields_.WorkArea();
    const std::string left = Attr(node, QLLA_LEFT);
    const std::string top = Attr(node, QLLA_TOP);
    // LEFT and TOP count from the corner of the work area and not of the screen. With a task bar
    // 80 pixels wide at the left edge, LEFT 10 puts the window at x 90. Each of the two moves one
    // axis and keeps the other.
    if (!left.empty()) main->move(ParseLayoutInt(left) + work.left(), main->y());
    if (!top.empty()) main->move(main->x(), ParseLayoutInt(top) + work.top());
    // Width and height are limited to the work area: 2400 on a work area 1920 wide becomes 1920.
    if (const std::string v = Attr(node, QLLA_WIDTH); !v.empty())
      main->resize(std::min(ParseLayoutInt(v), work.width()), main->height());
    if (const std::string v = Attr(node, QLLA_HEIGHT); !v.empty())
      main->resize(main->width(), std::min(ParseLayoutInt(v), work.height()));
    // The window is centred only when both coordinates are missing, and only after it has its
    // final size. A window of 1000 by 700 in a work area of 1920 by 1040 goes to 460, 170 from the
    // area's corner. With one coordinate given, the other axis stays where it was.
    if (left.empty() && top.empty())
      main->move((work.width() - main->width()) / 2 + work.left(), (work.height() - main->height()) / 2 + work.top());
  }
  // A missing or unreadable picture leaves the application's icon unchanged. The icon is set on
  // the application and not just on this window, and HandleTitleBar reads it from there.
  if (const std::string icon = Attr(node, QLLA_ICON); !icon.empty()) {
    if (plat::AnsiLowerCase(bookfiles::ExtractFileExt(icon)) == ".ico") {
      // An icon file keeps all its sizes; the name stays inside the program folder.
      if (const auto path = plat::ConfinedJoin(plat::NativePath(load_.ProgramFolder()), icon);
          path && plat::FileExists(*path)) {
        if (const QIcon picture = plat::LoadIconPicture(plat::FromNativePath(*path)); !picture.isNull())
          qApp->setWindowIcon(picture);
      }
    } else if (std::unique_ptr<TQLBitmap> picture = load_.LoadUncachedImage(icon);
               picture && !picture->Private().image.isNull()) {
      qApp->setWindowIcon(QIcon(QPixmap::fromImage(picture->Private().image)));
    }
  }
  state.childContainer = main;
  CurrentWindow = main;
}

// Handles the windows other than the main one. Unlike the main window's, their LEFT and TOP are
// used as written, with no work area added, and their sizes are not limited. If the host cannot
// make the window, the exception ends the handler before any state is changed.
void TLayoutBuilder::HandleWindow(const tQLXDomNode& node, TNodeState& state) {
  QWidget* window = host_.CreateLayoutWindow(node.Code);
  if (!window) throw std::runtime_error("no window for " + ElementNameOf(vocLayout, node.Code));
  // The window's controls go into it even when one of its attributes fails.
  state.childContainer = window;
  CurrentWindow = window;
  // A popup is registered and named before its other attributes are read, so it can already be
  // found under its name if one of them fails.
  const bool popup = node.Code == QLL_POPUPWINDOW;
  if (popup) {
    const std::string name = Attr(node, QLLA_NAME);
    host_.RegisterPopupWindow(window, name);
    SetComponentName(window, name);
    if (const std::string v = Attr(node, QLLA_LEFT); !v.empty()) {
      window->move(ParseLayoutInt(v), window->y());
      // The position alone cannot tell a LEFT of 0 from a LEFT that was never given. The property
      // records that the layout chose this coordinate, and the one below does the same for TOP.
      window->setProperty("qlLeftGiven", true);
    }
    if (const std::string v = Attr(node, QLLA_TOP); !v.empty()) {
      window->move(window->x(), ParseLayoutInt(v));
      window->setProperty("qlTopGiven", true);
    }
  }
  if (Attr(node, QLLA_TITLEBAR) == "no") SetFrameless(window);
  if (Attr(node, QLLA_WINDOWSTATE) == "maximized") window->setWindowState(Qt::WindowMaximized);
  // The flag is set for popups in both directions: without STAYONTOP="yes" it is cleared.
  if (popup) window->setWindowFlag(Qt::WindowStaysOnTopHint, Attr(node, QLLA_STAYONTOP) == "yes");
  window->setWindowTitle(plat::ToQString(load_.ExpandLayoutText(Attr(node, QLLA_CAPTION))));
  // The fallback is the main window's colour, so a window without a colour of its own matches the
  // main window.
  SetLayoutColor(window, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), LayoutWindowColor(host_.MainForm())));
  if (!popup) {
    if (const std::string v = Attr(node, QLLA_LEFT); !v.empty()) window->move(ParseLayoutInt(v), window->y());
    if (const std::string v = Attr(node, QLLA_TOP); !v.empty()) window->move(window->x(), ParseLayoutInt(v));
  }
  if (const std::string v = Attr(node, QLLA_WIDTH); !v.empty()) window->resize(ParseLayoutInt(v), window->height());
  if (const std::string v = Attr(node, QLLA_HEIGHT); !v.empty()) window->resize(window->width(), ParseLayoutInt(v));
}

// --- Menus -------------------------------------------------------------------------------

void TLayoutBuilder::HandleMainMenu(const tQLXDomNode& node, QWidget* container, TNodeState& state) {
  // The menu builds its items itself through BuildLayoutMenu. If the walk also went into the
  // children, they would be built a second time. A menu element without children makes no bar.
  state.buildChildren = false;
  if (node.Children.empty()) return;
  auto* bar = qobject_cast<QMenuBar*>(controls_.CreateLayoutControl(QLL_MAINMENU, container, false));
  if (!bar) return;
  // A QMainWindow has its own place for a menu bar and takes it over; in any other container the
  // bar is aligned to the top.
  if (auto* window = qobject_cast<QMainWindow*>(container))
    window->setMenuBar(bar);
  else
    PlaceAlignedBar(container, bar, TAlign::alTop);
  BuildLayoutMenu(node.Children, bar);
  // The first placement measured an empty bar. Now that the items are in it, the size hint has
  // changed and the bar is placed again.
  if (!qobject_cast<QMainWindow*>(container)) PlaceAlignedBar(container, bar, TAlign::alTop);
}

// Adds the item elements to the container, which can be a menu bar, a menu or, for nested items,
// the parent item itself. Nodes that are not menu items make nothing of their own, but their
// children are taken into the same container. Each item has its own error handling, so one bad
// attribute is logged and the remaining items are still built.
void TLayoutBuilder::BuildLayoutMenu(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QObject* container) {
  for (const auto& child : nodes) {
    if (!child) continue;
    const tQLXDomNode& node = *child;
    if (node.Kind != nkElement || node.Code != QLL_MENUITEM) {
      if (!node.Children.empty()) BuildLayoutMenu(node.Children, container);
      continue;
    }
    NoteLastElement(node);
    // Declared outside the try block so that an item whose attributes failed halfway is still
    // known below, where its children are built and it is registered. It stays null only when its
    // creation failed.
    TQLMenuItem* item = nullptr;
    try {
      item = new TQLMenuItem(container);
      const std::string caption = load_.ExpandLayoutText(Attr(node, QLLA_CAPTION));
      // A caption of a single "-" makes the item a separator line, as the platform's menus
      // do; the line carries no text.
      if (caption == "-")
        item->setSeparator(true);
      else
        item->setText(plat::ToQString(caption));
      std::string name = Attr(node, QLLA_NAME);
      // An item without a name is named after its node number: number 12 gives "Node12".
      if (name.empty()) name = "Node" + std::to_string(node.SeqNo);
      SetComponentName(item, name);
      if (TNotifyEvent click = Bind(item, Attr(node, QLLA_CLICK))) {
        QObject::connect(item, &QAction::triggered, item,
                         [item, click] { GuardedHandler(ControlName(item), [&] { click(item); }); });
      }
      item->OnShow = Bind(item, Attr(node, QLLA_SHOW));
      if (const std::string text = Attr(node, QLLA_SHORTCUT); !text.empty()) {
        // The action carries the shortcut in every case. It is filed with the layout's shortcuts
        // as well only when the item sits directly in a QMenu and the main form exists; items of a
        // menu bar or of a parent item have the action's shortcut alone.
        const uint16_t code = ParseShortcutText(text);
        item->setShortcut(ShortcutToKeySequence(code));
        if (qobject_cast<QMenu*>(container) && host_.MainForm()) controls_.RegisterShortcut(item, code);
      }
      item->setToolTip(plat::PlainToolTip(plat::ToQString(load_.ExpandLayoutText(Attr(node, QLLA_TOOLTIP)))));
      // CHECKED="yes" makes the item checkable and lets it switch itself. RADIO="yes" makes it
      // checkable too but leaves FAutoCheck off; the property set further down marks it as a radio
      // item.
      const bool autoCheck = Attr(node, QLLA_CHECKED) == "yes";
      item->setCheckable(autoCheck || Attr(node, QLLA_RADIO) == "yes");
      item->FAutoCheck = autoCheck;
      if (const std::string image = Attr(node, QLLA_IMAGE); !image.empty()) {
        item->SetBitmap(load_.LoadLayoutImage(image));
        if (item->HasBitmap())
          if (const std::string count = Attr(node, QLLA_IMGCNT); !count.empty()) item->SetImageCount(ParseInt(count));
      }
      item->setProperty("qlRadioItem", Attr(node, QLLA_RADIO) == "yes");
      item->setVisible(Attr(node, QLLA_VISIBLE) != "no");
      if (auto* bar = qobject_cast<QMenuBar*>(container)) {
        bar->addAction(item);
      } else if (auto* menu = qobject_cast<QMenu*>(container)) {
        menu->addAction(item);
      } else if (auto* parentItem = dynamic_cast<QAction*>(container)) {
        // The first child of an item creates its submenu, and later children find it there. The
        // menu has no parent, because an action is no widget, and setMenu does not take ownership.
        // The connection to destroyed is what frees the menu together with its item.
        QMenu* sub = parentItem->menu();
        if (!sub) {
          sub = new QMenu();
          QObject::connect(parentItem, &QObject::destroyed, sub, &QObject::deleteLater);
          parentItem->setMenu(sub);
        }
        sub->addAction(item);
      }
    } catch (const std::exception& error) {
      LogError("Exception in create element:" + ElementNameOf(vocLayout, node.Code) +
               " Attrs:" + LayoutAttributesToText(node.Attrs) + " Exception:" + error.what());
    }
    if (!item) continue;
    // The children go into the item as their container, so the recursion reaches the submenu
    // branch above. They are built and registered before their parent item is.
    if (!node.Children.empty()) BuildLayoutMenu(node.Children, item);
    controls_.RegisterLayoutControl(item);
  }
}

// Builds a bar of buttons whose child items open as drop-down menus. As with the main menu, the
// children are built here and not by the walk, and an element without children makes nothing.
void TLayoutBuilder::HandleToolMenu(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  state.buildChildren = false;
  if (node.Children.empty()) return;
  auto* bar = dynamic_cast<TQLButtonBar*>(controls_.CreateLayoutControl(QLL_TOOLMENU, container, false));
  if (!bar) return;
  state.control = bar;
  // Shown only when it has a parent, since Qt would open a parentless widget as a window of its
  // own.
  if (bar->parentWidget()) bar->setVisible(true);
  bar->SetColor(HtmlColorToColor(Attr(node, QLLA_BGCOLOR), WindowColor()));
  bar->SetBevelInner(ParseLayoutBevel(Attr(node, QLLA_INBORDER)));
  bar->SetBevelOuter(ParseLayoutBevel(Attr(node, QLLA_OUTBORDER)));
  ApplyCommonAttributes(bar, node.Attrs, flow.x, flow.y);
  bar->SetCaption({});
  if (const std::string background = Attr(node, QLLA_BACKGROUND); !background.empty())
    bar->SetBackground(load_.LoadLayoutImage(background));
  state.childContainer = bar;
  flow = TFlow{};
  BuildToolMenu(node.Children, bar);
  // Lines the buttons up from the left edge without gaps, in the order of their creation, and
  // keeps each one's y. Widths of 60, 80 and 50 give the positions 0, 60 and 140 and an end of
  // 190. A bar 150 wide then grows to 190, while one 300 wide stays as it is. Child widgets that
  // are windows are left out, since their position is not relative to the bar.
  int x = 0;
  for (QObject* child : bar->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || widget->isWindow()) continue;
    widget->move(x, widget->y());
    x += widget->width();
  }
  if (bar->width() < x) bar->resize(x, bar->height());
  flow = TFlow{};
}

// The top level of a tool menu: each item becomes a button on the bar, and what lies below an item
// is ordinary menu content that BuildLayoutMenu puts into the button's drop-down menu. Nodes that
// are not menu items are passed through to their children, as there.
void TLayoutBuilder::BuildToolMenu(const std::vector<std::unique_ptr<tQLXDomNode>>& nodes, QWidget* bar) {
  for (const auto& child : nodes) {
    if (!child) continue;
    const tQLXDomNode& node = *child;
    if (node.Kind != nkElement || node.Code != QLL_MENUITEM) {
      if (!node.Children.empty()) BuildToolMenu(node.Children, bar);
      continue;
    }
    NoteLastElement(node);
    TQLButton* button = nullptr;
    try {
      button = new TQLButton(bar);
      button->setVisible(true);
      button->SetCaption(load_.ExpandLayoutText(Attr(node, QLLA_CAPTION)));
      std::string name = Attr(node, QLLA_NAME);
      if (name.empty()) name = "Node" + std::to_string(node.SeqNo);
      SetComponentName(button, name);
      // The button owns its menu, so that the items are found by name and get their show
      // events with the button's other components.
      button->FDropDownMenu = std::make_unique<QMenu>(button);
      button->setCursor(Qt::PointingHandCursor);
      button->FDropOnHover = Attr(node, QLLA_DROPDOWN) == "auto";
      if (const std::string image = Attr(node, QLLA_IMAGE); !image.empty()) {
        button->SetImage(load_.LoadLayoutImage(image));
        if (const std::string count = Attr(node, QLLA_IMGCNT); !count.empty()) button->SetImageCount(ParseInt(count));
      }
      button->OnClickAction = Bind(button, Attr(node, QLLA_CLICK));
      if (const std::string text = Attr(node, QLLA_SHORTCUT); !text.empty())
        controls_.RegisterShortcut(button, ParseShortcutText(text));
      button->setToolTip(plat::PlainToolTip(plat::ToQString(load_.ExpandLayoutText(Attr(node, QLLA_TOOLTIP)))));
      // Comes after the caption and the image, because both count for the size. HandleToolMenu
      // lines the buttons up by the widths that result from this.
      button->AdjustSize();
    } catch (const std::exception& error) {
      LogError("Exception in create element:" + ElementNameOf(vocLayout, node.Code) +
               " Attrs:" + LayoutAttributesToText(node.Attrs) + " Exception:" + error.what());
    }
    if (!button) continue;
    // The drop-down menu is missing when the button failed before it was made; its children are
    // then left out, but the button itself is still registered.
    if (!node.Children.empty() && button->FDropDownMenu) BuildLayoutMenu(node.Children, button->FDropDownMenu.get());
    controls_.RegisterLayoutControl(button);
  }
}

// Makes the status bar and docks it: a QMainWindow takes it into its own status bar place, any
// other container gets it aligned to the bottom. The text colour goes into the palette and is
// black unless FONTCOLOR says otherwise.
void TLayoutBuilder::HandleStatus(const tQLXDomNode& node, QWidget* container, TNodeState& state) {
  auto* status = qobject_cast<QStatusBar*>(StandardCreate(node, container));
  state.control = status;
  if (!status) return;
  status->setSizeGripEnabled(true);
  new TStatusHints(status);
  SetLayoutColor(status, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), WindowColor()));
  QPalette palette = status->palette();
  palette.setColor(QPalette::WindowText, ColorToQColor(HtmlColorToColor(Attr(node, QLLA_FONTCOLOR), clBlack)));
  status->setPalette(palette);
  QFont font = status->font();
  ApplyFontAttributes(font, node.Attrs);
  status->setFont(font);
  if (auto* window = qobject_cast<QMainWindow*>(container))
    window->setStatusBar(status);
  else
    PlaceAlignedBar(container, status, TAlign::alBottom);
}

// Builds the window's own title bar. The language and the layout menu come from the tools and are
// null without them. The bar is created here directly and is docked to the top only as the last
// step.
void TLayoutBuilder::HandleTitleBar(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  TTools* tools = host_.Tools();
  QMenu* layoutMenu = tools ? tools->FLayoutMenu.get() : nullptr;
  auto* bar = new TQLTitleBar(container, false, tools ? tools->FLanguage.get() : nullptr, layoutMenu);
  state.control = bar;
  if (container) bar->setParent(container);
  // The bar stays unaligned while its attributes are applied, so that a LEFT really moves it and
  // its x can be read as the margin below. With LEFT 8 the margin becomes 8; docking at the end
  // then stretches the bar over the full width. Aligned earlier, it would lose that x.
  SetAlign(bar, TAlign::alNone);
  bar->setVisible(true);
  SetLayoutColor(bar, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), clActiveCaption));
  ApplyCommonAttributes(bar, node.Attrs, flow.x, flow.y);
  // LEFT, or the flow's x, becomes where the icon and the caption begin.
  bar->FLeftMargin = bar->x();
  if (const std::string right = Attr(node, QLLA_RIGHT); !right.empty()) bar->FRightMargin = ParseInt(right);
  bar->SetCaption({});
  std::string caption = load_.ExpandLayoutText(Attr(node, QLLA_CAPTION));
  if (caption == "TITLE") caption = plat::FromQString(qApp->property("qlApplicationTitle").toString());
  if (!caption.empty()) {
    auto* label = new QLabel(bar);
    // A caption that contains markup characters is shown as it is written and not rendered as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setText(plat::ToQString(caption));
    QFont font = label->font();
    ApplyFontAttributes(font, node.Attrs);
    label->setFont(font);
    label->show();
    bar->SetCaptionLabel(label);
  }
  if (const std::string background = Attr(node, QLLA_BACKGROUND); !background.empty()) {
    bar->SetBackground(load_.LoadLayoutImage(background));
    const std::string stretch = Attr(node, QLLA_STRETCH);
    bar->FStretch = stretch == "yes";
    // STRETCH has three named values: "yes" stretches the picture, "tile" repeats it and "no" does
    // neither. Anything else, a missing attribute included, means edge stretching. The flags are
    // set only when there is a background.
    bar->FEdgeStretch = stretch != "no" && stretch != "yes" && stretch != "tile";
    bar->FTile = stretch == "tile";
  }
  // Gives null for an attribute that is missing and for a picture that does not load. The bar then
  // keeps whatever button image it already has, since the setters below are not called.
  auto image = [&](uint16_t code) -> const TQLBitmap* {
    const std::string file = Attr(node, code);
    return file.empty() ? nullptr : load_.LoadLayoutImage(file);
  };
  if (const TQLBitmap* picture = image(QLLA_MINIMIZE)) bar->SetMinimizeImage(picture);
  if (const TQLBitmap* picture = image(QLLA_MAXIMIZE)) bar->SetMaximizeImage(picture);
  if (const TQLBitmap* picture = image(QLLA_CLOSE)) bar->SetCloseImage(picture);
  bar->SetImageCount(ParseInt(Attr(node, QLLA_IMGCNT)));
  // The icon is the application's, taken in the first size it offers, or at 32 by 32 when it names
  // no sizes. ICON="no" or an application without an icon leaves the bar without one.
  if (Attr(node, QLLA_ICON) != "no" && !qApp->windowIcon().isNull()) {
    const QIcon icon = qApp->windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    const QSize size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    TQLBitmap picture;
    picture.Private().image = icon.pixmap(size).toImage();
    bar->SetIcon(&picture);
  }
  SetAlign(bar, TAlign::alTop);
}

// Sets an option's value and, if READ names an action, registers that action and runs it once at
// build time. It needs the tools and the main form, and without either one the element is ignored.
void TLayoutBuilder::HandleOption(const tQLXDomNode& node) {
  TTools* tools = host_.Tools();
  QWidget* main = host_.MainForm();
  if (!tools || !main) return;
  const std::string name = Attr(node, QLLA_NAME);
  // DEFAULT fills in only an option that has no entry yet, so a value stored earlier survives.
  // TEXT overrides it in every case, even when it is empty, because only its presence is tested. A
  // stored 12 with DEFAULT 10 stays 12; with TEXT 14 added it becomes 14.
  if (tools->FOptions.IndexOfName(name) < 0) tools->FOptions.SetValue(name, Attr(node, QLLA_DEFAULT));
  if (HasAttr(node.Attrs, QLLA_TEXT)) tools->FOptions.SetValue(name, Attr(node, QLLA_TEXT));
  const std::string read = Attr(node, QLLA_READ);
  if (read.empty()) return;
  fields_.RegisterOptionAction(name + "=" + read);
  // An option has no control of its own, so a temporary object that carries the option's name
  // stands in as the sender. It is deleted when this method returns, so the action must not keep a
  // pointer to it.
  auto temporary = std::make_unique<QObject>(main);
  SetComponentName(temporary.get(), name);
  // Run here at once: its failure is logged under the option's name, not as the window's.
  if (TNotifyEvent handler = host_.Actions().BindLayoutAction(name, read)) {
    try {
      handler(temporary.get());
    } catch (const std::exception& error) { LogError("Exception in " + name + ":" + error.what()); }
  }
}

// --- Basic controls ----------------------------------------------------------------------

void TLayoutBuilder::HandleButton(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state,
                                  bool popup) {
  // Serves plain buttons and popup buttons alike. The variable choices further down is set only
  // for a popup button and separates the two wherever they differ.
  TQLButton* button = popup ? new TQLBPopup(container) : new TQLButton(container);
  state.control = button;
  if (container) button->setVisible(true);
  if (const std::string image = Attr(node, QLLA_IMAGE); !image.empty()) {
    button->SetImage(load_.LoadLayoutImage(image));
    if (const std::string count = Attr(node, QLLA_IMGCNT); !count.empty()) button->SetImageCount(ParseInt(count));
  }
  auto* choices = dynamic_cast<TQLBPopup*>(button);
  if (choices) {
    choices->ShortcutOf = [](const std::string& text) { return ShortcutToKeySequence(ParseShortcutText(text)); };
    std::vector<std::string> values;
    // The values are collected before the items so that each item can be added along with the
    // value at its position. ITEMS "A^B^C" with VALUES "1^2" pairs A with 1 and B with 2 and gives
    // C an empty value. Surplus values are ignored.
    if (const std::string v = Attr(node, QLLA_VALUES); !v.empty())
      for (const std::string& line : SplitCaret(v)) values.push_back(load_.ExpandLayoutText(line));
    if (const std::string items = Attr(node, QLLA_ITEMS); !items.empty()) {
      const std::vector<std::string> lines = SplitCaret(items);
      for (size_t i = 0; i < lines.size(); ++i)
        choices->AddItem(load_.ExpandLayoutText(lines[i]), i < values.size() ? values[i] : std::string());
    }
  }
  if (const std::string text = Attr(node, QLLA_SHORTCUT); !text.empty())
    controls_.RegisterShortcut(button, ParseShortcutText(text));
  const std::string tooltip = load_.ExpandLayoutText(Attr(node, QLLA_TOOLTIP));
  button->setToolTip(plat::PlainToolTip(plat::ToQString(tooltip)));
  // The flow's position is only the starting point; the common attributes are applied after it and
  // can still move the button.
  button->move(flow.x, flow.y);
  if (!popup) button->FGroup = ParseInt(Attr(node, QLLA_GROUP));
  ApplyCommonAttributes(button, node.Attrs, flow.x, flow.y);
  ApplyFontAttributes(button->FCaptionFont, node.Attrs);
  if (const std::string color = Attr(node, QLLA_FONTCOLOR); !color.empty())
    button->FCaptionColor = HtmlColorToColor(color, button->FCaptionColor);
  button->SetCaption(load_.ExpandLayoutText(Attr(node, QLLA_CAPTION)));
  const std::string click = Attr(node, QLLA_CLICK);
  button->FModalKind = LayoutModalResult(click);
  TNotifyEvent handler = Bind(button, click);
  // On a popup button the CLICK action belongs to the choice of an item, and DROPDOWN to the
  // opening of the list. On a plain button CLICK is the press itself.
  if (choices) {
    choices->OnItemClick = handler;
    choices->OnDropDown = Bind(button, Attr(node, QLLA_DROPDOWN));
  } else {
    button->OnClickAction = handler;
  }
  button->FDefault = Attr(node, QLLA_DEFAULT) == "yes";
  const std::string toggle = Attr(node, QLLA_TOGGLE);
  button->FTogglePartnerName = toggle;
  if (choices)
    if (const std::string params = Attr(node, QLLA_PARAMS); !params.empty())
      host_.Actions().StoreItemParameters(NameOf(button), params);
  if (!toggle.empty()) controls_.RegisterToggleButton(button);
  // Two buttons that toggle each other share one place. The first, with a TOGGLE, sets the flag
  // and does not move the flow; the next button clears it, whatever its own TOGGLE says, and moves
  // on. With x at 100 and buttons 24 wide, both stand at 100 and the control after them at 124. A
  // button without TOGGLE leaves the flag off and moves the flow at once.
  if (TogglePending)
    TogglePending = false;
  else
    TogglePending = !toggle.empty();
  // A button with VISIBLE="no" takes no room in the row either, so the next control gets its
  // place.
  if (!TogglePending && Attr(node, QLLA_VISIBLE) != "no") flow.x += button->width();
  if (!button->isHidden()) flow.rowHeight = std::max(flow.rowHeight, button->height());
  if (!popup && handler) button->setCursor(Qt::PointingHandCursor);
}

// Builds one basic control for each element code. A typical case creates the control, puts it into
// state.control, applies colour, common attributes and font, fills in the content, binds the
// actions and finally moves the flow. Containers also set state.childContainer, and those that
// place children freely start a new flow. Codes without a case go to HandlePane.
void TLayoutBuilder::HandleControl(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  const uint16_t code = node.Code;
  auto attr = [&](uint16_t a) { return Attr(node, a); };
  auto color = [&](QWidget* control) { SetLayoutColor(control, HtmlColorToColor(attr(QLLA_BGCOLOR), WindowColor())); };
  // Adds the control's width to the flow, wherever the control ended up. With the flow at 10, a
  // control 50 wide leaves it at 60 even if its LEFT put it at 200.
  auto advance = [&](QWidget* c) {
    flow.x += c->width();
    flow.rowHeight = std::max(flow.rowHeight, c->height());
  };
  // Continues from where the control really ends: at LEFT 200 with a width of 50 the flow goes to
  // 250. Controls that are placed by their own coordinates thus pull the following ones along.
  auto rightEdge = [&](QWidget* c) {
    flow.x = c->x() + c->width();
    flow.rowHeight = std::max(flow.rowHeight, c->height());
  };
  auto common = [&](QWidget* c) { ApplyCommonAttributes(c, node.Attrs, flow.x, flow.y); };
  auto bindFocus = [&](QWidget* c) { BindFocus(c, Bind(c, attr(QLLA_ENTER)), Bind(c, attr(QLLA_EXIT))); };
  auto tooltip = [&](QWidget* c) { c->setToolTip(plat::PlainToolTip(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_TOOLTIP))))); };

  switch (code) {
    case QLL_PANEL:
    case QLL_BROWSERPANEL: {
      // A panel without child elements, background picture or bevel is nothing but a coloured
      // area, and a plain label is made for it. Code that looks for a TQLPanel will not find one
      // for such an element. A browser panel stays a real panel in every case, because it has to
      // carry its target and type.
      if (code == QLL_PANEL && HasNoElementChildren(node.Children) && attr(QLLA_BACKGROUND).empty() &&
          ParseLayoutBevel(attr(QLLA_INBORDER)) == TBevelCut::bvNone &&
          ParseLayoutBevel(attr(QLLA_OUTBORDER)) == TBevelCut::bvNone) {
        auto* label = new QLabel(container);
        state.control = label;
        label->setTextFormat(Qt::PlainText);
        if (container) label->setVisible(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        if (const TAlignment a = ParseLayoutAlignment(attr(QLLA_ALIGNMENT)); a == TAlignment::taRightJustify)
          label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        else if (a == TAlignment::taCenter)
          label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        color(label);
        common(label);
        label->clear();
        // Done after the colour is set. Without the fill, the label lets its parent's background
        // show through.
        if (attr(QLLA_TRANSPARENT) == "yes") label->setAutoFillBackground(false);
        advance(label);
        return;
      }
      auto* panel = dynamic_cast<TQLPanel*>(StandardCreate(node, container));
      state.control = panel;
      color(panel);
      panel->SetBevelInner(ParseLayoutBevel(attr(QLLA_INBORDER)));
      panel->SetBevelOuter(ParseLayoutBevel(attr(QLLA_OUTBORDER)));
      common(panel);
      ApplyFontTo(panel, node);
      panel->SetCaption({});
      const std::string stretch = attr(QLLA_STRETCH);
      panel->FStretch = stretch == "yes";
      // Reads STRETCH the way the title bar does: a missing or unknown value means edge
      // stretching.
      panel->FEdgeStretch = stretch != "no" && stretch != "yes" && stretch != "tile";
      panel->FTile = stretch == "tile";
      if (const std::string background = attr(QLLA_BACKGROUND); !background.empty())
        panel->SetBackground(load_.LoadLayoutImage(background));
      if (code == QLL_BROWSERPANEL) {
        panel->FTargetName = attr(QLLA_TARGET);
        panel->FPanelType = attr(QLLA_TYPE);
      }
      state.childContainer = panel;
      // The children are placed relative to the panel and not to its surroundings, so they begin
      // with a flow of their own. The group box and the button bar do the same.
      flow = TFlow{};
      return;
    }
    case QLL_GROUPBOX: {
      auto* box = qobject_cast<QGroupBox*>(StandardCreate(node, container));
      state.control = box;
      color(box);
      common(box);
      ApplyFontTo(box, node);
      box->setTitle(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_CAPTION))));
      state.childContainer = box;
      flow = TFlow{};
      return;
    }
    case QLL_BUTTONBAR: {
      auto* bar = dynamic_cast<TQLButtonBar*>(StandardCreate(node, container));
      state.control = bar;
      color(bar);
      bar->SetBevelInner(ParseLayoutBevel(attr(QLLA_INBORDER)));
      bar->SetBevelOuter(ParseLayoutBevel(attr(QLLA_OUTBORDER)));
      common(bar);
      bar->SetCaption({});
      if (const std::string background = attr(QLLA_BACKGROUND); !background.empty())
        bar->SetBackground(load_.LoadLayoutImage(background));
      if (attr(QLLA_DOCKING) == "yes" && bar) {
        // The bar is filed as a dock panel when docking starts and not while the layout is built.
        // The lambda keeps a pointer to the control registry, which therefore has to outlive the
        // bar.
        bar->SetDockable(true);
        bar->OnStartDock = [controls = &controls_](QObject* sender) { controls->RegisterPanel(sender); };
      }
      state.childContainer = bar;
      flow = TFlow{};
      return;
    }
    case QLL_SEPARATOR: {
      auto* separator = new TQLSeparator(container);
      state.control = separator;
      if (container) separator->setVisible(true);
      common(separator);
      separator->clear();
      // The separator stays in the row: its x is set back to the flow after the common attributes,
      // so only its y and size come from them. A hidden separator still uses up its width but does
      // not raise the row.
      separator->move(flow.x, separator->y());
      flow.x += separator->width();
      if (!separator->isHidden()) flow.rowHeight = std::max(flow.rowHeight, separator->height());
      return;
    }
    case QLL_SIZER: {
      auto* splitter = dynamic_cast<TSplitter*>(StandardCreate(node, container));
      state.control = splitter;
      splitter->Beveled = true;
      common(splitter);
      if (const std::string bg = attr(QLLA_BGCOLOR); !bg.empty())
        splitter->Color = HtmlColorToColor(bg, splitter->Color);
      // The splitter starts at the side opposite the edge it is aligned to, beyond the siblings
      // already docked there. In a container 800 wide, a left-aligned one starts at x 800 and a
      // right-aligned one at 0. Its alignment is read after the common attributes have been
      // applied.
      if (container) {
        switch (GetAlign(splitter)) {
          case TAlign::alLeft: splitter->move(container->width(), splitter->y()); break;
          case TAlign::alRight: splitter->move(0, splitter->y()); break;
          case TAlign::alTop: splitter->move(splitter->x(), container->height()); break;
          case TAlign::alBottom: splitter->move(splitter->x(), 0); break;
          default: break;
        }
      }
      splitter->Beveled = attr(QLLA_FLAT) != "no";
      return;
    }
    case QLL_TAB: {
      auto* tab = dynamic_cast<TQLTab*>(StandardCreate(node, container));
      state.control = tab;
      // Filling the container is the starting value; it is set before the common attributes are
      // applied.
      SetAlign(tab, TAlign::alClient);
      tab->SetTransparent(attr(QLLA_TRANSPARENT) == "yes");
      tab->SetFlat(attr(QLLA_FLAT) == "yes");
      common(tab);
      tab->setFocusPolicy(Qt::NoFocus);
      state.childContainer = tab;
      return;
    }
    case QLL_SHEET: {
      auto* sheet = dynamic_cast<TQLSheet*>(StandardCreate(node, container));
      state.control = sheet;
      const std::string caption = load_.ExpandLayoutText(attr(QLLA_CAPTION));
      if (auto* tab = dynamic_cast<TQLTab*>(container)) {
        // The sheet has to be a page of the tab control by now, since its index is looked up
        // there. An empty caption hides only the tab itself: the page remains and can still be
        // made current by code.
        const int index = tab->indexOf(sheet);
        tab->setTabText(index, plat::ToQString(caption));
        tab->setTabVisible(index, !caption.empty());
      }
      sheet->FTransparent = attr(QLLA_TRANSPARENT) == "yes";
      sheet->FFlat = attr(QLLA_FLAT) == "yes";
      common(sheet);
      sheet->OnShow = Bind(sheet, attr(QLLA_ONSHOW));
      sheet->OnHide = Bind(sheet, attr(QLLA_ONHIDE));
      sheet->setFocusPolicy(Qt::NoFocus);
      state.childContainer = sheet;
      return;
    }
    case QLL_LABEL:
    case QLL_INFO: {
      auto* label = dynamic_cast<TSLabel*>(StandardCreate(node, container));
      state.control = label;
      const TAlignment a = ParseLayoutAlignment(attr(QLLA_ALIGNMENT));
      label->setAlignment(a == TAlignment::taRightJustify ? Qt::AlignRight | Qt::AlignTop
                          : a == TAlignment::taCenter     ? Qt::AlignHCenter | Qt::AlignTop
                                                          : Qt::AlignLeft | Qt::AlignTop);
      common(label);
      ApplyFontTo(label, node);
      const std::string caption = attr(QLLA_CAPTION);
      if (code == QLL_LABEL) {
        // The caption stays whole: the main window reads it back as the label's text key.
        label->setToolTip(plat::ToQString(caption));
        SetFormatCaption(label, caption);
      } else {
        TTools* tools = host_.Tools();
        // An info text is resolved at once, or shown as written when there are no tools. If the
        // resolved text begins with "!", it is resolved again each time the label is shown,
        // starting from the original caption that the lambda keeps.
        const std::string text = tools ? tools->ResolvePlaceholder(caption) : caption;
        label->setText(plat::ToQString(text));
        if (!text.empty() && text[0] == '!') {
          label->OnShow = [tools, caption](QObject* sender) {
            if (auto* l = qobject_cast<QLabel*>(sender); l && tools)
              l->setText(plat::ToQString(tools->ResolvePlaceholder(caption)));
          };
        }
      }
      // This can only switch the fill off. A label that had none does not gain one when
      // TRANSPARENT is missing.
      label->setAutoFillBackground(attr(QLLA_TRANSPARENT) != "yes" && label->autoFillBackground());
      label->OnClick = Bind(label, attr(QLLA_CLICK));
      // Bound for a plain label only. For an info label the assignment would replace the handler
      // that refreshes its text.
      if (code == QLL_LABEL) label->OnShow = Bind(label, attr(QLLA_ONSHOW));
      advance(label);
      return;
    }
    case QLL_BEVEL: {
      auto* bevel = dynamic_cast<TBevel*>(StandardCreate(node, container));
      state.control = bevel;
      common(bevel);
      bevel->Style = ParseLayoutBevelStyle(attr(QLLA_INBORDER));
      bevel->Shape = ParseLayoutBevelShape(attr(QLLA_TYPE));
      rightEdge(bevel);
      return;
    }
    case QLL_EDIT: {
      auto* edit = qobject_cast<QLineEdit*>(StandardCreate(node, container));
      state.control = edit;
      color(edit);
      common(edit);
      ApplyFontTo(edit, node);
      if (attr(QLLA_FLAT) == "yes") edit->setFrame(false);
      // The text goes in before the change handler is attached, so the initial content does not
      // run the CLICK action. The memo and the search edit keep the same order.
      edit->setText(plat::ToQString(attr(QLLA_TEXT)));
      BindEditChange(edit, Bind(edit, attr(QLLA_CLICK)));
      bindFocus(edit);
      rightEdge(edit);
      return;
    }
    case QLL_MEMO: {
      auto* memo = qobject_cast<QPlainTextEdit*>(StandardCreate(node, container));
      state.control = memo;
      color(memo);
      if (auto* own = dynamic_cast<TMemo*>(memo)) own->WantReturns = false;
      const bool h = attr(QLLA_HSCROLL) == "yes";
      const bool v = attr(QLLA_VSCROLL) == "yes";
      memo->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      memo->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
      // Wrapping follows the horizontal bar: with HSCROLL="yes" long lines run on and are
      // scrolled, otherwise they wrap at the width of the widget. Both bars are either always on
      // or always off, never shown on demand.
      memo->setLineWrapMode(h ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
      common(memo);
      ApplyFontTo(memo, node);
      if (attr(QLLA_FLAT) == "yes") memo->setFrameShape(QFrame::NoFrame);
      memo->setPlainText(plat::ToQString(attr(QLLA_TEXT)));
      BindEditChange(memo, Bind(memo, attr(QLLA_CLICK)));
      rightEdge(memo);
      return;
    }
    case QLL_SEDIT:
    case QLL_SDATE: {
      auto* edit = dynamic_cast<TSEdit*>(StandardCreate(node, container));
      state.control = edit;
      color(edit);
      edit->FSearchTemplate = attr(QLLA_SEARCH);
      common(edit);
      ApplyFontTo(edit, node);
      if (attr(QLLA_FLAT) == "yes") edit->setFrame(false);
      // Null for a search edit and set for a date edit. A date takes its TEXT through SetDateText
      // and not as plain text.
      auto* date = dynamic_cast<TSDate*>(edit);
      if (date)
        date->SetDateText(attr(QLLA_TEXT));
      else
        edit->setText(plat::ToQString(attr(QLLA_TEXT)));
      BindEditChange(edit, Bind(edit, attr(QLLA_CLICK)));
      edit->OnShow = Bind(edit, attr(QLLA_SHOW));
      edit->OnDefault = Bind(edit, attr(QLLA_DEFAULT));
      // A date edit has an exit event of its own, so the focus filter gets only the enter handler;
      // otherwise the exit action would run twice. OnExit is assigned only when the layout binds
      // an action, which leaves an existing handler in place.
      if (date) {
        BindFocus(edit, Bind(edit, attr(QLLA_ENTER)), {});
        if (TNotifyEvent exit = Bind(edit, attr(QLLA_EXIT))) date->OnExit = exit;
      } else {
        bindFocus(edit);
      }
      if (const std::string text = attr(QLLA_SHORTCUT); !text.empty())
        controls_.RegisterShortcut(edit, ParseShortcutText(text));
      tooltip(edit);
      // A hidden edit takes no room in the row.
      if (!edit->isHidden()) rightEdge(edit);
      return;
    }
    case QLL_COMBO: {
      auto* combo = dynamic_cast<TQLComboBox*>(StandardCreate(node, container));
      state.control = combo;
      color(combo);
      combo->setEditable(attr(QLLA_TYPE) == "DropDown");
      flow.rowHeight = combo->height();
      common(combo);
      ApplyFontTo(combo, node);
      BindChange(combo, qOverload<int>(&QComboBox::currentIndexChanged), Bind(combo, attr(QLLA_CLICK)));
      combo->OnShow = Bind(combo, attr(QLLA_SHOW));
      combo->OnDropDown = Bind(combo, attr(QLLA_DROPDOWN));
      if (const std::string params = attr(QLLA_PARAMS); !params.empty())
        host_.Actions().StoreItemParameters(NameOf(combo), params);
      std::vector<std::string> values;
      if (const std::string v = attr(QLLA_VALUES); !v.empty())
        for (const std::string& line : SplitCaret(DecodeEntities(v, true)))
          values.push_back(load_.ExpandLayoutText(line));
      if (const std::string items = attr(QLLA_ITEMS); !items.empty()) {
        // The change handler is already connected here, and adding items can change the current
        // index. Blocking the signals keeps the CLICK action from running while the list is
        // filled.
        const QSignalBlocker quiet(combo);
        const std::vector<std::string> lines = SplitCaret(DecodeEntities(items, true));
        for (size_t i = 0; i < lines.size(); ++i)
          combo->AddItem(load_.ExpandLayoutText(lines[i]), i < values.size() ? values[i] : std::string());
      }
      // Set after the items, which can change the edit text themselves. A valid ITEMINDEX is
      // applied last, and its item's text then replaces this one.
      if (combo->isEditable()) combo->setEditText(plat::ToQString(attr(QLLA_TEXT)));
      int32_t index = 0;
      if (TryParseLayoutInt(attr(QLLA_ITEMINDEX), index)) {
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index);
      }
      if (!combo->isHidden()) advance(combo);
      return;
    }
    case QLL_CHECKBOX: {
      auto* box = dynamic_cast<TSCheckBox*>(StandardCreate(node, container));
      state.control = box;
      SetComponentName(box, attr(QLLA_NAME));
      // The box stands on the side away from the text: left-justified text has it on the right.
      box->setLayoutDirection(
          ParseLayoutAlignment(attr(QLLA_ALIGNMENT)) == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
      box->setText(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_CAPTION))));
      box->setChecked(attr(QLLA_CHECKED) == "yes");
      box->FYesValue = attr(QLLA_YESVALUE);
      box->FNoValue = attr(QLLA_NOVALUE);
      common(box);
      ApplyFontTo(box, node);
      // The clicked signal comes from a click and not from setChecked, so neither CHECKED nor a
      // later change by code runs the action.
      BindChange(box, &QAbstractButton::clicked, Bind(box, attr(QLLA_CLICK)));
      box->OnShow = Bind(box, attr(QLLA_SHOW));
      bindFocus(box);
      rightEdge(box);
      return;
    }
    case QLL_SEARCHCHKCURRENT:
    case QLL_SEARCHCHKTITLE:
    case QLL_SEARCHCHKWORDROOT:
    case QLL_SEARCHCHKPHONETIC:
    case QLL_SEARCHCHKDOUBLETRUNC: {
      // These search boxes get no click, show or focus handler here, and CHECKED is not read. The
      // double truncation box alone also takes its yes and no values and a shortcut.
      auto* box = dynamic_cast<TSCheckBox*>(StandardCreate(node, container));
      state.control = box;
      box->setLayoutDirection(
          ParseLayoutAlignment(attr(QLLA_ALIGNMENT)) == TAlignment::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
      box->setText(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_CAPTION))));
      if (code == QLL_SEARCHCHKDOUBLETRUNC) {
        box->FYesValue = attr(QLLA_YESVALUE);
        box->FNoValue = attr(QLLA_NOVALUE);
        if (const std::string text = attr(QLLA_SHORTCUT); !text.empty())
          controls_.RegisterShortcut(box, ParseShortcutText(text));
      }
      common(box);
      ApplyFontTo(box, node);
      rightEdge(box);
      return;
    }
    case QLL_RADIOGROUP: {
      auto* group = dynamic_cast<TQLRadioGroup*>(StandardCreate(node, container));
      state.control = group;
      if (const std::string items = attr(QLLA_ITEMS); !items.empty())
        for (const std::string& line : SplitCaret(items)) group->AddItem(load_.ExpandLayoutText(line));
      if (const std::string v = attr(QLLA_VALUES); !v.empty()) {
        // VALUES replaces the list completely, so entries present before are not mixed with it.
        group->FValues.Clear();
        for (const std::string& line : SplitCaret(v)) group->FValues.Add(load_.ExpandLayoutText(line));
      }
      int32_t number = 0;
      // The items have to be in the group before one is selected, and the click handler is bound
      // only further down, so the preselection does not run the action. An index that is no number
      // leaves the selection alone.
      if (TryParseLayoutInt(attr(QLLA_ITEMINDEX), number)) group->SetItemIndex(number);
      color(group);
      // A missing COLUMNS means one column. One that is present but no number changes nothing, so
      // the group keeps the count it was created with.
      if (HasAttr(node.Attrs, QLLA_COLUMNS)) {
        if (TryParseLayoutInt(attr(QLLA_COLUMNS), number)) group->SetColumns(number);
      } else {
        group->SetColumns(1);
      }
      common(group);
      ApplyFontTo(group, node);
      group->FFrame = attr(QLLA_FLAT) != "yes";
      if (const std::string params = attr(QLLA_PARAMS); !params.empty())
        host_.Actions().StoreItemParameters(NameOf(group), params);
      if (const std::string shortcuts = attr(QLLA_SHORTCUT); !shortcuts.empty()) {
        for (const std::string& line : SplitCaret(shortcuts)) {
          const uint16_t shortcut = ParseShortcutText(line);
          // Each line adds a value, also an empty one, so that the shortcuts stay in step with the
          // items. "Ctrl+1^^Ctrl+3" adds three values but registers only the first and the third,
          // both for the group as a whole.
          group->AddValue(shortcut);
          if (!line.empty()) controls_.RegisterShortcut(group, shortcut);
        }
      }
      group->SetCaption(load_.ExpandLayoutText(attr(QLLA_CAPTION)));
      group->OnClick = Bind(group, attr(QLLA_CLICK));
      advance(group);
      return;
    }
    case QLL_SCROLLER: {
      auto* scroller = dynamic_cast<TQLScroller*>(StandardCreate(node, container));
      state.control = scroller;
      scroller->FTarget = attr(QLLA_TARGET);
      scroller->SetHorizontal(attr(QLLA_ORIENTATION) == "hori");
      // A missing attribute gives null, and the setters below are called with it all the same,
      // unlike on the title bar. The scroller does not move the flow.
      auto picture = [&](uint16_t a) -> const TQLBitmap* {
        const std::string name = attr(a);
        return name.empty() ? nullptr : load_.LoadLayoutImage(name);
      };
      scroller->SetTopBitmap(picture(QLLA_SBTOP));
      scroller->SetBottomBitmap(picture(QLLA_SBBOTTOM));
      scroller->SetBackBitmap(picture(QLLA_SBBACK));
      scroller->SetTrackBitmap(picture(QLLA_SBTRACK));
      common(scroller);
      scroller->SetCaption({});
      return;
    }
    case QLL_SCOMBO:
    case QLL_SLIST: {
      QWidget* control = StandardCreate(node, container);
      state.control = control;
      auto* words = dynamic_cast<ILayoutIndexWords*>(control);
      color(control);
      // The row takes the control's height, whatever came before it.
      flow.rowHeight = control->height();
      common(control);
      ApplyFontTo(control, node);
      // The control made for this code need not understand word settings. It then keeps its
      // colour, position and font, and the rest, the flow included, is skipped.
      if (!words) return;
      TLayoutIndexWordsSettings settings;
      settings.DropDown = attr(QLLA_TYPE) == "DropDown";
      settings.Text = attr(QLLA_TEXT);
      settings.SearchTemplate = attr(QLLA_SEARCH);
      settings.Descending = attr(QLLA_SORTING) == "descending";
      settings.OnClick = Bind(control, attr(QLLA_CLICK));
      settings.OnShow = Bind(control, attr(QLLA_SHOW));
      if (code == QLL_SCOMBO) {
        settings.OnTextChange = Bind(control, attr(QLLA_TEXTCHANGE));
        settings.OnDropDown = Bind(control, attr(QLLA_DROPDOWN));
        settings.OnDefault = Bind(control, attr(QLLA_DEFAULT));
      }
      BindFocusWithEdits(control, Bind(control, attr(QLLA_ENTER)), Bind(control, attr(QLLA_EXIT)));
      if (const std::string params = attr(QLLA_PARAMS); !params.empty())
        host_.Actions().StoreItemParameters(NameOf(control), params);
      // The box keeps its items as written; the list's are language texts.
      if (const std::string items = attr(QLLA_ITEMS); !items.empty())
        for (const std::string& line : SplitCaret(items))
          settings.Items.push_back(code == QLL_SLIST ? load_.ExpandLayoutText(line) : line);
      if (const std::string values = attr(QLLA_VALUES); !values.empty()) {
        // Creates the value list only when VALUES is given, so the control can tell "no values"
        // from a list. ItemIndex and Level are likewise set only when their text is a number.
        settings.Values.emplace();
        for (const std::string& line : SplitCaret(values)) settings.Values->push_back(load_.ExpandLayoutText(line));
      }
      int32_t number = 0;
      if (TryParseLayoutInt(attr(QLLA_ITEMINDEX), number)) settings.ItemIndex = number;
      if (code == QLL_SCOMBO && TryParseLayoutInt(attr(QLLA_LEVEL), number)) settings.Level = number;
      settings.LinkedBoxName = attr(QLLA_TARGET);
      // All settings are handed over in one call after they have been collected, so the control
      // sees items, values and index together.
      words->ApplyLayoutSettings(settings);
      if (code == QLL_SCOMBO) {
        if (const std::string text = attr(QLLA_SHORTCUT); !text.empty())
          controls_.RegisterShortcut(control, ParseShortcutText(text));
        if (!control->isHidden()) advance(control);
      } else {
        advance(control);
      }
      return;
    }
    default: {
      // HandlePane gets the first chance at a code without a case here and says whether it dealt
      // with it. Otherwise the control is created with the common attributes alone, and the flow
      // does not move.
      if (HandlePane(node, container, flow, state)) return;
      QWidget* control = StandardCreate(node, container);
      state.control = control;
      common(control);
      return;
    }
  }
}
