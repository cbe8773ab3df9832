// The demo's chapters printed to PDF files and read back as a reader's tools read them:
// pdftotext -bbox for where each word stands on which page, pdfimages for the pictures.
// A picture of each printed page is kept for people to look at.

#include <gtest/gtest.h>

#include <QImage>
#include <QPageSize>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "output/browseroutput_qt.h"
#include "output/printbrowser.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "renderer/layoutdata.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

struct TWord {
  double xMin, yMin, xMax, yMax;
  std::string text;  // UTF-8
};

struct TPage {
  double width = 0, height = 0;
  std::vector<TWord> words;
  // The words with this text, top to bottom.
  std::vector<const TWord*> Find(const std::string& text) const {
    std::vector<const TWord*> found;
    for (const TWord& word : words)
      if (word.text == text) found.push_back(&word);
    return found;
  }
  bool Has(const std::string& text) const { return !Find(text).empty(); }
};

std::string Unescape(std::string text) {
  for (const auto& [from, to] : {std::pair<const char*, const char*>{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""},
                                 {"&apos;", "'"}, {"&amp;", "&"}}) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
      text.replace(at, std::string(from).size(), to);
  }
  return text;
}

// The pages of the file as pdftotext -bbox gives them (points, y growing downwards).
std::vector<TPage> ReadPages(const std::string& pdf) {
  const std::string html = quilltest::RunCommand("pdftotext -bbox '" + pdf + "' -");
  std::vector<TPage> pages;
  static const std::regex page(R"re(<page width="([0-9.]+)" height="([0-9.]+)">)re");
  static const std::regex word(
      R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
  size_t at = 0;
  while (true) {
    const size_t start = html.find("<page ", at);
    if (start == std::string::npos) break;
    size_t end = html.find("</page>", start);
    if (end == std::string::npos) end = html.size();
    const std::string part = html.substr(start, end - start);
    TPage p;
    std::smatch m;
    if (std::regex_search(part, m, page)) p.width = std::stod(m[1]), p.height = std::stod(m[2]);
    for (auto it = std::sregex_iterator(part.begin(), part.end(), word); it != std::sregex_iterator(); ++it)
      p.words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]),
                         Unescape((*it)[5])});
    pages.push_back(std::move(p));
    at = end;
  }
  return pages;
}

// One page of the file as a picture at 144 dpi, kept with the screenshots for people to look at.
constexpr int kProbeDpi = 144;
QImage PagePicture(const std::string& pdf, int page, const std::string& name) {
  const std::string png = quilltest::ScreenshotDir().toStdString() + "/" + name;
  quilltest::RunCommand("pdftoppm -r " + std::to_string(kProbeDpi) + " -png -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + " -singlefile '" + pdf + "' '" + png + "'");
  return QImage(QString::fromStdString(png + ".png"));
}

// The frame round a table, found by going out from its top-left and bottom-right words to
// the first dark pixel on each side; then probed along each side from corner to corner.
struct TFrame {
  int left = -1, top = -1, right = -1, bottom = -1;  // pixels
  int gaps = 0;                                      // probes along the sides without a line
  std::string where;                                 // the first few of them
  bool Found() const { return left >= 0 && top >= 0 && right >= 0 && bottom >= 0; }
};

TFrame FrameAround(const QImage& page, const TWord& topLeft, const TWord& bottomRight) {
  const double scale = kProbeDpi / 72.0;
  const auto dark = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < 224;
  };
  const auto seek = [&](int x, int y, int dx, int dy) {
    for (int i = 0; i < 400; ++i, x += dx, y += dy)
      if (dark(x, y)) return dx != 0 ? x : y;
    return -1;
  };
  TFrame f;
  const int leftRow = static_cast<int>((topLeft.yMin + topLeft.yMax) / 2 * scale);
  const int topColumn = static_cast<int>((topLeft.xMin + topLeft.xMax) / 2 * scale);
  const int rightRow = static_cast<int>((bottomRight.yMin + bottomRight.yMax) / 2 * scale);
  const int bottomColumn = static_cast<int>((bottomRight.xMin + bottomRight.xMax) / 2 * scale);
  f.left = seek(static_cast<int>(topLeft.xMin * scale) - 1, leftRow, -1, 0);
  f.top = seek(topColumn, static_cast<int>(topLeft.yMin * scale) - 1, 0, -1);
  f.right = seek(static_cast<int>(bottomRight.xMax * scale) + 1, rightRow, 1, 0);
  f.bottom = seek(bottomColumn, static_cast<int>(bottomRight.yMax * scale) + 1, 0, 1);
  if (!f.Found()) return f;
  // A line one pixel either way counts: a hairline falls between two pixel columns.
  const auto near = [&](int x, int y, bool upright) {
    return upright ? dark(x - 1, y) || dark(x, y) || dark(x + 1, y) : dark(x, y - 1) || dark(x, y) || dark(x, y + 1);
  };
  const auto gap = [&](const std::string& side, int x, int y) {
    if (++f.gaps <= 5) f.where += side + " at " + std::to_string(x / scale) + "," + std::to_string(y / scale) + " pt; ";
  };
  for (int y = f.top; y <= f.bottom; ++y) {
    if (!near(f.left, y, true)) gap("left", f.left, y);
    if (!near(f.right, y, true)) gap("right", f.right, y);
  }
  for (int x = f.left; x <= f.right; ++x) {
    if (!near(x, f.top, false)) gap("top", x, f.top);
    if (!near(x, f.bottom, false)) gap("bottom", x, f.bottom);
  }
  return f;
}

bool LaidOut(TQLBrowser& browser) {
  if (!browser.FMainPaintBox) return false;
  const auto* data = NodeData<TQLXDcData>(browser.FMainPaintBox->Tag);
  return data && !data->LayoutPending && browser.FMainPaintBox->LayoutCount > 0;
}

class PrintDemo : public ::testing::Test {
 protected:
  void SetUp() override {
    demo_ = QUILL_DEMO_DIR;
    if (!plat::FileExists(demo_ + "/mainbook/mainbook.cfg")) GTEST_SKIP() << "the demo publication is not built";
    if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdfimages"))
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfimages) are not installed";
    books_ = std::make_unique<TBookSet>(plat::FromNativePath(demo_ + "/"));
    ASSERT_TRUE(books_->AddBook(plat::FromNativePath(demo_ + "/") + "mainbook\\mainbook", "mainbook/mainbook"));
    // As the demo's machine settings have it.
    settings_.FOptions.SetValue(Opt::PRINTREPEATTABLEHEADER, "1");
    settings_.FOptions.SetValue(Opt::PRINTTABLEWRAP, "1");
    settings_.FOptions.SetValue(Opt::PRINTSKALETABLEMIN, "8");
    output_ = std::make_unique<TEngineOutput>(&settings_, books_.get());
  }

  // Prints the chapter as the tool bar's print does and keeps a picture of each page.
  std::string Print(const std::string& chapter) {
    QWidget window;
    window.resize(800, 900);
    auto* browser = new TQLBrowser(&window, {books_.get(), &settings_, output_.get()});
    browser->setGeometry(0, 0, 800, 900);
    window.show();
    EXPECT_TRUE(browser->Navigate("mainbook/mainbook", chapter + ".qlx"));
    EXPECT_TRUE(quilltest::Settle([&] { return LaidOut(*browser); }, 5000));
    const std::string pdf = quilltest::SubFolder("print") + chapter + ".pdf";
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    TPrintPreview preview(nullptr, &printer);
    // As a print job takes the shown page: a page without a screen of its own goes to paper
    // in one centre pane.
    TQLBrowserPrints prints(books_.get(), &settings_);
    EXPECT_GE(prints.Source(browser)->Print(&printer, &preview, TPrintOptions{}), 1);
    preview.EndDoc();
    preview.Print();
    const QString shots = quilltest::ScreenshotDir() + "/print-" + QString::fromStdString(chapter);
    quilltest::RunCommand("pdftoppm -r 40 -png '" + pdf + "' '" + shots.toStdString() + "'");
    return pdf;
  }

  std::string demo_;
  std::unique_ptr<TBookSet> books_;
  TTools settings_;
  std::unique_ptr<TEngineOutput> output_;
};

// The 400 rows of "Felder und lange Listen" run over several pages: each of them starts with
// the table's header row above its rows, and the footer says "Blatt N von M" with the
// page's own number and the count of all pages.
TEST_F(PrintDemo, ALongTableRepeatsItsHeaderAndEveryPageSaysWhichSheetItIs) {
  const std::vector<TPage> pages = ReadPages(Print("felder"));
  ASSERT_GE(pages.size(), 4u);
  const std::string total = std::to_string(pages.size());
  int withRows = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const TPage& page = pages[i];
    // The footer, low on the page.
    const auto sheet = page.Find("Blatt");
    ASSERT_EQ(sheet.size(), 1u);
    EXPECT_GT(sheet[0]->yMin, page.height * 0.85);
    std::string line;
    for (const TWord& word : page.words)
      if (std::abs(word.yMin - sheet[0]->yMin) < 2 && word.xMin >= sheet[0]->xMin) line += word.text + " ";
    EXPECT_EQ(line, "Blatt " + std::to_string(i + 1) + " von " + total + " ");
    // The table's rows on this page sit below its header row.
    double firstRow = 1e9;
    for (const TWord& word : page.words)
      if (word.text == "Messpunkt" && word.xMin > 0) {
        // A row's "Messpunkt" has its number beside it; the header's stands alone.
        bool numbered = false;
        for (const TWord& other : page.words)
          numbered |= std::abs(other.yMin - word.yMin) < 1 && other.xMin > word.xMax &&
                      other.xMin - word.xMax < 8 && std::isdigit(static_cast<unsigned char>(other.text[0]));
        if (numbered) firstRow = std::min(firstRow, word.yMin);
      }
    if (firstRow == 1e9) continue;
    ++withRows;
    const auto height = page.Find("H\xC3\xB6he");
    ASSERT_EQ(height.size(), 1u) << "one header row on the page";
    EXPECT_LT(height[0]->yMax, firstRow + 1);
  }
  EXPECT_GE(withRows, 3);
}

// The caption stands above its table at the size of the text, not squeezed to the edge of
// the paper.
TEST_F(PrintDemo, TheCaptionStandsAboveItsTableAtItsSize) {
  const std::vector<TPage> pages = ReadPages(Print("tabellen"));
  ASSERT_GE(pages.size(), 1u);
  const TPage& page = pages[0];
  const auto caption = page.Find("Suchoperatoren");
  ASSERT_EQ(caption.size(), 1u);
  const auto header = page.Find("Operator");
  ASSERT_EQ(header.size(), 1u);
  const auto heading = page.Find("Tabellen");
  ASSERT_FALSE(heading.empty());
  const double size = caption[0]->yMax - caption[0]->yMin;
  const double headerSize = header[0]->yMax - header[0]->yMin;
  EXPECT_GT(size, 0.8 * headerSize) << "the caption's type as high as the table's";
  EXPECT_GT(caption[0]->yMin, heading[0]->yMax) << "below the chapter's heading";
  EXPECT_LT(caption[0]->yMax, header[0]->yMin + 1) << "above the table";
  // Right above it, as on screen: the gap is the cell's padding and border, not a line.
  EXPECT_LT(header[0]->yMin - caption[0]->yMax, 0.5 * size) << "right above it";
}

// A cell joined over columns or rows is one box on paper as on screen: no border line of the
// places it covers runs through its words ("Tastatur" and "Pfeiltasten" span two columns).
TEST_F(PrintDemo, JoinedCellsHaveNoBorderThroughTheirWords) {
  const std::string pdf = Print("tabellen");
  const std::vector<TPage> pages = ReadPages(pdf);
  ASSERT_GE(pages.size(), 1u);
  const int dpi = 144;
  const std::string png = quilltest::SubFolder("joined") + "page";
  quilltest::RunCommand("pdftoppm -r " + std::to_string(dpi) + " -png -f 1 -l 1 -singlefile '" + pdf + "' '" + png + "'");
  const QImage page(QString::fromStdString(png + ".png"));
  ASSERT_FALSE(page.isNull());
  const double scale = dpi / 72.0;
  const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 224; };
  for (const char* joined : {"Tastatur", "Pfeiltasten"}) {
    SCOPED_TRACE(joined);
    const auto words = pages[0].Find(joined);
    ASSERT_EQ(words.size(), 1u);
    const TWord& word = *words[0];
    // A border crosses the word's whole box, the room of descenders too, which these words
    // leave empty.
    const int top = static_cast<int>(word.yMin * scale) + 1, bottom = static_cast<int>(word.yMax * scale) - 1;
    for (int x = static_cast<int>(word.xMin * scale) + 2; x < static_cast<int>(word.xMax * scale) - 1; ++x) {
      bool line = true;
      for (int y = top; y <= bottom && line; ++y) line = dark(x, y);
      EXPECT_FALSE(line) << "a line at " << x / scale << " pt";
    }
  }
}

// The frames of the chapter's first two tables, the second with cells joined over rows and
// columns, are closed on paper as on screen: no gap where rows meet, the right side beside
// the joined cells too, and the words of the first column clear of the left side.
TEST_F(PrintDemo, PrintedTableFramesAreClosedBesideJoinedCells) {
  const std::string pdf = Print("tabellen");
  const std::vector<TPage> pages = ReadPages(pdf);
  ASSERT_GE(pages.size(), 1u);
  const QImage page = PagePicture(pdf, 1, "print-tabellen-frames");
  ASSERT_FALSE(page.isNull());
  // Each table by its top-left and bottom-right words; "Bereich" ends the first table's
  // last row and heads the second table.
  struct Case {
    const char* topLeft;
    bool topLeftFirst;
    const char* bottomRight;
    bool bottomRightFirst;
  } cases[] = {{"Operator", true, "Bereich", true}, {"Bereich", false, "Auswahl", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.topLeft);
    const auto first = pages[0].Find(c.topLeft);
    const auto last = pages[0].Find(c.bottomRight);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(last.empty());
    const TWord& start = *(c.topLeftFirst ? first.front() : first.back());
    const TWord* corner = c.bottomRightFirst ? last.front() : last.back();
    const TFrame frame = FrameAround(page, start, *corner);
    ASSERT_TRUE(frame.Found());
    EXPECT_EQ(frame.gaps, 0) << frame.where;
    EXPECT_GE(start.xMin * kProbeDpi / 72.0 - frame.left, 3) << "the left side touches the first letters";
  }
}

// A table of thirteen columns too wide for the paper, even turned, prints in bands of
// columns one below the other (PRINTTABLEWRAP): every column's words in the rows of its own
// band, each band starting at the table's left edge, no word over another, each band framed.
TEST_F(PrintDemo, AWideTablePrintsInFramedBandsOneBelowTheOther) {
  const std::vector<std::vector<std::string>> columns = {
      {"Donaudampfschifffahrt", "Wanderwegemarkierung"},
      {"Kraftfahrzeughaftpflicht", "Schulbuchausleihstelle"},
      {"Rindfleischetikettierung", "Briefmarkensammlung"},
      {"Grundst\xC3\xBC" "cksverkehrsgenehmigung", "Kinderbetreuungsangebot"},
      {"Nahrungsmittelunvertr\xC3\xA4glichkeit", "Regenwasserr\xC3\xBC" "ckhaltebecken"},
      {"Geschwindigkeitsbegrenzung", "Obstbaumschnittkurs"},
      {"Lebensversicherungsgesellschaft", "Hochwasserschutzanlage"},
      {"Arbeiterunfallversicherung", "Landschaftsschutzgebiet"},
      {"Eisenbahnknotenpunkt", "Bergbauerngenossenschaft"},
      {"Bundesverfassungsgericht", "Heizkostenabrechnung"},
      {"Feuerwehrschlauchkupplung", "Gemeinderatssitzung"},
      {"Stra\xC3\x9F" "enbahnhaltestelle", "Bibliotheksausweisnummer"},
      {"Weihnachtsbaumst\xC3\xA4nder", "Kr\xC3\xA4uterteezubereitung"},
  };
  const std::string pdf = Print("drucken");
  const std::vector<TPage> pages = ReadPages(pdf);
  size_t at = 0;
  while (at < pages.size() && !pages[at].Has(columns[0][0])) ++at;
  ASSERT_LT(at, pages.size()) << "the wide table is printed";
  const TPage& page = pages[at];

  // Each column: its header ("Spalte" and its number) and its two words.
  struct TColumn {
    std::vector<const TWord*> words;
    double top = 1e9, bottom = 0;
  };
  std::vector<TColumn> found(columns.size());
  const auto headers = page.Find("Spalte");
  for (size_t c = 0; c < columns.size(); ++c) {
    SCOPED_TRACE("column " + std::to_string(c + 1));
    for (const std::string& text : columns[c]) {
      const auto words = page.Find(text);
      ASSERT_EQ(words.size(), 1u) << text;
      found[c].words.push_back(words[0]);
    }
    for (const TWord* header : headers) {
      const auto numbers = page.Find(std::to_string(c + 1));
      for (const TWord* number : numbers)
        if (std::abs(number->yMin - header->yMin) < 1 && number->xMin > header->xMax && number->xMin - header->xMax < 8 &&
            std::abs(header->xMin - found[c].words[0]->xMin) < 1)
          found[c].words.insert(found[c].words.begin(), header);
    }
    ASSERT_EQ(found[c].words.size(), 3u) << "the column's header stands above its words";
    for (const TWord* word : found[c].words) {
      found[c].top = std::min(found[c].top, word->yMin);
      found[c].bottom = std::max(found[c].bottom, word->yMax);
    }
  }
  // The bands: a column whose words stand below the one before it starts a band.
  std::vector<size_t> bandOf(columns.size(), 0);
  std::vector<size_t> firstOf = {0};
  for (size_t c = 1; c < columns.size(); ++c) {
    const bool below = found[c].top > found[c - 1].bottom;
    if (!below) EXPECT_LT(std::abs(found[c].top - found[c - 1].top), 1.0) << "column " << c + 1 << " in its rows";
    bandOf[c] = bandOf[c - 1] + (below ? 1 : 0);
    if (below) firstOf.push_back(c);
  }
  ASSERT_GE(firstOf.size(), 2u) << "the table is cut into bands";
  for (size_t c = 0; c < columns.size(); ++c)
    for (size_t other = 0; other < columns.size(); ++other) {
      if (bandOf[c] == bandOf[other]) continue;
      for (const TWord* word : found[c].words)
        EXPECT_TRUE(word->yMax <= found[other].top || word->yMin >= found[other].bottom)
            << word->text << " (band " << bandOf[c] + 1 << ") lies in the rows of band " << bandOf[other] + 1;
    }
  for (size_t k = 0; k < firstOf.size(); ++k) {
    SCOPED_TRACE("band " + std::to_string(k + 1));
    EXPECT_LT(std::abs(found[firstOf[k]].words[0]->xMin - found[0].words[0]->xMin), 1.0) << "at the table's left edge";
  }
  // No word over another anywhere on the page.
  for (size_t i = 0; i < page.words.size(); ++i)
    for (size_t j = i + 1; j < page.words.size(); ++j) {
      const TWord& a = page.words[i];
      const TWord& b = page.words[j];
      const bool apart = a.xMax <= b.xMin + 0.5 || b.xMax <= a.xMin + 0.5 || a.yMax <= b.yMin + 0.5 ||
                         b.yMax <= a.yMin + 0.5;
      EXPECT_TRUE(apart) << a.text << " over " << b.text;
    }
  // Each band framed, closed.
  const QImage picture = PagePicture(pdf, static_cast<int>(at) + 1, "print-drucken-bands");
  ASSERT_FALSE(picture.isNull());
  for (size_t k = 0; k < firstOf.size(); ++k) {
    SCOPED_TRACE("band " + std::to_string(k + 1));
    const size_t last = k + 1 < firstOf.size() ? firstOf[k + 1] - 1 : columns.size() - 1;
    const TFrame frame = FrameAround(picture, *found[firstOf[k]].words[0], *found[last].words[2]);
    ASSERT_TRUE(frame.Found());
    EXPECT_EQ(frame.gaps, 0) << frame.where;
  }
}

// The SVG graphic is on paper as a picture.
TEST_F(PrintDemo, TheSvgGraphicIsPrintedWithTheChapter) {
  const std::string pdf = Print("objekte");
  const std::vector<TPage> pages = ReadPages(pdf);
  ASSERT_GE(pages.size(), 1u);
  // The document's own screen decides what goes to paper: the top pane above the body, and
  // the body's leading page break starts no sheet of its own.
  EXPECT_EQ(pages.size(), 6u);
  EXPECT_EQ(pages[0].Find("Grafiken").size(), 1u) << "the chapter starts on the first sheet";
  // Pictures of the page: the two landscapes, the large one, and the graphic.
  const std::string list = quilltest::RunCommand("pdfimages -list '" + pdf + "'");
  int pictures = 0;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string::npos) end = list.size();
    const std::string line = list.substr(start, end - start);
    start = end + 1;
    if (std::regex_search(line, std::regex(R"(^\s+\d+\s+\d+\s+image)"))) ++pictures;
  }
  EXPECT_GE(pictures, 4) << list;
}

}  // namespace
