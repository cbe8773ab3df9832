/*
 * Provides an edit that reports a released Enter key, and a date edit on top of it that accepts
 * partly typed dates. Leaving the date edit or calling GetDate fills in missing parts, cuts day
 * and month to their range, writes the full date back into the field and yields it as year, month
 * and day digits.
 */
#include "ui/searchedit.h"

#include <QDate>
#include <QKeyEvent>
#include <algorithm>

#include "core/routines.h"
#include "platform/text_qt.h"

TSEdit::TSEdit(QWidget* owner) : QLineEdit(owner) {}

void TSEdit::keyReleaseEvent(QKeyEvent* event) {
  QLineEdit::keyReleaseEvent(event);
  if (event->isAutoRepeat()) return;
  // Enter on the number pad carries the keypad modifier, so it is removed before testing for a
  // bare key.
  const Qt::KeyboardModifiers held = event->modifiers() & ~Qt::KeypadModifier;
  if (held == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && OnDefault) {
    GuardedHandler(ControlName(this), [&] { OnDefault(this); });
  }
}

TSDate::TSDate(QWidget* owner) : TSEdit(owner) {
  // The separator the dates are read and shown with.
  setInputMask("99.99.9999;_");
  CurrentYear = [] { return QDate::currentDate().year(); };
}

// A day or month of one digit ("1.2.2026") is padded, else the mask would shift it into the
// next part's place.
void TSDate::SetDateText(const std::string& text) {
  std::string padded;
  size_t start = 0;
  for (int part = 0; part < 2; ++part) {
    const size_t dot = text.find('.', start);
    if (dot == std::string::npos) break;
    if (dot - start == 1) padded += '0';
    padded += text.substr(start, dot - start + 1);
    start = dot + 1;
  }
  setText(plat::ToQString(padded + text.substr(start)));
}

namespace {

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Counts from 0. Too few dots give an empty part, which GetDate takes as not typed.
std::string Part(const std::string& text, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) {
    start = text.find('.', start);
    if (start == std::string::npos) return std::string();
    ++start;
  }
  const size_t end = text.find('.', start);
  return Trimmed(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

}  // namespace

std::string TSDate::GetDate() {
  const std::string text = plat::FromQString(this->text());
  if (Trimmed(text).empty()) return text;
  int year = CurrentYear ? CurrentYear() : QDate::currentDate().year();
  const bool upperBound = FSearchTemplate.find("&lt;") != std::string::npos;
  bool given = false;
  int day = upperBound ? 31 : 1;
  int month = upperBound ? 12 : 1;
  if (const std::string part = Part(text, 0); !part.empty()) {
    day = std::clamp<int32_t>(ParseInt(part), 1, 31);
    given = true;
  }
  if (const std::string part = Part(text, 1); !part.empty()) {
    month = std::clamp<int32_t>(ParseInt(part), 1, 12);
    given = true;
  }
  // Only a year of four characters or more counts; after a shorter one the current year stays.
  if (const std::string part = Part(text, 2); part.size() > 3) {
    year = ParseInt(part);
    given = true;
  }
  // An untouched mask still yields its dots, so it passes the blank test above and is caught here.
  if (!given) {
    clear();
    return std::string();
  }
  if (year < 1 || year > 9999) return std::string();
  // 31.02.2026 becomes 28.02.2026. The year must be checked first, as the month's length needs a
  // valid date.
  day = std::min(day, QDate(year, month, 1).daysInMonth());
  const QDate date(year, month, day);
  setText(date.toString("dd.MM.yyyy"));
  return plat::FromQString(date.toString("yyyyMMdd"));
}

void TSDate::CompleteDate() { GetDate(); }

void TSDate::focusOutEvent(QFocusEvent* event) {
  TSEdit::focusOutEvent(event);
  GuardedHandler(ControlName(this), [&] {
    // A handler replaces the completion, so it must call CompleteDate or GetDate itself if the
    // field is to be filled in.
    if (OnExit)
      OnExit(this);
    else
      CompleteDate();
  });
}
