// A print job on a PDF printer for engine tests: A4, a preview as the page device, the
// engine recording onto its first page. Without settings the margins are the preview's
// own (70 a side), so the body is 2830 units high and drawn 70 below the paper's top.
#pragma once

#include <QPageSize>
#include <QPrinter>
#include <memory>
#include <string>

#include "output/printengine.h"
#include "output/printpreview.h"
#include "pagerecorder.h"
#include "support/test_support.h"

namespace quilltest {

struct TPrintJob {
  explicit TPrintJob(const std::string& pdfName = "job.pdf", TTools* settings = nullptr) {
    pdf = SubFolder("print") + pdfName;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    preview = std::make_unique<TPrintPreview>(nullptr, &printer);
    engine = std::make_unique<TQLPrintEngine>(nullptr, &printer, preview.get(), false, TPrintContext{settings});
    engine->FDpi = 254;
    preview->BeginDoc();
    engine->FClientWidth = preview->GetPrintableWidth() - engine->GetMarginLeft() - engine->GetMarginRight();
    engine->TakePageGeometry();
    textHeight = Canvas().TextHeight("");
  }
  TCanvas& Canvas() { return *preview->GetCanvas(); }
  // Of the page canvas's own font, which the tests record with.
  int32_t TextHeight() const { return textHeight; }
  // Paginates what was recorded; the number of pages stored.
  int Paginate() {
    engine->DrawPrintPages();
    preview->EndDoc();
    return preview->GetPageCount();
  }
  std::vector<TPlayedText> Texts(int page) {
    TPageRecorder recorder;
    return recorder.Texts(*preview, page);
  }
  // The first text of the page with that content, or null.
  const TPlayedText* Find(int page, const std::string& text) {
    found = Texts(page);
    for (const TPlayedText& t : found)
      if (t.text == text) return &t;
    return nullptr;
  }

  std::string pdf;
  QPrinter printer{QPrinter::HighResolution};
  std::unique_ptr<TPrintPreview> preview;
  std::unique_ptr<TQLPrintEngine> engine;
  std::vector<TPlayedText> found;
  int32_t textHeight = 0;
};

}  // namespace quilltest
