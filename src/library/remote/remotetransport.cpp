/*
 * Carries one request at a time to the book server, over a plain TCP connection or HTTP, and
 * returns the unpacked reply. Request looks in its cache first, lets Connect find a working route
 * when none stands, sends through RequestTcp or HttpSend, and caches replies that are not errors.
 * The network waits call back into Pump or ReplyPump, which return FState.cancelEnabled; false
 * there is the signal to give up. Connect stores the route that worked in the registry and reads
 * it back in a later round.
 */
#include "library/remote/remotetransport.h"

#include <algorithm>
#include <thread>

#include "core/busystrip.h"
#include "core/connectwindow.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/memini.h"
#include "core/settings.h"
#include "library/bookfiles/payload.h"
#include "library/remote/valuecodec.h"
#include "platform/gui_dispatch.h"
#include "platform/registry.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

// Attempts in one round of Connect. From the fifth on a proxy is given up, and after the last the
// GUI thread asks for one.
constexpr int kAttempts = 7;
constexpr char kMainBookSection[] = "mainbook";
constexpr char kCheckGroup[] = "quillarium7q7";

// Two lower case digits a byte, high half first: the bytes 0x0A and 0xFF give "0aff".
std::string Hex(const HBArray& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

// "host:port", "host" (port 80) or empty; a port of 0 or none is 80.
void SplitProxy(const std::string& proxy, std::string& host, int32_t& port) {
  size_t colon = proxy.find(':');
  host = proxy.substr(0, colon);
  port = colon == std::string::npos ? 0 : ParseInt(proxy.substr(colon + 1));
  // A port out of range falls back as well: "px:70000" gives the host "px" and port 80.
  if (port <= 0 || port > 65535) port = 80;
}

}  // namespace

std::string DefaultRemoteModeKey() {
  const std::string base = GlobalTools && !GlobalTools->FRegistryPath.empty() ? GlobalTools->FRegistryPath
                                                                              : std::string("\\SOFTWARE\\Quillarium");
  return base + "\\Remote\\mainbook";
}

TFCorvanexClient::TFCorvanexClient() = default;

TFCorvanexClient::~TFCorvanexClient() = default;

// A host that already begins with "http:", in any letter case, is passed on unchanged.
std::string TFCorvanexClient::BuildURL(const std::string& host) {
  if (AnsiLowerCase(host.substr(0, 5)) == "http:") return host;
  return "http://" + host;
}

// Packs a request into the URL for servers that take only GET: the single byte 0x1F gives an
// ending of "/POST_?1f". Without bytes only the closing slash is ensured.
std::string TFCorvanexClient::GetFormURL(const std::string& url, const HBArray& bytes) {
  std::string result = url;
  if (result.empty() || result.back() != '/') result += '/';
  if (!bytes.empty()) result += "POST_?" + Hex(bytes);
  return result;
}

std::string TFCorvanexClient::SystemProxy(const std::string& host) { return plat::EnvironmentProxyFor(BuildURL(host)); }

// Cancelling only lowers a flag. The pumps return it to the running network wait, and Connect
// tests it between its steps.
void TFCorvanexClient::bAbbrechenClick() {
  FState.cancelEnabled = false;
  UpdateWindow();
}

// Ends the wait at the proxy question in Connect. As cancelEnabled is still true then, Connect
// takes it as a wish to try again.
void TFCorvanexClient::bRepeatClick() {
  FState.repeatEnabled = false;
  UpdateWindow();
}

// Only stores the fields; Connect reads them once the repeat button has ended its wait.
void TFCorvanexClient::ProxyEdited(bool useProxy, const std::string& host, const std::string& port) {
  FState.useProxy = useProxy;
  FState.proxyHost = host;
  FState.proxyPort = port;
}

void TFCorvanexClient::UpdateWindow() {
  if (FWindow) FWindow->Update();
}

// The state is recorded on any thread, but the window is touched only on the GUI thread. It is
// created the first time it must be visible and kept after that, so hiding is an update with
// visible set to false.
void TFCorvanexClient::ShowWindow(bool visible) {
  FState.visible = visible;
  if (!plat::IsGuiThread()) return;
  IConnectHost* host = ConnectHost();
  if (visible && !FWindow && host) FWindow = host->CreateConnectWindow(*this);
  UpdateWindow();
}

// Lets the GUI thread handle its messages, so that the cancel button works during a wait; other
// threads, or a program without a host, just sleep. False tells the caller to stop.
bool TFCorvanexClient::Pump(std::chrono::milliseconds most) {
  IConnectHost* host = plat::IsGuiThread() ? ConnectHost() : nullptr;
  if (host) {
    host->WaitForMessages(most);
  } else if (most.count() > 0) {
    std::this_thread::sleep_for(most);
  }
  return FState.cancelEnabled;
}

bool TFCorvanexClient::ReplyPump() {
  if (!plat::IsGuiThread()) return FState.cancelEnabled;
  // The strip appears only when the wait has lasted ReplyBusyDelay, counted from the start of
  // Request, so quick replies do not flash it. FOwnBusy records that it was begun here, because
  // EndReplyWait must not end a strip that belongs to someone else.
  if (!FOwnBusy && !BusyStrip() && plat::NetClock::now() - FWaitStart >= ReplyBusyDelay) {
    BeginBusy(ConnectLabel, true);
    FOwnBusy = true;
  }
  // A cancel on the busy strip is turned into the same flag as the button in the connect window.
  if (FState.cancelEnabled && BusyCancelled()) {
    LogInfo("Remote request to " + Host + " cancelled by the reader");
    bAbbrechenClick();
  }
  return FState.cancelEnabled;
}

void TFCorvanexClient::EndReplyWait() {
  if (FOwnBusy) EndBusy();
  FOwnBusy = false;
}

// The registry, where Remember writes, goes before the product's configuration file. On false both
// outputs are untouched.
bool TFCorvanexClient::RememberedMode(bool& http, std::string& proxy) const {
  plat::TRegistry reg;
  if (reg.OpenKeyReadOnly(ModeKey) && reg.ValueExists("HTTP")) {
    http = reg.ReadInteger("HTTP") != 0;
    proxy = reg.ReadString("proxy");
    return true;
  }
  // A preset of the publication, read only.
  TMemIniFile cfg(ProductConfig.empty() ? ProgramDir + ProductConfigFileName : ProductConfig);
  if (!cfg.ValueExists(kMainBookSection, "HTTP")) return false;
  http = cfg.ReadBool(kMainBookSection, "HTTP", false);
  proxy = cfg.ReadString(kMainBookSection, "proxy", "");
  return true;
}

void TFCorvanexClient::Remember(bool http, const std::string& proxy) {
  plat::TRegistry reg;
  if (!reg.OpenKey(ModeKey, true)) return;
  reg.WriteInteger("HTTP", http ? 1 : 0);
  reg.WriteString("proxy", proxy);
}

bool TFCorvanexClient::HttpSend(const std::string& url, const HBArray& bytes, HBArray& reply, std::string* error) {
  plat::THttpRequest http;
  // Set once for the whole call, so a GET that follows a refused POST gets only the time that is
  // left.
  http.deadline = plat::NetClock::now() + ReadTimeout;
  // A negative limit becomes 0; cast directly to size_t it would turn into a huge one.
  http.maxBody = static_cast<size_t>(std::max<int64_t>(MaxReplySize, 0));
  http.pump = [this] { return ReplyPump(); };
  http.progress = [](int64_t received) { UpdateBusy(std::to_string(received), false); };
  http.headers = {{"Accept", "text/html, */*"},
                  {"Connection", "Keep-Alive"},
                  {"Keep-Alive", "timeout=15, max=100"},
                  {"User-Agent", UserAgent}};
  if (!FProxy.empty()) SplitProxy(FProxy, http.proxyHost, http.proxyPort);
  // Every request carries the login, so it goes in a POST body; only a server that does
  // not take POST gets small requests in the URL, as the old servers expect.
  const bool small = static_cast<int64_t>(bytes.size()) < GetLimit;
  plat::THttpResponse response;
  if (!small || FPost != TPostSupport::No) {
    http.method = "POST";
    http.url = url;
    http.body.assign(bytes.begin(), bytes.end());
    if (plat::HttpFetch(http, response, error)) {
      FPost = TPostSupport::Yes;
      reply.assign(response.body.begin(), response.body.end());
      return true;
    }
    // Only these two statuses mean that the method is not accepted. Any other failure, such as a
    // timeout, says nothing about POST and is returned as it is.
    const bool refused = response.status == 405 || response.status == 501;
    // A large request has no GET form to fall back on, and a server that has taken a POST before
    // is not downgraded. Otherwise the refusal is kept in FPost, and later small requests go
    // straight to GET.
    if (!small || !refused || FPost == TPostSupport::Yes) return false;
    FPost = TPostSupport::No;
  }
  http.method = "GET";
  http.url = GetFormURL(url, bytes);
  http.body.clear();
  if (!plat::HttpFetch(http, response, error)) return false;
  reply.assign(response.body.begin(), response.body.end());
  return true;
}

// Sends a heartbeat and accepts only the text "ok", in any letter case. A web page or an error
// value from the server therefore fails the check, although the HTTP transfer itself worked.
bool TFCorvanexClient::ConnectionCheck(const std::string& url) {
  TMemoryStream request;
  WriteTypedString(request, CheckUser + "|" + CheckPassword + "|" + kCheckGroup + "|" + kCheckGroup + "|" +
                                AnsiLowerCase("HeartBeat"));
  HBArray reply;
  std::string error;
  ++FSent;
  if (!HttpSend(url, request.Bytes(), reply, &error)) {
    LogError("Exception in HTTP Post:" + error);
    return false;
  }
  TMemoryStream stream(std::move(reply));
  uint8_t type = 0;
  if (!ReadValueType(&stream, type) || type != vtString) return false;
  return AnsiLowerCase(ReadTypedString(&stream)) == "ok";
}

// Asks the web server for a page instead of sending a heartbeat. Only the success of the fetch
// counts; the content is not looked at.
bool TFCorvanexClient::WebServerProbe(const std::string& url) {
  plat::THttpRequest http;
  http.url = url;
  if (http.url.empty() || http.url.back() != '/') http.url += '/';
  http.url += "index.html";
  http.deadline = plat::NetClock::now() + ReadTimeout;
  http.maxBody = static_cast<size_t>(std::max<int64_t>(MaxReplySize, 0));
  http.pump = [this] { return ReplyPump(); };
  http.headers = {{"Accept", "text/html, */*"}, {"User-Agent", UserAgent}};
  if (!FProxy.empty()) SplitProxy(FProxy, http.proxyHost, http.proxyPort);
  plat::THttpResponse response;
  std::string error;
  if (plat::HttpFetch(http, response, &error)) return true;
  LogError("Exception in HTTP Post:" + error);
  return false;
}

// Finds a route to the server and returns whether a request may be sent. Without a probe, an
// attempt tries TCP when neither HTTP nor a proxy is set, then HTTP with a heartbeat.
bool TFCorvanexClient::Connect() {
  if (!FState.cancelEnabled) return false;
  bool probe = false;
  if (FTcp.Connected() || HTTPMode) {
    // An existing route is good enough, except for a server program without an accepted reply:
    // there the web server is probed first, and TCP is left out.
    if (!ServerProgram || LoggedIn) return true;
    probe = true;
  }

  std::string proxy;
  bool rememberedHttp = false;
  std::string rememberedProxy;
  if (RememberedMode(rememberedHttp, rememberedProxy)) {
    HTTPMode = rememberedHttp;
    proxy = rememberedProxy;
  }
  ShowWindow(false);
  FState.cancelEnabled = true;

  bool checked = false;
  bool cancelled = false;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    const std::string retry = std::to_string(attempt) + ConnectRetrySuffix;
    if (!probe && !HTTPMode && proxy.empty() && !FTcp.Connected()) {
      ShowWindow(false);
      if (attempt >= 2) {
        FState.retryText = retry;
        ShowWindow(true);
      }
      LogInfo("try TCP Connection to:" + Host + ":" + std::to_string(Port));
      std::string reason;
      // A wait of zero handles pending messages without slowing the connection attempt.
      const plat::TNetPump pump = [this] { return Pump(std::chrono::milliseconds(0)); };
      const bool connected = FTcp.Connect(Host, Port, plat::NetClock::now() + AttemptTime, pump, &reason);
      if (connected) {
        if (OnStatus) OnStatus("Connect TCPClient", true);
        // TCP worked, so HTTP is switched off for later rounds and the stored proxy is emptied.
        Remember(false, "");
        LogInfo("TCP Connection to:" + Host + ":" + std::to_string(Port));
        FState.cancelEnabled = true;
        ShowWindow(false);
        return true;
      }
      if (!FState.cancelEnabled) {
        ShowWindow(false);
        return false;
      }
    }
    if (!FTcp.Connected()) {
      // Only the first attempt asks the system for a proxy. With "px:3128" found and HTTP off,
      // attempt 1 tries TCP and then the proxy, 2 to 4 the proxy alone, 5 HTTP directly, and 6 and
      // 7 TCP and then HTTP directly, since an empty proxy lets TCP in again.
      if (attempt == 1) {
        proxy = SystemProxy(Host);
      } else {
        FState.retryText = retry;
        ShowWindow(true);
      }
      if (!proxy.empty()) {
        // Kept apart from proxy, which is cleared from the fifth attempt on, so that the question
        // below can still offer it.
        FLastProxy = proxy;
        if (attempt >= 5) proxy.clear();
      }
      FProxy = proxy;
      const std::string url = BuildURL(Host);
      LogInfo("try HTTP Connection to:" + url + " via proxy:" + proxy);
      checked = probe ? WebServerProbe(url) : ConnectionCheck(url);
      if (checked) break;
      if (!FState.cancelEnabled) {
        cancelled = true;
        break;
      }
    }
    if (attempt == kAttempts && !plat::IsGuiThread()) break;  // only the GUI thread asks
    if (attempt == kAttempts) {
      // The proxy question.
      size_t colon = FLastProxy.find(':');
      FState.proxyHost = FLastProxy.substr(0, colon);
      // A proxy without a port is shown with "80", the port SplitProxy would use; without any
      // proxy the field stays empty.
      FState.proxyPort = colon == std::string::npos ? (FLastProxy.empty() ? "" : "80") : FLastProxy.substr(colon + 1);
      FState.useProxy = !FState.proxyHost.empty();
      FState.cancelEnabled = true;
      FState.repeatEnabled = true;
      FState.repeatVisible = true;
      FState.proxyVisible = true;
      ShowWindow(true);
      if (!ConnectHost()) bAbbrechenClick();  // nobody to ask
      while (FState.cancelEnabled && FState.repeatEnabled) Pump(PollInterval);
      if (FState.cancelEnabled) {
        proxy = FState.useProxy && !FState.proxyHost.empty() ? FState.proxyHost + ":" + FState.proxyPort : "";
        FLastProxy = proxy;
        // The loop's increment makes this 2, so the new round skips the system proxy lookup of
        // attempt 1, which would overwrite the proxy just entered.
        attempt = 1;
        FState.cancelEnabled = true;
        FState.repeatEnabled = true;
        FState.proxyVisible = false;
        UpdateWindow();
      } else {
        cancelled = true;
      }
      FState.repeatVisible = false;
      FState.repeatEnabled = false;
      UpdateWindow();
      if (cancelled) break;
    }
  }
  if (checked || cancelled) ShowWindow(false);
  if (checked) {
    // Stores the proxy that passed the check, which is empty when the direct way worked.
    Remember(true, proxy);
    FState.cancelEnabled = true;
    HTTPMode = true;
    return true;
  }
  ShowWindow(false);
  // A failed probe does not stop the request: true lets it be tried all the same. Without a probe
  // this is false and the round has failed.
  return probe;
}

// Sends one frame and reads one frame, both a length of four bytes followed by the data, under a
// single deadline. gotReply is true only when a complete reply with content has arrived; the
// return value alone does not say so.
bool TFCorvanexClient::RequestTcp(const HBArray& request, HBArray& reply, bool& gotReply) {
  gotReply = false;
  const auto deadline = plat::NetClock::now() + ReadTimeout;
  std::string reason;
  uint8_t frame[4];
  const auto n = static_cast<uint32_t>(request.size());
  // Lowest byte first: a request of 300 bytes is announced as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<uint8_t>(n >> (8 * i));
  uint8_t length[4];
  // A cancelled or late reply would come in the middle of the next frame: the connection
  // goes with the request.
  const plat::TNetPump pump = [this] { return ReplyPump(); };
  if (!FTcp.SendAll(frame, 4, deadline, &reason, &pump) ||
      !FTcp.SendAll(request.data(), request.size(), deadline, &reason, &pump) ||
      !FTcp.ReceiveExact(length, 4, deadline, &reason, &pump)) {
    LogError("Remote request to " + Host + ":" + std::to_string(Port) + " failed: " + reason);
    FTcp.Close();
    return false;
  }
  const auto replyLength =
      static_cast<int32_t>(static_cast<uint32_t>(length[0]) | static_cast<uint32_t>(length[1]) << 8 |
                           static_cast<uint32_t>(length[2]) << 16 | static_cast<uint32_t>(length[3]) << 24);
  // An empty frame is complete, so the connection stays usable, but gotReply stays false and
  // Request returns null.
  if (replyLength == 0) return true;
  // Lengths from 0x80000000 up turn negative in the signed cast and are refused here too, before
  // any memory is reserved.
  if (replyLength < 0 || replyLength > MaxReplySize) {
    // The frame cannot be skipped safely, so the connection goes.
    LogError("Remote reply of " + std::to_string(replyLength) + " bytes refused from " + Host);
    FTcp.Close();
    return false;
  }
  reply.resize(static_cast<size_t>(replyLength));
  // In pieces, so that the busy strip shows the bytes as they come.
  constexpr size_t kPiece = 64 * 1024;
  for (size_t have = 0; have < reply.size();) {
    const size_t piece = std::min(kPiece, reply.size() - have);
    if (!FTcp.ReceiveExact(reply.data() + have, piece, deadline, &reason, &pump)) {
      LogError("Remote reply from " + Host + ":" + std::to_string(Port) + " incomplete: " + reason);
      // The part already received is dropped so that it cannot pass for a reply.
      reply.clear();
      FTcp.Close();
      return false;
    }
    have += piece;
    UpdateBusy(std::to_string(have), false);
  }
  LogDebug(std::to_string(reply.size()) + " Bytes received, should be " + std::to_string(replyLength) + " Bytes");
  gotReply = true;
  return true;
}

// Drops the oldest entries until the new one fits: with a limit of 100, entries of 40 and 50 and a
// new one of 30, the 40 goes and 80 are held. FCacheBytes must change together with FCache, as it
// is the sum of all request and reply sizes in it.
void TFCorvanexClient::AddToCache(const HBArray& request, const HBArray& reply) {
  while (!FCache.empty() && FCacheBytes + static_cast<int64_t>(request.size() + reply.size()) > CacheLimit) {
    FCacheBytes -= static_cast<int64_t>(FCache.front().request.size() + FCache.front().reply.size());
    FCache.pop_front();
  }
  // An entry bigger than the whole cache would only push everything else out.
  if (static_cast<int64_t>(request.size() + reply.size()) > CacheLimit) return;
  FCache.push_back({request, reply});
  FCacheBytes += static_cast<int64_t>(request.size() + reply.size());
}

std::unique_ptr<TMemoryStream> TFCorvanexClient::Request(const TMemoryStream& request) {
  // A wait on the GUI thread handles messages, and one of them may start another request. That
  // thread already holds FLock, so locking again would hang; requests from other threads simply
  // wait for their turn.
  if (FOwner.load() == std::this_thread::get_id()) {
    LogError("Remote request refused: another request to " + Host + " is still waiting");
    return nullptr;
  }
  std::lock_guard guard(FLock);
  FOwner = std::this_thread::get_id();
  // Declared after the guard and so destroyed before it: the owner is cleared while the lock is
  // still held, and cannot wipe out the next thread's entry.
  struct TReset {
    std::atomic<std::thread::id>& owner;
    ~TReset() { owner = std::thread::id(); }
  } reset{FOwner};

  const HBArray& bytes = request.Bytes();
  for (const TCacheEntry& entry : FCache) {
    // The whole request is compared, login header included, so a reply is reused only for the same
    // user, command and arguments.
    if (entry.request != bytes) continue;
    LogDebug("Read " + std::to_string(entry.reply.size()) + " Bytes from Cache");
    return std::make_unique<TMemoryStream>(entry.reply);
  }

  HBArray reply;
  bool got = false;
  bool roundFailed = false;
  FWaitStart = plat::NetClock::now();
  // Closes the busy strip on each way out from here on.
  struct TEndWait {
    TFCorvanexClient& client;
    ~TEndWait() { client.EndReplyWait(); }
  } endWait{*this};
  UpdateBusy("", false);  // the transfer begins
  // When Exchange is set it replaces the network completely, and Connect is not called.
  if (Exchange) {
    ++FSent;
    got = Exchange(bytes, reply);
  } else if (!HTTPMode) {
    // One round of attempts a request: a failed round is not run again for HTTP.
    if (!FTcp.Connected() && !Connect()) roundFailed = true;
    // Connect may have settled on HTTP, so the mode is tested again; the HTTP branch below then
    // sends the request.
    if (!HTTPMode && FTcp.Connected()) {
      ++FSent;
      RequestTcp(bytes, reply, got);
    }
  }
  if (!Exchange && !roundFailed && HTTPMode && Connect()) {
    std::string error;
    ++FSent;
    if (HttpSend(BuildURL(Host), bytes, reply, &error)) {
      got = true;
      LogDebug("Receiving via HTTP " + std::to_string(reply.size()) + " Bytes");
    } else {
      LogError("Exception in HTTP Post:" + error);
    }
  }
  if (got && Exchange) UpdateBusy(std::to_string(reply.size()), false);
  UpdateBusy("", false);  // and ends
  if (!got || reply.empty()) return nullptr;

  // A plain reply passes as it came, without a copy.
  try {
    // Unpacking comes before the look at the first byte, which is the value type only in a plain
    // reply. MaxReplySize is passed on as the limit for the unpacked size.
    if (IsCompressedPayload(reply))
      reply = std::move(DecompressReply(TMemoryStream(std::move(reply)),
                                        static_cast<size_t>(std::max<int64_t>(MaxReplySize, 0)))
                            ->Bytes());
  } catch (const EDecompressError& e) {
    LogError(std::string("Remote reply from ") + Host + " cannot be unpacked: " + InflateResultText(e.Result()));
    return nullptr;
  }
  if (reply.empty()) return nullptr;
  // Any reply with content counts as a login, other errors included. Only an error text with
  // "login fail" takes it back, and a server program is then probed again by the next Connect.
  LoggedIn = true;
  if (reply[0] == vtError) {
    TMemoryStream stream(reply);
    stream.Seek(1);
    const std::string text = ReadTypedString(&stream);
    if (AnsiLowerCase(text).find("login fail") != std::string::npos) LoggedIn = false;
    // A failure may pass; the next identical request asks again.
    return std::make_unique<TMemoryStream>(std::move(reply));
  }
  // The cache gets the unpacked reply, so a hit needs no second unpacking.
  AddToCache(bytes, reply);
  return std::make_unique<TMemoryStream>(std::move(reply));
}
