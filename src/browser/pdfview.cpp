// The PDF view on QtPdf, with the search words' places marked over the pages and the pages'
// links read by poppler.
#include "browser/pdfview.h"

#include <poppler-qt6.h>
// poppler's own classes give a link's file name as the file writes it.
#include <Annot.h>
#include <Link.h>
#include <PDFDoc.h>
#include <Page.h>
#include <goo/GooString.h>

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <regex>

#include "core/logging.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The view's own spacing, set here so that the marks can follow its page layout.
constexpr int kMargin = 6;
constexpr int kSpacing = 3;

// A file a link names, beside the shown file when the name is relative.
std::string LinkedFile(const QDir& folder, const QString& name) {
  if (name.isEmpty()) return {};
  return QDir::cleanPath(folder.filePath(name)).toStdString();
}

// Code points of PDFDocEncoding's bytes 0x18 to 0x1F and 0x80 to 0xA0; the others are
// those of ISO 8859-1.
constexpr char16_t kDocEncodingLow[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kDocEncodingHigh[33] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};

// A text string of a PDF file: UTF-16BE or UTF-8 behind their byte-order marks, otherwise
// PDFDocEncoding.
QString PdfTextString(const std::string& bytes) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
    QString text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += QChar(static_cast<char16_t>(byte(i) << 8 | byte(i + 1)));
    return text;
  }
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    return QString::fromUtf8(bytes.data() + 3, static_cast<qsizetype>(bytes.size() - 3));
  QString text;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char c = byte(i);
    if (c >= 0x18 && c <= 0x1F)
      text += QChar(kDocEncodingLow[c - 0x18]);
    else if (c >= 0x80 && c <= 0xA0)
      text += QChar(kDocEncodingHigh[c - 0x80]);
    else
      text += QChar(static_cast<char16_t>(c));
  }
  return text;
}

// The file names of each page's links to other files (GoToR, Launch), in the order the page
// lists them. poppler's Qt binding reads them as UTF-8 strings that end at a zero byte, which
// garbles PDFDocEncoding and cuts UTF-16; here they come raw from poppler's own classes.
struct TRawLinkNames {
  std::vector<QString> Remote;
  std::vector<QString> Launch;
};
std::vector<TRawLinkNames> RawLinkNames(const QString& path, int pages) {
  std::vector<TRawLinkNames> names(static_cast<size_t>(std::max(pages, 0)));
  PDFDoc document(std::make_unique<GooString>(QFile::encodeName(path).toStdString()));
  if (!document.isOk()) return names;
  for (int n = 0; n < pages && n < document.getNumPages(); ++n) {
    Page* page = document.getPage(n + 1);
    if (!page) continue;
    const std::unique_ptr<Links> links = page->getLinks();
    if (!links) continue;
    for (AnnotLink* annot : links->getLinks()) {
      LinkAction* action = annot ? annot->getAction() : nullptr;
      if (!action) continue;
      if (action->getKind() == actionGoToR) {
        const GooString* name = static_cast<LinkGoToR*>(action)->getFileName();
        // The binding calls a link external only when its name does not start with a zero byte.
        if (name && name->getLength() > 0 && name->getChar(0) != '\0')
          names[static_cast<size_t>(n)].Remote.push_back(PdfTextString(name->toStr()));
      } else if (action->getKind() == actionLaunch) {
        const GooString* name = static_cast<LinkLaunch*>(action)->getFileName();
        names[static_cast<size_t>(n)].Launch.push_back(name ? PdfTextString(name->toStr()) : QString());
      }
    }
  }
  return names;
}

bool IsAddress(const QString& url) {
  // Two letters at least: "c:" is a drive, not a scheme.
  return QUrl(url).scheme().size() > 1 || url.startsWith("www.", Qt::CaseInsensitive);
}

}  // namespace

std::vector<TPdfLink> PdfLinksOfFile(const std::string& fileNative) {
  std::vector<TPdfLink> links;
  const QString path = QString::fromStdString(fileNative);
  std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
  if (!document || document->isLocked()) return links;
  const QDir folder = QFileInfo(path).absoluteDir();
  const int pages = document->numPages();
  const std::vector<TRawLinkNames> rawNames = RawLinkNames(path, pages);
  for (int n = 0; n < pages; ++n) {
    const std::unique_ptr<Poppler::Page> page = document->page(n);
    if (!page) continue;
    const TRawLinkNames& raw = rawNames[static_cast<size_t>(n)];
    size_t remote = 0, launch = 0;
    // The name as the file writes it, where the raw names kept step with the binding's.
    const auto rawName = [](const std::vector<QString>& names, size_t& next, const QString& bound) {
      return next < names.size() ? names[next++] : bound;
    };
    for (const std::unique_ptr<Poppler::Link>& link : page->links()) {
      TPdfLink found;
      found.Page = n;
      found.Area = link->linkArea().normalized();
      if (found.Area.isEmpty()) continue;
      switch (link->linkType()) {
        case Poppler::Link::Goto: {
          const auto* go = static_cast<const Poppler::LinkGoto*>(link.get());
          const Poppler::LinkDestination to = go->destination();
          if (go->isExternal()) {
            found.Link = LinkedFile(folder, rawName(raw.Remote, remote, go->fileName()));
            if (!found.Link.empty() && !to.destinationName().isEmpty())
              found.Link += "#" + to.destinationName().toStdString();
          } else if (to.pageNumber() >= 1 && to.pageNumber() <= pages) {
            found.ToPage = to.pageNumber() - 1;
            if (to.isChangeTop()) found.ToTop = std::clamp(to.top(), 0.0, 1.0);
          }
          break;
        }
        case Poppler::Link::Execute:
          found.Link =
              LinkedFile(folder, rawName(raw.Launch, launch, static_cast<const Poppler::LinkExecute*>(link.get())->fileName()));
          break;
        case Poppler::Link::Browse: {
          const QString url = static_cast<const Poppler::LinkBrowse*>(link.get())->url();
          // A relative address names a file with its special characters escaped.
          found.Link = IsAddress(url) ? url.toStdString() : LinkedFile(folder, QUrl::fromPercentEncoding(url.toUtf8()));
          break;
        }
        default: break;
      }
      if (found.ToPage >= 0 || !found.Link.empty()) links.push_back(std::move(found));
    }
  }
  return links;
}

std::vector<TPdfMark> PdfMarksFromHighlight(QPdfDocument& document, const std::string& highlight) {
  std::vector<TPdfMark> marks;
  static const std::regex loc(R"(<loc\s+pg=(\d{1,6})\s+pos=(\d{1,9})\s+len=(\d{1,6})\s*>)", std::regex::icase);
  std::map<int, QString> texts;
  for (auto it = std::sregex_iterator(highlight.begin(), highlight.end(), loc); it != std::sregex_iterator(); ++it) {
    const int written = std::stoi((*it)[1]);
    const int page = written > 0 ? written - 1 : 0;
    const int position = std::stoi((*it)[2]);
    const int length = std::max(1, std::stoi((*it)[3]));
    if (page >= document.pageCount()) continue;
    auto text = texts.find(page);
    if (text == texts.end()) text = texts.emplace(page, document.getAllText(page).text()).first;
    if (position >= text->second.size()) continue;
    // The word files count a word as one place; the mark covers the whole word.
    int end = position + length;
    while (end < text->second.size() && text->second.at(end).isLetterOrNumber()) ++end;
    const QPdfSelection selection = document.getSelectionAtIndex(page, position, end - position);
    TPdfMark mark;
    mark.Page = page;
    for (const QPolygonF& bound : selection.bounds()) mark.Boxes.push_back(bound.boundingRect());
    if (!mark.Boxes.empty()) marks.push_back(std::move(mark));
  }
  return marks;
}

TPdfPageView::TPdfPageView(QWidget* parent) : QPdfView(parent) {
  setPageMode(PageMode::MultiPage);
  setZoomMode(ZoomMode::FitToWidth);
  setDocumentMargins(QMargins(kMargin, kMargin, kMargin, kMargin));
  setPageSpacing(kSpacing);
}

QRect TPdfPageView::PageRect(int page) const {
  // QPdfView's layout of fitted pages: each page as wide as the viewport less the margins,
  // below each other, centred.
  QPdfDocument* pdf = document();
  if (!pdf || pdf->status() != QPdfDocument::Status::Ready || page < 0 || page >= pdf->pageCount()) return {};
  const QScreen* screen = QGuiApplication::primaryScreen();
  const qreal resolution = (screen ? screen->logicalDotsPerInch() : 96.0) / 72.0;
  const int width = viewport()->width();
  int y = kMargin;
  QRect rect;
  for (int i = 0; i <= page; ++i) {
    QSize size = QSizeF(pdf->pagePointSize(i) * resolution).toSize();
    if (size.width() <= 0) return {};
    size *= qreal(width - 2 * kMargin) / qreal(size.width());
    const int total = size.width() + 2 * kMargin;
    rect = QRect(QPoint((std::max(total, width) - size.width()) / 2, y), size);
    y += size.height() + kSpacing;
  }
  return rect.translated(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
}

std::vector<QRect> TPdfPageView::MarkRects(const TPdfMark& mark) const {
  std::vector<QRect> rects;
  const QRect page = PageRect(mark.Page);
  QPdfDocument* pdf = document();
  if (page.isEmpty() || !pdf) return rects;
  const QSizeF points = pdf->pagePointSize(mark.Page);
  const qreal sx = page.width() / points.width();
  const qreal sy = page.height() / points.height();
  for (const QRectF& box : mark.Boxes)
    rects.push_back(
        QRectF(page.left() + box.left() * sx, page.top() + box.top() * sy, box.width() * sx, box.height() * sy)
            .toAlignedRect());
  return rects;
}

QRect TPdfPageView::LinkRect(const TPdfLink& link) const {
  const QRect page = PageRect(link.Page);
  if (page.isEmpty()) return {};
  return QRectF(page.left() + link.Area.left() * page.width(), page.top() + link.Area.top() * page.height(),
                link.Area.width() * page.width(), link.Area.height() * page.height())
      .toAlignedRect();
}

const TPdfLink* TPdfPageView::LinkAt(const QPoint& point) const {
  for (const TPdfLink& link : Links)
    if (LinkRect(link).contains(point)) return &link;
  return nullptr;
}

void TPdfPageView::ShowPlace(int32_t page, double top) {
  const QRect rect = PageRect(page);
  if (rect.isEmpty()) return;
  const int y = rect.top() + (top > 0 ? static_cast<int>(std::lround(top * rect.height())) : 0);
  QScrollBar* bar = verticalScrollBar();
  bar->setValue(bar->value() + y);
  viewport()->update();
}

void TPdfPageView::paintEvent(QPaintEvent* event) {
  QPdfView::paintEvent(event);
  if (Marks.empty()) return;
  QPainter painter(viewport());
  // Multiplied over the page, the words stay readable under their mark.
  painter.setCompositionMode(QPainter::CompositionMode_Multiply);
  for (const TPdfMark& mark : Marks)
    for (const QRect& rect : MarkRects(mark)) painter.fillRect(rect, MarkColor);
}

TQLPDF::TQLPDF(QWidget* parent) : QWidget(parent), document_(new QPdfDocument(this)), view_(new TPdfPageView(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view_);
  view_->setDocument(document_);
  // Client-aligned: the view covers its parent's area.
  if (parent) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  // The hand over a link.
  view_->viewport()->setMouseTracking(true);
  view_->viewport()->installEventFilter(this);
}

bool TQLPDF::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  if (watched == view_->viewport()) {
    switch (event->type()) {
      case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (view_->LinkAt(mouse->position().toPoint()))
          view_->viewport()->setCursor(Qt::PointingHandCursor);
        else
          view_->viewport()->unsetCursor();
        break;
      }
      case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) pressedLink_ = view_->LinkAt(mouse->position().toPoint());
        break;
      }
      case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const TPdfLink* pressed = pressedLink_;
        pressedLink_ = nullptr;
        // A click: pressed and let go over the same link.
        if (mouse->button() == Qt::LeftButton && pressed && view_->LinkAt(mouse->position().toPoint()) == pressed) {
          ClickAt(mouse->position().toPoint());
          return true;
        }
        break;
      }
      default: break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

bool TQLPDF::ClickAt(const QPoint& point) {
  const TPdfLink* link = view_->LinkAt(point);
  if (!link) return false;
  if (link->ToPage >= 0) {
    if (OnLog) OnLog("PDF link to page " + std::to_string(link->ToPage + 1));
    view_->ShowPlace(link->ToPage, link->ToTop);
    return true;
  }
  // The handler may open another file, which replaces the links.
  const std::string address = link->Link;
  // A link to the file already shown goes nowhere new.
  if (OnNavigate && plat::AnsiLowerCase(address) != plat::AnsiLowerCase(currentTarget_)) {
    LogDebug("HTML/PDF Browser navigates to:" + address);
    try {
      OnNavigate(address, std::string());
    } catch (const std::exception& error) { LogError("Exception in PDF navigation:" + std::string(error.what())); }
  }
  return true;
}

bool TQLPDF::OpenFile(const std::string& fileNative, const std::string& highlight) {
  currentTarget_ = fileNative;
  view_->Marks.clear();
  view_->Links.clear();
  pressedLink_ = nullptr;
  const QPdfDocument::Error error = document_->load(QString::fromStdString(fileNative));
  if (error != QPdfDocument::Error::None || document_->status() != QPdfDocument::Status::Ready) {
    LogError("Cannot show PDF file " + plat::FromNativePath(fileNative) + ": error " +
             std::to_string(static_cast<int>(error)));
    return false;
  }
  // The whole file is there once it loaded: QtPdf reads it at once.
  const int32_t pages = document_->pageCount();
  if (OnLog) OnLog("..Progress:" + std::to_string(pages) + " of " + std::to_string(pages));
  if (OnProgress) OnProgress(this, pages, pages);
  view_->Marks = PdfMarksFromHighlight(*document_, highlight);
  view_->Links = PdfLinksOfFile(fileNative);
  // The highlight file lists the places word by word; the hit moves go in reading order.
  std::stable_sort(view_->Marks.begin(), view_->Marks.end(), [](const TPdfMark& a, const TPdfMark& b) {
    if (a.Page != b.Page) return a.Page < b.Page;
    const QRectF& first = a.Boxes.front();
    const QRectF& second = b.Boxes.front();
    // On one line when they overlap in height.
    if (first.bottom() <= second.top()) return true;
    if (second.bottom() <= first.top()) return false;
    return first.left() < second.left();
  });
  currentMark_ = -1;
  if (OnLog)
    OnLog("PDF shown with " + std::to_string(view_->Marks.size()) + " marks and " +
          std::to_string(view_->Links.size()) + " links: " + plat::FromNativePath(fileNative));
  view_->verticalScrollBar()->setValue(0);
  if (!view_->Marks.empty()) ShowMark(0);
  view_->viewport()->update();
  return true;
}

bool TQLPDF::ShowMark(int32_t index) {
  if (index < 0 || index >= MarkCount()) return false;
  currentMark_ = index;
  const std::vector<QRect> rects = view_->MarkRects(view_->Marks[static_cast<size_t>(index)]);
  if (rects.empty()) return true;
  // Out of sight, the mark comes a few lines below the top.
  const QRect& mark = rects.front();
  if (mark.top() < 0 || mark.bottom() > view_->viewport()->height()) {
    QScrollBar* bar = view_->verticalScrollBar();
    bar->setValue(bar->value() + mark.top() - view_->viewport()->height() / 4);
  }
  view_->viewport()->update();
  return true;
}
