#include "core/gui/connectwindow.h"
#include "support/screenshots_qt.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {

// The transport's side of the window: its state and what the window reported.
struct TFakeForm : IConnectForm {
  TConnectWindowState state;
  // Kept in order of arrival, because the transport must have the proxy values before it is told
  // to repeat.
  std::vector<std::string> events;
  const TConnectWindowState& State() const override { return state; }
  // Changes the state only; the button itself stays enabled until the window is updated.
  void bAbbrechenClick() override {
    state.cancelEnabled = false;
    events.push_back("cancel");
  }
  void bRepeatClick() override {
    state.repeatEnabled = false;
    events.push_back("repeat");
  }
  // The flag is written as a number, so a ticked box gives "proxy 1 proxy.example:3128".
  void ProxyEdited(bool use, const std::string& host, const std::string& port) override {
    events.push_back("proxy " + std::to_string(use) + " " + host + ":" + port);
  }
};

// Looks the widget up afresh on each call, so no pointer outlives the window. The result is null
// without a window or when name and type do not match.
template <class T>
T* Child(const char* name) {
  QWidget* window = ConnectWindowWidget();
  return window ? window->findChild<T*>(name) : nullptr;
}

class ConnectWindow : public ::testing::Test {
 protected:
  // Needs no counterpart in a TearDown, because the host uninstalls itself when it is destroyed.
  void SetUp() override { SetConnectHost(&host); }
  TConnectWindowHost host;
};

TEST_F(ConnectWindow, ShowsTheAttemptAndAsksForAProxy) {
  // Declared before the window, which refers to it, and so destroyed after it.
  TFakeForm form;
  std::unique_ptr<IConnectWindow> window = host.CreateConnectWindow(form);
  window->Update();
  // An update with visible still false leaves the widget in existence but hidden.
  ASSERT_NE(ConnectWindowWidget(), nullptr);
  EXPECT_FALSE(ConnectWindowWidget()->isVisible());
  EXPECT_EQ(ConnectWindowWidget()->windowTitle(), "Quillarium7Q7");
  EXPECT_EQ(Child<QLabel>("Label1")->text(), "Verbindung wird aufgebaut...");

  form.state.visible = true;
  form.state.retryText = "2. Versuch";
  window->Update();
  EXPECT_TRUE(ConnectWindowWidget()->isVisible());
  EXPECT_EQ(Child<QLabel>("sRetry")->text(), "2. Versuch");
  EXPECT_FALSE(Child<QGroupBox>("cProxy")->isVisible());
  EXPECT_FALSE(Child<QPushButton>("bRepeat")->isVisible());

  // The question: the fields show the proposal; the reader changes the port and repeats.
  form.state.proxyVisible = form.state.repeatVisible = form.state.repeatEnabled = true;
  form.state.useProxy = true;
  form.state.proxyHost = "proxy.example";
  form.state.proxyPort = "80";
  window->Update();
  EXPECT_TRUE(Child<QGroupBox>("cProxy")->isVisible());
  EXPECT_EQ(Child<QCheckBox>("bUseProxy")->text(), "Proxy-Server verwenden");
  EXPECT_TRUE(Child<QCheckBox>("bUseProxy")->isChecked());
  EXPECT_EQ(Child<QLineEdit>("eProxy")->text(), "proxy.example");
  Child<QLineEdit>("eProxyPort")->setText("3128");
  const QString folder = quilltest::ScreenshotDir();
  EXPECT_TRUE(ConnectWindowWidget()->grab().save(folder + "/connect_window_proxy.png"));
  Child<QPushButton>("bRepeat")->click();
  // Exactly two entries: filling the fields from the state must not be reported as an edit by the
  // reader. The changed port arrives before the repeat.
  EXPECT_EQ(form.events, (std::vector<std::string>{"proxy 1 proxy.example:3128", "repeat"}));
  window->Update();
  EXPECT_FALSE(Child<QPushButton>("bRepeat")->isEnabled());

  Child<QPushButton>("bAbbrechen")->click();
  EXPECT_EQ(form.events.back(), "cancel");
  window->Update();
  EXPECT_FALSE(Child<QPushButton>("bAbbrechen")->isEnabled());
  form.state.visible = false;
  window->Update();
  EXPECT_FALSE(ConnectWindowWidget()->isVisible());
  window.reset();
  EXPECT_EQ(ConnectWindowWidget(), nullptr);
}

TEST_F(ConnectWindow, MessagesRunWhileTheTransportWaits) {
  TFakeForm form;
  form.state.visible = true;
  std::unique_ptr<IConnectWindow> window = host.CreateConnectWindow(form);
  window->Update();
  QTimer::singleShot(0, [] { Child<QPushButton>("bAbbrechen")->click(); });
  // Waits in steps of 20 ms and stops as soon as the click has arrived. The limit of 100 rounds,
  // about two seconds, keeps a lost click from hanging the test.
  for (int i = 0; i < 100 && form.state.cancelEnabled; ++i) host.WaitForMessages(std::chrono::milliseconds(20));
  EXPECT_FALSE(form.state.cancelEnabled);
}

// The inner block ends the host's life before the check, so a pointer left behind would be seen
// here.
TEST(ConnectWindowHost, UninstallsItself) {
  {
    TConnectWindowHost host;
    SetConnectHost(&host);
  }
  EXPECT_EQ(ConnectHost(), nullptr);
}

}  // namespace
