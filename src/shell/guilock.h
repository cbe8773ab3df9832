#pragma once
// The lock that the local document server's request threads share with the GUI thread.
// The GUI thread holds it from the first event it handles until its event loop next waits,
// modal loops included, so a request thread that holds it reads the book set and the
// windows' settings while no window code runs.

#include <QObject>
#include <atomic>
#include <chrono>
#include <mutex>

class TGuiLock : public QObject {
 public:
  // Made on the GUI thread, which holds the lock from here on.
  TGuiLock();
  ~TGuiLock() override;

  // Request threads: waits for the lock in short steps and gives up when `stop` turns true
  // or the limit passes; true when taken.
  bool Acquire(const std::atomic<bool>& stop, std::chrono::milliseconds limit);
  void Release();
  // The GUI thread lets go until its next event (before it waits for something itself).
  void ReleaseByGui();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TakeByGui();

  std::timed_mutex mutex_;
  bool guiHolds_ = false;  // read and written on the GUI thread only
};

// Holds the lock for a request thread while in scope.
class TGuiLockHold {
 public:
  TGuiLockHold(TGuiLock& lock, const std::atomic<bool>& stop, std::chrono::milliseconds limit)
      : lock_(lock), held_(lock.Acquire(stop, limit)) {}
  ~TGuiLockHold() {
    if (held_) lock_.Release();
  }
  TGuiLockHold(const TGuiLockHold&) = delete;
  TGuiLockHold& operator=(const TGuiLockHold&) = delete;
  bool Held() const { return held_; }

 private:
  TGuiLock& lock_;
  bool held_;
};
