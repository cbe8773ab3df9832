#pragma once
// The small window a remote book's transport shows while it connects: the attempt number,
// a cancel button and, after repeated failures, the question for a proxy with a repeat
// button. The transport keeps the window's state; the window shows it and reports clicks.
// GUI thread only.

#include <chrono>
#include <memory>
#include <string>

// Texts of the window.
inline constexpr char ConnectCaption[] = "Quillarium7Q7";
inline constexpr char ConnectLabel[] = "Verbindung wird aufgebaut...";
inline constexpr char ConnectRetrySuffix[] = ". Versuch";
inline constexpr char ConnectCancelCaption[] = "Abbrechen";
inline constexpr char ConnectRepeatCaption[] = "Wiederholen";
inline constexpr char ConnectUseProxyCaption[] = "Proxy-Server verwenden";
inline constexpr char ConnectAddressCaption[] = "Adresse:";
inline constexpr char ConnectPortCaption[] = "Port:";

struct TConnectWindowState {
  bool visible = false;
  std::string retryText;  // sRetry
  bool cancelEnabled = true;
  bool repeatEnabled = false;
  bool repeatVisible = false;
  bool proxyVisible = false;  // cProxy
  bool useProxy = false;      // bUseProxy
  std::string proxyHost;      // eProxy
  std::string proxyPort;      // eProxyPort
};

// The transport as its window sees it.
class IConnectForm {
 public:
  virtual ~IConnectForm() = default;
  virtual const TConnectWindowState& State() const = 0;
  // Each disables its own button, which the connecting loop reads as the answer.
  virtual void bAbbrechenClick() = 0;
  virtual void bRepeatClick() = 0;
  // The proxy fields as the reader left them; reported before a repeat click.
  virtual void ProxyEdited(bool useProxy, const std::string& host, const std::string& port) = 0;
};

class IConnectWindow {
 public:
  virtual ~IConnectWindow() = default;
  // Shows the form's state (hidden when it is not visible).
  virtual void Update() = 0;
};

// What the windows install for the transport's window.
class IConnectHost {
 public:
  virtual ~IConnectHost() = default;
  virtual std::unique_ptr<IConnectWindow> CreateConnectWindow(IConnectForm& form) = 0;
  // Processes pending messages, waiting for them at most the given time.
  virtual void WaitForMessages(std::chrono::milliseconds most) = 0;
};

// Not owned; nullptr when there are no windows: then nothing is shown, no message is
// processed and the proxy question is answered with cancel.
void SetConnectHost(IConnectHost* host);
IConnectHost* ConnectHost();
