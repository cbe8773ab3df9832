// Two readers on one settings file that is damaged between their saves: an entry missing
// from the file counts as deleted only when a reader deleted it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/lists/readerlists.h"
#include "library/lists/storedlists.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/childprocess.h"
#include "support/runningreader.h"
#include "support/test_support.h"

namespace {

using Reader = quilltest::TRunningReader;
using quilltest::InChild;
using quilltest::WaitFor;

const std::string kPath = "\\SOFTWARE\\Gruppe\\Projekt";

std::string Page(const std::string& name) { return "mainbook/mainbook/" + name + ".xml"; }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// What the next start finds.
struct Stored {
  std::vector<std::string> bookmarks;
  size_t notes = 0, baskets = 0, searches = 0, toc = 0;
};
Stored NextStart() {
  Reader fresh;
  Stored stored;
  stored.bookmarks.assign(fresh->Bookmarks().begin(), fresh->Bookmarks().end());
  stored.notes = fresh->Notes().size();
  stored.baskets = static_cast<size_t>(fresh->Baskets().Count());
  stored.searches = fresh->SearchHistory().size();
  stored.toc = static_cast<size_t>(fresh.tools.FDynamicToc.Count());
  return stored;
}

void Fill(Reader& r) {
  for (int i = 0; i < 30; ++i) r->AddBookmark(Page("b" + std::to_string(i)));
  for (int i = 0; i < 35; ++i)
    r->SetNote(Page("n" + std::to_string(i)), "Notiz " + std::to_string(i), i % 2 ? "m" + std::to_string(i) : "");
  for (int i = 0; i < 5; ++i) r->AddToBasket("Korb " + std::to_string(i), Page("k" + std::to_string(i)));
  for (int i = 0; i < 12; ++i) r->SetSearchHistory("Suche " + std::to_string(i), "(" + std::to_string(i) + ")");
  for (int i = 0; i < 12; ++i)
    r.tools.FDynamicToc.Add("100.0." + std::to_string(i) + "=,,\"e" + std::to_string(i) + ".xml\",E" + std::to_string(i));
  ASSERT_TRUE(r->SaveUserData());
}

enum class Damage { Cut, BadLineAppended };

void DamageFile(Damage damage) {
  const std::string file = plat::UserHivePath();
  std::string text = quilltest::ReadFile(file);
  if (damage == Damage::Cut) {
    size_t cut = 0;
    for (int line = 0; line < 120; ++line) cut = text.find('\n', cut) + 1;
    text.resize(cut);
  } else {
    text += "\x01" "beschaedigt\n";
  }
  quilltest::WriteFile(file, text);
}

class ListDeletionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QUILLARIUM_HOME", quilltest::SubFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()).c_str(), 1);
    InitProgramPaths();
    std::filesystem::remove(plat::UserHivePath());
    quilltest::WriteFile(plat::ProgramFolder() + "Quillarium.cfg",
                         "[Quillarium]\r\nGroup=Gruppe\r\nProjectName=Projekt\r\n");
  }
};

// The merge itself: an entry theirs lacks goes back in its place unless a deletion of it
// is recorded; what mine deletes is recorded, what is there again is not.
TEST_F(ListDeletionsTest, MissingEntriesComeBackUnlessRecordedAsDeleted) {
  const TStoredLists base{{"a", "b", "c", "d"}, {}, {}, {{"K", {"x", "y"}}}, {}, {}};
  TStoredLists mine = base;
  mine.Bookmarks = {"a", "b", "c", "d", "n"};
  struct Case {
    const char* what;
    std::vector<std::string> theirs;
    TDeletedIds deleted;
    std::vector<std::string> merged;
    TDeletedIds recorded;
  } const cases[] = {
      {"cut: the rest comes back", {"a", "b"}, {}, {"a", "b", "c", "d", "n"}, {}},
      {"lost in the middle: back in its place", {"a", "c", "y"}, {}, {"a", "b", "c", "d", "y", "n"}, {}},
      {"deleted by another", {"a", "c", "d"}, {"b"}, {"a", "c", "d", "n"}, {"b"}},
      {"deleted, then added again by another", {"a", "b", "c", "d"}, {"b"}, {"a", "b", "c", "d", "n"}, {}},
      {"written from a file that lost all", {"z"}, {}, {"a", "b", "c", "d", "z", "n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStoredLists theirs = base;
    theirs.Bookmarks = c.theirs;
    TListDeletions deleted;
    deleted.Bookmarks = c.deleted;
    TListDeletions recorded;
    EXPECT_EQ(MergeStoredLists(base, mine, theirs, deleted, &recorded).Bookmarks, c.merged);
    EXPECT_EQ(recorded.Bookmarks, c.recorded);
  }
  // Deleted here: recorded, also when theirs had lost it already.
  TStoredLists deleting = base;
  deleting.Bookmarks = {"a", "d"};
  deleting.Baskets = {{"K", {"x"}}};
  TStoredLists theirs = base;
  theirs.Bookmarks = {"a", "b"};
  theirs.Baskets = {{"K", {}}};
  TListDeletions recorded;
  const TStoredLists merged = MergeStoredLists(base, deleting, theirs, {}, &recorded);
  EXPECT_EQ(merged.Bookmarks, (std::vector<std::string>{"a", "d"}));
  EXPECT_EQ(recorded.Bookmarks, (TDeletedIds{"b", "c"}));
  EXPECT_EQ(merged.Baskets, (std::vector<TStoredBasket>{{"K", {"x"}}})) << "a basket's lost page comes back too";
  EXPECT_EQ(recorded.BasketUrls["k"], (TDeletedIds{"y"}));
}

// Readers X and Y run; Y adds or deletes a bookmark and saves; the file is damaged with
// Y's change still readable in it; X adds a bookmark and saves, then Y saves again. The next
// start has Y's change, X's, and everything else.
TEST_F(ListDeletionsTest, ASaveOverADamagedFileKeepsWhatAnotherReaderSavedSince) {
  struct Case {
    const char* what;
    Damage damage;
    bool deletes;
  } const cases[] = {
      {"added, cut", Damage::Cut, false},
      {"added, bad line", Damage::BadLineAppended, false},
      {"deleted, cut", Damage::Cut, true},
      {"deleted, bad line", Damage::BadLineAppended, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(plat::UserHivePath());
    {
      Reader first;
      Fill(first);
    }
    Reader x;
    int saved[2], again[2];
    ASSERT_EQ(::pipe(saved), 0);
    ASSERT_EQ(::pipe(again), 0);
    pid_t y = InChild([&] {
      Reader r;
      const bool changed = c.deletes ? r->DeleteBookmark(Page("b3")) : r->AddBookmark(Page("vonY"));
      char byte = 0;
      if (!changed || !r->SaveUserData() || ::write(saved[1], "s", 1) != 1 || ::read(again[0], &byte, 1) != 1)
        return false;
      r->AddBookmark(Page("vonY2"));
      return r->SaveUserData();
    });
    char byte = 0;
    ASSERT_EQ(::read(saved[0], &byte, 1), 1);
    DamageFile(c.damage);
    x->AddBookmark(Page("vonX"));
    EXPECT_TRUE(x->SaveUserData());
    EXPECT_EQ(x.shown.size(), 1u) << "told of the damage";
    ASSERT_EQ(::write(again[1], "a", 1), 1);
    EXPECT_EQ(WaitFor(y), 0);
    for (int fd : {saved[0], saved[1], again[0], again[1]}) ::close(fd);

    const Stored stored = NextStart();
    EXPECT_TRUE(Has(stored.bookmarks, Page("vonX")));
    EXPECT_TRUE(Has(stored.bookmarks, Page("vonY2")));
    EXPECT_EQ(Has(stored.bookmarks, Page("vonY")), !c.deletes);
    EXPECT_EQ(Has(stored.bookmarks, Page("b3")), !c.deletes) << "a deleted bookmark stays deleted";
    EXPECT_EQ(stored.bookmarks.size(), c.deletes ? 31u : 33u);
    EXPECT_EQ(stored.notes, 35u);
    EXPECT_EQ(stored.baskets, 5u);
    EXPECT_EQ(stored.searches, 12u);
    EXPECT_EQ(stored.toc, 12u);
  }
}

// X holds everything; the file is cut; Y starts on the cut file (and is told), adds a
// bookmark and deletes one it could read; X adds one. Nothing the cut took is lost, and
// X's later saves keep it so.
TEST_F(ListDeletionsTest, AReaderStartedOnACutFileTakesNothingFromOneThatHoldsAll) {
  {
    Reader first;
    Fill(first);
  }
  Reader x;
  DamageFile(Damage::Cut);
  pid_t y = InChild([&] {
    Reader r;
    if (r.shown.empty()) return false;  // told at start
    r->AddBookmark(Page("vonY"));
    r->DeleteBookmark(Page("b1"));
    return r->SaveUserData() && r.tools.SaveDynamicToc();
  });
  ASSERT_EQ(WaitFor(y), 0);
  for (int round = 0; round < 2; ++round) {
    x->AddBookmark(Page("vonX" + std::to_string(round)));
    EXPECT_TRUE(x->SaveUserData());
    const Stored stored = NextStart();
    EXPECT_EQ(stored.bookmarks.size(), 30u + round + 1);
    EXPECT_TRUE(Has(stored.bookmarks, Page("vonY")));
    EXPECT_FALSE(Has(stored.bookmarks, Page("b1")));
    EXPECT_EQ(stored.notes, 35u);
    EXPECT_EQ(stored.baskets, 5u);
    EXPECT_EQ(stored.searches, 12u);
    EXPECT_EQ(stored.toc, 12u);
  }
}

// Files written before deletions were recorded load as they are; the first save records
// only what this reader deleted.
TEST_F(ListDeletionsTest, FilesWithoutDeletionRecordsLoadAndGainThemOnlyForDeletions) {
  plat::SettingsHive older;
  older.SetValue(kPath + "\\Bookmarks", "0001", plat::SettingsValue::String(Page("a")));
  older.SetValue(kPath + "\\Bookmarks", "0002", plat::SettingsValue::String(Page("b")));
  ASSERT_TRUE(older.Save(plat::UserHivePath()));
  Reader r;
  EXPECT_EQ(r->Bookmarks().Count(), 2);
  r->AddBookmark(Page("c"));
  ASSERT_TRUE(r->SaveUserData());
  plat::SettingsHive disk;
  ASSERT_TRUE(disk.Load(plat::UserHivePath()));
  EXPECT_FALSE(disk.KeyExists(kPath + "\\" + DeletedEntriesKey));
  r->DeleteBookmark(Page("a"));
  ASSERT_TRUE(r->SaveUserData());
  ASSERT_TRUE(disk.Load(plat::UserHivePath()));
  EXPECT_EQ(ReadListDeletions(disk, kPath).Bookmarks, TDeletedIds{Page("a")});
}

}  // namespace
