#include "shell/guilock.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>

TGuiLock::TGuiLock() {
  TakeByGui();
  if (QCoreApplication* app = QCoreApplication::instance()) {
    // Application filters see every event of the GUI thread's objects, timers and queued
    // calls included.
    app->installEventFilter(this);
    if (QAbstractEventDispatcher* dispatcher = app->thread()->eventDispatcher())
      connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { ReleaseByGui(); });
  }
}

TGuiLock::~TGuiLock() { ReleaseByGui(); }

void TGuiLock::TakeByGui() {
  if (guiHolds_) return;
  mutex_.lock();
  guiHolds_ = true;
}

void TGuiLock::ReleaseByGui() {
  if (!guiHolds_) return;
  guiHolds_ = false;
  mutex_.unlock();
}

bool TGuiLock::eventFilter(QObject*, QEvent*) {
  if (!guiHolds_ && QThread::currentThread() == thread()) TakeByGui();
  return false;
}

bool TGuiLock::Acquire(const std::atomic<bool>& stop, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // Short steps: a server that stops must not wait for a GUI thread that waits for it.
  while (!stop.load()) {
    if (mutex_.try_lock_for(std::chrono::milliseconds(20))) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
  }
  return false;
}

void TGuiLock::Release() { mutex_.unlock(); }
