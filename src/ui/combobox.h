#pragma once
// The layout's combo box: a value for every item beside its caption.

#include <QComboBox>
#include <string>

#include "platform/stringlist.h"
#include "ui/controlbase.h"

class TQLComboBox : public QComboBox {
 public:
  explicit TQLComboBox(QWidget* owner) : QComboBox(owner) {}
  // Appends the caption and its value; the caption's index.
  int AddItem(const std::string& caption, const std::string& value);

  TNotifyEvent OnShow;
  TNotifyEvent OnDropDown;
  TStringList FValues;

  void showPopup() override {
    if (OnDropDown) GuardedHandler(ControlName(this), [&] { OnDropDown(this); });
    QComboBox::showPopup();
  }
};
