#pragma once
// The embedded web view: the pages the local document server serves from a book, shown
// inside the browser's area on QtWebEngine. It shows loopback addresses only; a link to a
// remote address goes to the desktop's browser, and no page opens a window of its own.

#include <QWebEnginePage>
#include <QWebEngineView>
#include <functional>
#include <string>

class QWebEngineProfile;

// IsLoopbackAddress (browser.h) is the program's: the browser asks it before it loads this.
bool IsLoopbackAddress(const std::string& address);

class TWebPage : public QWebEnginePage {
 public:
  TWebPage(QWebEngineProfile* profile, QObject* parent);
  // Receives the remote addresses the page's links lead to (the desktop's browser by default).
  std::function<void(const std::string& address)> OnRemoteLink;

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  QWebEnginePage* createWindow(WebWindowType type) override;
};

class TQLWebView : public QWebEngineView {
 public:
  explicit TQLWebView(QWidget* parent);
  ~TQLWebView() override;
  // Shows a loopback address; false (logged) for any other.
  bool Navigate(const std::string& address);
  TWebPage* Page() const { return page_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWebEngineProfile* profile_;
  TWebPage* page_;
};
