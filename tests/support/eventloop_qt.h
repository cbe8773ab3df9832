#pragma once
// Running the posted events of an offscreen window until what a test waits for is there.

#include <QApplication>
#include <QElapsedTimer>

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

}  // namespace quilltest
