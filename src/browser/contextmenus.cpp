// The menus the browser puts in place of the layout's popup menu: copy, print and save of
// a selection; one item per target of a link with several; a note, print, save and select
// all at a position of the page.

#include <QMenu>
#include <QTimer>

#include "browser/browser.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "platform/text_qt.h"

using plat::FromQString;
using plat::ToQString;

namespace {

// These tags sit in the data of the position menu's actions and select the branch in
// PositionMenuClick(). Select all uses 0 and has a handler of its own.
constexpr int kTagNote = 1;
constexpr int kTagPrint = 3;
constexpr int kTagExport = 4;

// The length is tested first because the subtraction would wrap for a text shorter than the tail.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// The assignment deletes a previous own menu at once, with its actions. Callers that may be
// replacing a menu still on screen call RestoreLayoutMenu() first, which only schedules the
// deletion.
QMenu* TQLBrowser::NewOwnMenu() {
  FSelectionMenu = nullptr;
  FOwnPopupMenu = std::make_unique<QMenu>();
  return FOwnPopupMenu.get();
}

void TQLBrowser::RestoreLayoutMenu() {
  // A menu that is showing goes when it has closed.
  FSelectionMenu = nullptr;
  // release() leaves FOwnPopupMenu null and hands the menu to Qt's event loop, so it is not
  // deleted twice.
  if (FOwnPopupMenu) FOwnPopupMenu.release()->deleteLater();
  // Dropping it is all the restore takes: PopupMenu() falls back to FLayoutPopupMenu.
}

// When owner is a widget it becomes the menu's parent and deletes it. For any other owner the menu
// has no parent, and its lifetime is up to whoever receives the pointer.
QMenu* TQLBrowser::BuildSelectionMenu(QObject* owner) {
  const TQLLanguage* language = FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr;
  auto* menu = new QMenu(dynamic_cast<QWidget*>(owner));
  const QVariant tag = QVariant::fromValue(static_cast<void*>(owner));
  QAction* copy = menu->addAction(ToQString(GetText(language, "Popup_Copy", "Kopieren")));
  copy->setData(tag);
  QObject::connect(copy, &QAction::triggered, this, [this, owner] {
    GuardedHandler("CopySelectionClick", [this, owner] { CopySelection(owner); });
  });
  QAction* print = menu->addAction(ToQString(GetText(language, "Popup_PrintSelected", "Drucken")));
  print->setData(tag);
  QObject::connect(print, &QAction::triggered, this, [this] {
    GuardedHandler("PrintSelectionClick", [this] {
      // Tested at the click, since the selection may have gone after the menu was built.
      if (OnPrintSelection && HasSelection()) OnPrintSelection(this);
    });
  });
  QAction* save = menu->addAction(ToQString(GetText(language, "Popup_ExportSelected", "Speichern")));
  save->setData(tag);
  QObject::connect(save, &QAction::triggered, this, [this] {
    GuardedHandler("ExportSelectionClick", [this] { FireFunctionEvent(this, nullptr, 0, "func_export()", {}, true); });
  });
  return menu;
}

// The reference is a list of "link=title" entries split at commas. "a=First,b" with target "t"
// gives two items, the caption with "First" and the caption alone, whose tool tips are "a;t" and
// "b;t". An empty reference still gives one item.
void TQLBrowser::BuildMultiLinkMenu(QWidget*, tQLXDomNode* node) {
  RestoreLayoutMenu();
  QMenu* menu = NewOwnMenu();
  // The own menu is already in place here, so without a node it stays empty.
  if (!node) return;
  const TQLLanguage* language = FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr;
  const std::string caption = GetText(language, "MultiLink", "Gehe zu:");
  const std::string target = GetAttr(node->Attrs, QLXA_TARGET);
  std::string ref = GetAttr(node->Attrs, QLXA_REF);
  size_t from = 0;
  while (true) {
    const size_t comma = ref.find(',', from);
    const std::string part = ref.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    const size_t equals = part.find('=');
    const std::string title = equals == std::string::npos ? "" : part.substr(equals + 1);
    const std::string link = equals == std::string::npos ? part : part.substr(0, equals);
    QAction* item = menu->addAction(ToQString(DecodeEntities(caption + title, false)));
    // The tool tip carries link and target to MultiLinkClick(), which splits them at the first
    // semicolon; the two formats must change together.
    item->setToolTip(ToQString(link + ";" + target));
    item->setData(QVariant::fromValue(static_cast<void*>(node)));
    QObject::connect(item, &QAction::triggered, this,
                     [this, item] { GuardedHandler("MultiLinkClick", [this, item] { MultiLinkClick(item); }); });
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
}

void TQLBrowser::MultiLinkClick(QAction* item) {
  if (!item || !OnLinkClick) return;
  const std::string hint = FromQString(item->toolTip());
  const size_t semicolon = hint.find(';');
  OnLinkClick(this, hint.substr(0, semicolon), "", semicolon == std::string::npos ? "" : hint.substr(semicolon + 1));
}

// Without a selection a new menu is built. With one, the menu in place is kept and only gets a
// note item at its top. Control and position travel as "address,x,y" in each item's tool tip,
// which PositionMenuClick() takes apart.
void TQLBrowser::BuildPositionMenu(QWidget* control, int32_t x, int32_t y) {
  const TQLLanguage* language = FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr;
  const QString hint =
      QString::number(reinterpret_cast<quintptr>(control)) + "," + QString::number(x) + "," + QString::number(y);
  const bool notes = FPosNote && OnPositionNote && !EndsWith(plat::LowerCase(FURL), ".qls");
  // A null before appends the item. The menu is the parent of its items, so they are deleted with
  // it.
  auto add = [&](QMenu* menu, int tag, const char* key, const char* text, QAction* before = nullptr) {
    auto* item = new QAction(ToQString(GetText(language, key, text)), menu);
    item->setData(tag);
    item->setToolTip(hint);
    menu->insertAction(before, item);
    if (tag == 0)
      QObject::connect(item, &QAction::triggered, this,
                       [this] { GuardedHandler("SelectAll", [this] { SelectAll(); }); });
    else
      QObject::connect(item, &QAction::triggered, this, [this, item] {
        GuardedHandler("PositionMenuClick", [this, item] { PositionMenuClick(item); });
      });
    return item;
  };

  if (!HasSelection()) {
    RestoreLayoutMenu();
    QMenu* menu = nullptr;
    // Creates the menu on first use and reuses it afterwards; a second NewOwnMenu() would delete
    // the one being filled.
    auto ensure = [&] { return menu ? menu : (menu = NewOwnMenu()); };
    if (notes) add(ensure(), kTagNote, "POS_Notiz", "Notiz");
    if (OnPositionPrint) {
      // The separator is only wanted below a note item, never as the first entry.
      if (menu && !menu->actions().isEmpty()) menu->addSeparator();
      add(ensure(), kTagPrint, "POS_Print", "Drucken");
    }
    if (OnPositionExport) add(ensure(), kTagExport, "POS_Export", "Speichern");
    add(ensure(), 0, "POS_SelectAll", "Alles &markieren");
    return;
  }
  if (!notes) return;
  QMenu* menu = FOwnPopupMenu ? FOwnPopupMenu.get() : NewOwnMenu();
  // Takes off note items left at the top by an earlier call, so they don't pile up and the new one
  // carries the current position. actions() returns a copy, which makes removal inside the loop
  // possible.
  for (QAction* item : menu->actions()) {
    if (item->data().toInt() != kTagNote || item->isSeparator()) break;
    menu->removeAction(item);
  }
  add(menu, kTagNote, "POS_Notiz", "Notiz", menu->actions().isEmpty() ? nullptr : menu->actions().first());
}

void TQLBrowser::PositionMenuClick(QAction* item) {
  if (!item) return;
  // Set only after a handler has returned, so one that throws is logged and causes no new layout.
  bool raised = false;
  try {
    switch (item->data().toInt()) {
      case kTagNote: {
        const QStringList parts = item->toolTip().split(',');
        if (parts.size() < 3) break;
        // The address is from the time the menu was built. FindPositionAnchor() only tests it for
        // null.
        auto* control = reinterpret_cast<QWidget*>(parts[0].toULongLong());
        const std::string anchor = FindPositionAnchor(control, parts[1].toInt(), parts[2].toInt());
        if (anchor.empty() || !OnPositionNote) break;
        // Replaces the fragment or adds one: "p#a" becomes "p#b", and "p" becomes "p#b". The
        // address and FAnchor are set before the event, so its handler already sees the new
        // position.
        FURL = FURL.substr(0, FURL.find('#')) + "#" + anchor;
        FAnchor = anchor;
        OnPositionNote(this, anchor);
        raised = true;
        break;
      }
      case kTagPrint:
        if (OnPositionPrint) {
          OnPositionPrint(this, nullptr);
          raised = true;
        }
        break;
      case kTagExport:
        if (OnPositionExport) {
          OnPositionExport(this, nullptr);
          raised = true;
        }
        break;
      default: break;
    }
  } catch (const std::exception& error) { LogDebug("PositionMenuClick:" + std::string(error.what())); }
  // Laid out again so the page shows what changed (a new note mark).
  const int32_t run = FLayoutRun;
  if (raised)
    PostCall(this, [this, run] {
      if (run == FLayoutRun && FMainPane) RelayoutPaneBoxes(PaneWidget(FMainPane));
    });
}

// A selection decides first: the search goes backwards from its start node to the nearest
// candidate whose id has an anchor. Otherwise the lowest anchor at or above y wins; with anchors
// at 40, 100 and 200, a y of 120 gives the one at 100. The result is empty when nothing fits.
std::string TQLBrowser::FindPositionAnchor(QWidget* control, int32_t, int32_t y) const {
  if (!control) return {};
  auto candidate = [this](const tQLXDomNode* node) {
    // Paragraphs stand in for position marks only while FFirstPosMark is empty.
    return node && node->Kind == nkElement &&
           (node->Code == QLX_POSMARK || (node->Code == QLX_P && FFirstPosMark.empty()));
  };
  // With a selection the note goes to the position the selection starts in.
  if (FSelStartNode) {
    const std::vector<tQLXDomNode*>& nodes = Nodes();
    // A negative index skips the loop, and the search by height below takes over.
    for (int32_t i = NodeIndex(FSelStartNode); i >= 0; --i) {
      const tQLXDomNode* node = nodes[static_cast<size_t>(i)];
      if (!candidate(node)) continue;
      const std::string id = GetAttr(node->Attrs, QLXA_ID);
      if (!id.empty() && FLayout->IdAnchors.count(id)) return id;
    }
  }
  const std::string* best = nullptr;
  int32_t bestY = 0;
  for (const auto& [name, anchor] : FLayout->IdAnchors) {
    if (!anchor || y < anchor->Y || !candidate(anchor->Node)) continue;
    // With equal heights the anchor met first is kept.
    if (!best || anchor->Y > bestY) {
      best = &name;
      bestY = anchor->Y;
    }
  }
  return best ? *best : std::string();
}

