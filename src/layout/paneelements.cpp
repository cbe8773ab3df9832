// The element handlers of the build walk for the panes: browsers, the split view, the note
// pane, the paging bars, and the navigation panes with their edits, labels and selectors.

#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "core/routines.h"
#include "document/vocabulary_layout.h"
#include "platform/text_qt.h"
#include "ui/combobox.h"
#include "layout/buildwalk.h"
#include "layout/controlfactory.h"
#include "layout/layoutbrowser.h"
#include "layout/layoutloader.h"
#include "layout/layoutpanes.h"
#include "ui/mainviewbuttons.h"
#include "ui/panel.h"
#include "ui/treeview.h"

namespace {

// Turns the pane nodes of a layout into configured controls. HandlePane picks a handler by node
// code; the handler creates the control, puts it into the node state, reads the attributes and,
// for bars and companions, moves the flow position on for the next control. Browsers, bars and
// trees collect their attributes in a settings structure that is handed over in one call.
// HandleIndexSelect differs by configuring a tree that the host already has. The order of this
// array is shared: the picture arrays in the settings and the setter table in HandleIndexSelect
// use the same indexes.
constexpr uint16_t kScrollPictureAttrs[8] = {QLLA_VSBTOP, QLLA_VSBBOTTOM, QLLA_VSBBACK, QLLA_VSBTRACK,
                                             QLLA_HSBTOP, QLLA_HSBBOTTOM, QLLA_HSBBACK, QLLA_HSBTRACK};

// Acts on TPanel descendants only; another kind of control is left as it is, so handlers can call
// it without checking the type.
void SetBevels(QWidget* control, const std::string& inner, const std::string& outer) {
  if (auto* panel = dynamic_cast<TPanel*>(control)) {
    panel->SetBevelInner(ParseLayoutBevel(inner));
    panel->SetBevelOuter(ParseLayoutBevel(outer));
  }
}

// Handlers call this after ApplyCommonAttributes, so a caption the panel has gained by then is
// removed as well.
void ClearCaption(QWidget* control) {
  if (auto* panel = dynamic_cast<TPanel*>(control)) panel->SetCaption({});
}

}  // namespace

// False means that the code belongs to none of these handlers and that nothing was created or
// changed.
bool TLayoutBuilder::HandlePane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  switch (node.Code) {
    case QLL_BROWSER: HandleBrowser(node, container, flow, state); return true;
    case QLL_SPLITPANE: HandleSplitPane(node, container, flow, state); return true;
    case QLL_NOTE: HandleNote(node, container, flow, state); return true;
    case QLL_MAINVIEWBUTTONS:
    case QLL_TOCBUTTONS:
    case QLL_IDXBUTTONS:
    case QLL_IDXTOCBUTTONS:
    case QLL_PRIORTOCBUTTONS:
    case QLL_MARKTOCBUTTONS:
    case QLL_SEARCHTOCBUTTONS:
    case QLL_SEARCHPAGEBUTTONS: HandlePaneBar(node, container, flow, state); return true;
    case QLL_TOC:
    case QLL_IDX:
    case QLL_IDXTOC:
    case QLL_PRIORTOC:
    case QLL_MARKTOC:
    case QLL_SEARCHTOC: HandleTreePane(node, container, flow, state); return true;
    case QLL_IDXSEARCH:
    case QLL_IDXLABEL:
    case QLL_IDXTOCLABEL:
    case QLL_SEARCHTOCLABEL:
    case QLL_MARKTOCSELECT: HandlePaneCompanion(node, container, flow, state); return true;
    case QLL_PRINTSELECTGROUP:
    case QLL_PRINTDELETEMARKS:
    case QLL_PRINTERSELECT:
    case QLL_PRINTCOPIES:
    case QLL_PRINTRANGE:
    case QLL_PRINTPREVIEW:
    case QLL_PRINTPREVIEWBUTTONS:
    case QLL_PRINTPREVIEWLABEL: HandlePrintPane(node, container, flow, state); return true;
    default: return false;
  }
}

// Both conditions count: the caption must be a "#key" and its expanded text must hold a '%'. With
// "#hits" standing for "%d hits", the label stays empty and its tool tip keeps "hits", the key
// without "#". A literal "50%" has no key and is shown at once.
void TLayoutBuilder::SetFormatCaption(QLabel* label, const std::string& caption) {
  const std::string text = load_.ExpandLayoutText(caption);
  if (!caption.empty() && caption[0] == '#' && text.find('%') != std::string::npos) {
    // A format label: the main window fills it with counts later.
    label->setToolTip(plat::ToQString(caption.substr(1)));
    label->clear();
  } else {
    label->setText(plat::ToQString(text));
  }
}

void TLayoutBuilder::SetSearchPagesCaption(QLabel* label, const std::string& caption) {
  // A plain caption is shown as written, entities and a "#" included, and is the hint too.
  if (!caption.empty() && caption[0] == '#' && load_.ExpandLayoutText(caption).find('%') != std::string::npos) {
    label->setToolTip(plat::ToQString(caption.substr(1)));
    label->clear();
  } else {
    label->setToolTip(plat::ToQString(caption));
    label->setText(plat::ToQString(caption));
  }
}

// Fills everything but the font size, which HandleBrowser adds itself. The two mark colors must be
// read first, because the key and synonym colors fall back on them: a node that sets only
// MARKCOLOR passes that color on to KeyMarkColor and SynonymMarkColor too.
void TLayoutBuilder::ReadBrowserSettings(const tQLXDomNode& node, TLayoutBrowserSettings& s) {
  s.MarkColor = HtmlColorToColor(Attr(node, QLLA_MARKCOLOR), clRed);
  s.MarkBgColor = HtmlColorToColor(Attr(node, QLLA_MARKBGCOLOR), clYellow);
  s.KeyMarkColor = HtmlColorToColor(Attr(node, QLLA_KEYMARKCOLOR), s.MarkColor);
  s.KeyMarkBgColor = HtmlColorToColor(Attr(node, QLLA_KEYMARKBGCOLOR), s.MarkBgColor);
  s.SynonymMarkColor = HtmlColorToColor(Attr(node, QLLA_SYNONYMMARKCOLOR), s.MarkColor);
  s.SynonymMarkBgColor = HtmlColorToColor(Attr(node, QLLA_SYNONYMMARKBGCOLOR), s.MarkBgColor);
  s.SelectColor = HtmlColorToColor(Attr(node, QLLA_SELECTCOLOR), clWhite);
  s.SelectBgColor = HtmlColorToColor(Attr(node, QLLA_SELECTBGCOLOR), clBlue);
  for (size_t i = 0; i < std::size(kScrollPictureAttrs); ++i) {
    // The browser owns its scroll-bar pictures, so each is read afresh.
    const std::string file = Attr(node, kScrollPictureAttrs[i]);
    s.ScrollSkins[i] = file.empty() ? nullptr : load_.LoadUncachedImage(file);
  }
  // Options compared with "no" are on unless switched off; Docking, compared with "yes", is off
  // unless asked for.
  s.VScroll = Attr(node, QLLA_VSCROLL) != "no";
  s.HScroll = Attr(node, QLLA_HSCROLL) != "no";
  s.Docking = Attr(node, QLLA_DOCKING) == "yes";
  s.PosNote = Attr(node, QLLA_POSNOTE) != "no";
  s.PosBookmark = Attr(node, QLLA_POSBOOKMARK) != "no";
  s.DefaultUrl = Attr(node, QLLA_DEFAULT);
}

void TLayoutBuilder::HandleBrowser(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* browser = StandardCreate(node, container);
  // Stored before the remaining steps, so the created control stays in the state if one of them
  // throws.
  state.control = browser;
  SetLayoutBrowserFrameName(browser, Attr(node, QLLA_TARGET));
  SetLayoutColor(browser, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), clWhite));
  TLayoutBrowserSettings settings;
  ReadBrowserSettings(node, settings);
  SetBevels(browser, Attr(node, QLLA_INBORDER), Attr(node, QLLA_OUTBORDER));
  ApplyCommonAttributes(browser, node.Attrs, flow.x, flow.y);
  // Without the attribute the settings keep their own initial font size. The assignment has to
  // come before ApplyLayoutBrowserSettings, which hands the whole structure to the browser.
  if (const std::string size = Attr(node, QLLA_FONTSIZE); !size.empty()) settings.FontSize = ParseInt(size);
  ApplyLayoutBrowserSettings(browser, settings);
  ClearCaption(browser);
}

// Configures two levels: the split control itself, which takes the strips, the position and the
// common attributes, and then its first browser, which takes the browser settings. Bevels are set
// on both.
void TLayoutBuilder::HandleSplitPane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  auto* split = dynamic_cast<ILayoutSplitPane*>(control);
  if (split) {
    split->SetShowRowStrip(Attr(node, QLLA_VSPLIT) != "no");
    split->SetShowColumnStrip(Attr(node, QLLA_HSPLIT) != "no");
    split->SetFixTarget(Attr(node, QLLA_FIXTARGET) == "yes");
  }
  SetBevels(control, Attr(node, QLLA_INBORDER), Attr(node, QLLA_OUTBORDER));
  SetLayoutColor(control, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), clWhite));
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
  ClearCaption(control);
  // A control that is no split pane, or that has no browser yet, ends here with only the outer
  // level configured.
  QWidget* browser = split ? split->FirstBrowser() : nullptr;
  if (!browser) return;
  const std::string target = Attr(node, QLLA_TARGET);
  SetLayoutBrowserFrameName(browser, target);
  // An invalid or taken name fails the node here; the pane is registered all the same.
  SetComponentName(browser, target);
  TLayoutBrowserSettings settings;
  ReadBrowserSettings(node, settings);
  SetBevels(browser, Attr(node, QLLA_INBORDER), Attr(node, QLLA_OUTBORDER));
  ApplyLayoutBrowserSettings(browser, settings);
  ClearCaption(browser);
}

// The node's color goes both to the widget and, if the control implements ILayoutNote, to the note
// itself. Panel features and note features are tested separately, so a control may take either
// set, both or neither.
void TLayoutBuilder::HandleNote(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  const TColor color = HtmlColorToColor(Attr(node, QLLA_BGCOLOR), WindowColor());
  SetLayoutColor(control, color);
  auto* note = dynamic_cast<ILayoutNote*>(control);
  if (note) note->SetColor(color);
  SetBevels(control, Attr(node, QLLA_INBORDER), Attr(node, QLLA_OUTBORDER));
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
  ApplyFontTo(control, node);
  ClearCaption(control);
  if (auto* panel = dynamic_cast<TQLPanel*>(control)) {
    panel->FRegionFromChildren = Attr(node, QLLA_TRANSPARENT) == "yes";
    const std::string stretch = Attr(node, QLLA_STRETCH);
    // At most one of the three flags is set: "yes" gives FStretch, "tile" gives FTile and "no"
    // gives none. Any other value, a missing attribute included, gives FEdgeStretch.
    panel->FStretch = stretch == "yes";
    panel->FEdgeStretch = stretch != "no" && stretch != "yes" && stretch != "tile";
    panel->FTile = stretch == "tile";
    if (const std::string background = Attr(node, QLLA_BACKGROUND); !background.empty())
      panel->SetBackground(load_.LoadLayoutImage(background));
  }
  if (note) {
    note->SetReadOnly(Attr(node, QLLA_TYPE) == "readonly");
    note->SetShowEvent(Bind(control, Attr(node, QLLA_SHOW)));
  }
  // The node's children are to be placed inside the note, not beside it.
  state.childContainer = control;
}

// Serves all the paging bars. The settings are collected once and then reach the control by one of
// two ways, depending on whether it implements ILayoutPaneBar or is a TQLMainviewButtons.
void TLayoutBuilder::HandlePaneBar(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  TLayoutBarSettings settings;
  // Null stands for an attribute that is not given, so no image is loaded for it.
  auto glyph = [&](uint16_t a) -> const TQLBitmap* {
    const std::string file = Attr(node, a);
    return file.empty() ? nullptr : load_.LoadLayoutImage(file);
  };
  settings.FirstGlyph = glyph(QLLA_FIRST);
  settings.PrevGlyph = glyph(QLLA_PREV);
  settings.NextGlyph = glyph(QLLA_NEXT);
  settings.LastGlyph = glyph(QLLA_LAST);
  if (const std::string count = Attr(node, QLLA_IMGCNT); !count.empty()) settings.ImageCount = ParseInt(count);
  // For the other bars TargetName keeps its initial value. The wiring after the build reads the
  // target of search and marks bars to find the pane they belong to.
  if (node.Code == QLL_MAINVIEWBUTTONS || node.Code == QLL_MARKTOCBUTTONS || node.Code == QLL_SEARCHTOCBUTTONS)
    settings.TargetName = Attr(node, QLLA_TARGET);
  settings.TocAndPage =
      (node.Code == QLL_IDXTOCBUTTONS || node.Code == QLL_SEARCHTOCBUTTONS) && Attr(node, QLLA_TYPE) == "tocnpage";
  if (node.Code == QLL_SEARCHTOCBUTTONS) {
    // The hit buttons need both pictures; with only PPREV or only NNEXT given, HitButtons is
    // false.
    settings.HitButtons = !Attr(node, QLLA_PPREV).empty() && !Attr(node, QLLA_NNEXT).empty();
    settings.PrevHitGlyph = glyph(QLLA_PPREV);
    settings.NextHitGlyph = glyph(QLLA_NNEXT);
  }
  if (auto* bar = dynamic_cast<ILayoutPaneBar*>(control)) bar->ApplyLayoutSettings(settings);
  // This bar takes its values one by one. Null glyphs are skipped, and ImageCount may be
  // dereferenced only after the test, since it is filled just when IMGCNT is present.
  if (auto* bar = dynamic_cast<TQLMainviewButtons*>(control)) {
    for (auto [glyph, set] : {std::pair{settings.FirstGlyph, &TQLMainviewButtons::SetFirstGlyph},
                              std::pair{settings.PrevGlyph, &TQLMainviewButtons::SetPrevGlyph},
                              std::pair{settings.NextGlyph, &TQLMainviewButtons::SetNextGlyph},
                              std::pair{settings.LastGlyph, &TQLMainviewButtons::SetLastGlyph}})
      if (glyph) (bar->*set)(glyph);
    if (settings.ImageCount) bar->SetImageCount(*settings.ImageCount);
    bar->FTarget = settings.TargetName;
  }
  SetLayoutColor(control, HtmlColorToColor(Attr(node, QLLA_BGCOLOR), WindowColor()));
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
  if (node.Code == QLL_SEARCHPAGEBUTTONS) control->hide();  // shown while the page has hits
  ClearCaption(control);
  // The register and index hit bars set the flow to their real right edge, the others add their
  // width to it. With the flow at 10 and a bar of width 50 placed at 30, the first way gives 80
  // and the second 60.
  switch (node.Code) {
    case QLL_MAINVIEWBUTTONS:
      // A main view bar takes no width only if the layout asks for VISIBLE "no" and the control is
      // in fact hidden. A hidden search page bar, by contrast, still takes its width through the
      // default case.
      if (!(Attr(node, QLLA_VISIBLE) == "no" && control->isHidden())) flow.x += control->width();
      break;
    case QLL_IDXBUTTONS:
    case QLL_IDXTOCBUTTONS: flow.x = control->x() + control->width(); break;
    default: flow.x += control->width(); break;
  }
  flow.rowHeight = std::max(flow.rowHeight, control->height());
}

// One handler for six kinds of tree. Attributes common to all are read first, then the groups for
// particular codes; fields outside a kind's groups keep their initial values. The settings are
// applied last, after color, position, font and bevels.
void TLayoutBuilder::HandleTreePane(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  const uint16_t code = node.Code;
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  auto attr = [&](uint16_t a) { return Attr(node, a); };
  TLayoutTreeSettings s;
  for (size_t i = 0; i < std::size(kScrollPictureAttrs); ++i) {
    const std::string file = attr(kScrollPictureAttrs[i]);
    // These pictures come from LoadLayoutImage, not from the uncached loading that
    // ReadBrowserSettings uses.
    s.ScrollPictures[i] = file.empty() ? nullptr : load_.LoadLayoutImage(file);
  }
  s.ShowLines = attr(QLLA_LINES) != "no";
  s.LineColor = HtmlColorToColor(attr(QLLA_LINECOLOR), clGray);
  s.MarkColor = HtmlColorToColor(attr(QLLA_MARKCOLOR), clWhite);
  s.MarkBgColor = HtmlColorToColor(attr(QLLA_MARKBGCOLOR), clBlue);
  s.MarkUnderline = attr(QLLA_MARKUNDERLINE) == "yes";
  s.ShowRoot = attr(QLLA_SHOWROOT) != "no";
  if (code != QLL_IDX) {
    s.TooltipBorder = ParseInt(attr(QLLA_TOOLTIPBORDER));
    s.TooltipBgColor = HtmlColorToColor(attr(QLLA_TOOLTIPBGCOLOR), clNone);
    s.TooltipFgColor = HtmlColorToColor(attr(QLLA_TOOLTIPFGCOLOR), clNone);
  }
  // The history tree is the one kind whose TARGET is not read.
  if (code != QLL_PRIORTOC) s.TargetName = attr(QLLA_TARGET);
  if (code == QLL_TOC) {
    s.LevelOneName = attr(QLLA_DEFAULT);
    if (const std::string background = attr(QLLA_BACKGROUND); !background.empty())
      s.Background = load_.LoadLayoutImage(background);
  }
  if (code == QLL_IDX) {
    s.MultiTree = attr(QLLA_MULTITREE) == "yes";
    s.RootLabelBgColor = HtmlColorToColor(attr(QLLA_ROOTLABELBGCOLOR), clBlue);
    s.RootLabelColor = HtmlColorToColor(attr(QLLA_ROOTLABELCOLOR), clWhite);
    s.DirectSearch = attr(QLLA_DIRECTSEARCH) == "yes";
    s.ShowSearchChilds = attr(QLLA_SHOWSEARCHCHILDS) == "yes";
    s.VScroll = attr(QLLA_VSCROLL) != "no";
    s.HScroll = attr(QLLA_HSCROLL) != "no";
    s.RegisterFilter = attr(QLLA_ITEMS);
  }
  if (code == QLL_SEARCHTOC) {
    s.ListMode = attr(QLLA_TYPE) == "list";
    s.Stylesheet = attr(QLLA_STYLESHEET);
    s.MainViewColor = HtmlColorToColor(attr(QLLA_MAINVIEWCOLOR), clNone);
    s.ExpandLevel = ParseInt(attr(QLLA_LEVEL));
    // Bind needs the control, which is why the tree is created before its settings are collected.
    s.OnClick = Bind(control, attr(QLLA_CLICK));
  }
  if (code == QLL_MARKTOC) {
    s.Kind = attr(QLLA_TYPE);
    s.BasketName = attr(QLLA_BASKET);
    // A basket name overrides whatever TYPE says. WireMarks later asks for the kind "basket" to
    // decide which count labels the pane gets.
    if (!s.BasketName.empty()) s.Kind = "basket";
    s.Values = attr(QLLA_VALUES);
  }
  SetLayoutColor(control, HtmlColorToColor(attr(QLLA_BGCOLOR), WindowColor()));
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
  ApplyFontTo(control, node);
  SetBevels(control, attr(QLLA_INBORDER), attr(QLLA_OUTBORDER));
  if (auto* pane = dynamic_cast<ILayoutTreePane*>(control)) pane->ApplyLayoutSettings(s);
}

// The branch follows the class of the created widget, not the node code: edit, label, combo box,
// or anything else. Each of the first three positions its widget and then moves the flow past it.
void TLayoutBuilder::HandlePaneCompanion(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  QWidget* control = StandardCreate(node, container);
  state.control = control;
  auto attr = [&](uint16_t a) { return Attr(node, a); };
  // Uses the real position, so a widget placed away from the flow still pushes the next one beyond
  // its edge: at x 40 with width 60 the flow continues at 100.
  auto rightEdge = [&] {
    flow.x = control->x() + control->width();
    flow.rowHeight = std::max(flow.rowHeight, control->height());
  };
  if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    ApplyCommonAttributes(edit, node.Attrs, flow.x, flow.y);
    ApplyFontTo(edit, node);
    SetLayoutColor(edit, HtmlColorToColor(attr(QLLA_BGCOLOR), WindowColor()));
    if (attr(QLLA_FLAT) == "yes" || attr(QLLA_TRANSPARENT) == "yes") edit->setFrame(false);
    edit->clear();
    // The edit is put at the flow position after the common attributes, and rightEdge must follow
    // because it reads the final position.
    edit->move(flow.x, flow.y);
    rightEdge();
    return;
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    const TAlignment a = ParseLayoutAlignment(attr(QLLA_ALIGNMENT));
    label->setAlignment(a == TAlignment::taRightJustify ? Qt::AlignRight | Qt::AlignTop
                        : a == TAlignment::taCenter     ? Qt::AlignHCenter | Qt::AlignTop
                                                        : Qt::AlignLeft | Qt::AlignTop);
    ApplyCommonAttributes(label, node.Attrs, flow.x, flow.y);
    ApplyFontTo(label, node);
    // Can only switch the background off: TRANSPARENT "yes" clears it, and otherwise the label
    // keeps the state it has by now.
    label->setAutoFillBackground(attr(QLLA_TRANSPARENT) != "yes" && label->autoFillBackground());
    // The target goes into the layout hint, since the tool tip already carries the caption or its
    // key. WireSearchResults reads it back to match labels and panes.
    if (node.Code == QLL_SEARCHTOCLABEL) {
      SetSearchPagesCaption(label, attr(QLLA_CAPTION));
      // The pane the pages label belongs to.
      SetLayoutHint(label, attr(QLLA_TARGET));
    } else {
      SetFormatCaption(label, attr(QLLA_CAPTION));
    }
    rightEdge();
    return;
  }
  if (auto* combo = qobject_cast<QComboBox*>(control)) {
    SetLayoutColor(combo, HtmlColorToColor(attr(QLLA_BGCOLOR), WindowColor()));
    combo->setEditable(false);
    // The pane it serves is found by this name after the build.
    SetLayoutHint(combo, attr(QLLA_TARGET));
    ApplyCommonAttributes(combo, node.Attrs, flow.x, flow.y);
    ApplyFontTo(combo, node);
    combo->clearEditText();
    // Adds the width to the flow instead of taking the box's right edge as the edit and the labels
    // do.
    flow.x += combo->width();
    flow.rowHeight = std::max(flow.rowHeight, combo->height());
    return;
  }
  // Other widgets get the common attributes only; neither the flow nor the row height is moved on
  // here.
  ApplyCommonAttributes(control, node.Attrs, flow.x, flow.y);
}

// The tree is the host's own and is moved into the container, not created. Without one the node
// does nothing and state.control stays as it was.
void TLayoutBuilder::HandleIndexSelect(const tQLXDomNode& node, QWidget* container, TFlow& flow, TNodeState& state) {
  TQLTreeView* tree = host_.IndexSelectTreeView();
  if (!tree) return;
  state.control = tree;
  if (container && tree->parentWidget() != container) tree->setParent(container);
  // Needed after the move, because QWidget::setParent hides the widget.
  tree->setVisible(true);
  const TColor color = HtmlColorToColor(Attr(node, QLLA_BGCOLOR), WindowColor());
  SetLayoutColor(tree, color);
  tree->SetBackColor(color);
  ApplyCommonAttributes(tree, node.Attrs, flow.x, flow.y);
  ApplyFontTo(tree, node);
  using TSetter = void (TQLScrollPane::*)(const TQLBitmap*);
  // Must keep the order of kScrollPictureAttrs, since the loop below pairs both by index; a swap
  // would put a picture on the wrong part of a scroll bar. Unlike the glyphs of the main view bar,
  // a null picture is passed on as well.
  static constexpr TSetter kSetters[8] = {
      &TQLScrollPane::SetVSBTop, &TQLScrollPane::SetVSBBottom, &TQLScrollPane::SetVSBBack, &TQLScrollPane::SetVSBTrack,
      &TQLScrollPane::SetHSBTop, &TQLScrollPane::SetHSBBottom, &TQLScrollPane::SetHSBBack, &TQLScrollPane::SetHSBTrack};
  for (size_t i = 0; i < std::size(kSetters); ++i) {
    const std::string file = Attr(node, kScrollPictureAttrs[i]);
    (tree->*kSetters[i])(file.empty() ? nullptr : load_.LoadLayoutImage(file));
  }
  tree->FShowButtons = Attr(node, QLLA_LINES) != "no";
  tree->FSelTextColor = HtmlColorToColor(Attr(node, QLLA_MARKCOLOR), clWhite);
  tree->FSelBackColor = HtmlColorToColor(Attr(node, QLLA_MARKBGCOLOR), clBlue);
  tree->FSelUnderline = Attr(node, QLLA_MARKUNDERLINE) == "yes";
  // The fields above are assigned directly, so the update comes after the last of them.
  tree->UpdateView();
}
