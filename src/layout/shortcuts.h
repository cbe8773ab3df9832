#pragma once
// Shortcut texts of the layout ("Strg+F", "Umsch+Strg+Tab", "F5") as 16-bit shortcut
// codes: the virtual key in the low byte, 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt.

#include <cstdint>
#include <string_view>

inline constexpr uint16_t scShift = 0x2000;
inline constexpr uint16_t scCtrl = 0x4000;
inline constexpr uint16_t scAlt = 0x8000;

// 0 when the text names no key. Modifiers count only before the key; of several keys the
// last wins; a name the key table lacks stands for its first character ("Enter" is "E",
// which a warning in the log points out).
uint16_t ParseShortcutText(std::string_view text);

#include <QKeySequence>

// The key sequence a menu or a widget shows and answers for a shortcut code; empty for 0.
QKeySequence ShortcutToKeySequence(uint16_t code);

// The shortcut code of a key event's key and modifiers, as FShortcuts is keyed: the virtual
// key in the low byte and the modifier bits; 0 for a key that has no virtual key here.
uint16_t KeyToShortcut(int qtKey, Qt::KeyboardModifiers modifiers);
