// The main window's about box and diagnostic window commands.

#include <QApplication>

#include "browser/browser.h"
#include "core/logging.h"
#include "shell/aboutbox.h"
#include "shell/debugwindow.h"
#include "shell/mainwindow.h"

// Runs the about box modally and fills and raises the diagnostic window; both commands use the
// holder in context_.DebugWindow.
void TFQLV1Main::FuncAbout(QObject*) {
  TAboutBoxContext about;
  about.Tools = Tools();
  about.DebugWindow = context_.DebugWindow;
  about.ShowMessage = context_.ShowSystemMessage;
  TFAbout box(this, std::move(about));
  RunModal(&box);
}

// A sender found among the popup windows supplies its own first browser, and that match is what
// makes the static_cast valid. Otherwise FindBrowserTarget chooses.
void TFQLV1Main::FuncDebug(QObject* sender) {
  try {
    if (!context_.DebugWindow) return;
    QWidget* browser = nullptr;
    bool fromPopup = false;
    for (const auto& [name, window] : FPopupWindows.Windows())
      if (window && window.data() == sender) fromPopup = true;
    browser = fromPopup ? FindFirstBrowser(static_cast<QWidget*>(sender)) : FindBrowserTarget("");
    TFDebug& window = context_.DebugWindow->Open(this);
    // A target that is no TQLBrowser becomes null here, so the window opens with its earlier
    // contents.
    window.ShowBrowser(dynamic_cast<TQLBrowser*>(browser));
    window.show();
    window.raise();
    window.activateWindow();
    FHistory->UpdateDebugHistory();
  } catch (const std::exception& e) { LogError(std::string("Exception in func_debug:") + e.what()); }
}

TFDebug* TFQLV1Main::DebugWindow() const { return context_.DebugWindow ? context_.DebugWindow->Window() : nullptr; }
