#pragma once
// The layout's check box and label: a show event, and the check box's values for checked
// and unchecked.

#include <QCheckBox>
#include <QLabel>
#include <string>

#include "ui/controlbase.h"

class TSCheckBox : public QCheckBox {
 public:
  explicit TSCheckBox(QWidget* owner) : QCheckBox(owner) {}
  TNotifyEvent OnShow;
  std::string FYesValue;
  std::string FNoValue;
};

class TSLabel : public QLabel {
 public:
  // Captions are data: never read as rich text.
  explicit TSLabel(QWidget* owner) : QLabel(owner) { setTextFormat(Qt::PlainText); }
  TNotifyEvent OnShow;
  TNotifyEvent OnClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (OnClick) GuardedHandler(ControlName(this), [&] { OnClick(this); });
  }
};
