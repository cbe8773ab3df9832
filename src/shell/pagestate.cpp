// The state controls of the layout and the conditions of the shown page: each time a
// browser has built the screen of a new document, the controls named for a state word
// show, hide, enable or disable themselves, and the browser's page conditions follow the
// page's note, marks, basket and the fixed filter.

#include <QAction>
#include <QWidget>

#include "browser/browser.h"
#include "core/options.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/mainwindow.h"
#include "ui/imagebutton.h"

namespace {

// The place's extension as the own-document test reads it: from the last ".", lower-cased,
// cut before its first "#", "?" and ",".
std::string PlaceExtension(const std::string& place) {
  const size_t dot = place.rfind('.');
  std::string extension = dot == std::string::npos ? std::string() : plat::LowerCase(place.substr(dot));
  for (char stop : {'#', '?', ','})
    if (const size_t at = extension.find(stop); at != std::string::npos) extension.resize(at);
  return extension;
}

}  // namespace

void TFQLV1Main::EnableStateControls(const std::string& prefix, bool enabled, size_t from) {
  if (FWaitingParts.Pending()) FStateCalls.push_back({true, prefix, enabled});
  for (size_t i = from; i < FControls.FStateControls.size(); ++i) {
    const QPointer<QObject>& control = FControls.FStateControls[i];
    if (!control || plat::FromQString(control->objectName()).rfind(prefix, 0) != 0) continue;
    if (auto* button = dynamic_cast<TQLButton*>(control.data()))
      button->SetButtonEnabled(enabled);
    else if (auto* widget = qobject_cast<QWidget*>(control.data()))
      widget->setEnabled(enabled);
    else if (auto* action = qobject_cast<QAction*>(control.data()))
      action->setEnabled(enabled);
  }
}

bool TFQLV1Main::IsFootnoteCompanion(const QObject* browser) const {
  const auto* first = dynamic_cast<const TQLBrowser*>(FindBrowserTarget(""));
  return first && first != browser && first->Companion("SYNCFOOTNOTE") == browser;
}

void TFQLV1Main::UpdatePageState(QObject* sender) {
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  if (!browser || IsFootnoteCompanion(browser)) return;
  browser->SetTocTitle(FCurrentTitle);
  TBookSet* books = Books();
  const auto follow = [&](const char* condition, bool has, const char* with, const char* without) {
    if (has) browser->SetCondition(condition);
    ShowStateControls(has ? without : with, false);
    ShowStateControls(has ? with : without, true);
  };

  browser->ClearCondition("Note");
  std::string place = browser->GetURL(), text;
  if (books) books->FindNote(place, "", text);
  follow("Note", !text.empty(), "HASNOTE", "HASNONOTE");

  browser->ClearCondition("Printmark");
  std::string found;
  if (books) books->FindPrintmark(browser->GetURL(), found);
  follow("Printmark", !found.empty(), "HASPRINTMARK", "HASNOPRINTMARK");

  browser->ClearCondition("Bookmark");
  found.clear();
  if (books) books->FindBookmark(browser->GetURL(), found);
  follow("Bookmark", !found.empty(), "HASBOOKMARK", "HASNOBOOKMARK");

  // A basket condition of an earlier page goes too, not only the bare "Basket".
  std::vector<std::string> baskets;
  for (const std::string& condition : browser->FConditions)
    if (plat::StartsWithText(condition, {"Basket"})) baskets.push_back(condition);
  for (const std::string& condition : baskets) browser->ClearCondition(condition);
  std::string basket;
  if (books) books->FindBasketOf(browser->GetURL(), basket);
  if (!basket.empty()) browser->SetCondition("Basket" + basket);
  ShowStateControls(basket.empty() ? "HASBASKET" : "HASNOBASKET", false);
  ShowStateControls(basket.empty() ? "HASNOBASKET" : "HASBASKET", true);

  const bool results = browser->FResultView && browser->FResultList && browser->FResultList->Count() > 0;
  EnableStateControls("E_PRINT_SITEIDS", results);

  const std::string extension = PlaceExtension(browser->GetURL());
  // The books' ".qlx" is the same format as ".xml".
  const bool own = extension.empty() || extension == ".xml" || extension == ".qlx" || extension == ".qls";
  for (const char* word : {"PRINT", "CLIPCOPY", "HASNOPRINTMARK", "HASPRINTMARK"}) EnableStateControls(word, own);

  const std::string filter = context_.Tools ? context_.Tools->FOptions.Values(Opt::FIXFILTER) : std::string();
  if (!filter.empty()) {
    size_t start = 0;
    while (true) {
      const size_t plus = filter.find('+', start);
      const std::string line = filter.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
      if (!line.empty()) browser->SetCondition(line);
      if (plus == std::string::npos) break;
      start = plus + 1;
    }
  }
}
