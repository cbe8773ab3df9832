/*
 * Speaks plain HTTP/1.0 over its own TCP connections and works out which proxy applies to an
 * address. HttpFetch parses the address and loops over FetchOnce, which opens a new connection for
 * each exchange, sends head and body, gathers the answer up to the blank line, has
 * ParseHttpAnswerHead read it and then takes the body. The sockets are non-blocking, and waiting
 * on them goes through TTcpConnection::WaitFor, where the request's single deadline or its pump
 * can end it. The proxy functions stand apart: FetchOnce uses just the proxy named in the request.
 */
#include "platform/netclient.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/text.h"

namespace plat {

namespace {

// Bounds what FetchOnce gathers while the blank line has not come; without it a server that never
// ends its head could fill memory until the deadline.
constexpr size_t kMaxHeaderBytes = 64 * 1024;

std::string TrimAscii(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// How long one poll may wait: the time left, but at most NetSlice, so that the pump gets its turn
// in between. Less than a whole millisecond rounds down to 0, which WaitFor takes as timed out.
int RemainingMs(NetClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - NetClock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<int64_t>(left, NetSlice.count()));
}

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Five digits at most keep value far from overflow: "70000" passes the length check and fails the
// range check, while "080" gives 80. port is written on success alone.
bool ParsePort(const std::string& text, int32_t& port) {
  if (text.empty() || text.size() > 5) return false;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  port = value;
  return true;
}

}  // namespace

TTcpConnection::~TTcpConnection() { Close(); }

void TTcpConnection::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the connection as closed, so a second Close, the destructor's included, does nothing,
  // and SendAll and ReceiveSome answer "not connected".
  fd_ = -1;
}

// Polls in slices until the events come, the deadline passes or the pump returns false, which
// cancels. The pump runs only after a slice in which nothing became ready.
bool TTcpConnection::WaitFor(short events, NetClock::time_point deadline, const TNetPump* pump, std::string* error) {
  for (;;) {
    int slice = RemainingMs(deadline);
    if (slice <= 0) {
      SetError(error, "timed out");
      return false;
    }
    pollfd pfd{fd_, events, 0};
    int ready = ::poll(&pfd, 1, slice);
    if (ready < 0) {
      if (errno == EINTR) continue;
      SetError(error, std::strerror(errno));
      return false;
    }
    // True for an error or hang-up as well; the caller's next send, recv or SO_ERROR query finds
    // out which.
    if (ready > 0) return true;
    if (pump && *pump && !(*pump)()) {
      SetError(error, "cancelled");
      return false;
    }
  }
}

// Tries the resolved addresses in the resolver's order until one connects. They share one
// deadline, and *error gets the reason of the last attempt.
bool TTcpConnection::Connect(const std::string& host, int32_t port, NetClock::time_point deadline, const TNetPump& pump,
                             std::string* error) {
  Close();
  if (host.empty() || port < 1 || port > 65535) {
    SetError(error, "bad address");
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found); rc != 0 || !found) {
    SetError(error, std::string("cannot resolve ") + host + ": " + gai_strerror(rc));
    return false;
  }
  std::string last = "no address";
  for (addrinfo* ai = found; ai; ai = ai->ai_next) {
    fd_ = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (fd_ < 0) {
      last = std::strerror(errno);
      continue;
    }
    int rc = ::connect(fd_, ai->ai_addr, ai->ai_addrlen);
    // On a non-blocking socket EINPROGRESS means that the connect goes on in the background; with
    // another error this address is done with.
    if (rc != 0 && errno != EINPROGRESS) {
      last = std::strerror(errno);
      Close();
      continue;
    }
    if (rc != 0) {
      if (!WaitFor(POLLOUT, deadline, &pump, &last)) {
        Close();
        // Running out of time or being cancelled concerns the whole call, so the remaining
        // addresses are not tried. The texts are those WaitFor writes: changing them there without
        // changing them here would make the loop go on.
        if (last == "cancelled" || last == "timed out") break;
        continue;
      }
      // Writability says only that the attempt has ended. SO_ERROR tells how, for instance with
      // ECONNREFUSED, and is 0 when the connection stands.
      int soError = 0;
      socklen_t len = sizeof soError;
      ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len);
      if (soError != 0) {
        last = std::strerror(soError);
        Close();
        continue;
      }
    }
    // FetchOnce sends head and body in two writes; without TCP_NODELAY the second could be held
    // back until the first is acknowledged.
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::freeaddrinfo(found);
    return true;
  }
  ::freeaddrinfo(found);
  SetError(error, last);
  return false;
}

// Loops because the kernel may take only part of the bytes at a time. A size of 0 succeeds without
// touching the socket, which FetchOnce relies on for requests without a body.
bool TTcpConnection::SendAll(const void* data, size_t size, NetClock::time_point deadline, std::string* error,
                             const TNetPump* pump) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  while (size > 0) {
    if (fd_ < 0) {
      SetError(error, "not connected");
      return false;
    }
    ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
    if (sent > 0) {
      bytes += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(POLLOUT, deadline, pump, error)) return false;
      continue;
    }
    SetError(error, sent < 0 ? std::strerror(errno) : "connection closed");
    return false;
  }
  return true;
}

// Receives first and waits only when nothing is there, so bytes that have already arrived are
// delivered even after the deadline. A result of 0 is the peer's orderly end and leaves *error
// alone.
int64_t TTcpConnection::ReceiveSome(void* data, size_t size, NetClock::time_point deadline, std::string* error,
                                    const TNetPump* pump) {
  for (;;) {
    if (fd_ < 0) {
      SetError(error, "not connected");
      return -1;
    }
    ssize_t got = ::recv(fd_, data, size, 0);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!WaitFor(POLLIN, deadline, pump, error)) return -1;
      continue;
    }
    SetError(error, std::strerror(errno));
    return -1;
  }
}

// Unlike in ReceiveSome, the peer's end before size bytes is a failure here. The buffer then holds
// whatever came until then.
bool TTcpConnection::ReceiveExact(void* data, size_t size, NetClock::time_point deadline, std::string* error,
                                  const TNetPump* pump) {
  auto* bytes = static_cast<uint8_t*>(data);
  while (size > 0) {
    int64_t got = ReceiveSome(bytes, size, deadline, error, pump);
    if (got < 0) return false;
    if (got == 0) {
      SetError(error, "connection closed by the server");
      return false;
    }
    bytes += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool ParseHttpUrl(const std::string& url, THttpUrl& out) {
  const std::string lower = LowerCase(url.substr(0, 7));
  if (lower != "http://") return false;
  std::string rest = url.substr(7);
  size_t slash = rest.find('/');
  std::string authority = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  if (authority.find('@') != std::string::npos) return false;
  out.port = 80;
  size_t colon = authority.rfind(':');
  // The brackets keep the address's own colons apart from the port's. In "[::1]:8080" close is 4,
  // so the host is "::1" and the port's digits start at index 6.
  if (!authority.empty() && authority.front() == '[') {  // [v6]:port
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    out.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':' || !ParsePort(authority.substr(close + 2), out.port)) return false;
    }
  } else if (colon != std::string::npos) {
    out.host = authority.substr(0, colon);
    if (!ParsePort(authority.substr(colon + 1), out.port)) return false;
  } else {
    out.host = authority;
  }
  if (out.host.empty()) return false;
  for (char c : out.host)
    if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '?' || c == '#') return false;
  // In the request line a space would end the path early and a line break would end the line.
  for (char c : out.path)
    if (c == '\r' || c == '\n' || c == ' ') return false;
  return true;
}

bool ParseHttpAnswerHead(const std::string& head, THttpAnswerHead& out, std::string* error) {
  out = {};
  size_t lineEnd = head.find("\r\n");
  const std::string statusLine = head.substr(0, lineEnd);
  // The status is read at fixed places: in "HTTP/1.1 200" the version fills indexes 0 to 7, the
  // space is at 8 and the digits are at 9 to 11, hence at least 12 characters.
  if (statusLine.rfind("HTTP/", 0) != 0 || statusLine.size() < 12 || statusLine[8] != ' ') {
    SetError(error, "malformed answer");
    return false;
  }
  for (size_t i = 9; i < 12; ++i) {
    if (statusLine[i] < '0' || statusLine[i] > '9') {
      SetError(error, "malformed answer");
      return false;
    }
  }
  out.status = (statusLine[9] - '0') * 100 + (statusLine[10] - '0') * 10 + (statusLine[11] - '0');
  size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
  while (pos < head.size()) {
    size_t next = head.find("\r\n", pos);
    if (next == std::string::npos) next = head.size();
    const std::string line = head.substr(pos, next - pos);
    pos = next + 2;
    size_t colon = line.find(':');
    // A line without a colon is skipped rather than failing the answer. When a header comes twice,
    // the later one wins.
    if (colon == std::string::npos) continue;
    const std::string name = LowerCase(TrimAscii(line.substr(0, colon)));
    const std::string value = TrimAscii(line.substr(colon + 1));
    if (name == "content-length") {
      // Digits alone, so a sign is refused, and at most 18 of them, which always fit into 64
      // signed bits.
      if (value.empty() || value.size() > 18 || value.find_first_not_of("0123456789") != std::string::npos) {
        SetError(error, "malformed content length");
        return false;
      }
      out.contentLength = std::strtoll(value.c_str(), nullptr, 10);
    } else if (name == "transfer-encoding") {
      // Every coding but "identity" counts as chunked, "gzip" too, so FetchOnce refuses what it
      // has no decoder for.
      out.chunked = LowerCase(value) != "identity";
    } else if (name == "location") {
      out.location = value;
    }
  }
  return true;
}

namespace {

// A line break in a name or value would end the header and start another. FetchOnce drops such a
// header and sends the request without it.
bool HeaderSafe(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// One exchange without redirects. location receives a Location header of a redirect.
bool FetchOnce(const THttpRequest& request, const THttpUrl& target, THttpResponse& response, std::string& location,
               std::string* error) {
  TTcpConnection connection;
  const bool viaProxy = !request.proxyHost.empty();
  const std::string connectHost = viaProxy ? request.proxyHost : target.host;
  const int32_t connectPort = viaProxy ? request.proxyPort : target.port;
  std::string reason;
  if (!connection.Connect(connectHost, connectPort, request.deadline, request.pump, &reason)) {
    SetError(error, "cannot connect to " + connectHost + ":" + std::to_string(connectPort) + ": " + reason);
    return false;
  }
  const std::string hostHeader = target.port == 80 ? target.host : target.host + ":" + std::to_string(target.port);
  std::string head = request.method + " ";
  head += viaProxy ? "http://" + hostHeader + target.path : target.path;
  // With version 1.0 a server should not answer in chunks, and the end of the connection may mark
  // the end of a body sent without a length.
  head += " HTTP/1.0\r\nHost: " + hostHeader + "\r\n";
  for (const auto& [name, value] : request.headers) {
    if (!HeaderSafe(name) || !HeaderSafe(value)) continue;
    head += name + ": " + value + "\r\n";
  }
  if (request.method == "POST") {
    head += "Content-Type: application/octet-stream\r\nContent-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  head += "\r\n";
  if (!connection.SendAll(head.data(), head.size(), request.deadline, &reason, &request.pump) ||
      !connection.SendAll(request.body.data(), request.body.size(), request.deadline, &reason, &request.pump)) {
    SetError(error, "sending failed: " + reason);
    return false;
  }

  // Head of the answer, up to the blank line.
  std::string answer;
  size_t headEnd = std::string::npos;
  char buffer[16384];
  while (headEnd == std::string::npos) {
    int64_t got = connection.ReceiveSome(buffer, sizeof buffer, request.deadline, &reason, &request.pump);
    if (got < 0) {
      SetError(error, "receiving failed: " + reason);
      return false;
    }
    if (got == 0) {
      SetError(error, "connection closed before the answer's head ended");
      return false;
    }
    answer.append(buffer, static_cast<size_t>(got));
    // Searched from the start each time, as the four bytes may be split between two receives.
    headEnd = answer.find("\r\n\r\n");
    if (headEnd == std::string::npos && answer.size() > kMaxHeaderBytes) {
      SetError(error, "answer head too long");
      return false;
    }
  }
  // The receive that ended the head may have brought the first bytes of the body. They are taken
  // out before answer is cut down to the head.
  std::string body = answer.substr(headEnd + 4);
  answer.resize(headEnd);

  THttpAnswerHead parsed;
  if (!ParseHttpAnswerHead(answer, parsed, error)) return false;
  response.status = parsed.status;
  location = parsed.location;
  const int64_t contentLength = parsed.contentLength;
  const bool chunked = parsed.chunked;
  // Nothing here takes chunks apart, and reading on would put their size lines into the body.
  if (chunked) {
    SetError(error, "chunked answers are not expected for HTTP/1.0");
    return false;
  }
  // Checked before the resize below, so an announced length over the limit reserves no memory.
  if (contentLength >= 0 && static_cast<uint64_t>(contentLength) > request.maxBody) {
    SetError(error, "answer of " + std::to_string(contentLength) + " bytes is over the limit");
    return false;
  }
  if (contentLength >= 0) {
    if (body.size() > static_cast<size_t>(contentLength)) body.resize(static_cast<size_t>(contentLength));
    size_t have = body.size();
    // The body gets its full size at once and have counts the bytes really there. With a length of
    // 1000 and 300 bytes come with the head, receiving goes on at offset 300 for up to 700.
    body.resize(static_cast<size_t>(contentLength));
    if (request.progress && have > 0) request.progress(static_cast<int64_t>(have));
    while (have < body.size()) {
      const int64_t got =
          connection.ReceiveSome(body.data() + have, body.size() - have, request.deadline, &reason, &request.pump);
      // The end of the connection is a failure here, since the announced length tells that bytes
      // are missing.
      if (got <= 0) {
        SetError(error, "answer incomplete: " + (got == 0 ? std::string("connection closed by the server") : reason));
        return false;
      }
      have += static_cast<size_t>(got);
      if (request.progress) request.progress(static_cast<int64_t>(have));
    }
  } else {
    // Without a length the body runs to the end of the connection.
    for (;;) {
      // Checked before each receive, so the bytes that came with the head count as well. A body of
      // exactly maxBody passes; a longer one can outgrow the limit by at most one buffer before it
      // is refused.
      if (body.size() > request.maxBody) {
        SetError(error, "answer over the limit");
        return false;
      }
      int64_t got = connection.ReceiveSome(buffer, sizeof buffer, request.deadline, &reason, &request.pump);
      if (got < 0) {
        SetError(error, "receiving failed: " + reason);
        return false;
      }
      if (got == 0) break;
      body.append(buffer, static_cast<size_t>(got));
      if (request.progress) request.progress(static_cast<int64_t>(body.size()));
    }
  }
  // Handed over only when complete, whereas response.status is already set when the body fails.
  response.body = std::move(body);
  return true;
}

}  // namespace

// Follows redirects within one server until an answer comes that is none. A status outside 200 to
// 299 gives false, but response then still holds that answer's status and body.
bool HttpFetch(const THttpRequest& request, THttpResponse& response, std::string* error) {
  response = {};
  THttpUrl target;
  if (!ParseHttpUrl(request.url, target)) {
    SetError(error, "not an http address");
    return false;
  }
  // A copy, because a 303 changes the method and body for the exchanges after it.
  THttpRequest current = request;
  for (int redirects = 0;; ++redirects) {
    std::string location;
    if (!FetchOnce(current, target, response, location, error)) return false;
    const int status = response.status;
    if (status >= 200 && status <= 299) return true;
    const bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
    if (!redirect || location.empty()) {
      SetError(error, "HTTP status " + std::to_string(status));
      return false;
    }
    // With maxRedirects 3, three are followed and the fourth fails; with 0 the first one does.
    if (redirects >= current.maxRedirects) {
      SetError(error, "too many redirects");
      return false;
    }
    THttpUrl next;
    // A path alone stays on the same host and port. Anything else must be a full http address, so
    // a relative "b.html" fails, and so does a move to https.
    if (location.front() == '/') {
      next = target;
      next.path = location;
    } else if (!ParseHttpUrl(location, next)) {
      SetError(error, "redirect to an unsupported address");
      return false;
    }
    // The caller's headers and body are sent again with each exchange, so they stay with the
    // server the caller named.
    if (LowerCase(next.host) != LowerCase(target.host) || next.port != target.port) {
      SetError(error, "redirect to another server refused");
      return false;
    }
    // ParseHttpUrl has checked a full address already, but a path taken straight from the Location
    // header has not passed it.
    for (char c : next.path)
      if (c == '\r' || c == '\n' || c == ' ') {
        SetError(error, "malformed redirect");
        return false;
      }
    target = next;
    // 303 asks for the result to be fetched with GET. The other redirects, 301 and 302 included,
    // repeat the method and body.
    if (status == 303) {
      current.method = "GET";
      current.body.clear();
    }
  }
}

namespace {

// The first name with a value wins; a variable that is set but empty counts as not set.
std::string FirstEnvironment(std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (const char* value = std::getenv(name); value && *value) return value;
  return {};
}

std::vector<std::string> CommaList(const std::string& text) {
  std::vector<std::string> entries;
  size_t start = 0;
  // With <= a last empty entry is kept: "a," gives "a" and "", and an empty text gives one empty
  // entry. ProxyExceptionCovers skips those.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    entries.push_back(TrimAscii(text.substr(start, comma - start)));
    start = comma + 1;
  }
  return entries;
}

// "http://user@proxy:3128/" gives "proxy:3128".
std::string ProxyServerOf(std::string proxy) {
  // The scheme goes first, as otherwise the cut at '/' below would hit its slashes. The last '@'
  // is taken because a password may hold one itself.
  if (size_t scheme = proxy.find("://"); scheme != std::string::npos) proxy = proxy.substr(scheme + 3);
  if (size_t at = proxy.rfind('@'); at != std::string::npos) proxy = proxy.substr(at + 1);
  return proxy.substr(0, proxy.find('/'));
}

// A dotted IPv4 address as a number; false for anything else.
bool Ipv4(const std::string& text, uint32_t& value) {
  value = 0;
  int parts = 0;
  size_t at = 0;
  while (parts < 4) {
    size_t end = at;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    // At most three digits, so stoi cannot overflow. An empty part, as in "10..0.1", fails here
    // too.
    if (end == at || end - at > 3) return false;
    const int part = std::stoi(text.substr(at, end - at));
    if (part > 255) return false;
    value = (value << 8) | static_cast<uint32_t>(part);
    ++parts;
    if (parts < 4 && (end >= text.size() || text[end] != '.')) return false;
    at = end + 1;
    if (parts == 4 && end != text.size()) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> ParseGSettingsStrings(const std::string& printed) {
  std::vector<std::string> strings;
  bool quoted = false;
  std::string current;
  for (size_t i = 0; i < printed.size(); ++i) {
    const char c = printed[i];
    if (!quoted) {
      if (c == '\'') {
        quoted = true;
        current.clear();
      }
      continue;
    }
    // A backslash makes the next character part of the string, so an escaped quote does not end
    // it.
    if (c == '\\' && i + 1 < printed.size()) {
      current += printed[++i];
    } else if (c == '\'') {
      strings.push_back(current);
      quoted = false;
    } else {
      current += c;
    }
  }
  // A number is printed without quotes, as DesktopWebProxy gets the port: 8080 becomes one string.
  // An empty list gives none, also in its typed form "@as []", and neither does a string whose
  // quote never closes.
  if (strings.empty() && !quoted) {
    std::string bare = TrimAscii(printed);
    if (!bare.empty() && bare != "[]" && bare != "@as []") strings.push_back(bare);
  }
  return strings;
}

std::string UrlHostOf(const std::string& url) {
  std::string host = url;
  if (size_t scheme = host.find("://"); scheme != std::string::npos) host = host.substr(scheme + 3);
  // Cut before the '@' is looked for, so that one in the path or query is not taken for the end of
  // a user name.
  host = host.substr(0, host.find_first_of("/?#"));
  if (size_t at = host.rfind('@'); at != std::string::npos) host = host.substr(at + 1);
  if (!host.empty() && host.front() == '[') {
    // Without a closing bracket find gives npos, and the rest of the text is taken.
    host = host.substr(1, host.find(']') - 1);
  } else if (size_t colon = host.rfind(':'); colon != std::string::npos) {
    host = host.substr(0, colon);
  }
  return LowerCase(host);
}

// Tells whether a host is to be reached without the proxy. An entry is "*", a name, a name with a
// leading dot, or an IPv4 network with its bits; names are compared without regard to case, and a
// port in an entry is ignored.
bool ProxyExceptionCovers(const std::vector<std::string>& exceptions, const std::string& givenHost) {
  const std::string host = LowerCase(givenHost);
  for (const std::string& given : exceptions) {
    std::string entry = LowerCase(TrimAscii(given));
    if (entry.empty()) continue;
    if (entry == "*") return true;
    if (entry.front() == '[') {
      entry = entry.substr(1, entry.find(']') - 1);
    } else if (size_t colon = entry.rfind(':'); colon != std::string::npos && entry.find(':') == colon) {
      entry = entry.substr(0, colon);
    }
    if (const size_t slash = entry.find('/'); slash != std::string::npos) {
      // An IPv4 network: the host's address in it.
      uint32_t network = 0, address = 0;
      const std::string bits = entry.substr(slash + 1);
      // Names are not resolved, so a network entry covers only a host given as an IPv4 address. A
      // malformed entry is passed over and the next one tried.
      if (!Ipv4(entry.substr(0, slash), network) || !Ipv4(host, address) || bits.empty() || bits.size() > 2 ||
          !std::all_of(bits.begin(), bits.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        continue;
      const int n = std::stoi(bits);
      if (n > 32) continue;
      const uint32_t mask = n == 0 ? 0 : ~uint32_t{0} << (32 - n);
      if ((network & mask) == (address & mask)) return true;
      continue;
    }
    // With its dot gone, ".example.org" covers example.org itself as well as the names below it.
    if (entry.front() == '.') entry = entry.substr(1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

// Gives the proxy as host and port, or an empty string when none is set or no_proxy covers the
// address's host. The scheme chooses the variable, and the lower-case name is asked first.
std::string EnvironmentProxyFor(const std::string& url) {
  const bool https = LowerCase(url).rfind("https://", 0) == 0;
  const std::string proxy =
      https ? FirstEnvironment({"https_proxy", "HTTPS_PROXY"}) : FirstEnvironment({"http_proxy", "HTTP_PROXY"});
  if (proxy.empty()) return {};
  if (ProxyExceptionCovers(CommaList(FirstEnvironment({"no_proxy", "NO_PROXY"})), UrlHostOf(url))) return {};
  return ProxyServerOf(proxy);
}

// Unlike EnvironmentProxyFor it knows no address, so the exceptions are returned with the server
// and not applied.
TWebProxy EnvironmentWebProxy() {
  TWebProxy proxy;
  proxy.Server = ProxyServerOf(FirstEnvironment({"http_proxy", "HTTP_PROXY"}));
  if (!proxy.Server.empty()) proxy.Exceptions = CommaList(FirstEnvironment({"no_proxy", "NO_PROXY"}));
  return proxy;
}

TWebProxy DesktopWebProxy() {
  TWebProxy proxy;
  // Outside a desktop session there are no desktop settings to ask.
  if (FirstEnvironment({"XDG_CURRENT_DESKTOP"}).empty()) return proxy;
  const std::string gsettings = FindProgramOnPath("gsettings");
  if (gsettings.empty()) return proxy;
  // A run that fails or does not finish gives an empty list, the same as a setting without a
  // value, so each use below checks for empty before front().
  auto read = [&](const char* schema, const char* key) {
    std::string output;
    const ProgramRun run = RunProgramOutput(gsettings, {"get", schema, key}, 2000, 64 * 1024, output);
    return run.finished && run.exitCode == 0 ? ParseGSettingsStrings(output) : std::vector<std::string>();
  };
  const std::vector<std::string> mode = read("org.gnome.system.proxy", "mode");
  // Host and port count only in the mode "manual"; any other mode gives an empty proxy, even when
  // a host is stored.
  if (mode.empty() || mode.front() != "manual") return proxy;
  const std::vector<std::string> host = read("org.gnome.system.proxy.http", "host");
  if (host.empty() || host.front().empty()) return proxy;
  const std::vector<std::string> port = read("org.gnome.system.proxy.http", "port");
  // A port of 0 or none at all leaves the host alone: "proxy" and "3128" give "proxy:3128",
  // "proxy" and "0" give "proxy".
  proxy.Server = host.front() + (port.empty() || port.front() == "0" ? std::string() : ":" + port.front());
  proxy.Exceptions = read("org.gnome.system.proxy", "ignore-hosts");
  return proxy;
}

}  // namespace plat
