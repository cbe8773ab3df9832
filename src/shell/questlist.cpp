// The name-list dialog TFQuestList.
#include "shell/questlist.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

#include "core/language.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "ui/controlbase.h"

namespace {

// Shows a modal dialog with a list of names, an optional edit panel and an optional delete button,
// placed by hand instead of by Qt layouts. The constructor creates and connects the controls and
// leaves texts, size and position to FormCreate. SetItems and ShowEdit fill the dialog; FOnDelete
// has to be set before the show, because FormShow decides from it whether the delete button
// appears. PlaceControls derives the geometry from the dialog's size and from whether the edit
// panel is hidden, so it runs again when either changes.
constexpr int kMargin = 9;
constexpr int kCaptionHeight = 17;
constexpr int kEditHeight = 39;
constexpr int kBarHeight = 41;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;

}  // namespace

TFQuestList::TFQuestList(QWidget* owner, const TQLLanguage* language) : QDialog(owner) {
  setObjectName("FQuestList");
  setModal(true);
  sCaption = new QLabel(this);
  sCaption->setObjectName("sCaption");
  // Plain text, so that a caption holding < or & appears as written and is not parsed as rich
  // text.
  sCaption->setTextFormat(Qt::PlainText);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName("ListBox1");
  ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
  pEdit = new QWidget(this);
  pEdit->setObjectName("pEdit");
  sEdit = new QLabel(pEdit);
  sEdit->setObjectName("sEdit");
  sEdit->setTextFormat(Qt::PlainText);
  eEdit = new QLineEdit(pEdit);
  eEdit->setObjectName("eEdit");
  bDelete = new QPushButton(this);
  bDelete->setObjectName("bDelete");
  bCancel = new QPushButton(this);
  bCancel->setObjectName("bCancel");
  bOk = new QPushButton(this);
  bOk->setObjectName("bOk");
  bOk->setDefault(true);
  // Push buttons in a dialog are auto-default and would take Return while focused; with this off
  // for both, Return stays with Ok.
  bDelete->setAutoDefault(false);
  bCancel->setAutoDefault(false);
  connect(bOk, &QPushButton::clicked, this, [this] { done(mrOk); });
  connect(bCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
  connect(bDelete, &QPushButton::clicked, this, [this] { bDeleteClick(); });
  connect(ListBox1, &QListWidget::itemClicked, this, [this] { ListBox1Click(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
  FormCreate(language);
}

void TFQuestList::FormCreate(const TQLLanguage* language) {
  bCancel->setText(plat::ToQString(GetText(language, "Abbrechen", "Abbrechen")));
  bOk->setText(plat::ToQString(GetText(language, "Ok", "Ok")));
  // \xF6 is the o umlaut in Windows-1252. The escape ends there because s is no hex digit.
  bDelete->setText(plat::ToQString(GetText(language, "Loeschen", "L\xF6schen")));
  // The panels take the form's colour.
  pEdit->setAutoFillBackground(false);
  pEdit->hide();
  bDelete->hide();
  resize(456, 276);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  PlaceControls();
}

void TFQuestList::SetItems(const std::string& text) {
  ListBox1->clear();
  std::string line;
  // Empty lines are dropped, so CR LF counts as one break: "A\r\n\r\nB" gives the two lines A and
  // B.
  auto flush = [&] {
    if (!line.empty()) ListBox1->addItem(plat::ToQString(line));
    line.clear();
  };
  for (char c : text) {
    if (c == '\r' || c == '\n')
      flush();
    else
      line += c;
  }
  // The last line may have no break after it.
  flush();
}

void TFQuestList::ShowEdit(const std::string& caption, const std::string& text) {
  sEdit->setText(plat::ToQString(caption));
  eEdit->setText(plat::ToQString(text));
  pEdit->show();
  PlaceControls();
}

std::string TFQuestList::GetEditText() const { return plat::FromQString(eEdit->text()); }

std::string TFQuestList::GetSelectedItems() const {
  std::string result;
  // The list allows a single selection, so this yields one name at most, and Trim takes off its
  // CR.
  for (int i = 0; i < ListBox1->count(); ++i)
    if (ListBox1->item(i)->isSelected()) result += plat::FromQString(ListBox1->item(i)->text()) + "\r";
  return plat::Trim(result);
}

void TFQuestList::FormShow() {
  bDelete->setVisible(static_cast<bool>(FOnDelete));
  if (!pEdit->isHidden()) eEdit->setFocus();
  PlaceControls();
}

void TFQuestList::pEditResize() {
  const int width = pEdit->width();
  sEdit->setGeometry(0, 0, width, 17);
  eEdit->setGeometry(0, 17, width, 21);
}

void TFQuestList::ListBox1Click() {
  // Ctrl+click can deselect a line that stays the current item, hence the test. The edit is filled
  // even while its panel is hidden, so GetEditText returns the clicked name then too.
  if (QListWidgetItem* item = ListBox1->currentItem(); item && item->isSelected()) eEdit->setText(item->text());
}

void TFQuestList::ListBox1DblClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!item || !item->isSelected()) return;
  eEdit->setText(item->text());
  done(mrOk);
}

void TFQuestList::bDeleteClick() {
  QListWidgetItem* item = ListBox1->currentItem();
  if (!FOnDelete || !item || !item->isSelected()) return;
  // The handler must leave this line in the list: item is used again after the call.
  FOnDelete(*this, FDeletePrefix + plat::FromQString(item->text()));
  // takeItem hands the item over to the caller, so it has to be deleted here.
  delete ListBox1->takeItem(ListBox1->row(item));
}

void TFQuestList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TFQuestList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  PlaceControls();
}

void TFQuestList::PlaceControls() {
  const int w = width(), h = height();
  sCaption->setGeometry(0, 0, w, kCaptionHeight);
  // At 456 x 276 the bar starts at 235. The list is then 209 high, or 170 with the edit panel,
  // which sits at 196.
  const int barTop = h - kBarHeight;
  int listBottom = barTop;
  // isHidden() and not isVisible(): before the dialog shows, the panel is not visible even if
  // ShowEdit asked for it.
  if (!pEdit->isHidden()) {
    pEdit->setGeometry(kMargin, barTop - kEditHeight, w - 2 * kMargin, kEditHeight);
    pEditResize();
    listBottom = barTop - kEditHeight;
  }
  ListBox1->setGeometry(kMargin, kCaptionHeight, w - 2 * kMargin, std::max(0, listBottom - kCaptionHeight - kMargin));
  const int buttonTop = barTop + (kBarHeight - kButtonHeight) / 2;
  // From the right edge leftwards: at width 456 the buttons stand at 372, 289 and 206. Delete
  // comes last, so hiding it leaves no gap.
  int x = w - kMargin - kButtonWidth;
  for (QPushButton* button : {bOk, bCancel, bDelete}) {
    button->setGeometry(x, buttonTop, kButtonWidth, kButtonHeight);
    x -= kButtonWidth + 8;
  }
}
