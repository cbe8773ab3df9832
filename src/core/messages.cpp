/*
 * Holds one borrowed queue pointer and forwards posted messages to it; while it is null, posting
 * returns false and the message is dropped.
 */
#include "core/messages.h"

namespace {
IMainWindowMessages* gMainWindowMessages = nullptr;
}

void SetMainWindowMessages(IMainWindowMessages* queue) { gMainWindowMessages = queue; }
IMainWindowMessages* MainWindowMessages() { return gMainWindowMessages; }

bool PostMainWindowMessage(uint32_t message, intptr_t wParam, intptr_t lParam) {
  if (!gMainWindowMessages) return false;
  gMainWindowMessages->PostMessage(message, wParam, lParam);
  return true;
}
