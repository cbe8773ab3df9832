// Shortcut texts.
#include "ui/layout/shortcuts.h"

#include <array>
#include <string>
#include <utility>

#include "core/logging.h"
#include "platform/text.h"

using plat::AnsiUpperCase;
using plat::SplitSkippingEmpty;

namespace {

// Names are compared with upper-cased items, so entries must be in upper case. The codes are
// Windows virtual key codes. The "-" entry is needed although it is a single character: its
// character code is 45, which is the code of INSERT here.
constexpr std::array<std::pair<std::string_view, uint8_t>, 24> kKeys{{
    {"BACK", 8},    {"TAB", 9},     {"CLEAR", 12}, {"RETURN", 13},  {"PAUSE", 19},        {"CAPITAL", 20},
    {"ESCAPE", 27}, {"SPACE", 32},  {"PRIOR", 33}, {"NEXT", 34},    {"END", 35},          {"HOME", 36},
    {"LEFT", 37},   {"UP", 38},     {"RIGHT", 39}, {"DOWN", 40},    {"SELECT", 41},       {"PRINT", 42},
    {"INSERT", 45}, {"DELETE", 46}, {"HELP", 47},  {"VK_ADD", 107}, {"VK_SUBTRACT", 109}, {"-", 109},
}};

// F1..F11 give 112..122; F12 is known but assigns nothing (the main window keeps it for the
// about box). -1: not a function key.
int FunctionKey(const std::string& item) {
  // Takes F with one or two digits and no leading zero, so "F05" is refused and a lone "F" remains
  // a letter key.
  if (item.size() < 2 || item.size() > 3 || item[0] != 'F' || item[1] == '0') return -1;
  int n = 0;
  for (size_t i = 1; i < item.size(); ++i) {
    if (item[i] < '0' || item[i] > '9') return -1;
    n = n * 10 + (item[i] - '0');
  }
  // "F10" gives n = 10 and the code 121. "F13" gives -1 and is then looked up as an ordinary key
  // name.
  if (n >= 1 && n <= 11) return 111 + n;
  return n == 12 ? 0 : -1;
}

}  // namespace

// Modifiers gather from left to right and are joined to a key when it is met, so they must stand
// before it: "Ctrl+F5" gives 116 with scCtrl, "F5+Ctrl" just 116. With several keys the last one
// wins, and a text without a key gives 0.
uint16_t ParseShortcutText(std::string_view text) {
  // A lone plus is also the separator and would split into nothing, so it is handled before the
  // split.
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
      result = static_cast<uint16_t>(function | modifiers);
    } else if (function == 0) {
      // F12: recognised, no key.
    } else {
      // A single character is its own code, as "A" is 65. The table is still searched, since an
      // entry may replace it.
      uint8_t key = static_cast<uint8_t>(item[0]);
      bool named = item.size() == 1;
      for (const auto& [name, code] : kKeys) {
        if (item == name) {
          key = code;
          named = true;
          break;
        }
      }
      // "Ctrl+Foo" logs the whole text and yields F (70) with scCtrl.
      if (!named) LogWarning("Unknown key name in shortcut, its first letter is taken:" + std::string(text));
      result = static_cast<uint16_t>(key | modifiers);
    }
  }
  return result;
}

// The low byte holds the key, the bits above it the modifiers.
QKeySequence ShortcutToKeySequence(uint16_t code) {
  const int vk = code & 0xFF;
  int key = 0;
  // Qt uses the same values for digits, capital letters and space, so these pass unchanged. The
  // function keys are shifted as a block, 0x74 becoming F5, and the number pad digits become plain
  // digits.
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
      // A key without a counterpart, including code 0, gives an empty sequence, and its modifiers
      // are dropped too.
      default: return {};
    }
  }
  int modifiers = 0;
  if (code & scShift) modifiers |= Qt::ShiftModifier;
  if (code & scCtrl) modifiers |= Qt::ControlModifier;
  if (code & scAlt) modifiers |= Qt::AltModifier;
  return QKeySequence(key | modifiers);
}
