// Local stream sockets: the listening socket's file is the user's alone, exchanges end
// within their time, and a path nobody listens on or that cannot be an address is refused.
#include "platform/localsockets.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/test_support.h"

namespace {

TEST(LocalSockets, ConnectionsAreServedBoundedInTimeAndTellTheirPeer) {
  const std::string path = quilltest::SubFolder("sockets") + "listen";
  const int listening = plat::LocalListen(path);
  ASSERT_GE(listening, 0);
  struct stat info{};
  ASSERT_EQ(::lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A second listener on the same path is refused; nobody waits yet.
  EXPECT_LT(plat::LocalListen(path), 0);
  EXPECT_LT(plat::LocalAccept(listening), 0);

  const int client = plat::LocalConnect(path, 1000);
  ASSERT_GE(client, 0);
  const int served = plat::LocalAccept(listening);
  ASSERT_GE(served, 0);
  uid_t uid = 0;
  pid_t pid = 0;
  ASSERT_TRUE(plat::LocalPeer(served, uid, pid));
  EXPECT_EQ(uid, ::geteuid());
  EXPECT_EQ(pid, ::getpid());

  ASSERT_TRUE(plat::LocalSendAll(client, "hello", 5, 1000));
  char buffer[16];
  EXPECT_EQ(plat::LocalReceive(served, buffer, sizeof buffer, 1000), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");
  // Nothing more comes: the wait ends with its time.
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(plat::LocalReceive(served, buffer, sizeof buffer, 100), -1);
  EXPECT_GE(std::chrono::steady_clock::now() - begun, std::chrono::milliseconds(90));
  // The peer's end reads as 0; writing to a peer that went fails without a signal.
  ::close(client);
  EXPECT_EQ(plat::LocalReceive(served, buffer, sizeof buffer, 1000), 0);
  EXPECT_FALSE(plat::LocalSendAll(served, "x", 1, 100));
  ::close(served);
  ::close(listening);
  ::unlink(path.c_str());

  // Nobody listens there any more; a path longer than an address holds is no socket.
  EXPECT_LT(plat::LocalConnect(path, 100), 0);
  const std::string tooLong = quilltest::SubFolder("sockets") + std::string(120, 'x');
  EXPECT_LT(plat::LocalListen(tooLong), 0);
  EXPECT_LT(plat::LocalConnect(tooLong, 100), 0);
}

}  // namespace
