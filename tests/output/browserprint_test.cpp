// What a browser's print hand-off puts on paper through the engine: the whole page, or
// only the selected words of a selection.

#include <gtest/gtest.h>

#include <QPageSize>
#include <QPrinter>
#include <QWidget>
#include <set>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/browseroutput_qt.h"
#include "output/printpreview.h"
#include "support/eventloop_qt.h"
#include "support/test_support.h"

namespace {

std::set<std::string> PrintedWords(TQLBrowser& browser, bool selection, const std::string& name) {
  const std::string pdf = quilltest::SubFolder("print") + name;
  QPrinter printer;
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TPrintPreview preview(nullptr, &printer);
  if (selection)
    browser.PrintSelection(&printer, &preview);
  else
    EXPECT_EQ(browser.Print(&printer, &preview, false, false), 1);
  preview.EndDoc();
  preview.Print();
  std::set<std::string> words;
  std::string word;
  for (char c : quilltest::RunCommand("pdftotext '" + pdf + "' -") + " ") {
    if (static_cast<unsigned char>(c) <= ' ') {
      if (!word.empty()) words.insert(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

TEST(BrowserPrint, ASelectionPrintsItsWordsOnlyAndTheWholePageEverything) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(500, 300);
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
  browser->setGeometry(0, 0, 500, 300);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE)
                          ->AddChild(nkElement, QLX_SCREEN)
                          ->AddChild(nkElement, QLX_SCRMIDDLE)
                          ->AddChild(nkElement, QLX_PANECENTER);
  tQLXDomNode* first = file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Alpha beta gamma delta");
  tQLXDomNode* second = file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Epsilon zeta eta theta");
  file->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Omega");
  browser->ShowDom(std::move(root));
  ASSERT_TRUE(browser->WaitForLayout());
  browser->FMainPaintBox->grab();

  const std::set<std::string> all = PrintedWords(*browser, false, "browser-page.pdf");
  for (const char* word : {"Alpha", "delta", "Epsilon", "theta", "Omega"}) EXPECT_TRUE(all.count(word)) << word;

  browser->FSelStartNode = first;
  browser->FSelStartWord = 1;
  browser->FSelEndNode = second;
  browser->FSelEndWord = 2;
  const std::set<std::string> selected = PrintedWords(*browser, true, "browser-selection.pdf");
  EXPECT_EQ(selected, (std::set<std::string>{"beta", "gamma", "delta", "Epsilon", "zeta", "eta"}));
  // The page is laid out again afterwards.
  EXPECT_TRUE(browser->WaitForLayout());
  EXPECT_FALSE(browser->Layout().PrintSelection);
}

}  // namespace
