// The reader's lists saved over a settings file that records many deletions per list (a
// long life's, or a file made to hold up the reader): the save reads, merges and writes
// every record, so its time must grow with the file, not with its square.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "library/lists/readerlists.h"
#include "library/lists/storedlists.h"
#include "platform/registry.h"
#include "platform/settings_store.h"

namespace {

const std::string kPath = "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";

class TBenchLists : public TReaderLists {
 protected:
  std::string ListsDataDir() const override { return {}; }
  std::string ListsWildcards() const override { return "*"; }
};

std::string Page(const std::string& name) { return "mainbook/mainbook/" + name + ".xml"; }

// A settings file with 200 bookmarks and notes and the deletions in every list.
std::string FileWithDeletions(size_t deletions) {
  plat::SettingsHive hive;
  TStoredLists lists;
  for (int i = 0; i < 200; ++i) {
    lists.Bookmarks.push_back(Page("b" + std::to_string(i)));
    lists.Notes.push_back({Page("n" + std::to_string(i)), "Notiz " + std::to_string(i), ""});
  }
  lists.Baskets.push_back({"Merkliste", {Page("k")}});
  TListDeletions deleted;
  for (size_t i = 0; i < deletions; ++i) {
    const std::string id = Page("geloescht" + std::to_string(i));
    for (TDeletedIds* ids : {&deleted.Bookmarks, &deleted.Printmarks, &deleted.Notes, &deleted.Baskets,
                             &deleted.Searches, &deleted.Forms, &deleted.BasketUrls["merkliste"]})
      ids->push_back(id);
  }
  WriteStoredLists(hive, kPath, lists, &deleted);
  return hive.Serialize();
}

// The first save of a reader that loaded such a file and set one bookmark.
void BM_SaveListsOverRecordedDeletions(benchmark::State& state) {
  const auto deletions = static_cast<size_t>(state.range(0));
  char folder[] = "/tmp/quill_bench_save.XXXXXX";
  if (!::mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ::setenv("QUILLARIUM_HOME", folder, 1);
  std::filesystem::create_directories(plat::UserHivePath().substr(0, plat::UserHivePath().rfind('/')));
  const std::string text = FileWithDeletions(deletions);
  for (auto _ : state) {
    state.PauseTiming();
    plat::SettingsHive file;
    file.Parse(text);
    file.Save(plat::UserHivePath());
    TBenchLists lists;
    lists.LoadUserData();
    lists.AddBookmark(Page("neu"));
    state.ResumeTiming();
    if (!lists.SaveUserData()) state.SkipWithError("not saved");
  }
  state.counters["file_MB"] = static_cast<double>(text.size()) / (1 << 20);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveListsOverRecordedDeletions)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
