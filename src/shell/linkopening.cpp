// The main window's link opening: pages in their targets, the clicks of the browsers run
// outside the click, site-id links, programs and outside addresses, and the history.

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "library/bookfiles/structureitem.h"
#include "library/bookset/bookset.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/linksyntax.h"
#include "shell/mainwindow.h"

namespace {

std::string Extension(const std::string& link) {
  const size_t dot = link.rfind('.');
  if (dot == std::string::npos || link.find('/', dot) != std::string::npos) return {};
  return plat::LowerCase(link.substr(dot));
}

void DropTrailingSlash(std::string& text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0;;) {
    const size_t comma = list.find(',', at);
    names.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return names;
    at = comma + 1;
  }
}

// Cursor, guard and busy time of one OpenLink, restored on every way out.
class TNavigatingScope {
 public:
  explicit TNavigatingScope(bool& navigating) : navigating_(navigating) {
    clock_.start();
    navigating_ = true;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  }
  ~TNavigatingScope() {
    QGuiApplication::restoreOverrideCursor();
    navigating_ = false;
    LogDebug("busy time:" + std::to_string(clock_.elapsed()));
  }
  TNavigatingScope(const TNavigatingScope&) = delete;
  TNavigatingScope& operator=(const TNavigatingScope&) = delete;

 private:
  bool& navigating_;
  QElapsedTimer clock_;
};

}  // namespace

// What the history asks of the main window.
class TMainHistoryHost : public IHistoryHost {
 public:
  explicit TMainHistoryHost(TFQLV1Main& main) : main_(main) {}
  std::string Option(const std::string& name) override {
    return main_.Tools() ? main_.Tools()->FOptions.Values(name) : std::string();
  }
  void LinkClicked(const std::string& link, const std::string& target) override {
    main_.LinkClicked(&main_, link, "", target);
  }
  std::string GetActionParameter(QObject* sender, const std::string& command) override {
    return main_.FActions.GetActionParameter(sender, command, "", "");
  }
  QObject* FindComponentByRef(const std::string& reference) override { return main_.FindComponentByRef(reference); }
  std::string PendingLink() override { return main_.FPendingLink; }
  std::string CurrentBook() override { return main_.FCurrentBook; }
  IPriorListPane* HistoryPane() override {
    return dynamic_cast<IPriorListPane*>(main_.FControls.Panes.FHistoryPane.data());
  }
  std::string ChooseOpenFile(const std::string&, const std::string&) override { return {}; }
  std::string ChooseSaveFile(const std::string&, const std::string&, const std::string&) override { return {}; }
  void ShowDebugHistory(const TStringList&, int32_t) override {}

 private:
  TFQLV1Main& main_;
};

std::unique_ptr<IHistoryHost> MakeMainHistoryHost(TFQLV1Main& main) { return std::make_unique<TMainHistoryHost>(main); }

std::string TFQLV1Main::UserOption(const char* name) const {
  return context_.Tools ? context_.Tools->FOptions.Values(name) : std::string();
}

TBookSet* TFQLV1Main::Books() const { return context_.Tools ? context_.Tools->FBookSet.get() : nullptr; }

void TFQLV1Main::WireBrowserLinks() {
  for (const auto& [name, widget] : FControls.FBrowserTargets)
    if (auto* browser = dynamic_cast<TQLBrowser*>(widget.data()))
      browser->OnLinkClick = [this](TQLBrowser* sender, const std::string& link, const std::string& location,
                                    const std::string& target) { LinkClicked(sender, link, location, target); };
}

void TFQLV1Main::OpenLink(QObject* sender, const std::string& book, const std::string& targetList,
                          const TQLDBItem* item, const std::string& givenLink) {
  if (FNavigating) return;
  TNavigatingScope scope(FNavigating);
  std::string link = givenLink;
  if (item) FCurrentTitle = item->Title;
  std::string targets = targetList;
  if (std::string named = SplitLinkTargets(link); !named.empty() || link.size() < givenLink.size()) targets = named;
  QObject* contents = ContentsPane();
  QObject* historyPane = FControls.Panes.FHistoryPane.data();
  for (const std::string& name : SplitNames(targets)) {
    const std::string lower = plat::LowerCase(name);
    if (lower == "externhidden") {
      OpenUrlInBrowser(link);
      continue;
    }
    if (lower == "extern") {
      // Nothing after an outside program in the list is opened.
      OpenOutside(book.empty() ? FCurrentBook : book, link);
      return;
    }
    QWidget* popup = lower.find("popup") != std::string::npos ? FPopupWindows.Find(name) : nullptr;
    QWidget* target = popup ? FindFirstBrowser(popup) : FindBrowserTarget(name);
    auto* browser = dynamic_cast<TQLBrowser*>(target);
    if (!browser) continue;
    ActivatePageOf(browser);
    // A heading without a page shows its target and opens nothing.
    if (item && item->Reference) return;
    FPendingLink = link;
    int32_t siteId = -1;
    FCurrentBook = book;
    std::string pageLink = link;
    if (item) {
      siteId = item->SiteID;
      FCurrentBook = item->BookKey;
    }
    FCurrentSiteId = siteId;
    if (FCurrentBook.empty()) {
      std::string folder, fileName, suffix;
      SplitDocumentUrl(pageLink, folder, fileName, suffix);
      if (!folder.empty()) {
        FCurrentBook = folder;
        DropTrailingSlash(FCurrentBook);
        pageLink = fileName + suffix;
      }
    }
    browser->ClearCondition("First");
    browser->ClearCondition("Last");
    const std::string shownUrl = browser->GetURL();
    // An empty book: the browser's own book.
    const bool shown = browser->Navigate(FCurrentBook, pageLink);
    if (FCurrentBook.empty()) FCurrentBook = browser->FBook;
    if (shown) {
      if (sender != historyPane && FHistory) {
        if (item) {
          FHistory->AddHistory(FCurrentBook, pageLink, item->Title, siteId, name);
        } else if (TBookSet* books = Books()) {
          std::string page = pageLink.substr(0, pageLink.find_first_of("?#"));
          if (std::unique_ptr<TQLDBItem> found = books->FindItemByLink(FCurrentBook + "/" + page, false)) {
            siteId = found->SiteID;
            FCurrentTitle = found->Title;
          }
          FHistory->AddHistory(FCurrentBook, pageLink, FCurrentTitle, siteId, name);
        }
      }
      FCurrentSiteId = siteId;
      if (popup) {
        if (popup->isVisible()) {
          popup->raise();
        } else {
          // Links inside the popup work while it is shown.
          FNavigating = false;
          RunModal(popup);
        }
      } else if (UserOption("CLOSETOCINPOPUP") == "1") {
        if (QWidget* open = ActivePopupWindow()) open->close();
      }
    } else {
      // The page on show stays, and so does its address.
      browser->SetURL(shownUrl);
      LogError("File not found: Book=" + FCurrentBook + " Link=" + pageLink);
    }
    if (contents && contents != sender) {
      if (item || siteId >= 0) {
        if (context_.Panes.SyncTocToDocument)
          context_.Panes.SyncTocToDocument(contents, FCurrentBook, item ? item->SiteID : siteId);
      } else if (context_.Panes.SyncTocToLink) {
        context_.Panes.SyncTocToLink(contents, FCurrentBook, FPendingLink);
      }
    }
  }
}

void TFQLV1Main::LinkClicked(QObject* sender, const std::string& givenLink, const std::string& givenPosition,
                             const std::string& target) {
  if (FNavigating) return;
  std::string link = givenLink;
  for (size_t at = link.find("__amp__"); at != std::string::npos; at = link.find("__amp__", at + 1))
    link.replace(at, 7, "&");
  std::string position = givenPosition;
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  if (UserOption(Opt::ONLYSCREENINHISTORIE) == "1" && browser &&
      plat::LowerCase(plat::FromQString(browser->objectName())) != "screen")
    position.clear();
  if (!position.empty() && position.find_first_of("#?;") != std::string::npos && FHistory)
    FHistory->ReplaceCurrentEntry(position);
  FPendingLink = link;
  FPendingTarget = target;
  FLinkTimer->start();
  if (UserOption("CLOSEPOPUPONLINK") == "1" && browser)
    if (QWidget* popup = ActivePopupWindow(); popup && FindFirstBrowser(popup) == browser) popup->close();
}

void TFQLV1Main::ExecutePendingLink() {
  FLinkTimer->stop();
  // A history step is over whatever became of its link.
  struct TDone {
    TFQLV1Main& main;
    TQLBrowser* browser = nullptr;
    ~TDone() {
      if (browser) main.ActivatePageOf(browser);
      if (main.FHistory) main.FHistory->FFromHistory = false;
    }
  } done{*this};
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(FPendingTarget));
  if (!browser) browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
  if (!browser) return;
  done.browser = browser;

  if (plat::StartsWithText(FPendingLink, {"call:func_"})) {
    ActivatePageOf(browser);
    FActions.RunAction(browser, FPendingLink.substr(5));
    return;
  }
  std::string link = FPendingLink;
  if (Extension(link) == ".pdf" && UserOption("PDFALLEXTERNAL") == "1") FPendingTarget = "extern";
  const std::string lowerTarget = plat::LowerCase(FPendingTarget);
  if (lowerTarget == "externhidden") return OpenUrlInBrowser(link);
  if (lowerTarget == "extern") return OpenOutside(FCurrentBook, link);
  if (plat::StartsWithText(link, {"exe:"})) {
    const std::string name = link.substr(4);
    const std::string program = ResolveProgramLink(ProgramDir, name);
    if (program.empty()) {
      LogError("Program not started: " + name);
      return;
    }
    // A document names the program only; it never hands it arguments.
    if (!QProcess::startDetached(plat::ToQString(program), {})) LogError("Program not started: " + name);
    return;
  }
  if (plat::StartsWithText(link, {"reg2exe:"})) {
    LogInfo("Outside target not opened: " + link);
    return;
  }

  std::string book;
  if (link.find('#', 1) != std::string::npos) {
    std::string fileName, suffix;
    SplitDocumentUrl(FPendingLink, book, fileName, suffix);
    DropTrailingSlash(book);
    link = fileName + suffix;
  }
  if (link.empty() || link[0] != '#') return OpenLink(this, book, FPendingTarget, nullptr, link);

  // A link to a document by its site id.
  link.erase(0, 1);
  std::string terms, anchors, anchor;
  SplitSiteIdQuery(link, terms, anchors);
  if (const size_t hash = link.find('#'); hash != std::string::npos) {
    anchor = link.substr(hash);
    link.erase(hash);
  } else if (!anchors.empty()) {
    anchor = anchors;
  }
  TBookSet* books = Books();
  if (!books) return;
  std::unique_ptr<TStringList> hits = books->Search("qlid:" + link, false, false, false);
  if (!hits || hits->Empty()) return;
  std::string hit = (*hits)[0];
  const size_t slash = hit.rfind('/');
  if (slash != std::string::npos) {
    FCurrentBook = hit.substr(0, slash);
    hit.erase(0, slash + 1);
  }
  if (const size_t hash = hit.find('#'); hash != std::string::npos) hit.erase(hash);
  int32_t siteId = -1;
  if (!TryStrToInt(hit, siteId)) return;
  FCurrentSiteId = siteId;
  HBArray bytes;
  books->ReadDocument(FCurrentBook, siteId, false, bytes);
  if (bytes.empty()) return;
  if (plat::LowerCase(FPendingTarget).find("popup") != std::string::npos) return;
  std::string shownLink = "#" + link;
  if (std::unique_ptr<TQLDBItem> item = books->ReadItemFromSiteID(books->IndexOfBook(FCurrentBook), siteId)) {
    FCurrentTitle = item->Title;
    DropTrailingSlash(FCurrentBook);
    shownLink = item->LinkTarget;
    if (FHistory) FHistory->AddHistory(FCurrentBook, shownLink + anchor, FCurrentTitle, siteId, FPendingTarget);
  } else if (FHistory) {
    FHistory->AddHistory(FCurrentBook, shownLink, "", siteId, FPendingTarget);
  }
  browser->ClearCondition("First");
  browser->ClearCondition("Last");
  if (UserOption("KEEPSEARCHAFTERLINK") == "0") terms.clear();
  if (terms.empty()) browser->SetSearchTerms("");
  browser->ShowData(FCurrentBook, std::move(bytes), terms.empty() ? anchor : anchor + "?" + terms);
  browser->SetURL(FCurrentBook + "/" + shownLink);
  if (QObject* contents = ContentsPane(); contents && context_.Panes.SyncTocToDocument)
    context_.Panes.SyncTocToDocument(contents, FCurrentBook, siteId);
}

void TFQLV1Main::OpenOutside(const std::string& book, const std::string& link) {
  if (IsOutsideAddress(link)) return OpenUrlInBrowser(link);
  const std::string name = OutsideFileName(link);
  TBookSet* books = Books();
  HBArray bytes;
  if (books && !name.empty()) {
    books->LoadFile(book, link, bytes);
    if (bytes.empty()) {
      std::string folder, fileName, suffix;
      SplitDocumentUrl(link, folder, fileName, suffix);
      DropTrailingSlash(folder);
      if (!folder.empty()) books->LoadFile(folder, fileName, bytes);
    }
  }
  if (bytes.empty()) {
    LogError("File not found: Book=" + book + " Link=" + link);
    return;
  }
  const std::string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(bytes.size(), 4)));
  if (IsLauncherFile(name, head, false)) {
    LogError("File not handed to a program: " + link);
    return;
  }
  const std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) return;
  QFile file(QString::fromStdString(folder) + plat::ToQString(name));
  const std::string path = file.fileName().toStdString();
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    LogError("Cannot write " + path);
    return;
  }
  file.close();
  LogDebug("Start Programm for file " + path);
  const bool started = context_.OpenFile ? context_.OpenFile(path)
                                         : QProcess::startDetached(QStringLiteral("xdg-open"), {file.fileName()});
  if (!started) LogError("Cannot open " + path);
}
