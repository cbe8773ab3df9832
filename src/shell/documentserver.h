#pragma once
// The local document server: hands the files of the main book that are no QLX documents
// (HTML pages, PDF files and what they refer to) to the embedded viewers over HTTP on the
// loopback interface, HTML pages with the search words marked and PDF highlight files
// built from a book's word positions. Built on cpp-httplib: one thread reads the request
// heads of all connections, a fixed pool of request threads answers whole requests; every
// request must carry a token the book set handed out, name this server in its Host header,
// and name a file inside the main book.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/routines.h"
#include "library/served/htmlmarking.h"

class TGuiLock;
namespace httplib {
class Server;
struct Request;
struct Response;
}

// What the server asks of the reader. The first two run on request threads while the lock
// shared with the GUI thread is held; the last two run on request threads and may only
// post work to the GUI thread, never wait for it.
struct TServedBook {
  // The bytes of the main book's file ("\" between folders); empty when there is none.
  std::function<HBArray(const std::string& path)> LoadFile;
  // The default browser's hit colours and the marking rules; false without a browser.
  std::function<bool(TColor& text, TColor& background, TMarkHtmlRules& rules)> MarkSettings;
  // A served page got count marks.
  std::function<void(int32_t count)> PageMarked;
  // A file was answered (the contents pane follows it).
  std::function<void(const std::string& path)> FileServed;
};

struct TDocumentServerLimits {
  // The ports tried in turn; when none opens, the system gives a free one.
  int32_t FirstPort = 80;
  int32_t LastPort = 100;
  // Requests answered at once (a load of pages with their pictures, and some more); an open
  // connection without a whole request takes none.
  size_t Threads = 32;
  // Connections kept open (at most a quarter of the descriptors the process may open):
  // beyond, the one that has waited longest for its request is ended; one opened or answered
  // in the last second only beyond twice as many.
  size_t Connections = 2048;
  // A connection silent this long is ended: before its first request ReadTimeout, after an
  // answer KeepAliveTimeout. An answer waits at most WriteTimeout for the client to read on.
  std::chrono::milliseconds ReadTimeout{5000};
  std::chrono::milliseconds WriteTimeout{5000};
  std::chrono::seconds KeepAliveTimeout{2};
  size_t KeepAliveRequests = 1000;
  // A request must arrive whole, and its answer be written, within this time and this many
  // bytes from the connection's start or the previous answer.
  std::chrono::milliseconds RequestTime{10000};
  size_t RequestBytes = 64 * 1024;
  // How long a request waits for the GUI thread's lock before it is answered 503.
  std::chrono::milliseconds LockWait{5000};
  // A file loaded in this time before is answered from memory (a page's pictures come in
  // many requests at once); 0 loads every time. Only files up to a quarter of the bytes; a
  // file kept with the copy the kernel sends from counts twice.
  std::chrono::milliseconds KeepTime{1000};
  size_t KeepBytes = 32 * 1024 * 1024;
};

// The server lives in a library of its own beside the program (browser/partlibraries.h),
// loaded the first time a page asks for the server: it brings the HTTP and TLS libraries,
// which the program's start need not load. The program reaches it through its virtual
// routines only.
// What the program calls of a server. Its routines are all inline or pure, so the program
// needs nothing of the server's own type (the sanitizers' dynamic type checks would).
class IDocumentServer {
 public:
  virtual ~IDocumentServer() = default;
  // Binds 127.0.0.1 and starts the listener; the port, or 0 when nothing could be bound.
  virtual int32_t Start() = 0;
  // Refuses what still comes, ends the open connections and joins every thread.
  virtual void Stop() = 0;
  virtual bool Running() const = 0;
  virtual int32_t Port() const = 0;
};

class TDocumentServer : public IDocumentServer {
 public:
  // The lock outlives the server.
  TDocumentServer(TServedBook book, TGuiLock& lock, TDocumentServerLimits limits = {});
  ~TDocumentServer() override;
  TDocumentServer(const TDocumentServer&) = delete;
  TDocumentServer& operator=(const TDocumentServer&) = delete;

  int32_t Start() override;
  void Stop() override;
  bool Running() const override { return port_ > 0; }
  int32_t Port() const override { return port_; }

 private:
  class TConnections;
  // A file answered from memory: its bytes, and a copy the kernel sends straight from its
  // own pages (-1 when none could be made).
  struct TKeptFile {
    HBArray bytes;
    int copy = -1;
    ~TKeptFile();
  };
  // What a request thread sends for a plain GET or HEAD of a kept file.
  struct TKeptAnswer {
    std::string head;
    std::shared_ptr<const TKeptFile> file;  // null for HEAD
    bool close = false;
  };
  // Method and Host; false with the refusal set. carried: the request holds a token handed
  // out; without one, nothing of it is shown on screen.
  bool Admit(const httplib::Request& request, httplib::Response& response, bool carried) const;
  bool OurHost(const std::string& host, size_t count) const;
  void Answer(const httplib::Request& request, httplib::Response& response, bool carried);
  // A request head that asks for a kept file and nothing cpp-httplib would answer in another
  // way, answered as cpp-httplib answers it (checks, log lines and bytes); nothing otherwise.
  // last: the connection's last request.
  std::optional<TKeptAnswer> KeptAnswer(std::string_view head, bool last);
  std::string MimeType(const std::string& path) const;
  std::shared_ptr<const TKeptFile> KeptFile(const std::string& path);
  std::shared_ptr<const HBArray> Kept(const std::string& path);
  std::shared_ptr<const HBArray> Keep(const std::string& path, HBArray bytes);

  TServedBook book_;
  TGuiLock& lock_;
  TDocumentServerLimits limits_;
  std::map<std::string, std::string> mimeTypes_;  // lower-case extension without dot
  struct TKept {
    std::shared_ptr<const TKeptFile> file;
    size_t bytes = 0;  // of the budget
    std::chrono::steady_clock::time_point loaded;
  };
  std::mutex keptMutex_;
  std::map<std::string, TKept> kept_;
  size_t keptBytes_ = 0;
  std::unique_ptr<TConnections> connections_;
  std::unique_ptr<httplib::Server> server_;
  std::thread listener_;
  std::atomic<bool> stopping_{false};
  int32_t port_ = 0;
};

// Turns the bytes of a word-position file into the PDF view's highlight file for the terms
// (one a line); nothing changes when either is empty.
void BuildPdfHighlightAnswer(HBArray& bytes, const std::string& terms);

// The request's target as the log shows it: the access token in the first segment replaced.
std::string RedactServedTarget(const std::string& target);
// Whether the first segment of the target is a token the book set handed out.
bool CarriesServedToken(const std::string& target);

// What a request sent as the log shows it: bytes outside printable ASCII, and "\", written
// as \xNN; cut after 120 bytes with "...". Never shown as a message on screen.
std::string LoggedRequestText(const std::string& text);

// The file a served path names inside the book: the text after "mainbook/mainbook/",
// percent-decoded once, "/" turned into "\". Empty when the path names no such file:
// a bad escape, a control byte, an absolute or drive path, an empty, "." or ".." segment.
std::string ServedBookPath(const std::string& rawPath);

// The server library: its file name and what its entry (QuillServerPart) gives.
inline constexpr char kServerPartLibrary[] = "libquill_server.so";
class IServerPart {
 public:
  virtual ~IServerPart() = default;
  virtual std::unique_ptr<IDocumentServer> NewServer(TServedBook book, TGuiLock& lock,
                                                     TDocumentServerLimits limits) = 0;
};
// Loads the library the first time; null when it cannot be loaded (logged once).
IServerPart* ServerPart();
