#pragma once
// The search edit of the layout's forms (Return fires its default command) and the date
// field built on it, which completes a partly typed date.

#include <QLineEdit>
#include <functional>
#include <string>

#include "ui/controlbase.h"

class TSEdit : public QLineEdit {
 public:
  explicit TSEdit(QWidget* owner);

  std::string FSearchTemplate;  // Windows-1252, as the layout gives it
  TNotifyEvent OnShow;
  TNotifyEvent OnDefault;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
};

class TSDate : public TSEdit {
 public:
  explicit TSDate(QWidget* owner);

  // The date as "yyyymmdd", completing the parts not typed; the field then shows it as
  // "dd.mm.yyyy". Empty for an empty field or no valid date.
  std::string GetDate();
  void SetDateText(const std::string& text);
  void CompleteDate();

  // The exit command of the layout; without one, leaving the field completes the date.
  TNotifyEvent OnExit;
  // The year a date without one falls in (the current year).
  std::function<int()> CurrentYear;

 protected:
  void focusOutEvent(QFocusEvent* event) override;
};
