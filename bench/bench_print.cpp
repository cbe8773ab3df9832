// Printing a long document to PDF: the print engine (layout for paper, recorded commands,
// pagination, pages played to the PDF printer) against QTextDocument printing the same
// text as HTML on the same A4 page with the same font and margins. Building the tree and
// parsing the HTML stay outside the timing.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextDocument>
#include <memory>
#include <string>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "layoutbench.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "renderer/browserlayout.h"

namespace {

// About one printed A4 page per unit: 34 paragraphs of two lines, and every tenth unit a
// table of 40 rows under a header row that repeats on the pages the table runs over.
constexpr int kParagraphsPerPage = 34;
const std::string kSentence =
    "Der Leser bringt jede Seite des Handbuchs auf Papier, mit Kopfzeile, Fusszeile und den Tabellen, "
    "deren erste Zeile auf jeder Folgeseite wiederkehrt.";

struct TDocumentText {
  std::unique_ptr<tQLXDomNode> root;
  QString html;
};

TDocumentText MakeDocument(int pages) {
  TDocumentText out;
  out.root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* pane = out.root->AddChild(nkElement, QLX_SCREEN)
                          ->AddChild(nkElement, QLX_SCRMIDDLE)
                          ->AddChild(nkElement, QLX_PANECENTER);
  std::string html = "<html><body>";
  for (int page = 0; page < pages; ++page) {
    for (int p = 0; p < kParagraphsPerPage; ++p) {
      const std::string text = "Absatz " + std::to_string(page * kParagraphsPerPage + p + 1) + ": " + kSentence;
      pane->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, text);
      html += "<p>" + text + "</p>";
    }
    if (page % 10 == 9) {
      tQLXDomNode* table = pane->AddChild(nkElement, QLX_TABLE);
      SetAttr(table->Attrs, QLXA_BORDER, "1");
      tQLXDomNode* head = table->AddChild(nkElement, QLX_TRFIXED);
      head->AddChild(nkElement, QLX_TDFIXED)->AddChild(nkText, 0, "Nummer");
      head->AddChild(nkElement, QLX_TDFIXED)->AddChild(nkText, 0, "Eintrag");
      html += "<table border=\"1\"><thead><tr><th>Nummer</th><th>Eintrag</th></tr></thead><tbody>";
      for (int r = 1; r <= 40; ++r) {
        tQLXDomNode* row = table->AddChild(nkElement, QLX_TR);
        row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, std::to_string(r));
        row->AddChild(nkElement, QLX_TD)->AddChild(nkText, 0, "Eintrag " + std::to_string(r));
        html += "<tr><td>" + std::to_string(r) + "</td><td>Eintrag " + std::to_string(r) + "</td></tr>";
      }
      html += "</tbody></table>";
    }
  }
  html += "</body></html>";
  out.html = QString::fromStdString(html);
  return out;
}

void SetUpPrinter(QPrinter& printer, const QString& file) {
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(file);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(20, 20, 20, 25), QPageLayout::Millimeter);
}

// Pages in a PDF file Qt wrote: one "/Type /Page" object each.
int PdfPages(const QString& file) {
  QFile pdf(file);
  if (!pdf.open(QIODevice::ReadOnly)) return 0;
  const QByteArray bytes = pdf.readAll();
  int pages = 0;
  for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1))
    if (bytes.mid(at + 11, 1) != "s") ++pages;
  return pages;
}

void Report(benchmark::State& state, int pages) {
  state.counters["pages"] = pages;
  state.SetItemsProcessed(static_cast<int64_t>(pages) * state.iterations());
}

// toPdf off: the pages are recorded into the preview only (layout, commands, pagination).
void RunPrintEngine(benchmark::State& state, bool toPdf) {
  const int pages = static_cast<int>(state.range(0));
  TDocumentText document = MakeDocument(pages);
  NoBrowser browser;
  browser.fonts.BaseText = Arial10();
  QTemporaryDir dir;
  int32_t printed = 0;
  for (auto _ : state) {
    TQLBrowserLayout layout(browser);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, dir.filePath("engine.pdf"));
    TPrintPreview preview(nullptr, &printer);
    printed = PrintDocument(&layout, document.root.get(), &printer, &preview, TPrintOptions{}, TPrintContext{});
    preview.EndDoc();
    if (toPdf) preview.Print();
  }
  if (toPdf && PdfPages(dir.filePath("engine.pdf")) != printed) state.SkipWithError("the PDF has another page count");
  Report(state, printed);
}

void BM_PrintEngineToPdf(benchmark::State& state) { RunPrintEngine(state, true); }
void BM_PrintEngineRecordPages(benchmark::State& state) { RunPrintEngine(state, false); }

void BM_QTextDocumentToPdf(benchmark::State& state) {
  const int pages = static_cast<int>(state.range(0));
  TDocumentText document = MakeDocument(pages);
  QTemporaryDir dir;
  QFont font("Arial");
  font.setPointSize(10);
  int printed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTextDocument text;
    text.setDefaultFont(font);
    text.setHtml(document.html);
    QPrinter printer(QPrinter::HighResolution);
    SetUpPrinter(printer, dir.filePath("peer.pdf"));
    state.ResumeTiming();
    text.print(&printer);
  }
  printed = PdfPages(dir.filePath("peer.pdf"));
  Report(state, printed);
}

}  // namespace

BENCHMARK(BM_PrintEngineRecordPages)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PrintEngineToPdf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QTextDocumentToPdf)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
