#pragma once
// The windows of OBJECT elements: a small paint box per page object (navigator, hit
// count, page-break label) and the SVG object, made for the renderer through
// IObjectWindows and placed on the control the content is laid out on.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/paintercanvas_qt.h"
#include "renderer/pageobjects.h"

class TQLBrowser;

// The paint box of a page object: paints it and hands it its clicks.
class TPageObjectBox : public QWidget {
 public:
  TPageObjectBox(QWidget* parent, TPageObject& object);
  TPageObject* Object;  // null once the object is gone
  TPainterCanvas Canvas;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// The browser's maker of object windows.
class TObjectWindows final : public IObjectWindows {
 public:
  explicit TObjectWindows(TQLBrowser& browser) : browser_(browser) {}
  std::unique_ptr<IObjectWindow> NewPageObjectWindow(const TLayoutOwner* owner, TPageObject& object) override;
  std::unique_ptr<ISvgObject> NewSvgObject(const TLayoutOwner* owner, const std::string& name,
                                           const HBArray& bytes) override;
  void AddPageBreakLabel(TPageObject& label) override;
  std::unique_ptr<IMediaPlayer> NewMediaPlayer(const TLayoutOwner* owner, const std::string& name,
                                               const HBArray& bytes, uint32_t color) override;

 private:
  TQLBrowser& browser_;
};

// The text of a page-break label, when the widget is one; false otherwise.
bool SetPageBreakLabelText(QWidget* label, const std::string& text);
