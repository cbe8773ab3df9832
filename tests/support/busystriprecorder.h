#pragma once
// A busy strip that records what the program puts on it, in place of the window, for tests
// of which work shows it and how. Installed for as long as it lives.

#include <memory>
#include <string>
#include <vector>

#include "core/busystrip.h"

namespace quilltest {

class TRecordingBusyHost : public IBusyHost {
 public:
  // One showing of the strip: the text it began with and whether it offered Cancel.
  struct TPhase {
    std::string text;
    bool cancel = false;
    bool operator==(const TPhase&) const = default;
  };

  TRecordingBusyHost() { SetBusyHost(this); }
  ~TRecordingBusyHost() override { SetBusyHost(nullptr); }
  TRecordingBusyHost(const TRecordingBusyHost&) = delete;
  TRecordingBusyHost& operator=(const TRecordingBusyHost&) = delete;

  std::unique_ptr<IBusyWindow> CreateBusyWindow(TFBusy&) override { return std::make_unique<TWindow>(*this); }
  void ProcessMessages() override {}

  bool shown = false;  // the strip is on the screen now
  std::vector<TPhase> phases;

 private:
  class TWindow : public IBusyWindow {
   public:
    explicit TWindow(TRecordingBusyHost& host) : host_(host) {}
    ~TWindow() override { host_.shown = false; }
    void SetCancelVisible(bool visible) override { cancel_ = visible; }
    void SetCancelEnabled(bool) override {}
    bool CancelEnabled() const override { return true; }
    void TakeMainWindowColour() override {}
    void SetCaption(const std::string& text) override { caption_ = text; }
    void ShowNow() override {
      host_.shown = true;
      host_.phases.push_back({caption_, cancel_});
    }
    void RepaintAndRaise() override {}
    void ShowWindow() override { host_.shown = true; }
    void HideWindow() override { host_.shown = false; }

   private:
    TRecordingBusyHost& host_;
    std::string caption_;
    bool cancel_ = false;
  };
};

}  // namespace quilltest
