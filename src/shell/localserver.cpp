// The main window's side of the local document server: starting it for the book set,
// what its request threads read under the lock shared with this thread, and the window
// updates they post here.

#include <QMetaObject>

#include "browser/browser.h"
#include "browser/partlibraries.h"
#include "core/logging.h"
#include "library/bookset/bookset.h"
#include "shell/guilock.h"
#include "shell/mainwindow.h"

namespace {
constexpr char kMainBook[] = "mainbook/mainbook";
}

IServerPart* ServerPart() { return static_cast<IServerPart*>(LoadPart(kServerPartLibrary, "QuillServerPart")); }

TServedBook TFQLV1Main::ServedBook() {
  TServedBook book;
  book.LoadFile = [this](const std::string& path) {
    HBArray bytes;
    if (TBookSet* books = Books()) books->LoadFile(kMainBook, path, bytes);
    return bytes;
  };
  book.MarkSettings = [this](TColor& text, TColor& background, TMarkHtmlRules& rules) {
    rules = ReadMarkHtmlRules();
    auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
    if (!browser) return false;
    text = browser->FColors.Mark;
    background = browser->FColors.MarkBg;
    return true;
  };
  // The request threads never wait for this thread: they post and go on.
  book.PageMarked = [this](int32_t count) {
    QMetaObject::invokeMethod(
        this,
        [this, count] {
          GuardedMainWork(this, [&] {
            UpdateHitButtons(count, 0);
            if (auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""))) {
              browser->FOutsideMark = 0;
              browser->FOutsideMarkCount = count;
            }
          });
        },
        Qt::QueuedConnection);
  };
  book.FileServed = [this](const std::string& path) {
    QMetaObject::invokeMethod(
        this,
        [this, path] {
          GuardedMainWork(this, [&] {
            QObject* contents = ContentsPane();
            if (!contents || !context_.Panes.SyncTocToLink) return;
            LogDebug("SelectFromLink:" + path);
            context_.Panes.SyncTocToLink(contents, kMainBook, path);
          });
        },
        Qt::QueuedConnection);
  };
  return book;
}

void TFQLV1Main::StartLocalHttpServer(TBookSet&, int32_t& port, const std::string&) {
  try {
    if (IdHTTPServer1 && IdHTTPServer1->Running()) {
      port = IdHTTPServer1->Port();
      return;
    }
    IServerPart* part = ServerPart();
    if (!part) return;
    if (!FGuiLock) FGuiLock = std::make_unique<TGuiLock>();
    IdHTTPServer1 = part->NewServer(ServedBook(), *FGuiLock, context_.ServerLimits);
    if (const int32_t opened = IdHTTPServer1->Start(); opened > 0) {
      port = opened;
      LogDebug("Local HTTP-Server activated on Port:" + std::to_string(opened));
    }
  } catch (const std::exception& error) { LogError("Cannot activate local HTTP-Server:" + std::string(error.what())); }
}

void TFQLV1Main::StopLocalHttpServer() {
  if (IdHTTPServer1) IdHTTPServer1->Stop();
  IdHTTPServer1.reset();
}
