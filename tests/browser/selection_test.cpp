// Selecting text with the mouse and keys, the marked painting, the double-click word, and
// what the selection hands to the clipboard, the printer and the HTML export.

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWidget>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "output/browseroutput_qt.h"
#include "platform/text_qt.h"
#include "renderer/browserlayout.h"
#include "support/busystriprecorder.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"

namespace {

using quilltest::Settle;

tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code,
                 std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}

tQLXDomNode* Para(tQLXDomNode* pane, const char* text) {
  return Add(pane, QLX_P)->AddChild(nkText, 0, text);
}

// Stands in for the engine where a test looks at what the browser hands over.
class TRecordingOutput : public TBrowserOutput {
 public:
  int32_t PrintDocument(TQLBrowserLayout& layout, tQLXDomNode* root, QPrinter*, TPrintPreview*,
                        const TBrowserPrintOptions& options) override {
    ++prints;
    printedSelection = layout.PrintSelection;
    printedRoot = root;
    lastOptions = options;
    return 3;
  }
  void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) override {
    exports.push_back(request);
    busyWhileExporting.push_back(BusyStrip() != nullptr);
    rtf = "{\\rtf1 x}";
    plain = "x";
  }
  void SetClipboardText(const std::string& rtf, const std::string& plain) override {
    clipboard = {rtf, plain};
  }
  void ExportHtml(const TBrowserExportRequest& request, const std::string& fileName) override {
    html.emplace_back(request, fileName);
  }
  bool PrintPdf(const HBArray& bytes, QPrinter*) override {
    pdfs.push_back(bytes);
    return true;
  }
  bool PrintPicture(const TQLBitmap*, QPrinter*, TPrintPreview*) override { return true; }
  void SetClipboardPicture(const TQLBitmap&) override {}

  int prints = 0;
  bool printedSelection = false;
  tQLXDomNode* printedRoot = nullptr;
  TBrowserPrintOptions lastOptions;
  std::vector<TBrowserExportRequest> exports;
  std::vector<bool> busyWhileExporting;
  std::pair<std::string, std::string> clipboard;
  std::vector<std::pair<TBrowserExportRequest, std::string>> html;
  std::vector<HBArray> pdfs;
};

// A page with a fixed top pane over the centre pane, in an offscreen window.
class SelectionPage {
 public:
  explicit SelectionPage(TBrowserOutput* given = nullptr) : engine(&tools, nullptr) {
    window.resize(520, 360);
    browser = new TQLBrowser(&window, {nullptr, &tools, given ? given : &engine});
    browser->setGeometry(0, 0, 520, 360);
    window.show();
    root = std::make_unique<tQLXDomNode>();
    tQLXDomNode* file = Add(root.get(), QLX_FILE);
    tQLXDomNode* screen = Add(file, QLX_SCREEN);
    top = Para(Add(Add(screen, QLX_SCRTOP, {{QLXA_HEIGHT, "40"}}), QLX_PANECENTER), "Kopf eins zwei drei");
    centre = Add(Add(screen, QLX_SCRMIDDLE), QLX_PANECENTER);
    first = Para(centre, "Alpha beta gamma delta");
    second = Para(centre, "Epsilon zeta eta theta");
  }
  void Show() {
    browser->ShowDom(std::move(root));
    ASSERT_TRUE(Settle([this] {
      return browser->FMainPaintBox && !NodeData<TQLXDcData>(browser->FMainPaintBox->Tag)->LayoutPending &&
             browser->FMainPaintBox->LayoutCount > 0;
    }));
    ASSERT_TRUE(browser->WaitForLayout());
    Paint();
  }
  void Paint() {
    if (browser->FTopPaintBox) browser->FTopPaintBox->grab();
    main = browser->FMainPaintBox->grab().toImage();
  }
  // The middle of a word of a text node in its box's coordinates (the centre pane scrolled
  // to the top, so content and box coordinates agree).
  QPoint WordAt(QWidget* box, TCanvas& canvas, const tQLXDomNode* node, size_t index) const {
    const tQLTextInfo* info = browser->Layout().DisplayList.Find(canvas, node);
    EXPECT_TRUE(info && index < info->Items.size()) << box->objectName().toStdString();
    if (!info || index >= info->Items.size()) return {};
    const tQLWordInfo& word = info->Items[index];
    return {word.X + word.Width / 2, word.Y + word.Height / 2};
  }
  TRect WordRect(const tQLXDomNode* node, size_t index) const {
    const tQLTextInfo* info = browser->Layout().DisplayList.Find(browser->FMainPaintBox->Canvas, node);
    if (!info || index >= info->Items.size()) return {};
    const tQLWordInfo& word = info->Items[index];
    return {word.X, word.Y, word.X + word.Width, word.Y + word.Height};
  }
  void Send(QWidget* box, QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(box->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(box, &event);
  }
  // A drag from a point of one box to a point of another; the moves go to the box the
  // button went down on, as the window system sends them.
  void Drag(QWidget* from, QPoint start, QWidget* to, QPoint end) {
    Send(from, QEvent::MouseButtonPress, start, Qt::LeftButton);
    const QPoint target = from->mapFrom(&window, to->mapTo(&window, end));
    const QPoint middle = (start + target) / 2;
    Send(from, QEvent::MouseMove, middle, Qt::LeftButton);
    Send(from, QEvent::MouseMove, target, Qt::LeftButton);
    Send(from, QEvent::MouseButtonRelease, target, Qt::NoButton);
  }

  TTools tools;
  TEngineOutput engine;
  QWidget window;
  TQLBrowser* browser;
  std::unique_ptr<tQLXDomNode> root;
  tQLXDomNode* top;
  tQLXDomNode* centre;
  tQLXDomNode* first;
  tQLXDomNode* second;
  QImage main;
};

bool SelectionBlue(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60; }

int Count(const QImage& image, const TRect& r, bool (*wanted)(QRgb)) {
  int n = 0;
  for (int y = std::max(r.Top, 0); y < std::min(r.Bottom, image.height()); ++y)
    for (int x = std::max(r.Left, 0); x < std::min(r.Right, image.width()); ++x) n += wanted(image.pixel(x, y));
  return n;
}

std::string Utf8(const std::string& cp1252) { return plat::ToQString(cp1252).toStdString(); }

// --- Keys and the range rule -------------------------------------------------------------------------

TEST(SelectionKeys, RowsComeFirstInSixtyFourBitsAndAPointAboveThePaneIsTheTop) {
  struct Case {
    int32_t ax, ay, bx, by;
    bool aBeforeB;
  } cases[] = {
      {500, 10, 0, 11, true},             // a later row wins over any x
      {70000, 10, 0, 11, true},           // x past 65535 does not reach into the next row
      {0, 70000, 0, 65537, false},        // rows past 65536 do not wrap
      {10, 2000000, 20, 2000000, true},   // far down a long page
      {300, -5, 0, 0, true},              // above the pane: the top, before everything
      {-3, 5, 2, 5, true},                // negative x in one row still orders
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.ax) + "," + std::to_string(c.ay) + " vs " + std::to_string(c.bx) + "," +
                 std::to_string(c.by));
    EXPECT_EQ(SelectionKey(c.ax, c.ay) < SelectionKey(c.bx, c.by), c.aBeforeB);
  }
  EXPECT_EQ(SelectionKey(300, -5), 0);
  EXPECT_EQ(SelectionKey(-1, -1), 0);
}

TEST(SelectionKeys, TheRangeRuleTakesWholeRowsBetweenAndPartsOfTheEndRows) {
  // From (50, 10) to (80, 40): rows are 10 high at y 5..15, 20..30 and 35..45.
  struct Case {
    TRect rect;
    bool inside;
  } cases[] = {
      {{0, 20, 30, 30}, true},     // a row between: whole
      {{60, 5, 90, 15}, true},     // the start row right of the start
      {{0, 5, 40, 15}, false},     // the start row left of the start
      {{0, 35, 70, 45}, true},     // the end row left of the end
      {{90, 35, 120, 45}, false},  // the end row right of the end
      {{0, 50, 30, 60}, false},    // below the end
  };
  for (const Case& c : cases) EXPECT_EQ(InSelectionRange(c.rect, 50, 10, 80, 40), c.inside) << c.rect.Left;
  // Start and end in one row: only what lies between them.
  EXPECT_TRUE(InSelectionRange({40, 5, 60, 15}, 50, 10, 80, 12));
  EXPECT_FALSE(InSelectionRange({80, 5, 100, 15}, 50, 10, 80, 12));
  EXPECT_FALSE(InSelectionRange({10, 5, 40, 15}, 50, 10, 80, 12));
}

// --- The mouse across panes -------------------------------------------------------------------------

TEST(Selection, ADragFromTheTopPaneIntoTheCentrePaneCopiesExactlyTheSelectedTextAsTextAndRtf) {
  SelectionPage p;
  p.Show();
  QWidget* topBox = p.browser->FTopPaintBox;
  ASSERT_NE(topBox, nullptr);
  ASSERT_NE(p.browser->FTopArea, nullptr);
  const QPoint start = p.WordAt(topBox, p.browser->FTopPaintBox->Canvas, p.top, 1);        // "eins"
  const QPoint end = p.WordAt(p.browser->FMainPaintBox, p.browser->FMainPaintBox->Canvas, p.first, 2);  // "gamma"
  p.Drag(topBox, start, p.browser->FMainPaintBox, end);

  EXPECT_EQ(p.browser->FSelStartNode, p.top);
  EXPECT_EQ(p.browser->FSelStartWord, 1);
  EXPECT_EQ(p.browser->FSelEndNode, p.first);
  EXPECT_EQ(p.browser->FSelEndWord, 2);

  QApplication::clipboard()->clear();
  p.browser->CopySelection(nullptr);
  const QMimeData* data = QApplication::clipboard()->mimeData();
  ASSERT_NE(data, nullptr);
  const std::string plain = data->text().toStdString();
  EXPECT_EQ(plain.find("Kopf"), std::string::npos) << plain;
  EXPECT_NE(plain.find("eins zwei drei"), std::string::npos) << plain;
  EXPECT_NE(plain.find("Alpha beta gamma"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("delta"), std::string::npos) << plain;
  EXPECT_EQ(plain.find("Epsilon"), std::string::npos) << plain;
  EXPECT_EQ(plain, Utf8(p.browser->FSelectedText));
  const QByteArray rtf = data->data("Rich text format");
  ASSERT_FALSE(rtf.isEmpty());
  EXPECT_EQ(rtf, data->data("text/rtf"));
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_FALSE(rtf.endsWith('\0'));
  EXPECT_TRUE(rtf.contains("eins zwei drei"));
  EXPECT_TRUE(rtf.contains("gamma"));
  EXPECT_FALSE(rtf.contains("delta"));
  EXPECT_FALSE(rtf.contains("Kopf"));

  // The selection menu is the browser's popup menu now; its first item copies.
  ASSERT_NE(p.browser->PopupMenu(), nullptr);
  EXPECT_EQ(p.browser->PopupMenu()->actions().at(0)->text().toStdString(), "Kopieren");
}

TEST(Selection, TheSelectedWordsRepaintInTheSelectionColoursAndAClickUnmarksThem) {
  SelectionPage p;
  p.Show();
  QWidget* box = p.browser->FMainPaintBox;
  const TRect beta = p.WordRect(p.first, 1);
  const TRect gamma = p.WordRect(p.first, 2);
  const TRect zeta = p.WordRect(p.second, 1);
  const TRect theta = p.WordRect(p.second, 3);
  ASSERT_FALSE(beta.Empty());
  EXPECT_EQ(Count(p.main, beta, SelectionBlue), 0);

  // From "beta" down to "zeta": beta to the end of the first paragraph, the second up to zeta.
  p.Drag(box, {beta.Left + 2, (beta.Top + beta.Bottom) / 2}, box, {zeta.Left + 2, (zeta.Top + zeta.Bottom) / 2});
  ASSERT_TRUE(p.browser->HasSelection());
  p.Paint();
  p.main.save(quilltest::ScreenshotDir() + "/selection_marked.png");
  const int area = beta.Width() * beta.Height();
  EXPECT_GT(Count(p.main, beta, SelectionBlue), area / 3);
  EXPECT_GT(Count(p.main, gamma, SelectionBlue), area / 3);
  EXPECT_GT(Count(p.main, zeta, SelectionBlue), area / 4);
  EXPECT_EQ(Count(p.main, theta, SelectionBlue), 0);
  // The selected text is light on blue: the letters are there.
  int letters = 0;
  for (int y = gamma.Top; y < gamma.Bottom; ++y)
    for (int x = gamma.Left; x < gamma.Right; ++x) letters += qRed(p.main.pixel(x, y)) > 120;
  EXPECT_GT(letters, 5);

  // A click anywhere drops the selection and the words are painted as before.
  p.Send(box, QEvent::MouseButtonPress, {5, 200}, Qt::LeftButton);
  p.Send(box, QEvent::MouseButtonRelease, {5, 200}, Qt::NoButton);
  EXPECT_FALSE(p.browser->HasSelection());
  p.Paint();
  EXPECT_EQ(Count(p.main, beta, SelectionBlue), 0);
}

TEST(Selection, DraggingAboveTheStartMovesTheStartAndBelowTheEndAgainMovesTheEnd) {
  SelectionPage p;
  p.Show();
  QWidget* box = p.browser->FMainPaintBox;
  const QPoint gamma = p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.first, 2);
  const QPoint beta = p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.first, 1);
  const QPoint alpha = p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.first, 0);
  const QPoint zeta = p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.second, 1);
  const QPoint theta = p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.second, 3);
  p.Send(box, QEvent::MouseButtonPress, gamma, Qt::LeftButton);
  p.Send(box, QEvent::MouseMove, zeta, Qt::LeftButton);
  EXPECT_EQ(p.browser->FSelStartWord, 2);
  EXPECT_EQ(p.browser->FSelEndNode, p.second);
  EXPECT_EQ(p.browser->FSelEndWord, 1);
  // Above the start: the start follows the pointer.
  p.Send(box, QEvent::MouseMove, alpha, Qt::LeftButton);
  EXPECT_FALSE(p.browser->FSelDrag->Forward);
  EXPECT_EQ(p.browser->FSelStartNode, p.first);
  EXPECT_EQ(p.browser->FSelStartWord, 0);
  p.Send(box, QEvent::MouseMove, beta, Qt::LeftButton);
  EXPECT_EQ(p.browser->FSelStartWord, 1);
  // Below the end: the end follows again.
  p.Send(box, QEvent::MouseMove, theta, Qt::LeftButton);
  EXPECT_TRUE(p.browser->FSelDrag->Forward);
  EXPECT_EQ(p.browser->FSelEndNode, p.second);
  EXPECT_EQ(p.browser->FSelEndWord, 3);
  // Back to the press point: a drag that ends where it began keeps what it had.
  p.Send(box, QEvent::MouseButtonRelease, theta, Qt::NoButton);
}

// --- Keys, the menu, the double click ---------------------------------------------------------------

TEST(Selection, CtrlAAndThePositionMenuSelectEverythingThePageShows) {
  SelectionPage p;
  p.Show();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, "a");
  QApplication::sendEvent(p.browser->FMainPaintBox->parentWidget(), &key);
  ASSERT_TRUE(p.browser->HasSelection());
  EXPECT_EQ(p.browser->FSelStartNode, p.top);
  EXPECT_EQ(p.browser->FSelStartWord, 0);
  EXPECT_EQ(p.browser->FSelEndNode, p.second);
  EXPECT_EQ(p.browser->FSelEndWord, 3);
  std::string text;
  p.browser->GetSelectedText(text);
  for (const char* word : {"Kopf", "drei", "Alpha", "delta", "Epsilon", "theta"})
    EXPECT_NE(text.find(word), std::string::npos) << word;
  p.Paint();
  EXPECT_GT(Count(p.main, p.WordRect(p.second, 3), SelectionBlue), 0);

  // Other keys are left alone; the menu's "Alles markieren" does the same as Ctrl+A.
  EXPECT_FALSE(p.browser->HandleKey(Qt::Key_B, Qt::ControlModifier));
  p.browser->ClearSelection();
  p.browser->BuildPositionMenu(p.browser->FMainPaintBox, 5, 5);
  QAction* all = nullptr;
  for (QAction* action : p.browser->PopupMenu()->actions())
    if (action->text() == "Alles &markieren") all = action;
  ASSERT_NE(all, nullptr);
  all->trigger();
  EXPECT_EQ(p.browser->FSelEndNode, p.second);
}

TEST(Selection, ADoubleClickOnAWordReportsThatWord) {
  SelectionPage p;
  std::vector<std::string> words;
  p.browser->OnWordDblClick = [&](TQLBrowser*, const std::string& word) { words.push_back(word); };
  tQLXDomNode* link = Add(Add(p.centre, QLX_P), QLX_LINK, {{QLXA_REF, "ziel.qlx"}})->AddChild(nkText, 0, "Verweis");
  p.Show();
  QWidget* box = p.browser->FMainPaintBox;
  auto doubleClick = [&](QPoint at) {
    p.Send(box, QEvent::MouseButtonPress, at, Qt::LeftButton);
    p.Send(box, QEvent::MouseButtonRelease, at, Qt::NoButton);
    p.Send(box, QEvent::MouseButtonDblClick, at, Qt::LeftButton);
    p.Send(box, QEvent::MouseButtonRelease, at, Qt::NoButton);
  };
  for (size_t i : {2u, 0u}) doubleClick(p.WordAt(box, p.browser->FMainPaintBox->Canvas, p.second, i));
  // On a link the first click belongs to the link; the word under the pointer still counts.
  doubleClick(p.WordAt(box, p.browser->FMainPaintBox->Canvas, link, 0));
  EXPECT_EQ(words, (std::vector<std::string>{"eta", "Epsilon", "Verweis"}));
}

// --- What the selection is handed to ---------------------------------------------------------------

TEST(SelectionOutput, CopyAndSaveExportUnderTheirConditionsAndRestoreTheList) {
  TRecordingOutput out;
  SelectionPage p(&out);
  p.Show();
  const std::string before = p.browser->GetConditions();

  // Nothing selected: the whole page, with "Copy" among the conditions of the export.
  p.browser->CopyToClipboard(nullptr);
  ASSERT_EQ(out.exports.size(), 1u);
  EXPECT_EQ(out.exports[0].Root, p.browser->FDocument.get());
  EXPECT_EQ(out.exports[0].StartNode, nullptr);
  EXPECT_EQ(out.exports[0].StartWord, -1);
  EXPECT_NE(std::find(out.exports[0].Conditions.begin(), out.exports[0].Conditions.end(), "Copy"),
            out.exports[0].Conditions.end());
  EXPECT_EQ(out.clipboard, (std::pair<std::string, std::string>{"{\\rtf1 x}", "x"}));
  EXPECT_EQ(p.browser->GetConditions(), before);

  p.browser->SelectAll();
  std::string rtf, plain;
  EXPECT_TRUE(p.browser->GetRtfForSave(nullptr, rtf, plain));
  const TBrowserExportRequest& save = out.exports.back();
  EXPECT_EQ(save.StartNode, p.top);
  EXPECT_EQ(save.EndNode, p.second);
  EXPECT_EQ(save.EndWord, 3);
  EXPECT_NE(std::find(save.Conditions.begin(), save.Conditions.end(), "Save"), save.Conditions.end());
  // A node given: the selection is not asked.
  EXPECT_TRUE(p.browser->GetRtfForSave(p.second, rtf, plain));
  EXPECT_EQ(out.exports.back().Root, p.second);
  EXPECT_EQ(out.exports.back().StartNode, nullptr);
  EXPECT_EQ(p.browser->GetConditions(), before);

  // Saving as HTML hands the selection to the exporter with the file name.
  p.browser->SaveAsHtml("/tmp/seite.html");
  ASSERT_EQ(out.html.size(), 1u);
  EXPECT_EQ(out.html[0].second, "/tmp/seite.html");
  EXPECT_EQ(out.html[0].first.StartNode, p.top);
  EXPECT_EQ(out.html[0].first.EndWord, 3);
}

// Copying and saving the selection and the picture-file routines show "Bitte warten..." while
// they work; Cancel is offered where the text is made, not for a picture's file.
TEST(SelectionOutput, CopySaveAndPictureFilesWorkUnderTheBusyStrip) {
  TRecordingOutput out;
  SelectionPage p(&out);
  p.Show();
  p.browser->SelectAll();
  quilltest::TRecordingBusyHost busy;
  p.browser->CopySelection(nullptr);
  std::string text;
  p.browser->GetSelectedText(text);
  std::string rtf, plain;
  p.browser->GetRtfForSave(nullptr, rtf, plain);
  auto image = std::make_unique<tQLXDomNode>();
  image->Kind = nkElement;
  image->Code = QLX_IMAGE;
  image->Data = std::make_unique<TQLXImageData>();
  std::string fileName;
  HBArray bytes;
  p.browser->GetImageFileData(image.get(), fileName, bytes);
  std::string types;
  p.browser->GetImageFileTypes(image.get(), fileName, types);
  using TPhase = quilltest::TRecordingBusyHost::TPhase;
  EXPECT_EQ(busy.phases, (std::vector<TPhase>{{"Bitte warten...", true},
                                              {"Bitte warten...", true},
                                              {"Bitte warten...", true},
                                              {"Bitte warten...", false},
                                              {"Bitte warten...", false}}));
  EXPECT_EQ(out.busyWhileExporting, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(busy.shown);
  EXPECT_EQ(BusyStrip(), nullptr);
  // Nothing to save shows nothing.
  TQLBrowser empty(nullptr, {nullptr, &p.tools, &out});
  EXPECT_FALSE(empty.GetRtfForSave(nullptr, rtf, plain));
  EXPECT_EQ(busy.phases.size(), 5u);
}

TEST(SelectionOutput, TheWholePageIsExportedAlsoBeforeItsLastBlocksAreLaidOut) {
  TTools tools;
  TEngineOutput output(&tools, nullptr);
  QWidget window;
  window.resize(400, 300);
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &output});
  browser->setGeometry(0, 0, 400, 300);
  window.show();
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* centre = Add(Add(Add(Add(root.get(), QLX_FILE), QLX_SCREEN), QLX_SCRMIDDLE), QLX_PANECENTER);
  for (int i = 0; i < 300; ++i) Para(centre, ("Absatz " + std::to_string(i)).c_str());
  browser->ShowDom(std::move(root));
  browser->PMDynPaneCenter(browser->FLayoutRun);
  ASSERT_FALSE(browser->FCentreRest.empty());  // the first screen is out, the rest waits
  std::string text;
  browser->GetDocumentText(text);
  EXPECT_NE(text.find("Absatz 299"), std::string::npos);
  EXPECT_TRUE(browser->FCentreRest.empty());
}

TEST(SelectionOutput, SaveAsHtmlAndPrintWithoutADocumentDoNothing) {
  TRecordingOutput out;
  TTools tools;
  QWidget window;
  auto* browser = new TQLBrowser(&window, {nullptr, &tools, &out});
  browser->SaveAsHtml("/tmp/leer.html");
  EXPECT_TRUE(out.html.empty());
  EXPECT_EQ(browser->Print(nullptr, nullptr, false, false), 0);
  EXPECT_EQ(out.prints, 0);
}

TEST(SelectionOutput, PrintingTheSelectionLaysOutOnlyItAndThePageAgainAfterwards) {
  TRecordingOutput out;
  SelectionPage p(&out);
  p.Show();
  EXPECT_EQ(p.browser->Print(nullptr, nullptr, true, false), 3);
  EXPECT_FALSE(out.printedSelection);
  EXPECT_EQ(out.lastOptions.CountOnly, 1);
  EXPECT_EQ(out.lastOptions.PrintFootnotes, 1);
  EXPECT_EQ(out.lastOptions.PrintComments, 1);
  // The two print switches are the browser's own, as the settings copy hands them on.
  p.browser->FPrintFootnotes = false;
  p.browser->FPrintComments = false;
  p.browser->Print(nullptr, nullptr, true, false);
  EXPECT_EQ(out.lastOptions.PrintFootnotes, 0);
  EXPECT_EQ(out.lastOptions.PrintComments, 0);
  p.browser->FPrintFootnotes = p.browser->FPrintComments = true;
  const int32_t run = p.browser->FLayoutRun;
  p.browser->SelectAll();
  EXPECT_TRUE(p.browser->PrintSelection(nullptr, nullptr));
  EXPECT_EQ(out.prints, 3);
  EXPECT_TRUE(out.printedSelection);
  EXPECT_FALSE(p.browser->FPrintingSelection);
  EXPECT_FALSE(p.browser->Layout().PrintSelection);
  EXPECT_GT(p.browser->FLayoutRun, run);  // laid out again
}

TEST(SelectionOutput, NodesOfAPrintCopyAreSelectedByTheirPlaceAndCellsEndBeforeTheLastOne) {
  SelectionPage p;
  tQLXDomNode* row = Add(Add(p.centre, QLX_TABLE), QLX_TR);
  tQLXDomNode* cell1 = Add(row, QLX_TD);
  cell1->AddChild(nkText, 0, "eins");
  tQLXDomNode* cell2 = Add(row, QLX_TD);
  cell2->AddChild(nkText, 0, "zwei");
  p.Show();
  p.browser->FSelStartNode = cell1;
  p.browser->FSelStartWord = 0;
  p.browser->FSelEndNode = cell2;
  p.browser->FSelEndWord = 0;
  EXPECT_TRUE(p.browser->IsNodeSelected(*cell1));
  EXPECT_FALSE(p.browser->IsNodeSelected(*cell2));
  EXPECT_TRUE(p.browser->IsNodeSelected(*row->Children[0]->Children[0]));
  EXPECT_FALSE(p.browser->IsNodeSelected(*p.first));

  // A copy of the page: its nodes answer by their places.
  tQLXDomNode copy;
  copy.CopyFrom(p.browser->FDocument.get());
  const std::vector<tQLXDomNode*> copied = copy.Flatten();
  const std::vector<tQLXDomNode*>& original = p.browser->Nodes();
  ASSERT_EQ(copied.size(), original.size());
  const auto place = [&](const tQLXDomNode* node) {
    return std::find(original.begin(), original.end(), node) - original.begin();
  };
  EXPECT_TRUE(p.browser->IsNodeSelected(*copied[static_cast<size_t>(place(cell1))]));
  EXPECT_FALSE(p.browser->IsNodeSelected(*copied[static_cast<size_t>(place(p.first))]));

  // While printing, the first and last node keep their selected words only.
  p.browser->FSelStartNode = p.first;
  p.browser->FSelStartWord = 1;
  p.browser->FSelEndNode = p.second;
  p.browser->FSelEndWord = 2;
  p.browser->FPrintingSelection = true;
  int32_t from = 0, to = 0;
  p.browser->SelectionWords(*copied[static_cast<size_t>(place(p.first))], from, to);
  EXPECT_EQ(from, 1);
  EXPECT_EQ(to, -1);
  p.browser->SelectionWords(*p.second, from, to);
  EXPECT_EQ(from, -1);
  EXPECT_EQ(to, 2);
  p.browser->FPrintingSelection = false;
  p.browser->SelectionWords(*p.second, from, to);
  EXPECT_EQ(to, -1);
}

}  // namespace
