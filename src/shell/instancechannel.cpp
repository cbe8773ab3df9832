// The channel between instances over a local socket.

#include "shell/instancechannel.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "core/logging.h"
#include "platform/environment.h"
#include "platform/localsockets.h"
#include "shell/commandline.h"

namespace instances {
namespace {

void PutWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetWord(const char* bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[i]);
  return value;
}

// Socket addresses hold at most 107 bytes.
constexpr size_t kMaxSocketPathBytes = 100;
constexpr size_t kShortFolderBytes = 64;

bool HasMagic(const char* bytes) { return std::memcmp(bytes, kFrameMagic, sizeof kFrameMagic) == 0; }

// A folder the user alone may enter, made when missing.
bool PrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  // Without its trailing "/": lstat would follow a link planted in the folder's place.
  const std::string name = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  struct stat info{};
  if (::lstat(name.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(name.c_str(), 0700) != 0) return false;
  return true;
}

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Whether the process has ended (gone, or a zombie waiting for its parent).
bool ProcessEnded(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t paren = line.rfind(')');
  if (paren == std::string::npos || paren + 2 >= line.size()) return false;
  const char state = line[paren + 2];
  return state == 'Z' || state == 'X';
}

bool WaitForEnd(pid_t pid, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!ProcessEnded(pid)) {
    if (clock.elapsed() >= ms) return false;
    QThread::msleep(20);
  }
  return true;
}

// The process still belongs to this user (its number was not given to another's).
bool OwnProcess(pid_t pid) {
  struct stat info{};
  return ::stat(("/proc/" + std::to_string(pid)).c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

// The runtime folder of the user, short enough for a socket name of a few bytes more.
// Without XDG_RUNTIME_DIR, a folder of the temporary one; anybody may make that name first,
// so when it is not the user's own the user's state folder serves, which nobody else can
// take.
std::string RuntimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime && *runtime == '/' && std::strlen(runtime) <= kShortFolderBytes)
    if (const std::string folder = WithSlash(runtime) + "quillarium/"; PrivateFolder(folder)) return folder;
  const char* temporary = std::getenv("TMPDIR");
  const std::string shared = WithSlash(temporary && *temporary == '/' ? temporary : "/tmp") + "quillarium-" +
                             std::to_string(::geteuid()) + "/";
  if (shared.size() <= kShortFolderBytes && PrivateFolder(shared)) return shared;
  const std::string own = plat::UserStateFolder() + "run/";
  if (own.size() <= kShortFolderBytes && PrivateFolder(own)) {
    LogWarning("Instance channel: " + shared + " is no private folder of this user; " + own + " serves");
    return own;
  }
  return {};
}

uint64_t NameHash(const std::string& text) {
  // FNV-1a keeps names apart that differ only in characters the file name drops.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
  return hash;
}

std::string HexDigits(uint64_t value) {
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(value));
  return digits;
}

}  // namespace

std::string SocketFolder() {
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home == '/') {
    // The home may be a folder others share or use: made when missing, never changed.
    const std::string folder = WithSlash(home);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (PrivateFolder(folder + "run/")) return folder + "run/";
    LogWarning("Instance channel: " + folder + "run/ is no private folder of this user; the runtime folder serves");
  }
  return RuntimeFolder();
}

std::string SocketPath(const std::string& folder, const std::string& className) {
  std::string readable;
  for (unsigned char c : className)
    if (readable.size() < 32) readable.push_back(std::isalnum(c) && c < 128 ? static_cast<char>(c) : '_');
  const std::string digits = HexDigits(NameHash(className));
  if (folder.size() + readable.size() + 1 + digits.size() <= kMaxSocketPathBytes)
    return folder + readable + "-" + digits;
  if (folder.size() + digits.size() <= kMaxSocketPathBytes) return folder + digits;
  // A folder too deep for a socket address: a name for folder and class together in the
  // user's runtime folder.
  const std::string runtime = RuntimeFolder();
  if (runtime.empty()) return {};
  return runtime + "h-" + HexDigits(NameHash(folder + className));
}

bool PeerOf(int fd, uid_t& uid, pid_t& pid) { return plat::LocalPeer(fd, uid, pid); }

std::string EncodeFrame(uint32_t tag, const std::string& data) {
  std::string frame(kFrameMagic, sizeof kFrameMagic);
  PutWord(frame, tag);
  PutWord(frame, static_cast<uint32_t>(data.size()));
  return frame + data;
}

}  // namespace instances

using namespace instances;

// One connection: its bytes until the frame is whole, then its place in the queue.
struct TInstanceServer::TConnection {
  int fd = -1;
  QSocketNotifier* readable = nullptr;
  std::string bytes;
  bool whole = false;
};

void TInstanceServer::Close(TConnection& connection) {
  // The notifier may be the one whose signal runs now.
  if (connection.readable) {
    connection.readable->setEnabled(false);
    connection.readable->deleteLater();
    connection.readable = nullptr;
  }
  if (connection.fd >= 0) ::close(connection.fd);
  connection.fd = -1;
}

TInstanceServer::TInstanceServer(std::string socketPath, TInstanceReceiver receiver, uid_t allowedUser)
    : path_(std::move(socketPath)), receiver_(std::move(receiver)), allowedUser_(allowedUser) {}

TInstanceServer::~TInstanceServer() {
  for (auto& connection : connections_) Close(*connection);
  if (listening_ >= 0) {
    delete incoming_;
    ::close(listening_);
    ::unlink(path_.c_str());
  }
}

bool TInstanceServer::Listen() {
  if (path_.empty() || listening_ >= 0) return false;
  // A socket somebody answers on belongs to a running instance; one nobody answers on is
  // what a killed instance leaves.
  if (struct stat info{}; ::lstat(path_.c_str(), &info) == 0) {
    if (const int probe = plat::LocalConnect(path_, 1000); probe >= 0) {
      ::close(probe);
      LogDebug("Instance channel: another instance answers on " + path_);
      return false;
    }
    if (!S_ISSOCK(info.st_mode) || ::unlink(path_.c_str()) != 0) return false;
  }
  listening_ = plat::LocalListen(path_);
  if (listening_ < 0) {
    LogWarning("Instance channel: cannot listen on " + path_ + ": " + std::strerror(errno));
    return false;
  }
  incoming_ = new QSocketNotifier(listening_, QSocketNotifier::Read, this);
  connect(incoming_, &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

void TInstanceServer::Accept() {
  for (int fd; (fd = plat::LocalAccept(listening_)) >= 0;) {
    uid_t uid = 0;
    pid_t pid = 0;
    if (!PeerOf(fd, uid, pid) || uid != allowedUser_) {
      LogWarning("Instance channel: connection of user " + std::to_string(uid) + " refused");
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<TConnection>();
    connection->fd = fd;
    TConnection* raw = connection.get();
    connections_.push_back(std::move(connection));
    raw->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(raw->readable, &QSocketNotifier::activated, this, [this, raw] { Read(raw); });
    // A peer that never completes its frame loses the connection.
    QTimer::singleShot(5000, this, [this, raw] {
      for (auto& held : connections_)
        if (held.get() == raw && !raw->whole) return Drop(raw);
    });
    Read(raw);
  }
}

void TInstanceServer::Read(TConnection* connection) {
  if (connection->whole || connection->fd < 0) return;
  // A frame and one byte more than it may hold tells an oversized one.
  char chunk[16384];
  bool ended = false;
  for (;;) {
    const size_t room = kHeaderBytes + kMaxFrameBytes + 1 - connection->bytes.size();
    if (room == 0) break;
    const ssize_t got = plat::LocalReceive(connection->fd, chunk, std::min(room, sizeof chunk), 0);
    if (got < 0 && errno == EAGAIN) break;
    // The peer went (or failed): what it sent before still counts.
    if (got <= 0) {
      ended = true;
      break;
    }
    connection->bytes.append(chunk, static_cast<size_t>(got));
  }
  if (connection->bytes.size() >= kHeaderBytes) {
    const char* head = connection->bytes.data();
    const uint32_t length = GetWord(head + 8);
    if (!HasMagic(head) || length > kMaxFrameBytes) {
      LogWarning("Instance channel: malformed or oversized frame refused");
      return Drop(connection);
    }
    if (connection->bytes.size() > kHeaderBytes + length) return Drop(connection);
    if (connection->bytes.size() == kHeaderBytes + length) {
      connection->whole = true;
      connection->readable->setEnabled(false);
      return RunQueue();
    }
  }
  // A frame cut short by the peer's end is never whole.
  if (ended) Drop(connection);
}

void TInstanceServer::Drop(TConnection* connection) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->get() != connection) continue;
    Close(*connection);
    connections_.erase(it);
    return;
  }
}

void TInstanceServer::RunQueue() {
  // One frame at a time: a command that pumps messages does not start the next.
  if (running_) return;
  running_ = true;
  for (;;) {
    TConnection* next = nullptr;
    for (auto& connection : connections_)
      if (connection->whole) {
        next = connection.get();
        break;
      }
    if (!next) break;
    const uint32_t tag = GetWord(next->bytes.data() + 4);
    const std::string data = next->bytes.substr(kHeaderBytes);
    try {
      // Tag 0 only asks whether somebody answers.
      if (receiver_ && tag != 0) receiver_(tag, data);
    } catch (...) {
      LogError("Instance channel: the command raised an exception");
    }
    // The sender waits for this answer; eight bytes fit a fresh socket's buffer.
    std::string answer(kFrameMagic, sizeof kFrameMagic);
    PutWord(answer, kStatusDone);
    if (next->fd >= 0) plat::LocalSendAll(next->fd, answer.data(), answer.size(), 1000);
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
      if (it->get() == next) {
        Close(*next);
        connections_.erase(it);
        break;
      }
  }
  running_ = false;
}

TLocalInstanceChannel::TLocalInstanceChannel(std::string socketFolder) : folder_(std::move(socketFolder)) {}

TLocalInstanceChannel::~TLocalInstanceChannel() = default;

std::string TLocalInstanceChannel::Path(const std::string& className) const {
  const std::string folder = folder_.empty() ? SocketFolder() : folder_;
  const std::string path = folder.empty() ? std::string() : SocketPath(folder, className);
  // Without a channel "oneinstance" cannot find a running reader: said, not passed over.
  if (path.empty()) LogWarning("Instance channel: no private folder for the socket of " + className);
  return path;
}

bool TLocalInstanceChannel::Send(const std::string& className, uint32_t tag, const std::string& data, int timeoutMs,
                                 pid_t* peerPid) {
  const std::string path = Path(className);
  if (path.empty() || data.size() > kMaxFrameBytes) return false;
  // Our own listening socket is no other instance.
  if (server_ && server_->SocketPath() == path) return false;
  const int fd = plat::LocalConnect(path, 2000);
  if (fd < 0) return false;
  uid_t uid = 0;
  pid_t pid = 0;
  // A socket someone else made in our place is no instance of ours.
  if (!PeerOf(fd, uid, pid) || uid != ::geteuid()) {
    LogWarning("Instance channel: the socket " + path + " belongs to another user");
    ::close(fd);
    return false;
  }
  if (peerPid) *peerPid = pid;
  const std::string frame = EncodeFrame(tag, data);
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed())); };
  bool done = plat::LocalSendAll(fd, frame.data(), frame.size(), timeoutMs);
  char answer[8];
  size_t have = 0;
  while (done && have < sizeof answer) {
    const ssize_t got = plat::LocalReceive(fd, answer + have, sizeof answer - have, left());
    if (got <= 0) done = false;
    else have += static_cast<size_t>(got);
  }
  ::close(fd);
  return done && HasMagic(answer) && GetWord(answer + 4) == kStatusDone;
}

bool TLocalInstanceChannel::FindRunning(const std::string& className) { return Send(className, 0, {}, 2000); }

bool TLocalInstanceChannel::SendCommandLine(const std::string& className, const std::string& text) {
  // The sender waits until the command has run; a receiver that hangs does not hold it.
  if (Send(className, COPYDATA_COMMANDLINE, text, 60000)) return true;
  LogWarning("Instance channel: the command line was not taken");
  return false;
}

void TLocalInstanceChannel::CloseRunningInstance(const std::string& className) {
  QElapsedTimer clock;
  clock.start();
  pid_t pid = 0;
  Send(className, INSTANCE_CLOSE, {}, 5000, &pid);
  if (pid <= 0 || pid == ::getpid()) return;
  if (WaitForEnd(pid, static_cast<int>(std::max<qint64>(0, 5000 - clock.elapsed())))) return;
  if (!OwnProcess(pid)) return;
  ::kill(pid, SIGTERM);
  if (WaitForEnd(pid, 1000)) return;
  if (OwnProcess(pid)) ::kill(pid, SIGKILL);
  WaitForEnd(pid, 1000);
}

void TLocalInstanceChannel::Listen(const std::string& className, TInstanceReceiver receiver) {
  server_ = std::make_unique<TInstanceServer>(Path(className), std::move(receiver), ::geteuid());
  if (!server_->Listen()) server_.reset();
}

void TLocalInstanceChannel::StopListening() { server_.reset(); }
