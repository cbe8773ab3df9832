#pragma once
// Windows of other programs, known to us only by their window system's id.

#include <cstdint>

namespace plat {

// Shows the other program's window and brings it to the top of the stack, asking the
// window manager to activate it. False where the window system hands out no such windows
// (Wayland, offscreen) or the id names none.
bool ShowAndRaiseForeignWindow(int64_t windowId);

}  // namespace plat
