#include "core/busystrip.h"

#include <vector>

#include "core/busystrip_headless.h"

namespace {

struct TBusyState {
  IBusyHost* host = nullptr;
  std::unique_ptr<TFBusy> strip;
  // Strips let go by a click after Cancel: hidden, kept until the next phase begins, since
  // the click that let them go may still be running in their window.
  std::vector<std::unique_ptr<TFBusy>> released;
  BusyClock::time_point pumpTime{};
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

}  // namespace

TFBusy::TFBusy(IBusyHost& host) : FWindow(host.CreateBusyWindow(*this)) {}

void TFBusy::bCancelClick() {
  FCount = 1;
  FWindow->SetCancelEnabled(false);
}

void TFBusy::PBusyClick() {
  if (FWindow->CancelEnabled()) return;
  FWindow->HideWindow();
  TBusyState& state = State();
  if (state.strip.get() == this) state.released.push_back(std::move(state.strip));
}

void SetBusyHost(IBusyHost* host) {
  TBusyState& state = State();
  state.strip.reset();
  state.released.clear();
  state.pumpTime = {};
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
  window.TakeMainWindowColour();
  state.strip->FBaseText = text;
  window.SetCaption(text);
  window.ShowNow();
  state.pumpTime = Host().Now();
}

void EndBusy() {
  TBusyState& state = State();
  if (state.strip && --state.strip->FCount <= 0) state.strip.reset();
  state.pumpTime = {};
}

void UpdateBusy(const std::string& text, bool pumpMessages) {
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

bool BusyCancelled() {
  TBusyState& state = State();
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
