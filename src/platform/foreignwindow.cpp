#include "platform/foreignwindow.h"

#include <QGuiApplication>
#include <QWindow>
#include <memory>

namespace plat {

bool ShowAndRaiseForeignWindow(int64_t windowId) {
  // Only X11 lets one program stack and map another one's window.
  if (windowId <= 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  std::unique_ptr<QWindow> foreign(QWindow::fromWinId(static_cast<WId>(windowId)));
  if (!foreign) return false;
  // No setVisible: a shown wrapper would write our hints over the other window's. The
  // activation request makes the window manager map and de-iconify it as well.
  foreign->raise();
  foreign->requestActivate();
  // Dropping the wrapper leaves the other program's window alone.
  return true;
}

}  // namespace plat
