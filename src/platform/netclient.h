#pragma once
// Client side of TCP connections and HTTP/1.0 requests, in place of the socket components
// the remote books were designed on. Every wait has a deadline; waits are cut into short
// slices so that the caller can keep its message loop running and give up early.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace plat {

using NetClock = std::chrono::steady_clock;
// Called between the slices of a wait; false abandons it.
using TNetPump = std::function<bool()>;
inline constexpr std::chrono::milliseconds NetSlice{100};

class TTcpConnection {
 public:
  TTcpConnection() = default;
  ~TTcpConnection();
  TTcpConnection(const TTcpConnection&) = delete;
  TTcpConnection& operator=(const TTcpConnection&) = delete;

  // Resolves the host and connects before the deadline. The pump runs between slices.
  bool Connect(const std::string& host, int32_t port, NetClock::time_point deadline, const TNetPump& pump,
               std::string* error);
  bool Connected() const { return fd_ >= 0; }
  void Close();
  // The pump, when given, runs between the slices of the waits; false abandons them.
  bool SendAll(const void* data, size_t size, NetClock::time_point deadline, std::string* error,
               const TNetPump* pump = nullptr);
  // Exactly size bytes before the deadline; false on a timeout, an error or the peer's end.
  bool ReceiveExact(void* data, size_t size, NetClock::time_point deadline, std::string* error,
                    const TNetPump* pump = nullptr);
  // Up to size bytes: their number, 0 at the peer's end, -1 on a timeout or an error.
  int64_t ReceiveSome(void* data, size_t size, NetClock::time_point deadline, std::string* error,
                      const TNetPump* pump = nullptr);

 private:
  bool WaitFor(short events, NetClock::time_point deadline, const TNetPump* pump, std::string* error);
  int fd_ = -1;
};

struct THttpUrl {
  std::string host;
  int32_t port = 80;
  std::string path = "/";  // with the query
};
// "http://host[:port][/path]"; false for other schemes and malformed addresses.
bool ParseHttpUrl(const std::string& url, THttpUrl& out);

struct THttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;
  std::string proxyHost;  // empty: straight to the server
  int32_t proxyPort = 80;
  std::vector<std::pair<std::string, std::string>> headers;
  NetClock::time_point deadline = NetClock::now() + std::chrono::seconds(30);
  size_t maxBody = size_t{64} << 20;
  // Redirects are followed only to the same host and port, so that a request's content
  // never goes to a server it was not meant for.
  int maxRedirects = 5;
  // Runs between the slices of every wait; false abandons the request ("cancelled").
  TNetPump pump;
  // Told the number of body bytes received so far, as they arrive.
  std::function<void(int64_t received)> progress;
};

struct THttpResponse {
  int status = 0;
  std::string body;
};

// The head of an HTTP answer, without its closing blank line.
struct THttpAnswerHead {
  int status = 0;
  int64_t contentLength = -1;  // -1: none given
  bool chunked = false;
  std::string location;
};
bool ParseHttpAnswerHead(const std::string& head, THttpAnswerHead& out, std::string* error);

// False with a reason for connection failures, timeouts, malformed answers, bodies over
// the cap and statuses outside 200-299. The reason never holds the request's path or body.
bool HttpFetch(const THttpRequest& request, THttpResponse& response, std::string* error);

// The proxy the environment names for a URL, as "host:port" (http_proxy or HTTP_PROXY for
// http, https_proxy or HTTPS_PROXY for https), or empty when none is set or the host is
// covered by no_proxy (NO_PROXY): a comma-separated list of host names, ".domain" or
// domain suffixes, optional ports, and "*" for every host.
std::string EnvironmentProxyFor(const std::string& url);

// The host of a URL, lower-cased, without user, port and the brackets of an IPv6 address.
std::string UrlHostOf(const std::string& url);
// Whether a proxy's exception list (no_proxy's entries, the desktop's ignored hosts) leaves
// the host out: host names, ".domain" or domain suffixes, optional ports, "*" for every
// host, and IPv4 networks "a.b.c.d/n".
bool ProxyExceptionCovers(const std::vector<std::string>& exceptions, const std::string& host);
// A proxy for web pages: its server ("host:port", empty when none is set) and the hosts
// it leaves out.
struct TWebProxy {
  std::string Server;
  std::vector<std::string> Exceptions;
};
// http_proxy (HTTP_PROXY) with no_proxy (NO_PROXY).
TWebProxy EnvironmentWebProxy();
// The desktop's manual proxy for web pages and its ignored hosts (GNOME's settings, read
// through gsettings); none outside a desktop session, or when the desktop sets none or
// cannot be asked.
TWebProxy DesktopWebProxy();
// The strings of a value as gsettings prints it ('a', ['a', 'b']), or the bare value.
std::vector<std::string> ParseGSettingsStrings(const std::string& printed);

}  // namespace plat
