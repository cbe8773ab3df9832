/*
 * Lays out radio buttons in columns inside a frame and caption that the group paints itself. Each
 * item is an entry in FItems, with its code as the object, plus a button at the same index in
 * FButtons. A click or SetItemIndex updates FItemIndex, but only a click fires OnClick. Codes are
 * handed out in item order, so items must be added before AddValue.
 */
#include "ui/radiogroup.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "platform/text_qt.h"

TQLRadioGroup::TQLRadioGroup(QWidget* owner) : QWidget(owner) {}

void TQLRadioGroup::SetCaption(const std::string& caption) {
  FCaption = caption;
  update();
}

int TQLRadioGroup::AddItem(const std::string& caption) {
  const int index = FItems.AddObject(caption, 0);
  auto* button = new QRadioButton(plat::ToQString(caption), this);
  button->setAutoExclusive(true);
  QObject::connect(button, &QRadioButton::clicked, this, [this, index] {
    // Stored before OnClick fires, so the handler already reads the new index.
    FItemIndex = index;
    GuardedHandler(ControlName(this), [this] { Fire(OnClick, this); });
  });
  FButtons.push_back(button);
  // Qt leaves a child hidden when it is added to a parent already on screen.
  if (isVisible()) button->show();
  ArrangeButtons();
  return index;
}

void TQLRadioGroup::SetColumns(int columns) {
  FColumns = std::max(1, columns);
  ArrangeButtons();
}

void TQLRadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) return;
  FItemIndex = index;
  for (int i = 0; i < static_cast<int>(FButtons.size()); ++i) {
    // Qt won't uncheck the checked button of an exclusive group, so exclusion is lifted around the
    // change; otherwise -1 could not clear the selection.
    FButtons[i]->setAutoExclusive(false);
    FButtons[i]->setChecked(i == index);
    FButtons[i]->setAutoExclusive(true);
  }
}

void TQLRadioGroup::AddValue(uint16_t code) {
  if (FNextCodeIndex >= Count()) return;
  FItems.SetObject(FNextCodeIndex, code);
  ++FNextCodeIndex;
}

uint16_t TQLRadioGroup::ItemCode(int index) const {
  // 0 is also what an item without a code holds, so SelectValue(0) picks the first such item.
  if (index < 0 || index >= Count()) return 0;
  return static_cast<uint16_t>(FItems.Objects(index));
}

void TQLRadioGroup::SelectValue(uint16_t code) {
  for (int i = 0; i < Count(); ++i) {
    if (ItemCode(i) == code) {
      SetItemIndex(i);
      return;
    }
  }
}

void TQLRadioGroup::resizeEvent(QResizeEvent*) { ArrangeButtons(); }

void TQLRadioGroup::ArrangeButtons() {
  if (FButtons.empty()) return;
  const int top = QFontMetrics(font()).height() + 2;
  // Rounded up, and filled column by column: 5 items in 2 columns give 3 rows, with items 0 to 2
  // on the left and 3 and 4 on the right.
  const int rows = (Count() + FColumns - 1) / FColumns;
  const int columnWidth = std::max(1, (width() - 10) / FColumns);
  const int rowHeight = std::max(1, (height() - top - 4) / std::max(1, rows));
  for (int i = 0; i < static_cast<int>(FButtons.size()); ++i) {
    const int column = i / rows;
    const int row = i % rows;
    FButtons[i]->setGeometry(8 + column * columnWidth, top + row * rowHeight, columnWidth - 2, rowHeight);
  }
}

void TQLRadioGroup::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.setFont(font());
  const QFontMetrics metrics(font());
  const int h = metrics.height();
  // Rectangles as the platform frames them: right and bottom are outside.
  QRect r(QPoint(0, h / 2 - 1), QPoint(width() - 1, height() - 1));
  if (FFrame) {
    if (Ctl3D) {
      canvas.setPen(ColorToQColor(clBtnHighlight));
      canvas.drawRect(r.translated(1, 1).adjusted(0, 0, -1, -1));
      canvas.setPen(ColorToQColor(clBtnShadow));
      canvas.drawRect(r.adjusted(0, 0, -1, -1));
    } else {
      canvas.setPen(ColorToQColor(clWindowFrame));
      canvas.drawRect(r.adjusted(0, 0, -1, -1));
    }
  }
  if (!FCaption.empty()) {
    const QString caption = plat::ToQString(FCaption);
    const int w = metrics.horizontalAdvance(caption);
    const int left = layoutDirection() == Qt::RightToLeft ? r.right() + 1 - w - 8 : 8;
    const QRect captionRect(left, 0, w, h);
    // The frame's top edge runs through the middle of the caption's height; this fill interrupts
    // it behind the text.
    canvas.fillRect(captionRect, ColorToQColor(Color));
    canvas.setPen(ColorToQColor(clBtnText));
    canvas.drawText(captionRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, caption);
  }
}
