#pragma once
// Whether a file may have changed, asked without a system call: a thread waits for the
// kernel's notices about the file's folder and counts those that name the file (created,
// written, moved, removed, its attributes changed) or may have lost one (queue overflow).
// A caller keeps the count it last saw beside what it read from the file.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace plat {

class TFileWatch {
 public:
  // Watches a file given by its native path; the file need not exist.
  explicit TFileWatch(const std::string& nativePath);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // False when the watch could not be set up (no folder, the system's limit of watches
  // reached): the caller then looks at the file itself every time.
  bool Watching() const { return watching_.load(std::memory_order_acquire); }
  // Rises with every notice about the file; valid only while Watching().
  uint64_t Changes() const { return changes_.load(std::memory_order_acquire); }

 private:
  void Run();

  std::string name_;
  int notify_ = -1;
  int stop_ = -1;
  std::atomic<bool> watching_{false};
  std::atomic<uint64_t> changes_{0};
  std::thread thread_;
};

}  // namespace plat
