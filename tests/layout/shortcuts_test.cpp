// Shortcut texts to 16-bit shortcut codes.
#include "layout/shortcuts.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TEST(ParseShortcutText, GivesTheCodesOfTheKeyTable) {
  const struct {
    const char* text;
    uint16_t code;
  } cases[] = {
      {"STRG+F", 0x4046},
      {"strg+f", 0x4046},
      {"Umsch+Strg+Tab", 0x6009},
      {"Shift+Ctrl+Alt+Delete", 0xE02E},
      {"F5+STRG", 116},  // modifiers after the key do not apply
      {"STRG+A+UMSCH", 0x4041},
      {"A+B", 'B'},  // the last key wins
      {"F1", 112},
      {"F11", 122},
      {"F12", 0},  // known, but no key
      {"STRG+F12", 0},
      {"F4+F12", 115},  // F12 keeps the key before it
      {"F13", 'F'},
      {"F01", 'F'},
      {"+", 107},
      {"STRG+-", 0x4000 + 109},
      {"Ctrl+VK_ADD", 0x4000 + 107},
      {"VK_SUBTRACT", 109},
      {"Ctrl++", 0},  // the empty items are skipped: modifiers alone
      {"ALT", 0},
      {"", 0},
      {"STRG+Enter", 0x4045},  // a name the table lacks: its first letter
      {"Return", 13},
      {"Back", 8},
      {"Escape", 27},
      {"Space", 32},
      {"Prior", 33},
      {"Next", 34},
      {"Alt+Left", 0x8025},
      {"Help", 47},
      {"Capital", 20},
      {"Strg+Pause", 0x4013},
      {"Strg+1", 0x4031},
      {"++A", 'A'},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseShortcutText(c.text), c.code) << c.text;
}

// Every key the texts can name gives a key sequence, so that its shortcut can fire.
TEST(ShortcutToKeySequence, AnswersForEveryNamedKey) {
  const struct {
    const char* text;
    QKeySequence keys;
  } cases[] = {
      {"Back", QKeySequence(Qt::Key_Backspace)},
      {"Tab", QKeySequence(Qt::Key_Tab)},
      {"Clear", QKeySequence(Qt::Key_Clear)},
      {"Return", QKeySequence(Qt::Key_Return)},
      {"Pause", QKeySequence(Qt::Key_Pause)},
      {"Strg+Pause", QKeySequence(Qt::ControlModifier | Qt::Key_Pause)},
      {"Capital", QKeySequence(Qt::Key_CapsLock)},
      {"Escape", QKeySequence(Qt::Key_Escape)},
      {"Space", QKeySequence(Qt::Key_Space)},
      {"Prior", QKeySequence(Qt::Key_PageUp)},
      {"Next", QKeySequence(Qt::Key_PageDown)},
      {"End", QKeySequence(Qt::Key_End)},
      {"Home", QKeySequence(Qt::Key_Home)},
      {"Left", QKeySequence(Qt::Key_Left)},
      {"Up", QKeySequence(Qt::Key_Up)},
      {"Right", QKeySequence(Qt::Key_Right)},
      {"Down", QKeySequence(Qt::Key_Down)},
      {"Select", QKeySequence(Qt::Key_Select)},
      {"Print", QKeySequence(Qt::Key_Print)},
      {"Umsch+Print", QKeySequence(Qt::ShiftModifier | Qt::Key_Print)},
      {"Insert", QKeySequence(Qt::Key_Insert)},
      {"Delete", QKeySequence(Qt::Key_Delete)},
      {"Help", QKeySequence(Qt::Key_Help)},
      {"Alt+Help", QKeySequence(Qt::AltModifier | Qt::Key_Help)},
      {"VK_ADD", QKeySequence(Qt::Key_Plus)},
      {"VK_SUBTRACT", QKeySequence(Qt::Key_Minus)},
      {"F1", QKeySequence(Qt::Key_F1)},
      {"Strg+F", QKeySequence(Qt::ControlModifier | Qt::Key_F)},
  };
  for (const auto& c : cases) EXPECT_EQ(ShortcutToKeySequence(ParseShortcutText(c.text)), c.keys) << c.text;
  EXPECT_TRUE(ShortcutToKeySequence(0).isEmpty());
}

TEST(ParseShortcutText, WarnsOfNamesTakenByTheirFirstLetter) {
  InitLogFiles(quilltest::TestFolder() + "keys.log", false);
  quilltest::LogCapture log;
  ParseShortcutText("Strg+Tab");
  ParseShortcutText("Strg+F");
  EXPECT_TRUE(log.Lines().empty());
  ParseShortcutText("Strg+Enter");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("Strg+Enter"), std::string::npos);
  ResetLogStateForTests();
}

// Keys as the main window sees them become the codes the layout's texts give, so a key
// finds the controls registered under its text.
TEST(KeyToShortcut, GivesTheCodeOfTheLayoutsText) {
  const struct {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* text;
  } cases[] = {
      {Qt::Key_Left, Qt::AltModifier, "Alt+Left"},
      {Qt::Key_F, Qt::ControlModifier, "Strg+F"},
      {Qt::Key_F1, Qt::NoModifier, "F1"},
      {Qt::Key_F9, Qt::NoModifier, "F9"},
      {Qt::Key_Tab, Qt::ShiftModifier | Qt::ControlModifier, "Umsch+Strg+Tab"},
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "Strg+VK_ADD"},
      {Qt::Key_Minus, Qt::ControlModifier | Qt::KeypadModifier, "Strg+VK_SUBTRACT"},
      {Qt::Key_1, Qt::ControlModifier, "Strg+1"},
      {Qt::Key_Return, Qt::NoModifier, "Return"},
      {Qt::Key_Enter, Qt::NoModifier, "Return"},
      {Qt::Key_PageDown, Qt::NoModifier, "Next"},
      {Qt::Key_Delete, Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, "Shift+Ctrl+Alt+Delete"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyToShortcut(c.key, c.modifiers), ParseShortcutText(c.text)) << c.text;
  // The main keyboard's plus and minus are keys of their own (the key-up counts them as the
  // keypad's); keys without a virtual key give 0.
  EXPECT_EQ(KeyToShortcut(Qt::Key_Plus, Qt::ControlModifier), scCtrl | 187);
  EXPECT_EQ(KeyToShortcut(Qt::Key_Minus, Qt::NoModifier), 189);
  EXPECT_EQ(KeyToShortcut(Qt::Key_unknown, Qt::NoModifier), 0);
  EXPECT_EQ(KeyToShortcut(Qt::Key_Adiaeresis, Qt::NoModifier), 0);
}

TEST(KeyToShortcut, ReadsBackEveryKeySequenceAMenuShows) {
  for (const uint16_t code : {0x8025, 0x4046, 112, 122, 0x6009, 0x4031, 13, 8, 27, 32, 33, 34, 35, 36, 38, 40, 45,
                              46}) {
    const QKeySequence sequence = ShortcutToKeySequence(code);
    ASSERT_EQ(sequence.count(), 1) << code;
    const QKeyCombination combination = sequence[0];
    EXPECT_EQ(KeyToShortcut(combination.key(), combination.keyboardModifiers()), code) << code;
  }
}

}  // namespace
