#pragma once
// Windows of other programs, known to us only by their window system's id.

#include <cstdint>

namespace plat {

// Shows the other program's window and brings it to the top of the stack, asking the
// window manager to activate it. False where the window system hands out no such windows
// (Wayland, offscreen) or the id names none.
bool ShowAndRaiseForeignWindow(int64_t windowId);

// The type of the client message that carries a window message to another program's window
// on X11: 32-bit fields message, wParam, lParam.
inline constexpr char kWindowMessageAtom[] = "_QUILLARIUM_WINDOW_MESSAGE";

// Posts the message to the other program's window as that client message. False where the
// window system has no such messages (Wayland, offscreen) or no window has the id.
bool PostForeignWindowMessage(int64_t windowId, uint32_t message, uint32_t wParam, uint32_t lParam);

}  // namespace plat
