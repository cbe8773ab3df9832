#pragma once
// A remote book server for tests: answers every command of the remote book protocol from
// the books of a publication folder (written by the publication writer), read with the
// program's own local readers, over a TCP length frame and over HTTP, each on a free
// loopback port. Switches make it misbehave.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "library/search/indexsearch.h"

class TBookSet;

namespace quilltest {

struct TServedBook {
  std::string name;  // the book name requests carry
  std::string path;  // Windows-1252 path below the root: book folder + base, e.g. "mainbook\\mainbook"
};

struct TServedRequest {
  bool http = false;
  std::string method;   // "GET" or "POST" over HTTP; "FRAME" over TCP
  std::string target;   // HTTP request target as sent
  std::string command;  // lower-case, from the header; "heartbeat" for the connection check
  std::string user;
  std::string password;
  std::string bytes;  // the request's typed values
};

class TRemoteTestServer {
 public:
  // root: native folder of the publication, ending in '/'.
  TRemoteTestServer(std::string root, std::vector<TServedBook> books);
  ~TRemoteTestServer();
  TRemoteTestServer(const TRemoteTestServer&) = delete;
  TRemoteTestServer& operator=(const TRemoteTestServer&) = delete;

  int TcpPort() const { return tcpPort_; }
  int HttpPort() const { return httpPort_; }
  // Closes the listeners (and with them every connection's chance of an answer).
  void Stop();

  // Credentials the server takes; others get "Login failed".
  std::string user = "user";
  std::string password = "tarv7306";

  // Switches; each may change while the server runs.
  std::atomic<bool> compress{false};         // replies as compressed payloads
  std::atomic<bool> errorReplies{false};     // every command answers an error value
  std::atomic<int> delayMs{0};               // wait before answering
  std::atomic<bool> dropConnections{false};  // close without answering
  std::atomic<int64_t> lengthOverride{0};    // nonzero: the reply's frame or Content-Length claims this
  std::atomic<bool> refusePost{false};       // POST answered "405 Method Not Allowed"
  std::atomic<bool> inflateBomb{false};      // replies inflate to 256 MiB of zeros
  std::atomic<bool> emptyReplies{false};     // frame length 0, empty HTTP body

  // The document check of NAHE and EXAKT for the queries the server evaluates ("SearchKey");
  // set it before the first request. Without it the evaluator's default applies.
  decltype(TQLIndexSearch::OnVerifyDocument) verifyDocument;

  std::vector<TServedRequest> Requests() const;
  void ClearRequests();

  // The reply to one request's bytes, as the server would send it before the switches.
  std::string Answer(const std::string& request, TServedRequest& seen);

 private:
  struct TBookReaders;
  void Listen(int fd, bool http);
  void Serve(int fd, bool http);
  void ServeFrames(int fd);
  void ServeHttp(int fd);
  // The connection check's answer is never packed: the client reads it as it comes.
  std::string Finish(std::string reply, bool heartbeat);

  std::string root_;
  std::vector<std::unique_ptr<TBookReaders>> books_;
  // Queries need the publication's configured index types, which only a book set knows.
  std::unique_ptr<TBookSet> searchSet_;
  int tcpListener_ = -1;
  int httpListener_ = -1;
  int tcpPort_ = 0;
  int httpPort_ = 0;
  std::atomic<bool> stopping_{false};
  std::vector<std::thread> threads_;
  std::mutex threadsLock_;
  mutable std::mutex lock_;  // readers and the request list
  std::vector<TServedRequest> requests_;
  std::vector<int> connections_;
};

}  // namespace quilltest
