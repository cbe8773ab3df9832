// TQuilSVG: SVG pictures drawn with QtSvg, with clickable elements.

#include "browser/svgobject.h"

#include <QMouseEvent>
#include <QPainter>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "browser/browser.h"
#include "core/logging.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "renderer/layoutnumbers.h"
#include "ui/controlbase.h"

namespace {

QString ToQ(const std::string& text) { return plat::ToQString(text); }
std::string FromQ(const QString& text) { return plat::FromQString(text); }

bool EndsWithNoCase(const std::string& text, const char* tail) {
  const std::string t = tail;
  return text.size() >= t.size() && plat::SameText(text.substr(text.size() - t.size()), t);
}

// from_chars ignores the locale, so the decimal sign is a point everywhere. The end check demands
// that the whole trimmed text was used: "1.5" gives 1.5, while "1.5x" and an empty text throw.
double ReadDecimal(const std::string& text) {
  double value = 0;
  const std::string number = plat::Trim(text);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (number.empty() || error != std::errc() || end != number.data() + number.size())
    throw std::invalid_argument("not a number: " + text);
  return value;
}

// Depth-first search in document order, so the first match wins when an id occurs twice. The
// result is a handle onto the same node, not a copy: setting an attribute on it changes the
// document searched. A null element means not found.
QDomElement FindById(const QDomElement& element, const QString& id) {
  if (element.attribute("id") == id) return element;
  for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
    QDomElement found = FindById(child, id);
    if (!found.isNull()) return found;
  }
  return {};
}

}  // namespace

// A length in cm or pt is converted through the resolution: "36pt" at 96 pixels per inch is 96 *
// 36 / 72 = 48. Without such a unit the text must be a whole number of pixels, so "12.5", "100%"
// and "100px" all throw std::invalid_argument, which the caller has to catch.
int32_t SvgLengthToPixels(const std::string& value, int32_t pixelsPerInch) {
  if (EndsWithNoCase(value, "cm"))
    return Trunc32(pixelsPerInch * ReadDecimal(value.substr(0, value.size() - 2)) / 2.54);
  if (EndsWithNoCase(value, "pt"))
    return Trunc32(pixelsPerInch * ReadDecimal(value.substr(0, value.size() - 2)) / 72);
  int32_t pixels = 0;
  const std::string number = plat::Trim(value);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pixels);
  if (number.empty() || error != std::errc() || end != number.data() + number.size())
    throw std::invalid_argument("not a length: " + value);
  return pixels;
}

// "fill:blue;stroke:black" is split into "fill=blue" and "stroke=black", the second becomes
// "stroke=red", and the result is "fill:blue;stroke:red". An empty style yields just "stroke:red".
std::string SvgHoverStyle(const std::string& style) {
  // The declarations as name=value lines, "stroke" set, joined again with ";".
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < style.size()) {
    size_t end = style.find(';', start);
    if (end == std::string::npos) end = style.size();
    std::string line = style.substr(start, end - start);
    plat::ReplaceAll(line, ":", "=");
    lines.push_back(line);
    start = end + 1;
  }
  bool set = false;
  for (std::string& line : lines) {
    const std::string name = line.substr(0, line.find('='));
    if (plat::SameText(name, "stroke")) {
      line = "stroke=red";
      set = true;
      break;
    }
  }
  if (!set) lines.push_back("stroke=red");
  std::string joined;
  for (size_t i = 0; i < lines.size(); ++i) joined += (i ? "," : "") + lines[i];
  plat::ReplaceAll(joined, "=", ":");
  plat::ReplaceAll(joined, ",", ";");
  return joined;
}

// The parsed document is kept beside the renderer because hovering edits it and Reload() feeds it
// to the renderer again. Each early return leaves FOpened unset and the widget at size 0 x 0, and
// paintEvent then draws nothing.
TQuilSVG::TQuilSVG(QWidget* owner, const std::string& name, const QByteArray& bytes) : QWidget(owner), FFile(name) {
  setObjectName("QuilSVG");
  // Without tracking, Qt sends move events only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
  resize(0, 0);
  QString message;
  if (!FDocument.setContent(bytes, &message)) {
    LogError("SVG object " + name + ": " + FromQ(message));
    return;
  }
  QDomElement root = FDocument.documentElement();
  if (root.tagName() != "svg") return;
  int32_t width = 0;
  int32_t height = 0;
  try {
    if (const QString w = root.attribute("width"); !w.isEmpty()) width = SvgLengthToPixels(FromQ(w), PixelsPerInch);
    if (const QString h = root.attribute("height"); !h.isEmpty()) height = SvgLengthToPixels(FromQ(h), PixelsPerInch);
  } catch (const std::invalid_argument& error) {
    LogError("SVG object " + name + ": " + error.what());
    return;
  }
  // The given size becomes the coordinate range, which ViewTransform() needs to fit the picture to
  // the window. It is set in the document, not just in the renderer, so it survives every
  // Reload().
  if (root.attribute("viewBox").isEmpty() && width > 0 && height > 0)
    root.setAttribute("viewBox", QString("0 0 %1 %2").arg(width).arg(height));
  if (!FRenderer.load(FDocument.toByteArray()) || !FRenderer.isValid()) return;
  // A root without a size takes the picture's own (its viewBox).
  if (width <= 0) width = FRenderer.defaultSize().width();
  if (height <= 0) height = FRenderer.defaultSize().height();
  FSize = QSize(width, height);
  resize(FSize);
  FOpened = true;
}

// A line has the form OnClick(ids), one separating character, then the command. In
// "OnClick(a,b)=cmd" the bracket closes at 11, so the ids are the 3 characters from 8 and the
// command starts at 13; both a and b get "cmd". Empty ids are skipped, and an id named again takes
// the later command.
void TQuilSVG::SetActions(const std::vector<std::string>& lines) {
  FSavedStyle.clear();
  for (const std::string& line : lines) {
    if (line.size() < 8 || !plat::SameText(line.substr(0, 7), "OnClick")) continue;
    const size_t close = line.find(')');
    // The ids start at 8, so a bracket closing earlier would make the length below wrap around.
    if (close == std::string::npos || close < 8) continue;
    const std::string command = close + 2 <= line.size() ? line.substr(close + 2) : std::string();
    const std::string ids = line.substr(8, close - 8);
    size_t start = 0;
    for (;;) {
      const size_t comma = ids.find(',', start);
      const std::string id = ids.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (!id.empty()) FActions[id] = command;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  }
}

// The centring in FCurrentTranslate also depends on the scale but is worked out only in
// UpdateCurrentTranslate(); a call to SetTranslateX or SetTranslateY after this one brings it up
// to date.
void TQuilSVG::SetScale(float scale) {
  FScale = scale;
  FCurrentScale = scale;
  update();
}

void TQuilSVG::SetTranslateX(int32_t x) {
  FTranslateX = x;
  UpdateCurrentTranslate();
}

void TQuilSVG::SetTranslateY(int32_t y) {
  FTranslateY = y;
  UpdateCurrentTranslate();
}

// With a width of 200, a scale of 2 and a shift of 10, x becomes (200 - 400) / 2 + 10 = -90: the
// enlarged picture overhangs on both sides.
void TQuilSVG::UpdateCurrentTranslate() {
  // The scaled picture centred in the window, then moved by the stored shift.
  const double w = width();
  const double h = height();
  FCurrentTranslate = QPointF((w - FScale * w) / 2 + FTranslateX, (h - FScale * h) / 2 + FTranslateY);
  update();
}

// Maps picture coordinates to window pixels. Painting and ElementAt() share it, so the mouse hits
// what is drawn; a change to only one of them would separate the two.
QTransform TQuilSVG::ViewTransform() const {
  const QRectF box = FRenderer.viewBoxF();
  const double w = width();
  const double h = height();
  QTransform toWindow;
  if (box.width() > 0 && box.height() > 0) {
    // The viewBox fills the window, centred and with its aspect kept.
    const double k = std::min(w / box.width(), h / box.height());
    toWindow.translate((w - k * box.width()) / 2, (h - k * box.height()) / 2);
    toWindow.scale(k, k);
    // QTransform applies the last call first: the box's origin moves to zero, then comes the
    // scaling, then the centring.
    toWindow.translate(-box.x(), -box.y());
  }
  QTransform zoom;
  zoom.translate(FCurrentTranslate.x(), FCurrentTranslate.y());
  zoom.scale(FCurrentScale, FCurrentScale);
  // In Qt's order the left factor acts first, so the zoom works on window pixels.
  return toWindow * zoom;
}

QDomElement TQuilSVG::Element(const std::string& id) const {
  // An element without an id attribute reads as an empty id, so an empty search would match the
  // first such element, possibly the root.
  if (id.empty()) return {};
  return FindById(FDocument.documentElement(), ToQ(id));
}

// Only ids with an action are candidates. The hit test uses upright bounding boxes, not outlines,
// so a point beside a slanted shape can still count. Empty means nothing clickable is there.
std::string TQuilSVG::ElementAt(QPoint point) const {
  std::string best;
  double bestArea = 0;
  const QTransform view = ViewTransform();
  for (const auto& [id, command] : FActions) {
    const QString name = ToQ(id);
    if (!FRenderer.elementExists(name)) continue;
    // The bounds leave out the transforms of the enclosing groups; transformForElement adds them
    // before the view is applied.
    const QRectF box = view.mapRect(FRenderer.transformForElement(name).mapRect(FRenderer.boundsOnElement(name)));
    if (!box.contains(point)) continue;
    // The smallest box wins: an element drawn inside another's box is the one pointed at.
    const double area = box.width() * box.height();
    if (best.empty() || area < bestArea) {
      best = id;
      bestArea = area;
    }
  }
  return best;
}

// The renderer keeps its own parsed picture, so edits to FDocument show only after it is written
// out and loaded again.
void TQuilSVG::Reload() {
  FRenderer.load(FDocument.toByteArray());
  update();
}

// A non-empty FSavedStyle is a style still owed to another element; overwriting it would lose the
// original, hence the refusal.
void TQuilSVG::Over(const std::string& id) {
  QDomElement element = Element(id);
  if (element.isNull() || !FSavedStyle.empty()) return;
  FSavedStyle = FromQ(element.attribute("style"));
  FHovered = id;
  element.setAttribute("style", ToQ(SvgHoverStyle(FSavedStyle)));
  Reload();
}

void TQuilSVG::Out() {
  QDomElement element = Element(FHovered);
  FHovered.clear();
  if (element.isNull()) return;
  // An element without a style of its own had none saved: it gets none back.
  if (FSavedStyle.empty())
    element.removeAttribute("style");
  else
    element.setAttribute("style", ToQ(FSavedStyle));
  FSavedStyle.clear();
  Reload();
}

// Runs the command stored for the id through the browser; an unknown id or a missing browser does
// nothing.
void TQuilSVG::Click(const std::string& id) {
  auto found = FActions.find(id);
  if (found == FActions.end()) return;
  const std::string command = found->second;
  auto* browser = dynamic_cast<TQLBrowser*>(FBrowser.data());
  if (!browser) return;
  browser->FireFunctionEvent(this, nullptr, 0, command, {}, true);
  // For "func_setfilter('abc')", 21 characters long, the 5 from position 15 are "'abc'"; the
  // quotes become blanks and trimming leaves "abc". The minimum of 16 keeps the subtraction from
  // wrapping.
  if (command.size() >= 16 && plat::SameText(command.substr(0, 14), "func_setfilter")) {
    std::string target = command.substr(15, command.size() - 16);
    for (char& c : target)
      if (c == '\'') c = ' ';
    browser->FAnchor = plat::Trim(target);
    PostMessageTo(browser, TQLBrowser::WM_BROWSER_RELAYOUT, 0, 0);
  }
}

void TQuilSVG::paintEvent(QPaintEvent*) {
  if (!FOpened) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setTransform(ViewTransform());
  // The target rectangle equals the viewBox, so the renderer adds no scaling of its own and the
  // painter's transform alone places the picture.
  FRenderer.render(&painter, FRenderer.viewBoxF());
}

void TQuilSVG::mouseMoveEvent(QMouseEvent* event) {
  GuardedHandler("QuilSVG", [&] {
    const std::string id = ElementAt(event->position().toPoint());
    // Still over the same element, or still over none: stopping here saves a reload of the picture
    // on every move.
    if (id == FHovered) return;
    // The old element must be restored first, since Over() refuses while a saved style is waiting.
    if (!FHovered.empty()) Out();
    if (!id.empty()) Over(id);
    setCursor(id.empty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  });
}

void TQuilSVG::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::string id = ElementAt(event->position().toPoint());
  if (id.empty()) return;
  QPointer<TQuilSVG> self(this);
  // The command may show another page, which frees this object's layout data.
  PostCall(this, [self, id] {
    if (self) GuardedHandler("QuilSVG", [&] { self->Click(id); });
  });
}

// Once the pointer is outside, no move event arrives to end the hover, so the highlight is taken
// back here.
void TQuilSVG::leaveEvent(QEvent*) {
  GuardedHandler("QuilSVG", [&] {
    if (!FHovered.empty()) Out();
  });
}
