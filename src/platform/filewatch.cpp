#include "platform/filewatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

namespace plat {

TFileWatch::TFileWatch(const std::string& nativePath) {
  const size_t slash = nativePath.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : nativePath.substr(0, slash);
  name_ = slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
  if (name_.empty()) return;
  notify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  stop_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (notify_ < 0 || stop_ < 0) return;
  constexpr uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
  if (::inotify_add_watch(notify_, folder.c_str(), kEvents) < 0) return;
  watching_.store(true, std::memory_order_release);
  try {
    // The thread is running before the constructor returns: a fork right after (another
    // reader's process) must not copy a thread caught halfway through its start, whose
    // locks the copy would wait on for ever.
    std::promise<void> started;
    std::future<void> running = started.get_future();
    thread_ = std::thread([this, &started] {
      started.set_value();
      Run();
    });
    running.wait();
  } catch (const std::exception&) { watching_.store(false, std::memory_order_release); }
}

TFileWatch::~TFileWatch() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    while (::write(stop_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  if (notify_ >= 0) ::close(notify_);
  if (stop_ >= 0) ::close(stop_);
}

void TFileWatch::Run() {
  alignas(struct inotify_event) char buffer[4096];
  pollfd waits[2] = {{notify_, POLLIN, 0}, {stop_, POLLIN, 0}};
  while (true) {
    if (::poll(waits, 2, -1) < 0) {
      if (errno == EINTR) continue;
      // Without notices every question must count as a change.
      watching_.store(false, std::memory_order_release);
      return;
    }
    if (waits[1].revents != 0) return;
    if (waits[0].revents == 0) continue;
    const ssize_t length = ::read(notify_, buffer, sizeof buffer);
    if (length <= 0) continue;
    bool named = false;
    bool lost = false;
    for (ssize_t at = 0; at < length;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      // The folder itself moved or went, or notices were lost: from now on nothing is known.
      if ((event->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) lost = true;
      if (event->len > 0 && std::strcmp(event->name, name_.c_str()) == 0) named = true;
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
    }
    if (named || lost) changes_.fetch_add(1, std::memory_order_acq_rel);
    if (lost) {
      watching_.store(false, std::memory_order_release);
      return;
    }
  }
}

}  // namespace plat
