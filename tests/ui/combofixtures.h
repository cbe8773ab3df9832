#pragma once
// A combo box on a shown window with a fruit list, hooks that find rows by prefix, and a
// log of the events it fires; keys and mouse sent straight to its parts.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/fixedcanvas.h"
#include "ui/flatcombobox.h"

namespace combotest {

inline const std::vector<std::string> Fruits = {"apple", "apricot", "banana", "blueberry", "cherry",
                                                "date",  "fig",     "grape",  "kiwi",      "lemon"};

// The list takes the box's font of 8 pixels (6 pt): rows of 10 on the fixed-metrics canvas.
constexpr int RowHeight = 10;

template <typename Combo = TComboBoxX>
struct ComboOnWindow {
  explicit ComboOnWindow(const std::vector<std::string>& rows = Fruits, QRect geometry = QRect(20, 20, 145, 21)) {
    TTreeViewHost host;
    host.Measure = &measure;
    host.Option = [this](const std::string& name) { return options.count(name) ? options[name] : std::string(); };
    host.ApplicationActive = [] { return true; };
    options["SCOMBOSELECTONDEL"] = "1";
    window.resize(400, 300);
    combo = new Combo(&window, host);
    // A small font keeps the least height below 21, so the frame arithmetic runs on H = 21.
    QFont font = combo->font();
    font.setPixelSize(8);
    combo->setFont(font);
    combo->setGeometry(geometry);
    for (const auto& row : rows) combo->Items().Add(row);
    combo->OnGetItemText = [this](QObject* list, int32_t index, std::string&, std::string& text) {
      EXPECT_EQ(list, combo->ListView());
      if (index >= 0 && index < combo->Items().Count()) text = combo->Items()[index];
    };
    combo->OnFindItem = [this](QObject*, const std::string& text) -> int32_t {
      if (text.empty()) return -1;
      for (int32_t i = 0; i < combo->Items().Count(); ++i)
        if (plat::AnsiLowerCase(combo->Items()[i]).rfind(plat::AnsiLowerCase(text), 0) == 0) return i;
      return -1;
    };
    combo->FOnSelected = [this](QObject*) { events.push_back("selected"); };
    combo->FOnEnterKey = [this](QObject*) { events.push_back("enter"); };
    combo->FOnDropDown = [this](QObject*) { events.push_back("dropdown"); };
    combo->FOnDropUp = [this](QObject*) { events.push_back("dropup"); };
    // The focus starts elsewhere, so the box is seen unfocused first.
    other = new QLineEdit(&window);
    other->setGeometry(20, 200, 100, 20);
    other->setFocus();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  ~ComboOnWindow() { combo->CloseUp(); }

  // Counts text changes and keeps what the apply hook was handed.
  void TrackTextChanges() {
    combo->FOnTextChange = [this](QObject*) { ++textChanges; };
    combo->OnApplyItem = [this](QObject*, std::string& text) { applied.push_back(text); };
  }

  static void Key(QWidget* to, int key, const QString& text = {}, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
    QApplication::sendEvent(to, &release);
  }
  // Characters typed into the edit (list closed) or into the open list.
  void Type(const std::string& text) {
    for (char c : text) {
      QWidget* to = combo->DroppedDown()               ? combo->StripPanel()
                    : combo->Style() == csDropDownList ? static_cast<QWidget*>(combo)
                                                       : static_cast<QWidget*>(combo->Edit());
      Key(to, Qt::Key_A + (std::tolower(c) - 'a'), QString(QChar(c)));
    }
  }
  void Backspace(QWidget* to) { Key(to, Qt::Key_Backspace, "\b"); }
  void Return(QWidget* to) { Key(to, Qt::Key_Return, "\r"); }

  static void Mouse(QWidget* to, QEvent::Type type, QPoint at) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(to->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
  }
  QPoint ButtonCentre() const { return combo->ButtonRect().center(); }

  quilltest::FixedCanvas measure;
  std::map<std::string, std::string> options;
  std::vector<std::string> events;
  std::vector<std::string> applied;
  int textChanges = 0;
  QWidget window;
  Combo* combo = nullptr;
  QLineEdit* other = nullptr;
};

}  // namespace combotest
