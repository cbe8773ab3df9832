// The document browsers of the layout and the split view of browsers.

#include "panes/splitview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "core/logging.h"
#include "core/routines.h"
#include "document/domnode.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "ui/scrollpane.h"
#include "ui/stdcontrols.h"

// Builds a grid of document browsers that starts as one browser and is cut into columns and rows
// by split positions, in pixels, held in two edge strips. A mouse action, a resize or a list of
// percentages changes a strip's positions. The strip then fires OnChange, and the pane reads both
// strips and first creates browsers for added positions, then lays the whole grid out again. A new
// browser copies its source's settings and page and is registered with the host under its own
// name. One browser of the grid is the default target for links, with a frame around it once there
// are two or more.
QWidget* CreateDocumentBrowser(QWidget* container, TBookSet* books, TTools* settings, TBrowserOutput* output,
                               TExternObjects* externObjects) {
  return new TQLBrowser(container, TBrowserContext{books, settings, output, externObjects});
}

namespace {

const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kBlack(0, 0, 0);

// Numbers the split browsers of the process, so their target names never repeat.
int32_t gSplitBrowserNumber = 0;

// What a browser split from another takes besides the browser's own settings copy: the
// colours its layout gave (hit marks, selection, background) and the hit-count event, so
// that the new view marks hits and keeps the hit buttons current as the first one does.
void TakeSplitColours(const TQLBrowser& from, TQLBrowser& to) {
  to.FColors = from.FColors;
  to.SetColor(from.Color());
  to.OnHitCount = from.OnHitCount;
}

// The 1-pixel frame around the browser that is the default target; the mouse passes it.
class TTargetFrame : public QWidget {
 public:
  explicit TTargetFrame(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Without a background of its own the frame leaves the browser beneath it visible.
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(kBlack);
    // A rectangle drawn with a 1-pixel pen reaches one pixel beyond its width and height, so both
    // are cut by one to keep the right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
  }
};

}  // namespace

// --- The strips -----------------------------------------------------------------------------

TSplitStrip::TSplitStrip(QWidget* parent, bool transparent, bool vertical)
    : TQLPanel(parent, transparent), vertical_(vertical) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  if (vertical) {
    resize(kThickness, height());
    SetAlign(this, TAlign::alRight);
  } else {
    resize(width(), kThickness);
    SetAlign(this, TAlign::alTop);
  }
  // Move events must arrive with no button held too, since mouseMoveEvent sets the cursor that
  // shows where a split can be grabbed or added.
  setMouseTracking(true);
  hide();
}

// Takes positions in any order; the sorted list is what lets a drag use the neighbouring entries
// as its limits. Firing OnChange makes the pane apply the splits at once.
void TSplitStrip::SetSplits(const std::vector<int32_t>& splits) {
  FSplits = splits;
  std::sort(FSplits.begin(), FSplits.end());
  update();
  Fire(OnChange, this);
}

// Fires no OnChange, unlike SetSplits, so ResetSplit can empty both strips without starting a new
// layout.
void TSplitStrip::ClearSplits() {
  FSplits.clear();
  update();
}

int32_t TSplitStrip::Along(const QMouseEvent* event) const {
  const QPoint at = event->position().toPoint();
  return vertical_ ? at.y() : at.x();
}

// The ends, one thickness long each, carry the drawn caps; a click there adds no split.
bool TSplitStrip::OnEndCap(int32_t position) const {
  return position <= kThickness || position >= Length() - kThickness;
}

bool TSplitStrip::IsSplit(int32_t position) const {
  return std::find(FSplits.begin(), FSplits.end(), position) != FSplits.end();
}

// Neither repaints nor reports; the mouse release does both.
void TSplitStrip::AddSplit(int32_t position) {
  FSplits.push_back(position);
  std::sort(FSplits.begin(), FSplits.end());
}

// A press within kGrip of a split starts dragging it, and the first match in sorted order wins.
// Elsewhere, except on the end caps, it adds a split if adding is allowed. The pane hears of
// either only on release.
void TSplitStrip::mousePressEvent(QMouseEvent* event) {
  TQLPanel::mousePressEvent(event);
  FDragging = false;
  FDragIndex = -1;
  const int32_t at = Along(event);
  for (size_t i = 0; i < FSplits.size(); ++i) {
    const int32_t split = FSplits[i];
    if (split < 0 || std::abs(at - split) > kGrip) continue;
    FDragging = true;
    FDragIndex = static_cast<int32_t>(i);
    // A split moves only between its neighbours, or the strip's ends, so the list stays sorted
    // during a drag. With splits at 100, 300 and 500, the middle one can go from 100 to 500.
    FLowerBound = i > 0 ? FSplits[i - 1] : 0;
    FUpperBound = i + 1 < FSplits.size() ? FSplits[i + 1] : Length();
    return;
  }
  if (OnEndCap(at)) return;
  if (FAddAllowed && !IsSplit(at)) AddSplit(at);
}

void TSplitStrip::mouseMoveEvent(QMouseEvent* event) {
  const int32_t at = Along(event);
  if (FDragging) {
    if (FDragIndex >= 0 && FDragIndex < static_cast<int32_t>(FSplits.size())) {
      // The strip may have become shorter than the position of an earlier split, which puts the
      // upper bound below the lower one. std::clamp requires ordered bounds, hence the max.
      FSplits[FDragIndex] = std::clamp(at, FLowerBound, std::max(FLowerBound, FUpperBound));
      update();
    }
    // Only the marker follows the mouse here; the browsers are laid out once, on release.
    return;
  }
  bool nearSplit = false;
  for (int32_t split : FSplits) nearSplit = nearSplit || std::abs(at - split) <= kGrip;
  if (nearSplit)
    setCursor(Qt::PointingHandCursor);
  else if (!OnEndCap(at))
    setCursor(vertical_ ? Qt::SplitVCursor : Qt::SplitHCursor);
  else
    unsetCursor();
}

void TSplitStrip::mouseReleaseEvent(QMouseEvent* event) {
  const int32_t at = Along(event);
  if (FDragging) {
    FDragging = false;
    if (FDragIndex >= 0 && FDragIndex < static_cast<int32_t>(FSplits.size()))
      FSplits[FDragIndex] = std::clamp(at, FLowerBound, std::max(FLowerBound, FUpperBound));
    update();
    // The drag state is cleared before OnChange fires, because the handler may create browsers and
    // process pending events, which can bring new mouse events to this strip.
    FDragIndex = -1;
    Fire(OnChange, this);
    return;
  }
  if (FAddAllowed && !OnEndCap(at) && !IsSplit(at)) AddSplit(at);
  update();
  FDragIndex = -1;
  Fire(OnChange, this);
}

// Splits keep their pixel positions when the size changes. The report lets the pane fit the last
// column or row to the new space.
void TSplitStrip::Resize() {
  TQLPanel::Resize();
  update();
  Fire(OnChange, this);
}

void TSplitStrip::paintEvent(QPaintEvent* event) {
  TQLPanel::paintEvent(event);
  const int T = kThickness;
  const int L = Length();
  // A strip without length has no room for ticks, caps or markers.
  if (L < 1) return;
  QPainter painter(this);
  // Drawn as on the column strip; the row strip turns it (x along, y across, facing left).
  const auto line = [&](const QColor& colour, int a1, int b1, int a2, int b2) {
    painter.setPen(colour);
    if (vertical_)
      painter.drawLine(b1, a1, b2, a2);
    else
      painter.drawLine(a1, b1, a2, b2);
  };
  // Ticks, from a third of the thickness to the edge that faces the browsers.
  if (const int step = L / 10; step > 0) {
    // The step is a tenth of the length, and ticks stop before the far cap. With length 200 and
    // thickness 10 they would stand at 18, 38 and so on up to 178. The step check above keeps a
    // strip shorter than 10 pixels from looping without end.
    for (int p = (L - 2 * T) / 10; p < L - T; p += step) {
      if (vertical_) {
        line(kShadow, p, T / 3, p, 0);
        line(kHighlight, p + 1, T / 3, p + 1, 0);
      } else {
        line(kShadow, p, T / 3, p, T);
        line(kHighlight, p + 1, T / 3, p + 1, T);
      }
    }
  }
  // The end caps.
  for (int position : {0, L - T}) {
    const int a = vertical_ ? 0 : position;
    const int b = vertical_ ? position : 0;
    const auto raw = [&](const QColor& colour, int x1, int y1, int x2, int y2) {
      painter.setPen(colour);
      painter.drawLine(x1, y1, x2, y2);
    };
    // On the row of a horizontal strip at y = T nothing would show, as its last pixel row is T -
    // 1.
    const int far = vertical_ ? T : T - 1;
    raw(kHighlight, a, b + far, a + T, b + far);
    raw(kHighlight, a + T, b, a + T, b + far);
    raw(kHighlight, a + 2, b + T / 2 - 1, a + T - 2, b + T / 2 - 1);
    raw(kShadow, a, b, a + T, b);
    raw(kShadow, a, b, a, b + T);
    raw(kShadow, a + 2, b + T / 2, a + T - 2, b + T / 2);
  }
  // A marker per split, pointing at the browsers.
  for (int32_t split : FSplits) {
    // The marker starts four pixels before the split so that its tip, at o + 4, lies exactly on
    // it. A split at 100 gives edges at 96 and 105 and the tip at 100.
    const int o = split - 4;
    if (!vertical_) {
      // The sides run to about three quarters of the thickness; the rest forms the point.
      const int Q = (T / 4) * 3;
      painter.setPen(kBlack);
      painter.drawLine(o, 0, o + 9, 0);
      painter.drawLine(o, 0, o, Q);
      painter.drawLine(o + 9, 0, o + 9, Q);
      painter.drawLine(o, T / 2, o + 9, T / 2);
      painter.drawLine(o, Q, o + 4, T);
      painter.drawLine(o + 4, T, o + 9, Q);
      painter.setPen(kHighlight);
      painter.drawLine(o + 1, 1, o + 7, 1);
      painter.drawLine(o + 1, 1, o + 1, T / 3);
      painter.drawLine(o + 1, T / 2 + 1, o + 7, T / 2 + 1);
      painter.drawLine(o + 1, T / 2 + 1, o + 1, Q);
      painter.drawLine(o + 1, Q, o + 5, T);
    } else {
      const int W = T;
      painter.setPen(kBlack);
      painter.drawPolyline(QPolygon({QPoint(W - 1, o), QPoint(W / 4, o), QPoint(0, o + 4)}));
      painter.drawPolyline(QPolygon({QPoint(W - 1, o + 9), QPoint(W / 4, o + 9), QPoint(0, o + 4)}));
      painter.drawLine(W / 2, o, W / 2, o + 9);
      painter.drawLine(W - 1, o, W - 1, o + 9);
      painter.setPen(kHighlight);
      painter.drawLine(W / 2 + 1, o + 1, W / 2 + 1, o + 6);
      painter.drawLine(W / 2 + 1, o + 1, W - 3, o + 1);
      painter.drawPolyline(
          QPolygon({QPoint(W / 2 - 2, o + 1), QPoint(W / 4, o + 1), QPoint(1, o + 4), QPoint(3, o + 6)}));
    }
  }
}

// --- The pane -------------------------------------------------------------------------------

TQLSplitPane::TQLSplitPane(QWidget* parent, bool transparent, const TBrowserContext& context, ISplitPaneHost* host)
    : TQLPanel(parent, transparent),
      FColumnStrip(nullptr),
      FRowStrip(nullptr),
      FFirstBrowser(nullptr),
      context_(context),
      host_(host),
      frame_(nullptr) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  FRowStrip = new TSplitVPanel(this, transparent);
  // Both strips lead to the same handler, which reads the positions of both, so it doesn't matter
  // which one changed.
  FRowStrip->OnChange = [this](QObject*) { SplitsChanged(); };
  FColumnStrip = new TSplitHPanel(this, transparent);
  FColumnStrip->OnChange = [this](QObject*) { SplitsChanged(); };
  FFirstBrowser = new TQLBrowser(this, context_);
  SetAlign(FFirstBrowser, TAlign::alClient);
  FFirstBrowser->setVisible(true);
  // The grid is a list of rows, each a list of browsers from left to right. It is never empty and
  // starts with FFirstBrowser; other methods index row 0 without a check.
  FBrowsers = {{FFirstBrowser}};
  frame_ = new TTargetFrame(this);
  // A click anywhere in a browser of the grid, its pages included, makes it the target.
  qApp->installEventFilter(this);
}

TQLSplitPane::~TQLSplitPane() {
  // Removed first, so that no application event reaches the filter while the pane is being taken
  // apart.
  qApp->removeEventFilter(this);
  // The browsers go with the pane; their target entries are guarded and empty themselves,
  // and the main window may already be half gone when its children are freed.
}

void TQLSplitPane::SetShowRowStrip(bool value) {
  FShowRowStrip = value;
  FRowStrip->setVisible(value);
}

void TQLSplitPane::SetShowColumnStrip(bool value) {
  FShowColumnStrip = value;
  FColumnStrip->setVisible(value);
}

// With a fixed target, clicks on the strips add no splits, though existing ones can still be
// dragged, and the default target stays with the first browser.
void TQLSplitPane::SetFixTarget(bool value) {
  FFixTarget = value;
  FColumnStrip->FAddAllowed = !value;
  FRowStrip->FAddAllowed = !value;
}

namespace {
// Turns percentages into pixels, rounding down: "25,50" at size 800 gives 200 and 400.
std::vector<int32_t> Percentages(const std::string& text, int32_t size) {
  std::vector<int32_t> positions;
  for (const std::string& value : plat::SplitSkippingEmpty(text, ','))
    positions.push_back(ParseInt(value) * size / 100);
  return positions;
}
}  // namespace

// An empty text leaves the grid as it is. Otherwise ResetSplit first drops the splits of both
// directions, and SetSplits then builds the new columns through OnChange.
void TQLSplitPane::SetColumnSplits(const std::string& text) {
  if (text.empty()) return;
  ResetSplit();
  FColumnStrip->SetSplits(Percentages(text, width()));
}

void TQLSplitPane::SetRowSplits(const std::string& text) {
  if (text.empty()) return;
  ResetSplit();
  FRowStrip->SetSplits(Percentages(text, height()));
}

void TQLSplitPane::FreeSplitBrowsers() {
  for (auto& row : FBrowsers)
    for (TQLBrowser* browser : row) {
      if (browser == FFirstBrowser) continue;
      // The host must forget the browser, and the frame must let go of it, before it is deleted.
      if (host_) host_->RemoveBrowserTarget(browser);
      if (browser == framed_) SetFrame(nullptr);
      browser->hide();
      // Deletion waits for the event loop, so a handler of this browser that is still running can
      // finish.
      browser->deleteLater();
    }
  FBrowsers = {{FFirstBrowser}};
}

// Returns to the single first browser, which survives every reset. The saved splits must be
// emptied along with the strips, because ApplySplits creates browsers only when it gets more
// positions than were saved.
void TQLSplitPane::ResetSplit() {
  delete FSplitter.data();
  FreeSplitBrowsers();
  SetFrame(nullptr);
  FColumnStrip->ClearSplits();
  FRowStrip->ClearSplits();
  FColumnSplits.clear();
  FRowSplits.clear();
  SetAlign(FFirstBrowser, TAlign::alClient);
  FFirstBrowser->hide();
  QCoreApplication::processEvents();
  FFirstBrowser->show();
}

void TQLSplitPane::SplitsChanged() {
  // Creating a browser processes pending events, which can resize the pane or a strip. Such a
  // nested change is dropped, as the grid is only half built at that moment.
  if (applying_) return;
  ApplySplits(FColumnStrip->GetSplits(), FRowStrip->GetSplits());
}

// isHidden tells whether the strip itself was hidden, not whether it is on screen, so its height
// counts even before the pane is shown.
int32_t TQLSplitPane::ColumnStripHeight() const { return FColumnStrip->isHidden() ? 0 : FColumnStrip->height(); }
int32_t TQLSplitPane::RowStripWidth() const { return FRowStrip->isHidden() ? 0 : FRowStrip->width(); }

// Works in two passes: the first creates browsers when the number of positions has grown, the
// second sets the geometry of the grid from the saved splits. Dragging a split leaves the number
// unchanged, so only the second pass has work.
void TQLSplitPane::ApplySplits(std::vector<int32_t> columns, std::vector<int32_t> rows) {
  applying_ = true;
  // The flag is cleared on every way out, an exception included; otherwise later changes would be
  // ignored for good.
  struct TDone {
    bool& flag;
    ~TDone() { flag = false; }
  } done{applying_};
  std::sort(columns.begin(), columns.end());
  std::sort(rows.begin(), rows.end());
  TQLBrowser* lastNew = nullptr;
  // New columns: every new position inside a browser of the first row splits that column.
  if (columns.size() > FColumnSplits.size()) {
    for (int32_t x : columns) {
      std::vector<TQLBrowser*>& first = FBrowsers[0];
      for (size_t i = 0; i < first.size(); ++i) {
        TQLBrowser* hit = first[i];
        // The strict comparison skips positions that already are an edge. With browsers at 0 to
        // 300 and 300 to 800, position 300 cuts nothing and 500 cuts the second one.
        if (!(hit->x() < x && x < hit->x() + hit->width())) continue;
        SetAlign(hit, TAlign::alNone);
        // The same column is cut in every row, so all rows keep the same number of browsers.
        for (auto& row : FBrowsers) {
          TQLBrowser* source = row[i];
          // An aligned browser is placed by the panel, and the column pass below skips it; it has
          // to be released before its geometry is set here.
          SetAlign(source, TAlign::alNone);
          const QRect place = source->geometry();
          source->resize(x - place.x(), place.height());
          TQLBrowser* made = CreateSplitBrowser(source);
          // The new browser takes the rest of the old one, so a further position inside it
          // splits it in turn.
          made->setGeometry(x, place.y(), std::max(place.right() + 1 - x, 0), place.height());
          row.insert(row.begin() + static_cast<std::ptrdiff_t>(i) + 1, made);
          lastNew = made;
        }
        break;
      }
    }
  }
  // New rows.
  if (rows.size() > FRowSplits.size()) {
    const int32_t h = ColumnStripHeight();
    // This short form applies only to the first row split of an undivided pane without a row
    // strip. The splitter then controls the heights, and the row pass below stays out while it
    // exists.
    if (FRowStrip->isHidden() && rows.size() == 1 && FBrowsers.size() == 1 && FBrowsers[0].size() == 1) {
      // Two rows with a splitter bar between them, without the row strip.
      SetAlign(FFirstBrowser, TAlign::alTop);
      FFirstBrowser->resize(FFirstBrowser->width(), rows[0] + h);
      TQLBrowser* made = CreateSplitBrowser(FFirstBrowser);
      FBrowsers.push_back({made});
      auto* splitter = new TSplitter(this);
      splitter->resize(width(), 4);
      splitter->move(0, FFirstBrowser->y() + FFirstBrowser->height());
      SetAlign(splitter, TAlign::alTop);
      splitter->show();
      FSplitter = splitter;
      SetAlign(made, TAlign::alClient);
      lastNew = made;
    } else {
      for (int32_t y : rows) {
        // Row positions are measured from below the column strip, while browser coordinates start
        // at the pane's top.
        const int32_t at = y + h;
        for (size_t r = 0; r < FBrowsers.size(); ++r) {
          // The browsers of a row share top and height, so the first one stands for the row.
          TQLBrowser* hit = FBrowsers[r][0];
          if (!(hit->y() < at && at < hit->y() + hit->height())) continue;
          std::vector<TQLBrowser*> added;
          for (TQLBrowser* source : FBrowsers[r]) {
            SetAlign(source, TAlign::alNone);
            const QRect place = source->geometry();
            source->resize(place.width(), at - place.y());
            TQLBrowser* made = CreateSplitBrowser(source);
            made->setGeometry(FBrowsers[r][0]->x(), at, FBrowsers[r][0]->width(),
                              std::max(place.bottom() + 1 - at, 0));
            added.push_back(made);
            lastNew = made;
          }
          // The new row is inserted only after the loop over its source row has ended, since
          // inserting would invalidate that loop. The next position is then tested against the
          // enlarged grid.
          FBrowsers.insert(FBrowsers.begin() + static_cast<std::ptrdiff_t>(r) + 1, added);
          break;
        }
      }
    }
  }
  // An empty list doesn't replace the saved splits; only ResetSplit empties them.
  if (!columns.empty()) FColumnSplits = columns;
  if (!rows.empty()) FRowSplits = rows;
  const int32_t h = ColumnStripHeight();
  const int32_t stripWidth = RowStripWidth();
  // Columns: a split closer than 11 pixels to a browser's left edge does not limit it.
  if (!FColumnSplits.empty()) {
    for (auto& row : FBrowsers) {
      int32_t x = 0;
      size_t k = 0;
      for (TQLBrowser* browser : row) {
        if (GetAlign(browser) != TAlign::alNone) continue;
        const int32_t left = x;
        // By default a browser takes all the width left; a split more than 10 pixels to its right
        // ends it earlier. In a pane 800 wide without a row strip, splits at 300 and 500 give
        // widths of 300, 200 and 300.
        int32_t w = width() - left - stripWidth;
        if (k < FColumnSplits.size() && FColumnSplits[k] - left > 10) w = FColumnSplits[k] - left;
        browser->setGeometry(left, browser->y(), std::max(w, 0), browser->height());
        x = left + w;
        ++k;
      }
    }
  }
  if (!FRowSplits.empty() && !FSplitter) {
    int32_t y = 0;
    size_t k = 0;
    for (auto& row : FBrowsers) {
      int32_t before = 0;
      for (size_t i = 0; i < row.size(); ++i) {
        TQLBrowser* browser = row[i];
        const int32_t top = h + y;
        int32_t height = this->height() - top;
        // Worked through for a pane 600 high, a column strip of 20 and a split at 200: the first
        // row has top 20 and height 200, the second top 220 and the remaining 380.
        if (k < FRowSplits.size() && h + FRowSplits[k] - top > 10) height = h + FRowSplits[k] - top;
        int32_t w = browser->width();
        // The last browser of a row takes what its predecessors leave, up to the row strip.
        if (i + 1 == row.size()) w = width() - stripWidth - before;
        browser->setGeometry(browser->x(), top, std::max(w, 0), std::max(height, 0));
        before += browser->width();
      }
      y = row[0]->y() + row[0]->height() - h;
      ++k;
    }
  }
  for (auto& row : FBrowsers)
    for (TQLBrowser* browser : row) browser->show();
  // The frame is a separate widget with a copied geometry, so it has to be placed again after the
  // browsers have moved.
  if (framed_) SetFrame(framed_);
  if (lastNew) ActivateBrowser(lastNew);
}

// Gives the new browser its name and registers it before loading anything, because the host
// delivers the page by target name. Without a URL or a host, the source's document tree is copied
// instead, and the scroll position with it. The caller sets the geometry.
TQLBrowser* TQLSplitPane::CreateSplitBrowser(TQLBrowser* source) {
  if (!source) return nullptr;
  auto* browser = new TQLBrowser(this, source->FContext);
  browser->AssignSettings(source);
  // The copied selection still points into the source's page; the new view shows a copy.
  browser->ClearSelection();
  TakeSplitColours(*source, *browser);
  const std::string name = FFirstBrowser->FFrameName + "_" + std::to_string(++gSplitBrowserNumber);
  browser->FFrameName = name;
  // The object name must equal the frame name: ActivateNextBrowser finds the current browser by
  // comparing object names with the default target.
  browser->setObjectName(plat::ToQString(name));
  if (host_) host_->AddBrowserTarget(name, browser);
  browser->show();
  const std::string url = source->GetURL();
  if (!url.empty() && host_) {
    // The page comes through the main window, as a link would bring it.
    host_->LinkClicked(browser, url, name);
    QCoreApplication::processEvents();
  } else if (source->FDocument) {
    auto copy = std::make_unique<tQLXDomNode>();
    copy->CopyFrom(source->FDocument.get());
    // The copy is the root of a tree of its own and must not refer to a parent in the source's
    // page.
    copy->Parent = nullptr;
    const int32_t position = source->FMainPane ? source->FMainPane->GetVertPosition() : 0;
    browser->ShowDom(std::move(copy));
    browser->ScrollTo(nullptr, 0, position);
  }
  return browser;
}

// Lists the grid row by row, from left to right, which is also the order ActivateNextBrowser steps
// through.
std::vector<TQLBrowser*> TQLSplitPane::Browsers() const {
  std::vector<TQLBrowser*> all;
  for (const auto& row : FBrowsers) all.insert(all.end(), row.begin(), row.end());
  return all;
}

void TQLSplitPane::SetFrame(TQLBrowser* browser) {
  framed_ = browser;
  if (!browser) {
    frame_->hide();
    return;
  }
  frame_->setGeometry(browser->geometry());
  // Browsers created after the frame lie above it among the pane's children, so it is raised each
  // time.
  frame_->raise();
  frame_->show();
}

void TQLSplitPane::ActivateBrowser(QObject* sender) {
  auto* browser = dynamic_cast<TQLBrowser*>(sender);
  if (!browser) return;
  // The first browser is the fallback: it stays the target when the target is fixed or the grid
  // has only one browser.
  if (host_) host_->SetDefaultTarget(FFirstBrowser->FFrameName);
  if (FFixTarget) return;
  SetFrame(nullptr);
  const std::vector<TQLBrowser*> all = Browsers();
  if (all.size() < 2) return;
  SetFrame(browser);
  if (host_) {
    host_->SetDefaultTarget(browser->FFrameName);
    host_->SyncTocToBrowser(browser);
  }
}

QWidget* TQLSplitPane::ActivateNextBrowser() {
  if (FFixTarget) return nullptr;
  SetFrame(nullptr);
  const std::vector<TQLBrowser*> all = Browsers();
  const std::string current = host_ ? host_->DefaultTarget() : std::string();
  // Stays -1 when no browser bears the target's name or there is no host, so the step below starts
  // at the first browser.
  int32_t c = -1;
  for (size_t i = 0; i < all.size(); ++i)
    if (plat::FromQString(all[i]->objectName()) == current) c = static_cast<int32_t>(i);
  // Wraps around at the end: with three browsers, index 2 is followed by 0.
  const size_t next = static_cast<size_t>(c + 1) >= all.size() ? 0 : static_cast<size_t>(c + 1);
  TQLBrowser* browser = all[next];
  SetFrame(browser);
  if (host_) {
    host_->SetDefaultTarget(browser->FFrameName);
    host_->SyncTocToBrowser(browser);
  }
  return browser;
}

void TQLSplitPane::Resize() {
  TQLPanel::Resize();
  // The grid follows the pane even when no strip shows to report the new size.
  if (FBrowsers.size() > 1 || FBrowsers[0].size() > 1) SplitsChanged();
}

bool TQLSplitPane::eventFilter(QObject* watched, QEvent* event) {
  // The filter is installed on the application and sees events for objects of many kinds; the
  // widget check makes the cast below valid.
  if (event->type() == QEvent::MouseButtonPress && event != lastPress_ && watched->isWidgetType()) {
    lastPress_ = event;
    for (auto* widget = static_cast<QWidget*>(watched); widget && widget != this; widget = widget->parentWidget()) {
      // Climbs from the clicked widget to the direct child of the pane that contains it, since a
      // click usually lands on something deep inside a browser. A strip or splitter reached this
      // way is no browser and changes nothing.
      if (widget->parentWidget() != this) continue;
      if (auto* browser = dynamic_cast<TQLBrowser*>(widget)) {
        GuardedHandler("TQLSplitPane", [&] { ActivateBrowser(browser); });
        break;
      }
    }
  }
  return TQLPanel::eventFilter(watched, event);
}
