// A laid-out table's own control.

#include "browser/tablepanel.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "renderer/keywords.h"
#include "ui/controlbase.h"

namespace {

QWidget* Plain(QWidget* parent, const char* name = "") {
  auto* widget = new QWidget(parent);
  widget->setObjectName(name);
  widget->resize(0, 0);  // sized when the table is placed, not Qt's default child size
  widget->setAutoFillBackground(true);
  return widget;
}

void SetBackground(QWidget* widget, uint32_t color) {
  if (!widget) return;
  // The same colour again would change nothing but have Qt walk all the windows above.
  if (widget->autoFillBackground() && widget->testAttribute(Qt::WA_SetPalette) &&
      widget->palette().color(QPalette::Window) == ToQColor(color))
    return;
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, ToQColor(color));
  widget->setPalette(palette);
  widget->setAutoFillBackground(true);
}

// Posted to a panel after the repaints Qt posted as it came into sight.
QEvent::Type RepaintsPostedEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

QRect ToQRect(const TRect& r) { return QRect(r.Left, r.Top, std::max(0, r.Width()), std::max(0, r.Height())); }

}  // namespace

// --- Paint boxes ------------------------------------------------------------------------------

TTableBox::TTableBox(QWidget* parent, QWidget* container) : QWidget(parent), Owner(container) {
  setBackgroundRole(QPalette::Window);  // as the panel's
  Canvas.SetTransparentText(true);
  setMouseTracking(true);  // the pointer over a link in a cell shows it
  hide();
}

bool TTableBox::event(QEvent* event) {
  if (event->type() == QEvent::UpdateLater && DropRepaint) {
    DropRepaint = false;
    return true;
  }
  return QWidget::event(event);
}

void TTableBox::paintEvent(QPaintEvent* event) {
  if (!OnBoxPaint) return;
  QPainter painter(this);
  Canvas.SetPainter(&painter);
  const QRect r = event->rect();
  Canvas.SetClipRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  GuardedHandler("TableBox", [this] { OnBoxPaint(*this); });
  Canvas.SetPainter(nullptr);
}

void TTableBox::mousePressEvent(QMouseEvent* event) {
  if (OnBoxMouse) GuardedHandler("TableBox", [this, event] { OnBoxMouse(*this, event); });
}

void TTableBox::mouseMoveEvent(QMouseEvent* event) {
  if (OnBoxMouse) GuardedHandler("TableBox", [this, event] { OnBoxMouse(*this, event); });
}

void TTableBox::mouseReleaseEvent(QMouseEvent* event) {
  if (OnBoxMouse) GuardedHandler("TableBox", [this, event] { OnBoxMouse(*this, event); });
}

void TTableBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (OnBoxMouse) GuardedHandler("TableBox", [this, event] { OnBoxMouse(*this, event); });
}

void TTableBox::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  if (OnBoxMouse) GuardedHandler("TableBox", [this] { OnBoxMouse(*this, nullptr); });
}

TQLXCellData* CellAt(TTableBox& box, QPoint point) {
  auto* table = NodeData<TQLXTableData>(box.Tag);
  if (!table) return nullptr;
  for (const tCellArray& line : table->Cells)
    for (TQLXCellData* cell : line)
      if (cell && cell->Canvas == &box.Canvas && cell->Shown && point.x() >= cell->Left &&
          point.x() < cell->Left + cell->Width && point.y() >= cell->Top && point.y() < cell->Top + cell->Height)
        return cell;
  return nullptr;
}

// --- Border -------------------------------------------------------------------------------------

TBorderPanel::TBorderPanel(TTablePanel* panel) : QWidget(panel), panel_(panel) {
  resize(0, 0);
  setAutoFillBackground(true);
  SetBackground(this, 0xFFFFFF);
}

void TBorderPanel::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  const TQLXTableData* table = panel_->TableData();
  if (!table) return;
  QPainter painter(this);
  const QScrollBar* vbar = panel_->VerticalBar();
  const QScrollBar* hbar = panel_->HorizontalBar();
  const int a = width() - (vbar && vbar->isVisible() ? vbar->width() : 0);
  // The bottom lines end on the panel's last pixel row, or just above a shown bar.
  const int b = height() - (hbar && hbar->isVisible() ? hbar->height() : 0);
  for (int side = 0; side < 4; ++side) {
    const int n = table->BorderSize[side];
    if (n <= 0) continue;
    const uint8_t style = table->BorderStyle[side];
    QPen pen(ToQColor(static_cast<uint32_t>(table->BorderColor[side])));
    pen.setCosmetic(true);
    pen.setStyle(style == 1 ? Qt::DashLine : style == 2 ? Qt::DashDotLine : Qt::SolidLine);
    painter.setPen(pen);
    auto line = [&](int i, int cut) {
      switch (side) {
        case 0: painter.drawLine(i, cut, i, b - 1 - cut); break;
        case 1: painter.drawLine(a - 1 - i, cut, a - 1 - i, b - 1 - cut); break;
        case 2: painter.drawLine(cut, i, a - 1 - cut, i); break;
        default: painter.drawLine(cut, b - 1 - i, a - 1 - cut, b - 1 - i); break;
      }
    };
    if (style == bsDoubleLine) {
      pen.setStyle(Qt::SolidLine);
      painter.setPen(pen);
      line(0, 0);
      line(2, 2);
    } else {
      for (int i = 0; i < n; ++i) line(i, 0);
    }
  }
}

// --- Frame ----------------------------------------------------------------------------------------

TPanelFrame::TPanelFrame(QWidget* panel) : QWidget(panel) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TPanelFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 0));
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

// --- Panel ----------------------------------------------------------------------------------------

TTablePanel::TTablePanel(QWidget* owner, const TCanvasFont* font, bool scrolling, bool caption,
                         const std::function<void(TTableBox&)>& paint,
                         const std::function<void(TTableBox&, QMouseEvent*)>& mouse)
    : QWidget(nullptr), scrolling_(scrolling), waits_(!scrolling) {
  // Made apart and then set on its owner: every window made or hidden below a nested
  // table's panel would have Qt walk all the windows above it.
  setObjectName("TablePanel");
  // Named, the role is not looked for in every window above at each change.
  setBackgroundRole(QPalette::Window);
  SetBackground(this, 0xFFFFFF);  // a table's colour unless it names one
  hide();
  if (caption) {
    captionPanel_ = Plain(this, "TableCaption");
    SetBackground(captionPanel_, 0xFFFFFF);
    captionPanel_->resize(0, 0);
    captionBox_ = new TTableBox(captionPanel_, captionPanel_);
    captionBox_->OnBoxPaint = paint;
  }
  auto makeBox = [&](int region, QWidget* container) {
    auto* box = new TTableBox(container, container);
    box->OnBoxPaint = paint;
    box->OnBoxMouse = mouse;
    boxes_[static_cast<size_t>(region)] = box;
    containers_[static_cast<size_t>(region)] = container;
  };
  if (scrolling_) {
    border_ = new TBorderPanel(this);
    for (int region : {1, 3, 7, 9}) makeBox(region, border_);
    const char* names[10] = {"", "", "TableTop", "", "TableLeft", "TableCenter", "TableRight", "", "TableBottom", ""};
    for (int region : {2, 4, 5, 6, 8}) makeBox(region, Plain(border_, names[region]));
    vbar_ = new QScrollBar(Qt::Vertical, border_);
    vbar_->setSingleStep(12);
    vbar_->setPageStep(100);
    vbar_->setFocusPolicy(Qt::NoFocus);
    vbar_->hide();
    hbar_ = new QScrollBar(Qt::Horizontal, border_);
    hbar_->setSingleStep(10);
    hbar_->setPageStep(100);
    hbar_->setFocusPolicy(Qt::NoFocus);
    hbar_->hide();
    QObject::connect(vbar_, &QScrollBar::valueChanged, this, [this](int position) { VerticalChange(position); });
    QObject::connect(hbar_, &QScrollBar::valueChanged, this, [this](int position) { HorizontalChange(position); });
    setFocusPolicy(Qt::TabFocus);
  } else {
    makeBox(5, this);
    // Shown with the panel: so while the panel is apart, not once it lies deep in a nest.
    boxes_[5]->show();
  }
  if (font) SetFont(*font);
  setParent(owner);
  resize(100, 30);  // a child window's first size
  place_ = geometry();
  if (boxes_[5]) boxPlace_ = boxes_[5]->geometry();
}

TCanvas* TTablePanel::RegionCanvas(int region) {
  if (region < 1 || region > 9) return nullptr;
  TTableBox* box = boxes_[static_cast<size_t>(region)];
  return box ? &box->Canvas : nullptr;
}

const TLayoutOwner* TTablePanel::RegionOwner(int region) {
  if (region < 1 || region > 9) return nullptr;
  TTableBox* box = boxes_[static_cast<size_t>(region)];
  return box ? &box->Owner : nullptr;
}

int32_t TTablePanel::RegionContainerHeight(int region) const {
  if (region < 1 || region > 9) return 0;
  const QWidget* container = containers_[static_cast<size_t>(region)];
  return container && boxes_[static_cast<size_t>(region)] ? container->height() : 0;
}

void TTablePanel::SetCaptionHeight(int32_t h) {
  if (!captionPanel_) return;
  captionPanel_->setGeometry(0, 0, Width(), h);
  captionBox_->setGeometry(0, 0, Width(), h);
}

void TTablePanel::SetTable(tQLXDomNode* table) {
  table_ = table;
  for (TTableBox* box : boxes_)
    if (box) box->Tag = table;
  if (captionBox_) {
    for (const auto& child : table->Children)
      if (child && child->Kind == nkElement && child->Code == 40) captionBox_->Tag = child.get();
  }
}

const TQLXTableData* TTablePanel::TableData() const { return NodeData<TQLXTableData>(table_); }

void TTablePanel::SetBorderLine(bool single) {
  if (single == (frame_ != nullptr)) return;
  if (!single) {
    delete frame_;
    frame_ = nullptr;
    return;
  }
  frame_ = new TPanelFrame(this);
  frame_->setGeometry(rect());
  frame_->raise();
  frame_->show();
}

void TTablePanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (frame_) frame_->setGeometry(rect());
}

void TTablePanel::SetVisible(bool visible) {
  if (!waits_) {
    setVisible(visible);
    return;
  }
  shown_ = visible;
  placed_ = false;
}

void TTablePanel::SetLeft(int32_t left) {
  placed_ = false;
  if (waits_)
    place_.moveLeft(left);
  else
    move(left, y());
}

void TTablePanel::SetTop(int32_t top) {
  placed_ = false;
  if (waits_)
    place_.moveTop(top);
  else
    move(x(), top);
}

void TTablePanel::SetWidth(int32_t w) {
  placed_ = false;
  if (waits_)
    place_.setWidth(w);
  else
    resize(w, height());
}

void TTablePanel::SetHeight(int32_t h) {
  placed_ = false;
  if (waits_) {
    place_.setHeight(h);
    return;
  }
  resize(width(), h);
  const int top = captionPanel_ ? captionPanel_->height() : 0;
  if (border_) border_->setGeometry(0, top, width(), std::max(0, h - top));
}

void TTablePanel::SetColor(uint32_t color, bool all) {
  SetBackground(this, color);
  if (TTableBox* centre = boxes_[5]) centre->Canvas.SetBrushColor(color);
  if (!all) return;
  SetBackground(border_, color);
  SetBackground(captionPanel_, color);
  for (int region : {2, 4, 5, 6, 8})
    if (containers_[static_cast<size_t>(region)] != this)
      SetBackground(containers_[static_cast<size_t>(region)], color);
}

void TTablePanel::SetFont(const TCanvasFont& font) {
  for (TTableBox* box : boxes_)
    if (box) box->Canvas.SetFont(font);
  if (captionBox_) captionBox_->Canvas.SetFont(font);
}

int32_t TTablePanel::BandHeight() const {
  QWidget* centre = containers_[5];
  return centre ? centre->height() : 0;
}

int32_t TTablePanel::ResetScroll() {
  const int32_t was = vbar_ ? vbar_->value() : 0;
  if (vbar_) vbar_->setValue(0);
  if (hbar_) hbar_->setValue(0);
  return was;
}

void TTablePanel::SetVerticalPosition(int32_t position) {
  if (vbar_) vbar_->setValue(position);
}

void TTablePanel::SetScrollPositions(int32_t x, int32_t y) {
  if (vbar_ && vbar_->isVisible()) vbar_->setValue(y);
  if (hbar_ && hbar_->isVisible()) hbar_->setValue(x);
}

void TTablePanel::PlaceRegions(const TTableRegionBoxes& boxes) {
  const int top = captionPanel_ ? captionPanel_->height() : 0;
  for (int region = 1; region <= 9; ++region) {
    TTableBox* box = boxes_[static_cast<size_t>(region)];
    if (!box) continue;
    QWidget* container = containers_[static_cast<size_t>(region)];
    if (!scrolling_) {
      boxPlace_ = ToQRect(boxes.Box[region]).translated(0, top);
      placed_ = false;
      continue;
    }
    if (container != border_) container->setGeometry(ToQRect(boxes.Container[region]));
    box->setGeometry(ToQRect(boxes.Box[region]));
  }
}

void TTablePanel::ArrangePanes() {
  if ((Width() == 0 && Height() == 0) || !ready_) return;
  if (waits_) {
    arrange_ = shown_ = true;
    placed_ = false;
    return;
  }
  ready_ = false;
  struct TReady {
    bool& flag;
    ~TReady() { flag = true; }
  } readyAgain{ready_};

  const TQLXTableData* table = TableData();
  if (scrolling_ && border_) {
    const int top = captionPanel_ ? captionPanel_->height() : 0;
    border_->setGeometry(0, top, width(), std::max(0, height() - top));
    const int bw = border_->width();
    const int bh = border_->height();
    const int hbarHeight = hbar_->sizeHint().height();
    const int vbarWidth = vbar_->sizeHint().width();
    // The horizontal bar's height counts against the rows only when that bar is shown: the
    // layout gave a table whose columns fit no room for it.
    const bool frozen = sizes_.TopHeight + sizes_.BottomHeight > 0;
    bool horizontal = sizes_.TableWidth > bw;
    bool vertical = frozen && bh - (horizontal ? hbarHeight : 0) < sizes_.TableHeight;
    if (!horizontal && sizes_.TableWidth > bw - (vertical ? vbarWidth : 0)) {
      horizontal = true;
      vertical = frozen && bh - hbarHeight < sizes_.TableHeight;
    }
    vbar_->setVisible(vertical);
    hbar_->setVisible(horizontal);
    const int hb = horizontal ? hbarHeight : 0;
    const int vb = vertical ? vbarWidth : 0;
    vbar_->setGeometry(bw - vbarWidth, 0, vbarWidth, bh - hb);
    hbar_->setGeometry(0, bh - hbarHeight, bw - vb, hbarHeight);

    const int lr = table ? std::max(0, table->BorderSize[0] + table->BorderSize[1]) : 0;
    const int tb = table ? std::max(0, table->BorderSize[2] + table->BorderSize[3]) : 0;
    const int w = bw - lr - vb;
    const int h = bh - tb - hb;
    // Corners are paint boxes on the border panel itself; bands are scroll containers.
    auto frame = [&](int region) -> QWidget* {
      QWidget* container = containers_[static_cast<size_t>(region)];
      return container == border_ ? boxes_[static_cast<size_t>(region)] : container;
    };
    auto geometry = [&](int region) -> QRect { return frame(region)->geometry(); };
    auto place = [&](int region, int x, int y, int cw, int ch) {
      frame(region)->setGeometry(x, y, std::max(0, cw), std::max(0, ch));
    };
    const QRect topLeft = geometry(1), topRight = geometry(3), bottomLeft = geometry(7), bottomRight = geometry(9);
    const int bandWidth = w - topLeft.width() - topRight.width();
    const int bandHeight = h - topLeft.height() - bottomLeft.height();
    place(2, geometry(2).x(), geometry(2).y(), bandWidth, geometry(2).height());
    place(3, w - topRight.width(), topRight.y(), topRight.width(), topRight.height());
    place(4, geometry(4).x(), geometry(4).y(), geometry(4).width(), bandHeight);
    place(5, geometry(5).x(), geometry(5).y(), bandWidth, bandHeight);
    place(6, w - geometry(6).width(), geometry(6).y(), geometry(6).width(), bandHeight);
    place(7, bottomLeft.x(), h - bottomLeft.height(), bottomLeft.width(), bottomLeft.height());
    place(8, geometry(8).x(), h - bottomLeft.height(), bandWidth, geometry(8).height());
    place(9, w - bottomRight.width(), h - bottomRight.height(), bottomRight.width(), bottomRight.height());

    const int bodyHeight = boxes_[5]->height();
    const int bodyWidth = boxes_[5]->width();
    vbar_->setRange(0, std::max(0, bodyHeight - bandHeight));
    vbar_->setPageStep(std::max(1, bandHeight));
    hbar_->setRange(0, std::max(0, bodyWidth - bandWidth));
    hbar_->setPageStep(std::max(1, bandWidth));
    border_->show();
    vbar_->raise();
    hbar_->raise();
    for (QWidget* container : containers_)
      if (container) container->show();
  }
  if (captionPanel_) {
    captionPanel_->show();
    captionBox_->show();
  }
  for (TTableBox* box : boxes_)
    if (box) box->show();
  if (frame_) frame_->raise();
  show();
  update();
}

void TTablePanel::HideForPlacing(const QWidget* focus) {
  // Not when hiding would move the focus, or tell the cells under the pointer it left.
  if (!waits_ || placed_ || discarded_ || !isVisible() || !shown_ || (focus && isAncestorOf(focus)))
    return;
  hide();
}

bool TTablePanel::Changes() const {
  return waits_ && !placed_ && !discarded_ &&
         (geometry() != place_ || (boxes_[5] && boxes_[5]->geometry() != boxPlace_) || isHidden() == shown_);
}

void TTablePanel::DropRepaintWithPanelAround() {
  const auto* around = dynamic_cast<const TTablePanel*>(parentWidget());
  if (inSight_ || !isVisible() || !around || around->inSight_ || !around->isVisible()) return;
  DropShowRepaint();
}

void TTablePanel::DropShowRepaint() {
  // Taken out of Qt's queue one by one, each search would go through all of it: each is
  // dropped as it arrives instead, and the drop ends with the events posted so far.
  dropRepaint_ = true;
  if (TTableBox* box = boxes_[5]; box && !scrolling_) box->DropRepaint = true;
  QCoreApplication::postEvent(this, new QEvent(RepaintsPostedEvent()));
}

bool TTablePanel::event(QEvent* event) {
  if (event->type() == QEvent::UpdateLater && dropRepaint_) {
    dropRepaint_ = false;
    return true;
  }
  if (event->type() == RepaintsPostedEvent()) {
    dropRepaint_ = false;
    if (TTableBox* box = boxes_[5]) box->DropRepaint = false;
    return true;
  }
  return QWidget::event(event);
}

void TTablePanel::Place() {
  // A panel the pass did not lay out stays where the pane moved it.
  if (!waits_ || discarded_ || placed_) return;
  placed_ = true;
  if (geometry() != place_) setGeometry(place_);
  if (TTableBox* box = boxes_[5]; box && box->geometry() != boxPlace_) box->setGeometry(boxPlace_);
  if (arrange_) {
    if (captionPanel_) {
      captionPanel_->show();
      captionBox_->show();
    }
    for (TTableBox* box : boxes_)
      if (box) box->show();
    if (frame_) frame_->raise();
  }
  const bool wasInSight = isVisible();
  if (isHidden() == shown_) setVisible(shown_);
  // The panel around it, arranged in the same pass, repaints it with itself: a repaint of
  // each would have Qt clip and walk each one above it on its own.
  const auto* around = dynamic_cast<const TTablePanel*>(parentWidget());
  if (arrange_ && !(around && around->arrange_)) {
    update();
    // Come into sight, it was given a repaint too, which would paint it once more later.
    if (!wasInSight && isVisible()) DropShowRepaint();
  }
  arrange_ = false;
}

void TTablePanel::VerticalChange(int position) {
  for (int region : {4, 5, 6})
    if (TTableBox* box = boxes_[static_cast<size_t>(region)]) box->move(box->x(), -position);
  lastVertical_ = position;
  update();
}

void TTablePanel::HorizontalChange(int position) {
  for (int region : {2, 5, 8})
    if (TTableBox* box = boxes_[static_cast<size_t>(region)]) box->move(-position, box->y());
  lastHorizontal_ = position;
}

void TTablePanel::Discard() {
  discarded_ = true;
  arrange_ = false;
  hide();
  table_ = nullptr;
  // The boxes point into the document, which may go before the panel does.
  for (TTableBox* box : boxes_)
    if (box) box->Tag = nullptr;
  if (captionBox_) captionBox_->Tag = nullptr;
  deleteLater();
}

bool TTablePanel::WheelScroll(int wheelDelta) {
  if (!vbar_ || !vbar_->isVisible()) return false;
  const int before = vbar_->value();
  // Up for a positive delta, down for a negative one; a delta of 0 moves nothing.
  const int step = wheelDelta > 0 ? -3 : wheelDelta < 0 ? 3 : 0;
  vbar_->setValue(before + step * vbar_->singleStep());
  return vbar_->value() != before && vbar_->value() != vbar_->maximum();
}

ITablePanel* TTablePanels::CreateTablePanel(const TLayoutOwner* owner, const TCanvasFont* font, bool scrolling,
                                            bool caption) {
  if (!owner || !owner->Control) return nullptr;
  auto* panel = new TTablePanel(owner->Control.data(), font, scrolling, caption, paint_, mouse_);
  made_.emplace_back(panel);
  return panel;
}

void TTablePanels::PlacePanels() {
  made_.erase(std::remove_if(made_.begin(), made_.end(), [](const QPointer<TTablePanel>& p) { return !p; }),
              made_.end());
  // A shown outermost panel most of whose nest changes its windows goes out of sight while
  // they take their places, the tables inside first, and comes back with its own place, which
  // comes last: hidden, their windows change without Qt walking the windows above them.
  for (const QPointer<TTablePanel>& panel : made_) {
    auto* around = dynamic_cast<TTablePanel*>(panel->parentWidget());
    panel->nest_ = around ? around->nest_ : panel.data();  // the one around comes first
    if (panel->nest_ == panel) panel->nestPanels_ = panel->nestChanges_ = 0;
    ++panel->nest_->nestPanels_;
    if (panel->Changes()) ++panel->nest_->nestChanges_;
  }
  QWidget* focus = QApplication::focusWidget();
  for (const QPointer<TTablePanel>& panel : made_)
    if (panel->nest_ == panel && 2 * panel->nestChanges_ > panel->nestPanels_) panel->HideForPlacing(focus);
  for (const QPointer<TTablePanel>& panel : made_) panel->inSight_ = panel->isVisible();
  for (auto panel = made_.rbegin(); panel != made_.rend(); ++panel) (*panel)->Place();
  // Each window Qt shows posts itself a repaint, and each such repaint walks all the windows
  // above it: a panel that came into sight with the one around it is painted with that one.
  for (const QPointer<TTablePanel>& panel : made_) panel->DropRepaintWithPanelAround();
}

void TQLBrowser::TableBoxPaint(TTableBox& box) {
  if (FBusy) return;
  FBusy = true;
  FPaintingBox = &box;
  try {
    // The regions describe the last paint only: each paint registers them anew.
    FLayout->HotRegions.Clear(box.Canvas);
    const bool showing = box.isVisible() && box.parentWidget() && box.parentWidget()->isVisible();
    if (showing && box.Tag) {
      const TRect clip = box.Canvas.ClipRect();
      if (auto* table = NodeData<TQLXTableData>(box.Tag)) {
        table->Redraw = false;
        table->VisibleRect = clip;
      }
      box.Canvas.SetFont(FFontWork);
      FLayout->RenderPaintBox(box.Canvas, box.Tag, false, false, &box.Owner, box.width(), false);
      PaintMarkedContent(box.Canvas, 0, clip);
      PaintWordMark(box.Canvas, 0);
      PaintHoverFrames(box.Canvas, 0);
    }
  } catch (const std::exception& error) { LogError("Exception in PaintBoxPaint:" + std::string(error.what())); }
  FPaintingBox = nullptr;
  FBusy = false;
}

void TQLBrowser::TableBoxMouse(TTableBox& box, QMouseEvent* event) {
  if (!event) {
    ContentMouseLeave(&box);
    return;
  }
  const QPoint at = event->position().toPoint();
  switch (event->type()) {
    case QEvent::MouseButtonPress: ContentMouseDown(&box, event->button(), at.x(), at.y()); break;
    case QEvent::MouseMove: ContentMouseMove(&box, event->buttons(), at.x(), at.y()); break;
    case QEvent::MouseButtonRelease: ContentMouseUp(&box, event->buttons(), at.x(), at.y()); break;
    case QEvent::MouseButtonDblClick: ContentDblClick(&box, at.x(), at.y()); break;
    default: break;
  }
}

bool TQLBrowser::SortByHeaderClick(TTableBox& box, QPoint point) {
  if (!box.Tag) return false;
  TQLXCellData* cell = CellAt(box, point);
  if (!cell || !cell->Node || ParseSortByClick(GetAttr(cell->Node->Attrs, QLXA_ROWSORT)) == 0) return false;
  // A click on a header cell sorts the rows by its column: the page is laid out anew.
  tQLXDomNode* table = box.Tag;
  SetAttr(table->Attrs, QLXA_ROWSORT, "normal");
  SetAttr(table->Attrs, QLXA_SORTCOL, std::to_string(cell->CellNumber));
  if (!FMainPaintBox || !FMainPane) return true;
  FMainPaintBox->Canvas.SetFont(FFontWork);
  FLayout->RenderPaintBox(FMainPaintBox->Canvas, FMainPaintBox->Tag, false, true, &FMainPaintBox->Owner,
                          PaneBox(FMainPane)->width(), false);
  RelayoutPaneBoxes(PaneWidget(FMainPane));
  return true;
}
