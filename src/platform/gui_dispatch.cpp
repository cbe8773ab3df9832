#include "platform/gui_dispatch.h"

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

}  // namespace plat
