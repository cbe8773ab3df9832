#pragma once
// The PDF view: a book's PDF file shown inside the browser's area on QtPdf, in this
// process, with the places of the search words that the book's word-position file gives
// marked over the pages, and the links of its pages followed (QtPdf 6.4 reads no links:
// poppler reads them).

#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/routines.h"

// A place marked on a page: rectangles in the page's points.
struct TPdfMark {
  int32_t Page = 0;
  std::vector<QRectF> Boxes;
};

// A link of a page: its area as shares of the page (0 to 1 from the top left) and where it
// leads. A place in the same file has ToPage (from 0) and the share of the page's height
// that comes to the top (ToTop, -1 for the page's top); anything else has Link: another
// file (a native path, resolved against the shown file's folder, with "#" and a named place
// when the link names one) or an address.
struct TPdfLink {
  int32_t Page = 0;
  QRectF Area;
  int32_t ToPage = -1;
  double ToTop = -1;
  std::string Link;
};

// The links of every page of the file; none for a file poppler cannot read.
std::vector<TPdfLink> PdfLinksOfFile(const std::string& fileNative);

// The places a highlight file lists ("<loc pg=<page> pos=<position> len=<n>>" lines, pages
// counted from 1), each widened to the whole word that begins at the position.
std::vector<TPdfMark> PdfMarksFromHighlight(QPdfDocument& document, const std::string& highlight);

// The pages, drawn as QPdfView draws them, with the marks laid over them.
class TPdfPageView : public QPdfView {
 public:
  explicit TPdfPageView(QWidget* parent);
  // The page's place in the viewport's coordinates (scrolled), empty when it is not laid out.
  QRect PageRect(int page) const;
  // A mark's rectangles in the viewport's coordinates.
  std::vector<QRect> MarkRects(const TPdfMark& mark) const;
  // A link's area in the viewport's coordinates (scrolled); empty when its page is not laid out.
  QRect LinkRect(const TPdfLink& link) const;
  // The link under a point of the viewport; null for none.
  const TPdfLink* LinkAt(const QPoint& point) const;
  // Scrolls a place of a page to the top of the view (the page's share of its height).
  void ShowPlace(int32_t page, double top);
  std::vector<TPdfMark> Marks;
  std::vector<TPdfLink> Links;
  QColor MarkColor = QColor(255, 255, 0);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TQLPDF : public QWidget {
 public:
  explicit TQLPDF(QWidget* parent);

  // Loads the file, marks the highlight file's places and shows the first of them; true
  // once the document is ready (QPdfDocument loads in the calling thread).
  bool OpenFile(const std::string& fileNative, const std::string& highlight);
  // The marks in reading order: ShowMark brings one into sight and makes it the current one
  // (false when there is none of that index).
  int32_t MarkCount() const { return static_cast<int32_t>(view_->Marks.size()); }
  int32_t CurrentMark() const { return currentMark_; }
  bool ShowMark(int32_t index);
  TPdfPageView* View() const { return view_; }
  QPdfDocument* Document() const { return document_; }
  const std::string& CurrentTarget() const { return currentTarget_; }

  // Raised with a link of the file that leads out of it: (link, target frame). A link to a
  // place in the file the view follows itself.
  std::function<void(const std::string& link, const std::string& target)> OnNavigate;
  // What a click at a point of the viewport does: follows the link there (true) or nothing.
  bool ClickAt(const QPoint& point);
  std::function<void(const std::string& text)> OnLog;
  // How far the file has loaded: (sender, progress, maximum), in pages.
  std::function<void(TQLPDF* sender, int32_t progress, int32_t maximum)> OnProgress;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPdfDocument* document_;
  TPdfPageView* view_;
  std::string currentTarget_;
  int32_t currentMark_ = -1;
  const TPdfLink* pressedLink_ = nullptr;
};
