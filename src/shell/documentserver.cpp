#include "shell/documentserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

#include "core/logging.h"
#include "core/logtofiles.h"
#include "library/served/pdfmarking.h"
#include "library/served/servedtokens.h"
#include "platform/system.h"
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

// Beyond these, after merging, a Range header is ignored and the whole answer sent.
constexpr size_t kMostRanges = 4;

// A marked answer of this size or more leaves megabytes free in its thread's heap, which the
// C library would keep while the reader runs: they go back once the answer is out.
constexpr size_t kLargeAnswer = size_t{1} << 20;
thread_local bool tBuiltLarge = false;

// The ranges a request asks for, fitted to an answer of length bytes: resolved to first and
// last byte, cut at the end, merged where they overlap or touch, in order; so repeated
// ranges never send a byte twice. False (and no ranges) when none lies inside the answer.
bool FitRanges(httplib::Ranges& ranges, size_t length) {
  if (ranges.empty()) return true;
  const auto size = static_cast<ssize_t>(length);
  httplib::Ranges fitted;
  for (auto [first, last] : ranges) {
    if (first < 0) {  // the last `last` bytes
      first = last > 0 ? std::max<ssize_t>(0, size - last) : size;
      last = size - 1;
    } else if (last < 0 || last >= size) {
      last = size - 1;
    }
    if (first < size && first <= last) fitted.emplace_back(first, last);
  }
  ranges.clear();
  if (fitted.empty()) return false;
  std::sort(fitted.begin(), fitted.end());
  for (const auto& range : fitted) {
    if (!ranges.empty() && range.first <= ranges.back().second + 1)
      ranges.back().second = std::max(ranges.back().second, range.second);
    else
      ranges.push_back(range);
  }
  if (ranges.size() > kMostRanges) ranges.clear();
  return true;
}

// Where a request's lines go: with a token handed out they are the reader's own and may show
// on the status bar; otherwise a stranger wrote them, and they go to the log files alone.
struct TRequestLog {
  bool carried = false;
  void Debug(const std::string& message) const { carried ? LogDebug(message) : LogDebugToFiles(message); }
  void Error(const std::string& message) const { carried ? LogError(message) : LogErrorToFiles(message); }
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A decimal number of at most 18 digits (larger ones no file here reaches); -1 otherwise.
ssize_t RangeNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 18) return -1;
  ssize_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// A Range header's value read as RFC 9110 has it: the unit "bytes" in any case, "=", then a
// list of "first-last", "first-" and "-suffix", with blanks allowed around the commas and
// empty elements passed over. Empty, so that the whole answer goes out, for another unit,
// any other syntax and numbers too large to be meant.
httplib::Ranges ParseRangeHeader(std::string_view value) {
  value = TrimBlanks(value);
  const size_t equals = value.find('=');
  if (equals == std::string_view::npos || Lower(std::string(value.substr(0, equals))) != "bytes") return {};
  httplib::Ranges ranges;
  std::string_view rest = value.substr(equals + 1);
  while (true) {
    const size_t comma = rest.find(',');
    const std::string_view element = TrimBlanks(rest.substr(0, comma));
    if (!element.empty()) {
      const size_t dash = element.find('-');
      if (dash == std::string_view::npos) return {};
      const std::string_view first = element.substr(0, dash), last = element.substr(dash + 1);
      if (first.empty()) {
        const ssize_t suffix = RangeNumber(last);
        if (suffix < 0) return {};
        ranges.emplace_back(-1, suffix);
      } else {
        const ssize_t from = RangeNumber(first), to = last.empty() ? -1 : RangeNumber(last);
        if (from < 0 || (!last.empty() && to < 0)) return {};
        ranges.emplace_back(from, to);
      }
    }
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return ranges;
}

// cpp-httplib refuses with 416, before any handler runs, every Range header it cannot read,
// blanks after commas among them, where the standard wants an unknown unit or bad syntax
// ignored. So the Range lines are taken out of the request's head before cpp-httplib reads
// it and read here; nothing when the head has none. A Range given twice is ignored too.
std::optional<httplib::Ranges> TakeRangeHeader(std::string& pending) {
  size_t end = pending.find("\r\n\r\n");
  if (end == std::string::npos) return std::nullopt;
  std::optional<httplib::Ranges> ranges;
  bool twice = false;
  // The request line first, then one header a line up to the empty one.
  for (size_t start = pending.find('\n') + 1; start < end + 2;) {
    const size_t next = pending.find('\n', start) + 1;
    if (next - start > 6 && pending[start + 5] == ':' && Lower(pending.substr(start, 5)) == "range") {
      const std::string_view value = std::string_view(pending).substr(start + 6, next - start - 6);
      twice = ranges.has_value();
      ranges = ParseRangeHeader(TrimBlanks(value.substr(0, value.find_last_not_of("\r\n") + 1)));
      pending.erase(start, next - start);
      end -= next - start;
      continue;
    }
    start = next;
  }
  if (twice) ranges->clear();
  return ranges;
}

// cpp-httplib's server with its listening socket at hand. Each accepted socket goes to the
// connection watch instead of a request thread of its own, and the watch's request threads
// run cpp-httplib's reading and answering of one request.
class TListeningServer : public httplib::Server {
 public:
  socket_t ListeningSocket() const { return svr_sock_; }
  std::function<void(socket_t)> Accepted;
  bool Process(httplib::Stream& stream, bool last, bool& closed,
               const std::function<void(httplib::Request&)>& setup) {
    return process_request(stream, last, closed, setup);
  }

 private:
  bool process_and_close_socket(socket_t sock) override {
    Accepted(sock);
    return true;
  }
};

// Runs the accept's task at once on the listener thread: it only hands the socket on.
class THandOnQueue : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

bool HeadComplete(const std::string& bytes, size_t& scanned) {
  const size_t found = bytes.find("\r\n\r\n", scanned > 3 ? scanned - 3 : 0);
  scanned = bytes.size();
  return found != std::string::npos;
}

std::pair<std::string, int> Address(int fd, bool peer) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  char text[INET_ADDRSTRLEN] = "";
  if (got != 0 || address.sin_family != AF_INET || !::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text))
    return {"", -1};
  return {text, ntohs(address.sin_port)};
}

}  // namespace

// The open connections of the server. One thread waits on all of them and reads each
// request's head; only a connection whose head is whole goes to a request thread, which
// answers it and hands the connection back. So a silent or trickling client holds a socket
// and no thread: it is ended when it stays silent, when its request does not arrive whole in
// time or in size, and, beyond the number of connections kept, the one that has waited
// longest for its request goes first.
class TDocumentServer::TConnections {
 public:
  TConnections(TDocumentServer& owner, TListeningServer& server, const TDocumentServerLimits& limits, size_t most)
      : owner_(owner), server_(server), limits_(limits), most_(most), epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    watch_ = std::thread([this] { Watch(); });
    for (size_t i = 0; i < std::max<size_t>(1, limits_.Threads); ++i) workers_.emplace_back([this] { Work(); });
  }
  ~TConnections() {
    EndAll();
    watch_.join();
    for (std::thread& worker : workers_) worker.join();
    for (Connection& connection : open_) ::close(connection.fd);
    ::close(epoll_);
  }

  // On the listener thread, right after the accept.
  void Add(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    std::lock_guard guard(mutex_);
    if (stop_) {
      ::close(fd);
      return;
    }
    const auto now = Clock::now();
    Connection& connection = open_.emplace_back();
    connection.fd = fd;
    connection.self = std::prev(open_.end());
    connection.since = connection.heard = now;
    connection.peer = Address(fd, true);
    connection.local = Address(fd, false);
    epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.ptr = &connection}};
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  // Ends every open connection (the server stops); a request thread's answer breaks off.
  void EndAll() {
    {
      std::lock_guard guard(mutex_);
      stop_ = true;
      for (Connection& connection : open_) ::shutdown(connection.fd, SHUT_RDWR);
    }
    ready_wake_.notify_all();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds kGrace{1};
  // What a connection may have of its thread while others wait.
  static constexpr size_t kTurn = 16;
  static constexpr std::chrono::milliseconds kTurnTime{1};
  struct Connection {
    int fd = -1;
    std::list<Connection>::iterator self;
    std::string pending;  // read, not yet taken by a request
    size_t scanned = 0;   // of pending, searched for the head's end
    Clock::time_point since;  // the connection's start or its previous answer
    Clock::time_point heard;  // its last byte or answer
    size_t answered = 0;
    bool busy = false;  // with a request thread
    std::pair<std::string, int> peer, local;
  };

  // One request's view of its connection for cpp-httplib: the bytes the watch read first,
  // then the socket, each wait bounded by the request's time.
  class TStream : public httplib::Stream {
   public:
    TStream(Connection& connection, const TDocumentServerLimits& limits) : connection_(connection), limits_(limits) {}
    size_t Taken() const { return taken_; }

    bool is_readable() const override {
      Flush();
      return taken_ < connection_.pending.size() || Wait(POLLIN, limits_.ReadTimeout);
    }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
      Flush();
      if (taken_ < connection_.pending.size()) {
        const size_t n = std::min(size, connection_.pending.size() - taken_);
        std::memcpy(ptr, connection_.pending.data() + taken_, n);
        taken_ += n;
        return static_cast<ssize_t>(n);
      }
      while (true) {
        const ssize_t n = ::recv(connection_.fd, ptr, size, MSG_DONTWAIT);
        if (n >= 0 || errno == EINTR) {
          if (n >= 0) return n;
          continue;
        }
        if (errno != EAGAIN || !Wait(POLLIN, limits_.ReadTimeout)) return -1;
      }
    }
    // cpp-httplib writes an answer's head and its body apart: a short write waits here for the
    // next, so head and body leave in one call and one packet. What waits goes out before
    // a read (a "100 Continue") and when the answer is done (Flush).
    ssize_t write(const char* ptr, size_t size) override {
      if (held_.empty() && size < kHeldBytes) {
        held_.assign(ptr, size);
        return static_cast<ssize_t>(size);
      }
      const ssize_t sent = Send(held_.data(), held_.size(), ptr, size);
      held_.clear();
      return sent;
    }
    bool Flush() const {
      if (held_.empty()) return true;
      const bool sent = Send(held_.data(), held_.size(), nullptr, 0) == 0;
      held_.clear();
      return sent;
    }
    // A kept file's answer: the head, then the body from the kernel's copy when there is one
    // (no copy through this process), in as few packets as the two make.
    bool SendKept(const TKeptAnswer& answer) const {
      if (!answer.file) return Send(answer.head.data(), answer.head.size(), nullptr, 0) == 0;
      const HBArray& bytes = answer.file->bytes;
      if (answer.file->copy < 0)
        return Send(answer.head.data(), answer.head.size(), reinterpret_cast<const char*>(bytes.data()), bytes.size()) ==
               static_cast<ssize_t>(bytes.size());
      if (Send(answer.head.data(), answer.head.size(), nullptr, 0, MSG_MORE) != 0) return false;
      off_t offset = 0;
      while (static_cast<size_t>(offset) < bytes.size()) {
        const ssize_t n = ::sendfile(connection_.fd, answer.file->copy, &offset, bytes.size() - static_cast<size_t>(offset));
        if (n > 0) continue;
        if (n == 0 || (errno != EINTR && (errno != EAGAIN || !Wait(POLLOUT, limits_.WriteTimeout)))) return false;
      }
      return true;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
      ip = connection_.peer.first;
      port = connection_.peer.second;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
      ip = connection_.local.first;
      port = connection_.local.second;
    }
    socket_t socket() const override { return connection_.fd; }

   private:
    static constexpr size_t kHeldBytes = 4096;

    // Sends first then second, waiting for the client at most the write time each time it
    // reads nothing; the bytes of second that went out, or -1 when first did not go out whole.
    ssize_t Send(const char* first, size_t firstSize, const char* second, size_t secondSize, int more = 0) const {
      const size_t total = firstSize + secondSize;
      size_t done = 0;
      while (done < total) {
        iovec parts[2];
        size_t count = 0;
        if (done < firstSize) parts[count++] = {const_cast<char*>(first + done), firstSize - done};
        const size_t inSecond = done > firstSize ? done - firstSize : 0;
        if (inSecond < secondSize) parts[count++] = {const_cast<char*>(second + inSecond), secondSize - inSecond};
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t n = ::sendmsg(connection_.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT | more);
        if (n > 0) {
          done += static_cast<size_t>(n);
        } else if (n < 0 && errno != EINTR && (errno != EAGAIN || !Wait(POLLOUT, limits_.WriteTimeout))) {
          break;
        }
      }
      return done > firstSize || (done == firstSize && done == total) ? static_cast<ssize_t>(done - firstSize) : -1;
    }

    // Until the socket is ready, the wait passes or the request's time is up.
    bool Wait(short events, std::chrono::milliseconds wait) const {
      const auto end = std::min(Clock::now() + wait, connection_.since + limits_.RequestTime);
      while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd poll{connection_.fd, events, 0};
        const int ready = ::poll(&poll, 1, static_cast<int>(left));
        if (ready > 0) return (poll.revents & events) != 0;
        if (ready < 0 && errno != EINTR) return false;
      }
    }
    Connection& connection_;
    const TDocumentServerLimits& limits_;
    size_t taken_ = 0;
    mutable std::string held_;  // written, not yet sent
  };

  void Watch() {
    std::array<epoll_event, 256> events;
    auto swept = Clock::now();
    while (true) {
      const int count = ::epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 25);
      // Read without the mutex, which the request threads take after each answer: a
      // connection in the watch belongs to no request thread, and only this thread ends it.
      std::array<bool, 256> ended;
      for (int i = 0; i < count; ++i) ended[i] = Read(*static_cast<Connection*>(events[i].data.ptr));
      std::unique_lock guard(mutex_);
      if (stop_) return;
      size_t passed = 0;
      for (int i = 0; i < count; ++i) passed += Pass(*static_cast<Connection*>(events[i].data.ptr), ended[i]);
      // The request threads wake after the mutex is free, or each would wait for it at once.
      if (passed > 0) {
        guard.unlock();
        Wake(passed);
        guard.lock();
        if (stop_) return;
      }
      const auto now = Clock::now();
      if (now - swept >= std::chrono::milliseconds(25)) {
        swept = now;
        for (auto it = open_.begin(); it != open_.end();) {
          Connection& connection = *it++;
          if (connection.busy) continue;
          const auto silence = connection.answered > 0 ? std::chrono::milliseconds(limits_.KeepAliveTimeout) : limits_.ReadTimeout;
          if (now - connection.since > limits_.RequestTime) {
            End(connection, "too slow");
          } else if (now - connection.heard > silence) {
            End(connection, nullptr);
          }
        }
      }
      // Beyond the number kept, the connection that has waited longest for its request goes;
      // one that has just opened or been answered only beyond twice the number, as its
      // request may be on its way. A busy connection is never ended here.
      for (auto it = open_.begin(); open_.size() > most_ && it != open_.end();) {
        Connection& connection = *it++;
        if (now - connection.since < kGrace && open_.size() <= 2 * most_) break;
        if (!connection.busy) End(connection, "too many open");
      }
    }
  }

  // On the watch thread: the connection has bytes or has ended (true).
  bool Read(Connection& connection) {
    char buffer[16 * 1024];
    bool ended = false;
    while (connection.pending.size() <= limits_.RequestBytes) {
      const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        connection.pending.append(buffer, static_cast<size_t>(n));
        connection.heard = Clock::now();
        if (static_cast<size_t>(n) < sizeof buffer) break;
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        ended = n == 0 || errno != EAGAIN;
        break;
      }
    }
    return ended;
  }

  // On the watch thread, the mutex held: a whole head goes to a request thread (true).
  bool Pass(Connection& connection, bool ended) {
    if (HeadComplete(connection.pending, connection.scanned)) {
      connection.busy = true;
      Queue(connection);
      return true;
    }
    if (ended) {
      End(connection, nullptr);
    } else if (connection.pending.size() > limits_.RequestBytes) {
      End(connection, "request too large");
    } else {
      Arm(connection);
    }
    return false;
  }

  // The mutex held.
  void Queue(Connection& connection) {
    ready_.push_back(&connection);
    waiting_.store(ready_.size(), std::memory_order_relaxed);
  }
  Connection& Dequeue() {
    Connection& connection = *ready_.front();
    ready_.pop_front();
    waiting_.store(ready_.size(), std::memory_order_relaxed);
    return connection;
  }

  // Without the mutex: wakes a request thread for each of count connections queued.
  void Wake(size_t count) {
    if (count >= limits_.Threads)
      ready_wake_.notify_all();
    else
      while (count-- > 0) ready_wake_.notify_one();
  }

  void Arm(Connection& connection) {
    epoll_event event{EPOLLIN | EPOLLRDHUP | EPOLLONESHOT, {.ptr = &connection}};
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, connection.fd, &event);
  }

  // The mutex held. Cut off for a reason (why): with a reset, so the client learns at once,
  // whatever it still has in flight; otherwise an answer sent last still reaches it.
  void End(Connection& connection, const char* why) {
    if (why) {
      LogDebugToFiles(std::string("HTTP-Request: connection ended, ") + why);
      const linger reset{1, 0};
      ::setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, connection.fd, nullptr);
    ::close(connection.fd);
    open_.erase(connection.self);
  }

  void Work() {
    // A client gone before its answer is out ends the write, not the program; sendfile has no
    // flag that would keep the signal back.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    std::unique_lock guard(mutex_);
    while (true) {
      ready_wake_.wait(guard, [this] { return stop_ || !ready_.empty(); });
      if (stop_) return;
      Connection& connection = Dequeue();
      guard.unlock();
      const bool keep = Serve(connection);
      if (tBuiltLarge) {
        tBuiltLarge = false;
        plat::GiveBackFreedMemory();
      }
      guard.lock();
      connection.busy = false;
      if (stop_) return;  // the destructor closes it
      if (!keep) {
        End(connection, nullptr);
        continue;
      }
      connection.since = connection.heard = Clock::now();
      open_.splice(open_.end(), open_, connection.self);
      // A request already read waits its turn behind the others; no bytes would wake the watch.
      // This thread takes the next in turn itself: no other needs waking.
      if (HeadComplete(connection.pending, connection.scanned)) {
        connection.busy = true;
        Queue(connection);
        continue;
      }
      Arm(connection);
    }
  }

  // On a request thread: answers the requests whose heads the connection holds; false when it
  // is to be closed.
  bool Serve(Connection& connection) {
    size_t turn = 0;
    const auto took = Clock::now();
    do {
      TStream stream(connection, limits_);
      const bool last = connection.answered + 1 >= limits_.KeepAliveRequests;
      bool closed = false;
      std::string method;
      const std::optional<httplib::Ranges> ranges = TakeRangeHeader(connection.pending);
      bool written = false, flushed = true;
      size_t taken = 0;
      if (const auto kept = ranges ? std::nullopt : owner_.KeptAnswer(connection.pending, last)) {
        written = stream.SendKept(*kept);
        closed = kept->close;
        method = "GET";
        taken = connection.pending.find("\r\n\r\n") + 4;
      } else {
        written = server_.Process(stream, last, closed, [&method, &ranges](httplib::Request& request) {
          method = request.method;
          if (ranges) request.ranges = *ranges;
        });
        flushed = stream.Flush();
        taken = stream.Taken();
      }
      ++connection.answered;
      connection.pending.erase(0, taken);
      connection.scanned = 0;
      connection.since = Clock::now();
      // A refused method may have sent a body that is no request of its own.
      if (!written || !flushed || closed || last || (method != "GET" && method != "HEAD")) return false;
      // Connections waiting for a thread go first after a few answers or a moment: a client
      // that asks again at once would otherwise keep the thread for all its requests while the
      // others time out; handing it back after each answer costs a round through the watch.
      if (OthersWaiting() && (++turn >= kTurn || Clock::now() - took >= kTurnTime)) return true;
    } while (HeadComplete(connection.pending, connection.scanned) || NextHead(connection, !ManyWaiting()));
    return true;
  }

  bool OthersWaiting() const { return waiting_.load(std::memory_order_relaxed) > 0; }
  // More connections wait than there are request threads: a moment's wait for one client
  // would hold up a whole round of the others.
  bool ManyWaiting() const { return waiting_.load(std::memory_order_relaxed) > limits_.Threads; }

  // A client that asks again at once (a viewer loading a page's files over one connection)
  // is served on without the round through the watch; the thread waits a moment only, and
  // not at all while many other connections wait for a thread.
  static bool NextHead(Connection& connection, bool mayWait) {
    pollfd next{connection.fd, POLLIN, 0};
    if (::poll(&next, 1, mayWait ? 1 : 0) != 1) return false;
    char buffer[16 * 1024];
    const ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) return false;
    connection.pending.append(buffer, static_cast<size_t>(n));
    connection.heard = Clock::now();
    return HeadComplete(connection.pending, connection.scanned);
  }

  TDocumentServer& owner_;
  TListeningServer& server_;
  const TDocumentServerLimits limits_;
  const size_t most_;
  const int epoll_;
  std::mutex mutex_;
  std::list<Connection> open_;  // by since, the oldest first
  std::deque<Connection*> ready_;
  std::atomic<size_t> waiting_{0};  // ready_'s size, read without the mutex
  std::condition_variable ready_wake_;
  bool stop_ = false;
  std::thread watch_;
  std::vector<std::thread> workers_;
};

namespace {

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

// Where the access token stands in a request's target: the first segment of its path, of an
// absolute address the one after the host; "\" separates as "/" does. Start npos when an
// absolute address has no path.
std::pair<size_t, size_t> TokenSpan(const std::string& target) {
  size_t start = 0;
  if (const size_t scheme = target.find("://"); scheme != std::string::npos && target[0] != '/')
    start = target.find_first_of("/\\", scheme + 3);
  if (start == std::string::npos) return {start, start};
  if (start < target.size() && (target[start] == '/' || target[start] == '\\')) ++start;
  return {start, target.find_first_of("/\\?", start)};
}

// The book's file a request's target names. The target is logged with "\\" as "/" and without
// its query; a target that names no file is refused with the status and the log line.
struct TTargetFile {
  std::string target, query, path;
  int status = 0;
  const char* refusal = "";
  bool showTarget = true;  // the log line ends with the target
};

TTargetFile FileOfTarget(const std::string& document) {
  TTargetFile named;
  std::string& target = named.target;
  target = document;
  for (char& c : target)
    if (c == '\\') c = '/';
  if (const size_t ask = target.find('?'); ask != std::string::npos) {
    named.query = target.substr(ask + 1);
    target.resize(ask);
  }
  const auto refuse = [&named](int status, const char* refusal, bool showTarget = true) {
    named.status = status;
    named.refusal = refusal;
    named.showTarget = showTarget;
    return named;
  };
  if (target.empty() || target[0] != '/') return refuse(404, "HTTP-Request: Wrong book Request:");
  const size_t slash = target.find('/', 1);
  if (slash == std::string::npos) return refuse(403, "Request not allowed, wrong Session-ID", false);
  const std::string rest = target.substr(slash + 1);
  if (Lower(rest.substr(0, kBookPrefixLength)) != kBookPrefix) return refuse(404, "HTTP-Request: Wrong book Request:");
  named.path = ServedBookPath(rest);
  if (named.path.empty()) return refuse(404, "HTTP-Request: path refused:");
  return named;
}

bool IsTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// A request head that cpp-httplib reads as nothing more than its method, target, Host and
// Connection: an HTTP/1.1 GET or HEAD without query, body, expectation or range, its lines
// short, well formed and free of control bytes, Host and Connection once each and without the
// escapes cpp-httplib decodes in them. Anything else goes through cpp-httplib itself.
struct TPlainRequest {
  std::string_view method, target, host, connection;
};

std::optional<TPlainRequest> ReadPlainRequest(std::string_view head) {
  constexpr size_t kLongestLine = 2000;  // cpp-httplib reads longer ones another way
  const size_t end = head.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  head = head.substr(0, end + 2);
  for (size_t i = 0; i < head.size(); ++i) {
    const auto byte = static_cast<unsigned char>(head[i]);
    const bool lone = byte == '\r' ? head[i + 1] != '\n' : byte == '\n' && (i == 0 || head[i - 1] != '\r');
    if (lone || (byte < 32 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 127) return std::nullopt;
  }
  TPlainRequest request;
  size_t line = head.find("\r\n");
  const std::string_view first = head.substr(0, line);
  const size_t space = first.find(' '), last = first.rfind(' ');
  if (first.size() > kLongestLine || space == std::string_view::npos || first.substr(last) != " HTTP/1.1") return std::nullopt;
  request.method = first.substr(0, space);
  request.target = first.substr(space + 1, last - space - 1);
  if ((request.method != "GET" && request.method != "HEAD") || request.target.empty() || request.target[0] != '/' ||
      request.target.find_first_of(" \t?") != std::string_view::npos)
    return std::nullopt;
  size_t hosts = 0, connections = 0;
  for (size_t start = line + 2; start < head.size(); start = line + 2) {
    line = head.find("\r\n", start);
    const std::string_view text = head.substr(start, line - start);
    const size_t colon = text.find(':');
    if (text.size() > kLongestLine || colon == 0 || colon == std::string_view::npos) return std::nullopt;
    const std::string_view name = text.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsTokenByte)) return std::nullopt;
    const std::string lower = Lower(std::string(name));
    if (lower == "content-length" || lower == "transfer-encoding" || lower == "expect" || lower == "range")
      return std::nullopt;
    const std::string_view value = TrimBlanks(text.substr(colon + 1));
    if (lower == "host") {
      ++hosts;
      request.host = value;
    } else if (lower == "connection") {
      ++connections;
      request.connection = value;
    } else {
      continue;
    }
    if (value.empty() || value.find('%') != std::string_view::npos) return std::nullopt;
  }
  if (hosts != 1 || connections > 1) return std::nullopt;
  return request;
}

}  // namespace

std::string RedactServedTarget(const std::string& target) {
  const auto [start, end] = TokenSpan(target);
  if (start == std::string::npos) return "<token>";
  if (end == start) return target;
  return target.substr(0, start) + "<token>" + (end == std::string::npos ? std::string() : target.substr(end));
}

bool CarriesServedToken(const std::string& target) {
  const auto [start, end] = TokenSpan(target);
  if (start == std::string::npos || end == start) return false;
  return IsServedToken(std::string_view(target).substr(start, end == std::string::npos ? end : end - start));
}

std::string LoggedRequestText(const std::string& text) {
  constexpr size_t kShown = 120;
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string logged;
  for (size_t i = 0; i < text.size() && i < kShown; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 32 && byte < 127 && byte != '\\') {
      logged += static_cast<char>(byte);
    } else {
      logged += "\\x";
      logged += kDigits[byte >> 4];
      logged += kDigits[byte & 15];
    }
  }
  if (text.size() > kShown) logged += "...";
  return logged;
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
  // Each connection takes a descriptor: twice the number kept stay within half of what the
  // process may open, raised towards the hard limit when needed (the web view's engine
  // raises it as well).
  rlimit files{};
  size_t most = limits_.Connections;
  if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
    if (files.rlim_cur < 4 * most) {
      files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4 * most);
      ::setrlimit(RLIMIT_NOFILE, &files);
      ::getrlimit(RLIMIT_NOFILE, &files);
    }
    most = std::clamp<size_t>(files.rlim_cur / 4, 1, most);
  }
  connections_ = std::make_unique<TConnections>(*this, static_cast<TListeningServer&>(server), limits_, most);
  TConnections& connections = *connections_;
  static_cast<TListeningServer&>(server).Accepted = [&connections](socket_t sock) { connections.Add(sock); };
  server.new_task_queue = [] { return new THandOnQueue; };
  server.set_keep_alive_timeout(limits_.KeepAliveTimeout.count());
  server.set_keep_alive_max_count(limits_.KeepAliveRequests);
  server.set_payload_max_length(limits_.RequestBytes);
  server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    // The token first: what a request without it sent may reach the log files, never the screen.
    const bool carried = CarriesServedToken(request.target);
    if (Admit(request, response, carried)) Answer(request, response, carried);
    return httplib::Server::HandlerResponse::Handled;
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

bool TDocumentServer::Admit(const httplib::Request& request, httplib::Response& response, bool carried) const {
  const TRequestLog log{carried};
  if (request.method != "GET" && request.method != "HEAD") {
    log.Debug("HTTP-Request: method not allowed:" + LoggedRequestText(request.method));
    response.status = 405;
    response.set_header("Allow", "GET, HEAD");
    return false;
  }
  // Only our own address: a page of another site that rebinds its name to 127.0.0.1 sends its
  // own name here.
  if (!OurHost(request.get_header_value("Host"), request.get_header_value_count("Host"))) {
    log.Debug("HTTP-Request: wrong Host:" + LoggedRequestText(request.get_header_value("Host")));
    response.status = 403;
    return false;
  }
  return true;
}

bool TDocumentServer::OurHost(const std::string& value, size_t count) const {
  const std::string host = Lower(value);
  const std::string port = std::to_string(port_);
  return count == 1 && (host == "127.0.0.1:" + port || host == "localhost:" + port ||
                        (port_ == 80 && (host == "127.0.0.1" || host == "localhost")));
}

void TDocumentServer::Answer(const httplib::Request& request, httplib::Response& response, bool carried) {
  const TRequestLog log{carried};
  if (!carried) {
    log.Error("Request not allowed, wrong Session-ID");
    response.status = 403;
    return;
  }
  const std::string& document = request.target;
  const auto logged = [&document] { return LoggedRequestText(RedactServedTarget(document)); };
  try {
    const TTargetFile named = FileOfTarget(document);
    log.Debug("HTTP-Request:" + LoggedRequestText(RedactServedTarget(named.target)));
    if (named.path.empty()) {
      log.Error(named.showTarget ? named.refusal + logged() : std::string(named.refusal));
      response.status = named.status;
      return;
    }
    const std::string& path = named.path;
    const std::string& query = named.query;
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
      // Requests that missed the file together load it once: the others waited for the lock
      // while the first loaded it.
      if (!file) file = Kept(path);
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
      log.Error("HTTP-Request: File not found:" + logged());
      response.status = 404;
      return;
    }
    const bool head = request.method == "HEAD";
    const std::string type = MimeType(lower);
    // A marked page or a highlight answer is built; any other file goes out as loaded.
    std::string built;
    const bool building = !terms.empty() && (page || lower.find("_7q7idxwords.idc") != std::string::npos);
    if (building && page) {
      built.assign(file->begin(), file->end());
      const int count = MarkHtmlHits(built, terms, background, text, rules);
      if (count > 0 && !head && book_.PageMarked) book_.PageMarked(count);
    } else if (building) {
      HBArray answer = *file;
      BuildPdfHighlightAnswer(answer, terms);
      built.assign(answer.begin(), answer.end());
    }
    const size_t length = building ? built.size() : file->size();
    if (length >= kLargeAnswer && building) tBuiltLarge = true;
    // cpp-httplib hands on its own request as const; only here is the answer's length known.
    auto& asked = const_cast<httplib::Request&>(request);
    // cpp-httplib would cut the range out of the built answer and compress the piece, with
    // a Content-Range that counts the bytes before compression: parts go out uncompressed.
    if (!asked.ranges.empty()) asked.headers.erase("Accept-Encoding");
    if (!FitRanges(asked.ranges, length)) {
      response.status = 416;
      response.set_header("Content-Range", "bytes */" + std::to_string(length));
      return;
    }
    response.status = request.ranges.empty() ? 200 : 206;
    if (building) {
      response.set_content(std::move(built), type.c_str());
    } else {
      // Straight from the loaded bytes: no copy of a whole file per request.
      response.set_content_provider(length, type, [file](size_t offset, size_t size, httplib::DataSink& sink) {
        return sink.write(reinterpret_cast<const char*>(file->data()) + offset, size);
      });
    }
    if (!head && book_.FileServed) book_.FileServed(path);
  } catch (const std::exception& error) {
    log.Error("Exception in HTTP-Request:" + std::string(error.what()));
    if (response.status < 0) response.status = 500;
  }
}

namespace {

// The bytes in a file of the kernel's memory, which sendfile sends from; -1 when none could
// be made.
int KernelCopy(const HBArray& bytes) {
  const int fd = ::memfd_create("served", MFD_CLOEXEC);
  if (fd < 0) return -1;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      ::close(fd);
      return -1;
    }
  }
  return fd;
}

}  // namespace

TDocumentServer::TKeptFile::~TKeptFile() {
  if (copy >= 0) ::close(copy);
}

std::optional<TDocumentServer::TKeptAnswer> TDocumentServer::KeptAnswer(std::string_view head, bool last) {
  const std::optional<TPlainRequest> request = ReadPlainRequest(head);
  if (!request || !OurHost(std::string(request->host), 1)) return std::nullopt;
  const std::string document(request->target);
  if (!CarriesServedToken(document)) return std::nullopt;
  const TTargetFile named = FileOfTarget(document);
  if (named.path.empty()) return std::nullopt;
  std::shared_ptr<const TKeptFile> file = KeptFile(named.path);
  if (!file || file->bytes.empty()) return std::nullopt;
  LogDebug("HTTP-Request:" + LoggedRequestText(RedactServedTarget(named.target)));
  TKeptAnswer answer;
  const bool headOnly = request->method == "HEAD";
  answer.close = last || request->connection == "close";
  // cpp-httplib's status line, then its headers in its order: sorted by name.
  answer.head = "HTTP/1.1 200 OK\r\n";
  if (headOnly) answer.head += "Accept-Ranges: bytes\r\n";
  if (answer.close) answer.head += "Connection: close\r\n";
  answer.head += "Content-Length: " + std::to_string(file->bytes.size()) + "\r\nContent-Type: " + MimeType(Lower(named.path)) + "\r\n";
  if (!answer.close)
    answer.head += "Keep-Alive: timeout=" + std::to_string(limits_.KeepAliveTimeout.count()) +
                   ", max=" + std::to_string(limits_.KeepAliveRequests) + "\r\n";
  answer.head += "\r\n";
  if (!headOnly) {
    answer.file = std::move(file);
    if (book_.FileServed) book_.FileServed(named.path);
  }
  return answer;
}

std::shared_ptr<const TDocumentServer::TKeptFile> TDocumentServer::KeptFile(const std::string& path) {
  std::lock_guard guard(keptMutex_);
  const auto found = kept_.find(path);
  if (found == kept_.end() || std::chrono::steady_clock::now() - found->second.loaded > limits_.KeepTime) return {};
  return found->second.file;
}

std::shared_ptr<const HBArray> TDocumentServer::Kept(const std::string& path) {
  std::shared_ptr<const TKeptFile> file = KeptFile(path);
  if (!file) return {};
  return std::shared_ptr<const HBArray>(file, &file->bytes);
}

std::shared_ptr<const HBArray> TDocumentServer::Keep(const std::string& path, HBArray bytes) {
  auto file = std::make_shared<TKeptFile>();
  file->bytes = std::move(bytes);
  const std::shared_ptr<const HBArray> loaded(file, &file->bytes);
  const size_t size = file->bytes.size();
  if (limits_.KeepTime.count() <= 0 || size == 0 || size > limits_.KeepBytes / 4) return loaded;
  file->copy = KernelCopy(file->bytes);
  const size_t cost = file->copy >= 0 ? 2 * size : size;
  std::lock_guard guard(keptMutex_);
  const auto now = std::chrono::steady_clock::now();
  // Files past their time go first, then the rest when still too full.
  for (auto it = kept_.begin(); it != kept_.end();) {
    if (it->first == path || now - it->second.loaded > limits_.KeepTime || keptBytes_ + cost > limits_.KeepBytes) {
      keptBytes_ -= it->second.bytes;
      it = kept_.erase(it);
    } else {
      ++it;
    }
  }
  kept_[path] = {file, cost, now};
  keptBytes_ += cost;
  return loaded;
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
