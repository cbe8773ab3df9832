// Copy, export and save commands: what is taken out of the reader, where to, under which name.

#include "output/exportcommands.h"

#include <QMessageBox>
#include <QProcess>

#include "browser/browser.h"
#include "core/busystrip.h"
#include "core/language.h"
#include "core/desktophandoff.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/layoutdata.h"
#include "library/bookset/bookset.h"
#include "output/printhost.h"
#include "shell/notewindow.h"
#include "shell/popupwindows.h"
#include "shell/silentbooks.h"
#include "layout/layoutpanes.h"
#include "platform/desktop.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/qlbitmap.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "platform/widgettext_qt.h"
#include "shell/mainwindow.h"

namespace {

// The extension with its dot, "" when the last component has none.
std::string ExtensionOf(const std::string& name) {
  const auto dot = name.rfind('.');
  const auto slash = name.find_last_of("/\\");
  // A dot before the last separator belongs to a folder, not to the name: in "a.b/c" the dot is at
  // 1 and the slash at 3, so the result is empty.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

// The new extension has to bring its own dot. "page.qlx" is 8 characters less 4, so ".rtf" makes
// it "page.rtf"; a name without an extension just gets it appended.
std::string ChangeExtension(const std::string& name, const std::string& extension) {
  return name.substr(0, name.size() - ExtensionOf(name).size()) + extension;
}

// A path that ends in a separator gives an empty name, so callers that build a file name from it
// have to expect that.
std::string BaseName(const std::string& path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A failure ends in the log only; the caller gets no result to act on.
void Write(const std::string& fileNative, std::string_view bytes) {
  std::string error;
  if (!plat::WriteFileAtomic(fileNative, bytes, &error)) LogError("Cannot write " + plat::FromNativePath(fileNative) + ": " + error);
}

}  // namespace

// --- Filters ---------------------------------------------------------------------------------

TExportFilter ExportFilter(const std::string& formats, const std::string& extensions) {
  TExportFilter result;
  // Blank formats return here before the extension list is looked at, so this pair is also what a
  // picture without any file types ends up with.
  if (plat::Trim(formats).empty()) return {"Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT", ".rtf"};
  // Lower-cased like each format below, so the search in the list does not depend on case.
  const std::string list = plat::AnsiLowerCase(extensions);
  // Entries are label and pattern joined by "|", and entries are joined by "|" as well. Only the
  // first accepted one sets DefaultExt, so the default extension belongs to the first entry of the
  // dialog.
  auto add = [&](const std::string& pair, const std::string& extension) {
    if (!result.Filter.empty()) result.Filter += "|";
    result.Filter += pair;
    if (result.DefaultExt.empty()) result.DefaultExt = extension;
  };
  // One token more than commas: ",rtf,htm,txt," has 4 commas and gives 5 tokens. The empty first
  // and last ones match no branch below and add nothing.
  const int count = CountChar(',', formats) + 1;
  for (int i = 0; i < count; ++i) {
    const std::string format = plat::Trim(GetToken(formats, ',', i));
    const std::string lower = plat::AnsiLowerCase(format);
    const std::string upper = plat::AnsiUpperCase(format);
    if (lower == "rtf") {
      add("Rich Text Format (*.rtf)|*.RTF", ".rtf");
    } else if (lower == "txt") {
      add("Textdateien (*.txt)|*.TXT", ".txt");
    } else if (lower == "htm" || lower == "html") {
      add("HTML Format (*.htm)|*.htm", ".htm");
    } else if (!lower.empty() && list.find(lower) != std::string::npos) {
      // Reached only for a format found in the list. With "jpg" in it, "JPG" adds "JPG Format
      // (*.jpg)|*.JPG" and offers ".jpg" as default. If no format is accepted, both fields of the
      // result stay empty.
      add(upper + " Format (*." + lower + ")|*." + upper, "." + lower);
    }
  }
  return result;
}

std::string ExportTypeChange(const std::string& name, const std::string& pattern) {
  // Without a ";" find returns npos and substr takes the whole pattern. "Page.rtf" with
  // "*.TXT;*.TEXT" goes through "*.TXT" and ".TXT" to "page.txt"; a pattern without a dot removes
  // the extension.
  std::string first = pattern.substr(0, pattern.find(';'));
  const auto dot = first.find('.');
  const std::string extension = dot == std::string::npos ? std::string() : first.substr(dot);
  return plat::AnsiLowerCase(ChangeExtension(name, extension));
}

// --- The commands ------------------------------------------------------------------------------

TExportCommands::TExportCommands(TFQLV1Main& main, IPrintJobHost& host, TExportContext context)
    : main_(main), host_(host), context_(std::move(context)) {
  // Only members left empty get a default here, so whatever the caller supplied stays in force.
  // The defaults that use the main window capture this, which ties them to the life of this
  // object.
  if (!context_.RunFileDialog)
    context_.RunFileDialog = [this](QWidget*, const TFileDialogRequest& request) { return main_.RunFileDialog(request); };
  if (!context_.OpenFile)
    context_.OpenFile = [](const std::string& file) {
      // The result tells whether xdg-open could be started, not whether it found a program for the
      // file.
      return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(file)});
    };
  if (!context_.ProgramForFile)
    context_.ProgramForFile = [](const std::string& file) { return plat::DesktopProgramFor(file); };
  if (!context_.StartProgram)
    context_.StartProgram = [](const std::string& program, const std::string& file, const std::string& folder) {
      QString entry = QString::fromStdString(program);
      // gtk-launch is given the entry's name without its suffix; 8 is the length of ".desktop", so
      // "writer.desktop" becomes "writer".
      if (entry.endsWith(QStringLiteral(".desktop"))) entry.chop(8);
      return QProcess::startDetached(QStringLiteral("gtk-launch"), {entry, QString::fromStdString(file)},
                                     QString::fromStdString(folder));
    };
  if (!context_.SystemMessage)
    context_.SystemMessage = [this](const std::string& text) {
      QMessageBox::information(&main_, main_.windowTitle(), plat::PlainWidgetText(plat::ToQString(text)));
    };
  if (context_.DocumentsFolder.empty()) context_.DocumentsFolder = plat::UserDocumentsFolder();
}

// The handlers capture this, so the object has to exist for as long as the actions can fire.
void TExportCommands::Install() {
  TLayoutActions& actions = main_.FActions;
  actions.SetHandler("func_copy", [this](QObject* sender) { FuncCopy(sender); });
  actions.SetHandler("func_export", [this](QObject* sender) { FuncExport(sender); });
  actions.SetHandler("func_word", [this](QObject* sender) { FuncWord(sender); });
  actions.SetHandler("func_savenstart", [this](QObject* sender) { FuncSaveNStart(sender); });
}

std::string TExportCommands::Text(const char* key, const char* text) const {
  // Settings may be null; GetText is then asked without a language. CanShowExternalFile does the
  // same.
  TTools* tools = host_.Settings();
  return GetText(tools ? tools->FLanguage.get() : nullptr, key, text);
}

// A sender that is no browser, or a null one, leads to the host's default browser. That can be
// missing too, so callers test the result.
TQLBrowser* TExportCommands::BrowserOf(QObject* sender) const {
  if (auto* browser = dynamic_cast<TQLBrowser*>(sender)) return browser;
  return dynamic_cast<TQLBrowser*>(host_.DefaultBrowser());
}

// Without a sender there is no action to ask; the empty answer reads to the callers as "no
// stylesheet given".
std::string TExportCommands::Parameter(QObject* sender, const char* word, const char* name) const {
  return sender ? main_.FActions.GetActionParameter(sender, word, name, "") : std::string();
}

std::string TExportCommands::WriteTempFile(const std::string& prefix, const std::string& extension,
                                           std::string_view bytes) {
  const std::string path = plat::CreateTempFile({}, prefix, extension);
  // An empty path means that no file could be created; callers test for it before they hand the
  // file on.
  if (path.empty()) return {};
  Write(path, bytes);
  return path;
}

bool TExportCommands::Open(const std::string& fileNative) {
  // Every file that goes to OpenFile passes this check first; a refused one is not opened and
  // false is returned.
  if (!handoff::FileAllowed(fileNative)) return false;
  const bool started = context_.OpenFile(fileNative);
  if (!started) LogError("Cannot open " + plat::FromNativePath(fileNative));
  return started;
}

// With the browser itself as sender, FuncExport looks for no format list and BrowserOf returns
// this very browser instead of the default one.
void TExportCommands::BrowserExport(TQLBrowser* browser) { FuncExport(browser); }

// --- func_copy ---------------------------------------------------------------------------------

void TExportCommands::FuncCopy(QObject* sender) {
  // The source is chosen in a fixed order: a visible note window, the picture of a popup window,
  // then a browser. The first two end the command even if nothing could be copied from them.
  BeginBusy(Text("Busy", "Bitte warten..."), true);
  // Ends the busy display in a destructor, because the function has many returns and the calls
  // below may throw.
  struct TEnd {
    ~TEnd() { EndBusy(); }
  } end;
  if (main_.FNoteWindow && main_.FNoteWindow->isVisible()) {
    if (auto* window = dynamic_cast<TFNoteWindow*>(main_.FNoteWindow.data()))
      window->CopyNote(sender);
    else if (ILayoutNote* note = main_.NotePane())
      note->CopyNote();
    return;
  }
  // A picture alone in a popup window is what the reader looks at, whatever sent the command.
  if (auto* popup = dynamic_cast<TFPopupWindow*>(main_.ActivePopupWindow()); popup && popup->Picture()) {
    if (auto* owner = dynamic_cast<TQLBrowser*>(popup->PictureBrowser())) {
      owner->LoadPictureData(popup->Picture());
      owner->CopyImage(popup->Picture());
    }
    return;
  }
  // Each step runs only if the one before found nothing: the first browser in the active popup,
  // the sender, the browser named by the action's TARGET, the host's default.
  TQLBrowser* browser = nullptr;
  if (QWidget* popup = main_.ActivePopupWindow()) browser = dynamic_cast<TQLBrowser*>(main_.FindFirstBrowser(popup));
  if (!browser) browser = dynamic_cast<TQLBrowser*>(sender);
  if (!browser && sender) {
    const std::string target = main_.FActions.GetActionParameter(sender, "func_copy", "TARGET", "");
    if (!target.empty()) browser = dynamic_cast<TQLBrowser*>(main_.FindBrowserTarget(target));
  }
  if (!browser) browser = dynamic_cast<TQLBrowser*>(host_.DefaultBrowser());
  if (!browser) return;

  const std::string stylesheet = Parameter(sender, "func_copy", "STYLESHEET");
  if (sender && !stylesheet.empty()) {
    // With a stylesheet its result is what gets copied, as a picture. If it yields no node, the
    // command still ends here and does not fall back to copying the page.
    std::unique_ptr<tQLXDomNode> node = host_.ApplyStylesheet(browser->FDocument.get(), stylesheet);
    browser->LoadPictureData(node.get());
    if (node) browser->CopyImage(node.get());
    return;
  }
  // Without a book set the overview cannot be rebuilt, and the page is copied as it stands by the
  // last line of the function.
  TBookSet* books = host_.Books();
  if (ShowsResultPage(*browser) && books) {
    // The whole result overview, not only its page on show; a book out of reach asks nothing
    // meanwhile.
    TWaitCursor wait;
    TSilentBooks silent(books);
    TTools* tools = host_.Settings();
    const bool byRanking = tools && tools->FOptions.Values(Opt::MAINVIEWBYRANKING) == "1";
    // The builders get a list of their own, filled with the same strings and attached objects,
    // instead of the browser's FResultList.
    TStringList entries;
    for (int i = 0; i < browser->FResultList->Count(); ++i)
      entries.AddObject((*browser->FResultList)[i], browser->FResultList->Objects(i));
    std::unique_ptr<tQLXDomNode> tree = byRanking ? books->BuildHierarchyList(&entries, browser->GetSearchTerms())
                                                  : books->BuildHierarchyTree(&entries, browser->GetSearchTerms());
    std::unique_ptr<tQLXDomNode> dom = tree ? host_.ApplyStylesheet(tree.get(), browser->FMainViewStylesheet) : nullptr;
    if (!dom) return;
    // A local object, so the helper browser is gone when this block is left; its destructor also
    // takes it out of the main window's children.
    TQLBrowser hidden(&main_, browser->FContext);
    hidden.hide();
    // Settings and condition have to be in place before ShowDom, which builds the page with them.
    hidden.AssignSettings(browser);
    hidden.SetCondition("Copy");
    if (hidden.ShowDom(std::move(dom))) {
      // The copy is taken only after the layout has finished and with no selection left.
      hidden.WaitForLayout();
      hidden.ClearSelection();
      hidden.CopyToClipboard(nullptr);
    }
    return;
  }
  browser->CopyToClipboard(nullptr);
}

// --- func_export -------------------------------------------------------------------------------

void TExportCommands::FuncExport(QObject* sender) {
  if (main_.FNoteWindow && main_.FNoteWindow->isVisible()) {
    if (auto* window = dynamic_cast<TFNoteWindow*>(main_.FNoteWindow.data()))
      window->SaveNoteToFile();
    else if (ILayoutNote* note = main_.NotePane())
      note->ExportNote();
    return;
  }
  // Unlike func_copy, the export does nothing without a sender; BrowserOf would otherwise pick the
  // default browser.
  if (!sender) return;
  std::string formats;
  if (!dynamic_cast<TQLBrowser*>(sender)) {
    formats = main_.FActions.GetActionParameter(sender, "func_export", "", "");
    // A named parameter first is no list of formats.
    if (formats.find(':') != std::string::npos) formats.clear();
  }
  const std::string stylesheet = Parameter(sender, "func_export", "STYLESHEET");
  TQLBrowser* browser = BrowserOf(sender);
  if (!browser) return;
  // A page of search results: all results in one hidden browser, which is exported.
  std::unique_ptr<TQLBrowser> results;
  if (ShowsResultPage(*browser)) {
    results = AllResults(*browser);
    if (!results) return;
    // From here on browser points into results, which therefore has to live until the end of the
    // function.
    browser = results.get();
  }

  std::string folder, proposed, suffix;
  // The page's name is only the first proposal; a picture's file name replaces it further down.
  SplitDocumentUrl(browser->GetURL(), folder, proposed, suffix);
  proposed = BaseName(proposed);
  std::unique_ptr<tQLXDomNode> node;
  if (!stylesheet.empty()) node = host_.ApplyStylesheet(browser->FDocument.get(), stylesheet);
  // The commas at both ends keep the items apart when a picture's types are appended.
  std::string extensions = ",rtf,htm,txt,";
  if (auto* popup = dynamic_cast<TFPopupWindow*>(main_.ActivePopupWindow());
      popup && popup->Picture() && dynamic_cast<TQLBrowser*>(popup->PictureBrowser())) {
    // The picture of the popup window, saved by its own browser; without formats given only
    // its own file types are offered.
    node = std::make_unique<tQLXDomNode>();
    // The node is filled from the popup's picture and replaces one made by the stylesheet. The
    // browser changes along with it, since the picture has to be loaded and saved by the browser
    // it came from.
    node->CopyFrom(popup->Picture());
    browser = dynamic_cast<TQLBrowser*>(popup->PictureBrowser());
    if (plat::Trim(formats).empty()) extensions.clear();
  } else if (browser->FImageButtonNode) {
    // The browser's current picture.
    node = std::make_unique<tQLXDomNode>();
    // Also replaces a stylesheet's node; the popup's picture has precedence over this one.
    node->CopyFrom(browser->FImageButtonNode);
  }
  browser->LoadPictureData(node.get());
  if (node) {
    std::string fileName, types;
    browser->GetImageFileTypes(node.get(), fileName, types);
    if (!fileName.empty()) proposed = BaseName(fileName);
    // Adds to the text formats, so a page with a current picture offers both, while a popup's
    // picture without given formats offers its own types alone.
    extensions += types;
  }
  // Without formats the list of extensions serves as the list of formats. For a plain page that is
  // ",rtf,htm,txt,", which offers RTF, HTML and text in this order with ".rtf" as default.
  if (plat::Trim(formats).empty()) formats = extensions;
  TExportFilter filter = ExportFilter(formats, extensions);

  TFileDialogRequest request;
  request.Save = true;
  request.MustExist = false;
  request.Filter = filter.Filter;
  request.FilterIndex = 1;
  request.Folder = context_.DocumentsFolder;
  // "page.qlx" is proposed as "page.rtf" when RTF comes first. An empty name stays empty, as it
  // would otherwise turn into a bare ".rtf".
  request.FileName = proposed.empty() ? std::string() : ChangeExtension(proposed, filter.DefaultExt);
  request.TypeChange = ExportTypeChange;
  std::string chosen = context_.RunFileDialog(&main_, request);
  // An empty name means that no file was chosen; nothing has been written up to here.
  if (chosen.empty()) return;
  // The extension alone decides below what is written, so a name typed without one gets the
  // default.
  if (ExtensionOf(BaseName(chosen)).empty()) chosen += filter.DefaultExt;

  const std::string extension = plat::AnsiLowerCase(ExtensionOf(chosen));
  if (extension == ".rtf" || extension == ".txt") {
    std::string rtf, plain;
    // Both forms come from one call, and the extension picks one of them; on false no file is
    // created.
    if (!browser->GetRtfForSave(nullptr, rtf, plain)) return;
    // A text file is read by this system's tools: UTF-8 with line feeds.
    Write(chosen, extension == ".rtf" ? rtf : plat::Cp1252ToUtf8(plat::WithLineFeeds(plain)));
  } else if (extension.find("htm") != std::string::npos) {
    // Every HTML export is named ".html", whichever of its extensions was typed.
    browser->SaveAsHtml(ChangeExtension(chosen, ".html"));
  } else if (node) {
    // What is neither text nor HTML is taken from the picture node, and its bytes are written
    // unchanged. Without a node or without bytes no file appears.
    std::string fileName;
    HBArray bytes;
    browser->GetImageFileData(node.get(), fileName, bytes);
    if (!bytes.empty()) Write(chosen, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
}

bool TExportCommands::ShowsResultPage(const TQLBrowser& browser) {
  // FuncCopy and AllResults go through FResultList without a test of their own and rely on this
  // check.
  return browser.FResultView && browser.FResultList && !browser.FMainViewStylesheet.empty();
}

std::unique_ptr<TQLBrowser> TExportCommands::AllResults(TQLBrowser& source) {
  TTools* tools = host_.Settings();
  // The option belongs to the shared settings, so its value is kept and put back by the destructor
  // on every way out, including an exception.
  const std::string perPage = tools ? tools->FOptions.Values(Opt::BROWSERSEARCHRESULTS) : std::string();
  struct TRestore {
    TTools* tools;
    std::string value;
    ~TRestore() {
      if (tools) tools->FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, value);
    }
  } restore{tools, perPage};
  if (tools) tools->FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, "0");
  auto copy = std::make_unique<TQLBrowser>(&main_, source.FContext);
  copy->hide();
  copy->AssignSettings(&source);
  // The copy builds a document of its own, so it must hold no selection nodes that belong to the
  // source's document.
  copy->FSelStartNode = copy->FSelEndNode = nullptr;
  // Everything down to FResultCount has to be set before SetResultStart, which makes the page from
  // it.
  copy->FMainViewStylesheet = source.FMainViewStylesheet;
  copy->FQueryPrefix = source.FQueryPrefix;
  copy->SetSearchTerms(source.GetSearchTerms());
  copy->FResultList = std::make_unique<TStringList>();
  for (int i = 0; i < source.FResultList->Count(); ++i)
    copy->FResultList->AddObject((*source.FResultList)[i], source.FResultList->Objects(i));
  copy->FResultCount = source.FResultCount;
  try {
    // Building and layout both finish inside this function, while the option is still "0"; once it
    // returns, the old number of results per page applies again.
    copy->SetResultStart(0);
    copy->WaitForLayout();
  } catch (const std::exception& error) {
    // A failure becomes a null result, on which func_export and func_word both stop without
    // writing anything.
    LogError(std::string("func_export: ") + error.what());
    return nullptr;
  }
  // A non-null result therefore has a document, which the callers pass on to stylesheets. The move
  // is written out because a conditional expression does not move a local by itself.
  return copy->FDocument ? std::move(copy) : nullptr;
}

// --- func_word and func_savenstart ---------------------------------------------------------

void TExportCommands::FuncWord(QObject* sender) {
  TQLBrowser* browser = BrowserOf(sender);
  if (!browser) return;
  // A page of search results goes over whole, as func_export writes it.
  std::unique_ptr<TQLBrowser> results;
  if (ShowsResultPage(*browser)) {
    results = AllResults(*browser);
    if (!results) return;
    browser = results.get();
  }
  // Fragment and query are cut off first, so that "docs/a.doc?x#y" yields the extension ".doc".
  // The extension then decides between handing over a file of the book and writing the page as
  // RTF.
  std::string url = browser->GetURL();
  url = url.substr(0, url.find('#'));
  url = url.substr(0, url.find('?'));
  const std::string extension = plat::AnsiLowerCase(plat::Trim(ExtensionOf(url)));
  // Documents are ".qlx" files here, besides the ".xml" and ".qls" pages.
  if (!extension.empty() && extension != ".xml" && extension != ".qls" && extension != ".qlx") {
    // A file of the book that is no document: the word processor opens the file itself.
    if (const auto at = url.find("mainbook/mainbook"); at != std::string::npos)
      url.erase(0, std::min(url.size(), at + std::string("mainbook/mainbook").size() + 1));
    // The address is now relative to the book: "mainbook/mainbook" has 17 characters and the
    // separator is one more, so "mainbook/mainbook/docs/a.doc" has become "docs/a.doc".
    TBookSet* books = host_.Books();
    HBArray bytes;
    if (books) {
      // The browser's own book comes first; the main window's current book stands in when the
      // browser names none.
      books->LoadFile(browser->FBook.empty() ? main_.FCurrentBook : browser->FBook, url, bytes);
      if (bytes.empty()) {
        std::string folder, name, suffix;
        SplitDocumentUrl(url, folder, name, suffix);
        // Second attempt, with the folder part of the address as the book's key, which is passed
        // without its closing slash.
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        books->LoadFile(folder, name, bytes);
      }
    }
    if (bytes.empty()) {
      // Only files the reader wrote itself go to outside programs.
      LogError("func_word: no file of the book for " + url);
      return;
    }
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Name and content are checked before anything is written to disk.
    if (!handoff::DocumentAllowed(BaseName(url), content)) return;
    const std::string file = WriteTempFile("ql_", extension, content);
    if (file.empty()) return;
    // The program registered for ".doc" files, found through a probe file.
    const std::string probe = WriteTempFile("ql_", ".doc", "test");
    // The question is always asked for ".doc", whatever the type of the file itself, because the
    // word processor is wanted. The probe has done its work once the answer is there and is
    // deleted at once.
    const std::string program = probe.empty() ? std::string() : context_.ProgramForFile(probe);
    if (!probe.empty()) std::remove(probe.c_str());
    if (program.empty()) {
      context_.SystemMessage(Text("NOWINWORD", "Es wurde keine Programm zur Verarbeitung von .DOC Dateien gefunden!"));
      return;
    }
    // The folder keeps its closing slash: "/tmp/x/ql_1.doc" gives "/tmp/x/". It is what
    // StartProgram gets as the folder to start in.
    const std::string folder = file.substr(0, file.find_last_of('/') + 1);
    if (!context_.StartProgram(program, file, folder)) LogError("Cannot start " + program + " for " + file);
    return;
  }
  std::unique_ptr<tQLXDomNode> node;
  if (const std::string stylesheet = Parameter(sender, "func_word", "STYLESHEET"); !stylesheet.empty())
    node = host_.ApplyStylesheet(browser->FDocument.get(), stylesheet);
  std::string rtf, plain;
  // Without a stylesheet the node is null, the same call func_export makes for the page itself.
  if (!browser->GetRtfForSave(node.get(), rtf, plain)) return;
  // The RTF file goes through Open to whatever the desktop uses for it; the ".doc" probe plays no
  // part here.
  if (const std::string file = WriteTempFile("ql_", ".rtf", rtf); !file.empty()) Open(file);
}

void TExportCommands::FuncSaveNStart(QObject* sender) {
  TQLBrowser* browser = BrowserOf(sender);
  if (!browser) return;
  if (const std::string stylesheet = Parameter(sender, "func_savenstart", "STYLESHEET"); !stylesheet.empty()) {
    // With a stylesheet the command hands over a picture, not the page, and stops if there is no
    // node or no picture data.
    std::unique_ptr<tQLXDomNode> node = host_.ApplyStylesheet(browser->FDocument.get(), stylesheet);
    if (!node) return;
    browser->LoadPictureData(node.get());
    std::string fileName;
    HBArray bytes;
    browser->GetImageFileData(node.get(), fileName, bytes);
    if (bytes.empty()) return;
    // The temporary file takes over the extension of the picture's own name, from which the
    // desktop can tell its type.
    const std::string file = WriteTempFile("ql_", ExtensionOf(BaseName(fileName)),
                                           std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!file.empty()) Open(file);
    return;
  }
  std::string rtf, plain;
  if (!browser->GetRtfForSave(nullptr, rtf, plain)) return;
  // Under the page's own name, in the private temporary folder only.
  std::string url = browser->GetURL();
  // Cuts at whichever of the three signs comes first; without any of them npos leaves the address
  // whole.
  url = url.substr(0, url.find_first_of("#?^"));
  std::string name = BaseName(url);
  // An address ending in a slash leaves no name, and "." and ".." name folders; these cases are
  // saved as "page.rtf".
  if (name.empty() || name == "." || name == "..") name = "page";
  const std::string folder = plat::PrivateTempFolder();
  // Without the folder the path would be a bare name and the file would land in the current
  // directory.
  if (folder.empty()) return;
  // "book/page1.qlx#a" ends up as "page1.rtf" in that folder. The name is fixed by the page, so
  // calling the command again for it writes to the same path.
  const std::string file = folder + plat::NativePath(ChangeExtension(name, ".rtf"));
  Write(file, rtf);
  Open(file);
}

// --- Outside programs --------------------------------------------------------------------------

bool TExportCommands::CanShowExternalFile(QObject*, const std::string& fileName) {
  std::string name = fileName;
  // The type that counts is the one under ".qlc": "film.avi.qlc" is looked up as "film.avi". The 4
  // is the length of the suffix.
  if (plat::AnsiLowerCase(ExtensionOf(name)) == ".qlc") name.resize(name.size() - 4);
  if (name.empty() || name[0] != '!') {
    // Only asks whether a program is known and starts nothing; true tells the caller that it can
    // go ahead.
    if (const std::string program = context_.ProgramForFile(plat::NativePath(name)); !program.empty()) {
      LogDebug("Start Programm " + program + " for file " + name);
      return true;
    }
  }
  std::string extension = ExtensionOf(name);
  // The message key is built without the dot: "film.avi" gives "AVI" and "NOPLAYER_AVI". A name
  // without an extension gives the bare "NOPLAYER_".
  if (!extension.empty()) extension.erase(0, 1);
  extension = plat::AnsiUpperCase(extension);
  TTools* tools = host_.Settings();
  main_.ShowQLMessage(GetText(tools ? tools->FLanguage.get() : nullptr, "NOPLAYER_" + extension,
                              "Es wurde kein Programm zur Anzeige der %s Datei gefunden!", {extension}));
  return false;
}
