// What a browser's print hand-off puts on paper through the engine: the whole page, or
// only the selected words of a selection.

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "library/bookfiles/symboldb.h"
#include "output/browseroutput_qt.h"
#include "output/mailcommands.h"
#include "output/printbrowser.h"
#include "output/printpreview.h"
#include "pagerecorder.h"
#include "renderer/externobjects.h"
#include "renderer/layoutdata.h"
#include "support/eventloop_qt.h"
#include "support/test_support.h"
#include "support/testplugin.h"

namespace {

// The words on the PDF pages that print gives.
std::set<std::string> WordsPrinted(const std::string& name, const std::function<void(QPrinter&, TPrintPreview&)>& print) {
  // The name keeps the PDFs of different calls apart, so one call does not read what another has
  // written.
  const std::string pdf = quilltest::SubFolder("print") + name;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TPrintPreview preview(nullptr, &printer);
  print(printer, preview);
  // The job is closed before the preview sends its pages to the printer; pdftotext can read the
  // PDF only after that.
  preview.EndDoc();
  preview.Print();
  std::set<std::string> words;
  std::string word;
  // The "-" sends the text to standard output. The blank added at the end closes the last word,
  // which would otherwise be lost if the output stopped right after it.
  for (char c : quilltest::RunCommand("pdftotext '" + pdf + "' -") + " ") {
    // Without the cast, bytes above 127 could be negative and count as separators, which would
    // break up UTF-8 words. Line ends and form feeds separate words as blanks do.
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // As a set, the result tells which words were printed, but neither their order nor whether one
  // came twice.
  return words;
}

// Only the whole page has its page count checked here; for a selection the words alone decide.
std::set<std::string> PrintedWords(TQLBrowser& browser, bool selection, const std::string& name) {
  return WordsPrinted(name, [&](QPrinter& printer, TPrintPreview& preview) {
    if (selection)
      browser.PrintSelection(&printer, &preview);
    else
      EXPECT_EQ(browser.Print(&printer, &preview, false, false), 1);
  });
}

TEST(BrowserPrint, ASelectionPrintsItsWordsOnlyAndTheWholePageEverything) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // The settings and the output are declared before the window. The window is destroyed first and
  // deletes its child browser while both objects the browser points to still exist.
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(500, 300);
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
  browser->setGeometry(0, 0, 500, 300);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  // AddChild returns the new child, so this variable ends up holding the centre pane at the end of
  // the chain, not the QLX_FILE node.
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE)
                          ->AddChild(nkElement, QLX_SCREEN)
                          ->AddChild(nkElement, QLX_SCRMIDDLE)
                          ->AddChild(nkElement, QLX_PANECENTER);
  // For the same reason first and second are the text nodes, not their paragraphs; the selection
  // below needs the text nodes.
  tQLXDomNode* first = file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Alpha beta gamma delta");
  tQLXDomNode* second = file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Epsilon zeta eta theta");
  file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Omega");
  browser->ShowDom(std::move(root));
  // The layout is awaited, not assumed to be ready when ShowDom returns.
  ASSERT_TRUE(browser->WaitForLayout());
  browser->FMainPaintBox->grab();

  const std::set<std::string> all = PrintedWords(*browser, false, "browser-page.pdf");
  for (const char* word : {"Alpha", "delta", "Epsilon", "theta", "Omega"}) EXPECT_TRUE(all.count(word)) << word;

  browser->FSelStartNode = first;
  // Words count from 0 and the end word is included: word 1 of the first text is "beta", word 2 of
  // the second is "eta". "Alpha", "theta" and the whole third paragraph stay out.
  browser->FSelStartWord = 1;
  browser->FSelEndNode = second;
  browser->FSelEndWord = 2;
  const std::set<std::string> selected = PrintedWords(*browser, true, "browser-selection.pdf");
  EXPECT_EQ(selected, (std::set<std::string>{"beta", "gamma", "delta", "Epsilon", "zeta", "eta"}));
  // The page is laid out again afterwards.
  EXPECT_TRUE(browser->WaitForLayout());
  // The mark for printing a selection must not stay set on the layout that the screen uses
  // afterwards.
  EXPECT_FALSE(browser->Layout().PrintSelection);
}

// The document's text font prints at the percentage of FontBasePercent ([PrintMargins] of
// the product configuration): at 200 the lines stand twice as far apart as at 100.
TEST(BrowserPrint, TheTextFontPrintsAtTheConfiguredPercentage) {
  // Builds everything anew for each percentage and returns the vertical distance between the two
  // paragraphs on the first page, so the calls share no settings or layout.
  const auto lineGap = [](int32_t percent) {
    TTools tools;
    tools.FFontBasePercent = percent;
    TEngineOutput output(&tools, nullptr);
    QWidget window;
    window.resize(500, 300);
    auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
    browser->setGeometry(0, 0, 500, 300);
    window.show();
    auto root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
    // Gives the document's text font a fixed size, so that the percentage is the only difference
    // between the calls.
    file->AddChild(nkElement, QLX_TEXT)->Attrs = {{QLXA_SIZE, "10"}};
    tQLXDomNode* body =
        file->AddChild(nkElement, QLX_SCREEN)->AddChild(nkElement, QLX_SCRMIDDLE)->AddChild(nkElement, QLX_PANECENTER);
    body->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Alpha");
    body->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Omega");
    browser->ShowDom(std::move(root));
    EXPECT_TRUE(browser->WaitForLayout());
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(quilltest::SubFolder("print") + "percent.pdf"));
    printer.setPageSize(QPageSize(QPageSize::A4));
    TPrintPreview preview(nullptr, &printer);
    EXPECT_EQ(browser->Print(&printer, &preview, false, false), 1);
    // The positions are read from the pages the preview holds. Nothing is sent to the printer, so
    // this test needs no pdftotext.
    preview.EndDoc();
    std::map<std::string, qreal> at;
    quilltest::TPageRecorder recorder;
    // If a text is recorded twice, emplace keeps the position of the first one.
    for (const quilltest::TPlayedText& text : recorder.Texts(preview, 1)) at.emplace(text.text, text.at.y());
    // ASSERT_TRUE returns without a value and cannot be used in a lambda that returns one. A
    // missing word is reported here, and the lookup below then takes 0 for its position.
    EXPECT_TRUE(at.count("Alpha") && at.count("Omega"));
    return at["Omega"] - at["Alpha"];
  };
  const qreal whole = lineGap(100);
  // Also guards the division below: a gap of 0 would make the ratio meaningless.
  EXPECT_GT(whole, 0);
  // The tolerance accepts ratios from 1.65 to 2.35, as the gap need not grow exactly with the
  // font.
  EXPECT_NEAR(lineGap(200) / whole, 2.0, 0.35);
  EXPECT_NEAR(lineGap(0), whole, 1.0);  // 0: the font as it is
}

// The print job's way, as the browser's "print selection" entry takes it: the selection goes
// over to an off-screen copy of the page, which prints it. A page without a screen of its own
// goes to paper in one centre pane and prints its selection all the same.
TEST(BrowserPrint, TheJobsOffscreenCopyPrintsTheSelectionOfTheShownPage) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  TQLBrowserPrints prints(nullptr, &tools, &output);
  QWidget window;
  window.resize(500, 300);
  // The shown browser gets no output of its own; the output is given to prints, which makes the
  // off-screen copy.
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, nullptr});
  browser->setGeometry(0, 0, 500, 300);
  window.show();
  for (const bool screen : {true, false}) {
    SCOPED_TRACE(screen ? "with a screen" : "without a screen");
    auto root = std::make_unique<tQLXDomNode>();
    // Without a screen this stays the root, and the paragraphs hang directly under it.
    tQLXDomNode* body = root.get();
    if (screen)
      body = root->AddChild(nkElement, QLX_FILE)
                 ->AddChild(nkElement, QLX_SCREEN)
                 ->AddChild(nkElement, QLX_SCRMIDDLE)
                 ->AddChild(nkElement, QLX_PANECENTER);
    tQLXDomNode* first = body->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Alpha beta gamma delta");
    tQLXDomNode* second = body->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Epsilon zeta eta theta");
    body->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Omega");
    browser->ShowDom(std::move(root));
    ASSERT_TRUE(browser->WaitForLayout());
    // Made before anything is selected: the same object answers false now and true once the fields
    // are set, so it has to read the browser's current state.
    std::unique_ptr<IPrintBrowser> source = prints.Source(browser);
    EXPECT_FALSE(source->HasSelection());
    browser->FSelStartNode = first;
    browser->FSelStartWord = 1;
    browser->FSelEndNode = second;
    browser->FSelEndWord = 2;
    ASSERT_TRUE(source->HasSelection());

    std::unique_ptr<IPrintBrowser> offscreen = prints.MakeOffscreen(&window, source.get());
    // The copy has nodes of its own, while the selection points to nodes of the shown page. It is
    // therefore taken over by TakeSelection, after ShowDom has given the off-screen browser its
    // document.
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(source->Document());
    ASSERT_TRUE(offscreen->ShowDom(std::move(copy)));
    offscreen->TakeSelection(*source);
    ASSERT_TRUE(offscreen->HasSelection());
    // Starts at 0, so the page count below also fails if the callback is never run.
    int32_t pages = 0;
    const std::set<std::string> words =
        WordsPrinted(screen ? "job-selection.pdf" : "job-selection-plain.pdf",
                     [&](QPrinter& printer, TPrintPreview& preview) { pages = offscreen->PrintSelection(&printer, &preview); });
    EXPECT_EQ(pages, 1);
    EXPECT_EQ(words, (std::set<std::string>{"beta", "gamma", "delta", "Epsilon", "zeta", "eta"}));
  }
}

// The print preview's off-screen copy of a page draws the plug-in pictures the page shows.
TEST(BrowserPrint, TheOffscreenCopyDrawsTheSourcesPluginPictures) {
  const std::string folder = quilltest::FolderWithPicturePlugin("print-dll");
  TExternObjects plugins(folder);
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  TQLBrowserPrints prints(nullptr, &tools, &output);
  QWidget window;
  // The plug-ins are given to the shown browser alone; prints is made without them. The off-screen
  // copy can draw the picture only if it gets them by way of its source.
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, nullptr, &plugins});
  std::unique_ptr<IPrintBrowser> source = prints.Source(browser);
  std::unique_ptr<IPrintBrowser> offscreen = prints.MakeOffscreen(&window, source.get());
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* para = root->AddChild(nkElement, QLX_P);
  para->AddChild(nkText, 0, "Bild ");
  // This pointer is still used after the tree has moved into the off-screen browser, because
  // moving the root's unique_ptr leaves the nodes where they are.
  tQLXDomNode* object = para->AddChild(nkElement, QLX_OBJECT);
  SetAttr(object->Attrs, QLXA_TYPE, "qlextern");
  SetAttr(object->Attrs, QLXA_VALUE, "testbild");
  SetAttr(object->Attrs, QLXA_SRC, "rot");
  ASSERT_TRUE(offscreen->ShowDom(std::move(root)));
  // The plug-in's picture hangs on an image node inside the object's own data. Each step is
  // asserted, since the next one dereferences it.
  const auto* data = NodeData<TQLXObjectData>(object);
  ASSERT_NE(data, nullptr);
  ASSERT_NE(data->ImageNode, nullptr);
  const auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(picture->Bitmap, nullptr);
  EXPECT_EQ(picture->Bitmap->Width(), 40);
  EXPECT_EQ(picture->Bitmap->Height(), 30);
}

// A page's named references ("&alpha;") are drawn with the symbol database's pictures: the
// text saved or mailed from the page carries the same pictures.
TEST(BrowserExport, NamedReferencesTakeTheirGlyphPicturesIntoTheRtf) {
  const std::string folder = quilltest::SubFolder("export-symbols");
  std::vector<uint8_t> gif;
  ASSERT_TRUE(EncodePicture(*NewBitmap(8, 12, 0x00FF00), TPictureFormat::Gif, gif));
  // The same picture is stored under three size prefixes, so the test does not depend on which of
  // them is looked up.
  for (const char* size : {"u08", "u10", "u12"})
    quilltest::WriteFile(folder + size + "_alpha.gif", std::string(gif.begin(), gif.end()));
  TTools tools;
  tools.FSymbolsDB = TakeOwnership(new TSymbolsDB(folder));
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(300, 120);
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
  browser->setGeometry(0, 0, 300, 120);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  // The reference stays in the node as plain text; no picture node is added by hand.
  root->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Winkel &alpha; gemessen");
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(browser->WaitForLayout());
  std::string rtf, plain;
  ASSERT_TRUE(browser->GetRtfForSave(nullptr, rtf, plain));
  // An embedded picture opens with this group in RTF.
  EXPECT_NE(rtf.find("{\\pict"), std::string::npos) << rtf;
  TQLBrowserMail mail(*browser, &tools);
  // Emptied so that the check below cannot pass on the text of the first export.
  rtf.clear();
  ASSERT_TRUE(mail.GetRtfForSave(browser->FDocument.get(), rtf, plain));
  EXPECT_NE(rtf.find("{\\pict"), std::string::npos) << rtf;
}

}  // namespace
