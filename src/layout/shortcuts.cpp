// Shortcut texts.
#include "layout/shortcuts.h"

#include <array>
#include <string>
#include <utility>

#include "core/logging.h"
#include "platform/text.h"

using plat::AnsiUpperCase;
using plat::SplitSkippingEmpty;

namespace {

// The names are in upper case because ParseShortcutText raises the text before it compares. Plus
// is spelled VK_ADD since '+' separates the items. "-" needs its entry because its character code,
// 45, is the code of INSERT. The array size must follow the entries: too large a number would
// silently add empty ones.
constexpr std::array<std::pair<std::string_view, uint8_t>, 24> kKeys{{
    {"BACK", 8},    {"TAB", 9},     {"CLEAR", 12}, {"RETURN", 13},  {"PAUSE", 19},        {"CAPITAL", 20},
    {"ESCAPE", 27}, {"SPACE", 32},  {"PRIOR", 33}, {"NEXT", 34},    {"END", 35},          {"HOME", 36},
    {"LEFT", 37},   {"UP", 38},     {"RIGHT", 39}, {"DOWN", 40},    {"SELECT", 41},       {"PRINT", 42},
    {"INSERT", 45}, {"DELETE", 46}, {"HELP", 47},  {"VK_ADD", 107}, {"VK_SUBTRACT", 109}, {"-", 109},
}};

// F1..F11 give 112..122; F12 is known but assigns nothing (the main window keeps it for the
// about box). -1: not a function key.
int FunctionKey(const std::string& item) {
  // "F" alone is too short and stays the letter key, and a leading zero as in "F05" is refused.
  if (item.size() < 2 || item.size() > 3 || item[0] != 'F' || item[1] == '0') return -1;
  int n = 0;
  for (size_t i = 1; i < item.size(); ++i) {
    if (item[i] < '0' || item[i] > '9') return -1;
    n = n * 10 + (item[i] - '0');
  }
  // "F5" gives 111 + 5 = 116. Numbers from 13 up return -1, so the caller treats "F13" as an
  // unknown name and takes its "F".
  if (n >= 1 && n <= 11) return 111 + n;
  return n == 12 ? 0 : -1;
}

}  // namespace

// Upper-casing and splitting come first, then the items are read from left to right. "Strg+F" sets
// 0x4000, then joins it with 0x46 to 0x4046. A text of modifiers alone returns 0.
uint16_t ParseShortcutText(std::string_view text) {
  // The split would take a lone "+" as a separator and leave no item, so it is answered
  // beforehand.
  if (text == "+") return 107;
  uint16_t modifiers = 0;
  uint16_t result = 0;
  for (const std::string& item : SplitSkippingEmpty(AnsiUpperCase(text), '+')) {
    if (item == "UMSCH" || item == "SHIFT") {
      modifiers |= scShift;
    } else if (item == "STRG" || item == "CTRL") {
      modifiers |= scCtrl;
    } else if (item == "ALT") {
      modifiers |= scAlt;
    } else if (const int function = FunctionKey(item); function > 0) {
      // The modifiers are joined in when the key is read, so "F5+Strg" gives plain F5. They are
      // not cleared afterwards: in "Strg+A+B" the B still carries Ctrl.
      result = static_cast<uint16_t>(function | modifiers);
    } else if (function == 0) {
      // F12: recognised, no key.
    } else {
      uint8_t key = static_cast<uint8_t>(item[0]);
      // A single character counts as its own key name and brings no warning, but the table is
      // still searched so that "-" gets 109.
      bool named = item.size() == 1;
      for (const auto& [name, code] : kKeys) {
        if (item == name) {
          key = code;
          named = true;
          break;
        }
      }
      if (!named) LogWarning("Unknown key name in shortcut, its first letter is taken:" + std::string(text));
      result = static_cast<uint16_t>(key | modifiers);
    }
  }
  return result;
}

QKeySequence ShortcutToKeySequence(uint16_t code) {
  const int vk = code & 0xFF;
  int key = 0;
  // Qt's key values for digits, capital letters and space equal these codes, so they pass
  // unchanged.
  if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z') || vk == ' ')
    key = vk;
  else if (vk >= 0x70 && vk <= 0x87)
    key = Qt::Key_F1 + (vk - 0x70);
  else if (vk >= 0x60 && vk <= 0x69)
    key = Qt::Key_0 + (vk - 0x60);
  else {
    switch (vk) {
      case 0x08: key = Qt::Key_Backspace; break;
      case 0x09: key = Qt::Key_Tab; break;
      case 0x0C: key = Qt::Key_Clear; break;
      case 0x0D: key = Qt::Key_Return; break;
      case 0x13: key = Qt::Key_Pause; break;
      case 0x14: key = Qt::Key_CapsLock; break;
      case 0x1B: key = Qt::Key_Escape; break;
      case 0x21: key = Qt::Key_PageUp; break;
      case 0x22: key = Qt::Key_PageDown; break;
      case 0x23: key = Qt::Key_End; break;
      case 0x24: key = Qt::Key_Home; break;
      case 0x25: key = Qt::Key_Left; break;
      case 0x26: key = Qt::Key_Up; break;
      case 0x27: key = Qt::Key_Right; break;
      case 0x28: key = Qt::Key_Down; break;
      case 0x29: key = Qt::Key_Select; break;
      case 0x2A: key = Qt::Key_Print; break;
      case 0x2D: key = Qt::Key_Insert; break;
      case 0x2E: key = Qt::Key_Delete; break;
      case 0x2F: key = Qt::Key_Help; break;
      case 0x6A: key = Qt::Key_Asterisk; break;
      case 0x6B: key = Qt::Key_Plus; break;
      case 0x6D: key = Qt::Key_Minus; break;
      case 0x6F: key = Qt::Key_Slash; break;
      // A code without a Qt key gives an empty sequence even when modifier bits are set; code 0
      // ends here too.
      default: return {};
    }
  }
  int modifiers = 0;
  if (code & scShift) modifiers |= Qt::ShiftModifier;
  if (code & scCtrl) modifiers |= Qt::ControlModifier;
  if (code & scAlt) modifiers |= Qt::AltModifier;
  // Qt's modifier bits lie apart from its key values, so one number holds both: 0x4046 becomes
  // Ctrl+F.
  return QKeySequence(key | modifiers);
}

uint16_t KeyToShortcut(int qtKey, Qt::KeyboardModifiers modifiers) {
  // Qt gives keypad digits the same key values as the main row and marks them by this modifier. It
  // decides between 0x65 and 0x35 for the digit 5.
  const bool keypad = modifiers & Qt::KeypadModifier;
  int vk = 0;
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
    vk = 'A' + (qtKey - Qt::Key_A);
  else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
    vk = (keypad ? 0x60 : '0') + (qtKey - Qt::Key_0);
  else if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
    vk = 0x70 + (qtKey - Qt::Key_F1);
  else {
    switch (qtKey) {
      case Qt::Key_Backspace: vk = 0x08; break;
      // Qt reports Shift+Tab as Backtab. Mapping both to 0x09 makes Ctrl+Shift+Tab 0x6009, the
      // code that "Umsch+Strg+Tab" parses to.
      case Qt::Key_Tab:
      case Qt::Key_Backtab: vk = 0x09; break;
      case Qt::Key_Clear: vk = 0x0C; break;
      case Qt::Key_Return:
      case Qt::Key_Enter: vk = 0x0D; break;
      case Qt::Key_Shift: vk = 0x10; break;
      case Qt::Key_Control: vk = 0x11; break;
      case Qt::Key_Alt: vk = 0x12; break;
      case Qt::Key_Pause: vk = 0x13; break;
      case Qt::Key_CapsLock: vk = 0x14; break;
      case Qt::Key_Escape: vk = 0x1B; break;
      case Qt::Key_Space: vk = 0x20; break;
      case Qt::Key_PageUp: vk = 0x21; break;
      case Qt::Key_PageDown: vk = 0x22; break;
      case Qt::Key_End: vk = 0x23; break;
      case Qt::Key_Home: vk = 0x24; break;
      case Qt::Key_Left: vk = 0x25; break;
      case Qt::Key_Up: vk = 0x26; break;
      case Qt::Key_Right: vk = 0x27; break;
      case Qt::Key_Down: vk = 0x28; break;
      case Qt::Key_Select: vk = 0x29; break;
      case Qt::Key_Print: vk = 0x2C; break;
      case Qt::Key_Insert: vk = 0x2D; break;
      case Qt::Key_Delete: vk = 0x2E; break;
      case Qt::Key_Help: vk = 0x2F; break;
      case Qt::Key_Asterisk: vk = 0x6A; break;
      // The main keyboard's plus and minus are the OEM keys 187 and 189; the key-up
      // handling counts them as the keypad's.
      case Qt::Key_Plus: vk = keypad ? 0x6B : 0xBB; break;
      case Qt::Key_Minus: vk = keypad ? 0x6D : 0xBD; break;
      case Qt::Key_Slash: vk = keypad ? 0x6F : 0xBF; break;
      case Qt::Key_Comma: vk = 0xBC; break;
      case Qt::Key_Period: vk = keypad ? 0x6E : 0xBE; break;
      // The modifiers are dropped as well, so an unmapped key cannot yield a code of modifier bits
      // alone.
      default: return 0;
    }
  }
  // Shift, Ctrl and Alt are the modifiers that enter the code; others, such as Meta, are ignored.
  uint16_t code = static_cast<uint16_t>(vk);
  if (modifiers & Qt::ShiftModifier) code |= scShift;
  if (modifiers & Qt::ControlModifier) code |= scCtrl;
  if (modifiers & Qt::AltModifier) code |= scAlt;
  return code;
}
