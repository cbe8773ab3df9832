#pragma once
// Stream sockets of the local (Unix) domain, without a network library: a listening socket
// only its user may reach, connections and exchanges bounded in time. Descriptors are
// close-on-exec; the caller closes them. Writes never raise SIGPIPE.

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace plat {

// A non-blocking socket listening at the path, its file readable and writable by the user
// alone; -1 when the path is too long, exists or cannot be bound.
int LocalListen(const std::string& path);
// The next waiting connection of a listening socket, non-blocking; -1 when none waits.
int LocalAccept(int listening);
// A blocking connection to the socket at the path; -1 when nobody listens there or the
// listener does not take it within the time.
int LocalConnect(const std::string& path, int timeoutMs);
// The user and process at the other end of a connected socket; false when the system does
// not tell.
bool LocalPeer(int fd, uid_t& uid, pid_t& pid);
// Writes every byte within the time; false when the time ran out or the peer went.
bool LocalSendAll(int fd, const char* data, size_t size, int timeoutMs);
// Reads at most size bytes once some arrive within the time: the count, 0 at the peer's
// end, -1 when the time ran out or on an error.
ssize_t LocalReceive(int fd, char* buffer, size_t size, int timeoutMs);

}  // namespace plat
