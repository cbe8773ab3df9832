// The channel between instances over a local socket.

#include "shell/instancechannel.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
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

bool HasMagic(const char* bytes) { return std::memcmp(bytes, kFrameMagic, sizeof kFrameMagic) == 0; }

// A folder the user alone may enter, made when missing.
bool PrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info{};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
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

}  // namespace

std::string SocketFolder() {
  std::string folder;
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home == '/') {
    if (!PrivateFolder(WithSlash(home))) return {};
    folder = WithSlash(home) + "run/";
  } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    folder = WithSlash(runtime) + "quillarium/";
  } else {
    folder = "/tmp/quillarium-" + std::to_string(::geteuid()) + "/";
  }
  return PrivateFolder(folder) ? folder : std::string();
}

std::string SocketPath(const std::string& folder, const std::string& className) {
  // FNV-1a keeps names apart that differ only in characters the file name drops.
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : className) hash = (hash ^ c) * 1099511628211ull;
  std::string readable;
  for (unsigned char c : className)
    if (readable.size() < 32) readable.push_back(std::isalnum(c) && c < 128 ? static_cast<char>(c) : '_');
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
  std::string path = folder + readable + "-" + digits;
  // Socket addresses hold at most 107 bytes.
  if (path.size() > 100) path = folder + digits;
  return path;
}

bool PeerOf(int fd, uid_t& uid, pid_t& pid) {
  struct ucred credentials{};
  socklen_t size = sizeof credentials;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return false;
  uid = credentials.uid;
  pid = credentials.pid;
  return true;
}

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
  QPointer<QLocalSocket> socket;
  std::string bytes;
  bool whole = false;
  bool refused = false;
};

TInstanceServer::TInstanceServer(std::string socketPath, TInstanceReceiver receiver, uid_t allowedUser)
    : path_(std::move(socketPath)), receiver_(std::move(receiver)), allowedUser_(allowedUser) {}

TInstanceServer::~TInstanceServer() {
  for (auto& connection : connections_)
    if (connection->socket) connection->socket->abort();
  if (server_) server_->close();
}

bool TInstanceServer::Listen() {
  if (path_.empty()) return false;
  const QString name = QString::fromStdString(path_);
  // A socket somebody answers on belongs to a running instance; one nobody answers on is
  // what a killed instance leaves.
  if (struct stat info{}; ::lstat(path_.c_str(), &info) == 0) {
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(1000)) {
      probe.abort();
      LogDebug("Instance channel: another instance answers on " + path_);
      return false;
    }
    if (!S_ISSOCK(info.st_mode) || ::unlink(path_.c_str()) != 0) return false;
  }
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name)) {
    LogWarning("Instance channel: cannot listen on " + path_ + ": " + server_->errorString().toStdString());
    delete server_;
    server_ = nullptr;
    return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] { Accept(); });
  return true;
}

void TInstanceServer::Accept() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    uid_t uid = 0;
    pid_t pid = 0;
    if (!PeerOf(static_cast<int>(socket->socketDescriptor()), uid, pid) || uid != allowedUser_) {
      LogWarning("Instance channel: connection of user " + std::to_string(uid) + " refused");
      socket->abort();
      socket->deleteLater();
      continue;
    }
    auto connection = std::make_unique<TConnection>();
    connection->socket = socket;
    TConnection* raw = connection.get();
    connections_.push_back(std::move(connection));
    connect(socket, &QLocalSocket::readyRead, this, [this, raw] { Read(raw); });
    connect(socket, &QLocalSocket::disconnected, this, [this, raw] {
      if (!raw->whole) Drop(raw);
    });
    // A peer that never completes its frame loses the connection.
    QTimer::singleShot(5000, this, [this, raw] {
      for (auto& held : connections_)
        if (held.get() == raw && !raw->whole) return Drop(raw);
    });
    Read(raw);
  }
}

void TInstanceServer::Read(TConnection* connection) {
  if (connection->whole || !connection->socket) return;
  QLocalSocket* socket = connection->socket;
  const size_t room = kHeaderBytes + kMaxFrameBytes + 1 - connection->bytes.size();
  const QByteArray chunk = socket->read(static_cast<qint64>(room));
  connection->bytes.append(chunk.constData(), static_cast<size_t>(chunk.size()));
  if (connection->bytes.size() < kHeaderBytes) return;
  const char* head = connection->bytes.data();
  const uint32_t length = GetWord(head + 8);
  if (!HasMagic(head) || length > kMaxFrameBytes) {
    LogWarning("Instance channel: malformed or oversized frame refused");
    return Drop(connection);
  }
  if (connection->bytes.size() < kHeaderBytes + length) return;
  if (connection->bytes.size() > kHeaderBytes + length) return Drop(connection);
  connection->whole = true;
  RunQueue();
}

void TInstanceServer::Drop(TConnection* connection) {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->get() != connection) continue;
    if (QLocalSocket* socket = connection->socket) {
      socket->disconnect(this);
      socket->abort();
      socket->deleteLater();
    }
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
    // The sender waits for this answer.
    if (QLocalSocket* socket = next->socket) {
      std::string answer(kFrameMagic, sizeof kFrameMagic);
      PutWord(answer, kStatusDone);
      socket->disconnect(this);
      socket->write(answer.data(), static_cast<qint64>(answer.size()));
      socket->flush();
      socket->disconnectFromServer();
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
      next->socket = nullptr;
    }
    for (auto it = connections_.begin(); it != connections_.end(); ++it)
      if (it->get() == next) {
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
  return folder.empty() ? std::string() : SocketPath(folder, className);
}

bool TLocalInstanceChannel::Send(const std::string& className, uint32_t tag, const std::string& data, int timeoutMs,
                                 pid_t* peerPid) {
  const std::string path = Path(className);
  if (path.empty() || data.size() > kMaxFrameBytes) return false;
  // Our own listening socket is no other instance.
  if (server_ && server_->SocketPath() == path) return false;
  QLocalSocket socket;
  socket.connectToServer(QString::fromStdString(path));
  if (!socket.waitForConnected(2000)) return false;
  uid_t uid = 0;
  pid_t pid = 0;
  // A socket someone else made in our place is no instance of ours.
  if (!PeerOf(static_cast<int>(socket.socketDescriptor()), uid, pid) || uid != ::geteuid()) {
    LogWarning("Instance channel: the socket " + path + " belongs to another user");
    socket.abort();
    return false;
  }
  if (peerPid) *peerPid = pid;
  const std::string frame = EncodeFrame(tag, data);
  socket.write(frame.data(), static_cast<qint64>(frame.size()));
  QElapsedTimer clock;
  clock.start();
  while (socket.bytesToWrite() > 0 && clock.elapsed() < timeoutMs)
    if (!socket.waitForBytesWritten(static_cast<int>(timeoutMs - clock.elapsed()))) break;
  QByteArray answer;
  while (answer.size() < 8 && clock.elapsed() < timeoutMs) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(static_cast<int>(timeoutMs - clock.elapsed())))
      break;
    answer += socket.read(8 - answer.size());
  }
  socket.abort();
  return answer.size() == 8 && HasMagic(answer.constData()) && GetWord(answer.constData() + 4) == kStatusDone;
}

bool TLocalInstanceChannel::FindRunning(const std::string& className) { return Send(className, 0, {}, 2000); }

void TLocalInstanceChannel::SendCommandLine(const std::string& className, const std::string& text) {
  // The sender waits until the command has run; a receiver that hangs does not hold it.
  if (!Send(className, COPYDATA_COMMANDLINE, text, 60000))
    LogWarning("Instance channel: the command line was not taken");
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
