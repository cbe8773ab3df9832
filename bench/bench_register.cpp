// A register of 100,000 keys in the register pane: opening it (reading the register file
// into the virtual list; closing it is not timed) and one incremental step of the search (a typed character: the
// search, the selection scrolled into view and the list painted). QTreeWidget filled with the
// same keys runs beside it as the peer: filling it, and one step of a starts-with match with
// the item made current, scrolled to and painted.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTreeWidget>
#include <stdlib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/wordwrap.h"
#include "panes/registerlines.h"
#include "panes/registerpane.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"

namespace {

using namespace publisher;

constexpr int kKeys = 100000;

// Words of four syllables, distinct for every number below 20^4.
std::string Word(int n) {
  static const char* const syllables[] = {"ka", "be", "ri", "so", "lu", "me", "ta", "no", "fi", "gu",
                                          "da", "pe", "xo", "wi", "ze", "ho", "mu", "sa", "ti", "ro"};
  std::string word;
  for (int i = 0; i < 4; ++i, n /= 20) word += syllables[n % 20];
  word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// The publication with its register, written once into a temporary folder.
struct Publication {
  Publication() {
    root = plat::FromNativePath(QDir::tempPath().toStdString()) + "/quill-bench-register-" +
           std::to_string(QCoreApplication::applicationPid()) + "/";
    TBookModel book = SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook");
    std::vector<TRegisterEntryModel> entries;
    entries.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) {
      const std::string word = Word(i * 7 % 160000);
      entries.push_back({plat::AnsiLowerCase(word), word, "", {1 + i % 50}});
    }
    book.searchIndexes = {RegisterIndex("reg", entries)};
    TPublicationModel model;
    model.books = {book};
    model.productConfig =
        "[Quillarium]\r\nProjectName=P\r\n" + FormatIndexConfig({{"1", "reg", "Register", {{"mainbook", "reg", "1", "0"}}}});
    std::string error;
    if (!WritePublication(model, plat::NativePath(root), &error)) throw std::runtime_error(error);
    books = std::make_unique<TBookSet>(root);
    books->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    // The keys as the file holds them, for the peer and the steps.
    TStringList lines = *books->LoadIndexKeys("reg");
    for (const std::string& line : lines) captions.push_back(DisplayWord(line));
    // The typed word: a key near the end, so the search runs through nearly all of them.
    target = plat::AnsiLowerCase(captions[captions.size() - 10]);
  }
  ~Publication() { QDir(plat::ToQString(plat::NativePath(root))).removeRecursively(); }
  std::string root;
  std::unique_ptr<TBookSet> books;
  std::vector<std::string> captions;
  std::string target;
};

Publication& Shared() {
  static Publication publication;
  return publication;
}

std::unique_ptr<TQLIndex> OpenRegister() {
  TRegisterContext context;
  context.Books = Shared().books.get();
  auto pane = std::make_unique<TQLIndex>(nullptr, false, context);
  pane->resize(300, 600);
  pane->FMultiTree = true;
  pane->LoadRegisters("Register");
  pane->ToggleRegister(0);
  return pane;
}

void Paint(QWidget* widget) {
  static QImage image(300, 600, QImage::Format_RGB32);
  QPainter painter(&image);
  widget->render(&painter);
}

void BM_RegisterOpen(benchmark::State& state) {
  for (auto _ : state) {
    std::unique_ptr<TQLIndex> pane = OpenRegister();
    benchmark::DoNotOptimize(pane->GetEntryCount());
    if (pane->GetEntryCount() != kKeys) state.SkipWithError("register not loaded whole");
    // Closing is not opening.
    state.PauseTiming();
    pane.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RegisterOpen)->Unit(benchmark::kMillisecond);

// The steps of typing the target word one character after the other, round and round.
void BM_RegisterIncrementalStep(benchmark::State& state) {
  std::unique_ptr<TQLIndex> pane = OpenRegister();
  const std::string& target = Shared().target;
  size_t length = 0;
  for (auto _ : state) {
    length = length % target.size() + 1;
    const bool found = pane->SearchRegister(target.substr(0, length));
    Paint(pane->Tree(0)->PaintBox());
    if (!found) state.SkipWithError("step found nothing");
  }
}
BENCHMARK(BM_RegisterIncrementalStep)->Unit(benchmark::kMillisecond);

struct Peer {
  Peer() {
    widget.resize(300, 600);
    widget.setHeaderHidden(true);
    widget.setUniformRowHeights(true);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<int>(Shared().captions.size()));
    for (const std::string& caption : Shared().captions)
      items.append(new QTreeWidgetItem(QStringList(plat::ToQString(caption))));
    widget.addTopLevelItems(items);
  }
  QTreeWidget widget;
};

void BM_PeerOpen(benchmark::State& state) {
  for (auto _ : state) {
    auto peer = std::make_unique<Peer>();
    benchmark::DoNotOptimize(peer->widget.topLevelItemCount());
    state.PauseTiming();
    peer.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PeerOpen)->Unit(benchmark::kMillisecond);

void BM_PeerIncrementalStep(benchmark::State& state) {
  Peer peer;
  QAbstractItemModel* model = peer.widget.model();
  const QString target = plat::ToQString(Shared().target);
  int length = 0;
  for (auto _ : state) {
    length = length % static_cast<int>(target.size()) + 1;
    const QModelIndexList found =
        model->match(model->index(0, 0), Qt::DisplayRole, target.left(length), 1, Qt::MatchStartsWith);
    if (found.isEmpty()) {
      state.SkipWithError("step found nothing");
      break;
    }
    peer.widget.setCurrentIndex(found.front());
    peer.widget.scrollTo(found.front());
    Paint(peer.widget.viewport());
  }
}
BENCHMARK(BM_PeerIncrementalStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  InitCharWrapTable();
  TTools tools;
  GlobalTools = &tools;
  Shared();  // the publication is written before any timing
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  GlobalTools = nullptr;
  return 0;
}
