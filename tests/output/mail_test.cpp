// func_email and postcards, sent through a stand-in xdg-email put first on the PATH that
// records its arguments. The attachments are read back after the hand-over: they stay in
// the private temporary folder for the mail program.
#include "output/mailcommands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/settings.h"
#include "output/browseroutput_qt.h"
#include "renderer/layoutdata.h"
#include "support/eventloop_qt.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "document/xslt.h"
#include "output/postcard.h"
#include "publisher/qlxsource.h"
#include "output/printbrowser.h"
#include "output/printhost.h"
#include "output/rtfexport.h"
#include "platform/paths.h"
#include "platform/tempdir.h"
#include "core/routines.h"
#include "platform/stringlist.h"
#include <QWidget>
#include "platform/text.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "layout/actionbinding.h"

namespace {

using quilltest::ReadFile;
using quilltest::SubFolder;
using quilltest::WriteFile;

// The script cuts its own file name off $0, so argv.txt lands beside it in the test's folder. It
// writes one argument per line, so an argument holding line breaks spreads over several lines, and
// each call replaces the record of the call before.
const char kStandIn[] =
    "#!/bin/sh\n"
    "dir=${0%/*}\n"
    "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$dir/argv.txt\"\n"
    "exit 0\n";

// Returns the new child rather than the parent, so calls nest: Text(Add(root, QLX_P), "...") puts
// the words inside a new paragraph and yields the text node, which the tests keep as a selection
// end.
tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code) { return parent->AddChild(nkElement, code); }
tQLXDomNode* Text(tQLXDomNode* parent, const std::string& text) { return parent->AddChild(nkText, 0, text); }

// Encodes a plain red picture in memory. Tests rely on both its exact size and its colour, which
// the postcard test looks for again after JPEG compression.
QByteArray Png(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(200, 30, 30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A page of three paragraphs, with the middle words selected as the browser's selection
// will hand them over, and one picture.
class StandInBrowser : public IMailBrowser {
 public:
  // Only the first two text nodes are kept, as they mark the ends of the selection. The braces in
  // the second are group marks in RTF, so the export has to escape them for the words to survive.
  StandInBrowser() {
    first_ = Text(Add(&root_, QLX_P), "Erster Absatz mit Worten");
    second_ = Text(Add(&root_, QLX_P), "Zweiter Absatz {mit} Klammern");
    Text(Add(&root_, QLX_P), "Dritter Absatz");
  }
  // The interface hands out a changeable node from a const method, hence the cast. The pointer
  // leads into this object and ends with it.
  tQLXDomNode* Document() const override { return const_cast<tQLXDomNode*>(&root_); }
  // A given node is exported whole, whatever Selected says. Without a node the root is exported,
  // narrowed to the selection if Selected is set. An empty RTF counts as failure.
  bool GetRtfForSave(tQLXDomNode* node, std::string& rtf, std::string& plain) override {
    TRtfExportRequest request;
    request.BookKey = "mainbook/mainbook";
    request.Root = node ? node : &root_;
    if (!node && Selected) {
      request.StartNode = first_;
      // Words count from 0 and the end word is included: start 2 leaves out "Erster Absatz" and
      // keeps "mit Worten", end 2 keeps "Zweiter Absatz {mit}" and drops "Klammern".
      request.StartWordOffset = 2;
      request.EndNode = second_;
      request.EndWordIndex = 2;
    }
    ExportRtfFor({}, request, TRtfPurpose::Save, rtf, plain);
    return !rtf.empty();
  }
  // Accepts a node only if its first child is a picture element, which is the shape
  // StandInHost::ApplyStylesheet builds. Any other node, or none, leaves both results untouched
  // and returns false.
  bool GetImageFileData(tQLXDomNode* node, std::string& fileName, std::vector<uint8_t>& bytes) override {
    if (!node || node->Children.empty() || node->Children[0]->Code != QLX_IMAGE) return false;
    fileName = "bilder/Bild.png";
    const QByteArray png = Png(120, 80);
    bytes.assign(png.begin(), png.end());
    return true;
  }
  bool Selected = false;

 private:
  tQLXDomNode root_;
  tQLXDomNode* first_;
  tQLXDomNode* second_;
};

class StandInBrowsers : public IPrintBrowsers {
 public:
  std::unique_ptr<IPrintBrowser> Source(QWidget*) override { return nullptr; }
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget*, IPrintBrowser*) override { return nullptr; }
};

// The main window as the mail commands see it: settings, the default browser and a
// stylesheet that makes the page's picture element.
class StandInHost : public IPrintJobHost {
 public:
  TTools* Settings() const override { return tools; }
  TBookSet* Books() const override { return nullptr; }
  QWidget* DefaultBrowser() const override { return browser; }
  std::unique_ptr<TStringList> QueryHitList(const std::string&) override { return nullptr; }
  // Notes the stylesheet's name for the test to check and gives the caller a new tree with one
  // picture element under its root. The content of the page plays no part; only a null root gives
  // null.
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode* root, const std::string& name) override {
    stylesheet = name;
    if (!root) return nullptr;
    auto picture = std::make_unique<tQLXDomNode>();
    Add(picture.get(), QLX_IMAGE);
    return picture;
  }
  IPrintBrowsers& Browsers() override { return browsers; }
  QPrinter* MainPrinter() const override { return nullptr; }

  TTools* tools = nullptr;
  QWidget* browser = nullptr;
  std::string stylesheet;
  StandInBrowsers browsers;
};

class Mail : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name comes back with a closing slash, so file names are simply appended to it.
    bin = SubFolder("mailbin");
    // Some tests take a missing argv.txt as proof that nothing was sent, so a record left from
    // earlier must go first. Removing a file that is not there is no error.
    std::filesystem::remove(bin + "argv.txt");
    WriteFile(bin + "xdg-email", kStandIn);
    ::chmod((bin + "xdg-email").c_str(), 0700);
    // getenv gives null for an unset variable, and a std::string must not be built from null.
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    host.tools = &tools;
    host.browser = &browserWidget;
    // The commands own the view they get, while the page has to stay with the fixture so that a
    // test can set page.Selected. Each call therefore makes a small forwarding object around the
    // same page. A control other than browserWidget gets no view.
    context.Browser = [this](QWidget* control) -> std::unique_ptr<IMailBrowser> {
      if (control != &browserWidget) return nullptr;
      struct View : IMailBrowser {
        StandInBrowser& b;
        explicit View(StandInBrowser& browser) : b(browser) {}
        tQLXDomNode* Document() const override { return b.Document(); }
        bool GetRtfForSave(tQLXDomNode* n, std::string& r, std::string& p) override { return b.GetRtfForSave(n, r, p); }
        bool GetImageFileData(tQLXDomNode* n, std::string& f, std::vector<uint8_t>& d) override {
          return b.GetImageFileData(n, f, d);
        }
      };
      return std::make_unique<View>(page);
    };
  }
  // The environment belongs to the whole process, so a changed PATH would reach the tests that run
  // after this one.
  void TearDown() override { ::setenv("PATH", savedPath.c_str(), 1); }

  // Blank lines are dropped, so an empty argument leaves no trace, and a body with a paragraph gap
  // comes back as separate entries without the gap.
  std::vector<std::string> Recorded() const {
    std::vector<std::string> lines;
    for (const std::string& line : TextLines(ReadFile(bin + "argv.txt")))
      if (!line.empty()) lines.push_back(line);
    return lines;
  }
  // Gives the entry after the first match, or an empty string if the option is missing or stands
  // last. With --utf8, --body, Hallo recorded, asking for --body gives Hallo. Of a body with
  // several lines only the first non-blank one is returned.
  static std::string After(const std::vector<std::string>& argv, const std::string& option) {
    for (size_t i = 0; i + 1 < argv.size(); ++i)
      if (argv[i] == option) return argv[i + 1];
    return {};
  }
  // Collects the value after each --attach in the order recorded, so the size of the result is the
  // number of attached files.
  static std::vector<std::string> Attachments(const std::vector<std::string>& argv) {
    std::vector<std::string> files;
    for (size_t i = 0; i + 1 < argv.size(); ++i)
      if (argv[i] == "--attach") files.push_back(argv[i + 1]);
    return files;
  }

  std::string bin, savedPath;
  // The host keeps bare pointers to tools and browserWidget, and the context's function reaches
  // page through the fixture. Members are destroyed in reverse order, so these are declared first
  // and outlive both.
  TTools tools;
  QWidget mainWindow;
  QWidget browserWidget;
  StandInBrowser page;
  StandInHost host;
  TLayoutActions actions;
  TMailContext context;
};

TEST_F(Mail, APageAsTextGoesInTheBodyWithoutTheChoiceDialog) {
  bool asked = false;
  // The assignment is also the return value, so a dialog shown by mistake would be accepted and
  // the mail would still go out; only the flag gives it away.
  context.AskKinds = [&](TFQuestCheck&) { return asked = true; };
  TMailCommands commands(&mainWindow, actions, host, context);
  commands.Email(&browserWidget, "text", "");
  EXPECT_FALSE(asked);
  const auto argv = Recorded();
  ASSERT_FALSE(argv.empty());
  EXPECT_EQ(argv[0], "--utf8");
  EXPECT_EQ(After(argv, "--subject"), "");
  const std::string body = After(argv, "--body");
  EXPECT_NE(body.find("Erster Absatz mit Worten"), std::string::npos) << body;
  EXPECT_TRUE(Attachments(argv).empty());
}

// The kinds are tested as substrings in the order text, rtf, image, postcard; the
// parameters come from the layout's command text, STYLESHEET cut off the kind.
TEST_F(Mail, TheKindFromTheLayoutsParametersPicksOneBoxInOrder) {
  TMailCommands commands(&mainWindow, actions, host, context);
  // Install has to come before BindLayoutAction, which looks up func_email among the registered
  // actions.
  commands.Install();
  QObject sender;
  sender.setObjectName("m_mail");
  TActionHandler handler = actions.BindLayoutAction("m_mail", "func_email(rtf,text)");
  ASSERT_TRUE(handler);
  handler(&sender);
  auto argv = Recorded();
  EXPECT_FALSE(After(argv, "--body").empty());
  EXPECT_TRUE(Attachments(argv).empty()) << "text is tested before rtf";

  // Without this a second handler that sent nothing would be judged by the first one's record.
  std::filesystem::remove(bin + "argv.txt");
  handler = actions.BindLayoutAction("m_mail", "func_email(rtf)");
  handler(&sender);
  argv = Recorded();
  EXPECT_EQ(After(argv, "--body"), "");
  ASSERT_EQ(Attachments(argv).size(), 1u);
  EXPECT_EQ(std::filesystem::path(Attachments(argv)[0]).extension(), ".rtf");
}

TEST_F(Mail, CancellingTheChoiceDialogSendsNothing) {
  std::vector<bool> shown;
  // Boxes 1 to 4 stand for text, RTF, picture and postcard. Returning false is the cancel.
  context.AskKinds = [&](TFQuestCheck& dialog) {
    // The dialog is not on screen here, so isVisible would be false for each box. isVisibleTo
    // tells whether a box would show once the dialog does.
    for (int n = 1; n <= 4; ++n) shown.push_back(dialog.CheckBox(n)->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.GetChecked(1));
    EXPECT_FALSE(dialog.GetChecked(2));
    if (dialog.CheckBox(3)->isVisibleTo(&dialog)) EXPECT_EQ(dialog.CheckBox(3)->text().toStdString(), "Bild ");
    return false;
  };
  TMailCommands commands(&mainWindow, actions, host, context);
  // An empty kind is what brings up the choice dialog; the stylesheet supplies the picture node
  // that makes boxes 3 and 4 appear.
  commands.Email(&browserWidget, "", "bild.qls");
  EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true}));
  EXPECT_FALSE(std::filesystem::exists(bin + "argv.txt"));

  // The function above appends, so without clearing the second round would compare eight values
  // with four.
  shown.clear();
  commands.Email(&browserWidget, "", "");
  EXPECT_EQ(shown, (std::vector<bool>{true, true, false, false})) << "no picture node, no picture boxes";
}

TEST_F(Mail, ASelectionGoesAsAnRtfAttachmentThatLibreOfficeOpens) {
  page.Selected = true;
  TMailCommands commands(&mainWindow, actions, host, context);
  commands.Email(&browserWidget, "rtf", "");
  const auto argv = Recorded();
  EXPECT_EQ(After(argv, "--body"), "");
  const auto files = Attachments(argv);
  ASSERT_EQ(files.size(), 1u);
  const std::string rtf = ReadFile(files[0]);
  // rfind with position 0 can match only at the very start, which makes it a test for a prefix.
  ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
  EXPECT_NE(rtf.find("mit Worten"), std::string::npos);
  EXPECT_EQ(rtf.find("Erster"), std::string::npos) << "only the selection";
  EXPECT_EQ(rtf.find("Dritter"), std::string::npos) << "only the selection";

  // The checks above need no office program and have already run; only the conversion is skipped.
  if (!quilltest::HaveProgram("soffice"))
    GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui, installed by scripts/setup)";
  const std::string folder = SubFolder("mailrtf");
  // The attachment's temporary name varies, while the converter names its result after its input.
  // A fixed name makes the result txt/auswahl.txt.
  std::filesystem::copy_file(files[0], folder + "auswahl.rtf", std::filesystem::copy_options::overwrite_existing);
  int status = -1;
  // A profile of its own keeps this run apart from an office program the user has open, and the
  // timeout ends a conversion that hangs after 240 seconds.
  const std::string log = quilltest::RunCommand(
      "cd '" + folder + "' && timeout 240 soffice -env:UserInstallation=file://" + quilltest::TestFolder() +
          "lo-mail --headless --convert-to 'txt:Text (encoded):UTF8' --outdir txt auswahl.rtf 2>&1",
      &status);
  const std::string text = ReadFile(folder + "txt/auswahl.txt");
  ASSERT_FALSE(text.empty()) << log;
  EXPECT_NE(text.find("mit Worten"), std::string::npos) << text;
  // The braces must come back as plain characters; unescaped they would have been read as an RTF
  // group and vanished from the text.
  EXPECT_NE(text.find("Zweiter Absatz {mit}"), std::string::npos) << text;
  EXPECT_EQ(text.find("Klammern"), std::string::npos) << text;
  EXPECT_EQ(text.find("Dritter"), std::string::npos) << text;
}

// A layout browser with the program's output: the mail of its selection carries the
// selected words as the browser's own export gives them, and without a selection the page.
TEST_F(Mail, ARealBrowsersSelectionIsMailedAsTheSelection) {
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(500, 300);
  // The window is the parent and deletes the browser. The output is declared before the window, so
  // it is still there when the browser goes.
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
  browser->setGeometry(0, 0, 500, 300);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = Add(root.get(), QLX_FILE);
  tQLXDomNode* first = Text(Add(file, QLX_P), "Erster Absatz mit Worten");
  tQLXDomNode* second = Text(Add(file, QLX_P), "Zweiter Absatz ohne Klammern");
  Text(Add(file, QLX_P), "Dritter Absatz");
  // Moving the unique_ptr hands over the tree without moving its nodes, so first and second still
  // point at the paragraphs' text.
  ASSERT_TRUE(browser->ShowDom(std::move(root)));
  ASSERT_TRUE(browser->WaitForLayout());
  // Set once the document is laid out. Start word 2 is "mit" and end word 1 is "Absatz", both
  // included, so the mail should hold "mit Worten" and "Zweiter Absatz" but neither "Erster" nor
  // "ohne".
  browser->FSelStartNode = first;
  browser->FSelStartWord = 2;
  browser->FSelEndNode = second;
  browser->FSelEndWord = 1;
  host.browser = browser;
  // An empty context, without the fixture's page view, makes the commands read the real browser
  // widget.
  TMailCommands commands(&mainWindow, actions, host, TMailContext{});
  commands.Email(browser, "text", "");
  // The body's lines are lines of the recorded arguments.
  std::string body = ReadFile(bin + "argv.txt");
  EXPECT_NE(body.find("mit Worten"), std::string::npos) << body;
  EXPECT_NE(body.find("Zweiter Absatz"), std::string::npos) << body;
  EXPECT_EQ(body.find("ohne"), std::string::npos) << body;
  EXPECT_EQ(body.find("Erster"), std::string::npos) << body;
  EXPECT_EQ(body.find("Dritter"), std::string::npos) << body;

  browser->ClearSelection();
  commands.Email(browser, "text", "");
  body = ReadFile(bin + "argv.txt");
  EXPECT_NE(body.find("Erster Absatz"), std::string::npos) << body;
  EXPECT_NE(body.find("Dritter Absatz"), std::string::npos) << body;
}

TEST_F(Mail, ThePagesPictureIsAttachedWithItsExtension) {
  TMailCommands commands(&mainWindow, actions, host, context);
  commands.Email(&browserWidget, "image", "bild.qls");
  EXPECT_EQ(host.stylesheet, "bild.qls");
  const auto files = Attachments(Recorded());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".png");
  QImage attached(QString::fromStdString(files[0]));
  EXPECT_EQ(attached.size(), QSize(120, 80));
}

// Answers the postcard editor that opens next with the greeting and "Weiter".
void AnswerPostcardEditor(const QString& greeting, QSize* cardSize, QFont* font) {
  // Must be called before Email, which blocks while the editor is open: the timer fires inside the
  // editor's own event loop. cardSize and font are copied as pointers and written there, so the
  // caller's variables must live until then.
  QTimer::singleShot(20, [=] {
    auto* editor = dynamic_cast<TFPostcardEdit*>(QApplication::activeModalWidget());
    // The editor is not up yet, so the timer is set again for another 20 ms.
    if (!editor) return AnswerPostcardEditor(greeting, cardSize, font);
    editor->Memo1->setPlainText(greeting);
    *font = editor->Memo1->font();
    EXPECT_EQ(editor->windowTitle(), QString::fromUtf8("EMail Grußkarte"));
    EXPECT_EQ(editor->Button1->text(), "Weiter");
    editor->grab().save(quilltest::ScreenshotDir() + "/mail-postcard-editor.png");
    // The card's size is read after the click but within this same callback, before the editor's
    // event loop can return and the editor can be destroyed.
    editor->Button1->click();
    *cardSize = editor->Picture().size();
  });
}

TEST_F(Mail, APostcardIsAJpegOfThePictureAndTheGreeting) {
  TMailCommands commands(&mainWindow, actions, host, context);
  QSize cardSize;
  QFont font;
  // The literal is split after \x9F because the following "e" is a hex digit and would be taken
  // into the escape. The greeting has five lines, one of them blank.
  AnswerPostcardEditor("Viele Gr\xC3\xBC\xC3\x9F" "e\naus dem Buch\n\nzweite Zeile\nEnde", &cardSize, &font);
  commands.Email(&browserWidget, "postcard", "bild.qls");
  const auto argv = Recorded();
  EXPECT_EQ(After(argv, "--subject"), "Quillarium7Q7 - Postkarte");
  const auto files = Attachments(argv);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(std::filesystem::path(files[0]).extension(), ".jpg");
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(files[0]).replace_extension(".png")))
      << "the picture of another type goes";

  // Measured with the font taken from the editor itself, so the expected size holds whichever font
  // the machine provides.
  const QFontMetrics metrics(font);
  int widest = 0;
  for (const char* line : {"Viele Gr\xC3\xBC\xC3\x9F" "e", "aus dem Buch", "", "zweite Zeile", "Ende"})
    widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(line)));
  // The width is the picture, the widest line and 20 pixels; the height is the larger of the
  // picture and all lines plus 20, the blank line counted too. With a line height of 15 that is 5
  // * 15 + 20 = 95, more than 80.
  const QSize expected(120 + widest + 20, std::max(80, 5 * metrics.height() + 20));
  EXPECT_EQ(cardSize, expected);

  QImageReader reader(QString::fromStdString(files[0]));
  EXPECT_EQ(reader.format(), "jpeg");
  const QImage card = reader.read();
  ASSERT_FALSE(card.isNull()) << reader.errorString().toStdString();
  EXPECT_EQ(card.size(), expected);
  // The picture sits vertically centred: white above it, its red in the middle.
  const int offset = (expected.height() - 80) / 2;
  // JPEG is lossy, so colours are compared with limits instead of exact values, and the white band
  // is sampled halfway up and only if it is more than 2 pixels high.
  if (offset > 2) EXPECT_GT(qGreen(card.pixel(60, offset / 2)), 240);
  // x 60 and 40 rows below the offset is the centre of the 120 by 80 picture, well away from
  // blurred edges.
  EXPECT_GT(qRed(card.pixel(60, offset + 40)), 150);
  EXPECT_LT(qGreen(card.pixel(60, offset + 40)), 90);

  const std::string bytes = ReadFile(files[0]);
  // Baseline (SOF0), not progressive (SOF2).
  EXPECT_NE(bytes.find("\xFF\xC0"), std::string::npos);
  EXPECT_EQ(bytes.find("\xFF\xC2"), std::string::npos);
  if (quilltest::HaveProgram("identify")) {
    const std::string quality = quilltest::RunCommand("identify -format '%Q %w %h' '" + files[0] + "'");
    EXPECT_EQ(quality, "90 " + std::to_string(expected.width()) + " " + std::to_string(expected.height()));
  }
}

TEST_F(Mail, ACancelledPostcardSendsNothing) {
  // An empty file name from the editor step stands for a cancelled postcard.
  context.EditPostcard = [](QWidget*, const std::string&) { return std::string(); };
  TMailCommands commands(&mainWindow, actions, host, context);
  commands.Email(&browserWidget, "postcard", "bild.qls");
  EXPECT_FALSE(std::filesystem::exists(bin + "argv.txt"));
}

// What the reader is told: nothing when the mail program took the mail; why not, in words
// of the reader's language, when it did not (the stand-in's exit code is the mail program's
// answer) or when the page has no picture to send.
TEST_F(Mail, TheReaderIsToldWhyNoMailWasMade) {
  std::vector<std::string> told;
  context.ShowFailure = [&](const std::string& text) { told.push_back(text); };
  // In the rows without a picture the script would exit with 0, so their message can come only
  // from the page check and not from the mail program. "\xFC" is split from "bergeben" because b
  // and e are hex digits.
  const struct {
    int exitCode;
    const char* kind;
    const char* stylesheet;
    const char* told;  // Windows-1252; empty: nothing
  } cases[] = {
      {0, "rtf", "", ""},
      {3, "rtf", "", "Die E-Mail wurde nicht erstellt: Es ist kein E-Mail-Programm eingerichtet."},
      {3, "text", "", "Die E-Mail wurde nicht erstellt: Es ist kein E-Mail-Programm eingerichtet."},
      {2, "image", "bild.qls", "Die E-Mail wurde nicht erstellt: Ein Anhang fehlt oder kann nicht gelesen werden."},
      {4, "text", "", "Die E-Mail konnte nicht an das E-Mail-Programm \xFC" "bergeben werden."},
      {0, "postcard", "", "Diese Seite hat kein Bild, das sich versenden l\xE4sst."},
      {0, "image", "", "Diese Seite hat kein Bild, das sich versenden l\xE4sst."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " exit " + std::to_string(c.exitCode));
    // This script replaces the recording one for each row and only answers with the exit code; no
    // argv.txt is written.
    WriteFile(bin + "xdg-email", "#!/bin/sh\nexit " + std::to_string(c.exitCode) + "\n");
    ::chmod((bin + "xdg-email").c_str(), 0700);
    told.clear();
    TMailCommands commands(&mainWindow, actions, host, context);
    commands.Email(&browserWidget, c.kind, c.stylesheet);
    // Comparing whole lists also catches a message shown twice, or one shown although the mail was
    // accepted.
    EXPECT_EQ(told, *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
  }
}

// The reader's home, and with it the temporary folder, named outside Windows-1252: an RTF,
// a picture and a postcard each reach the mail program under the name they have on disk,
// and a note's RTF too.
TEST_F(Mail, AttachmentsFromATemporaryFolderOutsideWindows1252) {
  const std::string home = SubFolder("\xD0\x94\xD0\xBE\xD0\xBC");
  const char* before = std::getenv("QUILLARIUM_HOME");
  // Copies the old value before setenv, which may invalidate the pointer getenv gave. As a
  // destructor it also runs when an ASSERT leaves the test early; it resets the variable first and
  // then drops the folder made under the test's home.
  struct Restore {
    std::string home;
    bool had;
    ~Restore() {
      if (had)
        ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
      else
        ::unsetenv("QUILLARIUM_HOME");
      plat::RemovePrivateTempFolder();
    }
  } restore{before ? before : "", before != nullptr};
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  // A private folder made earlier lies under the old home. It is removed after the variable
  // changes, so that the next request creates one under the new home, as the following check
  // confirms.
  plat::RemovePrivateTempFolder();
  ASSERT_EQ(plat::PrivateTempFolder().rfind(home, 0), 0u);

  std::vector<std::string> told;
  context.ShowFailure = [&](const std::string& text) { told.push_back(text); };
  const struct {
    const char* kind;
    const char* stylesheet;
    const char* extension;
  } cases[] = {{"rtf", "", ".rtf"}, {"image", "bild.qls", ".png"}, {"postcard", "bild.qls", ".jpg"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    std::filesystem::remove(bin + "argv.txt");
    QSize cardSize;
    QFont font;
    // Set only for the postcard: the timer keeps renewing itself until an editor opens, and the
    // other kinds open none.
    if (std::string(c.kind) == "postcard") AnswerPostcardEditor("Gr\xC3\xBC\xC3\x9F" "e", &cardSize, &font);
    TMailCommands commands(&mainWindow, actions, host, context);
    commands.Email(&browserWidget, c.kind, c.stylesheet);
    const auto files = Attachments(Recorded());
    ASSERT_EQ(files.size(), 1u);
    // The recorded path must begin with the same UTF-8 bytes as the home folder; a detour through
    // Windows-1252 would have lost these letters.
    EXPECT_EQ(files[0].rfind(home, 0), 0u) << files[0];
    EXPECT_EQ(std::filesystem::path(files[0]).extension(), c.extension);
    EXPECT_TRUE(std::filesystem::is_regular_file(files[0])) << files[0];
  }
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(told.empty()) << told.front();

  // The settings object's own mail, as the note pane sends its RTF: a file named by the
  // core's temporary routines in Windows-1252.
  std::filesystem::remove(bin + "argv.txt");
  const std::string rtf = NewTempFileName("Notiz");
  ASSERT_TRUE(SaveStringToFile(rtf, "{\\rtf1 Notiz}"));
  // An empty return value means the mail was handed over; the path passed in is Windows-1252 and
  // has to be turned into the name on disk.
  EXPECT_EQ(tools.SendMail("Notiz", "Text", rtf), "");
  const auto files = Attachments(Recorded());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind(home, 0), 0u) << files[0];
  EXPECT_EQ(ReadFile(files[0]), "{\\rtf1 Notiz}");
}

TEST(Postcard, TheCardsSizeFollowsThePictureAndTheGreeting) {
  QImage picture(200, 100, QImage::Format_RGB32);
  picture.fill(Qt::blue);
  QFont font("Arial");
  font.setPixelSize(13);
  font.setBold(true);
  // Expected sizes come from the same font object the card is drawn with, so the test does not
  // depend on Arial being installed.
  const QFontMetrics metrics(font);
  const int line = metrics.height();
  struct Case {
    QStringList lines;
    QSize size;
  };
  // No lines leave the picture's size alone. Blank lines add no width but count for the height:
  // with a line height of 15, two give 50 and the picture's 100 wins, while eight give 8 * 15 + 20
  // = 140.
  const Case cases[] = {
      {{}, {200, 100}},
      {{"", ""}, {200, std::max(100, 2 * line + 20)}},
      {{"Hallo"}, {200 + metrics.horizontalAdvance("Hallo") + 20, 100}},
      {{"mm", "i", "mm", "i", "mm", "i", "mm", "i"}, {200 + metrics.horizontalAdvance("mm") + 20, 8 * line + 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines.join('|').toStdString());
    const QImage card = GeneratePostcard(picture, c.lines, font);
    EXPECT_EQ(card.size(), c.size);
    // A card 140 high places the 100 high picture at row 20, so row 20 must be blue and row 19
    // white. The mask drops the top byte, which is not part of the colour.
    const int offset = card.height() > 100 ? (card.height() - 100) / 2 : 0;
    EXPECT_EQ(card.pixel(10, offset) & 0xFFFFFF, 0x0000FFu);
    if (offset > 0) EXPECT_EQ(card.pixel(10, offset - 1) & 0xFFFFFF, 0xFFFFFFu);
  }
}

}  // namespace

// The demo's postcard stylesheet takes the page's pictures, in page order, out of the
// markup around them; a page without one gives nothing, so the mail offers no picture.
TEST(Postcard, TheDemosStylesheetGivesThePagesPictures) {
  const std::string sheet = std::string(QUILL_DEMO_DIR) + "/qls/postkarte.qls";
  if (!plat::FileExists(sheet)) GTEST_SKIP() << "the demo publication is not built";
  const std::string bytes = ReadFile(sheet);
  const HBArray stylesheet(bytes.begin(), bytes.end());
  // Parses the source, runs the stylesheet over it and lists the SRC of each picture element in
  // the result's order. No result at all counts as no pictures.
  const auto pictures = [&](const char* source) {
    auto page = publisher::ParseQLXSource(source, vocDocument);
    TQLXSLT xslt;
    std::vector<std::string> found;
    const std::unique_ptr<tQLXDomNode> result = xslt.Transform(page.get(), vocDocument, stylesheet);
    if (!result) return found;
    for (const tQLXDomNode* node : result->Flatten())
      if (node->Kind == nkElement && node->Code == QLX_IMAGE) found.push_back(GetAttr(node->Attrs, QLXA_SRC));
    return found;
  };
  // One picture sits inside a link and the other in a table cell, so both have to be lifted out of
  // different markup and still keep the page's order.
  EXPECT_EQ(pictures("<FILE><SECTION><P>Text <LINK REF=\"a.qlx\"><IMAGE SRC=\"logo.bmp\"/></LINK></P>"
                     "<TABLE><TR><TD><IMAGE SRC=\"karte.bmp\" WIDTH=\"4\"/></TD></TR></TABLE></SECTION></FILE>"),
            (std::vector<std::string>{"logo.bmp", "karte.bmp"}));
  EXPECT_TRUE(pictures("<FILE><SECTION><P>Nur Text</P></SECTION></FILE>").empty());
}
