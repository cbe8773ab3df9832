#include "platform/foreignwindow.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace plat {

namespace {

// The connection of the program's own X11 display; null on other window systems.
xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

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

bool PostForeignWindowMessage(int64_t windowId, uint32_t message, uint32_t wParam, uint32_t lParam) {
  xcb_connection_t* connection = X11Connection();
  if (windowId <= 0 || windowId > UINT32_MAX || !connection) return false;
  const auto window = static_cast<xcb_window_t>(windowId);
  // Only to a window that exists: an id of a window gone would reach nobody, or another.
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), &error);
  std::free(error);
  if (!attributes) return false;
  std::free(attributes);
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, std::strlen(kWindowMessageAtom), kWindowMessageAtom), nullptr);
  if (!atom) return false;
  xcb_client_message_event_t event;
  std::memset(&event, 0, sizeof event);
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom->atom;
  std::free(atom);
  event.data.data32[0] = message;
  event.data.data32[1] = wParam;
  event.data.data32[2] = lParam;
  // No event mask: the message goes to the program that made the window.
  xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  xcb_flush(connection);
  return true;
}

}  // namespace plat
