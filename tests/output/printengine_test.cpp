/*
 * Exercises the print engine below PrintDocument: its font table, the recording of canvas calls as
 * commands, the cutting of those commands into pages, and the page height, title and document
 * handling with and without a preview. In the recording and pagination cases y runs on through one
 * endless page, whose body is 2830 units high unless a case changes the paper. Pagination cases
 * work in a fixed order: record through the engine, call Paginate, then read the stored pages back
 * with Find or Texts. Recorder cases read FCommands directly and never paginate.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "output/printengine.h"
#include "platform/qlbitmap.h"
#include "printjob.h"
#include "support/programsteps_qt.h"

using quilltest::TPrintJob;

namespace {

// Builds a font from the parts that make up a font table key: name, size, style and colour.
TCanvasFont Arial(int32_t size, uint8_t style, uint32_t color) {
  TCanvasFont font;
  font.Name = "Arial";
  font.Size = size;
  font.Style = style;
  font.Color = color;
  return font;
}

}  // namespace

// A key is the lower-case name, the size, one letter per style and the colour. IndexOf gives a new
// key the next free index and a known key its old one.
TEST(PrintFontTable, OneEntryPerKeyAndBlackStoredFontsInBlackAndWhite) {
  // The rows run in order against one table, so an expected index depends on the rows before it.
  // The third repeats the first and must get 0 again.
  struct Case {
    TCanvasFont font;
    bool blackAndWhite;
    uint16_t index;
    const char* key;
    uint32_t storedColor;
  } cases[] = {
      {Arial(10, fsBold, 0), false, 0, "arial;10;f;0", 0},
      {Arial(10, fsBold, 255), false, 1, "arial;10;f;255", 255},
      {Arial(10, fsBold, 0), false, 0, "arial;10;f;0", 0},
      {Arial(10, fsBold | fsItalic | fsUnderline | fsStrikeOut, 0), false, 2, "arial;10;fius;0", 0},
      {Arial(12, 0, 255), true, 3, "arial;12;;255", 0},
  };
  TPrintFontTable table;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(table.IndexOf(c.font, c.blackAndWhite), c.index);
    EXPECT_EQ(table.Key(c.index), c.key);
    // In black and white the key keeps the colour asked for while the stored font turns black: the
    // last row has 255 in its key and 0 in the font.
    EXPECT_EQ(table.Font(c.index).Color, c.storedColor);
  }
  // Five lookups leave four entries because of the repeated font.
  EXPECT_EQ(table.Count(), 4u);
}

// Recording takes over the canvas state at the moment of the call, so font, brush and pen have to
// be set before the command that should carry them.
TEST(PrintRecorder, RecordsEveryCallWithItsRectangleFontAndColours) {
  TPrintJob job;
  TQLPrintEngine& engine = *job.engine;
  TCanvas& canvas = job.Canvas();
  engine.TableHeaderBegin(canvas, 40);  // nothing recorded yet: its own y
  canvas.SetFont(Arial(10, 0, 255));
  canvas.SetBrushColor(0x00FF00);
  canvas.SetPenColor(0x0000FF);
  canvas.SetPenWidth(3);
  engine.TextOut(canvas, 10, 700, "rot");
  engine.TextOut(canvas, 10, 720, "");
  engine.TextOut(canvas, 10, 740, "   ");
  engine.TableHeaderEnd(canvas, 999);  // the last recorded command's top
  engine.Line(canvas, 1, 2, 3, 4);
  // Switched on in the middle of the recording: the commands already stored keep their colours,
  // and the fill after it gets a white brush and a black pen.
  engine.FBlackAndWhite = true;
  engine.FillRect(canvas, {5, 6, 7, 8});

  std::vector<TPCommand> commands;
  // The list is walked by sequence number until NoSeq. The rectangle is asked for separately with
  // RectOf and copied into the command, so that the checks below can read both from one place.
  for (auto seq = engine.FCommands.First(); seq != TCommandList::NoSeq; seq = engine.FCommands.Next(seq)) {
    commands.push_back(engine.FCommands.At(seq));
    commands.back().FRect = engine.FCommands.RectOf(seq);
  }
  // Header begin, "rot", the blanks, header end, the line and the fill. The empty text left no
  // command.
  ASSERT_EQ(commands.size(), 6u);
  EXPECT_EQ(commands[0].FKind, pcHeaderRowsBegin);
  // A marker is one unit high, from the y it was given to y + 1, and has no width.
  EXPECT_EQ(commands[0].FRect, (TRect{0, 40, 0, 41}));
  EXPECT_EQ(commands[1].FText, "rot");
  // A text keeps its left and top; right and bottom stay 0.
  EXPECT_EQ(commands[1].FRect, (TRect{10, 700, 0, 0}));
  EXPECT_EQ(engine.FFontTable.Key(commands[1].FFontIndex), "arial;10;;255");
  EXPECT_EQ(commands[1].FBrushColor, 0x00FF00u);
  EXPECT_EQ(commands[1].FPenColor, 0x0000FFu);
  EXPECT_EQ(commands[1].FPenWidth, 3);
  EXPECT_EQ(commands[2].FText, "   ") << "blanks are recorded, the empty text is not";
  // The end marker takes 740, the top of the blanks recorded just before it, and not the 999
  // passed in.
  EXPECT_EQ(commands[3].FRect, (TRect{0, 740, 0, 741}));
  EXPECT_EQ(commands[4].FRect, (TRect{1, 2, 3, 4}));
  EXPECT_EQ(commands[5].FBrushColor, 0xFFFFFFu) << "black and white: white brush";
  EXPECT_EQ(commands[5].FPenColor, 0u);

  // Drawn at once for headers and footers: nothing recorded, breaks and markers ignored.
  engine.FDirectDraw = true;
  engine.TextOut(canvas, 0, 0, "Kopf");
  engine.PageBreak(canvas, 10, 1);
  engine.TableBegin(canvas, 10);
  engine.TableHeaderBegin(canvas, 10);
  // Still the six from before: none of the four calls in direct drawing reached the list.
  EXPECT_EQ(engine.FCommands.Count(), 6u);
}

TEST(PrintRecorder, AWordGoingOnWhereTheTextBeforeEndedJoinsIt) {
  // Each row shifts or separates the second word from the first in one respect, so a failing row
  // names the condition that broke.
  struct TCase {
    const char* name;
    int32_t dx;        // from the first word's end
    int32_t dy;
    bool otherFont;
    bool lineBetween;
    // Text commands expected: 1 when the second word joined the first, 2 when it stayed on its
    // own.
    size_t commands;
  };
  const TCase cases[] = {
      {"same line, right after", 0, 0, false, false, 1},
      {"a justified gap", 3, 0, false, false, 2},
      {"overlapping", -1, 0, false, false, 2},
      {"next line", 0, 20, false, false, 2},
      {"another font", 0, 0, true, false, 2},
      {"an underline drawn between", 0, 0, false, true, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TPrintJob job;
    TQLPrintEngine& engine = *job.engine;
    TCanvas& canvas = job.Canvas();
    canvas.SetFont(Arial(10, 0, 0));
    engine.TextOut(canvas, 100, 300, "Seite ");
    // Measured with the font the first word was recorded in, so a dx of 0 is exactly its end. One
    // unit less already counts as overlapping and prevents the join.
    const int32_t end = 100 + canvas.TextWidth("Seite ");
    // Another command between the two words keeps them apart even though the positions fit.
    // Joining across it would change the drawing order.
    if (c.lineBetween) engine.Line(canvas, 100, 310, end, 310);
    if (c.otherFont) canvas.SetFont(Arial(10, 1, 0));
    engine.TextOut(canvas, end + c.dx, 300 + c.dy, "eins");
    size_t texts = 0;
    std::string all;
    for (auto seq = engine.FCommands.First(); seq != TCommandList::NoSeq; seq = engine.FCommands.Next(seq))
      if (engine.FCommands.At(seq).FKind == pcText) ++texts, all += engine.FCommands.At(seq).FText;
    EXPECT_EQ(texts, c.commands);
    // Joined or not, no character may be lost or change its order.
    EXPECT_EQ(all, "Seite eins");
    if (c.commands == 1) {
      // The joined command keeps the corner of the first word.
      EXPECT_EQ(engine.FCommands.RectOf(engine.FCommands.First()), (TRect{100, 300, 0, 0}));
    }
  }
}

// Draw fits a picture to the body by its height and keeps the proportions: 2500 / 3000 of 1000 is
// 833, so the right edge is 100 + 833 = 933 and the bottom 50 + 2500 = 2550. A picture that fits
// stays a plain image in its own size.
TEST(PrintRecorder, APictureTallerThanTheBodyIsScaledToIt) {
  TPrintJob job;
  job.preview->SetPaperHeight(2640);  // body 2640 - 70 - 70 = 2500
  auto tall = NewBitmap(1000, 3000, 0xFF0000);
  auto small = NewBitmap(20, 30, 0x00FF00);
  job.engine->Draw(job.Canvas(), 100, 50, *tall);
  job.engine->Draw(job.Canvas(), 100, 50, *small);
  auto seq = job.engine->FCommands.First();
  EXPECT_EQ(job.engine->FCommands.At(seq).FKind, pcStretchImage);
  EXPECT_EQ(job.engine->FCommands.RectOf(seq), (TRect{100, 50, 933, 2550}));
  seq = job.engine->FCommands.Next(seq);
  EXPECT_EQ(job.engine->FCommands.At(seq).FKind, pcImage);
  EXPECT_EQ(job.engine->FCommands.At(seq).FGraphicHeight, 30);
  small.reset();  // the command keeps its own picture
  EXPECT_EQ(job.engine->FCommands.At(seq).FGraphic->Height(), 30);
}

TEST(Pagination, ShortDocumentIsOnePageDrawnBelowTheTopMargin) {
  TPrintJob job;
  job.engine->TextOut(job.Canvas(), 200, 0, "Hallo");
  EXPECT_EQ(job.Paginate(), 1);
  EXPECT_EQ(job.engine->FPageCount, 1);
  const auto* text = job.Find(1, "Hallo");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->at.x(), 200);
  // The y read back lies inside the line, as a baseline does, so it is checked against a range:
  // below the margin of 70 and above the bottom of the line.
  EXPECT_GT(text->at.y(), 70);
  EXPECT_LT(text->at.y(), 70 + job.TextHeight());
}

TEST(Pagination, ALineStraddlingThePageEndMovesOnWithEverythingAfterIt) {
  TPrintJob job;
  TCanvas& canvas = job.Canvas();
  const int32_t h = job.TextHeight();
  // Ends 5 units above the page end and therefore stays.
  job.engine->TextOut(canvas, 200, 2830 - h - 5, "passt");
  // Its top at 2820 is still on the first page, but its bottom passes 2830. A text is not cut, so
  // it moves to the next page whole.
  job.engine->TextOut(canvas, 200, 2830 - 10, "geteilt");
  // Recorded 100 past the end. The page now ends at 2820, where the split line began, so this text
  // lands 110 below the top of page 2.
  job.engine->TextOut(canvas, 200, 2830 + 100, "danach");
  job.engine->FillRect(canvas, {100, 2800, 150, 2900});  // a box across the end is stretched
  EXPECT_EQ(job.Paginate(), 2);
  ASSERT_NE(job.Find(1, "passt"), nullptr);
  EXPECT_EQ(job.Find(1, "geteilt"), nullptr);
  const auto* split = job.Find(2, "geteilt");
  ASSERT_NE(split, nullptr);
  const double top = split->at.y();
  const auto* after = job.Find(2, "danach");
  ASSERT_NE(after, nullptr);
  // Both moved down by the 10 that stood past the end: their distance stays 110.
  EXPECT_NEAR(after->at.y() - top, 110, 0.5);
  // The moved line opens page 2 directly below the top margin.
  EXPECT_LT(top, 70 + h);
}

TEST(Pagination, PageBreaksEndPagesButNeverMakeABlankOne) {
  struct Case {
    const char* label;
    bool textBefore;
    int pages;
  } cases[] = {{"break after text", true, 2}, {"break at the very top", false, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TPrintJob job;
    TCanvas& canvas = job.Canvas();
    if (c.textBefore) job.engine->TextOut(canvas, 200, 0, "vorher");
    // The last argument is the orientation of what follows: 0 for portrait, 1 for landscape.
    job.engine->PageBreak(canvas, 40, 0);
    job.engine->TextOut(canvas, 200, 60, "nachher");
    EXPECT_EQ(job.Paginate(), c.pages);
    const auto* after = job.Find(c.pages, "nachher");
    ASSERT_NE(after, nullptr);
    // After a real break the text stands 60 - 40 = 20 below the top of its page, and without one
    // it stays at 60. The limit covers both rows.
    EXPECT_LT(after->at.y(), 70 + 60 + job.TextHeight());
  }
}

TEST(Pagination, ALandscapePartIsTurnedOntoTheNextPage) {
  TPrintJob job;
  TCanvas& canvas = job.Canvas();
  job.engine->TextOut(canvas, 200, 0, "hochkant");
  job.engine->PageBreak(canvas, 100, 1);
  job.engine->TextOut(canvas, 300, 150, "quer");
  job.engine->Line(canvas, 300, 200, 900, 200);
  // 9000 is far more than the sheet's longer side of 2970.
  job.engine->TextOut(canvas, 9000, 160, "zu weit");  // left of the turned page's top: dropped
  job.engine->PageBreak(canvas, 300, 0);
  job.engine->TextOut(canvas, 200, 400, "wieder hochkant");
  EXPECT_EQ(job.Paginate(), 3);
  const auto* turned = job.Find(2, "quer");
  ASSERT_NE(turned, nullptr);
  // Minus 90 degrees makes the text run upwards on the portrait sheet.
  EXPECT_NEAR(turned->angle, -90, 0.01);
  // Landscape x 300 runs up from the bottom: far down the portrait page.
  EXPECT_GT(turned->at.y(), 2000);
  EXPECT_EQ(job.Find(2, "zu weit"), nullptr);
  const auto* back = job.Find(3, "wieder hochkant");
  ASSERT_NE(back, nullptr);
  EXPECT_NEAR(back->angle, 0, 0.01);
}

TEST(Pagination, TableHeaderRowsRepeatOnEveryPageTheTableContinuesOn) {
  for (bool repeat : {true, false}) {
    SCOPED_TRACE(repeat ? "repeated" : "not repeated");
    TPrintJob job;
    job.engine->FRepeatHeaderRows = repeat;
    TCanvas& canvas = job.Canvas();
    job.engine->TableBegin(canvas, 0);
    job.engine->TableHeaderBegin(canvas, 0);
    job.engine->TextOut(canvas, 200, 0, "Kopf");
    job.engine->Line(canvas, 100, 0, 1000, 0);
    job.engine->TableHeaderEnd(canvas, 0);
    // Rows stand 40 apart, so the table is about 6440 units high. With 2830 to a page that makes
    // three pages, and the text behind the break adds the fourth.
    for (int row = 1; row <= 160; ++row) job.engine->TextOut(canvas, 200, row * 40, "Zeile " + std::to_string(row));
    job.engine->TableEnd(canvas, 161 * 40);
    // The break gives the closing text a page of its own, so a header row found there could not
    // belong to the table.
    job.engine->PageBreak(canvas, 161 * 40, 0);
    job.engine->TextOut(canvas, 200, 161 * 40 + 10, "Danach");
    const int pages = job.Paginate();
    ASSERT_GE(pages, 4);
    // The first page shows the header row as recorded and the last one follows the table, so
    // neither belongs to the pages it continues on.
    for (int page = 2; page < pages; ++page) {
      const auto texts = job.Texts(page);
      ASSERT_FALSE(texts.empty());
      // Compares two truth values: the page must open with the header row exactly when repeating
      // is on.
      EXPECT_EQ(texts.front().text == "Kopf", repeat) << "page " << page;
    }
    EXPECT_EQ(job.Find(pages, "Kopf"), nullptr) << "no header rows after the table";
    ASSERT_NE(job.Find(pages, "Danach"), nullptr);
    EXPECT_EQ(job.engine->FPageCount, pages) << "the counting run agrees with the drawing run";
  }
}

TEST(Pagination, AnElementTallerThanThePageIsDroppedAndPrintingEnds) {
  TPrintJob job;
  auto tall = NewBitmap(10, 10, 0);
  // The target rectangle is what is too tall here, 5000 against a body of 2830; the picture itself
  // is tiny.
  job.engine->StretchDraw(job.Canvas(), {100, 0, 200, 5000}, *tall);
  job.engine->TextOut(job.Canvas(), 200, 100, "weiter");
  const int pages = job.Paginate();
  // An upper bound shows that pagination ends instead of pushing the element from page to page.
  EXPECT_LE(pages, 3);
  bool found = false;
  // Which page the text lands on is left open; it has to survive somewhere.
  for (int page = 1; page <= pages; ++page) found = found || job.Find(page, "weiter");
  EXPECT_TRUE(found);
}

// The page height and the job title are the preview's while there is one, else the
// printer's; without either the height is 0 and the title empty.
TEST(PrintEngineMetrics, PageHeightAndTitleComeFromThePreviewElseThePrinter) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(quilltest::SubFolder("print") + "metrics.pdf"));
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageOrientation(QPageLayout::Portrait);
  TPrintPreview preview(nullptr, &printer);

  {
    // Each engine lives in its own block and is gone before the next one takes over the same
    // printer.
    TQLPrintEngine engine(nullptr, &printer, &preview, false, TPrintContext{});
    // Paper 2970 less the margins (70 each, or the printer's edges when wider).
    EXPECT_EQ(engine.GetPageHeight(), preview.GetPrintableHeight());
    EXPECT_GT(engine.GetPageHeight(), 2700);
    // 2970 less two margins of 70 is 2830, the most the height can be. Wider printer edges lower
    // it.
    EXPECT_LE(engine.GetPageHeight(), 2830);
    engine.SetTitle("Kapitel 1");
    EXPECT_EQ(engine.GetTitle(), "Kapitel 1");
    EXPECT_EQ(preview.PrintJobTitle, "Kapitel 1");
    // While there is a preview, the title goes there and the printer's document name stays
    // untouched.
    EXPECT_TRUE(printer.docName().isEmpty());
  }
  {
    TQLPrintEngine engine(nullptr, &printer, nullptr, false, TPrintContext{});
    // A4 is 297 mm high; the PDF printer has no unprintable edge.
    EXPECT_NEAR(engine.GetPageHeight(), 297 / 25.4 * printer.resolution(), 2);
    // The title is a byte string in which E4 stands for one letter. The printer's name must hold
    // the same letter, written as C3 A4 in UTF-8, and reading it back must give the single byte
    // again.
    engine.SetTitle("Buch \xE4");
    EXPECT_EQ(engine.GetTitle(), "Buch \xE4");
    EXPECT_EQ(printer.docName(), QString::fromUtf8("Buch \xC3\xA4"));
  }
  {
    TQLPrintEngine engine(nullptr, nullptr, nullptr, false, TPrintContext{});
    EXPECT_EQ(engine.GetPageHeight(), 0);
    // With neither device there is nowhere to keep the title: the engine holds no copy, and the
    // call is simply without effect.
    engine.SetTitle("verloren");
    EXPECT_EQ(engine.GetTitle(), "");
  }
}

// The renderer's page check never breaks: the engine cuts pages after recording.
TEST(PrintEngineMetrics, TheRenderersPageCheckNeverBreaks) {
  TPrintJob job;
  for (bool flag : {false, true}) {
    // 2900 lies beyond the body of 2830, where a page check could be expected to break. The answer
    // is still no and y is unchanged, for both values of the flag.
    int32_t y = 2900;
    EXPECT_FALSE(job.engine->NewPageIfNeeded(job.Canvas(), y, flag));
    EXPECT_EQ(y, 2900);
  }
  // Asking for a refresh must neither add a page nor disturb the recording that follows.
  job.engine->RequestRefresh();
  job.engine->TextOut(job.Canvas(), 100, 100, "eins");
  EXPECT_EQ(job.Paginate(), 1);
}

// Without a preview the engine opens its document on the printer: its canvas draws on the
// printer's page, a new page turns the printer's, and the job ends with the engine.
TEST(PrintEngineMetrics, WithoutAPreviewTheDocumentOpensOnThePrinter) {
  if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  const std::string pdf = quilltest::SubFolder("print") + "printer-branch.pdf";
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(pdf));
  printer.setPageSize(QPageSize(QPageSize::A4));
  {
    TQLPrintEngine engine(nullptr, &printer, nullptr, false, TPrintContext{});
    EXPECT_FALSE(engine.GetPrinting());
    // Outside the document: a canvas that measures.
    ASSERT_NE(engine.GetCanvas(), nullptr);
    engine.BeginDoc();
    EXPECT_TRUE(engine.GetPrinting());
    // Fetched again after BeginDoc, because the canvas handed out before it serves for measuring.
    TCanvas* canvas = engine.GetCanvas();
    ASSERT_NE(canvas, nullptr);
    canvas->SetFont(Arial(40, 0, 0));
    canvas->TextOut(400, 400, "Druckerseite1");
    engine.NewPage();
    // The counter stands at 1 after the first turn, while the second sheet is being drawn.
    EXPECT_EQ(engine.FCurrentPage, 1);
    engine.GetCanvas()->TextOut(400, 400, "Druckerseite2");
  }
  // The file is read after the block has closed, since the engine ends the print job when it is
  // destroyed.
  EXPECT_EQ(quilltest::PdfPages(pdf), 2);
  const std::string text = quilltest::PdfText(pdf);
  EXPECT_NE(text.find("Druckerseite1"), std::string::npos) << text;
  EXPECT_NE(text.find("Druckerseite2"), std::string::npos) << text;
}
