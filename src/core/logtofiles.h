#pragma once
// Log lines for the files alone, never on the status bar or in the diagnostic list: for what
// a stranger sent (a request to the local server without its token), whose text must not
// reach the screen and whose number must not keep the GUI thread busy. Otherwise as
// LogDebug and LogError (core/logging.h).

#include <string>

void LogDebugToFiles(const std::string& message);
void LogErrorToFiles(const std::string& message);
