// The print panes of the build walk: the select group, the preview pane and its buttons and
// label, the printer, copies and range panels, and the check box that deletes the print marks.
#include <QAbstractButton>
#include <QLabel>
#include <algorithm>

#include "core/routines.h"
#include "document/vocabulary_layout.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "layout/buildwalk.h"
#include "layout/layoutloader.h"
#include "layout/layoutprint.h"
#include "ui/panel.h"

namespace {

// Bevels from INBORDER and OUTBORDER; an opaque panel paints its whole face itself, a
// transparent one lets its parent show through.
void ApplyPrintPanelLook(QWidget* control, const std::string& inner, const std::string& outer, bool transparent) {
  // A control that is no TQLPanel is left as it was created, so callers need not check the type
  // first.
  auto* panel = dynamic_cast<TQLPanel*>(control);
  if (!panel) return;
  panel->SetBevelInner(ParseLayoutBevel(inner));
  panel->SetBevelOuter(ParseLayoutBevel(outer));
  panel->FTransparent = transparent;
  panel->setAutoFillBackground(!transparent);
  // This must stay the opposite of FTransparent. Qt skips clearing the area under an opaque-paint
  // widget, so a transparent panel with the attribute on would show stale pixels where it paints
  // nothing.
  panel->setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
}

void ClearPanelCaption(QWidget* control) {
  if (auto* panel = dynamic_cast<TPanel*>(control)) panel->SetCaption({});
}

}  // namespace

// StandardCreate makes the control, and the switch then sets it up by the node's code. The flow
// moves on in one of two ways, by advance() or by rightEdge(); the preview pane leaves it
// untouched. Each branch picks from the helpers below and orders them itself.
void TLayoutBuilder::HandlePrintPane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  auto attr = [&](uint16_t a) { return Attr(node, a); };
  const bool transparent = attr(QLLA_TRANSPARENT) == "yes";
  auto common = [&] { ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y); };
  auto look = [&] { ApplyPrintPanelLook(control, attr(QLLA_INBORDER), attr(QLLA_OUTBORDER), transparent); };
  // The step is the control's width, wherever the control really stands. With flow.x at 10 and a
  // control 50 wide placed at x 200, flow.x becomes 60, while rightEdge() would make it 250. Both
  // read the size at the call, so they come last in a branch.
  auto advance = [&] {
    flow.x += control->width();
    flow.rowHeight = std::max(flow.rowHeight, control->height());
  };
  auto rightEdge = [&] {
    flow.x = control->x() + control->width();
    flow.rowHeight = std::max(flow.rowHeight, control->height());
  };
  // Right and centre are told apart and every other value falls to the left; the text is held to
  // the top in all three cases.
  auto alignment = [&]() -> Qt::Alignment {
    switch (ParseLayoutAlignment(attr(QLLA_ALIGNMENT))) {
      case TAlignment::taRightJustify: return Qt::AlignRight | Qt::AlignTop;
      case TAlignment::taCenter: return Qt::AlignHCenter | Qt::AlignTop;
      default: return Qt::AlignLeft | Qt::AlignTop;
    }
  };
  // The check box and the label get no colour here. The second argument is white for the preview
  // pane and the window colour for the other kinds.
  if (node.Code != QLL_PRINTDELETEMARKS && node.Code != QLL_PRINTPREVIEWLABEL)
    SetLayoutColor(control,
                   HtmlColorToColor(attr(QLLA_BGCOLOR), node.Code == QLL_PRINTPREVIEW ? clWhite : WindowColor()));
  switch (node.Code) {
    // The bevels need a TPanel and the scroll bars and tools an ILayoutPrintPreview, so each cast
    // is tested on its own. look() is not used, which leaves the transparent attribute without
    // effect on this pane.
    case QLL_PRINTPREVIEW: {
      if (auto* panel = dynamic_cast<TPanel*>(control)) {
        panel->SetBevelInner(ParseLayoutBevel(attr(QLLA_INBORDER)));
        panel->SetBevelOuter(ParseLayoutBevel(attr(QLLA_OUTBORDER)));
      }
      common();
      // The scroll-bar pictures are read and not used.
      for (uint16_t a : {QLLA_VSBTOP, QLLA_VSBBOTTOM, QLLA_VSBBACK, QLLA_VSBTRACK, QLLA_HSBTOP, QLLA_HSBBOTTOM,
                         QLLA_HSBBACK, QLLA_HSBTRACK})
        if (const std::string file = attr(a); !file.empty()) load_.LoadLayoutImage(file);
      auto* preview = dynamic_cast<ILayoutPrintPreview*>(control);
      // Just the exact text "no" turns a bar off; any other value, an empty one included, leaves
      // it on.
      if (preview) preview->SetScrollBars(attr(QLLA_VSCROLL) != "no", attr(QLLA_HSCROLL) != "no");
      ClearPanelCaption(control);
      if (preview) preview->SetToolsVisible(attr(QLLA_TYPE) != "exttools");
      return;  // no flow rule
    }
    case QLL_PRINTPREVIEWBUTTONS:
      if (auto* bar = dynamic_cast<ILayoutPrintPreviewButtons*>(control)) {
        // The position in this array is the button index handed to the bar: QLLA_FIRST sets button
        // 0 and QLLA_NNEXT button 3. Reordering it would put pictures on the wrong buttons, and
        // the loop's 6 must match its length.
        static constexpr uint16_t kPictures[] = {QLLA_FIRST, QLLA_PREV, QLLA_PPREV, QLLA_NNEXT, QLLA_NEXT, QLLA_LAST};
        for (int i = 0; i < 6; ++i)
          if (const std::string file = attr(kPictures[i]); !file.empty())
            bar->SetButtonImage(i, load_.LoadLayoutImage(file));
        if (const std::string count = attr(QLLA_IMGCNT); !count.empty()) bar->SetButtonImageCount(ParseInt(count));
      }
      common();
      ClearPanelCaption(control);
      advance();
      return;
    case QLL_PRINTPREVIEWLABEL:
      if (auto* label = qobject_cast<QLabel*>(control)) {
        label->setAlignment(alignment());
        common();
        ApplyFontTo(label, node);
        label->setAutoFillBackground(!transparent);
        SetFormatCaption(label, attr(QLLA_CAPTION));
      }
      rightEdge();
      return;
    case QLL_PRINTSELECTGROUP:
      if (auto* group = dynamic_cast<ILayoutPrintSelectGroup*>(control)) {
        // One caption per non-empty line, each a language text when it names one.
        std::string captions;
        // Both '^' and a line break separate the items. With texts that expand to themselves,
        // "All^^Page" is read as three lines, the empty one is dropped, and "All^Page" goes to the
        // group.
        std::string items = attr(QLLA_ITEMS);
        std::replace(items.begin(), items.end(), '^', '\n');
        size_t start = 0;
        while (start <= items.size()) {
          // When no line break follows, find gives npos and min cuts it to the text's end, so the
          // last line is taken too. For "A^B" the pairs of start and end are 0, 1 and 2, 3; start
          // then becomes 4, past the size of 3, and the loop ends.
          const size_t end = std::min(items.find('\n', start), items.size());
          if (const std::string line = items.substr(start, end - start); !line.empty()) {
            if (!captions.empty()) captions += '^';
            captions += load_.ExpandLayoutText(line);
          }
          start = end + 1;
        }
        // The values go on as the layout writes them, neither split nor expanded here.
        group->SetChoiceTexts(captions, attr(QLLA_VALUES));
        group->SetShowCounts(attr(QLLA_SHOWSUM) != "no");
      }
      look();
      common();
      ApplyFontTo(control, node);
      ClearPanelCaption(control);
      advance();
      return;
    case QLL_PRINTDELETEMARKS:
      if (auto* box = qobject_cast<QAbstractButton*>(control)) {
        // The box stands on the side away from the text, as with every check box.
        box->setLayoutDirection(ParseLayoutAlignment(attr(QLLA_ALIGNMENT)) == TAlignment::taLeftJustify
                                    ? Qt::RightToLeft
                                    : Qt::LeftToRight);
        box->setText(plat::ToQString(load_.ExpandLayoutText(attr(QLLA_CAPTION))));
        const std::string hint = load_.ExpandLayoutText(attr(QLLA_TOOLTIP));
        box->setToolTip(plat::PlainToolTip(plat::ToQString(hint)));
        // The box starts checked; no attribute is read for its state.
        box->setChecked(true);
        common();
        ApplyFontTo(box, node);
      }
      rightEdge();
      return;
    // These three panels need no interface of their own here: bevels, common attributes, font and
    // an empty caption are all they get.
    default:  // PRINTRANGE, PRINTERSELECT, PRINTCOPIES
      look();
      common();
      ApplyFontTo(control, node);
      ClearPanelCaption(control);
      advance();
      return;
  }
}
