// Links opened by the main window in a small publication: alternative forms of a page,
// outside programs, footnote, comment and embedded-file targets, links by site id, the
// page conditions the search panes and the main view set, and the prior list's files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTimer>
#include <filesystem>
#include <map>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "library/bookset/bookset.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "shell/commandline.h"
#include "shell/mainwindow.h"
#include "support/fakesearchpane_qt.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/showntext_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"
#include "layout/layoutpanes.h"
#include "layout/searchpanes.h"
#include "ui/mainviewbuttons.h"

namespace {

using namespace publisher;
using V = std::vector<std::string>;

// Files of the types the desktop gets, as they begin.
const std::string kDocBytes =
    "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"
    "DOC-BYTES";
const std::string kPngBytes =
    "\x89PNG\r\n\x1A\n"
    "PNG-BYTES";

TDocumentModel Page(const std::string& name, const std::string& source) {
  TDocumentModel document;
  document.name = name;
  document.content = QLXFromSource(source, vocDocument);
  return document;
}

TDocumentModel File(const std::string& name, const std::string& bytes) {
  TDocumentModel document;
  document.name = name;
  document.content.assign(bytes.begin(), bytes.end());
  return document;
}

TContentsItem Alternative(TContentsItem entry, const std::string& targetText = "") {
  entry.item.NotInterpreted = 1;
  entry.item.SecondString = targetText;
  return entry;
}

// One book "mainbook/mainbook":
//   seite.xml   a page with the footnotes f1, f2 and the comments k1, k2
//   zwei.xml, drei.xml, kurz.xml   plain pages
//   bericht.xml with bericht.doc, plan.xml with plan.pdf, karte.xml with karte.png
//   daten.ogg, daten.xyz, bild.png, ton.wav, start.sh, run.py, eintrag   files for programs outside
// The index "qlid" names seite, zwei, drei and bericht by their ids.
struct Publication {
  std::string root;
  TBookModel book, extra;
  Publication() {
    book.key = "mainbook/mainbook";
    book.folder = "mainbook";
    book.title = "Hauptbuch";
    book.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    book.documents = {
        Page("seite.xml",
             "<FILE><P>Seite mit Fussnoten</P>"
             "<FOOTNOTE ID=\"f1\"><P>Fussnote eins</P></FOOTNOTE>"
             "<FOOTNOTE ID=\"f2\"><P>Fussnote zwei</P></FOOTNOTE>"
             "<COMMENT ID=\"k1\"><P>Kommentar eins</P></COMMENT>"
             "<COMMENT ID=\"k2\"><P>Kommentar zwei</P></COMMENT></FILE>"),
        Page("zwei.xml", "<FILE><P>Zwei Wort</P></FILE>"),
        Page("drei.xml", "<FILE><P>Drei</P></FILE>"),
        Page("kurz.xml", "<FILE><P>Kurz</P></FILE>"),
        Page("bericht.xml", "<FILE><P>Bericht</P></FILE>"),
        File("bericht.doc", kDocBytes),
        Page("plan.xml", "<FILE><P>Plan</P></FILE>"),
        File("plan.pdf", "%PDF-1.4"),
        Page("karte.xml", "<FILE><P>Karte</P></FILE>"),
        File("karte.png", kPngBytes),
        File("daten.ogg", "OggS-BYTES"),
        File("daten.xyz", "xyz"),
        File("bild.png", kPngBytes),
        File("ton.wav", "RIFF"),
        File("start.sh", "#!/bin/sh\necho\n"),
        File("run.py", "import os\n"),
        File("eintrag", "[Desktop Entry]\nExec=sh\n"),
        File("brief.pdf", "#!/bin/sh\necho\n"),
    };
    book.contents = {
        ContentsEntry("Seite", "seite.xml"),
        ContentsEntry("Zwei", "zwei.xml"),
        ContentsEntry("Drei", "drei.xml"),
        Alternative(ContentsEntry("Kurz", "kurz.xml")),
        Alternative(ContentsEntry("Bericht", "bericht.xml")),
        Alternative(ContentsEntry("Plan", "plan.xml")),
        Alternative(ContentsEntry("Karte", "karte.xml"), "karte.png;screen"),
    };
    TSearchIndexModel ids;
    ids.name = "qlid";
    for (const char* name : {"seite", "zwei", "drei", "bericht"})
      ids.keys.push_back({name, "", false, {{Site(std::string(name) + ".xml"), 0}}});
    book.searchIndexes = {ids};
    // A second book whose id index names its page.
    extra.key = "mainbook/extra/extra";
    extra.folder = "mainbook/extra";
    extra.base = "extra";
    extra.title = "Extra";
    extra.config = "[Book]\r\nTitle=Extra\r\n";
    extra.documents = {Page("neben.xml", "<FILE><P>Nebenbuch</P></FILE>"),
                       Page("anhang.xml", "<FILE><P>Anhang</P></FILE>")};
    extra.contents = {ContentsEntry("Neben", "neben.xml"), ContentsEntry("Anhang", "anhang.xml")};
    TSearchIndexModel extraIds;
    extraIds.name = "qlid";
    extraIds.keys.push_back({"anhang", "", false, {{BuildContainer(extra).siteIdsByName.at("anhang.xml"), 0}}});
    extra.searchIndexes = {extraIds};
    TPublicationModel model;
    model.books.push_back(book);
    model.books.push_back(extra);
    root = quilltest::SubFolder("pub");
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }
  int32_t Site(const std::string& document) const { return BuildContainer(book).siteIdsByName.at(document); }
};

class TFakeSplitPane : public QWidget, public ILayoutSplitPane {
 public:
  explicit TFakeSplitPane(QWidget* parent) : QWidget(parent) { resize(320, 160); }
  QWidget* FirstBrowser() const override { return nullptr; }
};

// The popup browsers below a window that are not about to go.
std::vector<TQLBrowser*> PopupBrowsers(QWidget* window) {
  std::vector<TQLBrowser*> browsers;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* browser = dynamic_cast<TQLBrowser*>(child); browser && !browser->isHidden()) browsers.push_back(browser);
  return browsers;
}

// The error lines captured, without their time and counter.
V ErrorLines(const quilltest::LogCapture& log) {
  V lines;
  for (const std::string& line : log.Lines())
    if (const size_t tag = line.find("-ERROR:"); tag != std::string::npos) lines.push_back(line.substr(tag + 7));
  return lines;
}

class TFakeHitBar : public QWidget, public ISearchHitBar {
 public:
  explicit TFakeHitBar(QWidget* parent) : QWidget(parent) {}
  void SetHitPosition(int32_t count, int32_t index) override { positions.emplace_back(count, index); }
  std::vector<std::pair<int32_t, int32_t>> positions;
};

class TFakeNotePane : public QWidget, public ILayoutNote {
 public:
  void SetColor(TColor) override {}
  void SetReadOnly(bool) override {}
  void SetShowEvent(TNotifyEvent) override {}
  void SetNoteText(const std::string& note) override { notes.push_back(note); }
  V notes;
};

// The texts a tree shows in its page, in document order: footnotes and comments are set
// aside for their popups.
std::string TextOf(const tQLXDomNode* node) {
  std::string text;
  if (!node) return text;
  if (node->Kind == nkText) return node->Text;
  if (node->Code == QLX_FOOTNOTE || node->Code == QLX_COMMENT) return text;
  for (const auto& child : node->Children) text += TextOf(child.get());
  return text;
}

struct LinkOpening : ::testing::Test {
  Publication publication;
  TTools tools;
  TBookSet* books = nullptr;
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* browser = nullptr;
  QWidget* contents = nullptr;
  V handedOut;                                  // file names in the private folder handed to the desktop
  std::vector<QWidget*> modal;                  // windows shown modally
  V messages;                                   // message box texts
  std::map<std::string, std::string> programs;  // extension -> the desktop's program
  std::vector<std::pair<std::string, int32_t>> synced;
  std::vector<std::pair<std::string, std::string>> syncedLinks;
  std::function<std::string(const TFileDialogRequest&)> dialogAnswer;
  std::vector<TFileDialogRequest> dialogs;
  int modalAnswer = 0;  // what the reader answers in a modal window
  V started;            // programs started

  void SetUp() override {
    books = new TBookSet(publication.root);
    tools.FBookSet = TakeOwnership(books);
    ASSERT_TRUE(books->AddBook(publication.root + "mainbook\\mainbook", "mainbook/mainbook"));
    ASSERT_TRUE(books->AddBook(publication.root + "mainbook\\extra\\extra", "mainbook/extra/extra"));
    TMainWindowContext context;
    context.Tools = &tools;
    context.OpenFile = [this](const std::string& file) {
      const std::string folder = plat::PrivateTempFolder();
      handedOut.push_back(file.rfind(folder, 0) == 0 ? file.substr(folder.size()) : "outside:" + file);
      return true;
    };
    context.ProgramForFile = [this](const std::string& file) {
      const size_t dot = file.rfind('.');
      return dot == std::string::npos ? std::string() : programs[file.substr(dot)];
    };
    context.RunModal = [this](QWidget* window) {
      modal.push_back(window);
      if (auto* memo = window->findChild<QPlainTextEdit*>()) messages.push_back(memo->toPlainText().toStdString());
      return modalAnswer;
    };
    context.StartProgram = [this](const std::string& program, const std::vector<std::string>&, const std::string&) {
      started.push_back(program);
      return true;
    };
    context.RunFileDialog = [this](QWidget*, const TFileDialogRequest& request) {
      dialogs.push_back(request);
      return dialogAnswer ? dialogAnswer(request) : std::string();
    };
    context.Panes.SyncTocToDocument = [this](QObject*, const std::string& book, int32_t siteId) {
      synced.emplace_back(book, siteId);
    };
    context.Panes.SyncTocToLink = [this](QObject*, const std::string& book, const std::string& link) {
      syncedLinks.emplace_back(book, link);
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(640, 480);
    browser = new TQLBrowser(main.get(), {books, &tools});
    browser->setObjectName("screen");
    browser->setGeometry(0, 0, 640, 480);
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    contents = new QWidget(main.get());
    main->FControls.Panes.FContentsPane = contents;
    main->WireBrowserLinks();
    main->show();
  }
  void TearDown() override { ResetLogStateForTests(); }

  void Option(const std::string& name, const std::string& value) { tools.FOptions.SetValue(name, value); }
  // A popup window of the layout with a split pane.
  QWidget* Popup(const std::string& name) {
    QWidget* window = main->CreateLayoutWindow(QLL_POPUPWINDOW);
    new TFakeSplitPane(window);
    main->RegisterPopupWindow(window, name);
    return window;
  }
  TQLDBItem Item(const std::string& title) {
    std::unique_ptr<TQLDBItem> item = books->FindItemByLink("mainbook/mainbook/" + LinkOf(title), false);
    EXPECT_NE(item, nullptr) << title;
    return item ? *item : TQLDBItem{};
  }
  static std::string LinkOf(const std::string& title) {
    std::string link = title + ".xml";
    for (char& c : link) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return link;
  }
  // A link clicked in the browser, run as the link timer runs it.
  void Click(const std::string& link, const std::string& target) {
    main->LinkClicked(browser, link, "", target);
    main->ExecutePendingLink();
  }
  V History() const {
    V lines;
    for (int i = 0; i < main->FHistory->FHistory.Count(); ++i) lines.push_back(main->FHistory->FHistory[i]);
    return lines;
  }
  std::string Shown() const { return TextOf(browser->FDocument.get()); }
};

// An item whose document comes in another form opens a ".doc", else a ".pdf", else a file
// with the extension of the item's target text; the program for it gets a copy of it. An
// item without the flag, or without such a file, opens its page.
TEST_F(LinkOpening, ItemsOpenTheAlternativeFormsOfTheirPage) {
  struct Case {
    std::string title;
    bool flag;
    std::string url;       // the browser's address afterwards
    V handed;              // files handed to the desktop
    std::string recorded;  // the history's new entry
  };
  const Case cases[] = {
      {"Bericht", true, "mainbook/mainbook/zwei.xml", {"bericht.doc"}, "mainbook/mainbook/bericht.doc"},
      {"Plan", true, "mainbook/mainbook/zwei.xml", {"plan.pdf"}, "mainbook/mainbook/plan.pdf"},
      {"Karte", true, "mainbook/mainbook/zwei.xml", {"karte.png"}, "mainbook/mainbook/karte.png;screen"},
      {"Kurz", true, "mainbook/mainbook/kurz.xml", {}, "mainbook/mainbook/kurz.xml"},
      {"Bericht", false, "mainbook/mainbook/bericht.xml", {}, "mainbook/mainbook/bericht.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
    handedOut.clear();
    TQLDBItem item = Item(c.title);
    item.NotInterpreted = c.flag ? 1 : 0;
    main->OpenLink(contents, "", "", &item, item.LinkTarget);
    EXPECT_EQ(browser->GetURL(), c.url);
    EXPECT_EQ(handedOut, c.handed);
    EXPECT_EQ(History().back(), c.recorded);
    EXPECT_FALSE(main->FNavigating);
  }
  // The copy is the book's file, readable by its owner only.
  const std::string copy = plat::PrivateTempFolder() + "karte.png";
  EXPECT_EQ(quilltest::ReadFile(copy), kPngBytes);
}

TEST_F(LinkOpening, MissingFilesAreLoggedAndThePageStays) {
  quilltest::LogCapture log;
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
  TQLDBItem missing = Item("Kurz");
  missing.LinkTarget = "weg.xml";
  for (const TQLDBItem* item : {static_cast<const TQLDBItem*>(nullptr), static_cast<const TQLDBItem*>(&missing)})
    main->OpenLink(nullptr, "mainbook/mainbook", "", item, "weg.xml#a");
  EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/zwei.xml");
  EXPECT_EQ(Shown(), "Zwei Wort");
  EXPECT_EQ(ErrorLines(log), (V{"File not found: Book=mainbook/mainbook Link=weg.xml#a",
                                "File not found: Book=mainbook/mainbook Link=weg.xml#a"}));
  EXPECT_EQ(History(), V{"mainbook/mainbook/zwei.xml"});
}

// "extern" first: the file goes outside and the walk stops with the notice in the default
// browser, unless the page is shown beside its outside form (SHOWXMLFOREXTERNPDF).
TEST_F(LinkOpening, OutsideTargetShowsTheNoticeOrThePageItStandsFor) {
  Option("SHOWEXTERNINFO", "1");
  TQLDBItem bericht = Item("Bericht");
  main->OpenLink(contents, "", "extern", &bericht, bericht.LinkTarget);
  EXPECT_EQ(handedOut, V{"bericht.doc"});
  EXPECT_EQ(Shown(), "Die .doc Datei wird ausserhalb dieser Anwendung im zugeh\xF6rigen Programm angezeigt!");
  EXPECT_EQ(browser->GetURL(), plat::PrivateTempFolder() + "bericht.doc");
  EXPECT_TRUE(History().empty());

  Option("SHOWXMLFOREXTERNPDF", "1");
  main->OpenLink(contents, "", "extern", &bericht, bericht.LinkTarget);
  EXPECT_EQ(handedOut, (V{"bericht.doc", "bericht.doc"}));
  EXPECT_EQ(Shown(), "Bericht");
  EXPECT_EQ(History(), V{"mainbook/mainbook/bericht.xml;extern"});

  // A page first, then outside.
  handedOut.clear();
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "plan.pdf;screen,extern");
  EXPECT_EQ(handedOut, (V{"plan.pdf", "plan.pdf"}));
}

// A note pane named in the target list gets the reader's note on the page; the other
// targets open as ever.
TEST_F(LinkOpening, NotePaneTargetsGetTheNoteOfThePage) {
  auto* note = new TFakeNotePane;
  note->setParent(main.get());
  main->FControls.FNamedPanes.AddObject("Notiz",
                                        reinterpret_cast<TStringList::TObjectTag>(static_cast<QObject*>(note)));
  books->SetNote("mainbook/mainbook/zwei.xml", "Meine Notiz");
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml;Notiz,screen");
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "drei.xml;notiz");
  EXPECT_EQ(note->notes, (V{"Meine Notiz", ""}));
  EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/zwei.xml");
}

TEST_F(LinkOpening, FootnotesAndCommentsShowInTheirPopupWindows) {
  QWidget* footnoteWindow = Popup("FOOTNOTE");
  QWidget* commentWindow = Popup("COMMENT");
  QWidget* popupWindow = Popup("POPUP");
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "seite.xml");
  ASSERT_EQ(Shown(), "Seite mit Fussnoten");
  struct Case {
    std::string link, target;
    QWidget* window;
    std::string frame, text;
  };
  const Case cases[] = {
      {"#f2", "footnote", footnoteWindow, "footnote", "Fussnote zwei"},
      {"f1", "footnote", footnoteWindow, "footnote", "Fussnote eins"},
      {"#fehlt", "footnote", footnoteWindow, "footnote", "Fussnote eins"},  // the first one
      {"#k2", "comment", commentWindow, "comment", "Kommentar zwei"},
      {"#k1", "popup", popupWindow, "comment", "Kommentar eins"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + " " + c.target);
    modal.clear();
    Click(c.link, c.target);
    ASSERT_EQ(modal, std::vector<QWidget*>{c.window});
    const std::vector<TQLBrowser*> popups = PopupBrowsers(c.window);
    ASSERT_FALSE(popups.empty());
    TQLBrowser* shown = popups.back();
    EXPECT_EQ(shown->FFrameName, c.frame);
    EXPECT_EQ(TextOf(shown->FDocument.get()), c.text);
    // The page stays.
    EXPECT_EQ(Shown(), "Seite mit Fussnoten");
    QApplication::processEvents();
  }
  EXPECT_EQ(PopupBrowsers(footnoteWindow).size(), 1u);
  footnoteWindow->resize(340, 180);
  footnoteWindow->show();
  QApplication::processEvents();
  footnoteWindow->grab().save(quilltest::ScreenshotDir() + "/link-footnote-popup.png");
  footnoteWindow->hide();
}

// The "command" target hands a book's embedded file to the desktop's program for it; with
// no program known the reader is told so, and the file is still handed over. Sounds are
// not played; only documents and media whose bytes match their name are handed over
// (never scripts, launchers, unknown types or files without an extension); QLX pages open
// as pages.
TEST_F(LinkOpening, EmbeddedFilesGoToTheirPrograms) {
  Popup("MESSAGEBOX");
  programs[".png"] = "viewer.desktop";
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
  struct Case {
    std::string link;
    V handed, messages;
    std::string shown;
  };
  const Case cases[] = {
      {"daten.ogg", {"daten.ogg"}, {"Es wurde kein Programm zur Anzeige der OGG Datei gefunden!"}, "Zwei Wort"},
      {"daten.xyz", {}, {}, "Zwei Wort"},
      {"mainbook/mainbook/bild.png#oben", {"bild.png"}, {}, "Zwei Wort"},
      {"ton.wav", {}, {}, "Zwei Wort"},
      {"start.sh", {}, {}, "Zwei Wort"},
      {"run.py", {}, {}, "Zwei Wort"},
      {"eintrag", {}, {}, "Zwei Wort"},
      {"brief.pdf", {}, {}, "Zwei Wort"},
      {"drei.xml", {}, {}, "Drei"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    handedOut.clear();
    messages.clear();
    Click(c.link, "command");
    EXPECT_EQ(handedOut, c.handed);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(Shown(), c.shown);
  }
}

// Files of this computer named by their whole path open under their own names: a contents
// entry made for a file, a search hit of the file (its path lower-cased by an older index),
// and a link in a PDF. Their folder is never taken for a book.
TEST_F(LinkOpening, FilesOfThisComputerOpenUnderTheirOwnNames) {
  auto* status = new QStatusBar(main.get());
  main->FControls.Panes.FStatusBar = status;
  const std::string folder = quilltest::SubFolder("outside");
  quilltest::WriteFile(folder + "Quittennotiz.txt", "Quitten ernten");
  quilltest::WriteFile(folder + "extern.pdf", "%PDF-1.4\n%%EOF\n");
  const std::string note = plat::FromNativePath(folder + "Quittennotiz.txt");
  const std::string pdf = plat::FromNativePath(folder + "extern.pdf");
  V external;
  browser->OnExternalFile = [&](TQLBrowser*, const std::string& file) {
    external.push_back(file);
    return true;
  };
  quilltest::TFakeSearchPane searchPane(main.get());

  struct Case {
    std::string name, link;
    bool hit;   // opened from the search results
    bool item;  // a contents entry rather than a link in a page
    V external, handedOut;
  };
  const Case cases[] = {
      {"contents entry", note, false, true, {folder + "Quittennotiz.txt"}, {"outside:" + folder + "Quittennotiz.txt"}},
      {"search hit", plat::AnsiLowerCase(note) + "?quitten", true, true, {folder + "Quittennotiz.txt"},
       {"outside:" + folder + "Quittennotiz.txt"}},
      // The PDF view first; a file it cannot show goes to the desktop as any other.
      {"contents entry of a PDF", pdf, false, true, {folder + "extern.pdf", folder + "extern.pdf"},
       {"outside:" + folder + "extern.pdf"}},
      {"link of a page", note + "#oben", false, false, {folder + "Quittennotiz.txt"},
       {"outside:" + folder + "Quittennotiz.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
    external.clear();
    handedOut.clear();
    status->clearMessage();
    TQLDBItem entry;
    entry.BookKey = "mainbook/mainbook";
    entry.SiteID = entry.ItemID = entry.ParentID = -1;
    entry.AddedEntry = 1;
    entry.LinkTarget = c.link;
    if (c.item)
      main->OpenLink(c.hit ? static_cast<QObject*>(&searchPane) : contents, "", "", &entry, c.link);
    else
      main->OpenLink(nullptr, "", "", nullptr, c.link);
    EXPECT_EQ(external, c.external);
    EXPECT_EQ(handedOut, c.handedOut);
    EXPECT_EQ(status->currentMessage().toStdString(), "");
  }

  // A link in a PDF to the outside file: the PDF view gets it, not the book's folder.
  external.clear();
  browser->PdfLinkClicked(pdf, "");
  main->ExecutePendingLink();
  EXPECT_EQ(external, (V{folder + "extern.pdf", folder + "extern.pdf"}));
  EXPECT_EQ(status->currentMessage().toStdString(), "");
}

// A page link from another program names no book. While a page of the other book is shown
// it is found in that book, else in the main book; a page no book has leaves the page on
// show and tells the reader so on the status line.
TEST_F(LinkOpening, ALinkFromAnotherProgramWithoutItsBook) {
  auto* status = new QStatusBar(main.get());
  main->FControls.Panes.FStatusBar = status;
  const auto run = [&](const std::string& command) {
    main->ExecuteExternalCommand(command, true);
    main->ExecutePendingLink();
    QApplication::processEvents();
  };
  struct Case {
    std::string command, shown, url, told;
  };
  const Case cases[] = {
      {"link:zwei.xml", "Zwei Wort", "mainbook/mainbook/zwei.xml", ""},
      {"link:anhang.xml", "Anhang", "mainbook/extra/extra/anhang.xml", ""},
      {"link:screen,drei.xml#oben", "Drei", "mainbook/mainbook/drei.xml", ""},
      {"link:fehlt.xml", "Nebenbuch", "mainbook/extra/extra/neben.xml",
       "Die Seite fehlt.xml gibt es in diesem Buch nicht."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(browser->Navigate("mainbook/extra/extra", "neben.xml"));
    status->clearMessage();
    run(c.command);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(browser->GetURL().substr(0, browser->GetURL().find('#')), c.url);
    EXPECT_EQ(status->currentMessage().toStdString(), c.told);
  }
}

// The contents pane follows once after the walk over the targets: not once per browser,
// and also when the walk ended at an outside program or found no browser.
TEST_F(LinkOpening, ContentsFollowOnceAfterTheTargets) {
  using Documents = std::vector<std::pair<std::string, int32_t>>;
  using Links = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string link;
    Documents documents;
    Links links;
  };
  const Case cases[] = {
      {"zwei.xml;screen,screen", {{"mainbook/mainbook", publication.Site("zwei.xml")}}, {}},
      {"zwei.xml", {{"mainbook/mainbook", publication.Site("zwei.xml")}}, {}},
      {"plan.pdf;extern", {}, {{"mainbook/mainbook", "zwei.xml"}}},
      {"drei.xml;popupfehlt", {}, {{"mainbook/mainbook", "zwei.xml"}}},  // no such window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
    synced.clear();
    syncedLinks.clear();
    main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, c.link);
    EXPECT_EQ(synced, c.documents);
    EXPECT_EQ(syncedLinks, c.links);
  }
  // The contents pane itself is not told where it went.
  synced.clear();
  TQLDBItem zwei = Item("Zwei");
  main->OpenLink(contents, "", "", &zwei, zwei.LinkTarget);
  EXPECT_TRUE(synced.empty());
}

// A "CALL:" link in a page runs with the rights of a document function the reader clicked:
// a command that leaves the program or writes the reader's files asks first, a print or a
// view command runs. The same link from the program itself (a history step) is the
// layout's own command.
TEST_F(LinkOpening, CommandLinksInPagesHaveTheRightsOfAClickedFunction) {
  QWidget* question = Popup("YESNOMESSAGEBOX");
  V ran;
  for (const char* word : {"func_saveprior", "func_exit", "func_print", "func_show"})
    main->FActions.SetHandler(word, [&ran, word](QObject*) { ran.push_back(word); });
  struct Case {
    std::string link;
    bool fromPage;
    int answer;
    bool asked;
    V ran;
  };
  const Case cases[] = {
      {"CALL:func_saveprior(x)", true, mrCancel, true, {}},
      {"CALL:func_exit()", true, 0, true, {}},
      {"call:FUNC_exit()", true, 0, false, {}},  // no such command word: nothing runs
      {"CALL:func_exit()", true, mrOk, true, {"func_exit"}},
      {"CALL:func_print(PRT_PAGE)", true, 0, false, {"func_print"}},
      {"CALL:func_show(a|TARGET:b)", true, 0, false, {"func_show"}},
      {"CALL:func_exit()", false, 0, false, {"func_exit"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link + (c.fromPage ? " from the page" : " from the program"));
    ran.clear();
    modal.clear();
    modalAnswer = c.answer;
    main->LinkClicked(c.fromPage ? static_cast<QObject*>(browser) : main.get(), c.link, "", "");
    main->ExecutePendingLink();
    EXPECT_EQ(ran, c.ran);
    EXPECT_EQ(modal, c.asked ? std::vector<QWidget*>{question} : std::vector<QWidget*>{});
  }
  // A link that a page's command stores keeps the page's rights when it runs later.
  main->FActions.SetHandler("func_show",
                            [this](QObject*) { main->LinkClicked(main.get(), "CALL:func_exit()", "", ""); });
  ran.clear();
  modal.clear();
  modalAnswer = 0;
  main->LinkClicked(browser, "CALL:func_show(x)", "", "");
  main->ExecutePendingLink();
  EXPECT_EQ(main->FPendingLink, "CALL:func_exit()");
  main->ExecutePendingLink();
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(modal, std::vector<QWidget*>{question});
}

// An "exe:" link starts a program of the program folder only after the reader agreed, and
// never the reader's updater; the question names the program.
// Links handed in by another program stay inside the reader: no outside target, named
// beside the link or after its ";", no address or program of any scheme, and no book file
// that only a desktop program shows. Each is refused with a log line; a page still opens.
TEST_F(LinkOpening, LinksFromAnotherProgramNeverReachTheDesktop) {
  V urls;
  plat::SetUrlOpener([&](const std::string& url) {
    urls.push_back(url);
    return true;
  });
  modalAnswer = mrOk;
  const char* const attacks[] = {
      "link:bericht.doc;extern",
      "link:screen,bericht.doc;screen,extern",
      "link:seite.xml; Extern ",
      "link:http://evil.example/a;externhidden",
      "link:seite.xml;command",
      "link:extern,bericht.doc",
      "link:externhidden,http://evil.example/a",
      "link:command,seite.xml",
      "link:http://evil.example/a",
      "link:HTTPS://evil.example/a",
      "link: www.evil.example",
      "link:mailto:leser@example.org?attach=/etc/passwd",
      "link:file:///etc/passwd",
      "link:exe:start.sh",
      "link:reg2exe:werkzeug",
      "link:call:func_close",
      // Book files no page shows go to the desktop's programs when a page links them.
      "link:bericht.doc",
      "link:screen,daten.ogg",
  };
  const auto run = [&](const std::string& command) {
    main->ExecuteExternalCommand(command, true);
    main->ExecutePendingLink();
    QApplication::processEvents();
  };
  for (const char* attack : attacks) {
    SCOPED_TRACE(attack);
    quilltest::LogCapture log;
    run(attack);
    EXPECT_TRUE(handedOut.empty());
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(started.empty());
    bool logged = false;
    for (const std::string& line : log.Lines())
      logged |= line.find("Outside target refused (link from another program)") != std::string::npos;
    EXPECT_TRUE(logged);
  }
  // PDFALLEXTERNAL makes a PDF link an outside one, but not for another program.
  Option("PDFALLEXTERNAL", "1");
  run("link:plan.pdf");
  EXPECT_TRUE(handedOut.empty());
  Option("PDFALLEXTERNAL", "0");

  // A page link from another program opens; the reader's own click still hands files out.
  run("link:screen,zwei.xml");
  EXPECT_EQ(Shown(), "Zwei Wort");
  Click("bericht.doc", "extern");
  EXPECT_EQ(handedOut, V{"bericht.doc"});
  plat::SetUrlOpener(nullptr);
}

TEST_F(LinkOpening, ProgramLinksAskTheReaderFirst) {
  QWidget* question = Popup("YESNOMESSAGEBOX");
  const std::string saved = ProgramDir;
  ProgramDir = quilltest::SubFolder("programm");
  for (const std::string name : {"werkzeug", UpdaterProgram}) {
    quilltest::WriteFile(ProgramDir + name, "#!/bin/sh\n");
    ::chmod((ProgramDir + name).c_str(), 0755);
  }
  const std::string tool = std::filesystem::canonical(ProgramDir + "werkzeug").string();
  struct Case {
    std::string link;
    int answer;
    bool asked;
    V started;
  };
  const Case cases[] = {
      {"exe:werkzeug", 0, true, {}},
      {"exe:werkzeug", mrOk, true, {tool}},
      {std::string("EXE:") + UpdaterProgram, mrOk, false, {}},
      {"exe:../werkzeug", mrOk, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    started.clear();
    modal.clear();
    messages.clear();
    modalAnswer = c.answer;
    Click(c.link, "");
    EXPECT_EQ(started, c.started);
    EXPECT_EQ(modal, c.asked ? std::vector<QWidget*>{question} : std::vector<QWidget*>{});
    if (c.asked && !messages.empty()) EXPECT_NE(messages[0].find(tool), std::string::npos) << messages[0];
  }
  ProgramDir = saved;
}

// The browsers' document functions reach the main window's commands: a clicked function with
// a document's click rights, a page's own command with a page's rights, the position menu's
// export as a click; and a page laid out with its hits tells the hit bars.
TEST_F(LinkOpening, DocumentFunctionsAndHitCountsReachTheMainWindow) {
  Popup("YESNOMESSAGEBOX");
  V ran;
  for (const char* word : {"func_exit", "func_print", "func_tabselect", "func_export"})
    main->FActions.SetHandler(word, [&ran, word](QObject*) { ran.push_back(word); });
  struct Case {
    uint8_t kind;
    std::string text;
    bool byClick;
    int answer;
    V ran;
  };
  const Case cases[] = {
      {1, "func_print(PRT_PAGE)", true, 0, {"func_print"}}, {1, "func_exit()", true, 0, {}},
      {1, "func_exit()", true, mrOk, {"func_exit"}},        {0, "func_tabselect(x)", false, 0, {"func_tabselect"}},
      {0, "func_export()", true, 0, {"func_export"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ran.clear();
    modalAnswer = c.answer;
    browser->FireFunctionEvent(browser, nullptr, c.kind, c.text, {"TARGET=main"}, c.byClick);
    EXPECT_EQ(ran, c.ran);
  }
  // A clicked function that ran a command has the page laid out again (a posted relayout).
  QApplication::processEvents();

  auto* bar = new TFakeHitBar(main.get());
  main->FControls.Panes.FPageHitBars.emplace_back(bar);
  ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "zwei.xml?Wort"));
  ASSERT_TRUE(browser->WaitForLayout());
  ASSERT_FALSE(bar->positions.empty());
  EXPECT_EQ(bar->positions.back().first, browser->CountPageHits(browser->FDocument.get()));
  EXPECT_EQ(bar->positions.back().second, browser->FHitIndex);
}

// What the browser says of itself reaches the main window: the address under the pointer
// stands on the status bar, and a cleared browser runs the action of BROWSERCLEARJOB, guarded
// as every held action text is.
TEST_F(LinkOpening, StatusTextAndClearJobReachTheMainWindow) {
  auto* status = new QStatusBar(main.get());
  main->FControls.Panes.FStatusBar = status;
  for (const std::string text : {"zwei.xml target:main", ""}) {
    browser->OnStatusText(browser, text);
    EXPECT_EQ(status->currentMessage().toStdString(), text);
    EXPECT_EQ(browser->toolTip().toStdString(), text);
  }
  // A link's address as a book wrote it: the status bar has it whole, the hint shows its
  // letters, never its markup, and a long one only in part.
  const std::string markup[] = {
      "<b><font size=7 color=red>rot</font></b><img src='file:///tmp/bild.png'> target:main",
      "zwei.xml target:<h1>gross</h1>",
      "<h1>" + std::string(6000, 'x') + " target:main",
  };
  for (const std::string& text : markup) {
    SCOPED_TRACE(text.substr(0, 40));
    browser->OnStatusText(browser, text);
    EXPECT_EQ(status->currentMessage().toStdString(), text);
    const std::string hint = quilltest::ShownText(browser->toolTip()).toStdString();
    if (text.size() < 100)
      EXPECT_EQ(hint, text);
    else
      EXPECT_EQ(hint.substr(0, 100), text.substr(0, 100));
    EXPECT_LE(hint.size(), 1000u);
  }

  V ran;
  ASSERT_TRUE(main->FActions.SetHandler("func_show", [&](QObject* sender) {
    ran.push_back(sender == browser ? "browser" : "other");
    // Nothing the job runs starts another held action.
    main->FActions.RunAction(sender, "func_show");
  }));
  struct Case {
    std::string job;
    V ran;
  };
  for (const Case& c : {Case{"", {}}, Case{"func_show(TARGET:side)", {"browser"}}, Case{"unbekannt()", {}}}) {
    SCOPED_TRACE(c.job);
    Option("BROWSERCLEARJOB", c.job);
    ASSERT_TRUE(browser->Navigate("mainbook/mainbook", "zwei.xml"));
    ran.clear();
    browser->Clear();
    EXPECT_EQ(ran, c.ran);
    EXPECT_TRUE(browser->GetURL().empty());
  }
}

// A page opened from a search-results pane, or with a query, selects its entry in every
// pane; the pane's place decides the page buttons' conditions.
TEST_F(LinkOpening, SearchPanesSetFirstAndLast) {
  auto* pane = new quilltest::TFakeSearchPane;
  pane->setParent(main.get());
  main->FControls.Panes.FSearchPanes.emplace_back(pane);
  struct Case {
    QObject* sender;
    std::string link;
    bool first, last;
    V selected;
    V conditions;  // of First, Last, Search: those set
  };
  const Case cases[] = {
      {pane, "zwei.xml", true, false, {"mainbook/mainbook zwei.xml?"}, {"First", "Search"}},
      {nullptr, "drei.xml?wort", false, true, {"mainbook/mainbook drei.xml?wort"}, {"Last", "Search"}},
      {nullptr, "kurz.xml", true, true, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    pane->selected.clear();
    pane->first = c.first;
    pane->last = c.last;
    main->OpenLink(c.sender, "mainbook/mainbook", "", nullptr, c.link);
    EXPECT_EQ(pane->selected, c.selected);
    V conditions;
    for (const char* name : {"First", "Last", "Search"})
      if (browser->TestCondition(name)) conditions.push_back(name);
    EXPECT_EQ(conditions, c.conditions);
  }
}

// "#" and an id opens the document of that id with its terms and anchor, records it and
// keeps the contents pane in step; an unknown id does nothing.
TEST_F(LinkOpening, SiteIdLinksOpenTheirDocuments) {
  const int32_t zwei = publication.Site("zwei.xml");
  struct Case {
    std::string link;
    std::string url, shown, terms;
    std::string recorded;
  };
  const Case cases[] = {
      {"#zwei", "mainbook/mainbook/zwei.xml", "Zwei Wort", "", "mainbook/mainbook/zwei.xml"},
      {"#drei#unten", "mainbook/mainbook/drei.xml", "Drei", "", "mainbook/mainbook/drei.xml#unten"},
      {"#zwei?wort^zwei", "mainbook/mainbook/zwei.xml", "Zwei Wort", "wort^zwei", "mainbook/mainbook/zwei.xml"},
      {"#nichts", "mainbook/mainbook/zwei.xml", "Zwei Wort", "wort^zwei", "mainbook/mainbook/zwei.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    Click(c.link, "");
    EXPECT_EQ(browser->GetURL(), c.url);
    EXPECT_EQ(Shown(), c.shown);
    EXPECT_EQ(browser->GetSearchTerms(), c.terms);
    EXPECT_EQ(History().back(), c.recorded);
  }
  EXPECT_EQ(History().size(), 3u);
  ASSERT_FALSE(synced.empty());
  EXPECT_EQ(synced.back(), std::make_pair(std::string("mainbook/mainbook"), zwei));
  EXPECT_EQ(main->FCurrentSiteId, zwei);
  EXPECT_EQ(main->FCurrentTitle, "Zwei");
  // The history's caption of such a link is the title of its document.
  EXPECT_EQ(main->FHistory->HistoryEntryCaption("mainbook/mainbook/#drei?x"), "Drei");

  // An id of another book opens there; its caption comes from that book too.
  Click("#anhang", "");
  EXPECT_EQ(browser->GetURL(), "mainbook/extra/extra/anhang.xml");
  EXPECT_EQ(Shown(), "Anhang");
  EXPECT_EQ(main->FHistory->HistoryEntryCaption("mainbook/extra/extra/#zwei"), "Zwei");
  Click("#zwei", "");
  EXPECT_EQ(browser->GetURL(), "mainbook/mainbook/zwei.xml");
  EXPECT_EQ(main->FHistory->HistoryEntryCaption("mainbook/mainbook/#anhang"), "Anhang");

  // With KEEPSEARCHAFTERLINK "0" the terms go; an item shown in another form opens that.
  Option("KEEPSEARCHAFTERLINK", "0");
  Click("#seite?fussnoten", "");
  EXPECT_EQ(browser->GetSearchTerms(), "");
  Click("#bericht", "");
  EXPECT_EQ(handedOut, V{"bericht.doc"});
  EXPECT_EQ(History().back(), "mainbook/mainbook/bericht.doc");
}

// A site-id link for a popup window shows the document there, in the window's browser or,
// without one, in its pane; neither the page nor the history changes.
TEST_F(LinkOpening, SiteIdLinksOpenInPopupWindows) {
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
  QWidget* withBrowser = Popup("POPUPBROWSER");
  auto* popupBrowser = new TQLBrowser(withBrowser->findChild<TFakeSplitPane*>(), {books, &tools});
  main->FControls.FBrowserTargets.emplace_back("popupbrowser", popupBrowser);
  QWidget* bare = Popup("POPUPBARE");
  Click("#drei?drei", "popupbrowser");
  Click("#zwei", "popupbare");
  Click("#seite", "popupbare");
  EXPECT_EQ(modal, (std::vector<QWidget*>{withBrowser, bare, bare}));
  EXPECT_EQ(TextOf(popupBrowser->FDocument.get()), "Drei");
  EXPECT_EQ(popupBrowser->GetSearchTerms(), "drei");
  const std::vector<TQLBrowser*> shown = PopupBrowsers(bare);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(TextOf(shown[0]->FDocument.get()), "Seite mit Fussnoten");
  EXPECT_EQ(Shown(), "Zwei Wort");
  EXPECT_EQ(History(), V{"mainbook/mainbook/zwei.xml"});
}

TEST_F(LinkOpening, SiteIdLinksSetFirstAndLastFromTheMainViewAndThePanes) {
  auto* pane = new quilltest::TFakeSearchPane;
  pane->setParent(main.get());
  const std::string book = "mainbook/mainbook/";
  const auto entry = [&](const char* name) {
    std::string id = std::to_string(publication.Site(name));
    return book + std::string(12 - id.size(), '0') + id;
  };
  struct Case {
    V list;
    int32_t total;  // explicit total of the result, 0 for the list's size
    bool withPane, paneFirst, paneLast;
    V conditions;
  };
  const Case cases[] = {
      {{entry("zwei.xml") + "#a", entry("drei.xml")}, 0, false, false, false, {"First"}},
      {{entry("drei.xml"), entry("zwei.xml")}, 0, false, false, false, {"Last"}},
      {{entry("drei.xml"), entry("zwei.xml")}, 5, false, false, false, {}},
      {{entry("zwei.xml")}, 0, false, false, false, {"First", "Last"}},
      {{entry("zwei.xml") + "0"}, 0, false, false, false, {}},
      {{}, 0, true, false, true, {"Last"}},
      {{}, 0, true, true, false, {"First"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list.empty() ? "pane" : c.list.front());
    browser->FResultList = std::make_unique<TStringList>();
    for (const std::string& line : c.list) browser->FResultList->Add(line);
    browser->FResultCount = c.total;
    main->FControls.Panes.FSearchPanes.clear();
    if (c.withPane) main->FControls.Panes.FSearchPanes.emplace_back(pane);
    pane->first = c.paneFirst;
    pane->last = c.paneLast;
    pane->selected.clear();
    Click("#zwei", "");
    V conditions;
    for (const char* name : {"First", "Last"})
      if (browser->TestCondition(name)) conditions.push_back(name);
    EXPECT_EQ(conditions, c.conditions);
    if (c.withPane) {
      EXPECT_EQ(pane->selected, V{"mainbook/mainbook #" + std::to_string(publication.Site("zwei.xml"))});
    }
  }
}

// A page opened by its site id moves the main-view bar of its browser to its entry.
TEST_F(LinkOpening, SiteIdLinksMoveTheMainViewBarToTheirEntry) {
  auto* bar = new TQLMainviewButtons(main.get(), nullptr);
  bar->FTarget = "screen";
  main->FControls.Panes.FMainviewBars.emplace_back(bar);
  const auto entry = [&](const char* name) { return "mainbook/mainbook/" + std::to_string(publication.Site(name)); };
  browser->FResultList = std::make_unique<TStringList>();
  for (const std::string& line : {entry("drei.xml") + "#x", entry("zwei.xml") + "?a#b", entry("seite.xml")})
    browser->FResultList->Add(line);
  bar->SetCount(3);
  Click("#zwei", "");
  EXPECT_EQ(bar->Position(), 1);
  Click("#drei", "");
  EXPECT_EQ(bar->Position(), 0);
}

// The prior list goes to a file the reader chooses and comes back from one.
TEST_F(LinkOpening, PriorListIsSavedAndLoadedThroughTheFileDialogs) {
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "zwei.xml");
  main->OpenLink(nullptr, "mainbook/mainbook", "", nullptr, "drei.xml#x,y");
  main->FHistory->AddHistory("", "CALL:func_search(a,b)", "", -1, "");
  const std::string file = quilltest::TestFolder() + "liste";
  dialogAnswer = [&](const TFileDialogRequest&) { return file; };
  main->FActions.RunAction(main.get(), "func_saveprior()");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].Save);
  EXPECT_EQ(dialogs[0].Filter, "Quillarium7Q7 Historie Dateien (*.pri)|*.pri");
  EXPECT_EQ(dialogs[0].FilterIndex, 1);
  EXPECT_EQ(dialogs[0].FileName, "*.pri");
  EXPECT_FALSE(dialogs[0].Folder.empty());
  const std::string zwei = std::to_string(publication.Site("zwei.xml"));
  const std::string drei = std::to_string(publication.Site("drei.xml"));
  EXPECT_EQ(quilltest::ReadFile(file), zwei + ",mainbook/mainbook/zwei.xml\r\n" + drei +
                                           ",mainbook/mainbook/drei.xml#x,y\r\n-1,CALL:func_search(a,b)\r\n");

  main->FHistory->FPriorList.Clear();
  dialogAnswer = [](const TFileDialogRequest&) { return std::string(); };  // cancelled
  main->FActions.RunAction(main.get(), "func_loadprior()");
  EXPECT_EQ(main->FHistory->FPriorList.Count(), 0);
  dialogAnswer = [&](const TFileDialogRequest&) { return file; };
  main->FActions.RunAction(main.get(), "func_loadprior()");
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_FALSE(dialogs[2].Save);
  EXPECT_TRUE(dialogs[2].MustExist);
  const TStringList& prior = main->FHistory->FPriorList;
  ASSERT_EQ(prior.Count(), 3);
  EXPECT_EQ(prior[1], "mainbook/mainbook/drei.xml#x,y");
  EXPECT_EQ(prior.Objects(1), publication.Site("drei.xml"));
  EXPECT_EQ(prior[2], "CALL:func_search(a,b)");
  EXPECT_EQ(prior.Objects(2), -1);
}

TEST(FileDialogs, FiltersOfTheCommandsBecomeQtNameFilters) {
  struct Case {
    std::string filter, expected;
  };
  const Case cases[] = {
      {"Quillarium7Q7 Historie Dateien (*.pri)|*.pri", "Quillarium7Q7 Historie Dateien (*.pri)"},
      {"Text|*.txt;*.text|Alle (*.*)|*.*", "Text (*.txt *.text);;Alle (*.*)"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.expected) << c.filter;
}

// Qt's dialog offers the filter and folder it was asked for and gives the name as entered.
TEST(FileDialogs, QtDialogAnswersWithTheEnteredName) {
  QWidget owner;
  TFileDialogRequest request;
  request.Save = true;
  request.Filter = "Quillarium7Q7 Historie Dateien (*.pri)|*.pri";
  request.Folder = quilltest::SubFolder("dialog");
  request.FileName = "*.pri";
  QStringList filters;
  QString folder;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QFileDialog*>(widget)) dialog = found;
    }
    if (!dialog) return;
    filters = dialog->nameFilters();
    folder = dialog->directory().absolutePath();
    dialog->selectFile(QString::fromStdString(request.Folder + "verlauf"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const std::string chosen = RunQtFileDialog(&owner, request);
  EXPECT_EQ(filters, QStringList{"Quillarium7Q7 Historie Dateien (*.pri)"});
  EXPECT_EQ(folder.toStdString() + "/", request.Folder);
  EXPECT_EQ(chosen, request.Folder + "verlauf");
}

}  // namespace
