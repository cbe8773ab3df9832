#pragma once
// Hands work to the GUI thread without the caller knowing Qt.

#include <functional>

namespace plat {

// Runs work at once when called on the GUI thread or when no application object exists;
// otherwise queues it to the application's event loop. Queued work runs in call order.
void RunOnGuiThread(std::function<void()> work);

// True on the application's thread; without an application object, on the process's main
// thread. Modal questions may only be asked there.
bool IsGuiThread();

}  // namespace plat
