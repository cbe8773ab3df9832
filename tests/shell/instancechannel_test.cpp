// The channel between instances inside one process: the server on the GUI thread, the
// sender on a thread of its own (it blocks until the answer comes).
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <functional>
#include <future>
#include <iostream>
#include <optional>

#include "platform/localsockets.h"
#include "shell/commandline.h"
#include "shell/instancechannel.h"
#include "support/eventloop_qt.h"
#include "support/test_support.h"

namespace {

using quilltest::Settle;

constexpr char kClass[] = "Group\\Project";

struct Received {
  uint32_t tag;
  std::string data;
};

class ChannelFixture : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = quilltest::SubFolder("sockets"); }

  // Runs the sender's work beside the event loop that serves it.
  template <class Work>
  auto Beside(Work work) {
    auto future = std::async(std::launch::async, work);
    Settle([&] { return future.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000);
    return future.get();
  }

  std::unique_ptr<TInstanceServer> Serve(uid_t user = ::geteuid()) {
    auto server = std::make_unique<TInstanceServer>(
        instances::SocketPath(folder_, kClass),
        [this](uint32_t tag, const std::string& data) { received_.push_back({tag, data}); }, user);
    EXPECT_TRUE(server->Listen());
    return server;
  }

  // A frame written as it stands, the answer's bytes read back (empty: none); with endSending
  // the sender ends its side once the bytes are written.
  std::string RawExchange(const std::string& bytes, bool endSending = false) {
    return Beside([&] {
      const int fd = plat::LocalConnect(instances::SocketPath(folder_, kClass), 2000);
      if (fd < 0) return std::string("no connection");
      // The server may hang up before it has read everything.
      plat::LocalSendAll(fd, bytes.data(), bytes.size(), 2000);
      if (endSending) ::shutdown(fd, SHUT_WR);
      std::string answer;
      char chunk[64];
      for (ssize_t got; (got = plat::LocalReceive(fd, chunk, sizeof chunk, 7000)) > 0;) answer.append(chunk, got);
      ::close(fd);
      return answer;
    });
  }

  std::string folder_;
  std::vector<Received> received_;
};

TEST_F(ChannelFixture, CommandLineAndCloseReachTheListeningInstance) {
  TLocalInstanceChannel sender(folder_);
  EXPECT_FALSE(Beside([&] { return sender.FindRunning(kClass); }));
  auto server = Serve();
  EXPECT_TRUE(Beside([&] { return sender.FindRunning(kClass); }));
  EXPECT_FALSE(Beside([&] { return sender.FindRunning("Group\\Other"); }));
  Beside([&] {
    sender.SendCommandLine(kClass, "oneinstance command=search:Haus caller=7");
    return 0;
  });
  pid_t peer = 0;
  EXPECT_TRUE(Beside([&] { return sender.Send(kClass, INSTANCE_CLOSE, {}, 5000, &peer); }));
  EXPECT_EQ(peer, ::getpid());
  ASSERT_EQ(received_.size(), 2u);
  EXPECT_EQ(received_[0].tag, static_cast<uint32_t>(COPYDATA_COMMANDLINE));
  EXPECT_EQ(received_[0].data, "oneinstance command=search:Haus caller=7");
  EXPECT_EQ(received_[1].tag, INSTANCE_CLOSE);
  // Twenty senders at once all come back, each line handled once.
  received_.clear();
  std::vector<std::future<bool>> senders;
  for (int i = 0; i < 20; ++i)
    senders.push_back(std::async(std::launch::async, [&, i] {
      TLocalInstanceChannel own(folder_);
      return own.Send(kClass, COPYDATA_COMMANDLINE, "command=test:" + std::to_string(i), 20000);
    }));
  Settle([&] { return received_.size() == 20; }, 20000);
  for (auto& done : senders) EXPECT_TRUE(done.get());
  EXPECT_EQ(received_.size(), 20u);
}

TEST_F(ChannelFixture, MalformedAndOversizedFramesAreDropped) {
  auto server = Serve();
  const std::string answerDone = std::string("QLIC") + quilltest::Le32({0});
  struct Case {
    const char* what;
    std::string bytes;
    bool handled;
    bool endSending = false;
  };
  const std::string big(instances::kMaxFrameBytes + 1, 'x');
  const Case cases[] = {
      {"well formed", instances::EncodeFrame(2028, "command=test:"), true},
      {"empty text", instances::EncodeFrame(2028, ""), true},
      {"wrong magic", "QLIX" + quilltest::Le32({2028, 4}) + "test", false},
      {"length over the bound", "QLIC" + quilltest::Le32({2028, static_cast<int32_t>(big.size())}) + big, false},
      {"huge length, few bytes", "QLIC" + quilltest::Le32({2028, -1}) + "x", false},
      {"more bytes than the length", instances::EncodeFrame(2028, "ab") + "cd", false},
      {"cut short", "QLIC" + quilltest::Le32({2028, 10}) + "abc", false},
      {"sender ends right after the frame", instances::EncodeFrame(2028, "command=test:"), true, true},
      {"sender ends before the frame is whole", "QLIC" + quilltest::Le32({2028, 10}) + "abc", false, true},
  };
  for (const Case& c : cases) {
    received_.clear();
    const std::string answer = RawExchange(c.bytes, c.endSending);
    EXPECT_EQ(answer == answerDone, c.handled) << c.what;
    EXPECT_EQ(received_.size(), c.handled ? 1u : 0u) << c.what;
  }
  // The sender refuses a line over the bound before it connects.
  TLocalInstanceChannel sender(folder_);
  received_.clear();
  EXPECT_FALSE(Beside([&] { return sender.Send(kClass, 2028, big, 2000); }));
  EXPECT_TRUE(received_.empty());
}

TEST_F(ChannelFixture, ConnectionsOfAnotherUserAreRefused) {
  // The server serves a user this process is not: its check on the socket refuses us.
  auto server = Serve(::geteuid() + 1);
  TLocalInstanceChannel sender(folder_);
  EXPECT_FALSE(Beside([&] { return sender.FindRunning(kClass); }));
  EXPECT_FALSE(Beside([&] { return sender.Send(kClass, 2028, "command=test:", 3000); }));
  EXPECT_TRUE(received_.empty());
  // The folder of the sockets lets nobody else in.
  struct stat info{};
  const std::string made = instances::SocketFolder();
  ASSERT_FALSE(made.empty());
  ASSERT_EQ(::stat(made.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ChannelFixture, ARealOtherUserIsRefusedByThePeerCheck) {
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() != 0 || !nobody) GTEST_SKIP() << "needs root and the user nobody";
  // A socket anybody may reach, so that only the check on the peer stands in the way.
  const std::string open = quilltest::SubFolder("open-sockets");
  ::chmod(quilltest::TestFolder().c_str(), 0755);
  ::chmod(open.c_str(), 0777);
  folder_ = open;
  auto server = Serve();
  const std::string path = instances::SocketPath(folder_, kClass);
  ::chmod(path.c_str(), 0777);
  const std::string frame = instances::EncodeFrame(2028, "command=test:");
  const pid_t child = ::fork();
  if (child == 0) {
    // The other user connects and sends; 0: connected but no answer came, 2: refused at
    // connect, 3: answered.
    if (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0) ::_exit(4);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(2);
    // The server may already have hung up: a write would end the child by SIGPIPE.
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char answer[8];
    ::_exit(::read(fd, answer, sizeof answer) > 0 ? 3 : 0);
  }
  int status = -1;
  Settle([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(received_.empty());
}

TEST_F(ChannelFixture, ASocketLeftByAKilledInstanceIsTakenOver) {
  // What a killed instance leaves: the socket file, with nobody listening.
  const std::string path = instances::SocketPath(folder_, kClass);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  TLocalInstanceChannel sender(folder_);
  EXPECT_FALSE(Beside([&] { return sender.FindRunning(kClass); }));
  auto server = Serve();
  EXPECT_TRUE(Beside([&] { return sender.FindRunning(kClass); }));
  // A second server on a live socket leaves it to the first.
  TInstanceServer second(path, {}, ::geteuid());
  EXPECT_FALSE(second.Listen());
  EXPECT_TRUE(Beside([&] { return sender.FindRunning(kClass); }));
  // The socket goes with its server.
  server.reset();
  struct stat info{};
  EXPECT_NE(::stat(path.c_str(), &info), 0);
}

// QUILLARIUM_HOME for one test, put back afterwards.
class HomeScope {
 public:
  explicit HomeScope(const std::string& home) {
    if (const char* old = std::getenv("QUILLARIUM_HOME")) old_ = old;
    ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  }
  ~HomeScope() { ::setenv("QUILLARIUM_HOME", old_.c_str(), 1); }

 private:
  std::string old_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info{};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A home the reader did not make (shared with others, or readable by them) keeps its mode;
// only its "run" folder is private.
TEST_F(ChannelFixture, AHomeTheReaderDidNotMakeKeepsItsMode) {
  for (const mode_t mode : {mode_t{01777}, mode_t{0755}}) {
    const std::string home = quilltest::SubFolder("home-" + std::to_string(mode));
    ASSERT_EQ(::chmod(home.c_str(), mode), 0);
    HomeScope scope(home);
    const std::string made = instances::SocketFolder();
    EXPECT_EQ(made, home + "run/");
    EXPECT_EQ(ModeOf(home), mode);
    EXPECT_EQ(ModeOf(made), 0700u);
  }
  // A missing home is made, private.
  const std::string fresh = quilltest::TestFolder() + "fresh-home/";
  HomeScope scope(fresh);
  EXPECT_EQ(instances::SocketFolder(), fresh + "run/");
  EXPECT_EQ(ModeOf(fresh), 0700u);
}

// However deep the home, the socket's name fits a socket address, and two channels of that
// home find each other.
TEST_F(ChannelFixture, AnyHomePathGivesAWorkingChannel) {
  std::string home = quilltest::TestFolder();
  while (home.size() < 300) home += "ein-recht-langer-ordnername/";
  ASSERT_TRUE(std::filesystem::create_directories(home));
  HomeScope scope(home);
  const std::string folder = instances::SocketFolder();
  ASSERT_EQ(folder, home + "run/");
  const std::string path = instances::SocketPath(folder, kClass);
  ASSERT_FALSE(path.empty());
  EXPECT_LT(path.size(), sizeof(sockaddr_un::sun_path));
  // Another home of the same depth gets another name.
  EXPECT_NE(path, instances::SocketPath(home + "other/run/", kClass));

  TLocalInstanceChannel listener, sender;
  listener.Listen(kClass, [this](uint32_t tag, const std::string& data) { received_.push_back({tag, data}); });
  ASSERT_TRUE(listener.Listening());
  EXPECT_TRUE(Beside([&] { return sender.Send(kClass, COPYDATA_COMMANDLINE, "command=test:", 5000); }));
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_EQ(received_[0].data, "command=test:");
  listener.StopListening();
  struct stat info{};
  EXPECT_NE(::stat(path.c_str(), &info), 0);
}

// Variables of the environment for one test (nullptr: unset), put back afterwards.
class VariablesScope {
 public:
  VariablesScope(std::initializer_list<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name);
      old_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
  }
  ~VariablesScope() {
    for (const auto& [name, value] : old_)
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> old_;
};

// Without XDG_RUNTIME_DIR the sockets' folder has a name in the temporary folder, which any
// user may make first: such a folder is passed over for one in the user's state folder, and
// "oneinstance" still finds the running reader instead of opening a second.
TEST_F(ChannelFixture, AForeignFolderInTheTemporaryFolderIsPassedOver) {
  // Short paths, as socket addresses need.
  char pattern[] = "/tmp/qlrt-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string root = std::string(pattern) + "/", temporary = root + "tmp/", state = root + "state/";
  ASSERT_EQ(::mkdir(temporary.c_str(), 01777), 0);
  const std::string taken = temporary + "quillarium-" + std::to_string(::geteuid());
  const passwd* nobody = ::getpwnam("nobody");
  const struct {
    const char* name;
    std::function<bool()> plant;
  } cases[] = {
      {"a link to a folder of the stranger's",
       [&] { return ::mkdir((root + "theirs").c_str(), 0777) == 0 && ::symlink((root + "theirs").c_str(), taken.c_str()) == 0; }},
      {"a file", [&] {
         quilltest::WriteFile(taken, "x");
         return true;
       }},
      {"another user's folder",
       [&] { return nobody && ::geteuid() == 0 && ::mkdir(taken.c_str(), 0777) == 0 && ::chown(taken.c_str(), nobody->pw_uid, nobody->pw_gid) == 0; }},
  };
  VariablesScope scope({{"QUILLARIUM_HOME", nullptr}, {"XDG_RUNTIME_DIR", nullptr}, {"TMPDIR", temporary.c_str()},
                        {"XDG_STATE_HOME", state.c_str()}});
  // Free, the name is made and taken.
  EXPECT_EQ(instances::SocketFolder(), taken + "/");
  EXPECT_EQ(ModeOf(taken), 0700u);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(taken);
    std::filesystem::remove_all(root + "theirs");
    if (!c.plant()) {
      std::cout << "not planted (needs root and the user nobody): " << c.name << "\n";
      continue;
    }
    const std::string folder = instances::SocketFolder();
    EXPECT_EQ(folder, state + "Quillarium/run/");
    EXPECT_EQ(ModeOf(folder), 0700u);
    TLocalInstanceChannel listener, sender;
    received_.clear();
    listener.Listen(kClass, [this](uint32_t tag, const std::string& data) { received_.push_back({tag, data}); });
    ASSERT_TRUE(listener.Listening());
    EXPECT_TRUE(Beside([&] { return sender.SendCommandLine(kClass, "command=test:"); }));
    EXPECT_EQ(received_.size(), 1u);
    listener.StopListening();
  }
  std::filesystem::remove_all(root);
}

}  // namespace
