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
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "browser/partlibraries.h"
#include "core/gui/qtprinter.h"
#include "core/logging.h"
#include "core/settings.h"
#include "output/htmlexport.h"
#include "output/printengine.h"
#include "output/printpreview.h"
#include "output/rtfclipboard_qt.h"
#include "output/rtfexport.h"
#include "platform/files.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text_qt.h"

namespace {

// Rounds by the current floating-point mode, by default to the nearest integer with ties to the
// even one: 2.5 gives 2, 3.5 gives 4.
int32_t Round(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

}  // namespace

TEngineOutput::TEngineOutput(TTools* settings, TBookSet* books, THtmlExport html,
                             std::function<void(const std::string& text)> tellFailure)
    : settings_(settings), books_(books), html_(std::move(html)), tellFailure_(std::move(tellFailure)) {}

// Translates the browser's options into the engine's own. Two change their names on the way:
// StripMode travels in Reserved, and CountOnly becomes SimulateOnly. The leading :: on the last
// line calls the engine's free function instead of this method.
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

// Hands the request to the free function and lets it fill rtf and plain. Mind the argument order
// there: the end node and end word stand before the start node, so the two nodes are easily
// swapped unnoticed.
void TEngineOutput::ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) {
  TRtfExportContext context;
  context.Settings = settings_;
  context.BookSet = books_;
  context.Glyphs = request.Glyphs;
  ::ExportRtf(context, request.BookKey, request.Root, &request.Conditions, rtf, request.StartWord, request.EndNode,
              request.EndWord, request.StartNode, request.BaseFont, plain);
}

// Puts both forms on the clipboard as one object, so the pasting program can choose. When both
// texts are empty, an object without formats still replaces the old clipboard content.
void TEngineOutput::SetClipboardText(const std::string& rtf, const std::string& plain) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return;
  std::unique_ptr<QMimeData> data;
  if (!rtf.empty()) {
    data = NewRtfMimeData(rtf, plain);
    // An empty plain text is taken out of the offered formats, so that a program preferring
    // text/plain does not paste nothing although RTF is there.
    if (plain.empty()) data->removeFormat("text/plain");
  } else {
    data = std::make_unique<QMimeData>();
    if (!plain.empty()) data->setText(plat::ToQString(plain));
  }
  // The clipboard takes ownership of the object, hence release(); keeping it in the unique_ptr
  // would delete it twice.
  clipboard->setMimeData(data.release());
}

void TEngineOutput::ExportHtml(const TBrowserExportRequest& request, const std::string& fileName) {
  // An empty std::function throws when called, so a missing exporter is logged here instead.
  if (!html_) {
    LogError("SaveAsHtml: no HTML export for " + plat::FromNativePath(fileName));
    return;
  }
  html_(request, fileName);
}

TEngineOutput::THtmlExport HtmlExportFor(TTools* settings, TBookSet* books) {
  THtmlExportContext context;
  context.BookSet = books;
  context.GlyphFile = SymbolGlyphFiles(settings);
  // The context is captured by value because the returned exporter outlives this call. The book
  // set pointer inside it is still only borrowed, so the book set must live as long as the
  // exporter is used.
  return [context](const TBrowserExportRequest& request, const std::string& fileName) {
    ExportHtml(context, request.Root, request.BookKey, fileName, request.StartWord, request.EndNode, request.EndWord,
               request.StartNode);
  };
}

// Prints the PDF bytes and returns true only when the print and the commit of the target file both
// succeed. Any later failure is told to the reader; a missing PDF library is only logged.
bool TEngineOutput::PrintPdf(const HBArray& bytes, QPrinter* printer) {
  IPdfPart* pdf = PdfPart();
  if (!pdf) {
    LogError("PrintPdfFile: the PDF library is missing");
    return false;
  }
  TPdfFileReplacement pdfFile(printer);
  // Commit runs only after a successful print, because && stops at the first false.
  if (pdf->PrintPdf(bytes, printer) && pdfFile.Commit()) return true;
  TellPdfFailure(pdfFile.FileName());
  return false;
}

// Renders the pages one by one and draws each on a preview page of its own. The job begun here is
// still open on return, as this method does not call EndDoc. The result is the number
// RenderPdfPages gives, or 0 when nothing could be started.
int32_t TEngineOutput::PrintPdfPages(const HBArray& bytes, TPrintPreview* preview) {
  IPdfPart* pdf = PdfPart();
  if (!pdf || !preview) {
    LogError("PrintPdfFile: the PDF library is missing");
    return 0;
  }
  const int32_t width = preview->GetPrintableWidth();
  const int32_t height = preview->GetPrintableHeight();
  if (width <= 0 || height <= 0) return 0;
  // Paper units are tenths of a millimetre: the pages are rendered at 150 dpi.
  const QSize fit(Round(width * 150 / 254.0), Round(height * 150 / 254.0));
  // An A4 sheet printable to its edges, 2100 x 2970 units, gives a fit of 1240 x 1754 pixels. The
  // callback uses the locals by reference, so it must not be kept beyond this call.
  return pdf->RenderPdfPages(bytes, fit, [&](const QImage& image) {
    // The first image opens the job and later ones add a page to it. If a job is already running,
    // the first image continues it on a new page too.
    if (preview->GetPrinting())
      preview->NewPage();
    else
      preview->BeginDoc();
    QPainter* page = preview->PagePainter();
    // A page that could not be rendered still takes its sheet, which stays blank, because the page
    // was begun above. The test also keeps a null image's zero width out of the division below.
    if (!page || image.isNull()) return;
    // The page fits the sheet's printable part, its sides kept in proportion.
    const double scale = std::min(static_cast<double>(width) / image.width(), static_cast<double>(height) / image.height());
    // The smaller ratio wins. A 1754 x 1240 image on 2100 x 2970 units has the ratios 1.197 and
    // 2.395, so it is drawn 2100 wide and 1485 high.
    page->drawImage(QRect(preview->MarginLeft(), preview->MarginTop(), Round(image.width() * scale),
                          Round(image.height() * scale)),
                    image);
  });
}

// Prints one picture on one page, through the preview if there is one, else on the given printer,
// else on a default printer made here. Exceptions do not leave the method: they are logged, and an
// open preview job is aborted.
bool TEngineOutput::PrintPicture(const TQLBitmap* picture, QPrinter* printer, TPrintPreview* preview) {
  // Remembered because a wide picture may turn the page below; the caller's printer gets this
  // orientation back at the end.
  const QPageLayout::Orientation orientation =
      printer ? printer->pageLayout().orientation() : QPageLayout::Portrait;
  // Declared before the painter, so that it is destroyed after it: a QPainter must not outlive the
  // device it paints on.
  std::unique_ptr<QPrinter> own;
  if (!printer && !preview) {
    own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer = own.get();
  }
  const int32_t marginLeft = settings_ ? settings_->FPrintMarginLeft : 0;
  const int32_t marginTop = settings_ ? settings_->FPrintMarginTop : 0;
  const int32_t marginRight = settings_ ? settings_->FPrintMarginRight : 0;
  const int32_t marginBottom = settings_ ? settings_->FPrintMarginBottom : 0;
  auto edges = [](int32_t l, int32_t t, int32_t r, int32_t b) {
    return "-left:" + std::to_string(l) + ",-top:" + std::to_string(t) + ",-right:" + std::to_string(r) +
           ",-bottom:" + std::to_string(b);
  };
  auto fixed = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return std::string(text);
  };
  // Kept outside the try block so that the handler can still end a painter that was active when
  // something threw.
  QPainter painter;
  bool begun = false;
  try {
    int32_t dpi = printer ? printer->resolution() : 300;
    LogDebug("PrintImage");
    LogDebug("Printer Res:" + std::to_string(dpi) + "DPI");
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    // The printer's page less the margins in millimetres, for the orientation it has now.
    auto printerEdges = [&] {
      // Millimetres to device dots: 20 mm at 600 dpi is 472.4, rounded to 472.
      auto margin = [dpi](int32_t mm) { return Round(mm * dpi / 25.4); };
      const QRect full = printer->pageLayout().fullRectPixels(dpi);
      left = margin(marginLeft);
      top = margin(marginTop);
      // Right and bottom are edge positions measured from the page's corner, not sizes, so the
      // usable width is right - left.
      right = full.width() - margin(marginRight);
      bottom = full.height() - margin(marginBottom);
    };
    if (preview) {
      LogDebug("Use PP");
      dpi = 300;
      right = preview->GetPrintableWidth();
      bottom = preview->GetPrintableHeight();
    } else {
      LogDebug("Use P");
      printerEdges();
    }
    LogDebug("PR" + edges(left, top, right, bottom));
    if (!picture) throw std::runtime_error("no picture");
    const int32_t xres = picture->HorizontalResolution, yres = picture->VerticalResolution;
    const std::string w = std::to_string(picture->Width()), h = std::to_string(picture->Height());
    const std::string res = " xres:" + std::to_string(xres) + " yres:" + std::to_string(yres);
    LogDebug("Image width:" + w + " height:" + h + res);
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen, as on a headless run, 96 dpi stands in.
    const double screenDpi = screen ? screen->logicalDotsPerInchY() : 96;
    const TImagePrintSize size =
        ImagePrintSize(picture->Width(), picture->Height(), xres, yres, dpi, screenDpi);
    LogDebug("Image width:" + w + "(P:" + std::to_string(size.Width) + ") height:" + h +
             "(P:" + std::to_string(size.Height) + ")" + res);
    QRect target;
    if (size.Width > right - left || size.Height > bottom - top) {
      LogDebug("Image to large");
      if (size.Height < size.Width) {
        LogDebug("Print Landscape");
        // Turned before the job begins, so the job's page is the landscape one.
        if (printer) printer->setPageOrientation(QPageLayout::Landscape);
        if (preview) {
          preview->SetOrientation(TPrinterOrientation::poLandscape);
          auto n = [](int32_t mm) { return Round(mm * 300 / 25.4); };
          const int32_t width = preview->GetPrintableWidth(), height = preview->GetPrintableHeight();
          left = std::max(preview->MarginLeft(), n(marginLeft));
          top = std::max(preview->MarginTop(), n(marginTop));
          right = width - std::max(preview->MarginRight(), n(marginRight));
          bottom = height - std::max(preview->MarginBottom(), n(marginBottom));
          LogDebug("PP PR" + edges(left, top, right, bottom));
        } else {
          // The turn swapped the page's width and height, so the edges computed for the old
          // orientation no longer hold.
          printerEdges();
          LogDebug("P PR" + edges(left, top, right, bottom));
        }
      }
      const double aspect = static_cast<double>(size.Height) / size.Width;
      LogDebug("Print with aspect:" + fixed(aspect));
      target = QRect(left, top, right - left, Round((right - left) * aspect));
    } else if (size.Scale != 0) {
      target = QRect(left, top, size.Width, size.Height);
    } else {
      double aspect = 0;
      // Without a scale the picture is enlarged or reduced along its longer side. A 400 x 800
      // picture in an area 2000 x 3000 has the aspect 0.5 and becomes 1500 x 3000.
      if (picture->Height() > picture->Width()) {
        aspect = static_cast<double>(picture->Width()) / picture->Height();
        target = QRect(left, top, Round((bottom - top) * aspect), bottom - top);
      } else {
        aspect = static_cast<double>(picture->Height()) / picture->Width();
        target = QRect(left, top, right - left, Round((right - left) * aspect));
      }
      LogDebug("Print normal with aspect:" + fixed(aspect));
    }
    const QImage image = picture->Private().image;
    if (preview) {
      preview->BeginDoc();
      // Set only after BeginDoc has returned, so the handler aborts a job only if one was really
      // opened.
      begun = true;
      if (QPainter* page = preview->PagePainter()) page->drawImage(target, image);
      preview->EndDoc();
    } else {
      // Created before the painter opens the printer, as in PrintPdf, and committed only once the
      // painting has ended.
      TPdfFileReplacement pdfFile(printer);
      if (!painter.begin(printer)) {
        TellPdfFailure(pdfFile.FileName());
        throw std::runtime_error("printer");
      }
      painter.drawImage(target, image);
      // The order matters: end() finishes the job, only then does the printer's state tell whether
      // it failed, and only a good job is committed.
      if (!(painter.end() && printer->printerState() != QPrinter::Error) || !pdfFile.Commit())
        TellPdfFailure(pdfFile.FileName());
    }
  } catch (const std::exception& error) {
    LogDebug(std::string("PrintImage:") + error.what());
    if (preview && begun) preview->Abort();
    if (painter.isActive()) painter.end();
  }
  // The preview keeps a turned page's orientation while it shows that page: its pages are
  // played onto its paper, and the next print sets the orientation from the printer again.
  if (printer) printer->setPageOrientation(orientation);
  return true;
}

// Stays silent for printers that write no PDF file, whose path is empty, so callers need not tell
// the two apart.
void TEngineOutput::TellPdfFailure(const QString& pdfFile) const {
  if (pdfFile.isEmpty() || !tellFailure_) return;
  tellFailure_(PdfFailureText(settings_ ? settings_->FLanguage.get() : nullptr, pdfFile));
}

void TEngineOutput::SetClipboardPicture(const TQLBitmap& picture) {
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture.Private().image);
}
