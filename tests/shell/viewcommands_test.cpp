// The view commands of the main window offscreen: a side pane collapsed and restored with
// its state controls, font sizes of browsers, panes and options, the pictures' zoom, reading
// aloud (a stand-in control and the system's engine), the help link and the stylesheet
// names the transform accepts.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <filesystem>
#include <fstream>

#include "browser/browser.h"
#include "core/globals.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_qt.h"
#include "publisher/qlxsource.h"
#include "shell/mainwindow.h"
#include "shell/speechcontrol.h"
#include "support/log_capture.h"
#include "ui/controlbase.h"
#include "layout/layoutpanes.h"

namespace {

using plat::FromQString;

// Plain text of a page: its text nodes joined.
void CollectText(const tQLXDomNode* node, std::string& text) {
  if (node->Kind == nkText) text += node->Text;
  for (const auto& child : node->Children) CollectText(child.get(), text);
}

class TTextOutput : public TBrowserOutput {
 public:
  int32_t PrintDocument(TQLBrowserLayout&, tQLXDomNode*, QPrinter*, TPrintPreview*,
                        const TBrowserPrintOptions&) override {
    return 0;
  }
  void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) override {
    if (request.Root) CollectText(request.Root, plain);
    rtf = "{\\rtf1 " + plain + "}";
  }
  void SetClipboardText(const std::string&, const std::string&) override {}
  void ExportHtml(const TBrowserExportRequest&, const std::string&) override {}
  bool PrintPdf(const HBArray&, QPrinter*) override { return false; }
  bool PrintPicture(const TQLBitmap*, QPrinter*, TPrintPreview*) override { return true; }
  void SetClipboardPicture(const TQLBitmap&) override {}
};

// A speech control that records what it was told and stops when the test says so.
class TRecordingSpeech : public TSpeechControl {
 public:
  TRecordingSpeech(QWidget* owner, std::vector<std::string>& log) : TSpeechControl(owner, false), log_(log) {}
  void SetRate(int value) override { log_.push_back("rate " + std::to_string(value)); }
  void Speak() override { log_.push_back("speak " + FromQString(Text())); }
  void Stop() override { log_.push_back("stop"); }
  // Speaking ended by itself.
  void Finish() { ReportStopped(); }

 private:
  std::vector<std::string>& log_;
};

// A tree pane of the layout: it takes the font func_fontzoom gives.
class TFontPane : public QWidget, public ILayoutTreePane {
 public:
  explicit TFontPane(QWidget* parent) : QWidget(parent) {}
  void ApplyLayoutSettings(const TLayoutTreeSettings&) override {}
  bool SetTreeFont(const TCanvasFont& font) override {
    fonts.push_back(font);
    return true;
  }
  std::vector<TCanvasFont> fonts;
};

struct ViewFixture : ::testing::Test {
  TTools tools;
  TTextOutput output;
  std::vector<std::string> speech;
  std::vector<QPointer<TRecordingSpeech>> controls;
  std::vector<std::string> opened;  // links the help command opened
  std::unique_ptr<TFQLV1Main> main;
  TQLBrowser* screen = nullptr;
  TQLBrowser* other = nullptr;

  void SetUp() override {
    tools.ApplyOptionDefaults();
    TMainWindowContext context;
    context.Tools = &tools;
    context.MakeSpeechControl = [this](QWidget* owner) {
      auto* control = new TRecordingSpeech(owner, speech);
      controls.emplace_back(control);
      return control;
    };
    main = std::make_unique<TFQLV1Main>(std::move(context));
    main->CreateMainForm();
    main->resize(800, 600);
    for (TQLBrowser** browser : {&screen, &other}) {
      *browser = new TQLBrowser(main.get(), TBrowserContext{nullptr, &tools, &output});
      main->FControls.FBrowserTargets.emplace_back(*browser == screen ? "screen" : "other", *browser);
    }
    screen->setObjectName("screen");
    other->setObjectName("other");
  }
  void TearDown() override { main.reset(); }

  void Run(const std::string& command, QObject* sender = nullptr) {
    if (!sender) {
      sender = new QLineEdit(main.get());
      sender->setObjectName(plat::ToQString("control" + std::to_string(count++)));
    }
    if (TActionHandler handler = main->FActions.BindLayoutAction(FromQString(sender->objectName()), command))
      handler(sender);
  }
  static void ShowPage(TQLBrowser* browser, const char* text) {
    auto root = std::make_unique<tQLXDomNode>();
    root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, text);
    browser->ShowDom(std::move(root));
  }
  QAction* StateControl(const char* name) {
    auto* action = new QAction(main.get());
    action->setObjectName(name);
    main->FControls.FStateControls.emplace_back(action);
    return action;
  }
  int count = 0;
};

// A left pane of width 200 collapses to 0 and comes back at its old place; its state
// controls follow. A top pane keeps its height while another is collapsed (one saved size),
// and a given state of 0 with nothing collapsed only shows the ON controls.
TEST_F(ViewFixture, SplitZoomCollapsesAndRestoresOnePane) {
  auto* side = new QWidget(main.get());
  side->setObjectName("side");
  SetAlign(side, TAlign::alLeft);
  side->resize(200, 100);
  auto* top = new QWidget(main.get());
  top->setObjectName("top");
  SetAlign(top, TAlign::alTop);
  top->resize(100, 60);
  QAction* on = StateControl("HASSPLITsideON");
  QAction* off = StateControl("HASSPLITsideOFF");
  const QRect before = side->geometry();
  ASSERT_EQ(before.width(), 200);

  Run("func_splitzoom(NAME:side)");
  EXPECT_EQ(side->width(), 0);
  EXPECT_TRUE(main->FSplitZoomed);
  EXPECT_FALSE(on->isVisible());
  EXPECT_TRUE(off->isVisible());
  EXPECT_TRUE(main->updatesEnabled());

  // One saved size for the window: the top pane is not collapsed meanwhile.
  Run("func_splitzoom(NAME:top^1)");
  EXPECT_EQ(top->height(), 60);

  Run("func_splitzoom(NAME:side)");
  EXPECT_EQ(side->geometry(), before);
  EXPECT_FALSE(main->FSplitZoomed);
  EXPECT_TRUE(on->isVisible());
  EXPECT_FALSE(off->isVisible());

  // State 0 with nothing collapsed: nothing changes, the ON controls show.
  on->setVisible(false);
  Run("func_splitzoom(NAME:side^0)");
  EXPECT_EQ(side->geometry(), before);
  EXPECT_TRUE(on->isVisible());

  // The top pane by its height, restored at its old top.
  Run("func_splitzoom(NAME:top)");
  EXPECT_EQ(top->height(), 0);
  Run("func_splitzoom(NAME:top^ 0 )");
  EXPECT_EQ(top->height(), 60);

  // After a layout switch the flag may stand without a collapsed pane: cleared, no collapse.
  main->FSplitZoomed = true;
  Run("func_splitzoom(NAME:side)");
  EXPECT_FALSE(main->FSplitZoomed);
  EXPECT_EQ(side->width(), 200);

  // An unknown reference changes nothing but runs the CALL.
  Run("func_splitzoom(NAME:nothing|CALL:func_splitzoom(NAME:side))");
  EXPECT_EQ(side->width(), 0);
}

TEST(FontZoom, NewSizeIsClampedWithTheMaximumWinning) {
  struct Case {
    int32_t size, step, min, max, expected;
  };
  const Case cases[] = {
      {16, 1, 8, 16, 16}, {9, 1, 8, 16, 10}, {8, -1, 8, 16, 8}, {12, -1, 8, 16, 11},
      {-9, 1, 8, 16, 10},  // the size counts without its sign
      {5, 1, 8, 4, 4},     // min above max: max wins
      {10, 1, 0, 0, 0},    // a max of 0 gives 0
      {0, 1, 8, 16, 8},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FontZoomSize(c.size, c.step, c.min, c.max), c.expected)
        << c.size << " " << c.step << " " << c.min << " " << c.max;
}

// Browsers, tree panes and options get their new sizes; program options stay; three zeros
// change nothing; the numbers are evaluated first.
TEST_F(ViewFixture, FontZoomChangesBrowsersPanesAndOptions) {
  ShowPage(screen, "Text");
  screen->FFont.Size = 9;
  other->FFont.Size = 16;
  auto* pane = new TFontPane(main.get());
  pane->setObjectName("toc");
  QFont font("Liberation Sans");
  font.setPointSize(9);
  pane->setFont(font);
  tools.FOptions.SetValue("PRINTFONTSIZE", "");
  tools.FOptions.SetValue(Opt::STARTPROGRAMONEXIT, "/bin/true");

  Run("func_fontzoom(1,8,16^NAME:screen^NAME:other^NAME:toc^OPTION:PRINTFONTSIZE^OPTION:STARTPROGRAMONEXIT^NAME:none)");
  EXPECT_EQ(screen->FFont.Size, 10);
  EXPECT_EQ(other->FFont.Size, 16);
  ASSERT_EQ(pane->fonts.size(), 1u);
  EXPECT_EQ(pane->fonts[0].Size, 10);
  EXPECT_EQ(pane->fonts[0].Name, "Liberation Sans");
  EXPECT_EQ(pane->font().pointSize(), 10);
  EXPECT_EQ(tools.FOptions.Values("PRINTFONTSIZE"), "8");
  EXPECT_EQ(tools.FOptions.Values(Opt::STARTPROGRAMONEXIT), "/bin/true");
  // The page was laid out again with the new base font.
  EXPECT_TRUE(screen->WaitForLayout());
  EXPECT_EQ(screen->FFontWork.Size, 10);

  Run("func_fontzoom(-1,8,16^NAME:screen)");
  Run("func_fontzoom(-1,8,16^NAME:screen)");
  Run("func_fontzoom(-1,8,16^NAME:screen)");
  EXPECT_EQ(screen->FFont.Size, 8);

  Run("func_fontzoom(0,0,0^NAME:screen|CALL:func_fontzoom(2,8,20^NAME:other))");
  EXPECT_EQ(screen->FFont.Size, 8);
  EXPECT_EQ(other->FFont.Size, 18);

  // Numbers from an option.
  tools.FOptions.SetValue("ZOOMSTEP", "3");
  Run("func_fontzoom(OPTION:ZOOMSTEP,8,20^NAME:screen)");
  EXPECT_EQ(screen->FFont.Size, 11);
}

// The combo's text with its non-digits blanked must read as one number; every browser gets it.
TEST_F(ViewFixture, PictureZoomFromTheComboText) {
  auto* combo = new QComboBox(main.get());
  combo->setObjectName("zoom");
  combo->setEditable(true);
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {{"150 %", 150}, {"1:2", 150}, {"Bilder", 150}, {" 75 Prozent", 75}, {"0", 0}};
  for (const Case& c : cases) {
    combo->setEditText(c.text);
    Run("func_setPictureZoom", combo);
    for (TQLBrowser* browser : {screen, other}) {
      EXPECT_EQ(browser->FPictureZoom, c.expected) << c.text;
      EXPECT_EQ(browser->Layout().PictureZoom, c.expected) << c.text;
    }
  }
  // Only a combo box sends it.
  combo->setEditText("150");
  Run("func_setPictureZoom");
  EXPECT_EQ(screen->FPictureZoom, 0);
}

// Reading aloud: the default browser's text is handed to a new control; a second call on the
// same page stops it; after speaking ended by itself the same page gives nothing, another
// page starts reading.
TEST_F(ViewFixture, SpeakStartsStopsAndFollowsThePage) {
  Run("func_speak");
  EXPECT_TRUE(speech.empty());  // an empty page reads nothing
  ShowPage(screen, " Erste Seite ");
  ASSERT_TRUE(screen->WaitForLayout());
  Run("func_speak");
  EXPECT_EQ(speech, (std::vector<std::string>{"rate 0", "speak Erste Seite"}));
  ASSERT_EQ(controls.size(), 1u);
  TSpeechControl* first = main->SpeechControl();
  EXPECT_EQ(first, controls[0].data());
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(first->parentWidget(), main.get());

  Run("func_speak");
  EXPECT_EQ(speech.back(), "stop");
  EXPECT_EQ(main->SpeechControl(), nullptr);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(controls[0].isNull());
  EXPECT_EQ(controls.size(), 1u);

  // Another page starts; it ends by itself and the control goes after its event returned.
  ShowPage(screen, "Zweite Seite");
  ASSERT_TRUE(screen->WaitForLayout());
  Run("func_speak");
  ASSERT_EQ(controls.size(), 2u);
  EXPECT_EQ(speech.back(), "speak Zweite Seite");
  controls[1]->Finish();
  EXPECT_EQ(main->SpeechControl(), controls[1].data());  // not inside the engine's event
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(main->SpeechControl(), nullptr);
  EXPECT_TRUE(controls[1].isNull());
  const size_t said = speech.size();
  Run("func_speak");
  EXPECT_EQ(speech.size(), said);  // the same page again: nothing
  ShowPage(screen, "Dritte Seite");
  ASSERT_TRUE(screen->WaitForLayout());
  Run("func_speak");
  EXPECT_EQ(speech.back(), "speak Dritte Seite");

  // A click on the control stops it.
  ASSERT_TRUE(main->SpeechControl());
  main->SpeechControl()->OnClick(main->SpeechControl());
  EXPECT_EQ(speech.back(), "stop");
}

// The system's engine reads to the end, or without a sound device reports its error.
TEST(Speech, TheSystemEngineSpeaksOrReportsItsError) {
  QWidget owner;
  quilltest::LogCapture log;
  auto* control = new TSpeechControl(&owner);
  bool stopped = false;
  control->OnStop = [&](TSpeechControl*) { stopped = true; };
  control->SetText("Hallo");
  control->SetRate(0);
  control->Speak();
  QElapsedTimer timer;
  timer.start();
  while (!stopped && timer.elapsed() < 5000) QApplication::processEvents(QEventLoop::AllEvents, 50);
  bool logged = false;
  for (const std::string& line : log.Lines()) logged = logged || line.find("Speech:") != std::string::npos;
  EXPECT_TRUE(stopped || logged) << "never silence without a word why";
  control->Stop();
}

// func_help: an empty link is the help contents; a bare ".xml" name lies in the main book.
TEST_F(ViewFixture, HelpOpensItsLinkInTheTarget) {
  struct Case {
    const char* command;
    const char* link;
  };
  const Case cases[] = {
      {"func_help", "mainbook/mainbook/help_content.xml"},
      {"func_help(kapitel.XML,screen)", "mainbook/mainbook/kapitel.XML"},
      {"func_help(andere/buch/seite.xml)", "andere/buch/seite.xml"},
      {"func_help(http://example.org/hilfe)", "http://example.org/hilfe"},
  };
  for (const Case& c : cases) {
    main->FPendingLink.clear();
    Run(c.command);
    EXPECT_EQ(main->FPendingLink, c.link) << c.command;
  }
  Run("func_help(seite.xml,other)");
  EXPECT_EQ(main->FPendingTarget, "other");
}

// The transform reads base names of the stylesheet folder only.
TEST_F(ViewFixture, StylesheetNamesStayInTheStylesheetFolder) {
  const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                     ("quill-view-" + std::to_string(QCoreApplication::applicationPid()));
  std::filesystem::create_directories(root / "qls" / "sub");
  const std::string saved = StyleSheetDir;
  StyleSheetDir = plat::FromNativePath((root / "qls").string()) + "/";
  const HBArray sheet = publisher::QLXFromSource(
      "<XSL:STYLESHEET VERSION=\"1.0\"><XSL:TEMPLATE MATCH=\"/\"><XSL:ELEMENT NAME=\"FILE\"><XSL:ELEMENT NAME=\"P\">"
      "<XSL:TEXT>Ansicht</XSL:TEXT></XSL:ELEMENT></XSL:ELEMENT></XSL:TEMPLATE></XSL:STYLESHEET>",
      vocStylesheet);
  for (const std::filesystem::path& file : {root / "qls" / "ansicht.qls", root / "draussen.qls",
                                            root / "qls" / "sub" / "ansicht.qls"}) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(sheet.data()), static_cast<std::streamsize>(sheet.size()));
  }
  ShowPage(screen, "Seite");
  ASSERT_TRUE(screen->WaitForLayout());

  std::unique_ptr<tQLXDomNode> result = main->ApplyStylesheet(screen->FDocument.get(), "ansicht.qls");
  ASSERT_TRUE(result);
  std::string text;
  CollectText(result.get(), text);
  EXPECT_EQ(text, "Ansicht");
  EXPECT_EQ(main->ApplyStylesheet(nullptr, "ansicht.qls"), nullptr);
  EXPECT_EQ(main->ApplyStylesheet(screen->FDocument.get(), "fehlt.qls"), nullptr);
  for (const char* name : {"../draussen.qls", "..\\draussen.qls", "sub/ansicht.qls", ""})
    EXPECT_EQ(main->ApplyStylesheet(screen->FDocument.get(), name), nullptr) << name;
  StyleSheetDir = saved;
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
}

}  // namespace
