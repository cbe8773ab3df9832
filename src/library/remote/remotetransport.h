#pragma once
// TFCorvanexClient: carries a remote book client's requests to its server and brings the
// replies back. TCP with a length frame first, HTTP (request hex-coded in a GET URL, or a
// POST) when TCP cannot be reached; the working mode is remembered for the next run, the
// replies are cached, and while connecting a small window offers cancel and, after
// repeated failures, asks for a proxy.
//
// While connecting on the GUI thread, messages are processed; a request started from one
// of them while another waits is refused. Requests from other threads (the document
// server's) wait for their turn and never show the window nor ask.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/connectwindow.h"
#include "core/routines.h"
#include "library/bookfiles/memorystream.h"
#include "platform/netclient.h"

// Where a transport remembers its working mode: the user's settings store, below this key
// ("HTTP" and "proxy", as the product configuration's [mainbook] section may preset them).
std::string DefaultRemoteModeKey();

class TFCorvanexClient : public IConnectForm {
 public:
  using TStatusEvent = std::function<void(const std::string& text, bool connected)>;

  TFCorvanexClient();
  ~TFCorvanexClient() override;
  TFCorvanexClient(const TFCorvanexClient&) = delete;
  TFCorvanexClient& operator=(const TFCorvanexClient&) = delete;

  // A new reply stream at position 0, or nullptr. The request keeps its position.
  std::unique_ptr<TMemoryStream> Request(const TMemoryStream& request);
  bool Connect();

  // Set by the remote client before each request.
  std::string Host = "127.0.0.1";
  int32_t Port = 1541;
  bool HTTPMode = false;
  bool ServerProgram = false;
  bool LoggedIn = false;
  TStatusEvent OnStatus;

  // Who the connection check logs in as (the book's own credentials).
  std::string CheckUser = "user";
  std::string CheckPassword;

  // Limits. Every wait for the server ends after ReadTimeout; replies (also inflated) and
  // frames are refused beyond MaxReplySize before anything is allocated for them.
  std::chrono::milliseconds ReadTimeout{30000};
  std::chrono::milliseconds AttemptTime{5000};
  std::chrono::milliseconds PollInterval{100};
  // While a request waits for the server, the reader can cancel it through the busy strip:
  // the running task's, or, when none shows and the wait lasts this long, one of the
  // transport's own. A cancel is final, as one in the connection window.
  std::chrono::milliseconds ReplyBusyDelay{1000};
  int64_t MaxReplySize = int64_t{64} << 20;
  int64_t CacheLimit = 500000;
  // Requests below this size may go as GET, when the server does not take POST.
  int64_t GetLimit = 1010;
  std::string UserAgent = "Mozilla/3.0 (compatible; Indy Library)";
  // When set, requests go here in place of the network (no connection is made); false
  // means no reply. For tests of the reply handling.
  std::function<bool(const HBArray& request, HBArray& reply)> Exchange;
  // Settings-store key of the remembered mode; the product configuration file (program
  // folder) is only read, for a preset.
  std::string ModeKey = DefaultRemoteModeKey();
  std::string ProductConfig;  // empty: ProgramDir + "Quillarium.cfg"

  // IConnectForm
  const TConnectWindowState& State() const override { return FState; }
  void bAbbrechenClick() override;
  void bRepeatClick() override;
  void ProxyEdited(bool useProxy, const std::string& host, const std::string& port) override;

  // The HTTP address of a host text: "http://" in front unless it starts with "http:".
  static std::string BuildURL(const std::string& host);
  // The GET form: URL, "/" unless it ends with one, "POST_?" and the bytes in lower-case hex.
  static std::string GetFormURL(const std::string& url, const HBArray& bytes);
  // The proxy for the host: the environment's (http_proxy, no_proxy), as "host:port".
  static std::string SystemProxy(const std::string& host);

  bool TcpConnected() const { return FTcp.Connected(); }
  const std::string& ProxyInUse() const { return FProxy; }
  size_t CacheCount() const { return FCache.size(); }
  int64_t CacheBytes() const { return FCacheBytes; }
  // Requests that went to the server (not answered from the cache).
  int64_t SentCount() const { return FSent; }

 private:
  struct TCacheEntry {
    HBArray request;
    HBArray reply;
  };
  enum class TPostSupport { Unknown, Yes, No };

  void AddToCache(const HBArray& request, const HBArray& reply);
  bool RequestTcp(const HBArray& request, HBArray& reply, bool& gotReply);
  // Sends bytes in their HTTP form to the URL; the body in reply.
  bool HttpSend(const std::string& url, const HBArray& bytes, HBArray& reply, std::string* error);
  bool ConnectionCheck(const std::string& url);
  bool WebServerProbe(const std::string& url);
  void ShowWindow(bool visible);
  void UpdateWindow();
  // Lets messages run for the time; false when the reader cancelled.
  bool Pump(std::chrono::milliseconds most);
  // Runs between the slices of the wait for a reply; false when the reader cancelled.
  bool ReplyPump();
  void EndReplyWait();
  void Remember(bool http, const std::string& proxy);
  bool RememberedMode(bool& http, std::string& proxy) const;

  plat::TTcpConnection FTcp;
  std::string FProxy;      // the proxy the HTTP client uses
  std::string FLastProxy;  // shown in the proxy question
  TPostSupport FPost = TPostSupport::Unknown;
  std::deque<TCacheEntry> FCache;
  int64_t FCacheBytes = 0;
  int64_t FSent = 0;
  std::mutex FLock;  // one request at a time
  std::atomic<std::thread::id> FOwner{};
  TConnectWindowState FState;
  plat::NetClock::time_point FWaitStart{};
  bool FOwnBusy = false;  // the strip of this wait is the transport's own
  std::unique_ptr<IConnectWindow> FWindow;
};
