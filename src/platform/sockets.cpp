/*
 * Asks the kernel about a descriptor on each call and keeps nothing between calls; a failed call
 * becomes a fixed return value.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace plat {

int SocketLocalPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  // An IPv6 socket can answer too, so the family is checked before the port is read.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET) return -1;
  return ntohs(address.sin_port);
}

int SocketPeerPort(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0 || address.sin_family != AF_INET) return -1;
  return ntohs(address.sin_port);
}

uint64_t SocketBytesReceived(int fd) {
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return 0;
  return info.tcpi_bytes_received;
}

}  // namespace plat
