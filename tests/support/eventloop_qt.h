#pragma once
// Running the posted events of an offscreen window until what a test waits for is there.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace quilltest {

// Runs the posted events until the condition holds (at most the time given); whether it holds.
template <class Condition>
bool Settle(Condition condition, int milliseconds = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
  return condition();
}

// Runs the posted events until the condition holds, however long that takes: for what must
// come, where only a slower machine (a sanitizer build under load) makes it late. A fault
// that keeps it away ends in the test's own time-out.
template <class Condition>
void SettleUntil(Condition condition) {
  while (!condition()) QApplication::processEvents(QEventLoop::AllEvents, 20);
  QApplication::processEvents();
}

// As Settle, but the event loop waits for the next event as between a reader's actions (the
// local document server's request threads read only while it waits).
template <class Condition>
bool SettleWaiting(Condition condition, int milliseconds = 2000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return condition();
}

}  // namespace quilltest
