// The exit's save when the settings store cannot be written: one wait for all its parts,
// and what it could not store kept in a recovery file that the next start takes in.
#include <gtest/gtest.h>
#include <signal.h>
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
    ::setenv("QUILLARIUM_HOME",
             quilltest::SubFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()).c_str(), 1);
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
