// The PDF library's entry: its view for the browser and the printing of PDF files.
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrinter>
#include <algorithm>
#include <functional>
#include <cmath>
#include <memory>

#include "browser/partlibraries.h"
#include "browser/pdfview.h"
#include "core/logging.h"

namespace {

// Puts the PDF view, PDF text, printing and page pictures behind the IPdfPart interface, reached
// through one C entry. View calls arrive with a plain QWidget and are passed on to the TQLPDF it
// must be; the text, print and picture calls each load a document of their own and need no view.
// Printing runs on RenderPdfPages, drawing each picture as it is handed over.
int32_t Round(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

class TPdfPart final : public IPdfPart {
 public:
  QWidget* NewPdfView(QWidget* parent) override { return new TQLPDF(parent); }

  void SetLinkHandler(QWidget* view, TLinkHandler handler) override {
    // A null view or a widget of another class is left untouched.
    if (auto* pdf = dynamic_cast<TQLPDF*>(view)) pdf->OnNavigate = std::move(handler);
  }

  bool OpenPdf(QWidget* view, const std::string& fileNative, const std::string& highlight,
               const QColor& markColor) override {
    auto* pdf = dynamic_cast<TQLPDF*>(view);
    if (!pdf) return false;
    // Set before opening, so the repaint OpenFile requests at its end uses the new colour.
    pdf->View()->MarkColor = markColor;
    return pdf->OpenFile(fileNative, highlight);
  }

  int32_t MarkCount(QWidget* view) override {
    auto* pdf = dynamic_cast<TQLPDF*>(view);
    return pdf ? pdf->MarkCount() : 0;
  }

  bool ShowMark(QWidget* view, int32_t index) override {
    auto* pdf = dynamic_cast<TQLPDF*>(view);
    return pdf && pdf->ShowMark(index);
  }

  std::string PdfText(const std::string& fileNative) override {
    // A book of thousands of pages is indexed by its first ones.
    constexpr int kMostPages = 2000;
    QPdfDocument document;
    if (document.load(QFile::decodeName(QByteArray::fromStdString(fileNative))) != QPdfDocument::Error::None)
      return {};
    const int pages = std::min(document.pageCount(), kMostPages);
    QString text;
    for (int page = 0; page < pages; ++page) {
      // The break goes before each page but the first, so an empty page still leaves its break:
      // three pages give two.
      if (page > 0) text += QLatin1Char('\n');
      text += document.getAllText(page).text();
    }
    return text.toStdString();
  }

  bool PrintPdf(const std::vector<uint8_t>& bytes, QPrinter* printer) override {
    std::unique_ptr<QPrinter> own;
    if (!printer) {
      own = std::make_unique<QPrinter>(QPrinter::HighResolution);
      printer = own.get();
    }
    QPainter painter;
    // The print job begins with the first page handed over, so an unreadable file starts none.
    // Later pages call newPage first: three pages make two calls.
    bool begun = false;
    // The pages fit the paper's printable part, at the printer's resolution.
    const QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
    const int32_t pages = RenderPdfPages(bytes, page.size(), [&](const QImage& image) {
      if (!begun) {
        begun = painter.begin(printer);
      } else {
        printer->newPage();
      }
      if (begun) painter.drawImage(QRect(QPoint(0, 0), image.size()), image);
    });
    if (begun) painter.end();
    return pages > 0 && begun;
  }

  int32_t RenderPdfPages(const std::vector<uint8_t>& bytes, QSize fit,
                         const std::function<void(const QImage& page)>& page) override {
    // Data, buffer and document are declared in this order so that the document, which reads from
    // the buffer, is destroyed first.
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    // Loading from a device returns no error, so the status tells whether it worked.
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1 || fit.isEmpty()) {
      LogError("PrintPdfFile: the file cannot be read");
      return 0;
    }
    for (int n = 0; n < document.pageCount(); ++n) {
      const QSizeF points = document.pagePointSize(n);
      QImage image;
      if (!points.isEmpty()) {
        // The smaller ratio keeps the whole page inside: 500 x 800 points into 1000 x 1000 pixels
        // gives 1.25, so 625 x 1000.
        const double scale = std::min(fit.width() / points.width(), fit.height() / points.height());
        image = document.render(n, QSize(std::max(1, Round(points.width() * scale)),
                                         std::max(1, Round(points.height() * scale))));
      }
      // A page without a size is handed over as a null image, keeping order and count.
      page(image);
    }
    return document.pageCount();
  }
};

}  // namespace

extern "C" void* QuillPdfPart() {
  static TPdfPart part;
  // The cast comes first because void* loses the type: the receiver can only turn it back into
  // IPdfPart.
  return static_cast<IPdfPart*>(&part);
}
