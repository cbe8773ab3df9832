// The browser's output through the print engine, the RTF export and QtPdf.

#include "output/browseroutput_qt.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <cmath>

#include "browser/partlibraries.h"
#include "core/logging.h"
#include "core/settings.h"
#include "output/htmlexport.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "output/rtfclipboard_qt.h"
#include "output/rtfexport.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"

namespace {

int32_t Round(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace

TEngineOutput::TEngineOutput(TTools* settings, TBookSet* books, THtmlExport html)
    : settings_(settings), books_(books), html_(std::move(html)) {}

int32_t TEngineOutput::PrintDocument(TQLBrowserLayout& layout, tQLXDomNode* root, QPrinter* printer,
                                     TPrintPreview* preview, const TBrowserPrintOptions& options) {
  TPrintOptions engine;
  engine.PrintFootnotes = options.PrintFootnotes;
  engine.PrintComments = options.PrintComments;
  engine.Reserved = options.StripMode;
  engine.SimulateOnly = options.CountOnly;
  engine.ContinuePage = options.ContinueJob;
  TPrintContext context;
  context.Settings = settings_;
  return ::PrintDocument(&layout, root, printer, preview, engine, context);
}

void TEngineOutput::ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) {
  TRtfExportContext context;
  context.Settings = settings_;
  context.BookSet = books_;
  ::ExportRtf(context, request.BookKey, request.Root, &request.Conditions, rtf, request.StartWord, request.EndNode,
              request.EndWord, request.StartNode, request.BaseFont, plain);
}

void TEngineOutput::SetClipboardText(const std::string& rtf, const std::string& plain) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  std::unique_ptr<QMimeData> data;
  if (!rtf.empty()) {
    data = NewRtfMimeData(rtf, plain);
    if (plain.empty()) data->removeFormat("text/plain");
  } else {
    data = std::make_unique<QMimeData>();
    if (!plain.empty()) data->setText(plat::ToQString(plain));
  }
  clipboard->setMimeData(data.release());
}

void TEngineOutput::ExportHtml(const TBrowserExportRequest& request, const std::string& fileName) {
  if (!html_) {
    LogError("SaveAsHtml: no HTML export for " + fileName);
    return;
  }
  html_(request, fileName);
}

TEngineOutput::THtmlExport HtmlExportFor(TTools* settings, TBookSet* books) {
  THtmlExportContext context;
  context.BookSet = books;
  context.GlyphFile = SymbolGlyphFiles(settings);
  return [context](const TBrowserExportRequest& request, const std::string& fileName) {
    ExportHtml(context, request.Root, request.BookKey, fileName, request.StartWord, request.EndNode, request.EndWord,
               request.StartNode);
  };
}

bool TEngineOutput::PrintPdf(const HBArray& bytes, QPrinter* printer) {
  IPdfPart* pdf = PdfPart();
  if (!pdf) {
    LogError("PrintPdfFile: the PDF library is missing");
    return false;
  }
  return pdf->PrintPdf(bytes, printer);
}

bool TEngineOutput::PrintPicture(const TQLBitmap* picture, QPrinter* printer, TPrintPreview* preview) {
  const QPageLayout::Orientation orientation =
      printer ? printer->pageLayout().orientation() : QPageLayout::Portrait;
  std::unique_ptr<QPrinter> own;
  if (!printer && !preview) {
    own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer = own.get();
  }
  auto margin = [this](int32_t mm, int32_t dpi) {
    return Round(mm * dpi / 25.4);
  };
  const int32_t marginLeft = settings_ ? settings_->FPrintMarginLeft : 0;
  const int32_t marginTop = settings_ ? settings_->FPrintMarginTop : 0;
  const int32_t marginRight = settings_ ? settings_->FPrintMarginRight : 0;
  const int32_t marginBottom = settings_ ? settings_->FPrintMarginBottom : 0;
  QPainter painter;
  bool begun = false;
  try {
    if (!picture) throw std::runtime_error("no picture");
    int32_t dpi = printer ? printer->resolution() : 300;
    LogDebug("PrintImage");
    LogDebug("Printer Res:" + std::to_string(dpi) + "DPI");
    QRect rect;
    auto printerRect = [&] {
      const QRect full = printer->pageLayout().fullRectPixels(dpi);
      return QRect(QPoint(margin(marginLeft, dpi), margin(marginTop, dpi)),
                   QPoint(full.width() - margin(marginRight, dpi) - 1, full.height() - margin(marginBottom, dpi) - 1));
    };
    if (preview) {
      LogDebug("Use PP");
      dpi = 300;
      preview->BeginDoc();
      begun = true;
      rect = QRect(0, 0, preview->GetPrintableWidth(), preview->GetPrintableHeight());
    } else {
      LogDebug("Use P");
      rect = printerRect();
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double screenDpi = screen ? screen->logicalDotsPerInchY() : 96;
    const TImagePrintSize size = ImagePrintSize(picture->Width(), picture->Height(), picture->HorizontalResolution,
                                                picture->VerticalResolution, dpi, screenDpi);
    QRect target(rect.left(), rect.top(), size.Width, size.Height);
    if (size.Width > rect.width() || size.Height > rect.height()) {
      LogDebug("Image to large");
      if (size.Height < size.Width) {
        LogDebug("Print Landscape");
        if (printer) printer->setPageOrientation(QPageLayout::Landscape);
        if (!preview) rect = printerRect();
      }
      const double aspect = static_cast<double>(size.Height) / size.Width;
      target = QRect(rect.left(), rect.top(), rect.width(), Round(rect.width() * aspect));
    }
    const QImage image = picture->Private().image;
    if (preview) {
      if (QPainter* page = preview->PagePainter()) page->drawImage(target, image);
      preview->EndDoc();
    } else {
      if (!painter.begin(printer)) throw std::runtime_error("printer");
      painter.drawImage(target, image);
      painter.end();
    }
  } catch (const std::exception& error) {
    LogDebug(std::string("PrintImage:") + error.what());
    if (preview && begun) preview->Abort();
    if (painter.isActive()) painter.end();
  }
  if (printer) printer->setPageOrientation(orientation);
  return true;
}

void TEngineOutput::SetClipboardPicture(const TQLBitmap& picture) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture.Private().image);
}
