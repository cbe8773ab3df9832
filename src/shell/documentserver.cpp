#include "shell/documentserver.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <list>
#include <mutex>
#include <sstream>

#include "core/logging.h"
#include "library/served/pdfmarking.h"
#include "library/served/servedtokens.h"
#include "platform/sockets.h"
#include "platform/text.h"
#include "shell/guilock.h"

namespace {

constexpr char kBookPrefix[] = "mainbook/mainbook/";
constexpr size_t kBookPrefixLength = sizeof kBookPrefix - 1;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Lower(std::string text) { return plat::LowerCase(text); }

}  // namespace

// The open connections of the server, each with the time and bytes its current request
// may still take. cpp-httplib reads a request line by line with a time-out per read only,
// so a client that trickles bytes or sends header after header would hold a request thread
// for good; the watch ends such a connection. The listener thread registers each accepted
// socket before a request thread takes it.
class TDocumentServer::TConnections {
 public:
  struct Entry {
    int fd = -1;
    int peerPort = -1;
    std::chrono::steady_clock::time_point since;
    uint64_t bytesBase = 0;
    bool ended = false;
  };
  using Handle = std::list<Entry>::iterator;

  TConnections(int port, std::chrono::milliseconds time, size_t bytes)
      : port_(port), time_(time), bytes_(bytes), watch_([this] { Watch(); }) {}
  ~TConnections() {
    {
      std::lock_guard guard(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    watch_.join();
  }

  // On the listener thread, right after the accept: the one server-side socket of our port
  // that no entry knows yet is the new connection.
  Handle Register() {
    std::lock_guard guard(mutex_);
    const long open = ::sysconf(_SC_OPEN_MAX);
    const int last = static_cast<int>(std::min<long>(open > 0 ? open : 1024, 65536));
    for (int fd = 0; fd < last; ++fd) {
      struct stat status {};
      if (::fstat(fd, &status) != 0) continue;
      if (!S_ISSOCK(status.st_mode) || plat::SocketLocalPort(fd) != port_) continue;
      const int peer = plat::SocketPeerPort(fd);
      if (peer < 0) continue;  // the listening socket
      bool known = false;
      for (const Entry& entry : entries_) known = known || (entry.fd == fd && entry.peerPort == peer);
      if (known) continue;
      entries_.push_back({fd, peer, std::chrono::steady_clock::now(), plat::SocketBytesReceived(fd), false});
      return std::prev(entries_.end());
    }
    return entries_.end();
  }

  void Unregister(Handle handle) {
    std::lock_guard guard(mutex_);
    if (handle != entries_.end()) entries_.erase(handle);
  }

  // After an answer: the next request starts afresh.
  void Answered(int peerPort) {
    std::lock_guard guard(mutex_);
    for (Entry& entry : entries_) {
      if (entry.peerPort != peerPort || entry.ended) continue;
      entry.since = std::chrono::steady_clock::now();
      entry.bytesBase = plat::SocketBytesReceived(entry.fd);
    }
  }

  // Ends every open connection (the server stops).
  void EndAll() {
    std::lock_guard guard(mutex_);
    for (Entry& entry : entries_) End(entry);
  }

  Handle None() { return entries_.end(); }

 private:
  // Only while the socket still is this connection: the number may belong to another by now.
  void End(Entry& entry) {
    if (entry.ended) return;
    entry.ended = true;
    if (plat::SocketLocalPort(entry.fd) != port_ || plat::SocketPeerPort(entry.fd) != entry.peerPort) return;
    // A reset on close: the client learns at once, whatever it still has in flight.
    const linger reset{1, 0};
    ::setsockopt(entry.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    ::shutdown(entry.fd, SHUT_RDWR);
  }

  void Watch() {
    std::unique_lock guard(mutex_);
    while (!stop_) {
      wake_.wait_for(guard, std::chrono::milliseconds(25));
      const auto now = std::chrono::steady_clock::now();
      for (Entry& entry : entries_) {
        if (entry.ended) continue;
        const bool late = now - entry.since > time_;
        const bool big = plat::SocketBytesReceived(entry.fd) - entry.bytesBase > bytes_;
        if (late || big) {
          LogDebug(std::string("HTTP-Request: connection ended, ") + (late ? "too slow" : "request too large"));
          End(entry);
        }
      }
    }
  }

  const int port_;
  const std::chrono::milliseconds time_;
  const uint64_t bytes_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::list<Entry> entries_;
  bool stop_ = false;
  std::thread watch_;
};

namespace {

// cpp-httplib's server with its listening socket at hand.
class TListeningServer : public httplib::Server {
 public:
  socket_t ListeningSocket() const { return svr_sock_; }
};

// The fixed pool of request threads, each connection registered with the watch first.
class TWatchedPool : public httplib::ThreadPool {
 public:
  template <class Connections>
  TWatchedPool(size_t threads, Connections& connections)
      : httplib::ThreadPool(threads),
        register_([&connections] {
          auto handle = connections.Register();
          return std::function<void()>([&connections, handle] { connections.Unregister(handle); });
        }) {}

  void enqueue(std::function<void()> fn) override {
    std::function<void()> unregister = register_();
    httplib::ThreadPool::enqueue([fn = std::move(fn), unregister = std::move(unregister)] {
      fn();
      unregister();
    });
  }

 private:
  std::function<std::function<void()>()> register_;
};

// The system's table of extensions, with the types the books need when it lacks them.
std::map<std::string, std::string> ReadMimeTypes() {
  std::map<std::string, std::string> types = {
      {"htm", "text/html"},  {"html", "text/html"},       {"pdf", "application/pdf"},
      {"css", "text/css"},   {"js", "text/javascript"},   {"gif", "image/gif"},
      {"png", "image/png"},  {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},
      {"svg", "image/svg+xml"}, {"txt", "text/plain"},    {"xml", "text/xml"},
  };
  std::ifstream file("/etc/mime.types");
  for (std::string line; std::getline(file, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string type, extension;
    words >> type;
    while (words >> extension) types.emplace(Lower(extension), type);
  }
  return types;
}

}  // namespace

std::string RedactServedTarget(const std::string& target) {
  size_t start = 0;
  // An absolute address: the token follows its host.
  if (const size_t scheme = target.find("://"); scheme != std::string::npos && target[0] != '/')
    start = target.find('/', scheme + 3);
  if (start == std::string::npos) return "<token>";
  if (start < target.size() && target[start] == '/') ++start;
  const size_t end = target.find_first_of("/?", start);
  if (end == start) return target;
  return target.substr(0, start) + "<token>" + (end == std::string::npos ? std::string() : target.substr(end));
}

std::string ServedBookPath(const std::string& rawPath) {
  if (rawPath.size() <= kBookPrefixLength || Lower(rawPath.substr(0, kBookPrefixLength)) != kBookPrefix) return {};
  const std::string encoded = rawPath.substr(kBookPrefixLength);
  std::string path;
  for (size_t i = 0; i < encoded.size(); ++i) {
    char c = encoded[i];
    if (c == '%') {
      const int high = i + 2 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
      const int low = high >= 0 ? HexValue(encoded[i + 2]) : -1;
      if (low < 0) return {};
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    if (static_cast<unsigned char>(c) < 32 || c == 127) return {};
    path += c == '/' ? '\\' : c;
  }
  // Every segment must be a plain name: nothing that climbs, starts over or names a drive.
  if (path.size() >= 2 && path[1] == ':') return {};
  size_t start = 0;
  while (true) {
    const size_t end = path.find('\\', start);
    const std::string segment = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (segment.empty() || segment == "." || segment == ".." || segment.find(':') != std::string::npos) return {};
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return path;
}

void BuildPdfHighlightAnswer(HBArray& bytes, const std::string& terms) {
  if (bytes.empty() || terms.empty()) return;
  std::string answer;
  WritePdfHighlights(terms, std::string(bytes.begin(), bytes.end()), answer);
  if (!answer.empty()) bytes.assign(answer.begin(), answer.end());
}

TDocumentServer::TDocumentServer(TServedBook book, TGuiLock& lock, TDocumentServerLimits limits)
    : book_(std::move(book)), lock_(lock), limits_(limits), mimeTypes_(ReadMimeTypes()) {}

TDocumentServer::~TDocumentServer() { Stop(); }

int32_t TDocumentServer::Start() {
  if (port_ > 0) return port_;
  stopping_ = false;
  server_ = std::make_unique<TListeningServer>();
  httplib::Server& server = *server_;
  // SO_REUSEADDR only: cpp-httplib's default SO_REUSEPORT would let another program of the
  // same user bind our port beside us and take part of the requests.
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Head and body go out in separate writes; Nagle would hold the body for the peer's
  // delayed acknowledgement. Accepted sockets take it from the listening one.
  server.set_tcp_nodelay(true);
  int32_t port = 0;
  for (int32_t candidate = limits_.FirstPort; candidate > 0 && candidate <= limits_.LastPort; ++candidate)
    if (server.bind_to_port("127.0.0.1", candidate)) {
      port = candidate;
      break;
    }
  // Ports below 1024 are closed to most users; any free port serves as well.
  if (port == 0) port = std::max(0, server.bind_to_any_port("127.0.0.1"));
  if (port == 0) {
    server_.reset();
    return 0;
  }
  // cpp-httplib listens with a backlog of 5: connections that a viewer opens together would
  // wait for the client's second try a second later.
  ::listen(static_cast<TListeningServer&>(server).ListeningSocket(), SOMAXCONN);
  connections_ = std::make_unique<TConnections>(port, limits_.RequestTime, limits_.RequestBytes);
  TConnections& connections = *connections_;
  const size_t threads = std::max<size_t>(1, limits_.Threads);
  server.new_task_queue = [threads, &connections] { return new TWatchedPool(threads, connections); };
  server.set_read_timeout(limits_.ReadTimeout);
  server.set_write_timeout(limits_.WriteTimeout);
  server.set_keep_alive_timeout(limits_.KeepAliveTimeout.count());
  server.set_keep_alive_max_count(limits_.KeepAliveRequests);
  server.set_payload_max_length(limits_.RequestBytes);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (Admit(request, response)) Answer(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.set_logger([&connections](const httplib::Request& request, const httplib::Response&) {
    connections.Answered(request.remote_port);
  });
  port_ = port;
  auto ended = std::make_shared<std::atomic<bool>>(false);
  listener_ = std::thread([&server, ended] {
    server.listen_after_bind();
    *ended = true;
  });
  // cpp-httplib's stop does nothing before its loop runs, and the loop would then wait in
  // accept for good.
  while (!server.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return port_;
}

void TDocumentServer::Stop() {
  if (!server_) return;
  stopping_ = true;
  server_->stop();
  if (connections_) connections_->EndAll();
  if (listener_.joinable()) listener_.join();
  connections_.reset();
  server_.reset();
  port_ = 0;
}

bool TDocumentServer::Admit(const httplib::Request& request, httplib::Response& response) const {
  if (request.method != "GET" && request.method != "HEAD") {
    LogError("HTTP-Request: method not allowed:" + request.method);
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    return false;
  }
  // Only our own address: a page of another site that rebinds its name to 127.0.0.1 sends its
  // own name here.
  const std::string host = Lower(request.get_header_value("Host"));
  const std::string port = std::to_string(port_);
  const bool ours = request.get_header_value_count("Host") == 1 &&
                    (host == "127.0.0.1:" + port || host == "localhost:" + port ||
                     (port_ == 80 && (host == "127.0.0.1" || host == "localhost")));
  if (!ours) {
    LogError("HTTP-Request: wrong Host:" + request.get_header_value("Host"));
    response.status = 403;
    return false;
  }
  return true;
}

void TDocumentServer::Answer(const httplib::Request& request, httplib::Response& response) {
  const std::string& document = request.target;
  const std::string logged = RedactServedTarget(document);
  try {
    std::string target = document;
    for (char& c : target)
      if (c == '\\') c = '/';
    std::string query;
    if (const size_t ask = target.find('?'); ask != std::string::npos) {
      query = target.substr(ask + 1);
      target.resize(ask);
    }
    LogDebug("HTTP-Request:" + RedactServedTarget(target));
    if (target.empty() || target[0] != '/') {
      LogError("HTTP-Request: Wrong book Request:" + logged);
      response.status = 404;
      return;
    }
    target.erase(0, 1);
    const size_t slash = target.find('/');
    const std::string token = target.substr(0, slash);
    if (slash == std::string::npos || !IsServedToken(token)) {
      LogError("Request not allowed, wrong Session-ID");
      response.status = 403;
      return;
    }
    target.erase(0, slash + 1);
    if (Lower(target.substr(0, kBookPrefixLength)) != kBookPrefix) {
      LogError("HTTP-Request: Wrong book Request:" + logged);
      response.status = 404;
      return;
    }
    const std::string path = ServedBookPath(target);
    if (path.empty()) {
      LogError("HTTP-Request: path refused:" + logged);
      response.status = 404;
      return;
    }
    const std::string terms = query.empty() ? std::string() : HitWordsFromQuery(query);
    const std::string lower = Lower(path);
    const bool page = lower.ends_with(".htm") || lower.ends_with(".html");
    const bool marking = page && !terms.empty() && book_.MarkSettings;
    TColor text = 0x00FFFF, background = 0x0000FF;  // no browser: yellow on red
    TMarkHtmlRules rules;
    std::shared_ptr<const HBArray> file = Kept(path);
    if (!file || marking) {
      TGuiLockHold hold(lock_, stopping_, limits_.LockWait);
      if (!hold.Held()) {
        response.status = 503;
        return;
      }
      if (!file && book_.LoadFile) file = Keep(path, book_.LoadFile(path));
      if (file && !file->empty() && marking) {
        TColor browserText = text, browserBackground = background;
        if (book_.MarkSettings(browserText, browserBackground, rules)) {
          text = browserText;
          background = browserBackground;
        }
      }
    }
    if (!file || file->empty()) {
      LogError("HTTP-Request: File not found:" + logged);
      response.status = 404;
      return;
    }
    const bool head = request.method == "HEAD";
    const std::string type = MimeType(lower);
    response.status = 200;
    if (!terms.empty() && page) {
      std::string html(file->begin(), file->end());
      const int count = MarkHtmlHits(html, terms, background, text, rules);
      if (count > 0 && !head && book_.PageMarked) book_.PageMarked(count);
      response.set_content(std::move(html), type.c_str());
    } else if (!terms.empty() && lower.find("_7q7idxwords.idc") != std::string::npos) {
      HBArray answer = *file;
      BuildPdfHighlightAnswer(answer, terms);
      response.set_content(std::string(answer.begin(), answer.end()), type.c_str());
    } else {
      // Straight from the loaded bytes: no copy of a whole file per request.
      response.set_content_provider(file->size(), type,
                                    [file](size_t offset, size_t length, httplib::DataSink& sink) {
                                      return sink.write(reinterpret_cast<const char*>(file->data()) + offset, length);
                                    });
    }
    if (!head && book_.FileServed) book_.FileServed(path);
  } catch (const std::exception& error) {
    LogError("Exception in HTTP-Request:" + std::string(error.what()));
    if (response.status < 0) response.status = 500;
  }
}

std::shared_ptr<const HBArray> TDocumentServer::Kept(const std::string& path) {
  std::lock_guard guard(keptMutex_);
  const auto found = kept_.find(path);
  if (found == kept_.end() || std::chrono::steady_clock::now() - found->second.loaded > limits_.KeepTime) return {};
  return found->second.bytes;
}

std::shared_ptr<const HBArray> TDocumentServer::Keep(const std::string& path, HBArray bytes) {
  auto file = std::make_shared<const HBArray>(std::move(bytes));
  if (limits_.KeepTime.count() <= 0 || file->empty() || file->size() > limits_.KeepBytes / 4) return file;
  std::lock_guard guard(keptMutex_);
  const auto now = std::chrono::steady_clock::now();
  // Files past their time go first, then the rest when still too full.
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->first == path || now - it->second.loaded > limits_.KeepTime || keptBytes_ + file->size() > limits_.KeepBytes) {
      keptBytes_ -= it->second.bytes->size();
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  kept_[path] = {file, now};
  keptBytes_ += file->size();
  return file;
}

std::string TDocumentServer::MimeType(const std::string& path) const {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('\\');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "application/octet-stream";
  const auto found = mimeTypes_.find(path.substr(dot + 1));
  return found == mimeTypes_.end() ? "application/octet-stream" : found->second;
}

namespace {

class TServerPart final : public IServerPart {
 public:
  std::unique_ptr<IDocumentServer> NewServer(TServedBook book, TGuiLock& lock, TDocumentServerLimits limits) override {
    return std::make_unique<TDocumentServer>(std::move(book), lock, limits);
  }
};

}  // namespace

extern "C" void* QuillServerPart() {
  static TServerPart part;
  return static_cast<IServerPart*>(&part);
}
