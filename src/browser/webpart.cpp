// The web library's entry: its view for the browser.
#include "browser/partlibraries.h"
#include "browser/webview.h"

namespace {

class TWebPart final : public IWebPart {
 public:
  QWidget* NewWebView(QWidget* parent) override { return new TQLWebView(parent); }
  bool Navigate(QWidget* view, const std::string& address) override {
    auto* web = dynamic_cast<TQLWebView*>(view);
    return web && web->Navigate(address);
  }
};

}  // namespace

extern "C" void* QuillWebPart() {
  static TWebPart part;
  return static_cast<IWebPart*>(&part);
}
