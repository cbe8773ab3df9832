// The print panes of the build walk: the select group, the preview pane and its buttons and
// label, the printer, copies and range panels, and the check box that deletes the print marks.
#include <QAbstractButton>
#include <QLabel>
#include <algorithm>

#include "core/routines.h"
#include "document/vocabulary_layout.h"
#include "platform/text_qt.h"
#include "ui/layout/buildwalk.h"
#include "ui/layout/layoutloader.h"
#include "ui/layout/layoutprint.h"

// Creates the pane for one node, applies the settings its code calls for and advances the row.
// Each cast guards its settings: a control of another type skips them but is still placed in the
// flow.
void TLayoutBuilder::HandlePrintPane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  auto attr = [&](uint16_t a) { return Attr(node, a); };
  SetLayoutColor(control, HtmlColorToColor(attr(QLLA_BGCOLOR), WindowColor()));
  switch (node.Code) {
    case QLL_PRINTSELECTGROUP:
      if (auto* group = dynamic_cast<ILayoutPrintSelectGroup*>(control))
        group->SetChoiceTexts(load_.ExpandLayoutText(attr(QLLA_ITEMS)), attr(QLLA_VALUES));
      break;
    // Only the exact text "exttools" hides the tools; an empty TYPE shows them.
    case QLL_PRINTPREVIEW:
      // The scroll-bar pictures are accepted and not used.
      if (auto* preview = dynamic_cast<ILayoutPrintPreview*>(control))
        preview->SetToolsVisible(attr(QLLA_TYPE) != "exttools");
      break;
    case QLL_PRINTPREVIEWBUTTONS:
      if (auto* bar = dynamic_cast<ILayoutPrintPreviewButtons*>(control)) {
        // The place in this array is the button index handed to SetButtonImage, from 0 for
        // QLLA_FIRST to 5 for QLLA_LAST, so reordering it would put pictures on the wrong buttons.
        static constexpr uint16_t kPictures[] = {QLLA_FIRST, QLLA_PREV, QLLA_PPREV, QLLA_NNEXT, QLLA_NEXT, QLLA_LAST};
        for (int i = 0; i < 6; ++i)
          if (const std::string file = attr(kPictures[i]); !file.empty())
            bar->SetButtonImage(i, load_.LoadLayoutImage(file));
        // An empty count leaves the bar's own setting alone.
        if (const std::string count = attr(QLLA_IMGCNT); !count.empty()) bar->SetButtonImageCount(ParseInt(count));
      }
      break;
    case QLL_PRINTPREVIEWLABEL:
      if (auto* label = qobject_cast<QLabel*>(control)) {
        ApplyFontTo(label, node);
        SetFormatCaption(label, attr(QLLA_CAPTION));
      }
      break;
    case QLL_PRINTDELETEMARKS:
      if (auto* box = qobject_cast<QAbstractButton*>(control)) {
        ApplyFontTo(box, node);
        box->setText(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_CAPTION))));
        // Any value other than "yes" unchecks the box.
        box->setChecked(attr(QLLA_CHECKED) == "yes");
      }
      break;
    default: ApplyFontTo(control, node); break;
  }
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
  // The width is read after the common attributes are applied. From x = 100 a control 80 wide
  // moves the flow to 180; the row height only grows, so heights of 30 and then 24 leave 30.
  flow.x += control->width();
  flow.rowHeight = std::max(flow.rowHeight, control->height());
}
