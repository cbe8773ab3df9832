// The layout loader: files and variable files found, variables expanded in every attribute
// as the walk reads them, VAR elements before the main window only, pictures read once
// per load inside the image folder, progress, and the failures that end the program.
#include "layout/layoutloader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTimer>
#include <memory>

#include "core/language.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "layout_fixture.h"
#include "platform/stringlist.h"
#include "publisher/qlxwriter.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"

namespace layouttest {

// Visits the tree depth first in document order, a parent before its children, so a variable
// defined by a VAR can be used by the elements after it but not by those before. Nodes that are
// not elements are skipped with their subtrees, yet they still count in the index i that drives
// the progress step.
void TRecordingMainWindow::Walk(TLayoutLoad& load, const tQLXDomNode& node) {
  for (size_t i = 0; i < node.Children.size(); ++i) {
    const tQLXDomNode& child = *node.Children[i];
    if (child.Kind != nkElement) continue;
    load.ShowProgress(static_cast<int32_t>(i), child.SeqNo);
    // The bar is read back right after ShowProgress, so the list gets one entry per element even
    // when the bar did not move. Without a bar, as when a test runs the form directly, nothing is
    // recorded.
    if (bar) progress.push_back(bar->value());
    // Set before any attribute is read, so that an exception from here on is reported with the
    // element being handled.
    load.LastElement = ElementNameOf(vocLayout, child.Code);
    if (child.Code == QLL_VAR) {
      load.HandleVar(child.Attrs);
    } else if (child.Code == QLL_MAINWINDOW) {
      // From here on the window counts as existing, and the flag outlasts the load: VAR elements
      // met later, in this layout or in the next one loaded, define nothing.
      exists = true;
    } else if (child.Code != QLL_VARIABLES) {
      const TQLBitmap* image = load.LoadLayoutImage(load.GetLayoutAttribute(child.Attrs, QLLA_IMAGE));
      // NAME and BGCOLOR are recorded as the attribute call returns them, while CAPTION takes one
      // more pass for language texts: "#%key%" with key=Caption ends as the text of QL-Caption. A
      // picture that was not loaded is recorded as null with width and pixel 0.
      seen.push_back({ElementNameOf(vocLayout, child.Code), load.GetLayoutAttribute(child.Attrs, QLLA_NAME),
                      load.ExpandLayoutText(load.GetLayoutAttribute(child.Attrs, QLLA_CAPTION)),
                      load.GetLayoutAttribute(child.Attrs, QLLA_BGCOLOR), image, image ? image->Width() : 0,
                      image ? image->Pixel(9, 0) : 0});
    }
    Walk(load, child);
  }
}

namespace {

class LayoutLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tools.FProgramDir = plat::FromNativePath(Program());
    // The language text is given in memory, so no language file is needed. A caption "#Title"
    // would be looked up here as QL-Title.
    tools.FLanguage = std::make_unique<TQLLanguage>(
        "", false, "[Quillarium7Q7]\r\nQL-Caption=Inhalt &amp; Suche\r\nQL-Title=Handbuch\r\n", "QL");
    // The image folder is a global. It is cleared before and after each test so that a folder set
    // by one test does not reach the next.
    LayoutImageDir.clear();
  }
  void TearDown() override { LayoutImageDir.clear(); }

  // Runs one load of the file and returns what LoadLayout returned.
  bool Load(const std::string& file) {
    TFQLLLayout form(Context());
    // The form starts its own load from this timer. It is stopped so that the direct call to
    // LoadLayout below is the one load that runs.
    form.Timer1->stop();
    form.FLayoutFileName = file;
    main.bar = form.ProgressBar1;
    const bool ok = form.LoadLayout();
    // The bar belongs to the form, which dies at the end of this function, while main lives on;
    // the pointer must not outlast it.
    main.bar = nullptr;
    return ok;
  }
  // Hands out pointers to the fixture's own members, so two loads in one test share variables,
  // recorded elements and messages, as a layout switch does.
  TLayoutLoadContext Context() { return {&tools, &main, &halt, ""}; }
  // Finds the first recorded element by its NAME after expansion, so "p_%brand%" is found as
  // "p_FromFile". Gives null if there is none; the result points into main.seen.
  const TSeenElement* Seen(const std::string& attrName) const {
    for (const auto& element : main.seen)
      if (element.attrName == attrName) return &element;
    return nullptr;
  }

  TTools tools;
  TRecordingMainWindow main;
  TRecordingHalt halt;
};

// VARIABLES holding one VAR, as the layout vocabulary codes it (0x5A, 0x5B; NAME 0x1003,
// VALUE 0x1072), worked out by hand from the token format.
TEST_F(LayoutLoaderTest, VariablesElementIsWrittenByteForByteAndDefinesItsVariable) {
  const HBArray expected = {0x00, 0x00, 0x5A, 0x00, 0x01, 0x00,  // <VARIABLES>
                            0x00, 0x00, 0x5B, 0x00,              // <VAR
                            0x03, 0x10, 'a',  0x00, 0x00,        // NAME="a"
                            0x72, 0x10, 'b',  0x00, 0x00,        // VALUE="b"
                            0x01, 0x00, 0x02, 0x00, 0x5B, 0x00,  // ></VAR>
                            0x02, 0x00, 0x5A, 0x00};             // </VARIABLES>
  const std::string source = "<VARIABLES><VAR NAME=\"a\" VALUE=\"b\"/></VARIABLES>";
  EXPECT_EQ(publisher::QLXFromSource(source, vocLayout), expected);

  // The loader gets the bytes written by hand, not the writer's output, so reader and writer are
  // each held to the format and cannot agree on a shared mistake. The string is built from a range
  // because the data is full of zero bytes.
  quilltest::WriteFile(Program() + "bytes.qll", std::string(expected.begin(), expected.end()));
  ASSERT_TRUE(Load("bytes.qll"));
  EXPECT_EQ(tools.FLayoutVariables.Text(), "a=b\r\n");
  EXPECT_TRUE(halt.messages.empty());
}

TEST_F(LayoutLoaderTest, EveryAttributeIsExpandedWithFileVariablesFirstAndVarsInDocumentOrder) {
  const std::string folder = quilltest::SubFolder("program/skins");
  quilltest::SubFolder("program/skins/img");
  // The variable file has the layout's base name and lies beside it. Its brand is there before the
  // VAR of the same name is read and therefore wins; "empty=" is a defined variable with no text,
  // so %empty% vanishes from a caption.
  quilltest::WriteFile(folder + "main.cfg", "[vars]\r\nbrand=FromFile\r\nempty=\r\n");
  WriteStrip(folder + "img/Strip.BMP", {Qt::red, Qt::green, Qt::blue});
  // This file does exist where "../../outside.bmp" leads from skins/img, so b5 getting no picture
  // shows the folder limit at work and not a missing file.
  WriteStrip(Program() + "outside.bmp", {Qt::black});
  // The first definition wins whatever the case of the name: color keeps #00FF00 against the later
  // COLOR. VAR attributes are expanded too, so "%key%2" defines Caption2, which b3 then uses.
  WriteLayout("skins/main.qll", R"(<SCREEN>
<VARIABLES>
  <VAR NAME="brand" VALUE="FromVar"/>
  <VAR NAME="color" VALUE="#00FF00"/>
  <VAR NAME="COLOR" VALUE="#0000FF"/>
  <VAR NAME="key" VALUE="Caption"/>
  <VAR NAME="blank" VALUE=""/>
  <VAR NAME="%key%2" VALUE="named by a variable"/>
</VARIABLES>
<PANEL NAME="p_%brand%" BGCOLOR="%color%" CAPTION="#%key%">
  <BUTTON NAME="b1" IMAGE="strip.bmp" CAPTION="%brand% &amp; %late% %empty%!"/>
  <BUTTON NAME="b2" IMAGE="STRIP.bmp" CAPTION="#Missing"/>
  <BUTTON NAME="b3" IMAGE="missing.bmp" CAPTION="%Caption2%"/>
  <BUTTON NAME="b4" IMAGE="Missing.BMP"/>
  <BUTTON NAME="b5" IMAGE="../../outside.bmp"/>
</PANEL>
<VARIABLES><VAR NAME="late" VALUE="Late"/></VARIABLES>
<MAINWINDOW NAME="main" CAPTION="%late%"/>
<VARIABLES><VAR NAME="after" VALUE="x"/></VARIABLES>
</SCREEN>)");
  LayoutImageDir = plat::FromNativePath(folder + "img/");
  // The loading time is logged at debug level, and the count of timed lines below depends on it.
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "layout.log", false);
  quilltest::LogCapture log;
  ASSERT_TRUE(Load("skins/main.qll"));
  // The log state is shared with the other tests, so it is reset before the assertions that
  // follow, any of which may leave the test early. The captured lines stay readable.
  ResetLogStateForTests();
  ASSERT_TRUE(halt.messages.empty());

  const TSeenElement* panel = Seen("p_FromFile");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->color, "#00FF00");
  EXPECT_EQ(panel->caption, "Inhalt & Suche");
  const TSeenElement* b1 = Seen("b1");
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(b1->caption, "FromFile & %late% !");  // "late" is defined after the button
  ASSERT_NE(b1->image, nullptr);
  // Each colour of a strip is 8 pixels wide: three give 24, and the recorded pixel at x = 9 falls
  // in the second stripe, which is green.
  EXPECT_EQ(b1->imageWidth, 24);
  EXPECT_EQ(b1->imagePixel, 0x00FF00u);
  EXPECT_EQ(Seen("b2")->image, b1->image);  // one picture per load, whatever the case
  // A language key without an entry gives an empty caption, unlike an unknown variable, which
  // stays in the text with its percent signs.
  EXPECT_EQ(Seen("b2")->caption, "");
  EXPECT_EQ(Seen("b3")->caption, "named by a variable");
  EXPECT_EQ(Seen("b3")->image, nullptr);
  EXPECT_EQ(Seen("b4")->image, nullptr);
  EXPECT_EQ(Seen("b5")->image, nullptr);  // never outside the image folder

  EXPECT_EQ(tools.FLayoutVariables.Values("late"), "Late");
  EXPECT_EQ(tools.FLayoutVariables.IndexOfName("after"), -1);
  // A VAR with an empty VALUE defines nothing, whereas the empty entry of the variable file does
  // count.
  EXPECT_EQ(tools.FLayoutVariables.IndexOfName("blank"), -1);
  EXPECT_EQ(tools.FLayoutVariables.Values("brand"), "FromFile");

  int missing = 0, started = 0, timed = 0;
  for (const auto& line : log.Lines()) {
    missing += line.find("Grafik konnte nicht geladen werden:missing.bmp") != std::string::npos;
    started += line.find("-INFO:Load Layout:skins/main.qll") != std::string::npos;
    // The leading "0." accepts any logged time below 1, so the test does not hang on an exact
    // duration.
    timed += line.find("-DEBUG:Time for loading Layout:0.") != std::string::npos;
  }
  EXPECT_EQ(missing, 1);
  EXPECT_EQ(started, 1);
  EXPECT_EQ(timed, 1);
}

// The first layout creates the main window, which is why the VAR "extra" of the second is ignored.
// The variables of first.cfg are dropped as a whole, so "old" is unknown in the second load and
// %old% stays as written.
TEST_F(LayoutLoaderTest, ALayoutSwitchTakesOnlyTheNewVariableFile) {
  quilltest::WriteFile(Program() + "first.cfg", "[vars]\r\nold=1\r\ntitle=First\r\n");
  WriteLayout("first.qll", "<MAINWINDOW NAME=\"main\"/>");
  quilltest::WriteFile(Program() + "second.cfg", "[vars]\r\ntitle=Second\r\n");
  WriteLayout("second.qll",
              "<SCREEN><VARIABLES><VAR NAME=\"extra\" VALUE=\"1\"/></VARIABLES>"
              "<PANEL NAME=\"p\" CAPTION=\"%title%%old%\"/></SCREEN>");
  ASSERT_TRUE(Load("first.qll"));
  ASSERT_TRUE(main.exists);
  ASSERT_TRUE(Load("second.qll"));
  EXPECT_EQ(tools.FLayoutVariables.Text(), "title=Second\r\n");
  ASSERT_NE(Seen("p"), nullptr);
  EXPECT_EQ(Seen("p")->caption, "Second%old%");
}

TEST_F(LayoutLoaderTest, ProgressMovesAtEveryStepOfTheSiblings) {
  // Fewer than ten nodes: every node; 31 nodes: every third sibling (31 div 10).
  WriteLayout("small.qll", "<PANEL NAME=\"p\"><LABEL/><LABEL/><LABEL/></PANEL>");
  ASSERT_TRUE(Load("small.qll"));
  EXPECT_EQ(main.progress, (std::vector<int32_t>{1, 2, 3, 4}));

  std::string labels;
  for (int i = 0; i < 30; ++i) labels += "<LABEL/>";
  WriteLayout("large.qll", "<PANEL NAME=\"p\">" + labels + "</PANEL>");
  // main collects progress across loads, so the four values of the small layout have to go first.
  main.progress.clear();
  ASSERT_TRUE(Load("large.qll"));
  // One entry for the panel and 30 for the labels. Label i is entry i + 1 and has sequence number
  // i + 2, so the last step, at i = 27, leaves the bar at 29.
  ASSERT_EQ(main.progress.size(), 31u);
  EXPECT_EQ(main.progress[0], 1);    // the panel, sibling 0 of the root
  EXPECT_EQ(main.progress[1], 2);    // sibling 0 of the panel
  EXPECT_EQ(main.progress[2], 2);    // sibling 1: unchanged
  EXPECT_EQ(main.progress[3], 2);    //
  EXPECT_EQ(main.progress[4], 5);    // sibling 3
  EXPECT_EQ(main.progress[30], 29);  // sibling 29 is not a multiple of 3; 27 was
}

TEST_F(LayoutLoaderTest, FailuresShowTheirMessageAndEndTheLoad) {
  WriteLayout("good.qll", "<PANEL NAME=\"p\"/>");
  quilltest::WriteFile(Program() + "empty.qll", "");
  WriteLayout("badvars.qll", "<PANEL NAME=\"p\"/>");
  ::mkdir((Program() + "badvars.cfg").c_str(), 0700);
  // A layout cut short: the reader would give what it holds, a window set in part.
  const std::string whole = quilltest::ReadFile(Program() + "good.qll");
  // The last two bytes are one whole word of the closing tag. The reader notices at the end of
  // what is left, so the byte in the expected message is the shortened length.
  quilltest::WriteFile(Program() + "cut.qll", whole.substr(0, whole.size() - 2));
  const std::string dir = tools.FProgramDir;
  // The literals are split after \xD6 because a hex escape takes in every hex digit that follows,
  // and the "ff" of the next letters would become part of it.
  const struct {
    const char* file;
    std::string message;
  } cases[] = {
      {"missing.qll",
       "Fehler beim \xD6"
       "ffnen der Layout-Datei \"" +
           dir + "missing.qll"},
      {"empty.qll",
       "Fehler beim \xD6"
       "ffnen der Layout-Datei \"" +
           dir + "empty.qll"},
      {"../good.qll",
       "Fehler beim \xD6"
       "ffnen der Layout-Datei \"" +
           dir + "../good.qll"},
      {"badvars.qll",
       "Fehler beim \xD6"
       "ffnen der Layout-Datei \"badvars.qll"},
      {"cut.qll",
       "Fehler beim Parsen der Layout-Datei \"cut.qll:damaged layout: word missing at the end of the data at byte " +
           std::to_string(whole.size() - 2)},
      // No layout named (a folder without Quillarium.cfg): what is missing, not a file error.
      {"",
       "Es ist kein Layout angegeben: Die Datei Quillarium.cfg mit dem Abschnitt [Layout] fehlt im Programmordner\n\"" +
           dir + "\"."},
  };
  for (const auto& c : cases) {
    // Cleared per case, so the comparison with a one-element list also proves that each failure is
    // reported exactly once.
    halt.messages.clear();
    EXPECT_FALSE(Load(c.file)) << c.file;
    EXPECT_EQ(halt.messages, std::vector<std::string>{c.message}) << c.file;
  }
  // None of the failures, not even the layout that was cut short, got as far as building the
  // window.
  EXPECT_EQ(main.builds, 0);
}

// The message box is as wide as the message's longest line, up to the screen's width: a
// long path, which cannot wrap, is not cut off.
TEST_F(LayoutLoaderTest, TheErrorBoxShowsTheWholeMessage) {
  const std::string path = "/home/leser/Dokumente/Handbuecher/Quillarium/Ausgabe-2026/Programm/";
  const std::string message = TFQLLLayout::NoLayoutText(path);
  const auto box = TLayoutHaltProcess::ErrorBox(message);
  box->show();
  // The box is shown without a modal loop, so no click is needed; handling the pending events
  // gives the label its final size before it is measured.
  QCoreApplication::processEvents();
  // This is the object name Qt itself gives the text label of a QMessageBox.
  auto* label = box->findChild<QLabel*>("qt_msgbox_label");
  ASSERT_NE(label, nullptr);
  // The path line is measured in the label's own font, with the quotes and full stop that the
  // message puts around it.
  EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(QString::fromStdString("\"" + path + "\".")));
  EXPECT_EQ(label->text().toStdString(), message);
  box->grab().save(quilltest::ScreenshotDir() + "/layout-error-box.png");
  box->hide();
}

TEST_F(LayoutLoaderTest, AnExceptionOutOfTheBuildEndsWithTheLastElement) {
  WriteLayout("good.qll", "<PANEL NAME=\"p\"><BUTTON NAME=\"b\"/></PANEL>");
  // The hook throws after the walk, when LastElement still holds the last element visited; hence
  // BUTTON and not PANEL in the message.
  main.onBuild = [](TLayoutLoad&) { throw std::runtime_error("kaputt"); };
  EXPECT_FALSE(Load("good.qll"));
  EXPECT_EQ(halt.messages,
            std::vector<std::string>{"Fehler beim Anzeigen der Layout-Datei \"good.qll:kaputt Letztes Element:BUTTON"});
}

TEST_F(LayoutLoaderTest, UncachedPicturesComeFromTheProgramFolderAndBelongToTheCaller) {
  quilltest::SubFolder("program/icons");
  WriteStrip(Program() + "icons/App.BMP", {Qt::red, Qt::blue});
  // The picture exists one level above the program folder, so the null result below comes from the
  // folder limit.
  WriteStrip(quilltest::TestFolder() + "beside.bmp", {Qt::red});
  WriteLayout("icon.qll", "<SCREEN/>");
  // Declared outside the hook so that the pictures outlive the load and the form, and can be
  // checked once both are gone.
  std::unique_ptr<TQLBitmap> first, second, outside, empty;
  main.onBuild = [&](TLayoutLoad& load) {
    first = load.LoadUncachedImage("icons/app.bmp");
    // Case and backslashes make no difference: both spellings lead to icons/App.BMP.
    second = load.LoadUncachedImage("ICONS\\App.bmp");
    outside = load.LoadUncachedImage("../beside.bmp");
    empty = load.LoadUncachedImage("");
  };
  ASSERT_TRUE(Load("icon.qll"));
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());  // each load its own picture, kept after the load
  EXPECT_EQ(first->Width(), 16);
  // With two stripes of 8 pixels, x = 12 lies in the second one, which is blue.
  EXPECT_EQ(second->Pixel(12, 3), 0x0000FFu);
  EXPECT_EQ(outside, nullptr);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(LayoutLoaderTest, AStreamThatGivesNoTreeBuildsNothingQuietly) {
  // Stray ends of attribute lists and nothing else: the reader skips them and makes no node.
  quilltest::WriteFile(Program() + "cut.qll", std::string("\x01\x00\x01\x00", 4));
  // A readable file without any node counts as success, in contrast to the empty file, which is
  // reported as an error.
  EXPECT_TRUE(Load("cut.qll"));
  EXPECT_EQ(main.builds, 0);
  EXPECT_TRUE(halt.messages.empty());
}

TEST_F(LayoutLoaderTest, TheFormLoadsFromItsStartTimerAndCloses) {
  WriteLayout("timer.qll", "<PANEL NAME=\"p\" IMAGE=\"pic.bmp\"/>");
  WriteStrip(Program() + "pic.bmp", {Qt::yellow});
  // The form is used directly because Load stops the timer that this test is about.
  TFQLLLayout form(Context());
  form.FLayoutFileName = "timer.qll";
  EXPECT_EQ(form.size(), QSize(320, 29));
  EXPECT_EQ(form.ProgressBar1->geometry(), QRect(8, 8, 305, 16));
  EXPECT_EQ(form.Timer1->interval(), 10);
  EXPECT_TRUE(form.Timer1->isActive());
  QImage shot;
  main.onBuild = [&](TLayoutLoad& load) {
    EXPECT_NE(load.LoadLayoutImage("pic.bmp"), nullptr);
    // The picture of the form is taken during the build, while it is still on screen; after exec
    // it has closed.
    shot = form.grab().toImage();
  };
  // Runs the event loop until the form closes itself: the timer fires after 10 ms, the load runs,
  // and exec returns. A form that stayed open would block the test here.
  form.exec();
  EXPECT_EQ(main.builds, 1);
  ASSERT_NE(Seen("p"), nullptr);
  EXPECT_NE(Seen("p")->image, nullptr);
  const QString shots = quilltest::ScreenshotDir();
  shot.save(shots + "/layout_loader.png");
}

}  // namespace
}  // namespace layouttest
