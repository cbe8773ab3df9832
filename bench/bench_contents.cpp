// The contents pane over a book whose contents hold 100,000 items, as 100 parts of 999
// pages and as 2 parts of 49,999: building the top level, opening a part (which closes
// the part open before), a click on a page, following the page shown into another part,
// and the batch walk over the last two parts' pages.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>

#include "layoutbench.h"
#include "library/bookset/bookset.h"
#include "panes/contentspane.h"
#include "platform/files.h"
#include "publisher/contents.h"
#include "publisher/writers.h"

namespace {

class Opener : public IContentsOpener {
 public:
  void OpenLink(QObject*, const std::string&, const std::string&, const TQLDBItem*, const std::string& link) override {
    last = link;
    ++count;
  }
  std::string last;
  int count = 0;
};

class MainWindow : public IPageWalkHost {
 public:
  void RunAction(QObject*, const std::string&) override {}
  std::vector<std::string> ProgramArguments() override { return {}; }
  void RepaintMain() override {}
};

struct Publication {
  explicit Publication(int parts) {
    const int pagesPerPart = 100000 / parts - 1;
    using namespace publisher;
    TBookModel book;
    book.key = "mainbook/mainbook";
    book.folder = "mainbook";
    book.title = "Handbuch";
    book.config = "[Book]\r\nTitle=Handbuch\r\n";
    for (int part = 1; part <= parts; ++part) {
      const std::string name = "teil" + std::to_string(part) + ".xml";
      TDocumentModel document;
      document.name = name;
      document.content = HBArray{'x'};
      book.documents.push_back(document);
      std::vector<TContentsItem> pages;
      for (int page = 1; page <= pagesPerPart; ++page)
        pages.push_back(ContentsEntry("Seite " + std::to_string(part) + "." + std::to_string(page),
                                      name + "#s" + std::to_string(page)));
      book.contents.push_back(ContentsEntry("Teil " + std::to_string(part), "", std::move(pages)));
    }
    siteIds = BuildContainer(book).siteIdsByName;
    TPublicationModel model;
    model.books = {book};
    root = plat::FromNativePath(folder.path().toStdString() + "/");
    WritePublication(model, folder.path().toStdString() + "/");
  }
  int32_t Site(int part) const { return siteIds.at("teil" + std::to_string(part) + ".xml"); }
  QTemporaryDir folder;
  std::string root;
  std::map<std::string, int32_t> siteIds;
};

Publication& Shared(int parts) {
  static std::map<int, std::unique_ptr<Publication>> publications;
  auto& publication = publications[parts];
  if (!publication) publication = std::make_unique<Publication>(parts);
  return *publication;
}

struct Pane {
  explicit Pane(int parts) : parts(parts), books(Shared(parts).root) {
    books.AddBook(Shared(parts).root + "mainbook\\mainbook", "mainbook/mainbook");
    TContentsContext context;
    context.Books = &books;
    context.Opener = &opener;
    pane = std::make_unique<TQLInhalt>(nullptr, false, context);
    pane->resize(300, 600);
    pane->BuildToc("Handbuch");
  }
  TQLTreeNode* Part(int part) const { return pane->Tree()->FRoot->FChildren[static_cast<size_t>(part - 1)]; }
  int parts;
  TBookSet books;
  Opener opener;
  std::unique_ptr<TQLInhalt> pane;
};

void BM_ContentsBuildTopLevel(benchmark::State& state) {
  Pane p(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    p.pane->BuildToc("Handbuch");
    p.pane->Tree()->UpdateView();
  }
}
BENCHMARK(BM_ContentsBuildTopLevel)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond);

// Two parts opened in turn: each expansion reads 999 items and frees the other part's.
void BM_ContentsExpandPart(benchmark::State& state) {
  Pane p(static_cast<int>(state.range(0)));
  const int first = p.parts / 2;
  int part = first;
  for (auto _ : state) {
    part = part == first ? first + 1 : first;
    p.Part(part)->Expand();
  }
  state.counters["rows"] = static_cast<double>(p.pane->Tree()->FFlatList.size());
}
BENCHMARK(BM_ContentsExpandPart)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond);

// A click on a page deep in an open part hands it to the opener.
void BM_ContentsSelectPage(benchmark::State& state) {
  Pane p(static_cast<int>(state.range(0)));
  TQLTreeNode* part = p.Part(p.parts);
  part->Expand();
  TQLTreeNode* pages[2] = {part->FChildren[part->FChildren.size() - 10], part->FChildren[10]};
  int i = 0;
  for (auto _ : state) {
    TQLTreeNode* node = pages[i++ % 2];
    p.pane->Tree()->SetSelected(node);
    p.pane->NavigateTocNode(p.pane->Tree(), node);
    p.pane->Tree()->UpdateView();
  }
  benchmark::DoNotOptimize(p.opener.count);
}
BENCHMARK(BM_ContentsSelectPage)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond);

// The page shown lies in another part each time: the chain is read and the part opened.
void BM_ContentsSyncToDocument(benchmark::State& state) {
  Pane p(static_cast<int>(state.range(0)));
  int part = 1;
  for (auto _ : state) {
    part = part == 1 ? p.parts : 1;
    p.pane->SyncTocToDocument("mainbook/mainbook", Shared(p.parts).Site(part));
  }
}
BENCHMARK(BM_ContentsSyncToDocument)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond);

// The batch walk (testallsites) from the start of a part to the end of the tree's last
// part, per page walked.
void BM_ContentsWalkPages(benchmark::State& state) {
  int64_t pages = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Pane p(static_cast<int>(state.range(0)));
    p.Part(p.parts - 1)->Expand();
    p.pane->Tree()->SetSelected(p.Part(p.parts - 1));
    MainWindow main;
    state.ResumeTiming();
    p.pane->WalkAllPages(main);
    pages += p.opener.count;
  }
  state.SetItemsProcessed(pages);
}
BENCHMARK(BM_ContentsWalkPages)->Arg(100)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return RunOffscreenBenchmarks<QApplication>(argc, argv); }
