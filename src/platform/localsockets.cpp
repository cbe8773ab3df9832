/*
 * Sets up Unix stream sockets and moves bytes over them under a time limit. LocalSendAll and
 * LocalReceive try the transfer first with MSG_DONTWAIT and poll only when the kernel has no room
 * or no data, so they work alike on blocking and non-blocking sockets. Their deadline is fixed on
 * the steady clock at entry, so partial or interrupted rounds do not lengthen it.
 */
#include "platform/localsockets.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace plat {
namespace {

bool Address(const std::string& path, sockaddr_un& address) {
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  // The closing zero must fit as well: an array of 108 bytes takes 107 characters. An empty path
  // would leave a leading zero byte, which Linux reads as an abstract name and not as a file.
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Waits for the events until the time is up: true when they came.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd entry{fd, events, 0};
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Worked out anew each round, so a poll broken by a signal waits only for the rest: 200 ms
    // gone of 500 leave 300.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    const int ready = ::poll(&entry, 1, static_cast<int>(left.count() < 0 ? 0 : left.count()));
    // An error or hang-up counts as ready too; the caller's next send or recv then tells which.
    if (ready > 0) return true;
    if (ready == 0) {
      errno = EAGAIN;
      return false;
    }
    if (errno != EINTR) return false;
  }
}

}  // namespace

int LocalListen(const std::string& path) {
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  // The socket's mode becomes the file's at bind (less the umask): never a moment open to others.
  if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  // The umask may have taken bits at bind, so the mode is set again. From here on the file is ours
  // and a failure removes it; after a failed bind it may be another listener's and stays.
  if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(fd, SOMAXCONN) != 0) {
    ::unlink(path.c_str());
    ::close(fd);
    return -1;
  }
  return fd;
}

int LocalAccept(int listening) {
  for (;;) {
    // On Linux an accepted socket does not inherit these flags from the listener.
    const int fd = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

int LocalConnect(const std::string& path, int timeoutMs) {
  sockaddr_un address;
  if (!Address(path, address)) return -1;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A listener whose queue is full keeps a blocking connect waiting, at most this long.
  timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int result;
  do result = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  while (result != 0 && errno == EINTR);
  if (result != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool LocalPeer(int fd, uid_t& uid, pid_t& pid) {
  struct ucred credentials{};
  socklen_t size = sizeof credentials;
  if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials)
    return false;
  // Written on success alone; on failure the caller's values stay.
  uid = credentials.uid;
  pid = credentials.pid;
  return true;
}

bool LocalSendAll(int fd, const char* data, size_t size, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (size > 0) {
    const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    // Looked at after a send was tried, so even a timeout of 0 sends what fits at once.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitFor(fd, POLLOUT, static_cast<int>(left.count()))) return false;
  }
  return true;
}

ssize_t LocalReceive(int fd, char* buffer, size_t size, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, size, MSG_DONTWAIT);
    if (got >= 0) return got;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitFor(fd, POLLIN, static_cast<int>(left.count()))) {
      errno = EAGAIN;
      return -1;
    }
  }
}

}  // namespace plat
