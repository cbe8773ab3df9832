#pragma once
// The browser's output through this library: the print engine, the RTF export with the
// clipboard, PDF files printed with QtPdf, single pictures on a page. HTML export is handed
// to the exporter given at construction (HtmlExportFor gives the program's).

#include <QString>
#include <functional>

#include "browser/browseroutput.h"

class TBookSet;
class TTools;

class TEngineOutput final : public TBrowserOutput {
 public:
  using THtmlExport = std::function<void(const TBrowserExportRequest& request, const std::string& fileName)>;
  // Neither pointer is owned; either may be null. tellFailure shows the reader a print that
  // failed (a PDF file not written); empty: logged only.
  TEngineOutput(TTools* settings, TBookSet* books, THtmlExport html = {},
                std::function<void(const std::string& text)> tellFailure = {});

  int32_t PrintDocument(TQLBrowserLayout& layout, tQLXDomNode* root, QPrinter* printer, TPrintPreview* preview,
                        const TBrowserPrintOptions& options) override;
  void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) override;
  void SetClipboardText(const std::string& rtf, const std::string& plain) override;
  void ExportHtml(const TBrowserExportRequest& request, const std::string& fileName) override;
  bool PrintPdf(const HBArray& bytes, QPrinter* printer) override;
  int32_t PrintPdfPages(const HBArray& bytes, TPrintPreview* preview) override;
  bool PrintPicture(const TQLBitmap* picture, QPrinter* printer, TPrintPreview* preview) override;
  void SetClipboardPicture(const TQLBitmap& picture) override;

 private:
  // A PDF file (native path; empty for other printers) that a print could not write.
  void TellPdfFailure(const QString& pdfFile) const;

  TTools* settings_;
  TBookSet* books_;
  THtmlExport html_;
  std::function<void(const std::string& text)> tellFailure_;
};

// The HTML export (htmlexport.h) over the book set's pictures and the settings object's
// glyph pictures; either pointer may be null.
TEngineOutput::THtmlExport HtmlExportFor(TTools* settings, TBookSet* books);
