#pragma once
// Messages to the main window. The windows of the program are built far above the core,
// so the shell installs the main window's queue here once the window exists; until then
// a posted message has nowhere to go and is dropped.

#include <cstdint>

inline constexpr uint32_t WM_USER = 0x0400;

// The main window's message queue. Posted messages are handled later, on the GUI thread,
// after the poster has returned.
class IMainWindowMessages {
 public:
  virtual ~IMainWindowMessages() = default;
  virtual void PostMessage(uint32_t message, intptr_t wParam, intptr_t lParam) = 0;
};

// Not owned; nullptr when the main window goes.
void SetMainWindowMessages(IMainWindowMessages* queue);
IMainWindowMessages* MainWindowMessages();

// False when no main window is there to take the message.
bool PostMainWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam);
