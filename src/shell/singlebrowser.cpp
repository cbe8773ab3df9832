// The single-browser window.

#include "shell/singlebrowser.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QVBoxLayout>
#include <QWindow>
#include <cstdio>
#include <filesystem>

#include "browser/browser.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/foreignwindow.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "shell/commandline.h"

TFSingleBrowser::TFSingleBrowser(TSingleBrowserContext context)
    // A tool window: the window lives inside another program and has no task-bar entry.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint), context_(std::move(context)) {
  setObjectName(SingleBrowserClass);
  setWindowTitle(QStringLiteral("SingleBrowser"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  resize(800, 600);
}

void TFSingleBrowser::ShowFile(const std::string& fileName) {
  if (fileName.empty() || !plat::FileExists(plat::NativePath(fileName))) return;
  // A window inside another program asks nothing about books out of reach.
  if (context_.Books) context_.Books->SetSilentMode(true);
  HBArray bytes = LoadFileToBytes(fileName);
  if (bytes.empty()) return;
  delete FBrowser;
  FBrowser = new TQLBrowser(this, TBrowserContext{context_.Books, context_.Tools});
  FBrowser->setObjectName("screen");
  FBrowser->FFrameName = "screen";
  // The file's own pictures and files lie beside it.
  std::error_code error;
  const std::filesystem::path file = std::filesystem::absolute(plat::NativePath(fileName), error);
  if (!error) FBrowser->FBaseFolder = plat::IncludeTrailingDelimiter(file.parent_path().string());
  FBrowser->setFocusPolicy(Qt::StrongFocus);
  layout()->addWidget(FBrowser);
  FBrowser->show();
  FBrowser->ShowData("mainbook/mainbook", std::move(bytes), "");
}

void TFSingleBrowser::WMCopyData(uint32_t tag, const std::string& text) {
  if (tag != static_cast<uint32_t>(COPYDATA_COMMANDLINE) || text.empty()) return;
  if (plat::LowerCase(text) == "close") {
    close();
    return;
  }
  ShowFile(text);
  NotifyOwner();
}

void TFSingleBrowser::NotifyOwner() {
  if (FOwner == 0) return;
  const auto self = static_cast<uint64_t>(winId());
  if (context_.NotifyOwner) {
    context_.NotifyOwner(FOwner, self);
    return;
  }
  // On X11 the owner's window gets the message when it exists; elsewhere, and without that
  // window, the owner reads it on standard output.
  if (plat::PostForeignWindowMessage(FOwner, WM_SINGLEBROWSER_READY, 0, static_cast<uint32_t>(self))) return;
  std::printf("%d %llu\n", WM_SINGLEBROWSER_READY, static_cast<unsigned long long>(self));
  std::fflush(stdout);
}

bool TFSingleBrowser::SetParentWindow(int64_t parent) {
  if (parent == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return false;
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(parent));
  if (!foreign) return false;
  winId();  // makes the native window
  windowHandle()->setParent(foreign);
  return true;
}

void TFSingleBrowser::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) QCoreApplication::exit(0);
}
