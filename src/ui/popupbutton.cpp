/*
 * Builds and shows the menu behind a popup button. A click runs ShowMenu, which fires OnDropDown,
 * rebuilds the menu from FItems and pops it up; the chosen action returns to ItemClick, which
 * finds its value by index. FItems and FValues are parallel lists, so entries have to be added and
 * cleared together. The menu's style hands ordinary items back to the button's DrawMenuItem.
 */
#include "ui/popupbutton.h"

#include <QProxyStyle>
#include <QStyleOptionMenuItem>

#include "core/htmlchar.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

namespace {

// The menu's items are drawn by the button; everything else of the menu as the platform's.
class TPopupMenuStyle : public QProxyStyle {
 public:
  explicit TPopupMenuStyle(const TQLBPopup* button) : button_(button) {}
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (element == CE_MenuItem && item && item->menuItemType == QStyleOptionMenuItem::Normal) {
      // The text carries the shortcut after a TAB; the item shows its caption only.
      button_->DrawMenuItem(*painter, item->rect, item->text.section(QLatin1Char('\t'), 0, 0));
      return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
  }

 private:
  const TQLBPopup* button_;
};

}  // namespace

// Explicit keys are collected from the whole list first, so an automatic key can't take one that a
// later caption claims. For "&Open", "Order" and "Print", O is taken, so the result is "&Open",
// "O&rder" and "&Print". A caption with no free letter or digit stays as it is.
std::vector<QString> WithAutomaticHotKeys(const std::vector<QString>& captions) {
  // The place of a caption's hot key ("&" before it), -1 when it has none.
  const auto hotKeyAt = [](const QString& caption) {
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != QLatin1Char('&')) continue;
      if (caption[i + 1] != QLatin1Char('&')) return i + 1;
      ++i;  // "&&" is the "&" itself
    }
    return qsizetype(-1);
  };
  const auto usable = [](QChar c) { return (c >= u'0' && c <= u'9') || c.isLetter(); };
  QString used;
  for (const QString& caption : captions)
    if (const qsizetype at = hotKeyAt(caption); at >= 0) used += caption[at].toUpper();
  std::vector<QString> result;
  for (const QString& caption : captions) {
    QString shown = caption;
    if (hotKeyAt(caption) < 0) {
      for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
          ++i;  // the second "&" of a plain "&"
          continue;
        }
        const QChar key = caption[i].toUpper();
        if (!usable(key) || used.contains(key)) continue;
        used += key;
        shown.insert(i, QLatin1Char('&'));
        break;
      }
    }
    result.push_back(shown);
  }
  return result;
}

TQLBPopup::TQLBPopup(QWidget* owner)
    : TQLButton(owner), FMenuStyle(std::make_unique<TPopupMenuStyle>(this)), FMenu(std::make_unique<QMenu>()) {
  // setStyle doesn't take ownership, so the style has to outlive the menu.
  FMenu->setStyle(FMenuStyle.get());
  OnClickAction = [this](QObject*) { ShowMenu(); };
}

TQLBPopup::~TQLBPopup() {
  try {
    // The menu goes first, while the style and the button it draws through still exist.
    FMenu.reset();
  } catch (...) {}
}

void TQLBPopup::DrawMenuItem(QPainter& canvas, QRect rect, const QString& caption) const {
  canvas.save();
  canvas.fillRect(rect, ColorToQColor(Color));
  canvas.setFont(FCaptionFont);
  canvas.setPen(ColorToQColor(FCaptionColor));
  canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
  canvas.restore();
}

void TQLBPopup::ClearItems() {
  FItems.Clear();
  FValues.Clear();
}

int TQLBPopup::AddItem(const std::string& caption, const std::string& value) {
  const int index = FItems.Add(caption);
  FValues.Add(value);
  return index;
}

void TQLBPopup::RebuildMenu() {
  FMenu->clear();
  FMenu->setFont(FCaptionFont);
  QPalette palette = FMenu->palette();
  palette.setColor(QPalette::Window, ColorToQColor(Color));
  palette.setColor(QPalette::WindowText, ColorToQColor(FCaptionColor));
  FMenu->setPalette(palette);
  // Captions are gathered before any action is added, since the hot keys depend on the whole list.
  std::vector<QString> captions;
  for (int i = 0; i < FItems.Count(); ++i) {
    const std::string& line = FItems[i];
    captions.push_back(plat::ToQString(DecodeEntities(line.substr(0, line.find('|')), false)));
  }
  const std::vector<QString> shown = WithAutomaticHotKeys(captions);
  for (int i = 0; i < FItems.Count(); ++i) {
    const std::string& line = FItems[i];
    const size_t bar = line.find('|');
    QAction* item = FMenu->addAction(shown[i]);
    // "Save|Ctrl+S" gives the shortcut text "Ctrl+S"; "Save" and "Save|" give none.
    if (bar != std::string::npos && bar + 1 < line.size() && ShortcutOf) {
      item->setShortcut(ShortcutOf(line.substr(bar + 1)));
    }
    // The index ties the action to its entry in FValues; ItemClick reads it back.
    item->setData(i);
    item->setStatusTip(captions[i]);
    item->setToolTip(plat::PlainToolTip(captions[i]));
    QObject::connect(item, &QAction::triggered, FMenu.get(),
                     [this, item] { GuardedHandler(ControlName(this), [&] { ItemClick(item); }); });
  }
}

void TQLBPopup::ShowMenu() {
  Fire(OnDropDown, this);
  // Tested after OnDropDown, so a handler may fill the list just before it is shown.
  if (FItems.Empty()) return;
  RebuildMenu();
  RunPopupMenu(PopupRunner, FMenu.get(), mapToGlobal(QPoint(width(), height())));
}

void TQLBPopup::ItemClick(QAction* item) {
  if (!OnItemClick || !item) return;
  // Cleared first, so an index beyond FValues leaves an empty value, not the previous choice.
  FValue.clear();
  const int tag = item->data().toInt();
  if (tag >= 0 && tag < FValues.Count()) FValue = FValues[tag];
  OnItemClick(this);
}
