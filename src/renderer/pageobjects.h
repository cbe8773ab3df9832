#pragma once
// The page objects an OBJECT element can place in a document: the result-page navigator,
// the hit count and the page-break label. Their measuring, painting and clicks are here,
// on the canvas of a small window the browser makes for each (IObjectWindows), so they
// run the same on screen and on the fixed-metrics canvas of the tests.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/routines.h"
#include "platform/canvas.h"
#include "renderer/layoutdata.h"

class TBrowserHost;
struct TLayoutContext;
class TPageObject;

// The small window an OBJECT's control shows in: a child of the control the content is
// laid out on, placed in that control's content pixels.
class IObjectWindow : public TEmbeddedControl {
 public:
  // Measures at any time; paints only while the window paints itself.
  virtual TCanvas& Canvas() = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual bool Visible() const = 0;
  virtual void SetBounds(const TRect& box) = 0;
  virtual TRect Bounds() const = 0;
  // Asks for the window to paint itself again.
  virtual void Repaint() = 0;
  virtual void SetHandCursor() = 0;
};

// An SVG picture of the book in a window of its own (TQuilSVG on the window side).
class ISvgObject : public IObjectWindow {
 public:
  // The parameter lines of the OBJECT: "OnClick(id1,id2)=command" lines make elements
  // clickable.
  virtual void SetActions(const std::vector<std::string>& lines) = 0;
};

// A video of an IMAGE in a window of its own, placed and shown like a picture of its size.
class IMediaPlayer : public IObjectWindow {
 public:
  // The video's own size; empty until the player knows it.
  virtual TRect DisplayRect() const = 0;
  // Starts playing (nothing while it plays).
  virtual void Play() = 0;
};

// Where the OBJECT builder gets windows from; the browser implements it.
class IObjectWindows {
 public:
  virtual ~IObjectWindows() = default;
  // A window that paints the object and hands it its mouse clicks.
  virtual std::unique_ptr<IObjectWindow> NewPageObjectWindow(const TLayoutOwner* owner, TPageObject& object) = 0;
  // An SVG object showing the picture's bytes, hidden, sized to the picture; null when
  // the bytes are no SVG picture that can be shown.
  virtual std::unique_ptr<ISvgObject> NewSvgObject(const TLayoutOwner* owner, const std::string& name,
                                                   const HBArray& bytes) = 0;
  // A page-break label joins the browser's list, which sets their texts while scrolling.
  virtual void AddPageBreakLabel(TPageObject& label) = 0;
  // A hidden player of a video's bytes (name: the lower-cased source, for its type) on a
  // panel of the colour; null when the bytes cannot be played here.
  virtual std::unique_ptr<IMediaPlayer> NewMediaPlayer(const TLayoutOwner* /*owner*/,
                                                             const std::string& /*name*/, const HBArray& /*bytes*/,
                                                             uint32_t /*color*/) {
    return nullptr;
  }
};

// The control of an OBJECT element: it owns its window.
class TPageObject : public TEmbeddedControl {
 public:
  explicit TPageObject(TBrowserHost& browser) : Browser(browser) {}
  // Sizes the window (the layout then takes its size).
  virtual void Measure() = 0;
  virtual void Paint(TCanvas& canvas) = 0;
  virtual void MouseUp(int32_t /*x*/, int32_t /*y*/) {}
  // Hand-point cursor, prepared flag, measure.
  void Prepare();
  TCanvas& Canvas() { return Window->Canvas(); }
  int32_t Width() const { return Window ? Window->Bounds().Width() : 0; }
  int32_t Height() const { return Window ? Window->Bounds().Height() : 0; }
  void SetSize(int32_t width, int32_t height);

  TBrowserHost& Browser;
  std::unique_ptr<IObjectWindow> Window;
  bool Prepared = false;
  int32_t MaxWidth = 0;
  TCanvasFont Font;  // the canvas font at creation, with its colour
  uint32_t BrushColor = 0xFFFFFF;
};

// A navigator over the pages of a long result list: " 1 ", " 2 ", ... with " <<< " and
// " >>> " for the windows of pages before and after.
class TSiteListJump : public TPageObject {
 public:
  struct TEntry {
    int32_t X = 0;
    int32_t Height = 0;
    bool Current = false;
  };
  explicit TSiteListJump(TBrowserHost& browser);
  void Measure() override;
  void Paint(TCanvas& canvas) override;
  void MouseUp(int32_t x, int32_t y) override;

  bool FirstMeasure = true;
  int32_t FirstShown = 0;
  int32_t ShownCount = 0;
  bool PageEvent = false;  // the browser has a result-page event; without it clicks do nothing
  int32_t PageSize = 0;
  std::vector<TEntry> Entries;
  std::vector<bool> Visited;
  bool More = false;
  int32_t MoreX = 0;
  TCanvasFont NormalFont;
  TCanvasFont ActiveFont;
  TCanvasFont VisitedFont;

 private:
  // One round of step 3 and the size of step 4; true when more is set and there are entries.
  bool MeasureRound(TCanvas& canvas, int32_t w2, bool& currentSeen);
  void DrawEntry(TCanvas& canvas, size_t index, const TCanvasFont& font, bool underline);
};

// The number of results of the list shown.
class TSiteListCount : public TPageObject {
 public:
  using TPageObject::TPageObject;
  void Measure() override;
  void Paint(TCanvas& canvas) override;
  int32_t Count = 0;
};

// The page of the printed edition at the reading position; the browser sets its text.
class TPageBrkNumber : public TPageObject {
 public:
  using TPageObject::TPageObject;
  void Measure() override;
  void Paint(TCanvas& canvas) override;
  void SetText(const std::string& text);
  std::string Text;
  const TLayoutContext* Context = nullptr;  // glyphs of entities the text keeps
};

// The page-break label's text as it fits a control of that width: the decoded text,
// shortened from the end (a trailing character entity as a whole) until it plus "..."
// fits, trimmed, "..." appended. widthOf measures with the attributed-text routine.
std::string FitPageBreakText(const std::string& text, int32_t width,
                             const std::function<int32_t(const std::string&)>& widthOf);
