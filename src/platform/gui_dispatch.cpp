#include "platform/gui_dispatch.h"

#include <sys/syscall.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace plat {

void RunOnGuiThread(std::function<void()> work) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    work();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

bool IsGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  if (app) return QThread::currentThread() == app->thread();
  return ::syscall(SYS_gettid) == ::getpid();
}

}  // namespace plat
