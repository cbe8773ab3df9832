// A tree of 100,000 nodes in the tree view: the layout pass after expanding a chapter,
// painting after a scroll, painting at the top, middle and end, and selecting a row with
// the mouse deep down the tree; expanding and collapsing also at 1,000,000 nodes.
// QTreeWidget with the same tree runs beside it as the peer.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "layoutbench.h"
#include "ui/treeview.h"

namespace {

constexpr int kChapters = 100;
constexpr int kNodes = 100000;

// Pages per chapter for a tree of about this many nodes (with the chapters and the root).
int PagesPerChapter(int nodes) { return nodes / kChapters - 1; }

struct Tree {
  explicit Tree(int nodes = kNodes) {
    const int pages = PagesPerChapter(nodes);
    view = std::make_unique<TQLTreeView>(nullptr, false);
    view->resize(400, 600);
    TQLTreeNode* root = view->AddChild(nullptr, false);
    root->FCaption = "Handbook";
    for (int c = 0; c < kChapters; ++c) {
      TQLTreeNode* chapter = view->AddChild(root, false);
      chapter->FCaption = "<b>Chapter</b> " + std::to_string(c + 1);
      for (int p = 0; p < pages; ++p)
        view->AddChild(chapter, false)->FCaption = "Page " + std::to_string(c + 1) + "." + std::to_string(p + 1);
    }
    view->UpdateView();
  }
  void Paint() {
    QPainter painter(&image);
    view->PaintBox()->render(&painter);
  }
  std::unique_ptr<TQLTreeView> view;
  QImage image{400, 600, QImage::Format_RGB32};
};

void BM_TreeBuild(benchmark::State& state) {
  for (auto _ : state) {
    Tree tree;
    benchmark::DoNotOptimize(tree.view->FContentHeight);
  }
}
BENCHMARK(BM_TreeBuild)->Unit(benchmark::kMillisecond);

// Collapse and expand a chapter in the middle of the fully expanded tree as a click on its
// box does, each with its layout pass and the paint of what shows.
void BM_TreeExpandCollapse(benchmark::State& state) {
  Tree tree(static_cast<int>(state.range(0)));
  tree.Paint();
  TQLTreeNode* chapter = tree.view->FRoot->FChildren[kChapters / 2];
  for (auto _ : state) {
    chapter->Collapse();
    tree.view->UpdateView();
    tree.Paint();
    chapter->Expand();
    tree.view->UpdateView();
    tree.Paint();
  }
  state.counters["rows"] = static_cast<double>(tree.view->FFlatList.size());
}
BENCHMARK(BM_TreeExpandCollapse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// One scroll step to a place near the end of the tree and the paint of what shows then.
void BM_TreeScrollPaint(benchmark::State& state) {
  Tree tree;
  TScrollBar* bar = tree.view->FStdVertBar;
  int position = bar->Max() - 20000;
  for (auto _ : state) {
    position = position == bar->Max() - 20000 ? bar->Max() - 10000 : bar->Max() - 20000;
    bar->SetPosition(position);
    tree.Paint();
  }
}
BENCHMARK(BM_TreeScrollPaint)->Unit(benchmark::kMillisecond);

// The paint alone at the top, the middle and the end of the tree (0, 1, 2): it should cost
// the rows shown wherever they are.
void BM_TreePaintAt(benchmark::State& state) {
  Tree tree;
  TScrollBar* bar = tree.view->FStdVertBar;
  bar->SetPosition(static_cast<int>(state.range(0)) * (bar->Max() / 2));
  for (auto _ : state) tree.Paint();
  state.counters["rows_walked"] = tree.view->RowsLookedAt();
}
BENCHMARK(BM_TreePaintAt)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// A click on a caption near the end: press and release, with the select event's layout pass.
void BM_TreeSelect(benchmark::State& state) {
  Tree tree;
  TScrollBar* bar = tree.view->FStdVertBar;
  bar->SetPosition(bar->Max() - 5000);
  tree.view->FOnSelect = [&](QObject*, TQLTreeNode* node) { benchmark::DoNotOptimize(node); };
  int y = 100;
  for (auto _ : state) {
    y = y == 100 ? 200 : 100;
    tree.view->HandleMouseButton(Qt::LeftButton, true, false, 40, y);
    tree.view->HandleMouseButton(Qt::LeftButton, false, false, 40, y);
    tree.Paint();
  }
  if (!tree.view->FSelected) state.SkipWithError("nothing selected");
}
BENCHMARK(BM_TreeSelect)->Unit(benchmark::kMillisecond);

// --- The peer: QTreeWidget with the same tree ----------------------------------------------

struct PeerTree {
  explicit PeerTree(int nodes = kNodes) {
    const int pages = PagesPerChapter(nodes);
    widget.resize(400, 600);
    auto* root = new QTreeWidgetItem(&widget, QStringList("Handbook"));
    for (int c = 0; c < kChapters; ++c) {
      auto* chapter = new QTreeWidgetItem(root, QStringList("Chapter " + QString::number(c + 1)));
      for (int p = 0; p < pages; ++p)
        new QTreeWidgetItem(chapter, QStringList("Page " + QString::number(c + 1) + "." + QString::number(p + 1)));
    }
    widget.expandAll();
  }
  void Paint() {
    QPainter painter(&image);
    widget.viewport()->render(&painter);
  }
  QTreeWidget widget;
  QImage image{400, 600, QImage::Format_RGB32};
};

void BM_PeerTreeBuild(benchmark::State& state) {
  for (auto _ : state) {
    PeerTree tree;
    tree.Paint();
  }
}
BENCHMARK(BM_PeerTreeBuild)->Unit(benchmark::kMillisecond);

// The peer's own incremental expand and collapse, each with the paint of what shows.
void BM_PeerTreeExpandCollapse(benchmark::State& state) {
  PeerTree tree(static_cast<int>(state.range(0)));
  tree.Paint();
  QTreeWidgetItem* chapter = tree.widget.topLevelItem(0)->child(kChapters / 2);
  for (auto _ : state) {
    chapter->setExpanded(false);
    tree.Paint();
    chapter->setExpanded(true);
    tree.Paint();
  }
}
BENCHMARK(BM_PeerTreeExpandCollapse)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_PeerTreeScrollPaint(benchmark::State& state) {
  PeerTree tree;
  tree.Paint();
  QScrollBar* bar = tree.widget.verticalScrollBar();
  int position = bar->maximum() - 1500;
  for (auto _ : state) {
    position = position == bar->maximum() - 1500 ? bar->maximum() - 750 : bar->maximum() - 1500;
    bar->setValue(position);
    tree.Paint();
  }
}
BENCHMARK(BM_PeerTreeScrollPaint)->Unit(benchmark::kMillisecond);

void BM_PeerTreePaintAt(benchmark::State& state) {
  PeerTree tree;
  tree.Paint();
  QScrollBar* bar = tree.widget.verticalScrollBar();
  bar->setValue(static_cast<int>(state.range(0)) * (bar->maximum() / 2));
  for (auto _ : state) tree.Paint();
}
BENCHMARK(BM_PeerTreePaintAt)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_PeerTreeSelect(benchmark::State& state) {
  PeerTree tree;
  QScrollBar* bar = tree.widget.verticalScrollBar();
  bar->setValue(bar->maximum() - 400);
  tree.Paint();
  int y = 100;
  for (auto _ : state) {
    y = y == 100 ? 200 : 100;
    QTreeWidgetItem* item = tree.widget.itemAt(40, y);
    tree.widget.setCurrentItem(item);
    tree.Paint();
  }
}
BENCHMARK(BM_PeerTreeSelect)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
