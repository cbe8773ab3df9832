// The single-browser window inside another program's window on X11: the program started as
// "singlebrowser <owner> ..." tells the owner's window that it is ready with the message 2135,
// as a client message to that window, on a virtual X display.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "document/vocabulary.h"
#include "platform/foreignwindow.h"
#include "publisher/qlxsource.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A virtual X display of its own, ended with the test.
class TVirtualDisplay {
 public:
  // Tries the display numbers 91 to 119 in turn and passes over each that has a socket or a lock
  // file in /tmp. A server that starts but ends early or opens no socket only costs its number;
  // when the Xvfb process itself cannot be started, no other number is tried.
  bool Start() {
    for (int number = 91; number < 120; ++number) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number)) || fs::exists("/tmp/.X" + std::to_string(number) + "-lock"))
        continue;
      name_ = ":" + std::to_string(number);
      server_.start("Xvfb", {QString::fromStdString(name_), "-nolisten", "tcp", "-screen", "0", "800x600x24"});
      if (!server_.waitForStarted(5000)) return false;
      QElapsedTimer clock;
      clock.start();
      // The socket file shows that the server can be reached, which waitForStarted does not. The
      // wait ends early when the server exits, for example because another process took the same
      // number after the check above.
      while (clock.elapsed() < 10000 && server_.state() == QProcess::Running) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(number))) return true;
        QThread::msleep(50);
      }
      // The same QProcess starts the server for the next number, so it must have ended first.
      server_.kill();
      server_.waitForFinished(3000);
    }
    return false;
  }
  // Terminate comes before kill so that Xvfb can remove its socket and lock file, which would
  // otherwise make Start pass over this number later.
  ~TVirtualDisplay() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(3000)) {
      server_.kill();
      server_.waitForFinished(3000);
    }
  }
  const std::string& Name() const { return name_; }

 private:
  QProcess server_;
  std::string name_;
};

TEST(SingleBrowserOwner, TheOwnersWindowHearsThatTheWindowIsReady) {
  if (!quilltest::HaveProgram("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const fs::path demo(QUILL_DEMO_DIR);
  ASSERT_TRUE(fs::exists(demo / "quillarium")) << "the reader is placed beside the demo by the demo-reader target";
  // Declared before the connection, so it is destroyed after it and the server outlives its
  // client.
  TVirtualDisplay display;
  ASSERT_TRUE(display.Start());

  // The owner: a window of this test's own connection to the display.
  std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
      xcb_connect(display.Name().c_str(), nullptr), xcb_disconnect);
  // xcb_connect returns an object even on failure; only this call tells whether the connection
  // stands.
  ASSERT_EQ(xcb_connection_has_error(connection.get()), 0);
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection.get())).data;
  const xcb_window_t owner = xcb_generate_id(connection.get());
  // The window is never mapped and selects no events. X delivers a client message sent with an
  // empty event mask to the client that created the window, which is this connection.
  xcb_create_window(connection.get(), XCB_COPY_FROM_PARENT, owner, screen->root, 0, 0, 400, 300, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
  // xcb buffers requests, so the window must be sent to the server before the reader is given its
  // id.
  xcb_flush(connection.get());

  const HBArray bytes = publisher::QLXFromSource("<FILE><P>Im Fenster des Besitzers</P></FILE>", vocDocument);
  const std::string file = quilltest::TestFolder() + "besitzer.qlx";
  quilltest::WriteFile(file, std::string(bytes.begin(), bytes.end()));
  QProcess reader;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QUILLARIUM_HOME", QString::fromStdString(quilltest::SubFolder("owner-home")));
  env.insert("QT_QPA_PLATFORM", "xcb");
  env.insert("DISPLAY", QString::fromStdString(display.Name()));
  reader.setProcessEnvironment(env);
  reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  reader.start(QString::fromStdString((demo / "quillarium").string()),
               {"singlebrowser", QString::number(owner), "0", "oneinstance", QString::fromStdString(file)});
  ASSERT_TRUE(reader.waitForStarted(10000));

  // The 0 for only_if_exists creates the atom if the reader has not done so yet; one server gives
  // both clients the same number for the same name.
  const xcb_atom_t type = [&] {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection.get(),
        xcb_intern_atom(connection.get(), 0, std::strlen(plat::kWindowMessageAtom), plat::kWindowMessageAtom),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
  }();
  // The start values are the opposite of what is expected, so without a message the checks for
  // 2135, for wParam 0 and for a nonzero lParam all fail.
  uint32_t message = 0, wParam = 1, lParam = 0;
  QElapsedTimer clock;
  clock.start();
  while (message == 0 && clock.elapsed() < 30000 && reader.state() == QProcess::Running) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
      // The top bit marks an event sent by another client: a client message, type 33, then arrives
      // as 161, and 161 & 0x7F is 33 again.
      if ((event->response_type & 0x7F) == XCB_CLIENT_MESSAGE) {
        const auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->window == owner && client->type == type) {
          message = client->data.data32[0];
          wParam = client->data.data32[1];
          lParam = client->data.data32[2];
        }
      }
      // xcb hands over each event as allocated memory that the caller frees, whether it matched or
      // not.
      std::free(event);
    }
    QThread::msleep(50);
  }
  // Standard output stays empty: the owner's window got the notice.
  const QByteArray printed = reader.readAllStandardOutput();
  reader.kill();
  reader.waitForFinished(5000);
  EXPECT_EQ(message, 2135u);
  EXPECT_EQ(wParam, 0u);
  EXPECT_NE(lParam, 0u) << "the single-browser window's own id";
  EXPECT_NE(lParam, owner);
  EXPECT_EQ(printed.indexOf("2135"), -1) << printed.toStdString();
}

}  // namespace
