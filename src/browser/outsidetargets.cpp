// Outside targets: programs that links name, mail and web addresses, and the files of a
// book that are no QLX documents. PDF files show in the PDF view and served pages in the
// web view, both inside the browser's area; remote addresses and mail go to the desktop's
// programs; a program starts only when the configuration names it and the reader agrees;
// a file reaches the desktop only when this browser extracted it from the book and its type
// is a harmless one. Everything refused is logged.

#include <unistd.h>

#include <QFile>
#include <QUrl>
#include <cstdlib>

#include "browser/browser.h"
#include "browser/partlibraries.h"
#include "core/desktophandoff.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "library/served/pdfmarking.h"
#include "library/served/servedfiles.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/netclient.h"
#include "platform/tempdir.h"
#include "platform/text.h"

namespace {

using handoff::Refuse;

// The web view's Chromium ends the whole process when it starts as root with its sandbox,
// which it cannot set up for root.
bool WebViewWouldEndTheProgram() {
  // The effective user counts, so for anyone but root the environment isn't looked at.
  if (::geteuid() != 0) return false;
  // Any value other than an empty one or "0" counts as the sandbox switched off; otherwise the
  // flags below decide.
  if (const char* disabled = std::getenv("QTWEBENGINE_DISABLE_SANDBOX"); disabled && *disabled && std::string(disabled) != "0")
    return false;
  const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  // The switch is found anywhere in the text, so other flags may stand around it.
  return !(flags && std::string(flags).find("--no-sandbox") != std::string::npos);
}

// The part from the first "#" on, every "#" a blank; the target keeps what lies before.
std::string SplitHashParameters(std::string& target) {
  // "view#a#b" leaves "view" in target and returns " a b". The blank in front does no harm:
  // SplitProgramText trims it and SplitArguments skips it.
  const size_t hash = target.find('#');
  if (hash == std::string::npos) return {};
  std::string parameters = target.substr(hash);
  target.erase(hash);
  std::replace(parameters.begin(), parameters.end(), '#', ' ');
  return parameters;
}

// An extension fit for a temporary file's name: letters and digits, 1 to 8 of them.
std::string SafeExtension(const std::string& name) {
  const std::string extension = bookfiles::ExtractFileExt(name);
  // The dot is counted too, so sizes 2 to 9 mean one to eight characters behind it, and the loop
  // starts at 1.
  if (extension.size() < 2 || extension.size() > 9) return {};
  // Without the cast a Windows-1252 letter above 0x7F could be a negative char, which isalnum must
  // not be given.
  for (size_t i = 1; i < extension.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(extension[i]))) return {};
  // Lower case lets ExtractOutsideFile recognise "Plan.PDF" by comparing with ".pdf".
  return plat::LowerCase(extension);
}

// The proxy exceptions this program keeps for its web view: "<local>" leaves the loopback
// addresses out. Kept in the program, never written into the desktop's settings.
std::vector<std::string>& WebViewProxyExceptions() {
  // One list for the whole process: a bypass agreed to in one browser holds for the others too.
  static std::vector<std::string> exceptions;
  return exceptions;
}

constexpr char kLocalException[] = "<local>";

// Returns the extension with its dot, in lower case. A dot before the last slash belongs to a
// folder: "a.b/readme" gives an empty text, "a/Plan.PDF" gives ".pdf".
std::string Extension(const std::string& target) {
  const size_t slash = target.find_last_of("/\\");
  const size_t dot = target.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return plat::LowerCase(target.substr(dot));
}

}  // namespace

// Splits a configured command into program and parameters. On entry parameters holds what the link
// itself brought. A program in quotes may have blanks in its path; without quotes it ends at the
// first blank.
void SplitProgramText(const std::string& text, std::string& program, std::string& parameters) {
  parameters = plat::Trim(parameters);
  if (!text.empty() && text[0] == '"') {
    program = text.substr(1);
    // Without a closing quote the whole rest is the program, and parameters stays as it came.
    if (const size_t quote = program.find('"'); quote != std::string::npos) {
      // The tail has to be read before the erase below cuts it off.
      parameters = plat::Trim(program.substr(quote + 1));
      program.erase(quote);
    }
  } else if (const size_t blank = text.find(' '); blank != std::string::npos) {
    // Configured parameters come first: "view -r" with "a b" from the link gives program "view"
    // and parameters "-r a b". The outer trim removes the blank left over when the link brought
    // none.
    parameters = plat::Trim(plat::Trim(text.substr(blank + 1)) + " " + parameters);
    program = text.substr(0, blank);
  } else {
    program = text;
  }
}

// Cuts at blanks outside quotes and drops the quote characters: -f "my file" gives two arguments,
// -f and my file. There is no escape for a quote inside an argument.
std::vector<std::string> SplitArguments(const std::string& parameters) {
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false, any = false;
  for (char c : parameters) {
    if (c == '"') {
      quoted = !quoted;
      // A quote alone starts an argument, so "" yields an empty one instead of nothing.
      any = true;
    } else if (c == ' ' && !quoted) {
      // In a run of blanks only the first ends an argument; the others find nothing collected.
      if (any) arguments.push_back(current);
      current.clear();
      any = false;
    } else {
      current += c;
      any = true;
    }
  }
  // The last argument has no blank behind it; one whose quote was never closed ends here as well.
  if (any) arguments.push_back(current);
  return arguments;
}

// Compares the parsed host, not the beginning of the text, so a longer host name that merely
// starts with localhost does not pass. Port and path are free. Only plain http counts; an https
// address goes the way of the remote ones.
bool IsLoopbackAddress(const std::string& address) {
  const QUrl url(QString::fromStdString(plat::Cp1252ToUtf8(address)), QUrl::TolerantMode);
  return url.isValid() && url.scheme() == QLatin1String("http") &&
         (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost")) &&
         url.userInfo().isEmpty();
}

// Tells whether the address would go through a proxy. The environment's proxy comes first and the
// desktop's only when the environment names no server; with neither the answer is false.
bool IsLocalProxyUsed(const std::string& address) {
  plat::TWebProxy proxy = plat::EnvironmentWebProxy();
  if (proxy.Server.empty()) proxy = plat::DesktopWebProxy();
  if (proxy.Server.empty()) return false;
  const std::vector<std::string>& own = WebViewProxyExceptions();
  // One of three is enough: the full address stands in the list, an exception covers its host, or
  // the program's own "<local>" entry applies to a loopback address.
  const bool exempt =
      std::find(proxy.Exceptions.begin(), proxy.Exceptions.end(), address) != proxy.Exceptions.end() ||
      plat::ProxyExceptionCovers(proxy.Exceptions, plat::UrlHostOf(address)) ||
      (IsLoopbackAddress(address) && std::find(own.begin(), own.end(), kLocalException) != own.end());
  return !exempt;
}

// Asks only when a loopback address would really go through the proxy. After a yes the "<local>"
// entry makes IsLocalProxyUsed false, so the question does not return while the entry stands. An
// exception is logged and goes no further, so the caller can still open its view.
void TQLBrowser::AskLocalProxyBypass(const std::string& address) {
  try {
    if (!IsLoopbackAddress(address) || !IsLocalProxyUsed(address)) return;
    const TQLLanguage* language = FContext.Settings ? FContext.Settings->FLanguage.get() : nullptr;
    const std::string question =
        GetText(language, "DisableLocalProxy",
                "ACHTUNG: Zur Anzeige von Fremdformaten wird der Internet-Explorer verwendet.\n"
                "Der Internet-Explorer ist derzeit so eingestellt,\n"
                "dass auch lokale Adressen \xFC" "ber einen Proxy-Server ge\xF6" "ffnet werden.\n"
                "M\xF6" "chten Sie diese Einstellung nun deaktivieren?\n"
                "(Wird beim Programmende wieder deaktiviert!)");
    // Without a handler nobody can agree, which counts as a no.
    if (!OnAskYesNo || !OnAskYesNo(this, question)) return;
    FLocalProxyBypass = true;
    SetLocalProxyBypass(false);
  } catch (const std::exception& error) { LogError("Local proxy question: " + std::string(error.what())); }
}

// False adds the "<local>" entry, true takes it out. Looking it up first keeps it in the list at
// most once and makes a repeated call harmless.
void TQLBrowser::SetLocalProxyBypass(bool remove) {
  try {
    std::vector<std::string>& exceptions = WebViewProxyExceptions();
    const auto local = std::find(exceptions.begin(), exceptions.end(), kLocalException);
    if (!remove && local == exceptions.end())
      exceptions.push_back(kLocalException);
    else if (remove && local != exceptions.end())
      exceptions.erase(local);
  } catch (...) {}
}

// isHidden looks at the view's own state, so the PDF counts as shown even while the browser's
// window is not on screen.
bool TQLBrowser::PdfShown() const { return FPdfView && !FPdfView->isHidden(); }
bool TQLBrowser::ShowPdfMark(int32_t index) {
  // The part is asked for only while a PDF shows, so a call at another time does not load its
  // library.
  IPdfPart* pdf = PdfShown() ? PdfPart() : nullptr;
  return pdf && pdf->ShowMark(FPdfView, index);
}
QWidget* TQLBrowser::WebBrowser() const { return FWebBrowser; }

// Returns the temporary file's path, or the address under which the book set serves the document,
// or fileName unchanged when nothing could be extracted. The caller passes the result to
// OpenExternalTarget's kind of test, which accepts plain files only from FTempFiles.
std::string TQLBrowser::ExtractOutsideFile(const std::string& bookPath, const std::string& fileName) {
  if (!FContext.BookSet) return fileName;
  std::string book = bookPath;
  HBArray bytes;
  FContext.BookSet->LoadFile(book, fileName, bytes);
  if (bytes.empty()) {
    std::string folder, name, suffix;
    SplitDocumentUrl(fileName, folder, name, suffix);
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // The word positions and the served document are looked up below in the folder that the name
    // carried.
    book = folder;
    if (!folder.empty() || name != fileName) FContext.BookSet->LoadFile("", name, bytes);
  }
  if (bytes.empty()) return fileName;
  const std::string extension = SafeExtension(fileName);
  const std::string temporary = plat::CreateTempFile(std::string(), "ql_", extension);
  if (temporary.empty()) {
    LogError("No temporary file for " + fileName);
    return fileName;
  }
  // Listed before it is written, so the path stays known even when writing fails.
  // OpenExternalTarget hands the desktop only files from this list.
  FTempFiles.push_back(temporary);
  if (extension == ".pdf") {
    // The PDF view marks the search words itself, from the book's word-position file.
    FPdfHighlight.clear();
    // The marks wait in FPdfHighlight until OpenExternalTarget takes them; clearing it first keeps
    // an earlier file's marks out of this one.
    if (!FSearchTerms.empty()) {
      HBArray words;
      FContext.BookSet->LoadFile(book, HighlightWordsFileName(fileName), words);
      std::string list;
      for (const std::string& term : FSearchTerms) list += term + "\r\n";
      if (!words.empty()) WritePdfHighlights(list, std::string(words.begin(), words.end()), FPdfHighlight);
    }
  } else {
    std::string name = fileName;
    if (!FSearchTerms.empty()) name += "?" + plat::Trim(GetSearchTerms());
    // The book set names folders in Windows-1252, as every path below the windows.
    const std::string folder = plat::FromNativePath(plat::PrivateTempFolder());
    const std::string address = FContext.BookSet->GetExternalDocument(bytes, book, name, folder);
    // The bytes were not empty before the call, so an empty array together with an address means
    // the book set took the document over. Otherwise the bytes are written to the temporary file
    // below.
    if (bytes.empty() && !address.empty()) return address;
  }
  QFile file(QString::fromStdString(temporary));
  // A short write counts as a failure, so a cut-off file is not passed on.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    LogError("Cannot write " + plat::FromNativePath(temporary));
    return fileName;
  }
  return temporary;
}

// The first case that fits decides, so the order matters: programs, mail, PDF, ftp, loopback,
// other remote addresses, extracted files. Loopback has to come before the remote test, as its
// addresses begin with "http:" too.
bool TQLBrowser::OpenExternalTarget(std::string target, bool reset) {
  if (reset) ResetContent(false);
  Fire(OnNewDocument, this);
  const std::string lower = plat::LowerCase(target);

  // Programs: only those the configuration names, with an argument list and the reader's consent.
  const bool registered = lower.rfind("reg2exe:", 0) == 0;
  if (registered || lower.rfind("exe:", 0) == 0) {
    const std::string link = target;
    // Skips "reg2exe:" (8) or "exe:" (4). "exe:view#-p 3" gives the program "view" and later the
    // arguments -p and 3.
    std::string name = target.substr(registered ? 8 : 4);
    std::string parameters = SplitHashParameters(name);
    std::string program = name;
    if (registered) {
      // A reg2exe link supplies only the key; the command comes from the settings. Missing
      // settings give an empty text and so a refusal.
      const std::string text = FContext.Settings ? FContext.Settings->FReg2Exe.Values(name) : std::string();
      if (name.empty() || text.empty()) return Refuse("no registered program of that name", link);
      SplitProgramText(text, program, parameters);
    }
    // Checked after the split, so text from the configuration is tested as well as text from the
    // link.
    if (plat::HoldsControlCharacter(program, false) || plat::HoldsControlCharacter(parameters, false))
      return Refuse("control characters", link);
    if (program.empty()) return Refuse("no program", link);
    if (!OnStartProgram) return Refuse("no program starts from this browser", link);
    if (OnExternalFile) OnExternalFile(this, program);
    return OnStartProgram(this, registered ? "reg2exe" : "exe", program, SplitArguments(parameters));
  }

  // Query and hash are cut first, so "a.pdf?v=1.2" still gives ".pdf".
  const std::string extension = Extension(target.substr(0, target.find_first_of("?#")));
  const bool remote = lower.rfind("www.", 0) == 0 || lower.rfind("http:", 0) == 0 || lower.rfind("https:", 0) == 0;
  if (lower.find(".pdf") != std::string::npos && Option("PDFALLEXTERNAL") == "1" && !remote)
    LogInfo("PDF shown inside, there is no outside PDF reader: " + target);

  if (lower.rfind("mailto:", 0) == 0) return handoff::OpenAddress(target);

  if (extension == ".pdf" && !remote) {
    if (Option("USEPDFFORM") == "1") LogInfo("PDF shown in the PDF view, the web view shows served pages only: " + target);
    if (OnExternalFile) {
      // Set for the length of the handler call and cleared on a throw too, or it would still stand
      // for the next target.
      FExternalFileInside = true;
      try {
        OnExternalFile(this, target);
      } catch (...) {
        FExternalFileInside = false;
        throw;
      }
      FExternalFileInside = false;
    }
    IPdfPart* pdf = PdfPart();
    if (!pdf) return Refuse("the PDF view's library is missing", target);
    if (FWebBrowser) FWebBrowser->hide();
    // The view is made once and kept, so its link handler is set once and serves later PDFs too.
    if (!FPdfView) {
      FPdfView = pdf->NewPdfView(this);
      pdf->SetLinkHandler(FPdfView, [this](const std::string& link, const std::string& target) {
        GuardedHandler("PdfLinkClicked", [&] { PdfLinkClicked(plat::FromNativePath(link), target); });
      });
    }
    // A moved-from string may still hold text; the clear makes sure the next PDF does not inherit
    // these marks.
    const std::string highlight = std::move(FPdfHighlight);
    FPdfHighlight.clear();
    if (!pdf->OpenPdf(FPdfView, target, highlight, ToQColor(FColors.MarkBg))) {
      // Hidden so that an earlier PDF does not stay on screen as if it were the new one.
      FPdfView->hide();
      return false;
    }
    FPdfView->setGeometry(rect());
    FPdfView->show();
    FPdfView->raise();
    // The hit moves go through the file's marks now.
    FOutsideMark = 0;
    FOutsideMarkCount = pdf->MarkCount(FPdfView);
    // Told last, so a handler that asks for the hits finds the new count.
    if (OnHitCount) OnHitCount(this);
    return true;
  }

  // Without this case the address would reach the file test and be refused for a misleading
  // reason.
  if (lower.rfind("ftp:", 0) == 0) return Refuse("ftp addresses are not opened", target);

  if (IsLoopbackAddress(target)) {
    // Tested before WebPart loads the library; a view that exists already shows that it could
    // start.
    if (!FWebBrowser && WebViewWouldEndTheProgram()) {
      if (FContext.Settings && FContext.Settings->OnShowMessage)
        FContext.Settings->OnShowMessage(
            "Webseiten k\xF6nnen nicht angezeigt werden: Das Programm l\xE4uft als root, und die Web-Ansicht "
            "startet als root nicht. Bitte starten Sie das Programm unter Ihrem eigenen Benutzer.");
      return Refuse("the web view does not run as root", target);
    }
    IWebPart* web = WebPart();
    if (!web) return Refuse("the web view's library is missing", target);
    if (!FWebBrowser) AskLocalProxyBypass(target);
    try {
      if (FPdfView) FPdfView->hide();
      if (!FWebBrowser) FWebBrowser = web->NewWebView(this);
      FWebBrowser->setGeometry(rect());
      FWebBrowser->show();
      if (!web->Navigate(FWebBrowser, target)) return false;
      // Recorded only after a successful Navigate, so a failed one leaves the former address in
      // place.
      FWebAddress = FOutsideUrl = target;
      FWebBrowser->raise();
      return true;
    } catch (const std::exception& error) {
      LogError("Web view failed: " + std::string(error.what()));
      return false;
    }
  }

  if (remote) return handoff::OpenAddress(target);

  // A file: only one this browser wrote, of a type the desktop may open.
  if (std::find(FTempFiles.begin(), FTempFiles.end(), target) == FTempFiles.end())
    return Refuse("not a file extracted from the book", target);
  if (!handoff::FileAllowed(target)) return false;
  if (!OnOpenFile) return Refuse("no desktop program opens files from this browser", target);
  if (OnExternalFile) OnExternalFile(this, target);
  if (!OnOpenFile(this, target)) return false;
  // The notice appears only when the handler reports the file as opened.
  ShowExternNotice(target);
  return true;
}

// Turns a link clicked in a PDF into one that OnLinkClick can follow. Links into the folder of
// extracted files lose that folder, because the documents belong to the book and not to the disk.
void TQLBrowser::PdfLinkClicked(const std::string& givenLink, const std::string& givenTarget) {
  if (!OnLinkClick) return;
  std::string link = givenLink;
  // An address goes on as it is: a leading "mainbook/mainbook/" would make a mail address a file.
  const std::string folder = CorrectPathCase(GetTempDir());
  // Compared without regard to case; an empty folder must not count, since every link begins with
  // an empty text.
  const bool intoTempFolder = !folder.empty() && plat::AnsiUpperCase(link).rfind(plat::AnsiUpperCase(folder), 0) == 0;
  // A file of this computer outside the folder of extracted files keeps its whole path.
  if (!plat::StartsWithText(link, {"www.", "http:", "https:", "ftp:", "mailto:"}) &&
      (intoTempFolder || DiskFileOfLink(link).empty())) {
    // With the folder "/tmp/q", "/tmp/q/b.pdf" becomes "/b.pdf", then "b.pdf" and at last
    // "mainbook/mainbook/b.pdf"; "/tmp/q/x/b.pdf" ends as "x/b.pdf".
    if (intoTempFolder) link.erase(0, folder.size());
    // A link of nothing but separators gives npos, which min turns into the full length, so the
    // link becomes empty.
    link.erase(0, std::min(link.find_first_not_of("/:\\"), link.size()));
    if (link.find_first_of("/\\") == std::string::npos) link = "mainbook/mainbook/" + link;
  }
  // A link without a target opens in this browser's own frame.
  const std::string target = givenTarget.empty() ? FFrameName : givenTarget;
  LogDebug("Link Event:" + link + " target:" + target);
  OnLinkClick(this, link, std::string(), target);
}
