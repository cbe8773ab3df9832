#pragma once
// The PDF view: a book's PDF file shown inside the browser's area on QtPdf, in this
// process, with the places of the search words that the book's word-position file gives
// marked over the pages.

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
  std::vector<TPdfMark> Marks;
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

  // Raised with an address the view is asked to go to: (link, target frame).
  std::function<void(const std::string& link, const std::string& target)> OnNavigate;
  std::function<void(const std::string& text)> OnLog;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPdfDocument* document_;
  TPdfPageView* view_;
  std::string currentTarget_;
  int32_t currentMark_ = -1;
};
