#pragma once
// The bar that holds image buttons (hovering one clears the others' hover) and the
// separator label between groups of them.

#include <QLabel>

#include "ui/panel.h"

class TQLButtonBar : public TQLPanel {
 public:
  using TQLPanel::TQLPanel;
};

class TQLSeparator : public QLabel {
 public:
  explicit TQLSeparator(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }
};
