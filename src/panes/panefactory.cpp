// The creators of the panes, by element code.

#include "panes/panefactory.h"

#include <QFile>
#include <QInputDialog>
#include <QProcess>

#include "core/busystrip.h"
#include "core/globals.h"
#include "core/desktophandoff.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookfiles/symboldb.h"
#include "panes/contentslayout.h"
#include "panes/historypane.h"
#include "panes/keylist.h"
#include "panes/markspane.h"
#include "panes/notepane.h"
#include "panes/registerlayout.h"
#include "panes/searchbox.h"
#include "panes/searchresultslayout.h"
#include "panes/splitview.h"
#include "panes/standinpanes.h"
#include "panes/wordpicker.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/filedialogs.h"
#include "shell/linksyntax.h"

namespace {

// The main window finds these by name.
QWidget* Named(QWidget* pane) {
  // Hands back the pane it was given, so CreatePane can wrap a creation inside its return
  // statement. The mark is a dynamic Qt property, which needs no common base class among the
  // panes.
  pane->setProperty("qlNamedPane", true);
  return pane;
}

// A symbol of a tree pane: a bare name is a file of the current layout's image folder; a
// name with a folder (the pane's own paths, or icon names a book's contents give) is taken
// only inside that folder or the program's.
std::unique_ptr<TQLBitmap> LoadPaneSymbol(const std::string& name) {
  // The folder is read on each call, so a symbol asked for after a change of layout comes from the
  // new folder. Folder and bare name are joined without a separator: "/img/" and "a.bmp" give
  // "/img/a.bmp".
  const std::string folder = LayoutImageDir;
  const std::string path = name.find_first_of("/\\") == std::string::npos ? folder + name : name;
  // Bare names pass the same check as names with a folder. The path found is a native one and is
  // converted before LoadPicture gets it; a name that is refused or not found gives null, so the
  // caller must cope with a missing symbol.
  if (auto found = ConfinedPicturePath(path, {folder, ProgramDir})) return LoadPicture(plat::FromNativePath(*found));
  return nullptr;
}

}  // namespace

// Fills the context completely before it is moved into the pane, since nothing can be added
// through it afterwards. Without settings, Option and Language keep their defaults while the
// books, opener and edit host are still passed on.
QWidget* TPaneFactory::CreateContentsPane(QWidget* container, bool transparent) const {
  TContentsContext context;
  context.Books = books_;
  context.Opener = opener_;
  context.Settings = settings_;
  context.EditHost = editHost_;
  context.ImageDir = LayoutImageDir;
  context.TreeHost = PaneTreeHost();
  if (TTools* settings = settings_) {
    // Captures the settings pointer instead of the factory and looks the option up at each call,
    // so later changes of an option are seen. The settings object has to outlive the pane.
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.Language = settings->FLanguage.get();
  }
  return new TLayoutContentsPane(container, transparent, std::move(context));
}

// Gives the tree panes one shared text context and builds its glyph cache on first use. Callers
// receive the address of a member, so the factory must outlive the panes that hold it. Without
// settings or a symbol set the result is null and the cache is left alone.
const TLayoutContext* TPaneFactory::CaptionGlyphs() const {
  const TSymbolsDB* symbols = settings_ ? settings_->FSymbolsDB.get() : nullptr;
  if (!symbols) return nullptr;
  // The symbol set is recognised by its address: the same pointer reuses the cache, a different
  // one rebuilds it.
  if (symbols != glyphSymbols_) {
    glyphs_ = std::make_unique<TGlyphCache>(SymbolGlyphLoader(*settings_->FSymbolsDB));
    glyphSymbols_ = symbols;
    // Repointed right after the old cache is destroyed by the assignment above. The address of
    // captionText_ does not change, so panes made earlier find the new glyphs through the pointer
    // they already hold.
    captionText_.Glyphs = glyphs_.get();
  }
  return &captionText_;
}

// Returns a new host by value, which a caller may extend for its own pane, as the word picker does
// with ExpandKeyEntities. The text context inside it is still the shared one.
TTreeViewHost TPaneFactory::PaneTreeHost() const {
  TTreeViewHost host;
  host.LoadPicture = LoadPaneSymbol;
  host.TextContext = CaptionGlyphs();
  if (TTools* settings = settings_)
    host.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
  return host;
}

// Serves both the history and the marks pane, which take the same context type. Navigate is set
// only when there is an opener, and Option and Language only when there are settings.
TItemPaneContext TPaneFactory::ItemPaneContext() const {
  TItemPaneContext context;
  context.Books = books_;
  if (IContentsOpener* opener = opener_)
    context.Navigate = [opener](QObject* sender, const std::string& book, const std::string& target,
                                const TQLDBItem* item,
                                const std::string& link) { opener->OpenLink(sender, book, target, item, link); };
  if (TTools* settings = settings_) {
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.Language = settings->FLanguage.get();
  }
  context.ImageDir = LayoutImageDir;
  context.TreeHost = PaneTreeHost();
  return context;
}

QWidget* TPaneFactory::CreateLayoutWindow(uint16_t code, QWidget* owner) {
  if (code != QLL_IDXSELECTWINDOW) return nullptr;
  // The cast is unchecked and relies on the QLL_IDXSELECTWINDOW case of CreatePane returning a
  // TFIndexSelect. If that case ever makes another class, this line has to change with it.
  auto* picker = static_cast<TFIndexSelect*>(CreatePane(code, owner, false));
  picker->RemoveButtonPanel();
  return picker;
}

QWidget* TPaneFactory::CreateNotePane(QWidget* container, bool transparent) const {
  TNoteContext context;
  context.Books = books_;
  // The two hooks are copied as they stand now. NoteRtf and NotePrinter must therefore be assigned
  // before the note pane is created; a later assignment reaches only panes made after it.
  context.LinesToRtf = NoteRtf;
  context.ChoosePrinter = NotePrinter;
  if (TTools* settings = settings_) {
    context.Language = settings->FLanguage.get();
    // Title and margins are taken over at creation, unlike the mail and message callbacks below,
    // which go back to the settings when they run.
    context.ProjectTitle = settings->FProjectTitle;
    context.PrintMargins = {settings->FPrintMarginLeft, settings->FPrintMarginTop, settings->FPrintMarginRight,
                            settings->FPrintMarginBottom};
    // The note window is in front of the status line: a failure is told in a message.
    context.SendMail = [settings](const std::string& subject, const std::string& body,
                                  const std::string& attachments) {
      // An empty result means the mail was handed over; other text is the reason it failed.
      // OnShowMessage is tested at the time of sending, so it may be assigned after the pane
      // exists.
      if (const std::string failure = settings->SendMail(subject, body, attachments);
          !failure.empty() && settings->OnShowMessage)
        settings->OnShowMessage(failure);
    };
    context.TellFailure = [settings](const std::string& text) {
      if (settings->OnShowMessage) settings->OnShowMessage(text);
    };
  }
  context.DocumentsFolder = plat::UserDocumentsFolder();
  // Web addresses go to the desktop's browser; attached files only when they are documents
  // (never launchers or programs), and only to be opened: there is no print verb here.
  context.ShellExecute = [](const std::string& path, const std::string& verb) {
    // Tested before the path is converted and before the verb is looked at, so an outside address
    // goes to the browser whatever the verb.
    if (IsOutsideAddress(path)) return OpenUrlInBrowser(path);
    const std::string native = plat::NativePath(path);
    if (verb != "open") {
      handoff::Refuse("only opened, never " + verb, path);
      return;
    }
    if (!handoff::FileAllowed(native)) return;
    // The path is passed as an argument of its own and not through a shell, so blanks and quotes
    // in a file name need no escaping. A false result means xdg-open could not be started; what it
    // does later is not seen here.
    if (!QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(native)}))
      LogError("Cannot open " + path);
  };
  auto* note = new TQLNote(container, transparent, std::move(context));
  // The dialogs belong to the pane's window.
  const auto runDialog = [note, run = NoteFileDialog](const TFileDialogRequest& request) {
    QWidget* owner = note->window();
    return run ? run(owner, request) : RunQtFileDialog(owner, request);
  };
  // The three callbacks are, in order, the export dialog, the attachment dialog and the choice of
  // a note's owner. They capture the note by plain pointer and are handed to that same note.
  note->SetDialogs(
      [runDialog](const std::string& filter, int& index, const std::string& folder, const std::string& extension) {
        TFileDialogRequest request;
        request.Save = true;
        request.Filter = filter;
        request.FilterIndex = index;
        request.Folder = folder;
        request.MustExist = false;
        request.TypeChange = TQLNote::ExportTypeChange;
        // Zero stands for a dialog that reports no type, as real types count from 1. The request
        // points to this local, which lives until runDialog has returned.
        int chosenType = 0;
        request.ChosenFilterIndex = &chosenType;
        const std::string chosen = runDialog(request);
        // An empty name means cancelled: the caller's index is left untouched and an empty string
        // goes back.
        if (chosen.empty()) return std::string();
        // The type the reader chose decides; a dialog that names none, the name's extension.
        if (chosenType >= 1)
          index = chosenType;
        else if (plat::LowerCase(chosen).ends_with(".txt"))
          index = 1;
        else if (plat::LowerCase(chosen).ends_with(".rtf"))
          index = 2;
        // The system's own path: a folder outside Windows-1252 stays what it is.
        std::string name = chosen;
        // Only the part after the last slash is searched, so a dot in a folder does not count as
        // an extension: "/a.b/note" with index 1 becomes "/a.b/note.txt". Without a slash, npos +
        // 1 wraps to 0 and the whole name is searched. A name that already has a dot is kept, even
        // if its ending differs from the chosen type.
        if (name.find('.', name.find_last_of('/') + 1) == std::string::npos) name += index == 1 ? ".txt" : extension;
        return name;
      },
      [runDialog](const std::string& filter) {
        TFileDialogRequest request;
        request.Filter = filter;
        request.Multiple = true;
        std::vector<std::string> chosenFiles;
        request.ChosenFiles = &chosenFiles;
        const std::string chosen = runDialog(request);
        // A dialog may return one path without filling the list; that path then becomes the only
        // entry.
        if (chosenFiles.empty() && !chosen.empty()) chosenFiles.push_back(chosen);
        std::vector<std::string> paths;
        // The returned name decides about cancelling: when it is empty, the list is ignored even
        // if it holds files.
        if (chosen.empty()) return paths;
        for (const std::string& file : chosenFiles) paths.push_back(plat::FromNativePath(file));
        return paths;
      },
      [note](const std::string& owners, std::string& owner) {
        QStringList items;
        TStringList lines;
        lines.SetText(owners);
        for (const std::string& line : lines) items << plat::ToQString(line);
        bool ok = false;
        const QString caption = plat::ToQString(Translate("NoteUser", "Notiz Zuordnung"));
        const QString prompt = plat::ToQString(Translate("NoteUserName", "Name der Notiz:%s", {std::string()}));
        int current = static_cast<int>(items.indexOf(plat::ToQString(owner)));
        // The present owner must be in the list to be preselected. With owners A and B and present
        // owner C, the list becomes C, A, B with entry 0 chosen; with present owner B it stays A,
        // B with entry 1.
        if (current < 0) {
          items.prepend(plat::ToQString(owner));
          current = 0;
        }
        // The list is editable, so the reader can also type a name that is not in it. Only OK
        // writes to owner; cancelling leaves it as it was.
        const QString chosen = QInputDialog::getItem(note, caption, prompt, items, current, true, &ok);
        if (ok) owner = plat::FromQString(chosen);
        return ok;
      });
  return note;
}

// Connects the pane in two steps: what it reads goes into the context before construction, and
// what it reports is assigned to its events afterwards. A missing opener, search host or main view
// leaves just its own callbacks unset.
QWidget* TPaneFactory::CreateSearchResultsPane(QWidget* container, bool transparent) const {
  TSearchTocContext context;
  context.Books = books_;
  context.Settings = settings_;
  context.ImageDir = LayoutImageDir;
  context.TreeHost = PaneTreeHost();
  if (TTools* settings = settings_) {
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.Language = settings->FLanguage.get();
  }
  if (ISearchPaneHost* host = searchHost_)
    context.FindBrowser = [host](const std::string& target) { return host->FindBrowserTarget(target); };
  auto* pane = new TLayoutSearchToc(container, transparent, std::move(context));
  if (IContentsOpener* opener = opener_)
    pane->OnSelect = [opener](QObject* sender, const std::string& book, const std::string& target,
                              const TQLDBItem* item,
                              const std::string& link) { opener->OpenLink(sender, book, target, item, link); };
  if (ISearchMainViewHost* host = mainView_) {
    // The main view is reached in two ways: this event brings a finished DOM, the next one a list
    // of hits. Both capture the host pointer, so the host must outlive the pane.
    pane->OnShowMainView = [host](QObject* sender, const std::string& target, const std::string& stylesheet,
                                  const std::string& query,
                                  tQLXDomNode* dom) { host->ShowDomInTarget(sender, target, stylesheet, query, dom); };
    pane->OnMainViewRequest = [host](QObject* sender, const std::string& target, const std::string& stylesheet,
                                     const std::string& query, const TStringList& hits) {
      host->MainViewRequest(sender, target, stylesheet, query, hits);
    };
  }
  return pane;
}

// Differs from the other navigation panes in where a choice goes: entries are reported to
// registerHost_ with their location, not to the opener. The same host shows the pane's messages,
// and without it neither callback is set.
QWidget* TPaneFactory::CreateRegisterPane(QWidget* container, bool transparent) const {
  TRegisterContext context;
  context.Books = books_;
  context.ImageDir = LayoutImageDir;
  context.TreeHost = PaneTreeHost();
  if (TTools* settings = settings_) {
    context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
    context.Language = settings->FLanguage.get();
  }
  // Busy display runs through free functions, so these two work without settings or host. Each
  // BeginBusy of the pane needs its EndBusy.
  context.BeginBusy = [](const std::string& text) { BeginBusy(text, false); };
  context.EndBusy = [] { EndBusy(); };
  IRegisterSelectHost* host = registerHost_;
  if (host) context.ShowMessage = [host](const std::string& text) { host->ShowMessage(text); };
  auto* pane = new TLayoutRegisterPane(container, transparent, std::move(context));
  if (host)
    pane->OnSelect = [host](QObject* sender, const std::string& book, const TQLDBItem* item,
                            const std::string& location) { host->RegisterEntrySelect(sender, book, item, location); };
  return pane;
}

QWidget* TPaneFactory::CreateIndexHitsPane(QWidget* container, bool transparent) const {
  TIndexTocContext context;
  context.Books = books_;
  context.ImageDir = LayoutImageDir;
  context.TreeHost = PaneTreeHost();
  // The context gets no Option of its own here; the options reach this pane's tree through the
  // host from PaneTreeHost.
  if (TTools* settings = settings_) context.Language = settings->FLanguage.get();
  if (ISearchPaneHost* host = searchHost_)
    context.FindBrowser = [host](const std::string& target) { return host->FindBrowserTarget(target); };
  auto* pane = new TLayoutIndexToc(container, transparent, std::move(context));
  if (IContentsOpener* opener = opener_)
    pane->OnSelect = [opener](QObject* sender, const std::string& book, const std::string& target,
                              const TQLDBItem* item,
                              const std::string& link) { opener->OpenLink(sender, book, target, item, link); };
  return pane;
}

QWidget* TPaneFactory::CreateSearchResultsBar(QWidget* container) const {
  auto* bar = new TLayoutSearchTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
  // The hit buttons, when the layout asks for them, step through the page's hits.
  if (ISearchPaneHost* host = searchHost_) {
    // Calls the same host methods as the page-hits bar, so both bars move through the same
    // sequence of hits.
    bar->OnPrevHit = [host](QObject*) { host->PriorPageHit(); };
    bar->OnNextHit = [host](QObject*) { host->NextPageHit(); };
  }
  return bar;
}

QWidget* TPaneFactory::CreatePageHitsBar(QWidget* container) const {
  auto* bar = new TLayoutSearchPageButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
  if (ISearchPaneHost* host = searchHost_) {
    bar->OnFirst = [host](QObject*) { host->FirstPageHit(); };
    bar->OnPrev = [host](QObject*) { host->PriorPageHit(); };
    bar->OnNext = [host](QObject*) { host->NextPageHit(); };
    bar->OnLast = [host](QObject*) { host->LastPageHit(); };
  }
  // The bar is handed out hidden, with or without a search host; whoever uses it has to show it.
  bar->hide();
  return bar;
}

// Maps an element code to a new pane inside the given container. The note, combo, list and
// search-results panes also get the mark set by Named. The transparent flag reaches only the
// creators that take it; bars, combo, list, label, browser and word picker are made without it.
QWidget* TPaneFactory::CreatePane(uint16_t code, QWidget* container, bool transparent) {
  switch (code) {
    case QLL_BROWSER: return CreateDocumentBrowser(container, books_, settings_, output_, externObjects_);
    case QLL_SPLITPANE: return new TQLSplitPane(container, transparent, TBrowserContext{books_, settings_, output_, externObjects_},
                                            splitHost_);
    case QLL_NOTE: return Named(CreateNotePane(container, transparent));
    case QLL_SCOMBO: {
      // Built by hand instead of with PaneTreeHost, so the combo box gets caption glyphs and
      // options but no picture loader.
      TTreeViewHost host;
      host.TextContext = CaptionGlyphs();
      if (TTools* settings = settings_)
        host.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
      return Named(new TQLSComboBox(container, settings_ ? settings_->FLanguage.get() : nullptr, std::move(host)));
    }
    case QLL_IDXSELECTWINDOW: {
      TWordPickerContext context;
      context.Books = books_;
      context.ImageDir = LayoutImageDir;
      context.TreeHost = PaneTreeHost();
      if (TTools* settings = settings_) {
        context.Option = [settings](const std::string& name) { return settings->FOptions.Values(name); };
        // Added to the host after PaneTreeHost has filled it, because only the word picker expands
        // entities in its keys.
        context.TreeHost.ExpandKeyEntities = [settings](const std::string& key) {
          return settings->ExpandKeyEntities(key);
        };
        context.Language = settings->FLanguage.get();
      }
      return new TFIndexSelect(container, std::move(context));
    }
    case QLL_SLIST: return Named(new TQLSListBox(container, settings_ ? settings_->FLanguage.get() : nullptr));
    case QLL_TOC: return CreateContentsPane(container, transparent);
    case QLL_IDX: return CreateRegisterPane(container, transparent);
    case QLL_IDXTOC: return CreateIndexHitsPane(container, transparent);
    case QLL_PRIORTOC: return new TQLPriorToc(container, transparent, ItemPaneContext());
    case QLL_MARKTOC: return new TQLMarkToc(container, transparent, ItemPaneContext());
    case QLL_SEARCHTOC: return Named(CreateSearchResultsPane(container, transparent));
    case QLL_SEARCHTOCBUTTONS: return CreateSearchResultsBar(container);
    case QLL_SEARCHPAGEBUTTONS: return CreatePageHitsBar(container);
    case QLL_SEARCHTOCLABEL: return new TQLSearchTocLabel(container);
    case QLL_TOCBUTTONS: return new TLayoutTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    case QLL_IDXBUTTONS: return new TLayoutIndexButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    case QLL_IDXTOCBUTTONS:
      return new TLayoutIndexTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    case QLL_PRIORTOCBUTTONS:
      return new TQLPriorTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    case QLL_MARKTOCBUTTONS: return new TQLMarkTocButtons(container, settings_ ? settings_->FLanguage.get() : nullptr);
    // Null tells the caller that this factory has no pane for the code, so the result must be
    // tested before use.
    default: return nullptr;
  }
}
