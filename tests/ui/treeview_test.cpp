/*
 * Tests a tree and word-list view from its node model up to mouse, key and drag handling, with
 * layout and painting in between. TreeOnHost puts the view on a shown window and supplies its
 * surroundings through hooks: text measuring, options, pictures and the start of a drag. Since the
 * measuring canvas has fixed character sizes, expected columns and row tops are exact numbers.
 * Tests change nodes, call UpdateView where rows have to be laid out again, and then compare the
 * flat list, a log of canvas calls, real pixels or recorded events.
 */
#include "ui/treeview.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDragMoveEvent>
#include <QGuiApplication>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QApplication>
#include <QTest>
#include <QUrl>
#include <map>
#include <string>
#include <vector>

#include "support/fixedcanvas.h"
#include "widgetfixtures.h"

namespace {

// Whether the view's tooltip window is up.
bool HintShown(const TQLTreeView& view) {
  const TQLHintWindow* window = view.HintWindow();
  return window && window->FShown && window->isVisible();
}

// The text calls of a canvas log (the opaque text's background fills left out).
std::vector<std::string> Texts(const std::vector<std::string>& calls) {
  std::vector<std::string> out;
  for (const std::string& call : calls)
    if (call.rfind("text ", 0) == 0) out.push_back(call);
  return out;
}

bool AnyPixel(QWidget* control, QRect area, uint32_t rgb) {
  // Grabbing renders the widget to an image, so the check does not depend on what covers the
  // window on the screen. Both ends of the area are inclusive, as QRect's bottom and right are,
  // and the mask drops the alpha byte before comparing.
  const QImage image = control->grab().toImage();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFFu) == rgb) return true;
  return false;
}

std::string Names(const std::vector<TQLTreeNode*>& nodes) {
  std::string out;
  // The separator is added once out is not empty, so leading nodes without a caption leave no
  // trace; the sorting test relies on this for its unnamed root.
  for (const TQLTreeNode* node : nodes) out += (out.empty() ? "" : " ") + node->FCaption;
  return out;
}

// A view of 300 x 200 on a shown window, measuring with the fixed-metrics canvas (8 pt:
// characters 4 wide, 5 in bold, rows 13 high), options from a map, icons as solid squares.
struct TreeOnHost {
  explicit TreeOnHost(QSize size = QSize(300, 200)) {
    TTreeViewHost host;
    host.Measure = &measure;
    // Looked up at each call, so a test may set an option after the view exists; an unknown name
    // gives an empty string without adding an entry to the map.
    host.Option = [this](const std::string& name) { return options.count(name) ? options[name] : std::string(); };
    host.LoadPicture = [](const std::string& name) -> std::unique_ptr<TQLBitmap> {
      if (name == "strip.bmp") return uitest::Solid(30, 10, qRgb(0, 160, 0));
      if (name == "folder.bmp") return uitest::Solid(10, 10, qRgb(200, 160, 0));
      return nullptr;
    };
    host.ApplicationActive = [] { return true; };
    host.ExpandKeyEntities = [](const std::string& key) { return key; };
    host.StartDrag = [this](TQLTreeView* from, TQLTreeNode* node) {
      // The caption is noted before onDrag runs, because that hook may delete the node.
      dragsStarted.push_back(node->FCaption);
      if (onDrag) onDrag(from, node);
    };
    window.resize(size.width() + 40, size.height() + 40);
    view = new TQLTreeView(&window, false, host);
    view->setGeometry(0, 0, size.width(), size.height());
    window.show();
    // EXPECT rather than ASSERT: googletest's fatal macros return from the function in a way a
    // constructor does not allow.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  // Root, A (A1, A2), B, C: all expanded, rows 13 high from y 0.
  void Small() {
    // Row tops after the layout pass: Root 0, A 13, A1 26, A2 39, B 52, C 65, so the content ends
    // at 78. Captions start at 13 for the root, 26 for level 1 and 39 for level 2. The click
    // points in the tests follow from these numbers: (28, 58) is B's caption, (19, 19) A's box.
    root = view->AddChild(nullptr, false);
    root->FCaption = "Root";
    a = Add(root, "A");
    a1 = Add(a, "A1");
    a2 = Add(a, "A2");
    b = Add(root, "B");
    c = Add(root, "C");
    view->UpdateView();
  }
  TQLTreeNode* Add(TQLTreeNode* parent, const std::string& caption) {
    // With true the view puts the node at its place in the flat list; with false it is appended at
    // the end, which is right only when a tree is built depth first, each parent followed by its
    // whole subtree.
    TQLTreeNode* node = view->AddChild(parent, true);
    node->FCaption = caption;
    return node;
  }
  void Press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(view->PaintBox(), button, {}, at);
  }
  void Release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(view->PaintBox(), button, {}, at);
  }
  void Click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    Press(at, button);
    Release(at, button);
  }
  void DoubleClick(QPoint at) {
    // The sequence Qt sends for a double-click: press, release, double-click, release. The first
    // click therefore counts as a full click before the double-click arrives.
    Click(at);
    QTest::mouseDClick(view->PaintBox(), Qt::LeftButton, {}, at);
    Release(at);
  }
  void Move(QPoint at, Qt::MouseButtons buttons = Qt::NoButton) {
    // Built by hand and sent synchronously, so a test can state which buttons are held and check
    // the result on the next line. A move has no button of its own; the held ones are in buttons.
    QMouseEvent event(QEvent::MouseMove, QPointF(at), QPointF(view->PaintBox()->mapToGlobal(at)), Qt::NoButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view->PaintBox(), &event);
  }

  // measure, options and the drag members are declared before window and so destroyed after it.
  // The view, a child of window, goes first, and the pointer and captures in its host stay valid
  // to its end.
  quilltest::FixedCanvas measure;
  std::map<std::string, std::string> options;
  std::vector<std::string> dragsStarted;
  std::function<void(TQLTreeView*, TQLTreeNode*)> onDrag;
  QWidget window;
  TQLTreeView* view;
  TQLTreeNode *root = nullptr, *a = nullptr, *a1 = nullptr, *a2 = nullptr, *b = nullptr, *c = nullptr;
};

// --- Model -------------------------------------------------------------------------------

TEST(TreeViewModel, NewChildrenTakeTheirPlaceInTheFlatList) {
  struct Case {
    const char* name;
    std::function<void(TreeOnHost&)> build;
    const char* flat;
  };
  const Case cases[] = {
      {"added later under the first child", [](TreeOnHost& t) { t.Add(t.a, "A3"); }, "Root A A1 A2 A3 B C"},
      {"inserted after a child with a subtree",
       [](TreeOnHost& t) { t.view->InsertChild(t.root, t.a, true)->FCaption = "N"; }, "Root A A1 A2 N B C"},
      {"inserted first", [](TreeOnHost& t) { t.view->InsertChild(t.a, nullptr, true)->FCaption = "N"; },
       "Root A N A1 A2 B C"},
      {"added to the last leaf", [](TreeOnHost& t) { t.Add(t.c, "C1"); }, "Root A A1 A2 B C C1"},
      {"added to a middle leaf", [](TreeOnHost& t) { t.Add(t.b, "B1"); }, "Root A A1 A2 B B1 C"},
      {"depth-first build appends", [](TreeOnHost& t) { t.view->AddChild(t.a1, false)->FCaption = "X"; },
       "Root A A1 A2 B C X"},
  };
  for (const Case& test : cases) {
    TreeOnHost t;
    t.Small();
    test.build(t);
    EXPECT_EQ(Names(t.view->FFlatList), test.flat) << test.name;
  }
  TreeOnHost t;
  t.Small();
  TQLTreeNode* n = t.view->InsertChild(t.root, t.a, true);
  // Inserting after A means second among the root's children, although A's subtree stands between
  // the two in the flat list.
  EXPECT_EQ(t.root->FChildren[1], n);
  EXPECT_EQ(n->FLevel, 1);
  EXPECT_EQ(t.a1->FLevel, 2);
  EXPECT_TRUE(t.a->FHasChildren);
  EXPECT_FALSE(t.b->FHasChildren);
}

TEST(TreeViewModel, LoadOnExpandFreesChildrenOnCollapseAndAsksAgainOnExpand) {
  TreeOnHost t;
  t.view->FLoadOnExpand = true;
  int expands = 0;
  t.view->FOnExpand = [&](QObject* sender, TQLTreeNode* node) {
    EXPECT_EQ(sender, t.view);
    ++expands;
    t.Add(node, "loaded");
  };
  t.Small();
  // From this call on the children are gone, so t.a1 and t.a2 must not be used any more in this
  // test.
  t.a->Collapse();
  EXPECT_TRUE(t.a->FChildren.empty());
  EXPECT_FALSE(t.a->IsExpanded());
  EXPECT_TRUE(t.a->FHasChildren);  // keeps its box
  EXPECT_EQ(Names(t.view->FFlatList), "Root A B C");
  t.a->Expand();
  // Expanding an open node does nothing, so the owner is asked once and "loaded" is not added
  // twice.
  t.a->Expand();
  EXPECT_EQ(expands, 1);
  EXPECT_EQ(Names(t.view->FFlatList), "Root A loaded B C");
  EXPECT_TRUE(t.a->IsExpanded());
}

TEST(TreeViewModel, AFreedNodeLeavesNoPointerBehind) {
  using Field = TQLTreeNode* TQLTreeView::*;
  const std::pair<const char*, Field> fields[] = {
      {"selection", &TQLTreeView::FSelected}, {"show node", &TQLTreeView::FShowNode},
      {"top node", &TQLTreeView::FTopNode},   {"drop target", &TQLTreeView::FDropTarget},
      {"hint node", &TQLTreeView::FHintNode},
  };
  // Each field is set to A2, and the node is freed once by itself and once through its parent A,
  // since a pointer into a subtree must be cleared when an ancestor goes. That makes ten runs,
  // each on a new tree.
  for (const auto& [name, field] : fields) {
    for (bool viaAncestor : {false, true}) {
      TreeOnHost t;
      t.Small();
      t.view->*field = t.a2;
      // Deleting the node is enough: it leaves its parent's children, the flat list and the view's
      // fields, and takes its subtree with it.
      delete (viaAncestor ? t.a : t.a2);
      EXPECT_EQ(t.view->*field, nullptr) << name << (viaAncestor ? " (ancestor freed)" : "");
      EXPECT_EQ(Names(t.view->FFlatList), viaAncestor ? "Root B C" : "Root A A1 B C") << name;
      EXPECT_EQ(Names(t.root->FChildren), viaAncestor ? "B C" : "A B C") << name;
      // Painting and layout walk what is left, which would touch a freed node if some list still
      // held it.
      t.view->PaintBox()->repaint();
      t.view->UpdateView();
    }
  }
  // A new root frees the old tree with every reference into it.
  TreeOnHost t;
  t.Small();
  t.view->SetSelected(t.a1);
  TQLTreeNode* fresh = t.view->AddChild(nullptr, true);
  EXPECT_EQ(t.view->FRoot, fresh);
  EXPECT_EQ(t.view->FSelected, nullptr);
  EXPECT_EQ(t.view->FFlatList.size(), 1u);
  t.view->Clear(true);
  EXPECT_EQ(t.view->FRoot, nullptr);
  EXPECT_EQ(t.view->FContentHeight, 0);
  EXPECT_TRUE(t.view->FFlatList.empty());
}

TEST(TreeViewModel, SortingByTextKeyAndNumber) {
  struct Case {
    // Kind 0 compares as text, 2 as numbers; kind 1 differs from 0 in how it treats keys with
    // depth marks. As text "10" comes before "9", as a number after it, and "x", which is no
    // number, comes first. A key, where there is one, is compared in place of the caption. Letter
    // case does not count in kind 0: a, b, C.
    uint8_t kind;
    std::vector<std::pair<std::string, std::string>> nodes;  // caption, key
    const char* order;
  };
  const Case cases[] = {
      {2, {{"10", ""}, {"9", ""}, {"x", ""}}, "x 9 10"},
      {0, {{"9", ""}, {"10", ""}}, "10 9"},
      {0, {{"b", ""}, {"C", ""}, {"a", ""}}, "a b C"},
      {0, {{"first", "z"}, {"second", "a"}}, "second first"},
      // A depth mark in a key sends kind 0 to the captions, kind 1 keeps the keys.
      {0, {{"first", "z\xFE"}, {"second", "a"}}, "first second"},
      {1, {{"first", "z\xFE"}, {"second", "a"}}, "second first"},
      {2, {{"b", "2.5"}, {"a", "10"}, {"c", "-1"}}, "c b a"},
  };
  for (const Case& test : cases) {
    TreeOnHost t;
    t.root = t.view->AddChild(nullptr, false);
    t.root->FSortKind = test.kind;
    for (const auto& [caption, key] : test.nodes) t.Add(t.root, caption)->FSortKey = key;
    t.view->SortChildren(nullptr, false);
    EXPECT_EQ(Names(t.root->FChildren), test.order) << int(test.kind) << " " << test.order;
    // The root is in the flat list too, but its empty caption adds nothing to the joined names, so
    // both lists compare with the same text.
    EXPECT_EQ(Names(t.view->FFlatList), test.order) << "flat list";
  }
  // The flat list follows the new order, subtrees with their parents.
  TreeOnHost t;
  t.Small();
  // The kind is set on the parent and rules the order of its children. A is renamed to Z so that
  // it has to move behind B and C, taking A1 and A2 along.
  t.root->FSortKind = 0;
  t.a->FCaption = "Z";
  t.view->SortChildren(nullptr, true);
  EXPECT_EQ(Names(t.view->FFlatList), "Root B C Z A1 A2");
}

TEST(TreeViewModel, CaptionColumnsByLevelRootAndButtons) {
  struct Case {
    const char* name;
    bool rootVisible, buttons, topNode;
    int level1, level2;
  };
  // Each level is 13 pixels wide. With the root shown and buttons on, level 1 starts at 2 x 13 =
  // 26 and level 2 at 39. Hiding the root or the buttons takes 13 off each, and doing both takes
  // 26, which leaves 0 and 13. With the root as top node both start at 0.
  const Case cases[] = {
      {"visible root", true, true, false, 26, 39},
      {"hidden root", false, true, false, 13, 26},
      {"under a top node", true, true, true, 0, 0},
      {"no buttons, visible root", true, false, false, 13, 26},
      {"no buttons, hidden root", false, false, false, 0, 13},
  };
  for (const Case& test : cases) {
    TreeOnHost t;
    t.Small();
    t.root->FVisible = test.rootVisible;
    t.view->FShowButtons = test.buttons;
    if (test.topNode) t.view->FTopNode = t.root;
    EXPECT_EQ(t.view->CaptionStart(t.a), test.level1) << test.name;
    EXPECT_EQ(t.view->CaptionStart(t.a1), test.level2) << test.name;
  }
}

TEST(TreeViewModel, LayoutPassMeasuresRowsAndScrollsTheShownNodeIntoView) {
  TreeOnHost t;
  t.Small();
  EXPECT_EQ(t.a->FRowHeight, 13);  // text 13 high, at least 13
  EXPECT_EQ(t.a->FTextWidth, 4);
  EXPECT_EQ(t.view->FContentHeight, 6 * 13);
  EXPECT_EQ(t.view->FContentWidth, 39 + 8 + 2);  // A1 at 39, two characters, margin

  // An icon taller than the text makes the row taller; a three-picture strip is cut.
  t.b->SetClosedIcon("strip.bmp");
  t.b->SetOpenIcon("folder.bmp");
  ASSERT_NE(t.b->FClosedIcon, nullptr);
  EXPECT_EQ(t.b->FClosedIcon->Width(), 10);
  t.b->SetOpenIcon("missing.bmp");
  EXPECT_EQ(t.b->StateIcon(), t.b->FClosedIcon) << "a leaf shows its closed icon";
  EXPECT_NE(t.b->FOpenIcon, nullptr);  // a picture that does not load changes nothing
  // At size 6 the text is 10 high, below the least row height, so rows stay at 13 while
  // FTextHeight follows the font. The canvas is changed first, and SetTreeFont then makes the view
  // measure again.
  t.measure.SetFontSize(6);
  TCanvasFont small;
  small.Size = 6;
  t.view->SetTreeFont(&small);
  t.view->UpdateView();
  EXPECT_EQ(t.a->FRowHeight, 13);  // text 10 high: the least row height
  EXPECT_EQ(t.a->FTextHeight, 10);

  // A long tree: the shown node's row starts at 13 x 38 = 494.
  TreeOnHost longTree;
  longTree.root = longTree.view->AddChild(nullptr, false);
  std::vector<TQLTreeNode*> nodes;
  // nodes[i] is row i + 1, below the root, so its top is 13 x (i + 1): nodes[4] at 65 fits into
  // the 200 pixel view, nodes[37] at 494 does not and is scrolled to the top.
  for (int i = 0; i < 100; ++i) nodes.push_back(longTree.Add(longTree.root, "n" + std::to_string(i)));
  longTree.view->UpdateView();
  longTree.view->MakeNodeVisible(nodes[4]);
  longTree.view->UpdateView();
  EXPECT_EQ(longTree.view->GetVertPosition(), 0) << "a row already in view does not scroll";
  longTree.view->MakeNodeVisible(nodes[37]);
  longTree.view->UpdateView();
  EXPECT_EQ(longTree.view->GetVertPosition(), 494);
  EXPECT_EQ(longTree.view->FVertOffset, 494);
  // A selection keeps the position through later passes.
  longTree.view->FSelected = nodes[50];
  longTree.view->UpdateView();
  EXPECT_EQ(longTree.view->GetVertPosition(), 494);
}

// Expanding and collapsing follows only the rows under the nodes that changed; whatever
// order they come in, the rows, their tops, the content's size and the scroll step end as
// a whole pass would lay them out.
TEST(TreeViewModel, ExpandAndCollapseEndAsAWholePassWould) {
  struct Row {
    std::string caption;
    int32_t top;
    bool operator==(const Row&) const = default;
  };
  struct Laid {
    std::vector<Row> walked, fromTops;
    int32_t width, height, step;
  };
  TreeOnHost t;
  t.root = t.view->AddChild(nullptr, false);
  t.root->FCaption = "Root";
  TQLTreeNode* a = t.Add(t.root, "A");
  TQLTreeNode* inner = t.Add(a, "Inner");
  for (int i = 0; i < 5; ++i) t.Add(inner, "I" + std::to_string(i));
  t.Add(a, "A-last");
  TQLTreeNode* b = t.Add(t.root, "B");
  t.Add(b, "a caption wider than every other row");  // the widest row
  t.Add(b, "B2");
  TQLTreeNode* c = t.Add(t.root, "C");
  c->SetClosedIcon("folder.bmp");  // 10 wide, rows stay 13 high
  c->SetOpenIcon("strip.bmp");
  TQLTreeNode* tall = t.Add(c, "Tall");
  tall->SetClosedIcon("strip.bmp");
  t.Add(c, "C2");
  t.Add(t.root, "D");
  t.view->UpdateView();

  // Takes a full record of the layout: the rows walked from the first one, the rows found by their
  // tops, and the sizes. The callbacks return true to go on to the next row.
  auto laid = [&] {
    Laid out;
    t.view->WalkRows([&](TQLTreeNode* node, int32_t top) {
      out.walked.push_back({node->FCaption, top});
      return true;
    });
    // A start far above the content makes this walk cover every row, so it can be compared with
    // the walk from the first one.
    t.view->WalkRowsFrom(-1000000, [&](TQLTreeNode* node, int32_t top) {
      out.fromTops.push_back({node->FCaption, top});
      return true;
    });
    out.width = t.view->FContentWidth;
    out.height = t.view->FContentHeight;
    out.step = t.view->FStdVertBar ? t.view->FStdVertBar->SmallChange : 0;
    return out;
  };
  // The steps share one tree and each begins with the state the last one left, so their order
  // matters: the inner chapter, for one, stays closed from the third step to the ninth.
  const std::vector<std::pair<const char*, std::vector<std::pair<TQLTreeNode*, bool>>>> steps = {
      {"collapse a chapter", {{a, false}}},
      {"expand it again", {{a, true}}},
      {"collapse a chapter inside one", {{inner, false}}},
      {"collapse the outer one over it", {{a, false}}},
      {"expand the outer one, the inner stays closed", {{a, true}}},
      {"collapse the chapter of the widest row", {{b, false}}},
      {"collapse and expand one node before the pass", {{c, false}, {c, true}}},
      {"two chapters at once", {{c, false}, {b, true}}},
      {"the inner under a closed outer one", {{a, false}, {inner, true}}},
      {"everything open", {{a, true}, {c, true}}},
  };
  for (const auto& [what, toggles] : steps) {
    SCOPED_TRACE(what);
    for (const auto& [node, open] : toggles) open ? node->Expand() : node->Collapse();
    t.view->UpdateView();
    const Laid followed = laid();
    TCanvasFont same = t.view->FFont;
    t.view->SetTreeFont(&same);  // measures every row again: a whole pass
    t.view->UpdateView();
    const Laid whole = laid();
    EXPECT_EQ(followed.walked, whole.walked);
    EXPECT_EQ(followed.fromTops, whole.walked);
    EXPECT_EQ(followed.width, whole.width);
    EXPECT_EQ(followed.height, whole.height);
    EXPECT_EQ(followed.step, whole.step);
  }
  // With everything open, Root, A, Inner with its 5, A-last, B with 2, C with 2 and D make 16.
  // This shows that the steps really opened again what earlier ones had closed.
  EXPECT_EQ(laid().walked.size(), 16u);
}

// --- Caption markup ----------------------------------------------------------------------

TEST(TreeCaption, MarkedUpPiecesTakeTheirFontsAndShareABaseLine) {
  // Character widths give the columns: bold "bold" is 4 x 5 = 20 wide, so the next piece starts at
  // 5 + 20 = 25. A size with a sign is added to the base size 8 (+4 gives 12), one without
  // replaces it, 0 leaves it at 8, and +100000 stops at 400. Tag and attribute names are read
  // without regard to case, and an unknown tag is dropped while its text stays.
  struct Case {
    const char* caption;
    std::vector<std::string> calls;
  };
  // Pieces stand with their bottoms on y + line height (10 + 20): 13-high text at 17.
  const Case cases[] = {
      {"<b>bold</b> plain", {"text 5,17 'bold' 8 b #000000", "text 25,17 ' plain' 8 #000000"}},
      {"<font size=+4>big</font>", {"text 5,12 'big' 12 #000000"}},
      {"<font size=-2>small</font>", {"text 5,20 'small' 6 #000000"}},
      {"<font size=12>x</font>", {"text 5,12 'x' 12 #000000"}},
      {"<font size=0>x</font>", {"text 5,17 'x' 8 #000000"}},
      {"<font size=+100000>x</font>", {"text 5,-505 'x' 400 #000000"}},
      {"<font color=#FF0000>red</font>", {"text 5,17 'red' 8 #ff0000"}},
      {"<FONT Color=\"00ff00\" size=\"10\">g</FONT>", {"text 5,15 'g' 10 #00ff00"}},
      {"<i><b>both</b> it</i> end",
       {"text 5,17 'both' 8 bi #000000", "text 25,17 ' it' 8 i #000000", "text 37,17 ' end' 8 #000000"}},
      {"<u>unknown</u>", {"text 5,17 'unknown' 8 #000000"}},
      {"a<b>b</b>", {"text 5,17 'a' 8 #000000", "text 9,17 'b' 8 b #000000"}},
      {"<b>open", {"text 5,10 '<b>open' 8 #000000"}},  // no "</": plain
      {"x</b> y", {"text 5,17 'x' 8 #000000", "text 9,17 ' y' 8 #000000"}},
      {"a < b > c", {"text 5,10 'a < b > c' 8 #000000"}},  // no "</": plain, drawn at y
  };
  for (const Case& test : cases) {
    quilltest::FixedCanvas canvas;
    // Taller pieces start higher: at size 12 the text is 18 high, so its top is 30 - 18 = 12; at
    // size 6 it is 10 high and starts at 20. A caption without "</" takes the plain path and
    // starts at y itself, 10.
    DrawCaption(canvas, 5, 10, 20, tPATTRsize{}, test.caption, 10000);
    EXPECT_EQ(Texts(canvas.Calls), test.calls) << test.caption;
    EXPECT_EQ(canvas.Font(), TCanvasFont{}) << "font restored after " << test.caption;
  }
}

TEST(TreeCaption, ColourOfTheBackgroundTurnsIntoItsComplement) {
  quilltest::FixedCanvas canvas;
  // The canvas colour has red in its low byte, the markup has it first, so 0x0000FF and #FF0000
  // are the same red. Text in it would vanish on that background, and so it is drawn in the
  // complement, #00ffff.
  canvas.SetBrushColor(0x0000FF);  // red
  DrawCaption(canvas, 0, 0, 13, tPATTRsize{}, "<font color=#FF0000>red</font>", 10000);
  EXPECT_EQ(Texts(canvas.Calls), std::vector<std::string>{"text 0,0 'red' 8 #00ffff"});
}

TEST(TreeCaption, MeasuringSumsWidthsAndTakesTheTallestPiece) {
  struct Case {
    const char* caption;
    int width, height;
  };
  // "big" at size 12 is 18 wide and 18 high; the plain "x" adds 4 to the width, giving 22, but the
  // height stays that of the tallest piece.
  const Case cases[] = {
      {"plain", 20, 13},
      {"<b>bold</b> x", 20 + 8, 13},
      {"<font size=12>big</font>x", 18 + 4, 18},
      {"<font color=#ff0000>c</font>", 4, 13},
  };
  for (const Case& test : cases) {
    quilltest::FixedCanvas canvas;
    const TCaptionSize size = MeasureCaption(canvas, test.caption, tPATTRsize{});
    EXPECT_EQ(size.Width, test.width) << test.caption;
    EXPECT_EQ(size.Height, test.height) << test.caption;
  }
}

TEST(TreeCaption, ACaptionWiderThanTheWorkAreaEndsInDots) {
  quilltest::FixedCanvas canvas;
  // Whether a piece is drawn depends on where it starts, not where it ends: 'bbbb' runs to 66,
  // past 60, and is still drawn in full, while "cc" gives way to the dots. The first piece takes
  // 10 x 5 = 50.
  DrawCaption(canvas, 0, 0, 13, tPATTRsize{}, "<b>aaaaaaaaaa</b><i>bbbb</i>cc", 60);
  // 'bbbb' starts at 50, not beyond 60 - 10; the next piece would start at 66.
  const std::vector<std::string> expected = {"text 0,0 'aaaaaaaaaa' 8 b #000000", "text 50,0 'bbbb' 8 i #000000",
                                             "text 66,0 '...' 8 #000000"};
  EXPECT_EQ(Texts(canvas.Calls), expected);
}

TEST(TreeCaption, TagAttributesAndDepthMarks) {
  TStringList list = ParseTagAttributes("size=\"+2\" color=\"#a b\"");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list[0], "size=+2");
  EXPECT_EQ(list[1], "color=#a b");
  EXPECT_EQ(ParseTagAttributes("size=3").Count(), 1);

  struct Case {
    std::string text;
    int marks;
    const char* rest;
  };
  // The literal is split before B because B is a hex digit and would be read as part of the
  // escape. Text in front of the marks is dropped with them, so "A", two marks and "B" leave "B".
  const Case cases[] = {{"A\xFE\xFE"
                         "B",
                         2, "B"},
                        {"plain", 0, "plain"},
                        {"\xFE", 1, ""}};
  for (const Case& test : cases) {
    std::string text = test.text;
    EXPECT_EQ(StripDepthMarks(text), test.marks);
    EXPECT_EQ(text, test.rest);
  }
}

// --- Painting ----------------------------------------------------------------------------

TEST(TreeViewPaint, BoxesLinesIconsAndCaptionsAtTheirColumns) {
  TreeOnHost t;
  t.Small();
  // The new child gives A1 a box and pushes A2 from 39 down to 52. A1 is expanded, so its open
  // icon is the one drawn.
  TQLTreeNode* a1a = t.Add(t.a1, "deep");
  t.a1->SetOpenIcon("folder.bmp");
  t.view->UpdateView();
  quilltest::FixedCanvas canvas;
  canvas.SetClipRect(TRect{0, 0, 300, 200});
  t.view->PaintTree(canvas);
  auto has = [&](const std::string& call) {
    return std::find(canvas.Calls.begin(), canvas.Calls.end(), call) != canvas.Calls.end();
  };
  // A1 is level 2 in the row at 26: its box spans 28..36, its icon starts at 39.
  EXPECT_TRUE(has("rect 28,28 37,37 #000000 #ffffff"));
  EXPECT_TRUE(has("line 30,32 35,32 #000000"));   // minus
  EXPECT_FALSE(has("line 32,30 32,35 #000000"));  // no plus bar while expanded
  EXPECT_TRUE(has("draw 39,27 10x10"));
  EXPECT_TRUE(has("text 49,26 'A1' 8 #000000"));
  EXPECT_TRUE(has("text 52,39 'deep' 8 #000000"));  // level 3
  EXPECT_TRUE(has("line 0,6 26,6 #000000"));        // the root's line
  EXPECT_TRUE(has("line 6,19 26,19 #000000"));      // A's line from the root's column
  (void)a1a;

  // Collapsed: a plus, and the subtree is gone from the rows.
  t.a1->Collapse();
  t.view->UpdateView();
  // The search covers the log since the last clear; without it the calls of the expanded state
  // would still be found.
  canvas.Calls.clear();
  t.view->PaintTree(canvas);
  EXPECT_TRUE(has("line 32,30 32,35 #000000"));
  EXPECT_FALSE(has("text 52,39 'deep' 8 #000000"));
  EXPECT_TRUE(has("text 52,39 'A2' 8 #000000") || has("text 39,39 'A2' 8 #000000"));

  // Selection colours, the drop mark below the target's row.
  t.view->FSelected = t.b;
  t.view->FDropTarget = t.c;
  canvas.Calls.clear();
  // No layout pass in between: selection and drop target change colours and a line, not the rows.
  // C's row runs from 65 to 77, so the mark stands on its last pixel line, 77.
  t.view->PaintTree(canvas);
  EXPECT_TRUE(has("text 26,52 'B' 8 #ffffff"));
  EXPECT_TRUE(has("line 0,77 300,77 #000000"));
}

// A paint walks the rows it shows, wherever they lie in a long tree, and draws what the walk
// from the top draws (which it falls back to when the rows changed since the layout pass).
TEST(TreeViewPaint, CostsTheRowsShownWhereverTheyAre) {
  TreeOnHost t;
  TQLTreeNode* root = t.view->AddChild(nullptr, false);
  root->FCaption = "Root";
  std::vector<TQLTreeNode*> chapters;
  // 40 chapters of 250 pages make 10041 rows with the root; collapsing chapter 5 leaves 9791. The
  // tree is built depth first, so appending with false keeps the flat list in order.
  for (int c = 0; c < 40; ++c) {
    TQLTreeNode* chapter = t.view->AddChild(root, false);
    chapter->FCaption = "Chapter " + std::to_string(c);
    chapters.push_back(chapter);
    for (int p = 0; p < 250; ++p) t.view->AddChild(chapter, false)->FCaption = "Page " + std::to_string(p);
  }
  chapters[5]->Collapse();
  t.view->UpdateView();
  TScrollBar* bar = t.view->FStdVertBar;
  ASSERT_NE(bar, nullptr);
  // Rows cut at the top and bottom, and the one below that ends each walk.
  const int32_t shownRows = 200 / 13 + 3;
  const auto paint = [&](quilltest::FixedCanvas& canvas) {
    canvas.SetClipRect(TRect{0, 0, 300, 200});
    t.view->PaintTree(canvas);
  };
  for (const int position : {0, bar->Max() / 2, bar->Max() - 50, bar->Max()}) {
    SCOPED_TRACE(position);
    bar->SetPosition(position);
    quilltest::FixedCanvas fast;
    paint(fast);
    // 200 / 13 is 15, plus 3 gives 18 rows; a paint may look at each twice, so 36 is the limit at
    // each position, and 28 the least expected for a filled view.
    EXPECT_LE(t.view->RowsLookedAt(), 2 * shownRows);
    EXPECT_GE(t.view->RowsLookedAt(), 2 * (shownRows - 4));
    // A collapse and expand without a layout pass: the walk goes from the top, same picture.
    chapters[7]->Collapse();
    // The tree ends as it was, but the view no longer relies on its stored row places until the
    // next layout pass.
    chapters[7]->Expand();
    quilltest::FixedCanvas full;
    paint(full);
    // Near the top a walk from the first row is short as well, so the large count is expected only
    // from the middle on.
    if (position >= bar->Max() / 2) EXPECT_GT(t.view->RowsLookedAt(), 1000);
    EXPECT_EQ(fast.Calls, full.Calls);
    t.view->UpdateView();
  }
  // At the end the last page shows.
  quilltest::FixedCanvas last;
  paint(last);
  EXPECT_NE(std::find_if(last.Calls.begin(), last.Calls.end(),
                         [](const std::string& call) { return call.find("'Page 249'") != std::string::npos; }),
            last.Calls.end());
}

TEST(TreeViewPaint, ListRowsIndentByDepthMarksWithGroupIcons) {
  TreeOnHost t;
  t.view->FListMode = true;
  t.view->Items();
  const std::vector<std::string> rows = {"Book",
                                         "\xFE"
                                         "Chapter",
                                         "\xFE\xFE"
                                         "Page",
                                         "A\xFE\xFE"
                                         "B"};
  t.view->FOnGetCount = [&](QObject*) { return int32_t(rows.size()); };
  t.view->FOnGetText = [&](QObject*, int32_t index, std::string&, std::string& text) { text = rows[index]; };
  t.view->FItemIndex = 1;
  t.view->UpdateView();
  quilltest::FixedCanvas canvas;
  canvas.SetClipRect(TRect{0, 0, 300, 200});
  t.view->PaintTree(canvas);
  auto has = [&](const std::string& call) {
    return std::find(canvas.Calls.begin(), canvas.Calls.end(), call) != canvas.Calls.end();
  };
  // Each depth mark moves the text 13 pixels to the right of the base column 2: none gives 2, one
  // 15, two 28. Row 1 is the selected one and so drawn in white.
  EXPECT_TRUE(has("text 2,0 'Book' 8 #000000"));
  EXPECT_TRUE(has("text 15,13 'Chapter' 8 #ffffff"));
  EXPECT_TRUE(has("text 28,39 'B' 8 #000000"));
}

TEST(TreeViewPaint, PixelsOfBoxesSelectionAndDropMark) {
  TreeOnHost t;
  t.Small();
  t.view->SetSelected(t.b);
  t.view->UpdateView();
  QWidget* box = t.view->PaintBox();
  // A's box: outline from (15, 15), minus on y 19.
  EXPECT_EQ(uitest::Probe(box, 15, 19), 0x000000u);
  EXPECT_EQ(uitest::Probe(box, 19, 19), 0x000000u);
  // Inside the box but off the minus, (19, 17) is white; once A is collapsed the plus's upright
  // bar runs through the same point.
  EXPECT_EQ(uitest::Probe(box, 19, 17), 0xFFFFFFu);
  EXPECT_TRUE(AnyPixel(box, QRect(26, 52, 6, 13), 0x0000FFu)) << "selected caption on the selection colour";
  EXPECT_FALSE(AnyPixel(box, QRect(26, 39, 6, 13), 0x0000FFu));
  t.a->Collapse();
  t.view->UpdateView();
  EXPECT_EQ(uitest::Probe(box, 19, 17), 0x000000u) << "plus bar";
  t.view->FDropTarget = t.c;
  t.view->PaintBox()->repaint();
  // With A collapsed the rows are Root 0, A 13, B 26, C 39; the mark stands at 39 + 13 - 1 = 51.
  EXPECT_EQ(uitest::Probe(box, 250, 51), 0x000000u) << "drop mark below C, now at 39";
  uitest::SaveShot(&t.window, "treeview_small");
}

// --- Mouse, tooltips, keys ---------------------------------------------------------------

TEST(TreeViewMouse, BoxClicksToggleAndSelectOnlyWithTheOption) {
  for (bool selectOnPlus : {false, true}) {
    TreeOnHost t;
    t.Small();
    if (selectOnPlus) t.options["TREESELECTONPLUS"] = "1";
    t.a->Collapse();
    t.view->UpdateView();
    std::vector<TQLTreeNode*> selects;
    int clicks = 0;
    t.view->FOnSelect = [&](QObject*, TQLTreeNode* node) { selects.push_back(node); };
    t.view->OnClick = [&](QObject*) { ++clicks; };
    t.Click(QPoint(19, 19));  // A's box
    EXPECT_TRUE(t.a->FExpanded);
    EXPECT_EQ(t.view->FSelected, selectOnPlus ? t.a : nullptr);
    EXPECT_EQ(selects.size(), selectOnPlus ? 1u : 0u);
    EXPECT_EQ(clicks, 0) << "the release after a toggle is ignored";
    t.Click(QPoint(19, 19));
    EXPECT_FALSE(t.a->FExpanded);
    t.Click(QPoint(6, 6));  // the root's box column: never collapsed
    EXPECT_TRUE(t.root->FExpanded);
  }
}

TEST(TreeViewMouse, CaptionClicksSelectAndDoubleClicksToggleOrFire) {
  TreeOnHost t;
  t.Small();
  std::vector<std::string> events;
  t.view->FOnSelect = [&](QObject*, TQLTreeNode* node) { events.push_back("select " + node->FCaption); };
  t.view->OnClick = [&](QObject*) { events.push_back("click"); };
  t.view->OnDblClick = [&](QObject*) { events.push_back("double"); };
  t.Click(QPoint(28, 58));
  EXPECT_EQ(t.view->FSelected, t.b);
  EXPECT_EQ(events, (std::vector<std::string>{"select B", "click"}));
  events.clear();
  t.DoubleClick(QPoint(28, 19));  // A has children: toggles, no double, no click after
  EXPECT_FALSE(t.a->FExpanded);
  EXPECT_EQ(events, (std::vector<std::string>{"select A", "click"}));
  events.clear();
  // The collapse took A1 and A2 away; the layout pass moves C from 65 to 39 before it is clicked.
  t.view->UpdateView();
  t.DoubleClick(QPoint(28, 45));  // C is a leaf: its row moved up to 39
  // On a leaf the second press and release give a select and a click again, after the double
  // event; on A the toggle swallowed them.
  EXPECT_EQ(events, (std::vector<std::string>{"select C", "click", "double", "select C", "click"}));
  t.DoubleClick(QPoint(15, 6));  // the root's caption: never collapsed
  EXPECT_TRUE(t.root->FExpanded);
}

// A click that selects keeps the rows of the last layout pass unless the select event
// changed what they depend on: the view then stands as a full pass would leave it.
TEST(TreeViewMouse, SelectEventsThatChangeTheTreeAreLaidOutAgain) {
  struct Case {
    const char* name;
    std::function<void(TreeOnHost&)> onSelect;
  };
  const std::vector<Case> cases = {
      {"nothing", [](TreeOnHost&) {}},
      {"collapse", [](TreeOnHost& t) { t.a->Collapse(); }},
      {"new child", [](TreeOnHost& t) { t.Add(t.c, std::string(80, 'n')); }},
      {"icon", [](TreeOnHost& t) { t.c->SetClosedIcon("strip.bmp"); }},
      {"buttons off", [](TreeOnHost& t) { t.view->FShowButtons = false; }},
      {"root hidden", [](TreeOnHost& t) { t.root->FVisible = false; }},
      {"show node", [](TreeOnHost& t) { t.view->SetSelected(t.a2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TreeOnHost t(QSize(300, 40));
    t.Small();
    t.view->FStdVertBar->SetPosition(t.view->FStdVertBar->Max());
    t.view->FOnSelect = [&](QObject*, TQLTreeNode*) { c.onSelect(t); };
    // The click point is reckoned from the offset, since B's row at 52 lies elsewhere in a
    // scrolled view.
    const int32_t top = t.view->FVertOffset;
    t.Click(QPoint(28, 58 - top));
    EXPECT_EQ(t.view->FSelected, c.name == std::string("show node") ? t.a2 : t.b);
    // State after the click alone; the UpdateView that follows must change none of it, which shows
    // that the click left the layout complete.
    const int32_t width = t.view->FContentWidth, height = t.view->FContentHeight, offset = t.view->FVertOffset;
    const TTreeHit hit = t.view->HitTest(28, 6);
    t.view->UpdateView();
    EXPECT_EQ(t.view->FContentWidth, width);
    EXPECT_EQ(t.view->FContentHeight, height);
    EXPECT_EQ(t.view->FVertOffset, offset);
    EXPECT_EQ(t.view->HitTest(28, 6).Node, hit.Node);
  }
}

TEST(TreeViewMouse, RightClickOpensTheMenuAndSelectsWithoutSelectEvent) {
  TreeOnHost t;
  t.Small();
  t.view->FPopupMenu = new QMenu;
  std::vector<QPoint> menus;
  // The runner stands in for showing the menu, which would wait for the user; it just records the
  // screen position.
  t.view->FPopupRunner = [&](QMenu*, QPoint at) { menus.push_back(at); };
  int selects = 0;
  t.view->FOnSelect = [&](QObject*, TQLTreeNode*) { ++selects; };
  t.Press(QPoint(28, 58), Qt::RightButton);
  EXPECT_EQ(t.view->FSelected, t.b);
  EXPECT_EQ(selects, 0);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], t.view->PaintBox()->mapToGlobal(QPoint(28, 58)));
  std::vector<std::string> popups;
  // FOnPopup is told the node and the menu still opens, so the count of menus rises to 2.
  t.view->FOnPopup = [&](QObject*, TQLTreeNode* node) { popups.push_back(node->FCaption); };
  t.Press(QPoint(28, 71), Qt::RightButton);
  EXPECT_EQ(popups, (std::vector<std::string>{"C"}));
  EXPECT_EQ(menus.size(), 2u);
}

TEST(TreeViewMouse, HitTestsFollowTheHorizontalScroll) {
  TreeOnHost t(QSize(120, 60));
  t.root = t.view->AddChild(nullptr, false);
  t.root->FCaption = "Root";
  TQLTreeNode* wide = t.Add(t.root, std::string(60, 'w'));
  t.view->UpdateView();
  // Set directly, so view x 30 means content x 130. The caption is 60 x 4 = 240 wide and runs from
  // 26 to 266; without the offset, x 290 lies beyond it on the same row, and x 10, in front of it,
  // hits no node.
  t.view->FHorzOffset = 100;
  const TTreeHit hit = t.view->HitTest(30, 19);  // content x 130: inside the caption (26..266)
  EXPECT_EQ(hit.Node, wide);
  EXPECT_FALSE(hit.Beyond);
  t.Click(QPoint(30, 19));
  EXPECT_EQ(t.view->FSelected, wide);
  t.view->FHorzOffset = 0;
  EXPECT_TRUE(t.view->HitTest(290, 19).Beyond);
  EXPECT_EQ(t.view->HitTest(10, 19).Node, nullptr);  // left of the caption
}

TEST(TreeViewMouse, TooltipOnlyForCaptionsThatDoNotFit) {
  struct Case {
    const char* name;
    int characters;  // A caption at 26, 4 pixels a character
    bool allTooltips;
    bool shown;
  };
  const Case cases[] = {
      {"ends at 226, fits", 50, false, false},
      {"ends at 286, past width - 20", 65, false, true},
      {"fits, all tooltips", 50, true, true},
  };
  for (const Case& test : cases) {
    TreeOnHost t;
    if (test.allTooltips) t.options["TREEALLTOOLTIP"] = "1";
    t.Small();
    t.a->FCaption = std::string(test.characters, 'x');
    // The old width was measured for "A"; 0 makes the layout pass measure the new caption.
    t.a->FTextWidth = 0;
    t.view->UpdateView();
    t.Move(QPoint(30, 19));
    EXPECT_EQ(HintShown(*t.view), test.shown) << test.name;
    EXPECT_EQ(t.view->FHintText, test.shown ? t.a->FCaption : "") << test.name;
  }
  TreeOnHost t;
  t.options["TREEALLTOOLTIP"] = "1";
  t.Small();
  t.a->FHint = "hint of A";
  t.Move(QPoint(27, 19));
  ASSERT_TRUE(HintShown(*t.view));
  EXPECT_EQ(t.view->Hint, "hint of A");
  QWidget* window = t.view->HintWindow();
  const QRect first = window->geometry();
  EXPECT_EQ(first.topLeft(), t.view->PaintBox()->mapToGlobal(QPoint(25, 12)) - QPoint(1, 0));
  EXPECT_EQ(first.height(), 11);
  t.Move(QPoint(29, 20));
  EXPECT_EQ(window->geometry(), first) << "moving within the caption keeps the tooltip";
  t.Move(QPoint(200, 19));
  EXPECT_FALSE(HintShown(*t.view));
  t.Move(QPoint(27, 19));
  EXPECT_TRUE(HintShown(*t.view));
  // HideTreeHint hides the tooltip and also makes the view pass over one mouse move, so it takes
  // two moves to bring the tooltip back.
  t.view->HideTreeHint();
  EXPECT_FALSE(HintShown(*t.view));
  t.Move(QPoint(27, 19));
  EXPECT_FALSE(HintShown(*t.view)) << "the move after HideTreeHint shows nothing";
  t.Move(QPoint(27, 19));
  EXPECT_TRUE(HintShown(*t.view));
  delete t.a;  // the node under the tooltip goes
  EXPECT_FALSE(HintShown(*t.view));
}

// The tooltip goes when the program stops being the active one.
TEST(TreeViewMouse, TheTooltipGoesWhenTheProgramIsDeactivated) {
  TreeOnHost t;
  t.options["TREEALLTOOLTIP"] = "1";
  t.Small();
  t.Move(QPoint(27, 19));
  ASSERT_TRUE(HintShown(*t.view));
  // The signal is emitted by hand, as the application would on gaining or losing the focus.
  // Becoming active leaves the tooltip alone.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  EXPECT_TRUE(HintShown(*t.view));
  emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
  EXPECT_FALSE(HintShown(*t.view));
  EXPECT_EQ(t.view->FHintText, "");
  // Back, the next move shows it again.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  t.Move(QPoint(28, 19));
  EXPECT_TRUE(HintShown(*t.view));
}

TEST(TreeViewKeys, KeysReachTheKeyHookAsVirtualKeys) {
  TreeOnHost t;
  t.Small();
  std::vector<std::pair<int, Qt::KeyboardModifiers>> keys;
  // The key comes by reference as a Windows virtual key code, not as Qt's key value: Down is 40,
  // F2 is 113.
  t.view->FOnKey = [&](QObject* sender, uint16_t& key, Qt::KeyboardModifiers shift) {
    EXPECT_EQ(sender, t.view);
    keys.emplace_back(key, shift);
  };
  t.view->setFocus();
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers shift;
    int vk;
  };
  const Case cases[] = {{Qt::Key_Down, Qt::NoModifier, 40},   {Qt::Key_Up, Qt::ShiftModifier, 38},
                        {Qt::Key_Return, Qt::NoModifier, 13}, {Qt::Key_Delete, Qt::ControlModifier, 46},
                        {Qt::Key_F2, Qt::NoModifier, 113},    {Qt::Key_A, Qt::NoModifier, 65}};
  for (const Case& test : cases) {
    keys.clear();
    QTest::keyClick(t.view, test.key, test.shift);
    ASSERT_EQ(keys.size(), 1u) << test.vk;
    EXPECT_EQ(keys[0].first, test.vk);
    EXPECT_EQ(keys[0].second, test.shift);
  }
  // A key hides the tooltip.
  t.options["TREEALLTOOLTIP"] = "1";
  t.view->UpdateView();
  t.Move(QPoint(27, 19));
  ASSERT_TRUE(HintShown(*t.view));
  QTest::keyClick(t.view, Qt::Key_Down);
  EXPECT_FALSE(HintShown(*t.view));
}

// --- Drag and drop -----------------------------------------------------------------------

struct DropProbe {
  static void Send(QWidget* target, QEvent::Type type, QMimeData* data, QPoint at) {
    // The event class has to fit the type; a type other than Drop and DragEnter is sent as a move.
    // accepted holds the answer to the last event sent, so read it before sending another.
    if (type == QEvent::Drop) {
      QDropEvent event(QPointF(at), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &event);
      accepted = event.isAccepted();
    } else if (type == QEvent::DragEnter) {
      QDragEnterEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &event);
      accepted = event.isAccepted();
    } else {
      QDragMoveEvent event(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(target, &event);
      accepted = event.isAccepted();
    }
  }
  static inline bool accepted = false;
};

TEST(TreeViewDrag, ADraggableNodeStartsADragThatAnotherTreeTakes) {
  TreeOnHost from;
  from.Small();
  from.b->FDraggable = true;
  TreeOnHost to;
  to.Small();
  std::vector<std::string> log;
  to.view->FOnDragOver = [&](QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept) {
    EXPECT_EQ(sender, to.view);
    auto* tree = dynamic_cast<TQLTreeView*>(source);
    log.push_back("over " + tree->DragSource()->FCaption + " " + std::to_string(x) + "," + std::to_string(y) +
                  (state == TDragState::dsDragEnter ? " enter" : " move"));
    to.view->SetDropTargetAt(to.view->PaintBox()->mapToGlobal(QPoint(x, y)));
    accept = true;
  };
  to.view->FOnDragDrop = [&](QObject*, QObject* source, int x, int y) {
    auto* tree = dynamic_cast<TQLTreeView*>(source);
    TQLTreeNode* moved = tree->DragSource();
    log.push_back("drop " + moved->FCaption + " " + std::to_string(x) + "," + std::to_string(y));
    // The caption is read here and in the line above while the node still exists; the delete has
    // to come last.
    to.Add(to.view->HitTest(x, y).Node, moved->FCaption);
    delete moved;  // a move: the source tree loses the node during its drag
  };
  from.onDrag = [&](TQLTreeView* view, TQLTreeNode* node) {
    EXPECT_EQ(view->DragSource(), node);
    std::unique_ptr<QMimeData> data(NewTreeDragData(view));
    // A whole drag in the order Qt delivers it: enter, move, drop. Both points lie on C's row, 65
    // to 77.
    DropProbe::Send(to.view->PaintBox(), QEvent::DragEnter, data.get(), QPoint(28, 70));
    EXPECT_TRUE(DropProbe::accepted);
    DropProbe::Send(to.view->PaintBox(), QEvent::DragMove, data.get(), QPoint(28, 71));
    EXPECT_EQ(to.view->FDropTarget, to.c);
    DropProbe::Send(to.view->PaintBox(), QEvent::Drop, data.get(), QPoint(28, 71));
    EXPECT_TRUE(DropProbe::accepted);
    EXPECT_EQ(view->DragSource(), nullptr) << "the dragged node was freed";
  };
  // Press on B, move with the button held: the drag starts once the mouse has left the
  // press point in both directions, with B even where that move ends over C.
  from.Press(QPoint(28, 58));
  // Measured from (28, 58): (28, 66) has moved 8 down but 0 across, (36, 58) 8 across but 0 down,
  // and (29, 72) 1 across and 14 down, which starts the drag. The drag runs within that last call,
  // so the log is complete on return.
  from.Move(QPoint(28, 58), Qt::LeftButton);
  EXPECT_TRUE(from.dragsStarted.empty()) << "the mouse has not moved";
  from.Move(QPoint(28, 66), Qt::LeftButton);
  EXPECT_TRUE(from.dragsStarted.empty()) << "straight down only";
  from.Move(QPoint(36, 58), Qt::LeftButton);
  EXPECT_TRUE(from.dragsStarted.empty()) << "sideways only";
  from.Move(QPoint(29, 72), Qt::LeftButton);
  EXPECT_EQ(from.dragsStarted, (std::vector<std::string>{"B"}));
  EXPECT_EQ(log, (std::vector<std::string>{"over B 28,70 enter", "over B 28,71 move", "drop B 28,71"}));
  // B was deleted by the drop, so from.b must not be used from here on.
  EXPECT_EQ(Names(from.view->FFlatList), "Root A A1 A2 C");
  EXPECT_EQ(Names(to.c->FChildren), "B");
  EXPECT_EQ(from.view->DragSource(), nullptr);

  // A node that is not draggable starts nothing.
  from.dragsStarted.clear();
  from.Press(QPoint(28, 19));
  from.Move(QPoint(29, 22), Qt::LeftButton);
  EXPECT_TRUE(from.dragsStarted.empty());
  from.Release(QPoint(29, 22));
}

TEST(TreeViewDrag, DroppedFilesReachTheOwnerWithTheNodeUnderTheMouse) {
  TreeOnHost t;
  t.Small();
  QMimeData files;
  // Two local files, one with a space in its name, and a web address, which is left out of the
  // names the owner gets.
  files.setUrls(
      {QUrl::fromLocalFile("/tmp/a b.txt"), QUrl::fromLocalFile("/tmp/c.pdf"), QUrl("https://example.org/x")});
  DropProbe::Send(t.view->PaintBox(), QEvent::DragEnter, &files, QPoint(28, 58));
  EXPECT_FALSE(DropProbe::accepted) << "nobody takes files";
  TQLTreeNode* target = nullptr;
  std::vector<std::string> names;
  t.view->FOnDropFiles = [&](QObject*, TQLTreeNode* node, const std::vector<std::string>& got) {
    target = node;
    names = got;
  };
  DropProbe::Send(t.view->PaintBox(), QEvent::DragEnter, &files, QPoint(28, 58));
  EXPECT_TRUE(DropProbe::accepted);
  DropProbe::Send(t.view->PaintBox(), QEvent::Drop, &files, QPoint(28, 58));
  EXPECT_EQ(target, t.b);
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/a b.txt", "/tmp/c.pdf"}));
  // Below the last row, which ends at 78, there is no node; the files still arrive, with null.
  // target held B before, so the null was written by the event.
  DropProbe::Send(t.view->PaintBox(), QEvent::DragEnter, &files, QPoint(200, 150));
  DropProbe::Send(t.view->PaintBox(), QEvent::Drop, &files, QPoint(200, 150));
  EXPECT_EQ(target, nullptr);
}

TEST(TreeViewList, ClicksSelectRowsAndTheSelectEventFollowsTheRelease) {
  TreeOnHost t;
  t.view->FListMode = true;
  for (int i = 0; i < 100; ++i) t.view->Items().Add("row " + std::to_string(i));
  t.view->FOnGetText = [&](QObject*, int32_t index, std::string&, std::string& text) { text = t.view->Items()[index]; };
  t.view->UpdateView();
  EXPECT_EQ(t.view->FContentHeight, 100 * 13);
  int selects = 0;
  t.view->FOnSelect = [&](QObject*, TQLTreeNode*) { ++selects; };
  t.Press(QPoint(10, 30));
  EXPECT_EQ(t.view->FItemIndex, 2);
  EXPECT_EQ(selects, 0);
  t.Release(QPoint(10, 30));
  EXPECT_EQ(selects, 1);
  t.view->MakeItemVisible(30);
  t.view->UpdateView();
  // Row 30 starts at 30 x 13 = 390 and is put at the top of the view, so a click at y 5 falls on
  // 395, still row 30.
  EXPECT_EQ(t.view->GetVertPosition(), 390);
  t.Click(QPoint(10, 5));
  EXPECT_EQ(t.view->FItemIndex, 30);
}

// --- A window for people to look at --------------------------------------------------------

TEST(TreeViewShot, ContentsTreeAndWordList) {
  QWidget window;
  window.resize(560, 260);
  quilltest::FixedCanvas unused;
  TTreeViewHost host;
  host.LoadPicture = [](const std::string& name) -> std::unique_ptr<TQLBitmap> {
    if (name == "book.bmp") return uitest::Solid(12, 12, qRgb(180, 120, 40));
    if (name == "page.bmp") return uitest::Solid(10, 12, qRgb(120, 150, 200));
    return nullptr;
  };
  auto* tree = new TQLTreeView(&window, false, host);
  tree->setGeometry(10, 10, 260, 240);
  TCanvasFont font;
  font.Size = 9;
  tree->SetTreeFont(&font);
  TQLTreeNode* root = tree->AddChild(nullptr, false);
  root->FCaption = "Handbook";
  const char* chapters[] = {"<b>Reading</b> a book", "<i>Searching</i>", "<font color=#c00000>Marks</font> and notes",
                            "Printing"};
  TQLTreeNode* selected = nullptr;
  for (int i = 0; i < 4; ++i) {
    TQLTreeNode* chapter = tree->AddChild(root, true);
    chapter->FCaption = chapters[i];
    chapter->SetClosedIcon("book.bmp");
    chapter->SetOpenIcon("book.bmp");
    for (int j = 1; j <= 3; ++j) {
      TQLTreeNode* page = tree->AddChild(chapter, true);
      page->FCaption = "Page " + std::to_string(i + 1) + "." + std::to_string(j);
      page->SetClosedIcon("page.bmp");
      // Page 2.2 is selected, and the third chapter is collapsed below, so the picture shows both
      // states of a box and a selected row.
      if (i == 1 && j == 2) selected = page;
    }
    if (i == 2) chapter->Collapse();
  }
  tree->SetSelected(selected);
  tree->UpdateView();

  auto* list = new TQLTreeView(&window, false, host);
  list->setGeometry(290, 10, 260, 240);
  list->FListMode = true;
  const std::vector<std::string> rows = {"Abbey",
                                         "\xFE"
                                         "Abbot",
                                         "\xFE\xFE"
                                         "Abbreviation",
                                         "Abide",
                                         "Ability",
                                         "<b>Able</b> (adjective)",
                                         "Abolish"};
  for (const auto& row : rows) list->Items().Add(row);
  list->FOnGetText = [&](QObject*, int32_t index, std::string&, std::string& text) { text = list->Items()[index]; };
  list->FItemIndex = 3;
  list->UpdateView();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  uitest::SaveShot(&window, "treeview_contents_and_list");
  (void)unused;
  // The picture is for the eye; this pixel just shows that the tree painted its white background.
  EXPECT_EQ(uitest::Probe(tree->PaintBox(), 5, 5), 0xFFFFFFu);
}

}  // namespace
