// The main window's link opening: pages in their targets, the clicks of the browsers run
// outside the click, site-id links, programs and outside addresses, and the history.

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/globals.h"
#include "core/language.h"
#include "core/desktophandoff.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "library/bookfiles/structureitem.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "platform/desktop.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/debugwindow.h"
#include "shell/linksyntax.h"
#include "shell/mainwindow.h"
#include "shell/messageboxes.h"
#include "ui/controlbase.h"
#include "layout/layoutpanes.h"

namespace {

// Takes the text from the last dot on, in lower case: "K1.XML" gives ".xml". A "/" behind that dot
// means it belongs to a folder name, so "a.b/page" gives an empty text. A suffix is not cut off:
// "k1.xml#a" gives ".xml#a", so a caller that compares extensions must remove the suffix first.
std::string Extension(const std::string& link) {
  const size_t dot = link.rfind('.');
  if (dot == std::string::npos || link.find('/', dot) != std::string::npos) return {};
  return plat::LowerCase(link.substr(dot));
}

// Folders split off a link end in "/", while book keys are joined to page names with a "/" of
// their own; left in place, the slash would be doubled. One slash is removed, and an empty text
// stays empty.
void DropTrailingSlash(std::string& text) {
  if (!text.empty() && text.back() == '/') text.pop_back();
}

// The structure item's flag that its document is shown in another form (a ".doc" or ".pdf"
// file of the same name) is the record's "not interpreted" byte.
bool IsAlternativeFormItem(const TQLDBItem& item) { return item.NotInterpreted != 0; }

// A site id as the main view's entries write it.
std::string SiteIdText(int32_t siteId) {
  // The number is padded to twelve digits, so 4711 becomes "000000004711" and can be compared as
  // text with a result list's entries. A negative id is left as it is, since zeros before the
  // minus sign would make no number.
  std::string digits = std::to_string(siteId);
  if (siteId >= 0 && digits.size() < 12) digits.insert(0, 12 - digits.size(), '0');
  return digits;
}

// Cursor, guard and busy time of one OpenLink, restored on every way out.
class TNavigatingScope {
 public:
  // The flag is held by reference and set to true whatever it was before, so the caller has to
  // test it first, as OpenLink does. OpenLink may clear it early, before a modal popup; the
  // destructor then just clears it again.
  explicit TNavigatingScope(bool& navigating) : navigating_(navigating) {
    clock_.start();
    navigating_ = true;
  }
  ~TNavigatingScope() {
    navigating_ = false;
    LogDebug("busy time:" + std::to_string(clock_.elapsed()));
  }
  // A copy would clear the flag when it ends, while the first scope is still opening its page.
  TNavigatingScope(const TNavigatingScope&) = delete;
  TNavigatingScope& operator=(const TNavigatingScope&) = delete;

 private:
  TWaitCursor cursor_;
  bool& navigating_;
  QElapsedTimer clock_;
};

}  // namespace

// What the history asks of the main window.
class TMainHistoryHost : public IHistoryHost {
 public:
  // Keeps a reference to the window and owns nothing, so the window must outlive the host.
  explicit TMainHistoryHost(TFQLV1Main& main) : main_(main) {}
  std::string Option(const std::string& name) override {
    return main_.Tools() ? main_.Tools()->FOptions.Values(name) : std::string();
  }
  void LinkClicked(const std::string& link, const std::string& target) override {
    // The sender is the main window and not a browser, and the position is empty. LinkClicked
    // therefore leaves the current history entry alone and closes no popup for a history step.
    main_.LinkClicked(&main_, link, "", target);
  }
  std::string GetActionParameter(QObject* sender, const std::string& command) override {
    return main_.FActions.GetActionParameter(sender, command, "", "");
  }
  QObject* FindComponentByRef(const std::string& reference) override { return main_.FindComponentByRef(reference); }
  std::string PendingLink() override { return main_.FPendingLink; }
  std::string CurrentBook() override { return main_.FCurrentBook; }
  IPriorListPane* HistoryPane() override {
    // The pane belongs to the layout, so the result is null when there is no history pane or when
    // the widget does not implement the list interface.
    return dynamic_cast<IPriorListPane*>(main_.FControls.Panes.FHistoryPane.data());
  }
  std::string ChooseOpenFile(const std::string& filter, const std::string& folder) override {
    TFileDialogRequest request;
    request.Filter = filter;
    request.Folder = folder;
    return main_.RunFileDialog(request);
  }
  std::string ChooseSaveFile(const std::string& filter, const std::string& folder,
                             const std::string& fileName) override {
    TFileDialogRequest request;
    request.Save = true;
    request.Filter = filter;
    request.Folder = folder;
    request.FileName = fileName;
    // A file to be saved may have a new name, so the dialog must accept one that does not exist
    // yet.
    request.MustExist = false;
    return main_.RunFileDialog(request);
  }
  void ShowDebugHistory(const TStringList& history, int32_t index) override {
    // The list is passed on while the diagnostic window is visible; a hidden one is not filled.
    if (TFDebug* window = main_.DebugWindow(); window && window->isVisible()) window->ShowHistory(history, index);
  }

 private:
  TFQLV1Main& main_;
};

// A dialog without an owner belongs to the main window. The context's own dialog function goes
// first, and the Qt dialog is used when none is set.
std::string TFQLV1Main::RunFileDialog(const TFileDialogRequest& request, QWidget* owner) {
  if (!owner) owner = this;
  return context_.RunFileDialog ? context_.RunFileDialog(owner, request) : RunQtFileDialog(owner, request);
}

// The host class is known in this file alone, so others get it through its interface. The caller
// owns the host and must drop it before the window goes.
std::unique_ptr<IHistoryHost> MakeMainHistoryHost(TFQLV1Main& main) { return std::make_unique<TMainHistoryHost>(main); }

// Without tools the option reads as empty. The comparisons with "1" then count as off, and the one
// with "0" in OpenSiteIdLink leaves the search terms in place.
std::string TFQLV1Main::UserOption(const char* name) const {
  return context_.Tools ? context_.Tools->FOptions.Values(name) : std::string();
}

// The book set stays owned by the tools. Callers must test for null.
TBookSet* TFQLV1Main::Books() const { return context_.Tools ? context_.Tools->FBookSet.get() : nullptr; }

// Gives the browsers registered as targets their handlers; other widgets in the list are passed
// over. The handlers capture this window. A browser created later, such as the one OpenSiteIdLink
// puts into a popup pane, is not reached here and has to be given its handlers where it is made.
void TFQLV1Main::WireBrowserLinks() {
  for (const auto& [name, widget] : FControls.FBrowserTargets)
    if (auto* browser = dynamic_cast<TQLBrowser*>(widget.data())) {
      // LinkClicked stores the link and starts a timer, so the browser's click handling is
      // finished before its page is replaced.
      browser->OnLinkClick = [this](TQLBrowser* sender, const std::string& link, const std::string& location,
                                    const std::string& target) { LinkClicked(sender, link, location, target); };
      browser->OnResultPage = [this](QObject* sender) { ShowMainViewFromSiteIds(sender); };
      browser->OnWordDblClick = [this](TQLBrowser* sender, const std::string& word) { CallLexicon(sender, word); };
      // Document functions run with a document's rights: a click of the reader, or a
      // command the page gives by itself.
      browser->OnCommand = [this](TQLBrowser* sender, const std::string& text, const std::vector<std::string>&,
                                  bool& relayout, bool& repaint) {
        FActions.ExecuteBrowserAction(
            sender, text, nullptr, relayout, repaint,
            sender->FunctionByClick() ? TActionSource::DocumentClick : TActionSource::DocumentCommand);
      };
      browser->OnFunctionClick = [this](TQLBrowser* sender, const std::string& text, const std::vector<std::string>&,
                                        bool& relayout, bool& repaint) {
        FActions.ExecuteAction(sender, text, nullptr, relayout, repaint, TActionSource::DocumentClick);
      };
      browser->OnHitCount = [this](TQLBrowser* sender) { BrowserHitCountChanged(sender); };
      browser->OnPositionNote = [this](TQLBrowser* sender, const std::string& id) { EditPositionNote(sender, id); };
      browser->OnChooseFile = [this](TQLBrowser* sender, const std::string& list, std::string& chosen) {
        chosen = SelectImageFile(sender, list);
      };
      // The state controls and the page conditions follow every new document, before its
      // conditional content is laid out.
      browser->OnNewDocument = [this](QObject* sender) { UpdatePageState(sender); };
      browser->OnStatusText = [this](TQLBrowser* sender, const std::string& text) { SetStatusText(sender, text); };
      browser->OnCleared = [this](QObject* sender) { FActions.RunBrowserClearJob(sender); };
      browser->OnLinkCheck = [this](TQLBrowser* sender, const std::string& link, const std::string&) {
        return CheckLinkTarget(sender, link);
      };
      // Programs and files that pages send outside.
      browser->OnStartProgram = [this](TQLBrowser*, const std::string& kind, const std::string& program,
                                       const std::vector<std::string>& args) {
        // The kind decides how the program is found: "reg2exe" must already name an executable by
        // its absolute path, other kinds go through ResolveProgramLink.
        return StartProgramLink(program, args, kind == "reg2exe");
      };
      browser->OnOpenFile = [this](TQLBrowser*, const std::string& file) { return OpenPrivateFile(file); };
      // The browser's questions (the web view's proxy) in the layout's message window.
      browser->OnAskYesNo = [this](TQLBrowser*, const std::string& question) { return AskYesNo(question); };
      browser->OnImageClick = [this](TQLBrowser* sender, const std::string&, tQLXDomNode* node) {
        ShowImagePopup(sender, node);
      };
      // Drops the window picture kept for a layout switch, because it no longer matches once the
      // page changes.
      browser->OnBeforeNavigate = [this](QObject* sender) { BrowserNavigateStart(sender); };
    }
}

// Uses the address the browser shows now, not the pending link. Nothing happens when the sender is
// no browser, the layout has no contents pane or the hook is not set.
void TFQLV1Main::SyncTocToBrowser(QWidget* sender) {
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  QObject* contents = ContentsPane();
  if (browser && contents && context_.Panes.SyncTocToLink)
    context_.Panes.SyncTocToLink(contents, FCurrentBook, browser->GetURL());
}

void TFQLV1Main::BrowserHitCountChanged(QObject* sender) {
  try {
    auto* browser = dynamic_cast<TQLBrowser*>(sender);
    // A footnote companion shows text beside the page; its hits must not replace the page's own
    // count on the buttons.
    if (!browser || IsFootnoteCompanion(browser)) return;
    // A PDF has no document tree in which to count hits, so its count and position come from the
    // marks kept beside it. An exception in here is swallowed and leaves the update undone.
    if (browser->PdfShown())
      UpdateHitButtons(browser->FOutsideMarkCount, browser->FOutsideMark);
    else
      UpdateHitButtons(browser->CountPageHits(browser->FDocument.get()), browser->FHitIndex);
  } catch (...) {}
}

// Opens one link in the targets named for it. The order is: the item's other file form, the target
// list, then for each target the book, the search panes, Navigate, the fallbacks and the history.
// The contents pane follows at the end. Parts of the window's current state (book, title, site id,
// pending link) are set on the way and read by the history and the contents.
void TFQLV1Main::OpenLink(QObject* sender, const std::string& book, const std::string& targetList,
                          const TQLDBItem* item, const std::string& givenLink) {
  // A link that arrives while another is being opened is dropped, not queued, because the shared
  // current book and site id are half changed at that time.
  if (FNavigating) return;
  TNavigatingScope scope(FNavigating);
  ClearStatusLine();
  std::string link = givenLink;
  // The page the item stands for, when its document is shown in another form.
  std::string alternativePage;
  if (item) {
    FCurrentTitle = item->Title;
    if (IsAlternativeFormItem(*item)) {
      // Cuts off query, anchor and target list before the extension is tested: "k1.xml#a;extern"
      // gives "k1.xml".
      const std::string base = link.substr(0, link.find_first_of("?#;,"));
      if (Extension(base) == ".xml") {
        const std::string itemBook = book.empty() ? item->BookKey : book;
        const std::string stem = base.substr(0, base.size() - 4);
        // The candidates are tried in this order and the first file the book has wins. The third
        // comes from the item itself: "plan.xls;extern" gives ".xls". An empty extension or ".xml"
        // is skipped, since it would lead back to the page or to no file.
        for (const std::string& extension :
             {std::string(".doc"), std::string(".pdf"),
              Extension(item->SecondString.substr(0, item->SecondString.find_first_of("?#;,")))})
          if (!extension.empty() && extension != ".xml" && BookFileExists(itemBook, stem + extension)) {
            // The page's link is kept with its suffix before it is replaced. From here on, a
            // filled alternativePage also tells the code below that another form was found.
            alternativePage = link;
            link = stem + extension;
            break;
          }
      }
      // What follows the ";" in the item's second string is the target list. It is added to the
      // link so that SplitLinkTargets, called next, reads it like targets written in the link
      // itself.
      if (const size_t semicolon = item->SecondString.find(';'); semicolon != std::string::npos)
        link += item->SecondString.substr(semicolon);
    }
  }
  std::string targets = targetList;
  const size_t linkSize = link.size();
  // Targets in the link override the list passed in. The length is compared as well, because a
  // target part that names nothing returns an empty text but still shortens the link, and then
  // counts as the link's own choice.
  if (std::string named = SplitLinkTargets(link); !named.empty() || link.size() < linkSize) targets = named;
  QObject* contents = ContentsPane();
  QObject* historyPane = FControls.Panes.FHistoryPane.data();
  auto* searchSender = dynamic_cast<ISearchResultsPane*>(sender);
  // The option matters for an item whose other form was found; for an ordinary page there is
  // nothing to show beside the file.
  const bool xmlForOutside = !alternativePage.empty() && UserOption("SHOWXMLFOREXTERNPDF") == "1";
  int32_t siteId = -1;
  for (const std::string& name : SplitNames(targets)) {
    const std::string lower = plat::LowerCase(name);
    QWidget* popup = nullptr;
    TQLBrowser* browser = nullptr;
    if (lower == "externhidden" || lower == "extern") {
      // A refusal ends the whole list, so the targets after this one are not opened either.
      if (DesktopClosedFor(link + " target " + name)) break;
      if (lower == "externhidden") {
        OpenUrlInBrowser(link);
      } else {
        auto* notice = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
        const std::string file = HandOutBookFile(notice, book.empty() ? FCurrentBook : book, link);
        if (!xmlForOutside) {
          // Nothing after an outside program in the list is opened.
          if (notice) notice->ShowExternNotice(file);
          break;
        }
      }
      if (!xmlForOutside) continue;
      // The page the outside file stands for is shown beside it.
      link = alternativePage.substr(0, alternativePage.find(';'));
      // The link is now the page again and stays so for the later names in the list, as it was
      // changed outside this loop's scope.
      browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
    } else if (lower.find("popup") != std::string::npos) {
      // The window is looked up by the name as written; the lower-case copy serves to recognise
      // the kind. If no browser is found in it, the target is skipped below.
      popup = FPopupWindows.Find(name);
      browser = dynamic_cast<TQLBrowser*>(FindFirstBrowser(popup));
    } else if (auto* note = dynamic_cast<ILayoutNote*>(FControls.FindNamedControl(name))) {
      // The reader's note on the page goes into the note pane.
      std::string url = (book.empty() ? FCurrentBook : book) + "/" + link;
      std::string text, owner;
      // Without a book set, or when no note is found, the pane is still written, so the note of
      // the page before does not stay in it.
      if (TBookSet* books = Books()) books->FindNote(url, "", text, &owner);
      note->SetNoteText(JoinNoteOwner(text, owner));
      continue;
    } else {
      browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(name));
    }
    if (!browser) continue;
    ActivatePageOf(browser);
    // Set before Navigate, so the condition already holds when the new page's conditional content
    // is laid out.
    if (searchSender) browser->SetCondition("Search");
    // A heading without a page shows its target and opens nothing.
    if (item && item->Reference) return;
    // Stored again because the link may have changed since the click. The history host hands it
    // out, and the contents pane is synchronised with it at the end.
    FPendingLink = link;
    siteId = -1;
    FCurrentBook = book;
    std::string pageLink = link;
    // The item knows its own book, which replaces the one passed in.
    if (item) {
      siteId = item->SiteID;
      FCurrentBook = item->BookKey;
      // The second string up to its ";" is the anchor: "k1.xml" with "p5;extern" becomes
      // "k1.xml#p5". An anchor already in the link wins. With another file form nothing is added,
      // as the anchor belongs to the page and not to that file.
      if (!item->SecondString.empty() && alternativePage.empty() && pageLink.find('#') == std::string::npos)
        pageLink += "#" + item->SecondString.substr(0, item->SecondString.find(';'));
    }
    FCurrentSiteId = siteId;
    const std::string diskFile = DiskFileOfLink(pageLink);
    // A link without a book may carry it as its folder: "law/k1.xml#a" gives the book "law" and
    // the page "k1.xml#a". A file of this computer is left whole, because its folder is no book.
    if (FCurrentBook.empty() && diskFile.empty()) {
      std::string folder, fileName, suffix;
      SplitDocumentUrl(pageLink, folder, fileName, suffix);
      if (!folder.empty()) {
        FCurrentBook = folder;
        DropTrailingSlash(FCurrentBook);
        pageLink = fileName + suffix;
      }
    }
    // Both conditions are cleared for the new page before the search panes may set them again,
    // otherwise the state of the page before would remain.
    browser->ClearCondition("First");
    browser->ClearCondition("Last");
    const std::vector<QWidget*> searchPanes = SearchPanes();
    if ((searchSender || pageLink.find('?') != std::string::npos) && !searchPanes.empty()) {
      // A link sent by a search pane may lack the query mark. It is added here, and the panes as
      // well as Navigate get the link in this form.
      if (pageLink.find('?') == std::string::npos) pageLink += "?";
      SelectInSearchPanes(*browser, [&](ISearchResultsPane& pane) { pane.SelectByLink(FCurrentBook, pageLink); });
    }
    // Address and book of the page on show are kept, because a failed Navigate may have changed
    // them and both are put back then.
    const std::string shownUrl = browser->GetURL();
    const std::string shownBook = browser->FBook;
    // Has to be noted before Navigate, since the current book is filled from the browser right
    // after it.
    const bool bookless = FCurrentBook.empty();
    // An empty book: the browser's own book.
    bool shown = browser->Navigate(FCurrentBook, pageLink);
    if (FCurrentBook.empty()) FCurrentBook = browser->FBook;
    // Another program names a page without its book, knowing nothing of the page on show:
    // when that page's book lacks it, it is the first book's, as an empty book names it.
    if (!shown && bookless && FDesktopClosed)
      if (TBookSet* books = Books(); books && books->BookCount() > 0) {
        const std::string first = books->GetBookKey(0);
        // A second try makes sense only in a different book, so the first book is skipped when it
        // is the one that has just failed.
        if (!first.empty() && !plat::SameText(first, FCurrentBook) && browser->Navigate(first, pageLink)) {
          shown = true;
          FCurrentBook = first;
        }
      }
    // Relative links on the page still shown depend on its book, so a failed attempt must not
    // leave another one behind.
    if (!shown) browser->FBook = shownBook;
    if (!shown && !diskFile.empty() && !DesktopClosedFor(diskFile)) {
      // A file of this computer goes to the program for it, under its own name.
      browser->SetURL(shownUrl);
      const std::string native = plat::NativePath(diskFile);
      if (browser->OnExternalFile) browser->OnExternalFile(browser, native);
      OpenPrivateFile(native);
      browser->ShowExternNotice(native);
      // Handing the file over counts as having shown the page: with shown set, the history gets
      // its entry and no "not found" message appears.
      ++FPagesHandedOut;
      shown = true;
    } else if (!shown && OutsideFileOf(FCurrentBook, pageLink)) {
      // A book file the browser cannot lay out goes to the program for it.
      browser->SetURL(shownUrl);
      // An empty result means that nothing was handed over. In that case shown stays false and the
      // failure is reported below.
      if (const std::string file = HandOutBookFile(browser, FCurrentBook, pageLink); !file.empty()) {
        browser->ShowExternNotice(file);
        ++FPagesHandedOut;
        shown = true;
      }
    }
    if (shown) {
      // A link opened from the history pane adds no entry, or going through the history would
      // lengthen it.
      if ((!historyPane || sender != historyPane) && FHistory) {
        if (item) {
          FHistory->AddHistory(FCurrentBook, pageLink, item->Title, siteId, name);
        } else if (TBookSet* books = Books()) {
          // Looks up the bare page name, without query or anchor, to learn the site id and title
          // that a plain link does not bring along. When it is not found, the site id stays -1.
          std::string page = pageLink.substr(0, pageLink.find_first_of("?#"));
          if (std::unique_ptr<TQLDBItem> found = books->FindItemByLink(FCurrentBook + "/" + page, false)) {
            siteId = found->SiteID;
            FCurrentTitle = found->Title;
          }
          FHistory->AddHistory(FCurrentBook, pageLink, FCurrentTitle, siteId, name);
        }
      }
      // Taken over only now, because the lookup for the history may have found the id after it was
      // first set.
      FCurrentSiteId = siteId;
      UpdateHitButtons(browser->CountPageHits(browser->FDocument.get()), browser->FHitIndex);
      if (popup) {
        // A popup that is already visible is brought to the front; running it modally a second
        // time would nest one loop in another.
        if (popup->isVisible()) {
          popup->raise();
        } else {
          // Links inside the popup work while it is shown.
          FNavigating = false;
          RunModal(popup);
        }
      } else if (UserOption("CLOSETOCINPOPUP") == "1") {
        // With this option an open popup, such as one holding the contents, closes once the page
        // stands in another target. A failed page leaves it open.
        if (QWidget* open = ActivePopupWindow()) open->close();
      }
    } else {
      // The page on show stays, and so does its address.
      browser->SetURL(shownUrl);
      const std::string page = pageLink.substr(0, pageLink.find_first_of("?#"));
      const TQLLanguage* language = Tools() ? Tools()->FLanguage.get() : nullptr;
      // Separates two failures: a page the book lists but cannot deliver, and one it does not
      // have. The reader and the log get a different message for each.
      if (TBookSet* books = Books(); books && books->DocumentListed(FCurrentBook, page)) {
        // The book has the page, but it cannot be read: its container is damaged.
        LogError("Document cannot be read (damaged book): Book=" + FCurrentBook + " Link=" + pageLink);
        // The text is split after the escape because a hex escape takes every hex digit that
        // follows, and the "d" of the next letters would be read as one.
        ShowFailure(GetText(language, "PAGEDAMAGED",
                            "Die Seite %s kann nicht gelesen werden: Das Buch ist besch\xE4" "digt.", {page}));
      } else {
        LogError("File not found: Book=" + FCurrentBook + " Link=" + pageLink);
        ShowFailure(GetText(language, "PAGENOTFOUND", "Die Seite %s gibt es in diesem Buch nicht.", {page}));
      }
    }
  }
  // The contents follow once, whatever the targets were.
  if (contents && contents != sender) {
    // The site id is the more exact key and is used when an item gave it or the history lookup
    // found it; otherwise the contents search by link. With several targets the value of the last
    // one opened counts. The contents pane is skipped when it sent the link itself.
    if (item || siteId >= 0) {
      if (context_.Panes.SyncTocToDocument)
        context_.Panes.SyncTocToDocument(contents, FCurrentBook, item ? item->SiteID : siteId);
    } else if (context_.Panes.SyncTocToLink) {
      context_.Panes.SyncTocToLink(contents, FCurrentBook, FPendingLink);
    }
  }
}

// Stores link, target and source, and leaves the opening to ExecutePendingLink, which runs later
// by the timer. There is one place for a pending link, so a second click before the timer fires
// replaces the first.
void TFQLV1Main::LinkClicked(QObject* sender, const std::string& givenLink, const std::string& givenPosition,
                             const std::string& target) {
  if (FNavigating) return;
  std::string link = givenLink;
  // Turns the written-out ampersand back: "a__amp__b" becomes "a&b". The next search starts behind
  // the "&" just put in.
  for (size_t at = link.find("__amp__"); at != std::string::npos; at = link.find("__amp__", at + 1))
    link.replace(at, 7, "&");
  std::string position = givenPosition;
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  // With this option only the browser named "screen" records where the reader was; for the others
  // the position is emptied and the next step does nothing.
  if (UserOption(Opt::ONLYSCREENINHISTORIE) == "1" && browser &&
      plat::LowerCase(plat::FromQString(browser->objectName())) != "screen")
    position.clear();
  // Replaces the current entry with the place at which the page is left, so going back returns
  // there. A position without "#", "?" or ";" holds no place within a page and is ignored.
  if (!position.empty() && position.find_first_of("#?;") != std::string::npos && FHistory)
    FHistory->ReplaceCurrentEntry(position);
  FPendingLink = link;
  FPendingTarget = target;
  // A click in a page is the reader's click on a document; a command keeps its own source.
  FPendingSource = FActions.CurrentSource();
  // A page's link must not run with the layout's rights. A source that is already narrower is
  // kept.
  if (browser && FPendingSource == TActionSource::Layout) FPendingSource = TActionSource::DocumentClick;
  FPendingFromOtherProgram = false;
  FLinkTimer->start();
  // Closes the popup only if the click came from its own browser; a click in the main page leaves
  // it open.
  if (UserOption("CLOSEPOPUPONLINK") == "1" && browser)
    if (QWidget* popup = ActivePopupWindow(); popup && FindFirstBrowser(popup) == browser) popup->close();
}

// Runs the stored link. Function calls come first, then outside programs and files, popups, pages,
// and last the links that name a site id. The order matters, as a later kind would otherwise take
// a link meant for an earlier one.
void TFQLV1Main::ExecutePendingLink() {
  FLinkTimer->stop();
  // Whose link this is: the click that stored it, or the command that runs it at once. A
  // link stored while this one runs keeps its own.
  TActionSource source = FPendingSource;
  FPendingSource = TActionSource::Layout;
  if (source == TActionSource::Layout) source = FActions.CurrentSource();
  // A link from another program closes the desktop while it runs (a popup's own links
  // clicked meanwhile set their own).
  const bool closedBefore = FDesktopClosed;
  // Reads the mark and clears it in one step, so it holds for this link and not for the next one.
  FDesktopClosed = std::exchange(FPendingFromOtherProgram, false);
  // A history step is over whatever became of its link.
  struct TDone {
    TFQLV1Main& main;
    bool closedBefore;
    // Stays null until a browser is found, so an early return without one activates no page.
    TQLBrowser* browser = nullptr;
    ~TDone() {
      if (browser) main.ActivatePageOf(browser);
      if (main.FHistory) main.FHistory->FFromHistory = false;
      main.FDesktopClosed = closedBefore;
    }
  } done{*this, closedBefore};
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(FPendingTarget));
  // A target name the layout does not have falls back to the default browser.
  if (!browser) browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
  if (!browser) return;
  done.browser = browser;

  if (plat::StartsWithText(FPendingLink, {"call:func_"})) {
    ActivatePageOf(browser);
    // Five characters are cut off, so "call:func_layout" runs "func_layout". The source goes
    // along, and the command keeps the rights of whoever gave the link.
    FActions.RunAction(browser, FPendingLink.substr(5), source);
    return;
  }
  std::string link = FPendingLink;
  // Changes the stored target itself, so the tests below treat the link as if the page had asked
  // for an outside program.
  if (Extension(link) == ".pdf" && UserOption("PDFALLEXTERNAL") == "1") FPendingTarget = "extern";
  const std::string lowerTarget = plat::LowerCase(FPendingTarget);
  if ((lowerTarget == "extern" || lowerTarget == "externhidden" || lowerTarget == "command") &&
      DesktopClosedFor(link + " target " + FPendingTarget))
    return;
  if (FPendingTarget != "command") {
    if (lowerTarget == "externhidden") return OpenUrlInBrowser(link);
    if (lowerTarget == "extern") {
      if (IsOutsideAddress(link)) {
        // A mail address opens a mail program and gets no notice, so the page on show stays as it
        // is.
        if (!plat::StartsWithText(link, {"mailto:"})) browser->ShowExternNotice(link);
        return OpenUrlInBrowser(link);
      }
      if (const std::string file = HandOutBookFile(browser, FCurrentBook, link); !file.empty()) browser->ShowExternNotice(file);
      return;
    }
    if (plat::StartsWithText(link, {"exe:"})) {
      StartProgramLink(link.substr(4));
      return;
    }
  } else if (ShowEmbeddedFile(browser)) {
    // The file was dealt with, even if it could not be shown. Otherwise the link goes on and is
    // tried as a page.
    return;
  }
  if (plat::StartsWithText(link, {"reg2exe:"})) {
    browser->OpenExternalTarget(link, false);
    return;
  }
  if (FPendingTarget == "popup" || FPendingTarget == "footnote" || FPendingTarget.rfind("comment", 0) == 0) {
    std::string name = link;
    // The popup functions take the bare name: "#fn3" becomes "fn3".
    if (!name.empty() && name[0] == '#') name.erase(0, 1);
    QWidget* window = FPopupWindows.Find(FPendingTarget);
    if (!window) return;
    QWidget* pane = AttachPopupSplitPane(window);
    if (FPendingTarget == "footnote") {
      // If the page has no such footnote, the method returns before the window is shown, so no
      // empty popup appears.
      if (!browser->ShowFootnotePopup(name, pane)) return;
      if (window->isVisible()) {
        window->raise();
        return;
      }
      // Lifts the guard before the window runs modally, or links clicked in the footnote would be
      // dropped.
      FNavigating = false;
    } else {
      // Comments come from the page of the default browser.
      TQLBrowser* source = browser;
      // The "popup" target reads from the browser chosen above; for comments the default browser
      // is preferred, as long as there is one.
      if (FPendingTarget != "popup")
        if (auto* main = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""))) source = main;
      if (!source->ShowCommentPopup(name, pane)) return;
    }
    RunModal(window);
    return;
  }

  std::string book;
  // The search starts at the second character, so a "#" at the very front, the mark of a site id,
  // does not count. "law/k1.xml#a" is split into the book "law" and "k1.xml#a". A link without an
  // anchor stays whole and is split in OpenLink.
  if (link.find('#', 1) != std::string::npos) {
    std::string fileName, suffix;
    SplitDocumentUrl(FPendingLink, book, fileName, suffix);
    DropTrailingSlash(book);
    link = fileName + suffix;
  }
  // Anything that does not begin with "#" is a page address, the empty link included.
  if (link.empty() || link[0] != '#') {
    OpenLink(this, book, FPendingTarget, nullptr, link);
    KeepMainviewList();
    return;
  }
  OpenSiteIdLink(browser, link.substr(1));
}

// Finds the document by its number, reads its bytes and shows them directly, in a popup or in the
// given browser. The link is taken by value because it is cut apart here. Until the bytes are
// read, a failure returns without touching the page on show.
void TFQLV1Main::OpenSiteIdLink(TQLBrowser* browser, std::string link) {
  std::string terms, anchors, anchor;
  SplitSiteIdQuery(link, terms, anchors);
  if (const size_t hash = link.find('#'); hash != std::string::npos) {
    // An anchor written in the link wins over one from the query part: "4711#p2" leaves "4711" and
    // gives "#p2".
    anchor = link.substr(hash);
    link.erase(hash);
  } else if (!anchors.empty()) {
    anchor = anchors;
  }
  TBookSet* books = Books();
  if (!books) return;
  // The number alone does not tell the book, so the search finds it, and the first hit is used.
  // "law/000000004711#x" is taken apart below into the book "law" and the id 4711.
  std::unique_ptr<TStringList> hits = books->Search("qlid:" + link, false, true, false);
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
  // The reader asked for this page: a book out of reach is asked about again.
  books->SetSilentMode(false);
  HBArray bytes;
  books->ReadDocument(FCurrentBook, siteId, false, bytes);
  if (bytes.empty()) return;
  // Only an explicit "0" drops the search terms; an option that is not set keeps them marked on
  // the new page.
  if (UserOption("KEEPSEARCHAFTERLINK") == "0") terms.clear();

  // The popup branch returns at its end, so it adds no history entry and leaves the contents and
  // the page buttons alone.
  if (plat::LowerCase(FPendingTarget).find("popup") != std::string::npos) {
    QWidget* window = FPopupWindows.Find(FPendingTarget);
    if (!window) return;
    if (auto* popupBrowser = dynamic_cast<TQLBrowser*>(FindFirstBrowser(window))) {
      if (!terms.empty()) popupBrowser->SetSearchTerms(terms);
      popupBrowser->ShowData(FCurrentBook, std::move(bytes), link + anchor);
    } else {
      // A window without a browser of its own shows the anchor's element in its pane.
      QWidget* pane = AttachPopupSplitPane(window);
      if (!pane) return;
      // Browsers from earlier calls are hidden at once, so they do not cover the new one, and
      // deleted later, because this code may have been reached from a link in one of them. Only
      // direct children are looked at, as the new browser is placed there too.
      for (QWidget* child : pane->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (auto* earlier = dynamic_cast<TQLBrowser*>(child)) {
          earlier->hide();
          earlier->deleteLater();
        }
      auto* shown = new TQLBrowser(pane, browser->FContext);
      shown->setGeometry(pane->contentsRect());
      SetAlign(shown, TAlign::alClient);
      shown->FFrameName = "popup";
      // Takes over the link handler of the browser it stands in for, since WireBrowserLinks does
      // not know this one; without it, links in the popup would lead nowhere.
      shown->OnLinkClick = browser->OnLinkClick;
      if (!terms.empty()) shown->SetSearchTerms(terms);
      shown->show();
      shown->ShowData(FCurrentBook, std::move(bytes), anchor);
    }
    if (window->isVisible()) {
      window->raise();
    } else {
      // As for footnotes, the guard must be down while the window runs, so that links inside it
      // work.
      FNavigating = false;
      RunModal(window);
    }
    return;
  }

  // History, and the address the browser shows.
  std::string shownLink = link;
  // Without a valid id there is no item to ask for title and address, so the history keeps the
  // link in its "#" form.
  if (siteId < 0) {
    if (FHistory) FHistory->AddHistory(FCurrentBook, "#" + link, "", siteId, FPendingTarget);
  } else if (std::unique_ptr<TQLDBItem> item = books->ReadItemFromSiteID(books->IndexOfBook(FCurrentBook), siteId)) {
    FCurrentTitle = item->Title;
    shownLink = item->LinkTarget;
    // The same choice as in OpenLink, with two extensions: a ".doc" goes before a ".pdf", and
    // without either the page itself is shown.
    if (IsAlternativeFormItem(*item) && Extension(shownLink) == ".xml") {
      const std::string stem = shownLink.substr(0, shownLink.size() - 4);
      for (const char* extension : {".doc", ".pdf"})
        if (BookFileExists(FCurrentBook, stem + extension)) {
          shownLink = stem + extension;
          break;
        }
    }
    if (FHistory) FHistory->AddHistory(FCurrentBook, shownLink + anchor, FCurrentTitle, siteId, FPendingTarget);
    DropTrailingSlash(FCurrentBook);
  }

  // The page buttons: the first and last entries of the main view and the search panes.
  browser->ClearCondition("First");
  browser->ClearCondition("Last");
  // The list must have an entry before its first and last ones are read.
  if (browser->FResultList && !browser->FResultList->Empty()) {
    const TStringList& list = *browser->FResultList;
    const std::string key = FCurrentBook + "/" + SiteIdText(siteId);
    // An entry may carry an anchor behind the id. The "#" is part of the comparison, so a longer
    // number that merely begins with the same digits does not match.
    const auto isPage = [&](const std::string& entry) { return entry == key || entry.rfind(key + "#", 0) == 0; };
    if (isPage(list[0])) browser->SetCondition("First");
    // The last entry held is the last result only if the list holds them all; a list filled in
    // part would give the mark too early.
    if (list.Count() >= browser->GetResultCount() && isPage(list[list.Count() - 1])) browser->SetCondition("Last");
  }
  SelectInSearchPanes(*browser, [&](ISearchResultsPane& pane) { pane.SelectBySiteId(FCurrentBook, siteId); });

  const std::string extension = Extension(shownLink);
  // These files are not laid out from the bytes read above. The browser tries them by address
  // first, and what it cannot show goes to an outside program.
  if (extension == ".doc" || extension == ".pdf") {
    if (!browser->Navigate(FCurrentBook, shownLink) && OutsideFileOf(FCurrentBook, shownLink))
      browser->ShowExternNotice(HandOutBookFile(browser, FCurrentBook, shownLink));
  } else if (terms.empty()) {
    // Empties the terms first, so marks from an earlier search do not appear on this page.
    browser->SetSearchTerms("");
    browser->ShowData(FCurrentBook, std::move(bytes), link + anchor);
  } else {
    // Many terms take a while to mark.
    const bool busy = std::count(terms.begin(), terms.end(), '^') >= 2;
    if (busy) BeginBusy(GetText(Tools() ? Tools()->FLanguage.get() : nullptr, "Busy", "Bitte warten..."), false);
    // The terms follow the anchor behind a "?", for example "4711#p2?tax^law", and the browser
    // marks them while it shows the data.
    browser->ShowData(FCurrentBook, std::move(bytes), link + anchor + "?" + terms);
    if (busy) EndBusy();
  }
  // Comes after the data is shown, because that was done under the number. The address is now the
  // page's own, which the history position and the contents rely on.
  browser->SetURL(FCurrentBook + "/" + shownLink);
  if (QObject* contents = ContentsPane(); contents && context_.Panes.SyncTocToDocument)
    context_.Panes.SyncTocToDocument(contents, FCurrentBook, siteId);
  SyncMainviewButtons(siteId);
}

// Starts a program in four steps: the check for links from other programs, the search for the
// file, the reader's consent, the start. False means that it was not started, for whatever reason.
bool TFQLV1Main::StartProgramLink(const std::string& name, const std::vector<std::string>& args, bool configured) {
  if (DesktopClosedFor(name)) return false;
  std::string program = ResolveProgramLink(ProgramDir, name);
  // A configured program replaces the result of the search. It must be an absolute path to an
  // executable file; otherwise the name is emptied and the start fails below.
  if (configured) {
    const QFileInfo file(plat::ToQString(name));
    program = file.isAbsolute() && file.isFile() && file.isExecutable() ? name : std::string();
  }
  if (program.empty()) {
    LogError("Program not started: " + name);
    return false;
  }
  // The reader decides whether a page starts a program, seeing what it is given.
  std::string shown = plat::FromNativePath(program);
  // Joined with blanks for the question only. The start gets the separate arguments, so one with a
  // blank in it stays a single argument.
  for (const std::string& arg : args) shown += " " + arg;
  const TQLLanguage* language = Tools() ? Tools()->FLanguage.get() : nullptr;
  // Any answer but OK counts as a refusal, including a window that is just closed.
  if (YesNoMessageBox(*this, GetText(language, "StartProgramQuestion", "Soll das Programm %s gestartet werden?", {shown}),
                      false) != mrOk) {
    LogWarning("Program not started, the reader refused: " + name);
    return false;
  }
  std::string folder;
  // A configured program starts in its own folder: "/opt/tool/run" gives "/opt/tool/". For the
  // others the working folder is left empty.
  if (configured) folder = program.substr(0, program.find_last_of('/') + 1);
  QStringList list;
  for (const std::string& arg : args) list << plat::ToQString(arg);
  const bool started = context_.StartProgram ? context_.StartProgram(program, args, folder)
                                             : QProcess::startDetached(QString::fromStdString(program), list,
                                                                       QString::fromStdString(folder));
  if (!started) LogError("Program not started: " + name);
  return started;
}

// Returns the file's bytes, or none when it is missing, so callers cannot tell a missing file from
// an empty one.
HBArray TFQLV1Main::LoadBookFile(const std::string& book, const std::string& link) const {
  HBArray bytes;
  TBookSet* books = Books();
  if (!books || link.empty()) return bytes;
  books->LoadFile(book, link, bytes);
  if (bytes.empty()) {
    // The folder part of the link names the book.
    std::string folder, fileName, suffix;
    SplitDocumentUrl(link, folder, fileName, suffix);
    DropTrailingSlash(folder);
    // Second try: "law/plan.pdf" not found in the given book is read as "plan.pdf" from the book
    // "law".
    if (!folder.empty()) books->LoadFile(folder, fileName, bytes);
  }
  return bytes;
}

bool TFQLV1Main::BookFileExists(const std::string& book, const std::string& link) const {
  // Reads the whole file to find out, so each call costs as much as loading it. An empty file
  // counts as missing.
  return !LoadBookFile(book, link).empty();
}

// True for a book file that needs another program. Page formats, outside addresses and program
// links are ruled out by name first, which spares reading the file.
bool TFQLV1Main::OutsideFileOf(const std::string& book, const std::string& link) const {
  const std::string page = link.substr(0, link.find_first_of("?#"));
  const std::string extension = Extension(page);
  if (extension == ".xml" || extension == ".qlx" || IsOutsideAddress(page) ||
      plat::StartsWithText(page, {"exe:", "reg2exe:"}))
    return false;
  return BookFileExists(book, page);
}

// Writes the bytes to the private temporary folder and returns the path, or an empty text on
// failure. Name and content are checked together before anything reaches the disk.
std::string TFQLV1Main::WritePrivateFile(const std::string& name, const HBArray& bytes) {
  if (name.empty() ||
      !handoff::DocumentAllowed(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
    return {};
  const std::string folder = plat::PrivateTempFolder();
  if (folder.empty()) return {};
  QFile file(QString::fromStdString(folder) + plat::ToQString(name));
  const std::string path = file.fileName().toStdString();
  // A file of the same name is overwritten, and a new one is readable and writable for its owner
  // alone. The file is closed when the method returns, so its content is complete before a caller
  // passes the path on.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    LogError("Cannot write " + path);
    return {};
  }
  return path;
}

bool TFQLV1Main::DesktopClosedFor(const std::string& what) const {
  // Refuse is reached only while a link from another program runs. If it returns false, the answer
  // here is true and the caller must stop.
  return FDesktopClosed && !handoff::Refuse("link from another program", what);
}

bool TFQLV1Main::OpenPrivateFile(const std::string& path) {
  // Both checks come before the start, so neither the context's function nor the desktop sees a
  // file that was turned down.
  if (DesktopClosedFor(plat::FromNativePath(path)) || !handoff::FileAllowed(path)) return false;
  const bool started = context_.OpenFile
                           ? context_.OpenFile(path)
                           : QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(path)});
  // For the desktop command a success means that the command itself started; whether a program
  // then showed the file is not known here.
  if (!started) LogError("Cannot open " + path);
  return started;
}

// Gives a book file to the outside and returns what the notice should name: the link, the local
// server's address or the path of the copy. An empty text means that nothing was handed over.
std::string TFQLV1Main::HandOutBookFile(TQLBrowser* browser, const std::string& book, const std::string& link) {
  if (DesktopClosedFor(link)) return {};
  if (IsOutsideAddress(link)) {
    OpenUrlInBrowser(link);
    return link;
  }
  HBArray bytes = LoadBookFile(book, link);
  if (bytes.empty()) {
    LogError("File not found: Book=" + book + " Link=" + link);
    return {};
  }
  // A page the local server serves goes there by its address; the files below it in the
  // contents are copied beside the file.
  if (TBookSet* books = Books())
    if (const std::string address = books->GetExternalDocument(bytes, book, link,
                                                                  plat::FromNativePath(plat::PrivateTempFolder()));
        !address.empty()) {
      // A file the local server delivers is not written a second time; the web browser fetches it
      // from there.
      OpenUrlInBrowser(address);
      return address;
    }
  const std::string path = WritePrivateFile(OutsideFileName(link), bytes);
  if (path.empty()) return {};
  // The reader hears when no program can show it; it is handed over all the same.
  if (browser && browser->OnExternalFile) browser->OnExternalFile(browser, path);
  LogDebug("Start Programm for file " + path);
  OpenPrivateFile(path);
  return path;
}

// Returns true when the link is finished with, also for a file that is not shown or could not be
// written. False sends ExecutePendingLink on to treat the link as a page.
bool TFQLV1Main::ShowEmbeddedFile(TQLBrowser* browser) {
  std::string book, name, suffix;
  SplitDocumentUrl(FPendingLink, book, name, suffix);
  if (name.empty()) name = FPendingLink;
  DropTrailingSlash(book);
  // A link without a folder belongs to the book of the page on show; when that address names none
  // either, the current book is used for loading.
  if (book.empty()) {
    std::string folder, page, rest;
    SplitDocumentUrl(browser->GetURL(), folder, page, rest);
    book = folder;
    DropTrailingSlash(book);
  }
  if (Extension(name) == ".xml") return false;
  HBArray bytes;
  {
    // The wait cursor lives in this inner block, so it is gone before a message window can appear.
    TWaitCursor cursor;
    bytes = LoadBookFile(book.empty() ? FCurrentBook : book, name);
  }
  if (bytes.empty()) return false;
  std::string fileName = OutsideFileName(name);
  // The container's extension is removed to reach the real one: "plan.pdf.qlc" becomes "plan.pdf",
  // and the program is chosen by ".pdf".
  if (Extension(fileName) == ".qlc") fileName.resize(fileName.size() - 4);
  const std::string extension = Extension(fileName);
  // Sounds are not played from links.
  if (extension == ".wav") return true;
  const std::string path = WritePrivateFile(fileName, bytes);
  if (path.empty()) return true;
  const std::string program = context_.ProgramForFile ? context_.ProgramForFile(path) : plat::DesktopProgramFor(path);
  if (!program.empty()) {
    LogDebug("Start Programm " + program + " for file " + path);
  } else {
    // The text's key is built from the extension without its dot, so ".pdf" asks for
    // "NOPLAYER_PDF".
    const std::string upper = plat::AnsiUpperCase(extension.empty() ? std::string() : extension.substr(1));
    ShowQLMessage(GetText(Tools() ? Tools()->FLanguage.get() : nullptr, "NOPLAYER_" + upper,
                          "Es wurde kein Programm zur Anzeige der %s Datei gefunden!", {upper}));
  }
  OpenPrivateFile(path);
  return true;
}

// Lets the caller select the shown page in each search pane and then takes over whether it is the
// first or last entry there. Conditions are set here but not cleared, so callers must clear
// "First" and "Last" before.
void TFQLV1Main::SelectInSearchPanes(TQLBrowser& browser, const std::function<void(ISearchResultsPane&)>& select) {
  for (QWidget* widget : SearchPanes()) {
    auto* pane = dynamic_cast<ISearchResultsPane*>(widget);
    if (!pane) continue;
    // The guard stands inside the loop, so a pane that fails does not keep the next ones from
    // following.
    try {
      select(*pane);
      if (pane->AtFirst()) browser.SetCondition("First");
      if (pane->AtLast()) browser.SetCondition("Last");
    } catch (...) {}
  }
}
