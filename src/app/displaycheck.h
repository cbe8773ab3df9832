#pragma once
// The start without a display: Qt ends the program with an abort from inside the
// application object's constructor when no window system can be reached. Installed just
// before that object is made, this turns the failure into a plain message and status 1.

#include <QtGlobal>

// The text the program prints before it ends for want of a display.
extern const char* const kNoDisplayMessage;

// Installs the guard; hand its result to EndDisplayCheck once the application object exists.
QtMessageHandler BeginDisplayCheck();
void EndDisplayCheck(QtMessageHandler former);
