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
  // Without an application the main thread is the one whose id is the process's. Both ids
  // are kept: the search asks for every few hundred lines it reads.
  static const pid_t process = ::getpid();
  thread_local const long thread = ::syscall(SYS_gettid);
  return thread == process;
}

}  // namespace plat
