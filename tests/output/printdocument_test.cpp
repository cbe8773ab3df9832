/*
 * Prints small document trees through PrintDocument onto a PDF printer and checks the result with
 * the poppler tools, the page counts or the log. Four of the five cases share one handbook tree
 * and one set of print settings; the table scaling case builds its own single row. Where a preview
 * is passed, control runs in a fixed order: PrintDocument fills it, EndDoc closes it, the stored
 * pages are counted, and Print writes the PDF, which can be read only after that. Cases that need
 * a poppler tool skip themselves when it is not installed.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPageSize>
#include <QPrinter>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/log_capture.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

using quilltest::Element;
using quilltest::Text;

namespace {

// Appends a text node to the children the parent already has, so several calls on one paragraph
// build one line from pieces, as the footer case does with " Blatt " and " von " around its
// macros.
void Say(tQLXDomNode* parent, const std::string& text) { parent->AddChild(nkText, 0, text); }

// A handbook chapter: header and footer on every page, a long table whose first row
// repeats, a landscape part with a wide table, and a closing portrait part.
void BuildHandbook(tQLXDomNode& root, int tableRows) {
  Text(Element(Element(&root, QLX_HDRFTR, {{QLXA_POSITION, "haeder"}, {QLXA_PAGE, "all"}}), QLX_P),
       "Quillarium Handbuch Kopfzeile");
  Text(Element(Element(&root, QLX_HDRFTR, {{QLXA_POSITION, "footer"}, {QLXA_PAGE, "all"}}), QLX_P),
       "Fusszeile der Druckprobe");
  // The title comes back in the handbook case as the second half of the preview's job title, after
  // the program name.
  Element(&root, QLX_DOCPROP, {{QLXA_TITLE, "Druckprobe"}});
  tQLXDomNode* screen = Element(&root, QLX_SCREEN);
  // Text in the bottom part of the screen must stay off the paper. The handbook case looks for
  // these words on each page and expects none.
  Text(Element(Element(Element(screen, QLX_SCRBOTTOM), QLX_PANECENTER), QLX_P), "Nie gedruckt");
  tQLXDomNode* pane = Element(Element(screen, QLX_SCRMIDDLE), QLX_PANECENTER);
  Text(Element(pane, QLX_P), "Kapitel Drucken");
  // These paragraphs stand before the table, so the table starts below other text and its header
  // row does not simply open the document.
  for (int i = 1; i <= 12; ++i)
    Say(Element(pane, QLX_P), "Absatz " + std::to_string(i) +
                                   " erklaert, wie der Leser eine Seite des Handbuchs auf Papier bringt und "
                                   "was er dabei einstellen kann.");
  tQLXDomNode* table = Element(pane, QLX_TABLE, {{QLXA_BORDER, "1"}});
  // The fixed row is the one that repeats. "Nummer" occurs nowhere else in the tree, so finding
  // the word on a page proves that the header row was drawn there.
  tQLXDomNode* head = Element(table, QLX_TRFIXED);
  Text(Element(head, QLX_TDFIXED), "Nummer");
  Text(Element(head, QLX_TDFIXED), "Eintrag");
  // The words end in the row number, which tells a body row from the header cell: "Eintrag 7" is a
  // row, a bare "Eintrag" is the header.
  for (int r = 1; r <= tableRows; ++r) {
    tQLXDomNode* row = Element(table, QLX_TR);
    Say(Element(row, QLX_TD), std::to_string(r));
    Say(Element(row, QLX_TD), "Eintrag " + std::to_string(r));
  }
  Text(Element(pane, QLX_P), "Nach der Tabelle");
  // Starts a new page and turns what follows. Together with the second break below it makes at
  // least three pages, however few table rows were asked for.
  Element(pane, QLX_PAGEBRK, {{QLXA_ORIENTATION, "landscape"}});
  Text(Element(pane, QLX_P), "Querformat Abschnitt");
  tQLXDomNode* wide = Element(pane, QLX_TABLE, {{QLXA_BORDER, "1"}});
  for (int r = 1; r <= 3; ++r) {
    tQLXDomNode* row = Element(wide, QLX_TR);
    // Cell texts run from Q1.1 to Q3.6 and contain neither "Nummer" nor "Querformat", so the
    // searches for those two words cannot hit this table.
    for (int c = 1; c <= 6; ++c) Say(Element(row, QLX_TD), "Q" + std::to_string(r) + "." + std::to_string(c));
  }
  Element(pane, QLX_PAGEBRK);
  Text(Element(pane, QLX_P), "Anhang im Hochformat");
}

// Print settings shared by the cases. The printing code gets the address of tools, so the object
// has to outlive the PrintDocument call. The left margin is in millimetres: 20 / 25.4 * 72 gives
// the 56.7 points that the handbook case measures against.
struct TSettings {
  TSettings() {
    tools.FPrintMarginLeft = 20;
    tools.FPrintMarginTop = 20;
    tools.FPrintMarginRight = 20;
    tools.FPrintMarginBottom = 25;
    tools.FHeaderMargin = 13;
    tools.FFooterMargin = 13;
    // Without this option the header row need not come back on the table's later pages, and the
    // handbook case checks that it does.
    tools.FOptions.SetValue(Opt::PRINTREPEATTABLEHEADER, "1");
  }
  TTools tools;
};

// Returns the text of one page by giving the same number as first and last page; the closing dash
// sends the text to standard output. The layout switch keeps the arrangement on the paper, so a
// row standing higher on the page also comes earlier in the string. The header row check depends
// on that.
std::string PageText(const std::string& pdf, int page) {
  return quilltest::RunCommand("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                               pdf + "' -");
}

}  // namespace

TEST(PrintDocument, LongHandbookPrintsToPdfWithHeadersFootersRepeatedRowsAndALandscapePart) {
  if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdfinfo")) {
    GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed";
  }
  // Declared before the layout built on it, so it is destroyed after the layout.
  quilltest::FakeBrowser browser;
  TCanvasFont base;
  base.Name = "Arial";
  base.Size = 10;
  browser.fonts.BaseText = base;
  TQLBrowserLayout layout(browser);
  tQLXDomNode root;
  BuildHandbook(root, 150);
  TSettings settings;

  const std::string pdf = quilltest::SubFolder("print") + "handbook.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TPrintPreview preview(nullptr, &printer);
  const int32_t pages = PrintDocument(&layout, &root, &printer, &preview, TPrintOptions{}, {&settings.tools});
  preview.EndDoc();
  // The table is expected on two pages or more, and the landscape part and the appendix take one
  // each, which makes four the least.
  ASSERT_GE(pages, 4);
  EXPECT_EQ(preview.GetPageCount(), pages);
  EXPECT_EQ(preview.PrintJobTitle, "Quillarium7Q7 - Druckprobe");
  // The path leads to the centre pane: the screen is the root's fourth child after header, footer
  // and properties, its middle part is the second child, and the pane is the first below that.
  // This tree was never laid out for display, so printing must leave its Data null.
  EXPECT_EQ(root.Children[3]->Children[1]->Children[0]->Data, nullptr) << "the shown tree keeps its layout data";
  preview.Print();

  // 999 lies far above the real page count, so a size line is printed for each page of the file.
  const std::string info = quilltest::RunCommand("pdfinfo -f 1 -l 999 '" + pdf + "'");
  // The newline after the number makes the match exact: a count of 5 is not found in "50".
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
  const std::regex sizes("Page +[0-9]+ size: +([0-9.]+) x ([0-9.]+) pts");
  int sized = 0;
  for (auto it = std::sregex_iterator(info.begin(), info.end(), sizes); it != std::sregex_iterator(); ++it, ++sized) {
    // A4 is 210 by 297 mm, which is 595.3 by 841.9 points. The landscape page has to pass too,
    // because its content is turned and the sheet is not.
    EXPECT_NEAR(std::stod((*it)[1]), 595.3, 1) << "page " << sized + 1;
    EXPECT_NEAR(std::stod((*it)[2]), 841.9, 1) << "page " << sized + 1;
  }
  EXPECT_EQ(sized, pages);

  // Every page: the header and the footer. The table's pages: its header row on top.
  int tablePages = 0, landscapePage = 0;
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    const std::string text = PageText(pdf, page);
    EXPECT_NE(text.find("Quillarium Handbuch Kopfzeile"), std::string::npos) << text;
    EXPECT_NE(text.find("Fusszeile der Druckprobe"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nie gedruckt"), std::string::npos);
    // A prefix match: it hits rows 1, 10 to 19 and 100 to 150. A page holding nothing but rows 20
    // to 99 is not counted as a table page here.
    const bool rows = text.find("Eintrag 1") != std::string::npos;
    if (rows) {
      ++tablePages;
      EXPECT_NE(text.find("Nummer"), std::string::npos) << "repeated header row missing";
      // The header row stands above the first row of the page.
      const std::regex first("Eintrag ([0-9]+)");
      std::smatch m;
      ASSERT_TRUE(std::regex_search(text, m, first));
      // The pattern needs a number behind the word, so the header's own "Eintrag" cell cannot be
      // taken for the first row. Position 0 is the offset of the whole match.
      EXPECT_LT(text.find("Nummer"), static_cast<size_t>(m.position(0)));
    }
    if (text.find("Querformat") != std::string::npos) landscapePage = page;
  }
  EXPECT_GE(tablePages, 2) << "the table should run over several pages";
  // Zero means that no page had the word. The check stands before the page number is used in the
  // commands below.
  ASSERT_GT(landscapePage, 0);
  EXPECT_EQ(PageText(pdf, landscapePage).find("Nummer"), std::string::npos) << "no header rows after the table";
  EXPECT_NE(PageText(pdf, pages).find("Anhang im Hochformat"), std::string::npos);

  // The landscape part is turned a quarter on its portrait sheet: its words run upwards.
  const std::string boxes = quilltest::RunCommand("pdftotext -bbox -f " + std::to_string(landscapePage) + " -l " +
                                                  std::to_string(landscapePage) + " '" + pdf + "' -");
  const std::regex word(
      "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Querformat</word>");
  // The match keeps iterators into the searched string, so both texts it is used on are held in
  // named variables instead of temporaries.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(boxes, m, word)) << boxes;
  // Groups 1 to 4 are left, top, right and bottom. A word lying flat is wider than tall, say 50 by
  // 12; turned a quarter it measures 12 by 50, and 50 is more than twice 12.
  EXPECT_GT(std::stod(m[4]) - std::stod(m[2]), 2 * (std::stod(m[3]) - std::stod(m[1])));
  // Left margin of the portrait pages: at least 20 mm (56.7 pt) less rounding.
  const std::string first = quilltest::RunCommand("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -");
  const std::regex kapitel("<word xMin=\"([0-9.]+)\"[^>]*>Kapitel</word>");
  ASSERT_TRUE(std::regex_search(first, m, kapitel));
  // 52 leaves almost 5 points of slack below the 56.7 of the margin.
  EXPECT_GT(std::stod(m[1]), 52.0);

  if (quilltest::HaveProgram("pdftoppm")) {
    const QString dir = quilltest::ScreenshotDir();
    quilltest::RunCommand("pdftoppm -r 50 -png '" + pdf + "' '" + dir.toStdString() + "/print-handbook'");
    // pdftoppm pads the page number to the digits of the last page: the first picture ends in -1
    // up to 9 pages and in -01 from 10 to 99.
    EXPECT_TRUE(QFile::exists(dir + "/print-handbook-1.png") || QFile::exists(dir + "/print-handbook-01.png"));
  }
}

TEST(PrintDocument, SimulateOnlyLaysOutButDrawsNothing) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  tQLXDomNode root;
  BuildHandbook(root, 60);
  TSettings settings;
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(quilltest::SubFolder("print") + "simulated.pdf"));
  TPrintPreview preview(nullptr, &printer);
  TPrintOptions options;
  options.SimulateOnly = 1;
  // Two page breaks alone would give three pages if this tree were drawn. The result of 1 shows
  // that the simulation stops before pages are cut.
  EXPECT_EQ(PrintDocument(&layout, &root, &printer, &preview, options, {&settings.tools}), 1);
  preview.EndDoc();
  EXPECT_EQ(preview.GetPageCount(), 1);
  // A null tree is accepted and reports zero pages.
  EXPECT_EQ(PrintDocument(&layout, nullptr, &printer, &preview, {}, {&settings.tools}), 0);
}

TEST(PrintDocument, WithoutAPreviewAHiddenOnePrintsThePagesAtTheEnd) {
  if (!quilltest::HaveProgram("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  tQLXDomNode root;
  BuildHandbook(root, 150);
  TSettings settings;
  const std::string pdf = quilltest::SubFolder("print") + "hidden.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  // No Print call follows: the file has to be complete when PrintDocument returns, so it can be
  // inspected straight away.
  const int32_t pages = PrintDocument(&layout, &root, &printer, nullptr, TPrintOptions{}, {&settings.tools});
  ASSERT_GT(pages, 1);
  const std::string info = quilltest::RunCommand("pdfinfo '" + pdf + "'");
  EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
}

TEST(PrintDocument, TableScalingFollowsThePrintOptions) {
  // One row of two cells whose words fit at no size: the font step tries every size from
  // the cells' 10 points down to PRINTSKALETABLEMIN, and what follows depends on the options.
  struct Case {
    const char* scale;
    const char* least;
    const char* wrap;
    std::vector<std::string> lines;
  } cases[] = {
      {"1", "8", "0",
       {"skale down FontSize:10 MinSize:8", "skale down FontSize:9 MinSize:8", "skale down FontSize:8 MinSize:8",
        "reset FontSize:10"}},
      {"1", "9", "1", {"skale down FontSize:10 MinSize:9", "skale down FontSize:9 MinSize:9", "skaled ok"}},
      {"1", "0", "0", {}},  // no font step
      {"0", "8", "0", {}},  // no scaling at all
  };
  // Without a blank the word offers no place to break. Even at one point per letter it needs 1200
  // points, against the 595 of an A4 sheet.
  const std::string word(1200, 'w');
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scale) + "/" + c.least + "/" + c.wrap);
    // Log state is global, so each row starts from a reset one. Warnings are the one level
    // switched on here, and the scaling messages are expected among them.
    ResetLogStateForTests();
    LogDebugEnabled = LogErrorEnabled = LogInfoEnabled = false;
    LogWarningEnabled = true;
    InitLogFiles(quilltest::SubFolder("logs") + "printscale.log", false);

    quilltest::FakeBrowser browser;
    TCanvasFont base;
    base.Name = "Arial";
    base.Size = 10;
    browser.fonts.BaseText = base;
    TQLBrowserLayout layout(browser);
    tQLXDomNode root;
    tQLXDomNode* pane = Element(Element(Element(&root, QLX_SCREEN), QLX_SCRMIDDLE), QLX_PANECENTER);
    tQLXDomNode* row = Element(Element(pane, QLX_TABLE), QLX_TR);
    Say(Element(row, QLX_TD), word);
    Say(Element(row, QLX_TD), word);
    TSettings settings;
    settings.tools.FOptions.SetValue(Opt::PRINTSKALETABLE, c.scale);
    settings.tools.FOptions.SetValue(Opt::PRINTSKALETABLEMIN, c.least);
    settings.tools.FOptions.SetValue(Opt::PRINTTABLEWRAP, c.wrap);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(quilltest::SubFolder("print") + "scaled.pdf"));
    TPrintPreview preview(nullptr, &printer);
    TPrintOptions options;
    // Scaling happens during layout, so a simulated run is enough to produce the messages.
    options.SimulateOnly = 1;
    std::vector<std::string> lines;
    {
      // The inner block limits the capture to the PrintDocument call; it ends before the preview
      // is closed and the log state is reset.
      quilltest::LogCapture log;
      PrintDocument(&layout, &root, &printer, &preview, options, {&settings.tools});
      for (const std::string& line : log.Lines()) {
        const size_t at = line.find("Table");
        if (at == std::string::npos) continue;
        std::string text = line.substr(at);
        // The sizes tried, without the widths that follow them.
        if (const size_t widths = text.find("(Table.Width"); widths != std::string::npos) text.erase(widths);
        // The shortest lead must come last, since it also begins the other two. Tried first, it
        // would turn "Table to large, skale down" into "to large, skale down".
        for (const char* lead : {"Table to Large for Printing, ", "Table to large, ", "Table "})
          if (text.rfind(lead, 0) == 0) {
            text.erase(0, std::strlen(lead));
            break;
          }
        lines.push_back(text);
      }
    }
    preview.EndDoc();
    EXPECT_EQ(lines, c.lines);
    // The least size reaches the layout even where scaling is off: the last row still expects 8.
    EXPECT_EQ(layout.PrintScaleTableLeast, std::atoi(c.least));
    ResetLogStateForTests();
  }
}

TEST(PrintDocument, PageMacrosInTheFooterNumberEveryPage) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  quilltest::FakeBrowser browser;
  TCanvasFont base;
  base.Name = "Arial";
  base.Size = 10;
  browser.fonts.BaseText = base;
  TQLBrowserLayout layout(browser);
  tQLXDomNode root;
  BuildHandbook(root, 150);
  // The footer gets the page number and the page total.
  tQLXDomNode* footer = root.Children[1]->Children[0].get();
  Say(footer, " Blatt ");
  Element(footer, QLX_MACRO, {{QLXA_FUNCTION, "page"}});
  Say(footer, " von ");
  Element(footer, QLX_MACRO, {{QLXA_FUNCTION, "numpages"}});
  TSettings settings;
  const std::string pdf = quilltest::SubFolder("print") + "numbered.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  TPrintPreview preview(nullptr, &printer);
  const int32_t pages = PrintDocument(&layout, &root, &printer, &preview, TPrintOptions{}, {&settings.tools});
  preview.EndDoc();
  preview.Print();
  ASSERT_GE(pages, 3);
  for (int page = 1; page <= pages; ++page) {
    const std::string text = PageText(pdf, page);
    // For page 1 of 5 the pattern is "Blatt 1 von 5" with any run of blanks between. The blank
    // behind the page number keeps 1 from matching 12, and the word boundary keeps 5 from matching
    // 50. The total must already be right on the first page.
    const std::regex numbered("Blatt +" + std::to_string(page) + " +von +" + std::to_string(pages) + "\\b");
    EXPECT_TRUE(std::regex_search(text, numbered)) << "page " << page << "\n" << text;
  }
}
