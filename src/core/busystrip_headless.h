#pragma once
// A busy host without a screen, for tests and programs without windows. It records what
// the strip would show, counts processed messages and can press Cancel at a chosen poll.

#include <functional>
#include <string>

#include "core/busystrip.h"

class THeadlessBusy;

class THeadlessBusyWindow : public IBusyWindow {
 public:
  THeadlessBusyWindow(THeadlessBusy& host, TFBusy& form);
  ~THeadlessBusyWindow() override;

  void SetCancelVisible(bool visible) override { cancelVisible = visible; }
  void SetCancelEnabled(bool enabled) override { cancelEnabled = enabled; }
  bool CancelEnabled() const override;
  void TakeMainWindowColour() override { ++colourTaken; }
  void SetCaption(const std::string& text) override { caption = text; }
  void ShowNow() override;
  void RepaintAndRaise() override { ++paints; }
  void ShowWindow() override { shown = true; }
  void HideWindow() override { shown = false; }

  bool cancelVisible = false;
  bool cancelEnabled = false;
  bool shown = false;
  std::string caption;
  int paints = 0;
  int colourTaken = 0;
  THeadlessBusy& Host() const { return FHost; }

 private:
  THeadlessBusy& FHost;
  TFBusy& FForm;
};

class THeadlessBusy : public IBusyHost {
 public:
  // Unless realClock, the clock stands still until Advance moves it, so a test decides
  // when messages are due.
  explicit THeadlessBusy(bool realClock = false);
  // Puts the built-in host back when this one is installed.
  ~THeadlessBusy() override;

  std::unique_ptr<IBusyWindow> CreateBusyWindow(TFBusy& form) override;
  void ProcessMessages() override;
  BusyClock::time_point Now() const override;
  void Advance(std::chrono::milliseconds span) { FNow += span; }

  // The window of the current strip, when this host made it.
  THeadlessBusyWindow* Window() const;

  int windowsMade = 0;
  int windowsFreed = 0;
  int pumps = 0;
  // Reads of the Cancel button's state: one for each BusyCancelled while a strip exists.
  int polls = 0;
  // At this poll (1 = the first) Cancel is pressed before the state is read; 0 = never.
  int pressCancelAtPoll = 0;
  // Runs inside each ProcessMessages, as a handler of a pending message would.
  std::function<void()> duringPump;

 private:
  bool FRealClock;
  BusyClock::time_point FNow{std::chrono::hours(1)};
};
