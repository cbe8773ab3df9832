// Following a link: a QLX document of a book is loaded from the book set and shown; links
// to anything the browser cannot lay out itself go to OpenExternalTarget.

#include <QFileInfo>

#include "browser/browser.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/served/pdfmarking.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

void DropTrailingSlash(std::string& path) {
  if (!path.empty() && path.back() == '/') path.pop_back();
}

// A name with something before its ".pdf", in any case: the files the PDF view shows.
bool NamesPdf(const std::string& name) {
  const std::string lower = plat::LowerCase(name);
  return lower.size() > 4 && lower.ends_with(".pdf");
}

// FILE with an empty SCREEN and one paragraph of text in the centre pane.
std::unique_ptr<tQLXDomNode> NoticeDocument(const std::string& text) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  file->AddChild(nkElement, QLX_SCREEN);
  tQLXDomNode* centre = file->AddChild(nkElement, QLX_SCRMIDDLE)->AddChild(nkElement, QLX_PANECENTER);
  centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, text);
  return root;
}

}  // namespace

std::string SplitOffSearchTerms(std::string& link, size_t question) {
  // The terms end where the anchor begins: "page?a^b#id" keeps its anchor.
  const size_t hash = link.find('#', question);
  std::string terms = link.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
  std::replace(terms.begin(), terms.end(), '?', '^');
  link.erase(question, hash == std::string::npos ? std::string::npos : hash - question);
  return terms;
}

bool TQLBrowser::Navigate(const std::string& bookPath, std::string link) {
  FAnchor.clear();
  FScrollTarget.clear();
  if (FContext.Settings) FContext.Settings->LoadWordWrapChars();
  Fire(OnBeforeNavigate, this);
  FSearchTerms.clear();
  FResultList.reset();
  FResultStart = 0;

  // "https:" is a web address as much as "http:" is.
  if (plat::StartsWithText(link, {"www.", "http:", "https:", "ftp:", "mailto:", "reg2exe:", "exe:"}))
    return OpenExternalTarget(link, true);

  ClearCondition("Search");
  if (const size_t question = link.find('?'); question != std::string::npos) {
    SetCondition("Search");
    SetSearchTerms(SplitOffSearchTerms(link, question));
  }
  if (const size_t hash = link.find('#'); hash != std::string::npos) {
    FAnchor = FScrollTarget = link.substr(hash + 1);
    link.erase(hash);
  }

  // A file of this computer named by its whole path belongs to no book: its folder is no book.
  if (const std::string file = DiskFileOfLink(link); !file.empty()) {
    FURL = link;
    LogInfo("URL:" + FURL);
    // Other files are the main window's to hand to the desktop.
    if (!NamesPdf(file)) return false;
    return OpenExternalTarget(plat::NativePath(file), true);
  }

  std::string given = bookPath;
  if (!given.empty()) {
    FBook = given;
  } else {
    std::string folder, name, suffix;
    SplitDocumentUrl(link, folder, name, suffix);
    if (!folder.empty()) {
      link = name;
      given = FBook = folder;
    }
  }
  DropTrailingSlash(FBook);
  DropTrailingSlash(given);
  FURL = FBook.empty() ? link : FBook + "/" + link;
  LogInfo("URL:" + FURL);

  const std::string lower = plat::LowerCase(link);
  // The books name their documents ".qlx"; ".xml" is the older name of the same format.
  const bool document = lower.size() > 4 && (lower.compare(lower.size() - 4, 4, ".xml") == 0 ||
                                             lower.compare(lower.size() - 4, 4, ".qlx") == 0);
  if (!FContext.BookSet) return false;
  if (document) {
    if (FPdfView) FPdfView->hide();
    if (FWebBrowser) FWebBrowser->hide();
    HBArray data;
    try {
      FContext.BookSet->LoadFile(FBook, link, data);
    } catch (const std::exception& error) {
      LogError("Cannot read " + FURL + ":" + error.what());
      return false;
    }
    if (IsQLXData(data)) {
      // The document was read from the browser's book: its pictures come from there too.
      if (given.empty()) given = FBook.empty() ? "mainbook/mainbook" : FBook;
      return ShowData(given, std::move(data), FAnchor);
    }
  }
  // A file the layout engine does not show: a viewer inside, or the desktop.
  const bool pdf = NamesPdf(link);
  std::string path;
  try {
    path = ExtractOutsideFile(given.empty() ? FBook : given, link);
  } catch (const std::exception& error) {
    LogError("Cannot read " + FURL + ":" + error.what());
    return false;
  }
  if (QFileInfo(QString::fromStdString(path)).isFile()) {
    // Other files are the main window's to hand to the desktop, with their own names.
    if (!pdf) return false;
    return OpenExternalTarget(path, true);
  }
  if (plat::LowerCase(path).find("http:") != std::string::npos) {
    if (!pdf) {
      if (const std::string terms = GetSearchTerms(); !terms.empty())
        path += "?" + EncodeHitWordsQuery(terms) + "#QuillariumMark1";
      else if (!FAnchor.empty())
        path += "#" + FAnchor;
    }
    return OpenExternalTarget(path, true);
  }
  return false;
}

bool TQLBrowser::ShowDefaultDocument(const std::function<std::string(const std::string& templ)>& buildSearchQuery) {
  if (FDefaultUrl.empty()) return false;
  // The text is a search-form template: a start page may take the form's values.
  return Navigate("", buildSearchQuery ? buildSearchQuery(FDefaultUrl) : FDefaultUrl);
}

void TQLBrowser::ShowExternNotice(const std::string& fileName) {
  if (Option("SHOWEXTERNINFO") != "1") return;
  if (FScreenPanel) FScreenPanel->hide();
  std::string extension;
  if (const size_t dot = fileName.rfind('.');
      dot != std::string::npos && fileName.find_first_of("/\\", dot) == std::string::npos)
    extension = fileName.substr(dot);
  const TQLLanguage* language = FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr;
  std::string text = extension.size() > 1
                         ? GetText(language, "SHOWEXTERN_" + plat::AnsiUpperCase(extension.substr(1)), "")
                         : std::string();
  if (text.empty())
    text = GetText(language, "SHOWEXTERN",
                   "Die %s Datei wird ausserhalb dieser Anwendung im zugeh\xF6rigen Programm angezeigt!", {extension});
  if (text.empty()) text = " ";
  FURL = fileName;
  // The new document's event comes with the show.
  ShowDom(NoticeDocument(text), false);
}

void TQLBrowser::Clear() {
  if (FScreenPanel) FScreenPanel->hide();
  FBook.clear();
  FURL.clear();
  // A served page shown before is gone with its marks: the hit buttons go by the page again.
  FWebAddress.clear();
  FOutsideUrl.clear();
  FAnchor.clear();
  FScrollTarget.clear();
  FFormText.clear();
  ShowDom(NoticeDocument(" "), false);
  Fire(OnCleared, this);
}
