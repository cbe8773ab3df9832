// The embedded web view on QtWebEngine, for the pages of the local document server.
#include "browser/webview.h"

#include <QEvent>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include "core/logging.h"
#include "core/routines.h"
#include "platform/text.h"

TWebPage::TWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool TWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  const std::string address = url.toString(QUrl::FullyEncoded).toStdString();
  if (IsLoopbackAddress(address) || url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("about"))
    return true;
  const QString scheme = url.scheme();
  if (type == NavigationTypeLinkClicked && isMainFrame &&
      (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))) {
    LogInfo("Web view link handed to the desktop: " + address);
    if (OnRemoteLink)
      OnRemoteLink(address);
    else
      OpenUrlInBrowser(address);
    return false;
  }
  LogWarning("Web view refused to go to: " + address);
  return false;
}

QWebEnginePage* TWebPage::createWindow(WebWindowType) {
  LogWarning("Web view refused a window of the page's own");
  return nullptr;
}

TQLWebView::TQLWebView(QWidget* parent)
    : QWebEngineView(parent),
      // Off the record: nothing of the pages is kept on disk.
      profile_(new QWebEngineProfile(this)),
      page_(new TWebPage(profile_, this)) {
  QWebEngineSettings* settings = page_->settings();
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
  settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
  // A page's icon would be asked for as "/favicon.ico", outside every book's address, and
  // the local server logs such a request as refused.
  settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
  setPage(page_);
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
}

TQLWebView::~TQLWebView() {
  // The page goes before its profile, which the children's order would free first.
  delete page_;
}

bool TQLWebView::Navigate(const std::string& address) {
  if (!IsLoopbackAddress(address)) {
    LogWarning("Web view shows no address outside this machine: " + address);
    return false;
  }
  setUrl(QUrl(QString::fromStdString(plat::Cp1252ToUtf8(address)), QUrl::TolerantMode));
  return true;
}

bool TQLWebView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  return QWebEngineView::eventFilter(watched, event);
}
