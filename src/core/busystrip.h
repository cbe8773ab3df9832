#pragma once
// The busy strip: one small window for the whole program that shows what a long task is
// doing and, when the task allows it, a Cancel button. Tasks may call each other, so
// phases nest by a count. The running task polls BusyCancelled, which processes pending
// messages now and then, so the program stays responsive without threads.
// GUI thread only, but for UpdateBusy and BusyCancelled: a transfer on another thread may
// report progress, which the GUI thread shows, and learn whether Cancel was pressed.
// A handler that runs during the pump may begin or end phases itself.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class TFBusy;

using BusyClock = std::chrono::steady_clock;

// The strip's window as the busy logic drives it: a panel with the caption and the
// Cancel button. Freeing it closes the window.
class IBusyWindow {
 public:
  virtual ~IBusyWindow() = default;
  virtual void SetCancelVisible(bool visible) = 0;
  virtual void SetCancelEnabled(bool enabled) = 0;
  virtual bool CancelEnabled() const = 0;
  // The strip takes the main window's colour, when there is a main window, and the
  // panel takes the strip's.
  virtual void TakeMainWindowColour() = 0;
  virtual void SetCaption(const std::string& text) = 0;
  // Shows the strip and paints it before returning.
  virtual void ShowNow() = 0;
  // Paints the strip before returning and brings it to the front.
  virtual void RepaintAndRaise() = 0;
  virtual void ShowWindow() = 0;
  virtual void HideWindow() = 0;
};

// What the program installs at start-up: how a strip's window is made, how pending
// messages are processed, and the clock of the pump interval.
class IBusyHost {
 public:
  virtual ~IBusyHost() = default;
  // The window reports Cancel and clicks on the strip to form.bCancelClick and
  // form.PBusyClick.
  virtual std::unique_ptr<IBusyWindow> CreateBusyWindow(TFBusy& form) = 0;
  virtual void ProcessMessages() = 0;
  virtual BusyClock::time_point Now() const { return BusyClock::now(); }
};

// Not owned; nullptr puts back the built-in host, which has no screen. Frees the strips
// of the host before and clears the pump time.
void SetBusyHost(IBusyHost* host);
IBusyHost* BusyHost();

// One strip: its nesting count, its base text and its window.
class TFBusy {
 public:
  explicit TFBusy(IBusyHost& host);
  TFBusy(const TFBusy&) = delete;
  TFBusy& operator=(const TFBusy&) = delete;

  int32_t FCount = 0;
  std::string FBaseText;
  IBusyWindow& Window() { return *FWindow; }

  // Cancel pressed: the next EndBusy frees the strip whatever the depth was, and
  // BusyCancelled reports yes from its next call on.
  void bCancelClick();
  // A click on the strip: once Cancel was pressed it hides the strip and lets it go.
  void PBusyClick();

 private:
  std::unique_ptr<IBusyWindow> FWindow;
};

// The one strip, or nullptr.
TFBusy* BusyStrip();
// When messages were last processed; the clock's zero when not yet.
BusyClock::time_point BusyPumpTime();
// Messages are processed at most this often by BusyCancelled.
inline constexpr std::chrono::milliseconds BusyPumpInterval{500};

// Starts a phase, or nests one in the running phase; the nested phase's text and Cancel
// state replace those of the outer one (the button is enabled again).
void BeginBusy(const std::string& text, bool showCancel);
void EndBusy();
// Shows text after the base text (nothing new when empty), repaints the strip and brings
// it to the front; processes pending messages when asked. From another thread the text is
// handed to the GUI thread, and nothing is pumped.
void UpdateBusy(const std::string& text, bool pumpMessages);
// Whether Cancel was pressed. Processes pending messages at most every BusyPumpInterval
// (on the GUI thread only).
bool BusyCancelled();
// For the time a dialog of the task is open.
void ShowBusyWindow();
void HideBusyWindow();

// A phase for the time of a scope: begun by the constructor, ended however the scope ends.
class TBusyPhase {
 public:
  TBusyPhase(const std::string& text, bool showCancel) { BeginBusy(text, showCancel); }
  ~TBusyPhase() { EndBusy(); }
  TBusyPhase(const TBusyPhase&) = delete;
  TBusyPhase& operator=(const TBusyPhase&) = delete;
};
