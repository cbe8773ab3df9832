/*
 * Runs the busy strip without a screen, recording calls in counters. Each window holds a reference
 * to the host that made it, so the host must outlive its windows.
 */
#include "core/busystrip_headless.h"

THeadlessBusyWindow::THeadlessBusyWindow(THeadlessBusy& host, TFBusy& form) : FHost(host), FForm(form) {
  ++FHost.windowsMade;
}

THeadlessBusyWindow::~THeadlessBusyWindow() { ++FHost.windowsFreed; }

bool THeadlessBusyWindow::CancelEnabled() const {
  // With pressCancelAtPoll 3, the third read clicks first, which clears cancelEnabled, so that
  // same read already returns false.
  if (++FHost.polls == FHost.pressCancelAtPoll) FForm.bCancelClick();
  return cancelEnabled;
}

void THeadlessBusyWindow::ShowNow() {
  shown = true;
  ++paints;
}

THeadlessBusy::THeadlessBusy(bool realClock) : FRealClock(realClock) {}

THeadlessBusy::~THeadlessBusy() {
  // Frees the strip while the counters its window's destructor updates still exist.
  if (BusyHost() == this) SetBusyHost(nullptr);
}

std::unique_ptr<IBusyWindow> THeadlessBusy::CreateBusyWindow(TFBusy& form) {
  return std::make_unique<THeadlessBusyWindow>(*this, form);
}

void THeadlessBusy::ProcessMessages() {
  ++pumps;
  if (duringPump) duringPump();
}

BusyClock::time_point THeadlessBusy::Now() const { return FRealClock ? BusyClock::now() : FNow; }

THeadlessBusyWindow* THeadlessBusy::Window() const {
  TFBusy* strip = BusyStrip();
  auto* window = strip ? dynamic_cast<THeadlessBusyWindow*>(&strip->Window()) : nullptr;
  return window && &window->Host() == this ? window : nullptr;
}
