// The exit's save when the settings store cannot be written: one wait for all its parts,
// and what it could not store kept in a recovery file that the next start takes in.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/programstart.h"
#include "library/lists/readerlists.h"
#include "library/lists/storedlists.h"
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

std::vector<std::string> Bookmarks(Reader& r) { return {r->Bookmarks().begin(), r->Bookmarks().end()}; }

std::vector<std::string> RecoveryFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(TTools::RecoveryFolder()))
    files.push_back(entry.path().string());
  return files;
}

bool Told(const Reader& r, const std::string& part) {
  return std::any_of(r.shown.begin(), r.shown.end(),
                     [&](const std::string& message) { return message.find(part) != std::string::npos; });
}

class ExitRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseHome(quilltest::SubFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()));
  }

  // The reader's folders under home, with bookmarks a, b, c and a contents entry stored.
  static void UseHome(const std::string& home) {
    ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
    InitProgramPaths();
    std::filesystem::remove(plat::UserHivePath());
    quilltest::WriteFile(plat::ProgramFolder() + "Quillarium.cfg",
                         "[Quillarium]\r\nGroup=Gruppe\r\nProjectName=Projekt\r\n");
    Reader first;
    for (const char* name : {"a", "b", "c"}) first->AddBookmark(Page(name));
    first.tools.FDynamicToc.Add("100.0.0=,,\"e.xml\",E");
    ASSERT_TRUE(first->SaveUserData());
  }

  // What the exit could not store comes back at the next start, beside what another reader
  // stored meanwhile; the reader is told, and the recovery file goes.
  static void ExpectTakenIn() {
    {
      Reader other;
      other->AddBookmark(Page("anderer"));
      ASSERT_TRUE(other->SaveUserData());
    }
    ASSERT_EQ(RecoveryFiles().size(), 1u);
    {
      Reader next;
      next.tools.TakeInRecovery();
      EXPECT_TRUE(Told(next, "\xFC" "bernommen"));
      EXPECT_TRUE(RecoveryFiles().empty());
    }
    Reader after;
    EXPECT_EQ(Bookmarks(after), (std::vector<std::string>{Page("a"), Page("c"), Page("anderer"), Page("beimBeenden")}));
    EXPECT_EQ(after.tools.FDynamicToc.Count(), 2);
    EXPECT_EQ(after.tools.FMainWindowPos, "5,6,7,8");
    after.tools.TakeInRecovery();
    EXPECT_FALSE(Told(after, "\xFC" "bernommen")) << "taken in once";
  }

  // The changes the exit is to store.
  static void Change(Reader& r) {
    r->AddBookmark(Page("beimBeenden"));
    r->DeleteBookmark(Page("b"));
    r.tools.FDynamicToc.Add("200.0.0=,,\"z.xml\",Z");
    r.tools.FMainWindowPos = "5,6,7,8";
  }
};

// The settings folder turned read-only while the reader runs, and still so at its exit.
TEST_F(ExitRecoveryTest, AReadOnlyFolderAtTheExitKeepsTheChangesForTheNextStart) {
  const std::string folder = plat::UserConfigFolder();
  ASSERT_TRUE(quilltest::GiveSettingsFolderToChildUser());

  pid_t child = InChild([&] {
    if (!quilltest::BecomeChildUser()) return false;
    Reader r;
    r.tools.TakeInRecovery();  // as every start: the recovery folder is made
    Change(r);
    if (::chmod(plat::UserConfigFolder().c_str(), 0555) != 0) return false;
    std::string error, keptAs;
    bool locked = true;
    if (r.tools.SaveSettingsAtExit(200, error, locked) || locked || error.empty()) return false;
    // The exit tells the reader itself, once: the savers only log.
    if (!r.shown.empty()) return false;
    return r.tools.KeepForRecovery(keptAs, error) && keptAs.starts_with(TTools::RecoveryFolder());
  });
  EXPECT_EQ(WaitFor(child), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  ASSERT_EQ(::chown(folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0);
  ExpectTakenIn();
}

// Another reader stopped while it holds the store's lock: the exit waits once, not once
// per part of its save, and keeps what it could not store.
TEST_F(ExitRecoveryTest, AStoppedLockHolderAtTheExitHoldsItUpOnceAndLosesNothing) {
  Reader r;
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  pid_t holder = InChild([&] {
    plat::TRegistry reg;
    return reg.UpdateHive([&](plat::SettingsHive& hive) {
      hive.SetValue(kPath, "Holder", plat::SettingsValue::String("1"));
      if (::write(held[1], "h", 1) != 1) return false;
      ::raise(SIGSTOP);
      return true;
    });
  });
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));

  Change(r);
  const auto start = std::chrono::steady_clock::now();
  std::string error, keptAs;
  bool locked = false;
  EXPECT_FALSE(r.tools.SaveSettingsAtExit(300, error, locked));
  // Its parts, each waiting in turn, took the store's whole wait several times over.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(plat::kHiveLockWaitMilliseconds));
  EXPECT_TRUE(locked);
  EXPECT_NE(error.find(".lock"), std::string::npos) << error;
  EXPECT_TRUE(r.shown.empty());
  EXPECT_TRUE(r.tools.KeepForRecovery(keptAs, error)) << error;

  ::kill(holder, SIGCONT);
  EXPECT_EQ(WaitFor(holder), 0);
  ::close(held[0]);
  ::close(held[1]);
  ExpectTakenIn();
  plat::SettingsHive disk;
  ASSERT_TRUE(disk.Load(plat::UserHivePath()));
  EXPECT_NE(disk.FindValue(kPath, "Holder"), nullptr);
}

// A save that succeeds after all (the reader tried again) leaves no recovery file behind.
TEST_F(ExitRecoveryTest, ASaveThatSucceedsAfterAllTakesTheRecoveryFileAway) {
  Reader r;
  Change(r);
  std::string keptAs, error;
  ASSERT_TRUE(r.tools.KeepForRecovery(keptAs, error)) << error;
  ASSERT_EQ(RecoveryFiles().size(), 1u);
  bool locked = false;
  EXPECT_TRUE(r.tools.SaveSettingsAtExit(200, error, locked)) << error;
  EXPECT_TRUE(RecoveryFiles().empty());
}

// The state folder is the user's, not the publication's: another publication's recovery
// file is left for that one.
TEST_F(ExitRecoveryTest, AnotherPublicationsRecoveryFileIsLeftAlone) {
  plat::SettingsHive other;
  other.SetValue("\\Mine\\SOFTWARE\\Andere\\Ausgabe", "MainWindowPos", plat::SettingsValue::String("1,1,1,1"));
  std::filesystem::create_directories(TTools::RecoveryFolder());
  const std::string file = TTools::RecoveryFolder() + "settings-000000000000001-1.recovery";
  ASSERT_TRUE(other.Save(file));
  Reader r;
  r.tools.TakeInRecovery();
  EXPECT_TRUE(r.shown.empty());
  EXPECT_EQ(RecoveryFiles(), std::vector<std::string>{file});
}

}  // namespace

// A recovery file cut at every byte: the next start takes in only whole entries (no bogus
// bookmark, no note, search or contents entry cut short, no stored entry changed or lost
// but the one the exit deleted), tells the reader of the damage and keeps the damaged
// file beside itself; the whole file is taken in as ever.
TEST_F(ExitRecoveryTest, ARecoveryFileCutAnywhereGivesOnlyWholeEntriesAndIsKeptAside) {
  // Every cut takes a start that saves twice: in memory where there is such a folder, as
  // the disk's flushes would take the most of the test's time.
  char shared[] = "/dev/shm/quilltest.XXXXXX";
  struct TRemoved {
    std::string folder;
    ~TRemoved() {
      if (!folder.empty()) std::filesystem::remove_all(folder);
    }
  } home{::mkdtemp(shared) ? shared : ""};
  if (!home.folder.empty()) UseHome(home.folder);
  const std::string note = "Zeile eins der Notiz\r\nZeile zwei";
  {
    Reader stored;
    stored->SetNote(Page("gespeichert"), "Bleibt, wie sie ist");
    stored->SetSearchHistory("Gespeichert", "Birne");
    ASSERT_TRUE(stored->SaveUserData());
  }
  std::string keptAs, error;
  {
    Reader r;
    Change(r);
    r->SetNote(Page("willkommen"), note, "m1");
    r->SetSearchHistory("Suche", "Quitte ODER Birne");
    ASSERT_TRUE(r.tools.KeepForRecovery(keptAs, error)) << error;
  }
  const std::string whole = quilltest::ReadFile(keptAs);
  std::filesystem::remove(keptAs);
  const std::string store = quilltest::ReadFile(plat::UserHivePath());
  const std::vector<std::string> bookmarks = {Page("a"), Page("b"), Page("c"), Page("beimBeenden")};
  // As the store keeps them: the first "=" a ",".
  const std::vector<std::string> tocLines = {"100.0.0,,,\"e.xml\",E", "200.0.0,,,\"z.xml\",Z"};

  for (size_t cut = 0; cut <= whole.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut) + " of " + std::to_string(whole.size()));
    quilltest::WriteFile(plat::UserHivePath(), store);
    std::filesystem::remove_all(TTools::RecoveryFolder());
    std::filesystem::create_directories(TTools::RecoveryFolder());
    quilltest::WriteFile(keptAs, whole.substr(0, cut));
    {
      Reader next;
      next.tools.TakeInRecovery();
      // Without its last LF alone the file is whole: its end mark is there.
      const bool damaged = cut + 1 < whole.size();
      EXPECT_EQ(Told(next, "besch\xE4" "digt"), damaged);
      const std::vector<std::string> left = RecoveryFiles();
      if (damaged) {
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0], keptAs + ".damaged");
        EXPECT_EQ(quilltest::ReadFile(left[0]), whole.substr(0, cut)) << "the damaged file as it was";
      } else {
        EXPECT_TRUE(left.empty());
        EXPECT_TRUE(Told(next, "\xFC" "bernommen"));
      }
    }
    plat::SettingsHive disk;
    ASSERT_TRUE(disk.Load(plat::UserHivePath())) << disk.LastError();
    const TStoredLists lists = ReadStoredLists(disk, nullptr, kPath);
    for (const std::string& bookmark : lists.Bookmarks)
      EXPECT_NE(std::find(bookmarks.begin(), bookmarks.end(), bookmark), bookmarks.end()) << bookmark;
    for (const char* kept : {"a", "c"}) EXPECT_NE(std::find(lists.Bookmarks.begin(), lists.Bookmarks.end(), Page(kept)),
                                                  lists.Bookmarks.end());
    for (const TNote& stored : lists.Notes) {
      if (stored.Key == Page("gespeichert"))
        EXPECT_EQ(stored.Text, "Bleibt, wie sie ist");
      else
        EXPECT_EQ(stored, (TNote{Page("willkommen"), note, "m1"}));
    }
    EXPECT_EQ(std::count_if(lists.Notes.begin(), lists.Notes.end(),
                            [](const TNote& n) { return n.Key == Page("gespeichert"); }),
              1);
    for (const TSavedSearch& search : lists.Searches)
      EXPECT_TRUE(search == (TSavedSearch{"Gespeichert", "Birne"}) ||
                  search == (TSavedSearch{"Suche", "Quitte ODER Birne"}))
          << search.Name << "=" << search.Query;
    EXPECT_EQ(std::count(lists.Searches.begin(), lists.Searches.end(), TSavedSearch{"Gespeichert", "Birne"}), 1);
    std::vector<std::string> toc;
    for (const std::string& name : disk.ValueNames(kPath + "\\DynamicToc"))
      toc.push_back(disk.FindValue(kPath + "\\DynamicToc", name)->bytes);
    for (const std::string& line : toc)
      EXPECT_NE(std::find(tocLines.begin(), tocLines.end(), line), tocLines.end()) << line;
    EXPECT_NE(std::find(toc.begin(), toc.end(), tocLines[0]), toc.end());
    if (cut == whole.size()) {
      EXPECT_EQ(lists.Bookmarks, (std::vector<std::string>{Page("a"), Page("c"), Page("beimBeenden")}));
      EXPECT_EQ(toc.size(), 2u);
    }
  }
}

// Garbage under a recovery file's name: told, kept aside, nothing taken; and the
// temporary files of recovery writes killed before their rename go, a running one's stays.
TEST_F(ExitRecoveryTest, AGarbageRecoveryFileIsToldAndKeptAsideAndKilledWritesLeaveNothing) {
  std::filesystem::create_directories(TTools::RecoveryFolder());
  const std::string garbage = TTools::RecoveryFolder() + "settings-000000000000001-1.recovery";
  std::string bytes;
  for (int i = 0; i < 4000; ++i) bytes += static_cast<char>((i * 7919 + 13) % 256);
  quilltest::WriteFile(garbage, bytes);
  const std::string killed = TTools::RecoveryFolder() + ".settings-000000000000002-2.recovery.ql_save_Ab3dE9";
  const std::string running = TTools::RecoveryFolder() + ".settings-000000000000003-3.recovery.ql_save_Xy7uV2";
  const std::string others = TTools::RecoveryFolder() + ".notes.txt.ql_save_Qw1eR2";
  for (const std::string& file : {killed, running, others}) quilltest::WriteFile(file, "teilweise");
  const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const std::string store = quilltest::ReadFile(plat::UserHivePath());
  {
    Reader next;
    next.tools.TakeInRecovery();
    EXPECT_TRUE(Told(next, "besch\xE4" "digt")) << (next.shown.empty() ? "" : next.shown[0]);
    EXPECT_TRUE(Told(next, garbage + ".damaged"));
  }
  ::close(held);
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath()), store) << "nothing taken in";
  EXPECT_FALSE(std::filesystem::exists(garbage));
  EXPECT_EQ(quilltest::ReadFile(garbage + ".damaged"), bytes);
  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(others)) << "not a recovery file's";
}

// The box at the close names the file the exit keeps: the exit's last steps write the same
// file again rather than another one.
TEST_F(ExitRecoveryTest, KeptAgainTheRecoveryFileKeepsItsName) {
  Reader r;
  Change(r);
  std::string first, second, error;
  ASSERT_TRUE(r.tools.KeepForRecovery(first, error)) << error;
  r->AddBookmark(Page("danach"));
  ASSERT_TRUE(r.tools.KeepForRecovery(second, error)) << error;
  EXPECT_EQ(second, first);
  EXPECT_EQ(RecoveryFiles(), std::vector<std::string>{first});
  EXPECT_NE(quilltest::ReadFile(first).find("danach"), std::string::npos);
}
