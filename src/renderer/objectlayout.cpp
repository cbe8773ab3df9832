// The OBJECT element: page objects of the browser, SVG pictures and plug-in pictures,
// created in the init pass, sized and placed in the flow like a word, shown and painted.

#include <algorithm>

#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "renderer/externobjects.h"
#include "renderer/keywords.h"
#include "renderer/layoutnumbers.h"
#include "renderer/pageobjects.h"

namespace {

// NAME=VALUE of every PARAM below the node, in document order, both parts not empty.
void CollectParameters(const tQLXDomNode& node, std::vector<std::string>& lines) {
  for (const auto& child : node.Children) {
    if (child->Kind == nkElement && child->Code == QLX_PARAM) {
      const std::string name = GetAttr(child->Attrs, QLXA_NAME);
      const std::string value = GetAttr(child->Attrs, QLXA_VALUE);
      if (!name.empty() && !value.empty()) lines.push_back(name + "=" + value);
    }
    CollectParameters(*child, lines);
  }
}

// A size attribute: pixels, or a percent with its "%" removed.
void ReadExtent(const std::string& value, int32_t& pixels, int32_t& percent) {
  if (value.find('%') != std::string::npos) {
    std::string number = value;
    plat::ReplaceAll(number, "%", "");
    percent = ParseExtent(number);
  } else {
    pixels = ParseExtent(value);
  }
}

bool IsPageObject(const std::string& kind) {
  return kind == "sitelistjump" || kind == "sitelistcount" || kind == "pagebrknumber";
}

// The IMAGE node an OBJECT shows its picture through, laid out and drawn as any picture;
// without a picture it lays out and draws nothing.
std::unique_ptr<tQLXDomNode> ObjectPictureNode(tQLXDomNode& object, std::unique_ptr<TQLBitmap> bitmap) {
  auto image = std::make_unique<tQLXDomNode>(&object);
  image->Kind = nkElement;
  image->Code = QLX_IMAGE;
  auto picture = std::make_unique<TQLXImageData>();
  picture->Source = "object";
  picture->FixedX = picture->FixedY = -1;
  picture->Bitmap = std::move(bitmap);
  picture->Letter = false;
  picture->Alignment = 6;  // middle
  if (picture->Bitmap) {
    picture->Width = picture->InitWidth = picture->Bitmap->Width();
    picture->Height = picture->InitHeight = picture->Bitmap->Height();
  }
  image->Data = std::move(picture);
  return image;
}

}  // namespace

bool TQLBrowserLayout::ObjectShown(const tPATTRsize& state) const {
  return !state.Printing && !Host.TestCondition("print") && !Host.TestCondition("copy");
}

void TQLBrowserLayout::InitObject(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                  const tPATTRsize& state) {
  FreeNodeData(node);
  auto data = std::make_unique<TQLXObjectData>();
  TQLXObjectData& d = *data;
  const TQLAttrs& a = node.Attrs;
  d.FixedX = HasAttr(a, QLXA_LEFT) ? ParseExtent(GetAttr(a, QLXA_LEFT)) : -1;
  d.FixedY = HasAttr(a, QLXA_TOP) ? ParseExtent(GetAttr(a, QLXA_TOP)) : -1;
  if (const std::string width = GetAttr(a, QLXA_WIDTH); !width.empty()) {
    d.WidthGiven = true;
    ReadExtent(width, d.Width, d.WidthPercent);
  }
  ReadExtent(GetAttr(a, QLXA_HEIGHT), d.Height, d.HeightPercent);
  d.Type = GetAttr(a, QLXA_TYPE);
  d.Source = plat::LowerCase(GetAttr(a, QLXA_SRC));
  d.Name = GetAttr(a, QLXA_NAME);
  d.TabIndex = ParseExtent(GetAttr(a, QLXA_TABINDEX));
  d.Value = GetAttr(a, QLXA_VALUE);
  CollectParameters(node, d.Parameters);
  const std::string type = plat::LowerCase(d.Type);
  IObjectWindows* windows = Host.ObjectWindows();

  if (type == "browser" && ObjectShown(state)) {
    d.Kind = plat::LowerCase(d.Value);
    if (IsPageObject(d.Kind) && windows) {
      std::unique_ptr<TPageObject> object;
      if (d.Kind == "sitelistjump") {
        auto jump = std::make_unique<TSiteListJump>(Host);
        const TBrowserFonts& fonts = Host.Fonts();
        jump->NormalFont = jump->ActiveFont = jump->VisitedFont = canvas.Font();
        jump->NormalFont.Color = fonts.Link.Color;
        jump->ActiveFont.Color = fonts.ActiveLink.Color;
        jump->VisitedFont.Color = fonts.VisitedLink.Color;
        jump->PageEvent = Host.HasResultPageEvent();
        object = std::move(jump);
      } else if (d.Kind == "sitelistcount") {
        object = std::make_unique<TSiteListCount>(Host);
      } else {
        auto label = std::make_unique<TPageBrkNumber>(Host);
        label->Context = &Context;
        object = std::move(label);
      }
      object->Window = windows->NewPageObjectWindow(owner, *object);
      if (object->Window) {
        object->Window->SetVisible(false);
        object->BrushColor = canvas.BrushColor();
        object->Font = canvas.Font();
        if (d.Width > 0 && (d.Kind != "pagebrknumber" || !d.WidthGiven)) object->SetSize(d.Width, object->Height());
        if (d.Kind == "pagebrknumber") windows->AddPageBreakLabel(*object);
        object->Prepare();
        // A page-break label keeps the width its WIDTH gives: its text may be shorter.
        if (d.Kind != "pagebrknumber" || !d.WidthGiven) d.Width = object->Width();
        d.Height = object->Height();
        d.Control = std::move(object);
      }
    } else if (d.Kind == "svg" && windows) {
      std::vector<uint8_t> bytes;
      std::unique_ptr<ISvgObject> svg;
      // Only pictures of the book: a name the book lacks is never read from elsewhere.
      if (Host.LoadBookFile(d.Source, bytes)) {
        try {
          svg = windows->NewSvgObject(owner, d.Source, bytes);
        } catch (const std::exception& error) { LogError("Exception in <object> svg:" + std::string(error.what())); }
      }
      if (svg) {
        svg->SetVisible(false);
        svg->SetActions(d.Parameters);
        d.ControlWidth = svg->Bounds().Width();
        d.ControlHeight = svg->Bounds().Height();
        d.Control = std::move(svg);
      } else {
        LogError("SVG object: cannot show \"" + d.Source + "\"");
        // The reader hears that the picture cannot be shown here; nothing is opened from
        // the name.
        Host.RaiseExternalFile("!" + d.Source);
      }
    } else if (!IsPageObject(d.Kind) && d.Kind != "svg") {
      LogDebug("OBJECT TYPE \"browser\": unknown VALUE \"" + d.Value + "\"");
    }
  } else if (type == "browser" && state.Printing && plat::LowerCase(d.Value) == "svg") {
    // Paper has no window for the graphic: it prints as a picture of its own size.
    std::vector<uint8_t> bytes;
    if (Host.LoadBookFile(d.Source, bytes)) d.Picture = RenderSvgPicture(bytes, 1);
    if (!d.Picture) LogError("SVG object: cannot print \"" + d.Source + "\"");
    d.ImageNode = ObjectPictureNode(node, std::move(d.Picture));
  } else if (type == "qlextern") {
    // Without plug-ins (or a picture from one) the IMAGE node stays without a picture,
    // which lays out and draws nothing.
    if (Context.ExternObjects)
      d.Picture = Context.ExternObjects->getExternObjectImage(canvas, d.Value, d.Source);
    else
      LogDebug("OBJECT TYPE \"qlextern\": image plug-in \"" + d.Value + "\" not loaded");
    d.ImageNode = ObjectPictureNode(node, std::move(d.Picture));
  }
  node.Data = std::move(data);
}


void TQLBrowserLayout::CalcObject(TQLXObjectData& d, TCanvas& canvas, tPATTRsize& S) {
  const int32_t restWidth = S.PaneWidth - S.Left - S.X;
  const int32_t restHeight = S.PaneHeight - S.Top - S.Y;
  int32_t width = d.Width;
  int32_t height = d.Height;
  IObjectWindow* window = nullptr;
  if (auto* jump = dynamic_cast<TSiteListJump*>(d.Control.get())) {
    jump->MaxWidth = S.RowWidth - S.X;
    const TBrowserFonts& fonts = Host.Fonts();
    jump->NormalFont.Color = fonts.Link.Color;
    jump->ActiveFont.Color = fonts.ActiveLink.Color;
    jump->VisitedFont.Color = fonts.VisitedLink.Color;
    jump->Measure();
    width = jump->Width();
    height = jump->Height();
    window = jump->Window.get();
  } else if (auto* count = dynamic_cast<TSiteListCount*>(d.Control.get())) {
    count->MaxWidth = S.AreaWidth - S.X;
    count->Font = canvas.Font();
    count->Measure();
    width = count->Width();
    height = count->Height();
    window = count->Window.get();
  } else if (auto* label = dynamic_cast<TPageBrkNumber*>(d.Control.get())) {
    label->MaxWidth = S.AreaWidth - S.X;
    label->Measure();
    if (!d.WidthGiven)
      width = label->Width();
    else if (d.WidthPercent > 0)
      width = Round(static_cast<double>(label->MaxWidth) * d.WidthPercent / 100.0);
    height = label->Height();
    window = label->Window.get();
  } else if (auto* svg = dynamic_cast<ISvgObject*>(d.Control.get())) {
    width = d.ControlWidth;
    height = d.ControlHeight;
    // A picture without a size keeps it: no aspect to scale by.
    if (d.HeightPercent > 0 && restHeight > 0 && d.ControlHeight > 0) {
      height = static_cast<int32_t>(static_cast<int64_t>(d.HeightPercent) * restHeight / 100);
      width = Round(static_cast<double>(height) * d.ControlWidth / d.ControlHeight);
    }
    if (d.WidthPercent > 0 && restWidth > 0 && d.ControlWidth > 0) {
      width = static_cast<int32_t>(static_cast<int64_t>(d.WidthPercent) * restWidth / 100);
      height = Round(static_cast<double>(width) * d.ControlHeight / d.ControlWidth);
    }
    window = svg;
  } else {
    return;
  }
  width = std::clamp(width, 0, MaxExtent);
  height = std::clamp(height, 0, MaxExtent);
  d.Width = width;
  d.Height = height;

  // Placement as a picture's: a new row when it does not fit and a row could hold it.
  EnsureRows(S);
  if (S.X + width > S.Left + S.RowWidth && width < S.RowWidth) {
    if (S.X - S.Left > S.RowRight) S.RowRight = S.X;
    S.MaxRight = std::max(S.MaxRight, S.RowRight);
    S.X = S.Left;
    S.Y = S.Top + SumStateRows(S, S.RowCount - 1);
    NextRow(S);
  }
  d.Left = S.X;
  d.Top = S.Y;
  // It cannot be broken: the content around it needs at least its width.
  S.RunWidth = std::max(S.RunWidth, width);
  S.MaxRight = std::max(S.MaxRight, d.Left + width);
  tDRow& row = CurrentRow(S);
  row.Height = std::max(row.Height, height);
  row.Width += width;
  S.X += width;
  window->SetBounds({d.Left, d.Top, d.Left + width, d.Top + height});
  window->SetVisible(true);
  // What a page object shows was measured just now; the draw pass, run by a paint, asks
  // for no repaint.
  if (!dynamic_cast<ISvgObject*>(d.Control.get())) window->Repaint();
}

// Run by a paint: an object window is a child of the pane and is painted with the part of
// the pane it covers, so a repaint asked for here would only paint the pane again, and so on
// without end.
void TQLBrowserLayout::DrawObject(TQLXObjectData& d, TCanvas& canvas, tPATTRsize& S) {
  if (auto* object = dynamic_cast<TPageObject*>(d.Control.get()); object && object->Window) {
    if (auto* label = dynamic_cast<TPageBrkNumber*>(object)) {
      // The label shows in the colours and font of the text around it.
      label->BrushColor = canvas.BrushColor();
      label->Font = canvas.Font();
    }
    if (dynamic_cast<TSiteListJump*>(object) == nullptr) {
      EnsureRows(S);
      // On the bottom of its row, where the pane shows that row now.
      TRect box = object->Window->Bounds();
      const int32_t top = S.Y + rowheight(S) - box.Height() - S.CanvasOffsetY;
      box = {box.Left, top, box.Right, top + box.Height()};
      object->Window->SetBounds(box);
    }
  } else if (!dynamic_cast<ISvgObject*>(d.Control.get())) {
    return;
  }
  // Text after the object on its row goes where the calc pass measured it.
  S.X += d.Width;
}

void TQLBrowserLayout::LayoutObject(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                    bool init, bool calc) {
  try {
    if (init) {
      InitObject(node, canvas, owner, state);
      return;
    }
    auto* data = NodeData<TQLXObjectData>(&node);
    if (!data) return;
    if (data->ImageNode) {
      auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
      if (!picture || !picture->Bitmap) return;
      if (calc)
        CalcPicture(*data->ImageNode, *picture, canvas, owner, state);
      else
        DrawPicture(*data->ImageNode, *picture, canvas, owner, state);
      return;
    }
    if (!ObjectShown(state)) return;
    if (calc)
      CalcObject(*data, canvas, state);
    else
      DrawObject(*data, canvas, state);
  } catch (const std::exception& error) {
    LogError("Exception in <object>:" + std::string(error.what()) + " tag:" + std::to_string(node.SeqNo));
  }
}
