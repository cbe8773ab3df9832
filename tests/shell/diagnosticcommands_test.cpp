// The main window's about box and diagnostic window commands: F12, Ctrl+Alt+F1 in the
// main window and in a popup window, and func_debug; the window is made once and shows
// the browser the command came from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "shell/aboutbox.h"
#include "shell/debugwindow.h"
#include "shell/mainwindow.h"
#include "support/test_support.h"

namespace {

void ReleaseKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers) {
  QKeyEvent press(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QApplication::sendEvent(target, &release);
}

TEST(DiagnosticCommands, KeysAndTheCommandOpenOneWindowForTheRightBrowser) {
  TTools tools;
  std::vector<std::string> said;
  TDebugWindowHolder holder;
  std::vector<std::string> modal;  // the windows shown modally, while they show
  TMainWindowContext context;
  context.Tools = &tools;
  context.DebugWindow = &holder;
  context.ShowSystemMessage = [&](const std::string& text) { said.push_back(text); };
  context.RunModal = [&](QWidget* window) {
    modal.push_back(dynamic_cast<TFAbout*>(window) ? "about" : window->objectName().toStdString());
    return 1;
  };
  TFQLV1Main main(std::move(context));
  main.CreateMainForm();
  auto* screen = new TQLBrowser(&main, TBrowserContext{nullptr, &tools});
  main.FControls.FBrowserTargets.emplace_back("screen", screen);
  QWidget* popup = main.CreateLayoutWindow(QLL_POPUPWINDOW);
  auto* inPopup = new TQLBrowser(popup, TBrowserContext{nullptr, &tools});
  main.FControls.FBrowserTargets.emplace_back("popup", inPopup);
  main.RegisterPopupWindow(popup, "popup");
  main.show();
  QApplication::setActiveWindow(&main);
  QApplication::processEvents();

  // F12: the about box, modally.
  ReleaseKey(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_F12, Qt::NoModifier);
  EXPECT_EQ(modal, std::vector<std::string>{"about"});

  // Ctrl+Alt+F1 in the main window: the default browser, the main window the owner.
  EXPECT_EQ(holder.Window(), nullptr);
  ReleaseKey(QApplication::focusWidget() ? QApplication::focusWidget() : &main, Qt::Key_F1,
             Qt::ControlModifier | Qt::AltModifier);
  TFDebug* window = holder.Window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->parentWidget(), &main);
  EXPECT_EQ(window->FBrowser.data(), screen);

  // In the popup window: its own browser, in the same window.
  popup->show();
  QApplication::setActiveWindow(popup);
  inPopup->setFocus();
  QApplication::processEvents();
  ReleaseKey(QApplication::focusWidget() ? QApplication::focusWidget() : popup, Qt::Key_F1,
             Qt::ControlModifier | Qt::AltModifier);
  EXPECT_EQ(holder.Window(), window);
  EXPECT_EQ(window->FBrowser.data(), inPopup);

  // The layout's command, after the window was closed (only hidden).
  window->close();
  TActionHandler debug = main.FActions.BindLayoutAction("m_debug", "func_debug");
  ASSERT_TRUE(debug);
  debug(&main);
  EXPECT_EQ(holder.Window(), window);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->FBrowser.data(), screen);
  popup->hide();
}

}  // namespace
