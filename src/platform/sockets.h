#pragma once
// Facts of an open TCP socket of this process, for servers that watch their connections.

#include <cstdint>

namespace plat {

// The IPv4 port of the socket's own end and of its peer; -1 when the descriptor is no
// connected IPv4 socket (a listening socket has no peer).
int SocketLocalPort(int fd);
int SocketPeerPort(int fd);
// Every byte the connection has received so far (the kernel's count); 0 when unknown.
uint64_t SocketBytesReceived(int fd);

}  // namespace plat
