// The flat combo box: its frame strips, inner frame, button and hot frame, and the raised
// edge of its drop-down.

#include "ui/flatcombobox.h"

#include <QEnterEvent>
#include <algorithm>

namespace {

constexpr int32_t ScrollBarWidth = 17;

void Polyline(TCanvas& canvas, std::initializer_list<std::pair<int32_t, int32_t>> points) {
  auto it = points.begin();
  canvas.MoveTo(it->first, it->second);
  for (++it; it != points.end(); ++it) canvas.LineTo(it->first, it->second);
}

// A raised edge of two rings just inside the rectangle: light at the top left, dark at
// the bottom right.
void DrawRaisedEdge(TCanvas& canvas, const TRect& r) {
  // Right and Bottom lie one past the rectangle, hence the minus ones. The dark lines come second
  // and so cover the light ones where they meet.
  auto ring = [&](const TRect& q, TColor topLeft, TColor bottomRight) {
    canvas.SetPenColor(PlainColor(topLeft));
    Polyline(canvas, {{q.Left, q.Bottom - 1}, {q.Left, q.Top}, {q.Right - 1, q.Top}});
    canvas.SetPenColor(PlainColor(bottomRight));
    Polyline(canvas, {{q.Right - 1, q.Top}, {q.Right - 1, q.Bottom - 1}, {q.Left - 1, q.Bottom - 1}});
  };
  canvas.SetPenStyle(TPenStyle::Solid);
  ring(r, clBtnFace, clWindowFrame);
  ring(TRect{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1}, clBtnHighlight, clBtnShadow);
}

}  // namespace

// While the base constructor runs, virtual calls reach the base's versions only, so the frame
// width, the colour and CalcClientRect of this class can count only from here on.
TFlatComboBoxX::TFlatComboBoxX(QWidget* owner, TTreeViewHost host) : TComboBoxX(owner, std::move(host)) {
  FFrameWidth = 2;
  SetRealColor(FFlatColor);
  RecalcFrame();
}

void TFlatComboBoxX::SetColor(TColor value) {
  if (value == FFlatColor) return;
  FFlatColor = value;
  // A disabled control keeps its grey; the new colour is stored and changeEvent hands it on when
  // the control is enabled.
  if (isEnabled()) SetRealColor(value);
}

QRect TFlatComboBoxX::CalcClientRect(int width, int height) const {
  QRect client = TComboBoxX::CalcClientRect(width, height);
  if (client.isNull()) return client;
  client.translate(0, 1);
  // With the shift above, the client area starts one pixel lower and is three shorter: rows 2 to
  // 17 become 3 to 15.
  client.setBottom(client.bottom() - 3);
  return client;
}

// --- The parts of the frame --------------------------------------------------------------

void TFlatComboBoxX::PaintFlatBackground(TCanvas& canvas) {
  const int32_t w = width();
  const int32_t h = height();
  const int32_t s = ScrollBarWidth;
  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.SetBrushColor(PlainColor(clBtnFace));
  // With w 100 and h 22 the four strips leave columns 2 to 81 and rows 3 to 18 alone, which is
  // exactly the rectangle of PaintFlatInnerFrame.
  canvas.FillRect(TRect{0, 0, 2, h});
  canvas.FillRect(TRect{w - s - 1, 0, w, h});
  canvas.FillRect(TRect{2, 0, w - s, 3});
  canvas.FillRect(TRect{2, h - 3, w - s, h});
}

void TFlatComboBoxX::PaintFlatInnerFrame(TCanvas& canvas) {
  const TRect r{2, 3, width() - ScrollBarWidth - 1, height() - 3};
  // The clear brush keeps the content inside the outline; the brush is set solid again at the end
  // for the painters that follow.
  canvas.SetBrushStyle(TBrushStyle::Clear);
  canvas.SetPenStyle(TPenStyle::Solid);
  canvas.SetPenColor(PlainColor(isEnabled() ? FFlatColor : clBtnHighlight));
  canvas.Rectangle(r);
  if (FFocused && FStyle == csDropDownList) {
    canvas.SetPenColor(PlainColor(clHighlight));
    canvas.MoveTo(r.Left + 1, r.Top + 1);
    canvas.LineTo(r.Left + 1, r.Bottom - 1);
    canvas.MoveTo(r.Right - 3, r.Top + 1);
    canvas.LineTo(r.Right - 3, r.Bottom - 1);
  }
  canvas.SetBrushStyle(TBrushStyle::Solid);
}

void TFlatComboBoxX::PaintFlatButton(TCanvas& canvas) {
  const int32_t w = width();
  const int32_t h = height();
  const int32_t s = ScrollBarWidth;
  // With s 17 and h 22 this is the smaller of 5 and 9, so 5, and the arrow height is 3. An odd
  // width lets the triangle narrow evenly to its tip.
  int32_t arrowWidth = std::min(s / 3, ((h - 6) / 3) * 2 - 1);
  if (arrowWidth % 2 == 0) --arrowWidth;
  const int32_t arrowHeight = (arrowWidth + 1) / 2;

  canvas.SetBrushStyle(TBrushStyle::Solid);
  canvas.SetBrushColor(PlainColor(clBtnFace));
  // Filling the strip wipes the button's former state, and with it the part of the hot frame that
  // crosses it.
  canvas.FillRect(TRect{w - s - 1, 0, w, h});
  canvas.SetPenStyle(TPenStyle::Solid);
  auto edges = [&](TColor topLeft, TColor bottomRight) {
    canvas.SetPenColor(PlainColor(topLeft));
    Polyline(canvas, {{w - s, h - 4}, {w - s, 3}, {w - 3, 3}});
    canvas.SetPenColor(PlainColor(bottomRight));
    Polyline(canvas, {{w - 3, 3}, {w - 3, h - 4}, {w - s, h - 4}});
  };
  int32_t x, y;
  if (DroppedDown()) {
    // Pressed look: the edge colours are swapped and the arrow sits one pixel further right and
    // down.
    edges(clBtnShadow, clBtnHighlight);
    x = w - (s + arrowWidth) / 2;
    y = (h - arrowHeight) / 2 + 1;
  } else {
    if (FHot || FFocused) {
      edges(clBtnHighlight, clBtnShadow);
    } else {
      canvas.SetPenColor(PlainColor(clBtnHighlight));
      canvas.Rectangle(TRect{w - s, 3, w - 2, h - 3});
    }
    x = w - (s + arrowWidth) / 2 - 1;
    y = (h - arrowHeight) / 2;
  }
  // A control under 9 pixels high leaves no room for an arrow: h 8 gives a width of -1.
  if (arrowWidth <= 0) return;
  // The filled triangle row by row, so every pixel is the same on every surface.
  canvas.SetPenColor(PlainColor(clBtnText));
  // For a width of 5 the ends of the rows lie 5, 3 and 1 apart, each row one pixel further in on
  // both sides.
  for (int32_t row = 0; row < arrowHeight; ++row) canvas.Line(x + row, y + row, x + arrowWidth - row, y + row);
}

void TFlatComboBoxX::PaintFlatHotFrame(TCanvas& canvas) {
  // Nothing is erased here: an old hot frame goes away fully only when PaintFlatBackground paints
  // over it.
  if (!FHot && !FFocused) return;
  const int32_t w = width();
  const int32_t h = height();
  canvas.SetPenStyle(TPenStyle::Solid);
  canvas.SetPenColor(PlainColor(clBtnShadow));
  Polyline(canvas, {{w - 1, 1}, {0, 1}, {0, h - 2}});
  canvas.SetPenColor(PlainColor(clBtnHighlight));
  Polyline(canvas, {{0, h - 2}, {w - 1, h - 2}, {w - 1, 1}});
}

void TFlatComboBoxX::PaintFlatFrame(TCanvas& canvas) {
  // The background must come first, as its strips would cover the other parts; the hot frame comes
  // last because it crosses the button's strip.
  PaintFlatBackground(canvas);
  PaintFlatInnerFrame(canvas);
  PaintFlatButton(canvas);
  PaintFlatHotFrame(canvas);
}

// --- The operations of the extended combo box ---------------------------------------------

void TFlatComboBoxX::PaintBorder() {
  if (Painting()) PaintFlatHotFrame(Canvas());
}

void TFlatComboBoxX::PaintButton() {
  if (!Painting()) return;
  PaintFlatButton(Canvas());
  // PaintFlatButton has just filled over the right end of the hot frame, so it is drawn again.
  PaintFlatHotFrame(Canvas());
}

void TFlatComboBoxX::PaintFace() {
  TComboBoxX::PaintFace();
  if (Painting()) PaintFlatFrame(Canvas());
}

void TFlatComboBoxX::PaintDropDownFrame(TCanvas& canvas) {
  TComboBoxX::PaintDropDownFrame(canvas);
  const QWidget* form = DropDownForm();
  DrawRaisedEdge(canvas, TRect{0, 0, form->width(), form->height()});
  const QRect list = ListView()->geometry();
  const int32_t x = form->width() - FFrameWidth - 1;
  canvas.SetPenColor(PlainColor(clBtnFace));
  canvas.MoveTo(x, list.y() + list.height());
  canvas.LineTo(x, form->height() - FFrameWidth);
}

void TFlatComboBoxX::DropDown() {
  PaintButton();
  TComboBoxX::DropDown();
}

void TFlatComboBoxX::CloseUp() {
  TComboBoxX::CloseUp();
  // Only after the base has closed up, since PaintFlatButton chooses its look by DroppedDown().
  PaintButton();
}

void TFlatComboBoxX::NcPaint() {
  TComboBoxX::NcPaint();
  PaintFlatFrame(Canvas());
}

void TFlatComboBoxX::ClientPaint() {
  TComboBoxX::ClientPaint();
  PaintFlatFrame(Canvas());
}

// --- States ------------------------------------------------------------------------------

void TFlatComboBoxX::FocusChanged(bool in) {
  TComboBoxX::FocusChanged(in);
  FFocused = in;
  update();
}

void TFlatComboBoxX::changeEvent(QEvent* event) {
  TComboBoxX::changeEvent(event);
  if (event->type() == QEvent::EnabledChange) SetRealColor(isEnabled() ? FFlatColor : clBtnFace);
}

void TFlatComboBoxX::enterEvent(QEnterEvent* event) {
  TComboBoxX::enterEvent(event);
  FHot = true;
  // With the focus the frame is lit already, so the mouse changes nothing to paint.
  if (!FFocused) update();
}

void TFlatComboBoxX::leaveEvent(QEvent* event) {
  TComboBoxX::leaveEvent(event);
  FHot = false;
  if (!FFocused) update();
}
