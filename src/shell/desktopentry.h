#pragma once
// The program's own entry in the desktop's menu, with its icon.

#include <string>

// Writes the menu entry starting the program (native path) and the program's icon into
// the user's folders; failures are logged.
void InstallProgramMenuEntry(const std::string& programNative);
