#pragma once
// The insert-medium window ("CD Einlegen") and the host that makes it for the media
// locator: a modal window over the main window whose timers keep running while the
// locator waits, and the message that the disc may not be changed now.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "library/bookfiles/drivemonitor_volumes.h"

class QEventLoop;

class TMediaPrompt : public IMediaPrompt {
 public:
  // Runs a message box modally (the main window's runner); empty: the box's own exec.
  using TModalRunner = std::function<int(QWidget* window)>;

  TMediaPrompt() = default;
  // Uninstalls itself when it is the installed prompt.
  ~TMediaPrompt() override;
  TMediaPrompt(const TMediaPrompt&) = delete;
  TMediaPrompt& operator=(const TMediaPrompt&) = delete;

  // The window the dialog and the message are modal to; null: none.
  void SetMainWindow(QWidget* mainWindow, TModalRunner runModal = {});

  std::unique_ptr<ICDMonWindow> CreateCDMonWindow(TfCDMonDlg& form) override;
  void WaitForMessages(TfCDMonDlg& form, BusyClock::time_point until) override;
  void ShowMessage(const std::string& text) override;

  // Declined media are forgotten once the event loop takes up the next event.
  bool Declined(const std::string& label) const override;
  void NoteDeclined(const std::string& label) override;

  // Ends the current wait at once, so the dialog looks at its form and timers again (its
  // Abbrechen button does this).
  void WakeUp();

 private:
  QPointer<QWidget> FMainWindow;
  TModalRunner FRunModal;
  QPointer<QEventLoop> FLoop;
  bool FWoken = false;
  std::shared_ptr<std::set<std::string>> FDeclined = std::make_shared<std::set<std::string>>();
};
