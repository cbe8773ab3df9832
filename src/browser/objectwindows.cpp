// The windows of OBJECT elements and the browser's maker of them.

#include "browser/objectwindows.h"

#include <QMouseEvent>
#include <QPainter>

#include "browser/browser.h"
#include "browser/partlibraries.h"
#include "browser/svgobject.h"
#include "core/logging.h"
#include "ui/controlbase.h"

namespace {

// A null owner or a control already destroyed gives null, which the makers below take as "no
// window".
QWidget* OwnerWidget(const TLayoutOwner* owner) { return owner ? owner->Control.data() : nullptr; }

// What the two kinds of window share: the widget is hidden and freed later when the object
// goes, since that may happen inside the widget's own click.
template <class TBase, class TWidget>
class TWindowOf : public TBase {
 public:
  explicit TWindowOf(TWidget* widget) : Widget(widget) {}
  ~TWindowOf() override {
    if (!Widget) return;
    Widget->hide();
    Widget->deleteLater();
  }
  void SetVisible(bool visible) override {
    if (Widget) Widget->setVisible(visible);
  }
  // isHidden() asks for the widget's own state, so a shown window counts as visible even while its
  // parent is hidden; isVisible() would not.
  bool Visible() const override { return Widget && !Widget->isHidden(); }
  void SetBounds(const TRect& box) override {
    if (Widget) Widget->setGeometry(box.Left, box.Top, std::max(box.Width(), 0), std::max(box.Height(), 0));
  }
  TRect Bounds() const override {
    if (!Widget) return {};
    const QRect g = Widget->geometry();
    // Right and bottom lie one past the last pixel, as SetBounds takes them: x 10 and width 5 give
    // 15, where QRect::right() would give 14.
    return {g.x(), g.y(), g.x() + g.width(), g.y() + g.height()};
  }
  void Repaint() override {
    if (Widget) Widget->update();
  }
  void SetHandCursor() override {
    if (Widget) Widget->setCursor(Qt::PointingHandCursor);
  }
  // The widget's Qt parent may destroy it before this window goes; the pointer then turns null,
  // which is why the methods test it first.
  QPointer<TWidget> Widget;
};

class TPageObjectWindow final : public TWindowOf<IObjectWindow, TPageObjectBox> {
 public:
  using TWindowOf::TWindowOf;
  // Runs before the base destructor. deleteLater keeps the box alive until the event loop comes
  // round, and a paint or a posted click in between must find Object null, not a freed page
  // object.
  ~TPageObjectWindow() override {
    if (Widget) Widget->Object = nullptr;
  }
  TCanvas& Canvas() override { return Widget ? static_cast<TCanvas&>(Widget->Canvas) : spare_; }

 private:
  TPainterCanvas spare_;  // measures while the widget is gone with its owner
};

class TSvgWindow final : public TWindowOf<ISvgObject, TQuilSVG> {
 public:
  using TWindowOf::TWindowOf;
  TCanvas& Canvas() override { return canvas_; }
  void SetActions(const std::vector<std::string>& lines) override {
    if (Widget) Widget->SetActions(lines);
  }

 private:
  TPainterCanvas canvas_;
};

// The video panel (TMediaPanel) of the sound and video library.
class TMediaWindow final : public TWindowOf<IMediaPlayer, QWidget> {
 public:
  // The part is held by reference, so it has to outlive the players made from it.
  TMediaWindow(QWidget* panel, IMediaPart& part) : TWindowOf(panel), part_(part) {}
  TCanvas& Canvas() override { return canvas_; }
  // The size the part reports for the panel, placed at 0,0; not the panel's place on the page,
  // which Bounds gives.
  TRect DisplayRect() const override {
    if (!Widget) return {};
    const QSize size = part_.DisplaySize(Widget);
    return {0, 0, size.width(), size.height()};
  }
  void Play() override {
    if (Widget) part_.Play(Widget);
  }

 private:
  IMediaPart& part_;
  TPainterCanvas canvas_;
};

}  // namespace

TPageObjectBox::TPageObjectBox(QWidget* parent, TPageObject& object) : QWidget(parent), Object(&object) {
  setObjectName("PageObject");
  Canvas.SetTransparentText(true);
}

void TPageObjectBox::paintEvent(QPaintEvent* event) {
  if (!Object) return;
  QPainter painter(this);
  // The painter lives for this call only, while the canvas stays with the box: it is attached here
  // and taken off again at the end.
  Canvas.SetPainter(&painter);
  const QRect r = event->rect();
  // QRect's right and bottom are the last pixels inside, the canvas wants the edges after them: 0
  // to 99 becomes 0 to 100.
  Canvas.SetClipRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  GuardedHandler("PageObject", [this] { Object->Paint(Canvas); });
  Canvas.SetPainter(nullptr);
}

void TPageObjectBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Object) return;
  const QPoint at = event->position().toPoint();
  // The posted call runs after this event is over, so it carries the position by value and a
  // guarded pointer. Both the box and its object may be gone by then, and the click is dropped.
  QPointer<TPageObjectBox> self(this);
  // Paging shows another page, which frees the object: not inside its own event.
  PostCall(this, [self, at] {
    if (self && self->Object) GuardedHandler("PageObject", [&] { self->Object->MouseUp(at.x(), at.y()); });
  });
}

std::unique_ptr<IObjectWindow> TObjectWindows::NewPageObjectWindow(const TLayoutOwner* owner, TPageObject& object) {
  QWidget* parent = OwnerWidget(owner);
  if (!parent) return nullptr;
  auto* box = new TPageObjectBox(parent, object);
  // Stays hidden until the renderer calls SetVisible, so it does not flash up unplaced.
  box->hide();
  return std::make_unique<TPageObjectWindow>(box);
}

std::unique_ptr<ISvgObject> TObjectWindows::NewSvgObject(const TLayoutOwner* owner, const std::string& name,
                                                         const HBArray& bytes) {
  QWidget* parent = OwnerWidget(owner);
  if (!parent) return nullptr;
  // QByteArray copies the data here, so the caller may free its bytes afterwards.
  auto* svg = new TQuilSVG(parent, name,
                           QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  svg->hide();
  // Bytes that do not open as a picture yield no window. Nothing else refers to the widget yet, so
  // it can be deleted at once.
  if (!svg->Opened()) {
    delete svg;
    return nullptr;
  }
  svg->SetBrowser(&browser_);
  return std::make_unique<TSvgWindow>(svg);
}

std::unique_ptr<IMediaPlayer> TObjectWindows::NewMediaPlayer(const TLayoutOwner* owner, const std::string& name,
                                                             const HBArray& bytes, uint32_t color) {
  QWidget* parent = OwnerWidget(owner);
  // The media library is asked for only when there is a parent to put the panel on; a missing
  // library or a panel it cannot make both end in null.
  IMediaPart* media = parent ? MediaPart() : nullptr;
  QWidget* panel = media ? media->NewMediaPanel(parent, name, bytes, color) : nullptr;
  if (!panel) return nullptr;
  return std::make_unique<TMediaWindow>(panel, *media);
}

// Only windows made by NewPageObjectWindow qualify; a label without a window or with its widget
// gone is passed over.
void TObjectWindows::AddPageBreakLabel(TPageObject& label) {
  auto* window = dynamic_cast<TPageObjectWindow*>(label.Window.get());
  if (window && window->Widget) browser_.FPageBreakLabels.emplace_back(window->Widget.data());
}

// Needs both a paint box and a page-break number in it. A box whose object is gone has a null
// Object, so the cast fails and the result is false.
bool SetPageBreakLabelText(QWidget* label, const std::string& text) {
  auto* box = dynamic_cast<TPageObjectBox*>(label);
  auto* page = box ? dynamic_cast<TPageBrkNumber*>(box->Object) : nullptr;
  if (!page) return false;
  page->SetText(text);
  return true;
}
