#pragma once
// TQuilSVG: an SVG picture of the book drawn in process (QtSvg) in a window of its own.
// Each object keeps its own document, element commands and saved style. Elements named in
// the OBJECT's "OnClick(id1,id2)=command" parameters get a red stroke while the pointer is
// over them and run the command when clicked.

#include <QDomDocument>
#include <QPointer>
#include <QSvgRenderer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

class TQLBrowser;

// A root "width" or "height" value in pixels at the given pixels per inch: "cm" and "pt"
// (any case) with "." as the decimal separator, else an integer. Throws
// std::invalid_argument for anything else.
int32_t SvgLengthToPixels(const std::string& value, int32_t pixelsPerInch);
// The style the pointer gives an element: its declarations with "stroke" set to "red".
std::string SvgHoverStyle(const std::string& style);

class TQuilSVG : public QWidget {
 public:
  // Opens the picture's bytes; Opened() tells whether they could be shown. name is the
  // file's name in the book.
  TQuilSVG(QWidget* owner, const std::string& name, const QByteArray& bytes);
  static constexpr int32_t PixelsPerInch = 96;  // screen units are pixels at 96 dpi

  bool Opened() const { return FOpened; }
  // The TQLBrowser that runs element commands.
  void SetBrowser(QWidget* browser) { FBrowser = browser; }
  void SetActions(const std::vector<std::string>& lines);
  // Zoom and shift: the picture is drawn scaled and, once a shift is set, centred in the
  // window and moved by the shift.
  void SetScale(float scale);
  void SetTranslateX(int32_t x);
  void SetTranslateY(int32_t y);
  float GetScale() const { return FScale; }
  // The picture's pixel size from its root element.
  QSize PictureSize() const { return FSize; }
  // The id of the clickable element at a point of the window; empty for none.
  std::string ElementAt(QPoint point) const;
  // What the pointer does over an element, and a click on it (public for the tests).
  void Over(const std::string& id);
  void Out();
  void Click(const std::string& id);

  std::string FFile;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QDomElement Element(const std::string& id) const;
  void Reload();
  // Where the picture's user units land in the window: fitted, then scaled and shifted.
  QTransform ViewTransform() const;
  // The shift the root gets for the stored scale and translation.
  void UpdateCurrentTranslate();

  float FScale = 1.0f;
  int32_t FTranslateX = 0;
  int32_t FTranslateY = 0;
  // The root's current scale and translation (a zoom and pan of the whole picture).
  float FCurrentScale = 1.0f;
  QPointF FCurrentTranslate;
  QSize FSize;
  bool FOpened = false;
  QDomDocument FDocument;
  QSvgRenderer FRenderer;
  std::map<std::string, std::string> FActions;  // element id -> command
  std::string FSavedStyle;
  std::string FHovered;
  QPointer<QWidget> FBrowser;  // the TQLBrowser that runs element commands
};
