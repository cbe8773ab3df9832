#include "core/busystrip.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "core/busystrip_headless.h"
#include "platform/gui_dispatch.h"

namespace {

struct TBusyState {
  IBusyHost* host = nullptr;
  std::unique_ptr<TFBusy> strip;
  // Strips let go by a click after Cancel: hidden, kept until the next phase begins, since
  // the click that let them go may still be running in their window.
  std::vector<std::unique_ptr<TFBusy>> released;
  BusyClock::time_point pumpTime{};
  // What other threads see of the strip: whether Cancel was pressed.
  std::atomic<bool> cancelPressed{false};
  // The last progress text other threads reported, shown by the GUI thread.
  std::mutex pendingLock;
  std::atomic<bool> pendingDue{false};
  std::string pendingText;
  bool pendingPosted = false;
};

TBusyState& State() {
  static TBusyState state;
  return state;
}

IBusyHost& Host() {
  // Never freed: strips still alive at exit refer to it.
  static THeadlessBusy* const builtIn = new THeadlessBusy(true);
  IBusyHost* host = State().host;
  return host ? *host : *builtIn;
}

void UpdateBusyNow(const std::string& text, bool pumpMessages);

// GUI thread only.
void ShowPendingUpdate() {
  TBusyState& state = State();
  std::string text;
  {
    std::lock_guard guard(state.pendingLock);
    state.pendingPosted = false;
    if (!state.pendingDue) return;
    text = std::move(state.pendingText);
    state.pendingText.clear();
    state.pendingDue = false;
  }
  UpdateBusyNow(text, false);
}

// Keeps the text for the GUI thread and asks it once to show it. Without an application
// the GUI thread shows it at its next busy call.
void PostUpdate(const std::string& text) {
  TBusyState& state = State();
  bool post = false;
  {
    std::lock_guard guard(state.pendingLock);
    // An empty text keeps the caption, and so keeps a text not shown yet.
    if (!text.empty() || !state.pendingDue) state.pendingText = text;
    state.pendingDue = true;
    post = !state.pendingPosted;
    state.pendingPosted = true;
  }
  if (post) {
    plat::RunOnGuiThread([] {
      if (plat::IsGuiThread()) ShowPendingUpdate();
    });
  }
}

void UpdateBusyNow(const std::string& text, bool pumpMessages) {
  TBusyState& state = State();
  if (!state.strip) return;
  IBusyWindow& window = state.strip->Window();
  if (!text.empty()) window.SetCaption(state.strip->FBaseText + text);
  window.RepaintAndRaise();
  if (pumpMessages) {
    IBusyHost& host = Host();
    host.ProcessMessages();
    state.pumpTime = host.Now();
  }
}

}  // namespace

TFBusy::TFBusy(IBusyHost& host) : FWindow(host.CreateBusyWindow(*this)) {}

void TFBusy::bCancelClick() {
  FCount = 1;
  State().cancelPressed = true;
  FWindow->SetCancelEnabled(false);
}

void TFBusy::PBusyClick() {
  if (FWindow->CancelEnabled()) return;
  FWindow->HideWindow();
  TBusyState& state = State();
  if (state.strip.get() == this) {
    state.released.push_back(std::move(state.strip));
    state.cancelPressed = false;
  }
}

void SetBusyHost(IBusyHost* host) {
  TBusyState& state = State();
  state.strip.reset();
  state.released.clear();
  state.pumpTime = {};
  state.cancelPressed = false;
  state.host = host;
}

IBusyHost* BusyHost() { return State().host; }

TFBusy* BusyStrip() { return State().strip.get(); }

BusyClock::time_point BusyPumpTime() { return State().pumpTime; }

void BeginBusy(const std::string& text, bool showCancel) {
  TBusyState& state = State();
  state.released.clear();
  if (state.strip) {
    ++state.strip->FCount;
  } else {
    state.strip = std::make_unique<TFBusy>(Host());
    state.strip->FCount = 1;
  }
  IBusyWindow& window = state.strip->Window();
  window.SetCancelVisible(showCancel);
  window.SetCancelEnabled(true);
  state.cancelPressed = false;
  window.TakeMainWindowColour();
  state.strip->FBaseText = text;
  window.SetCaption(text);
  window.ShowNow();
  state.pumpTime = Host().Now();
}

void EndBusy() {
  TBusyState& state = State();
  if (state.strip && --state.strip->FCount <= 0) {
    state.strip.reset();
    state.cancelPressed = false;
  }
  state.pumpTime = {};
}

void UpdateBusy(const std::string& text, bool pumpMessages) {
  if (!plat::IsGuiThread()) {
    PostUpdate(text);
    return;
  }
  if (State().pendingDue) ShowPendingUpdate();
  UpdateBusyNow(text, pumpMessages);
}

bool BusyCancelled() {
  TBusyState& state = State();
  if (!plat::IsGuiThread()) return state.cancelPressed;
  if (state.pendingDue) ShowPendingUpdate();
  if (!state.strip) return false;
  bool cancelled = !state.strip->Window().CancelEnabled();
  IBusyHost& host = Host();
  BusyClock::time_point now = host.Now();
  if (state.pumpTime == BusyClock::time_point{}) {
    state.pumpTime = now;
  } else if (now - state.pumpTime > BusyPumpInterval) {
    host.ProcessMessages();
    state.pumpTime = host.Now();
  }
  return cancelled;
}

void ShowBusyWindow() {
  if (TFBusy* strip = BusyStrip()) strip->Window().ShowWindow();
}

void HideBusyWindow() {
  if (TFBusy* strip = BusyStrip()) strip->Window().HideWindow();
}
