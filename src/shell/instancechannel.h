#pragma once
// The channel between instances over a local socket (platform/localsockets.h, so that no
// network library loads at start): one socket per user and window class
// in a folder only the user can enter, peers checked to be the same user on both ends,
// frames bounded. A frame is the magic "QLIC", the tag and the byte count (32 bits each,
// little-endian) and the bytes; the answer is the magic and a status word, written once
// the receiver has handled the frame.

#include <sys/types.h>

#include <QObject>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "shell/instances.h"

class QSocketNotifier;

namespace instances {

inline constexpr char kFrameMagic[4] = {'Q', 'L', 'I', 'C'};
inline constexpr size_t kHeaderBytes = 12;
// A command line longer than this is refused.
inline constexpr uint32_t kMaxFrameBytes = 64 * 1024;
inline constexpr uint32_t kStatusDone = 0;
inline constexpr uint32_t kStatusRefused = 1;

// The folder of the sockets: $QUILLARIUM_HOME/run, else $XDG_RUNTIME_DIR/quillarium, else
// $TMPDIR/quillarium-<uid> (/tmp without TMPDIR), else, when another made that one, "run" in
// the user's state folder; made with mode 0700, passed over when it is not a folder the user
// owns. $QUILLARIUM_HOME itself is made when missing but its mode never changed. Ends
// with '/'.
std::string SocketFolder();
// The socket's path for a window class inside the folder; when that is too long for a socket
// address, a short name hashed from folder and class in the user's runtime folder (empty
// when there is none).
std::string SocketPath(const std::string& folder, const std::string& className);
// The peer of a connected local socket; false when the system does not tell.
bool PeerOf(int fd, uid_t& uid, pid_t& pid);
std::string EncodeFrame(uint32_t tag, const std::string& data);

}  // namespace instances

// The running instance's side: listens on the socket, checks every peer, reads one frame
// per connection and hands it to the receiver, one at a time.
class TInstanceServer : public QObject {
 public:
  // allowedUser: the only user whose connections are served (the program's own).
  TInstanceServer(std::string socketPath, TInstanceReceiver receiver, uid_t allowedUser);
  ~TInstanceServer() override;
  // Starts listening; a socket left by an instance that died is removed first. False when
  // another instance listens there, or the socket cannot be made.
  bool Listen();
  const std::string& SocketPath() const { return path_; }

 private:
  struct TConnection;
  void Accept();
  void Read(TConnection* connection);
  void Drop(TConnection* connection);
  void RunQueue();
  static void Close(TConnection& connection);

  std::string path_;
  TInstanceReceiver receiver_;
  uid_t allowedUser_;
  int listening_ = -1;
  QSocketNotifier* incoming_ = nullptr;
  std::deque<std::unique_ptr<TConnection>> connections_;
  bool running_ = false;
};

// The program's channel: the sender's side and, while it listens, a server.
class TLocalInstanceChannel : public IInstanceChannel {
 public:
  // socketFolder empty: instances::SocketFolder().
  explicit TLocalInstanceChannel(std::string socketFolder = {});
  ~TLocalInstanceChannel() override;

  bool FindRunning(const std::string& className) override;
  bool SendCommandLine(const std::string& className, const std::string& text) override;
  void CloseRunningInstance(const std::string& className) override;
  void Listen(const std::string& className, TInstanceReceiver receiver) override;
  void StopListening() override;

  // One frame to the instance of the class, waiting for its answer up to timeoutMs (tag 0:
  // only the answer). False when no instance of this user answered or it refused the frame.
  bool Send(const std::string& className, uint32_t tag, const std::string& data, int timeoutMs,
            pid_t* peerPid = nullptr);
  bool Listening() const { return server_ != nullptr; }

 private:
  std::string Path(const std::string& className) const;
  std::string folder_;
  std::unique_ptr<TInstanceServer> server_;
};
