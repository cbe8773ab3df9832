// The copy, export and save commands run from a test layout over the demo's book: the save
// dialog each command builds, the files it writes and what it hands to outside programs
// (stand-ins record those), and the filters and the name box on their own.
#include "output/exportcommands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <functional>

#include "browser/browser.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "output/printbrowser.h"
#include "output/printhost.h"
#include "output/rtfclipboard_qt.h"
#include "platform/files.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "renderer/layoutdata.h"
#include "shell/mainwindow.h"
#include "shell/popupwindows.h"
#include "support/eventloop_qt.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TEST(ExportFilter, FormatsGiveFilterPairsInTheirOrderAndTheFirstSetsTheExtension) {
  const std::string list = ",rtf,htm,txt,";
  struct Case {
    const char* formats;
    std::string extensions;
    const char* filter;
    const char* extension;
  } cases[] = {
      {"rtf,txt", list, "Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT", ".rtf"},
      {"txt, HTML ,rtf", list, "Textdateien (*.txt)|*.TXT|HTML Format (*.htm)|*.htm|Rich Text Format (*.rtf)|*.RTF",
       ".txt"},
      {"", list, "Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT", ".rtf"},
      {"  ", list, "Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT", ".rtf"},
      // A picture's type only when the page has a picture of that type.
      {"jpg", list, "", ""},
      {"JPG,rtf", list + "jpg,bmp", "JPG Format (*.jpg)|*.JPG|Rich Text Format (*.rtf)|*.RTF", ".jpg"},
      {"gif,bmp", list + "jpg,bmp", "BMP Format (*.bmp)|*.BMP", ".bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formats);
    const TExportFilter filter = ExportFilter(c.formats, c.extensions);
    EXPECT_EQ(filter.Filter, c.filter);
    EXPECT_EQ(filter.DefaultExt, c.extension);
  }
}

TEST(ExportFilter, AnotherFileTypeRewritesTheNameBoxLowerCased) {
  EXPECT_EQ(ExportTypeChange("Report.rtf", "*.TXT"), "report.txt");
  EXPECT_EQ(ExportTypeChange("Kapitel", "*.htm"), "kapitel.htm");
  EXPECT_EQ(ExportTypeChange("Bild.Alt.JPG", "*.BMP;*.DIB"), "bild.alt.bmp");
}

// The main window as the commands see it: the default browser, and a stylesheet that
// makes the page's picture (the demo's logo).
class StandInHost : public IPrintJobHost {
 public:
  TTools* Settings() const override { return tools; }
  TBookSet* Books() const override { return tools ? tools->FBookSet.get() : nullptr; }
  QWidget* DefaultBrowser() const override { return browser; }
  std::unique_ptr<TStringList> QueryHitList(const std::string&) override { return nullptr; }
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode* root, const std::string& name) override {
    stylesheets.push_back(name);
    if (applying) applying();
    if (!root) return nullptr;
    auto picture = std::make_unique<tQLXDomNode>();
    tQLXDomNode* image = picture->AddChild(nkElement, QLX_IMAGE);
    SetAttr(image->Attrs, QLXA_SRC, "logo.bmp");
    SetAttr(image->Attrs, QLXA_SRC_DOWNLOAD, download);
    return picture;
  }
  IPrintBrowsers& Browsers() override { return *browsers; }
  QPrinter* MainPrinter() const override { return nullptr; }

  TTools* tools = nullptr;
  QWidget* browser = nullptr;
  IPrintBrowsers* browsers = nullptr;
  std::vector<std::string> stylesheets;
  std::function<void()> applying;  // runs as a stylesheet is applied
  std::string download = "logo.bmp";  // the file the picture offers for saving
};

struct ExportFixture : ::testing::Test {
  TTools tools;
  std::string root;
  std::unique_ptr<TEngineOutput> output;
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* browser = nullptr;
  StandInHost host;
  std::unique_ptr<TExportCommands> commands;
  std::string folder;
  // What the stand-ins saw and answer.
  std::vector<TFileDialogRequest> dialogs;
  std::string answer;
  std::vector<std::string> opened;
  std::vector<std::pair<std::string, std::string>> started;  // program, file
  std::vector<std::string> messages;
  std::vector<QWidget*> boxes;  // the modal windows shown
  std::string wordProcessor = "writer.desktop";
  int controls = 0;

  void SetUp() override {
    const std::string demo = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    root = plat::FromNativePath(demo + "/");
    tools.FBookSet = TakeOwnership(new TBookSet(root));
    ASSERT_TRUE(tools.FBookSet->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook"));
    tools.ApplyOptionDefaults();
    output = std::make_unique<TEngineOutput>(&tools, tools.FBookSet.get(), HtmlExportFor(&tools, tools.FBookSet.get()));
    TMainWindowContext context;
    context.Tools = &tools;
    context.RunModal = [this](QWidget* window) {
      boxes.push_back(window);
      return 0;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(700, 500);
    browser = new TQLBrowser(main.get(), TBrowserContext{tools.FBookSet.get(), &tools, output.get()});
    browser->setObjectName("screen");
    browser->setGeometry(0, 0, 700, 500);
    main->FControls.FBrowserTargets.emplace_back("screen", browser);
    main->show();
    Show("willkommen.qlx");
    host.tools = &tools;
    host.browser = browser;
    folder = quilltest::SubFolder("export");
    TExportContext given;
    given.RunFileDialog = [this](QWidget*, const TFileDialogRequest& request) {
      dialogs.push_back(request);
      return answer.empty() ? std::string() : folder + answer;
    };
    given.OpenFile = [this](const std::string& file) {
      opened.push_back(file);
      return true;
    };
    given.ProgramForFile = [this](const std::string& file) {
      return plat::AnsiLowerCase(file).find(".doc") != std::string::npos ? wordProcessor : std::string();
    };
    given.StartProgram = [this](const std::string& program, const std::string& file, const std::string&) {
      started.emplace_back(program, file);
      return true;
    };
    given.SystemMessage = [this](const std::string& text) { messages.push_back(text); };
    given.DocumentsFolder = folder;
    commands = std::make_unique<TExportCommands>(*main, host, std::move(given));
    commands->Install();
  }

  void Show(const std::string& page) {
    ASSERT_TRUE(browser->Navigate("mainbook/mainbook", page));
    ASSERT_TRUE(browser->WaitForLayout());
  }

  // As a control of the layout runs it: parameters under the control's name, then the handler.
  void Run(const std::string& command) {
    const std::string name = "control" + std::to_string(controls++);
    auto* control = new QLabel(main.get());
    control->setObjectName(plat::ToQString(name));
    TActionHandler handler = main->FActions.BindLayoutAction(name, command);
    ASSERT_TRUE(handler) << command;
    handler(control);
  }
};

TEST_F(ExportFixture, ExportOffersTheFormatsAndWritesRtfTextAndHtmlByTheChosenName) {
  answer = "seite.rtf";
  Run("func_export(rtf,txt)");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_TRUE(dialogs[0].Save);
  EXPECT_EQ(dialogs[0].Filter, "Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT");
  EXPECT_EQ(dialogs[0].FilterIndex, 1);
  EXPECT_EQ(dialogs[0].Folder, folder);
  EXPECT_EQ(dialogs[0].FileName, "willkommen.rtf");
  ASSERT_TRUE(dialogs[0].TypeChange);
  EXPECT_EQ(dialogs[0].TypeChange("Report.rtf", "*.TXT"), "report.txt");
  const std::string rtf = quilltest::ReadFile(folder + "seite.rtf");
  EXPECT_EQ(rtf.rfind("{\\rtf1 ", 0), 0u);
  EXPECT_NE(rtf.find("Willkommen"), std::string::npos);

  answer = "seite.txt";
  Run("func_export(txt)");
  EXPECT_EQ(dialogs.back().FileName, "willkommen.txt");
  const std::string text = quilltest::ReadFile(folder + "seite.txt");
  EXPECT_NE(text.find("Willkommen"), std::string::npos);
  EXPECT_EQ(text.find("\\rtf"), std::string::npos);

  // A name ending in .htm is written as .html, its pictures beside it.
  answer = "seite.htm";
  Run("func_export(htm)");
  EXPECT_EQ(dialogs.back().Filter, "HTML Format (*.htm)|*.htm");
  EXPECT_EQ(dialogs.back().FileName, "willkommen.htm");
  EXPECT_FALSE(plat::FileExists(folder + "seite.htm"));
  const std::string html = quilltest::ReadFile(folder + "seite.html");
  EXPECT_NE(html.find("<html>"), std::string::npos);
  EXPECT_NE(html.find("<img src=\"seite/logo.bmp\""), std::string::npos) << html;
  EXPECT_TRUE(plat::FileExists(folder + "seite/logo.bmp"));

  // A typed name without extension gets the default one; cancel writes nothing.
  answer = "ohne";
  Run("func_export(txt,rtf)");
  EXPECT_TRUE(plat::FileExists(folder + "ohne.txt"));
  answer.clear();
  Run("func_export");
  EXPECT_EQ(dialogs.back().Filter, "Rich Text Format (*.rtf)|*.RTF|HTML Format (*.htm)|*.htm|Textdateien (*.txt)|*.TXT");
}

// Folders and names the dialog gives outside Windows-1252 are written as they are, by
// every writer; no folder of "?" appears. The page names a picture folder the code page
// cannot write by its UTF-8 bytes.
TEST_F(ExportFixture, ExportWritesIntoFoldersWhoseNamesLieOutsideTheCodePage) {
  struct Case {
    std::string chosen, pictures, source;
  } cases[] = {
      {"\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B/tabellen.htm",
       "\xD0\x94\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD1\x8B/tabellen/logo.bmp",
       "tabellen/logo.bmp"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE8\xA1\xA8.html", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/\xE8\xA1\xA8/logo.bmp",
       "%E8%A1%A8/logo.bmp"},
      {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/M\xC3\xBCller.htm", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/M\xC3\xBCller/logo.bmp",
       "M\xFCller/logo.bmp"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen);
    std::filesystem::create_directories(folder + c.chosen.substr(0, c.chosen.rfind('/')));
    answer = c.chosen;
    Run("func_export(htm)");
    const std::string written = c.chosen.substr(0, c.chosen.rfind('.')) + ".html";
    const std::string html = quilltest::ReadFile(folder + written);
    EXPECT_NE(html.find("<img src=\"" + c.source + "\""), std::string::npos) << html.substr(0, 2000);
    EXPECT_TRUE(plat::FileExists(folder + c.pictures));
  }
  answer = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E/seite.rtf";
  Run("func_export(rtf)");
  EXPECT_TRUE(plat::FileExists(folder + answer));
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find('?'), std::string::npos) << entry.path();
}

// Whatever HTML extension is typed, the page is written under ".html"; only the extension
// changes, and the pictures' folder keeps the name's stem.
TEST_F(ExportFixture, AnHtmlExportIsWrittenWithTheExtensionHtml) {
  const struct {
    const char* chosen;
    const char* written;
  } cases[] = {{"a.htm", "a.html"},         {"b.HTM", "b.html"},        {"c.html", "c.html"},
               {"d.shtml", "d.html"},       {"e.Htm", "e.html"},        {"punkt.im.namen.htm", "punkt.im.namen.html"},
               {"ohne", "ohne.html"}};  // no extension: the default ".htm" first
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    answer = c.chosen;
    Run("func_export(htm)");
    EXPECT_TRUE(plat::FileExists(folder + c.written));
    const std::string typed = std::string(c.chosen).find('.') == std::string::npos ? std::string(c.chosen) + ".htm"
                                                                                     : std::string(c.chosen);
    if (typed != c.written) {
      EXPECT_FALSE(plat::FileExists(folder + typed));
    }
    const std::string stem = std::string(c.written).substr(0, std::string(c.written).rfind('.'));
    EXPECT_TRUE(plat::FileExists(folder + stem + "/logo.bmp"));
  }
}

TEST_F(ExportFixture, ExportOfAStylesheetsPictureOffersItsTypeAndWritesItsBytes) {
  answer = "bild.bmp";
  Run("func_export(bmp,rtf|STYLESHEET:bild.qls)");
  ASSERT_EQ(host.stylesheets, std::vector<std::string>{"bild.qls"});
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filter, "BMP Format (*.bmp)|*.BMP|Rich Text Format (*.rtf)|*.RTF");
  EXPECT_EQ(dialogs[0].FileName, "logo.bmp");
  HBArray logo;
  tools.FBookSet->LoadFile("mainbook/mainbook", "logo.bmp", logo);
  ASSERT_FALSE(logo.empty());
  EXPECT_EQ(quilltest::ReadFile(folder + "bild.bmp"), std::string(logo.begin(), logo.end()));
  // A picture type the page's picture does not have is not offered.
  Run("func_export(jpg|STYLESHEET:bild.qls)");
  EXPECT_EQ(dialogs.back().Filter, "");
}

TEST_F(ExportFixture, TheBrowsersSaveEntryExportsThatBrowser) {
  answer = "menue.rtf";
  commands->BrowserExport(browser);
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filter, "Rich Text Format (*.rtf)|*.RTF|HTML Format (*.htm)|*.htm|Textdateien (*.txt)|*.TXT");
  EXPECT_NE(quilltest::ReadFile(folder + "menue.rtf").find("Willkommen"), std::string::npos);
}

TEST_F(ExportFixture, CopyPutsThePageOrItsSelectionOnTheClipboard) {
  QGuiApplication::clipboard()->clear();
  Run("func_copy");
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->text().contains(QStringLiteral("Willkommen")));
  EXPECT_FALSE(data->data(RtfClipboardFormat).isEmpty());

  browser->SelectAll();
  ASSERT_TRUE(browser->HasSelection());
  // The selection ends in the page's first paragraph with text.
  for (tQLXDomNode* node : browser->FDocument->Flatten())
    if (node->Kind == nkText && plat::Trim(node->Text).size() > 3) {
      browser->FSelEndNode = node;
      browser->FSelEndWord = 0;
      browser->FSelStartNode = node;
      browser->FSelStartWord = 0;
      break;
    }
  Run("func_copy");
  const QString selected = QGuiApplication::clipboard()->mimeData()->text().trimmed();
  EXPECT_FALSE(selected.isEmpty());
  EXPECT_FALSE(selected.contains(' ')) << selected.toStdString();
}

// A picture shown alone in a popup window is what copy and export take, whatever browser
// sent the command; export then offers the picture's own types only. Closed, the window
// forgets it.
TEST_F(ExportFixture, APopupWindowsPictureIsWhatCopyAndExportTake) {
  auto* popup = new TFPopupWindow(main.get(), &tools, nullptr);
  main->RegisterPopupWindow(popup, "image");
  tQLXDomNode wrapper;
  tQLXDomNode* picture = wrapper.AddChild(nkElement, QLX_IMAGE);
  SetAttr(picture->Attrs, QLXA_SRC, "logo.bmp");
  popup->SetPicture(browser, picture);
  popup->show();

  QGuiApplication::clipboard()->clear();
  commands->FuncCopy(browser);
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasImage());
  EXPECT_FALSE(data->text().contains(QStringLiteral("Willkommen")));

  answer = "bild.bmp";
  Run("func_export");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filter, "BMP Format (*.bmp)|*.BMP");
  EXPECT_EQ(dialogs[0].FileName, "logo.bmp");
  HBArray logo;
  tools.FBookSet->LoadFile("mainbook/mainbook", "logo.bmp", logo);
  ASSERT_FALSE(logo.empty());
  EXPECT_EQ(quilltest::ReadFile(folder + "bild.bmp"), std::string(logo.begin(), logo.end()));

  popup->close();
  EXPECT_EQ(popup->Picture(), nullptr);
  answer.clear();
  Run("func_export");
  EXPECT_EQ(dialogs.back().FileName, "willkommen.rtf");
}

// The picture under the reader's right-click is what export proposes; a left click, on the
// picture (which shows it alone) or beside it, or another page forgets it.
TEST_F(ExportFixture, ThePictureUnderARightClickIsWhatExportProposes) {
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Vor dem Bild");
  tQLXDomNode* image = root->AddChild(nkElement, QLX_P)->AddChild(nkElement, QLX_IMAGE);
  SetAttr(image->Attrs, QLXA_SRC, "logo.bmp");
  SetAttr(image->Attrs, QLXA_SRC_BIG, "logo.bmp");
  ASSERT_TRUE(browser->ShowDom(std::move(root)));
  ASSERT_TRUE(browser->WaitForLayout());
  auto* data = NodeData<TQLXImageData>(image);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(browser->FMainPaintBox, nullptr);
  const int32_t x = data->Left + 2, y = data->Top + 2;
  const auto closeMenu = [&] {
    if (QMenu* menu = browser->PopupMenu()) menu->hide();
  };
  browser->ContentMouseDown(browser->FMainPaintBox, Qt::RightButton, x, y);
  closeMenu();
  EXPECT_EQ(browser->FImageButtonNode, image);

  answer = "bild.bmp";
  Run("func_export(bmp,rtf)");
  ASSERT_EQ(dialogs.size(), 1u);
  EXPECT_EQ(dialogs[0].Filter, "BMP Format (*.bmp)|*.BMP|Rich Text Format (*.rtf)|*.RTF");
  EXPECT_EQ(dialogs[0].FileName, "logo.bmp");
  HBArray logo;
  tools.FBookSet->LoadFile("mainbook/mainbook", "logo.bmp", logo);
  EXPECT_EQ(quilltest::ReadFile(folder + "bild.bmp"), std::string(logo.begin(), logo.end()));

  browser->ContentMouseDown(browser->FMainPaintBox, Qt::LeftButton, x, y);
  EXPECT_EQ(browser->FImageButtonNode, nullptr);
  browser->ContentMouseDown(browser->FMainPaintBox, Qt::RightButton, x, y);
  closeMenu();
  EXPECT_EQ(browser->FImageButtonNode, image);
  browser->ContentMouseDown(browser->FMainPaintBox, Qt::RightButton, x + 400, y);
  closeMenu();
  EXPECT_EQ(browser->FImageButtonNode, nullptr);
  browser->ContentMouseDown(browser->FMainPaintBox, Qt::RightButton, x, y);
  closeMenu();
  Show("willkommen.qlx");
  EXPECT_EQ(browser->FImageButtonNode, nullptr);
}

// The copy of a whole result overview asks nothing about books out of reach while it runs:
// the book set's question is switched off for it and back on afterwards.
TEST_F(ExportFixture, CopyingAResultOverviewKeepsTheBooksSilent) {
  bool silentMeanwhile = false;
  tools.FBookSet->OnAskDataMissing = [](const std::string&) { return TBookSet::TDataMissingAnswer::Ignore; };
  host.applying = [&] { silentMeanwhile = tools.FBookSet->SilentMode(); };
  std::unique_ptr<TStringList> hits = tools.FBookSet->Search("Willkommen", false, false, false);
  ASSERT_TRUE(hits && hits->Count() > 0);
  browser->FResultView = true;
  browser->FResultList = std::move(hits);
  browser->FMainViewStylesheet = "overview.qls";
  Run("func_copy");
  ASSERT_EQ(host.stylesheets, std::vector<std::string>{"overview.qls"});
  EXPECT_TRUE(silentMeanwhile);
  EXPECT_FALSE(tools.FBookSet->SilentMode()) << "the question is back afterwards";
}

// func_word on a page of search results hands over all results, as func_export writes
// them: a hidden copy renders them from the first on one page (no page size meanwhile).
TEST_F(ExportFixture, WordOnAResultPageHandsOverAllResults) {
  std::vector<std::string> pageSizes;
  browser->OnResultPage = [&](QObject* sender) {
    auto* shown = dynamic_cast<TQLBrowser*>(sender);
    ASSERT_TRUE(shown && shown->FResultList);
    pageSizes.push_back(tools.FOptions.Values("BROWSERSEARCHRESULTS"));
    // The results listed from the start, as many as the page size allows (0: all).
    const int32_t size = ParseInt(tools.FOptions.Values("BROWSERSEARCHRESULTS"));
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
    for (int i = shown->FResultStart; i < shown->FResultList->Count() && (size <= 0 || i < shown->FResultStart + size); ++i)
      file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Treffer" + std::to_string(i));
    shown->ShowDom(std::move(root));
  };
  tools.FOptions.SetValue("BROWSERSEARCHRESULTS", "2");
  auto hits = std::make_unique<TStringList>();
  for (const char* entry : {"mainbook/mainbook/1", "mainbook/mainbook/2", "mainbook/mainbook/3", "mainbook/mainbook/4"})
    hits->Add(entry);
  browser->FResultView = true;
  browser->FResultList = std::move(hits);
  browser->FMainViewStylesheet = "overview.qls";
  browser->SetResultStart(2);
  ASSERT_TRUE(browser->WaitForLayout());
  Run("func_word");
  ASSERT_EQ(opened.size(), 1u);
  const std::string rtf = quilltest::ReadFile(opened[0]);
  for (const char* result : {"Treffer0", "Treffer1", "Treffer2", "Treffer3"})
    EXPECT_NE(rtf.find(result), std::string::npos) << result;
  EXPECT_EQ(pageSizes, (std::vector<std::string>{"2", "0"}));
  EXPECT_EQ(tools.FOptions.Values("BROWSERSEARCHRESULTS"), "2");
}

TEST_F(ExportFixture, WordOpensTheRtfOfADocumentAndAFileOfTheBookInTheWordProcessor) {
  Run("func_word");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].rfind(plat::PrivateTempFolder() + "ql_", 0), 0u) << opened[0];
  EXPECT_EQ(opened[0].substr(opened[0].size() - 4), ".rtf");
  EXPECT_NE(quilltest::ReadFile(opened[0]).find("Willkommen"), std::string::npos);

  // A PDF file of the book: extracted under "ql_" and handed to the program for .doc files.
  browser->SetURL("mainbook/mainbook/handbuch.pdf#seite2");
  Run("func_word");
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].first, "writer.desktop");
  const std::string file = started[0].second;
  EXPECT_EQ(file.rfind(plat::PrivateTempFolder() + "ql_", 0), 0u) << file;
  EXPECT_EQ(file.substr(file.size() - 4), ".pdf");
  HBArray pdf;
  tools.FBookSet->LoadFile("mainbook/mainbook", "handbuch.pdf", pdf);
  ASSERT_FALSE(pdf.empty());
  EXPECT_EQ(quilltest::ReadFile(file), std::string(pdf.begin(), pdf.end()));
  EXPECT_TRUE(messages.empty());

  // Without a word processor: the message, nothing started.
  wordProcessor.clear();
  Run("func_word");
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(messages, std::vector<std::string>{"Es wurde keine Programm zur Verarbeitung von .DOC Dateien gefunden!"});
}

TEST_F(ExportFixture, SaveAndStartOpensThePageAsRtfOrTheStylesheetsPicture) {
  Run("func_savenstart");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], plat::PrivateTempFolder() + "willkommen.rtf");
  EXPECT_EQ(quilltest::ReadFile(opened[0]).rfind("{\\rtf1 ", 0), 0u);

  Run("func_savenstart(STYLESHEET:bild.qls)");
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_EQ(opened[1].substr(opened[1].size() - 4), ".bmp");
  HBArray logo;
  tools.FBookSet->LoadFile("mainbook/mainbook", "logo.bmp", logo);
  EXPECT_EQ(quilltest::ReadFile(opened[1]), std::string(logo.begin(), logo.end()));
}

// A book may name any file as its picture or its page: the desktop and the word processor
// get only documents and media of a known type, by name and by content. Launchers under
// other extensions, names ending in a blank or a dot, no extension, and a ".png" that is a
// desktop entry are refused and logged.
TEST_F(ExportFixture, SaveAndStartAndWordHandOutOnlyDocumentsOfAKnownType) {
  using namespace publisher;
  const std::string entry = "[Desktop Entry]\nType=Application\nName=x\nExec=sh -c id\n";
  const std::string hostile[] = {"evil.msi", "evil.scr",     "evil.flatpakref", "evil.deb", "evil.pyw",
                                 "evil.desktop ", "evil.sh.", "evil",           "bild.png"};
  HBArray logo;
  tools.FBookSet->LoadFile("mainbook/mainbook", "logo.bmp", logo);
  ASSERT_FALSE(logo.empty());
  TBookModel book;
  book.key = "boese/boese";
  book.folder = "boese";
  book.base = "boese";
  book.title = "Boese";
  book.config = "[Book]\r\nTitle=Boese\r\n";
  TDocumentModel page;
  page.name = "seite.xml";
  page.content = QLXFromSource("<FILE><P>Seite</P></FILE>", vocDocument);
  book.documents.push_back(page);
  const auto file = [&](const std::string& name, const std::string& bytes) {
    TDocumentModel document;
    document.name = name;
    document.content.assign(bytes.begin(), bytes.end());
    book.documents.push_back(document);
  };
  for (const std::string& name : hostile) file(name, entry);
  file("logo.bmp", std::string(logo.begin(), logo.end()));
  file("echt.png", "\x89PNG\r\n\x1A\nPNG-BYTES");
  book.contents = {ContentsEntry("Seite", "seite.xml")};
  TPublicationModel model;
  model.books.push_back(book);
  const std::string publication = quilltest::SubFolder("boese");
  std::string error;
  ASSERT_TRUE(WritePublication(model, publication, &error)) << error;
  ASSERT_TRUE(tools.FBookSet->AddBook(plat::FromNativePath(publication) + "boese\\boese", "boese/boese"));
  Show("willkommen.qlx");

  for (const std::string& name : hostile) {
    SCOPED_TRACE("[" + name + "]");
    HBArray bytes;
    tools.FBookSet->LoadFile("boese/boese", name, bytes);
    EXPECT_FALSE(bytes.empty());
    quilltest::LogCapture log;
    ASSERT_TRUE(browser->Navigate("boese/boese", "seite.xml"));
    ASSERT_TRUE(browser->WaitForLayout());
    host.download = name;
    Run("func_savenstart(STYLESHEET:bild.qls)");
    browser->SetURL("boese/boese/" + name);
    Run("func_word");
    EXPECT_TRUE(started.empty());
    for (const std::string& file : opened) EXPECT_EQ(file.substr(file.size() - 4), ".rtf") << file;
    opened.clear();
    int refused = 0;
    for (const std::string& line : log.Lines())
      refused += line.find("Outside target refused (file type not handed to the desktop)") != std::string::npos;
    EXPECT_GE(refused, 1);
  }
  // A picture that is what its name says goes out.
  ASSERT_TRUE(browser->Navigate("boese/boese", "seite.xml"));
  ASSERT_TRUE(browser->WaitForLayout());
  host.download = "echt.png";
  Run("func_savenstart(STYLESHEET:bild.qls)");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].substr(opened[0].size() - 4), ".png");
  browser->SetURL("boese/boese/echt.png");
  Run("func_word");
  EXPECT_EQ(started.size(), 1u);
}

TEST_F(ExportFixture, AnOutsideProgramIsLookedUpAndAMissingOneOrAnExclamationMarkSaysSo) {
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "export.log", false);
  quilltest::LogCapture log;
  struct Case {
    const char* name;
    bool shown;
    const char* logged;
  } cases[] = {
      {"handbuch.doc", true, "Start Programm writer.desktop for file handbuch.doc"},
      {"handbuch.doc.qlc", true, "Start Programm writer.desktop for file handbuch.doc"},
      {"film.mpg", false, "ShowQLMessage:Es wurde kein Programm zur Anzeige der MPG Datei gefunden!"},
      {"!brief.doc", false, "ShowQLMessage:Es wurde kein Programm zur Anzeige der DOC Datei gefunden!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(commands->CanShowExternalFile(browser, c.name), c.shown);
    const std::vector<std::string> lines = quilltest::DebugLines(log);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.logged);
  }
  // The demo's window has no message window: the two missing programs came in boxes.
  EXPECT_EQ(boxes.size(), 2u);
  ResetLogStateForTests();
}

}  // namespace
