#pragma once
// The window a remote book's transport shows while it connects, and the host that makes
// it. The children carry the names the transport's texts refer to: "Label1", "sRetry",
// "sStatus", "bAbbrechen", "bRepeat", "cProxy", "bUseProxy", "eProxy", "eProxyPort".

#include <QPointer>
#include <QWidget>

#include "core/connectwindow.h"

// Installed by the program at start-up (SetConnectHost).
class TConnectWindowHost : public IConnectHost {
 public:
  TConnectWindowHost() = default;
  // Uninstalls itself when it is the installed host.
  ~TConnectWindowHost() override;

  // The main window once there is one: the connection window stays above it.
  void SetMainWindow(QWidget* mainWindow) { FMainWindow = mainWindow; }

  std::unique_ptr<IConnectWindow> CreateConnectWindow(IConnectForm& form) override;
  // Runs the message loop for the time, returning early when nothing is left to wait for.
  void WaitForMessages(std::chrono::milliseconds most) override;

 private:
  QPointer<QWidget> FMainWindow;
};

// The window of the transport that is connecting now, or nullptr.
QWidget* ConnectWindowWidget();
