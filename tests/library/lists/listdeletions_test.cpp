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

namespace {

// The file as it stands, cut at a byte.
void CutAt(size_t at) {
  const std::string file = plat::UserHivePath();
  std::string text = quilltest::ReadFile(file);
  ASSERT_LT(at, text.size());
  text.resize(at);
  quilltest::WriteFile(file, text);
}

// Where the first line holding the text starts in the file, and its length.
std::pair<size_t, size_t> LineWith(const std::string& part) {
  const std::string text = quilltest::ReadFile(plat::UserHivePath());
  const size_t at = text.find(part);
  if (at == std::string::npos) return {std::string::npos, 0};
  const size_t start = text.rfind('\n', at) + 1;
  return {start, text.find('\n', at) - start};
}

// Runs a second reader in a child process that starts at once and saves its change when
// told; then keeps running until told again (so that it is a running reader meanwhile).
struct SecondReader {
  int go[2] = {-1, -1}, done[2] = {-1, -1};
  pid_t pid = -1;

  explicit SecondReader(std::function<bool(Reader&)> change, std::function<bool(Reader&)> later = {}) {
    if (::pipe(go) != 0 || ::pipe(done) != 0) return;
    pid = InChild([&] {
      Reader r;
      char byte = 0;
      if (::write(done[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1) return false;
      if (!change(r) || ::write(done[1], "s", 1) != 1 || ::read(go[0], &byte, 1) != 1) return false;
      if (later && (!later(r) || ::write(done[1], "t", 1) != 1 || ::read(go[0], &byte, 1) != 1)) return false;
      return true;
    });
    Wait();  // it has read the store
  }
  bool Wait() {
    char byte = 0;
    return ::read(done[0], &byte, 1) == 1;
  }
  // Lets it take its next step and waits until it took it.
  bool Step() { return ::write(go[1], "g", 1) == 1 && Wait(); }
  int End() {
    ::write(go[1], "e", 1);
    const int code = WaitFor(pid);
    for (int fd : {go[0], go[1], done[0], done[1]}) ::close(fd);
    return code;
  }
};

}  // namespace

// A value the damage cut is no stored value: readers X and Y run; the file is cut inside a
// note's line (a two-line note), a bookmark's or a saved search's; Y adds a bookmark and
// saves over the cut file (told of the damage), then X. The next start has every entry
// whole, no bogus one from the cut text, and both additions.
TEST_F(ListDeletionsTest, AValueCutByTheDamageIsNoStoredValue) {
  const std::string note = "Zeile eins des Textes der Notiz\r\nZeile zwei";
  struct Case {
    const char* what;
    std::string line;  // a text of the line to cut inside
  } const cases[] = {
      {"a note", "Zeile eins des Textes"},
      {"a bookmark", Page("Abm10")},
      {"a saved search", "Suche lang="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(plat::UserHivePath());
    {
      Reader first;
      Fill(first);
      first->SetNote(Page("willkommen"), note);
      first->AddBookmark(Page("Abm10"));
      first->SetSearchHistory("Suche lang", "(Quitte ODER Birne) UND Garten");
      ASSERT_TRUE(first->SaveUserData());
    }
    Reader x;
    SecondReader y([](Reader& r) {
      r->AddBookmark(Page("vonY"));
      return r->SaveUserData() && !r.shown.empty();
    });
    const auto [start, length] = LineWith(c.line);
    ASSERT_NE(start, std::string::npos);
    CutAt(start + length * 2 / 3);
    EXPECT_TRUE(y.Step()) << "Y saved over the cut file and was told";
    x->AddBookmark(Page("vonX"));
    EXPECT_TRUE(x->SaveUserData());
    EXPECT_EQ(y.End(), 0);

    Reader next;
    std::string text;
    next->GetNote(Page("willkommen"), text);
    EXPECT_EQ(text, note);
    std::string query;
    next->GetSearchHistory("Suche lang", query);
    EXPECT_EQ(query, "(Quitte ODER Birne) UND Garten");
    const std::vector<std::string> bookmarks(next->Bookmarks().begin(), next->Bookmarks().end());
    EXPECT_EQ(bookmarks.size(), 33u) << "no bogus entry";
    for (const char* name : {"Abm10", "vonX", "vonY"}) EXPECT_TRUE(Has(bookmarks, Page(name))) << name;
    EXPECT_EQ(next->Notes().size(), 36u);
    EXPECT_EQ(next->SearchHistory().size(), 13u);
  }
}

// Y takes a page off a basket (recorded), the file is cut before the lists, X (which still
// holds the page there) sets a bookmark: the page stays off and its record stays.
TEST_F(ListDeletionsTest, APageTakenOffABasketStaysOffAfterACutBeforeTheLists) {
  {
    Reader first;
    Fill(first);
    first->AddToBasket("Korb 1", Page("willkommen"));
    ASSERT_TRUE(first->SaveUserData());
  }
  Reader x;
  SecondReader y([](Reader& r) { return r->RemoveFromBasket("Korb 1", Page("willkommen")) && r->SaveUserData(); });
  ASSERT_TRUE(y.Step());
  ASSERT_EQ(y.End(), 0);
  const auto [deletions, unused] = LineWith(DeletedEntriesKey);
  const auto [lists, length] = LineWith("\\Projekt\\Bookmarks]");
  ASSERT_LT(deletions, lists) << "the record comes before the lists";
  CutAt(lists);
  x->AddBookmark(Page("vonX"));
  EXPECT_TRUE(x->SaveUserData());

  Reader next;
  EXPECT_FALSE(next->IsInBasket("Korb 1", Page("willkommen")));
  EXPECT_TRUE(next->IsInBasket("Korb 1", Page("k1")));
  EXPECT_EQ(next->Baskets().Count(), 5);
  EXPECT_EQ(next->Bookmarks().Count(), 31);
  plat::SettingsHive disk;
  ASSERT_TRUE(disk.Load(plat::UserHivePath()));
  EXPECT_EQ(ReadListDeletions(disk, kPath).BasketUrls["korb 1"], TDeletedIds{Page("willkommen")});
}

// Y deletes a bookmark (recorded); the file is cut so that the record goes with the lists;
// X, which still holds the bookmark, saves it back; Y saves again, then X. Y knows what it
// deleted: the bookmark stays deleted, and nothing else goes.
TEST_F(ListDeletionsTest, AReadersOwnDeletionNeverComesBackThroughItsSaves) {
  {
    Reader first;
    Fill(first);
  }
  Reader x;
  SecondReader y([](Reader& r) { return r->DeleteBookmark(Page("b3")) && r->SaveUserData(); },
                 [](Reader& r) {
                   r->AddBookmark(Page("vonY"));
                   return r->SaveUserData();
                 });
  ASSERT_TRUE(y.Step());
  const auto [record, unused] = LineWith(DeletedEntriesKey);
  ASSERT_NE(record, std::string::npos);
  CutAt(record);
  x->AddBookmark(Page("vonX"));
  EXPECT_TRUE(x->SaveUserData());
  {
    Reader between;
    ASSERT_TRUE(Has({between->Bookmarks().begin(), between->Bookmarks().end()}, Page("b3")))
        << "X put it back: it could not know";
  }
  EXPECT_TRUE(y.Step());
  x->AddBookmark(Page("vonX2"));
  EXPECT_TRUE(x->SaveUserData());
  EXPECT_EQ(y.End(), 0);

  const Stored stored = NextStart();
  EXPECT_FALSE(Has(stored.bookmarks, Page("b3")));
  for (const char* name : {"vonX", "vonX2", "vonY"}) EXPECT_TRUE(Has(stored.bookmarks, Page(name))) << name;
  EXPECT_EQ(stored.bookmarks.size(), 32u);
  EXPECT_EQ(stored.notes, 35u);
  EXPECT_EQ(stored.baskets, 5u);
  EXPECT_EQ(stored.searches, 12u);
  EXPECT_EQ(stored.toc, 12u);
}

// More deletions than a record keeps while no one else runs: Y deletes 1,100 bookmarks
// while X, which holds them all, runs; X's save brings none back.
TEST_F(ListDeletionsTest, DeletionsBeyondTheNewestThousandStayWhileAnotherReaderRuns) {
  {
    Reader first;
    for (int i = 0; i < 1100; ++i) first->AddBookmark(Page("alt" + std::to_string(i)));
    first->AddBookmark(Page("bleibt"));
    ASSERT_TRUE(first->SaveUserData());
  }
  Reader x;
  SecondReader y([](Reader& r) {
    for (int i = 0; i < 1100; ++i) r->DeleteBookmark(Page("alt" + std::to_string(i)));
    return r->SaveUserData();
  });
  ASSERT_TRUE(y.Step());
  ASSERT_EQ(y.End(), 0);
  x->AddBookmark(Page("vonX"));
  EXPECT_TRUE(x->SaveUserData());
  const Stored stored = NextStart();
  EXPECT_EQ(stored.bookmarks, (std::vector<std::string>{Page("bleibt"), Page("vonX")}));
}

// A file with 20,000 recorded deletions in every list: saved whole while another reader
// runs (it may hold any of those entries), the newest 1,000 kept once none does.
TEST_F(ListDeletionsTest, TwentyThousandRecordedDeletionsPerListAreSavedWhole) {
  constexpr size_t kMany = 20000;
  {
    Reader first;
    Fill(first);
  }
  {
    plat::SettingsHive hive;
    ASSERT_TRUE(hive.Load(plat::UserHivePath()));
    TListDeletions many;
    for (size_t i = 0; i < kMany; ++i) {
      const std::string id = Page("geloescht" + std::to_string(i));
      for (TDeletedIds* ids : {&many.Bookmarks, &many.Printmarks, &many.Notes, &many.Baskets, &many.Searches,
                               &many.Forms, &many.BasketUrls["korb 1"]})
        ids->push_back(id);
    }
    WriteListDeletions(hive, kPath, many);
    TDeletedIds toc(many.Bookmarks);
    WriteDeletedIds(hive, kPath + "\\" + DeletedEntriesKey + "\\DynamicToc", toc);
    ASSERT_TRUE(hive.Save(plat::UserHivePath()));
  }
  auto recorded = [] {
    plat::SettingsHive disk;
    EXPECT_TRUE(disk.Load(plat::UserHivePath()));
    const TListDeletions deletions = ReadListDeletions(disk, kPath);
    const auto korb = deletions.BasketUrls.find("korb 1");
    return std::vector<size_t>{deletions.Bookmarks.size(), deletions.Printmarks.size(), deletions.Notes.size(),
                               deletions.Baskets.size(), deletions.Searches.size(), deletions.Forms.size(),
                               korb == deletions.BasketUrls.end() ? 0 : korb->second.size(),
                               ReadDeletedIds(disk, kPath + "\\" + DeletedEntriesKey + "\\DynamicToc").size()};
  };
  Reader x;
  SecondReader y([](Reader&) { return true; });
  x->AddBookmark(Page("vonX"));
  x->DeleteBookmark(Page("b0"));
  x.tools.FDynamicToc.Delete(0);
  EXPECT_TRUE(x->SaveUserData());
  EXPECT_EQ(recorded(), (std::vector<size_t>{kMany + 1, kMany, kMany, kMany, kMany, kMany, kMany, kMany + 1}));
  ASSERT_TRUE(y.Step());
  ASSERT_EQ(y.End(), 0);
  x->AddBookmark(Page("vonX2"));
  EXPECT_TRUE(x->SaveUserData());
  EXPECT_EQ(recorded(), std::vector<size_t>(8, kMaxDeletedIds));
  const Stored stored = NextStart();
  EXPECT_EQ(stored.bookmarks.size(), 31u);
  EXPECT_FALSE(Has(stored.bookmarks, Page("b0")));
  EXPECT_EQ(stored.toc, 11u);
}
