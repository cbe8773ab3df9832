/*
 * Exercises the private temp folder and the creation of files in it through the file system
 * itself: modes, prefixes and contents are read back from disk, not taken from the library's word.
 * A test gets a folder or file path from plat, then inspects it with ModeOf, Exists or ReadFile.
 * Where the choice of name matters, the fixture's Plan replaces the name source with a fixed list,
 * held in file-level variables because the source is a plain function, and TearDown takes it out
 * again. The last test forks, to compare the folders of two processes.
 */
#include "platform/tempdir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

using quilltest::ReadFile;
using quilltest::SubFolder;
using quilltest::WriteFile;

// Uses lstat, so a symbolic link reports its own type and not its target's; a path that cannot be
// examined gives 0, which Exists takes as absent.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

bool Exists(const std::string& path) { return ModeOf(path) != 0; }

// Names handed out in order, so a test can plant files under the names to come.
std::vector<std::string> gNames;
size_t gNext = 0;
// The last name repeats without end: with {"A", "B"} the calls give A, B, B and so on. The list
// needs at least one name, since size() - 1 wraps around at zero.
std::string NextPlannedName() { return gNames[gNext < gNames.size() - 1 ? gNext++ : gNext]; }

class TempDirTest : public ::testing::Test {
 protected:
  void TearDown() override { plat::SetTempNameSource(nullptr); }
  void Plan(std::vector<std::string> names) {
    gNames = std::move(names);
    gNext = 0;
    plat::SetTempNameSource(NextPlannedName);
  }
};

TEST_F(TempDirTest, FolderIsPrivateAndBelowTheHomeFolder) {
  std::string folder = plat::PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  std::string parent = std::string(std::getenv("QUILLARIUM_HOME")) + "tmp/quillarium-";
  EXPECT_EQ(folder.compare(0, parent.size(), parent), 0) << folder;
  EXPECT_TRUE(S_ISDIR(ModeOf(folder)));
  // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so the
  // comparison is exact.
  EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
  EXPECT_EQ(plat::PrivateTempFolder(), folder);
}

TEST_F(TempDirTest, WithoutAHomeFolderTheFirstUsableSystemFolderServes) {
  ::unsetenv("QUILLARIUM_HOME");
  ::setenv("XDG_RUNTIME_DIR", (SubFolder("gone") + "missing").c_str(), 1);
  std::string tmp = SubFolder("tmpdir");
  ::setenv("TMPDIR", tmp.c_str(), 1);
  std::string folder = plat::PrivateTempFolder();
  // 11 is the length of "quillarium-". XDG_RUNTIME_DIR names a folder that does not exist, so the
  // choice has to pass on to TMPDIR.
  EXPECT_EQ(folder.compare(0, tmp.size() + 11, tmp + "quillarium-"), 0) << folder;
  EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
}

TEST_F(TempDirTest, FilesAreCreatedNewWithPrivateMode) {
  std::string folder = plat::PrivateTempFolder();
  std::string a = plat::CreateTempFile("", "ql_", ".htm");
  std::string b = plat::CreateTempFile("", "ql_", ".htm");
  ASSERT_FALSE(a.empty());
  ASSERT_FALSE(b.empty());
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(path.compare(0, folder.size() + 3, folder + "ql_"), 0) << path;
    EXPECT_EQ(path.substr(path.size() - 4), ".htm");
    EXPECT_GT(path.size(), folder.size() + 7);  // a unique part between prefix and suffix
    EXPECT_TRUE(S_ISREG(ModeOf(path)));
    EXPECT_EQ(ModeOf(path) & 07777, 0600u);
    EXPECT_EQ(ReadFile(path), "");
  }
}

TEST_F(TempDirTest, ModesHoldUnderAnyUmask) {
  // A folder made earlier would already have its mode, so it has to go before the umask changes.
  plat::RemovePrivateTempFolder();
  // This umask strips every permission bit from a new file or folder, so the expected modes cannot
  // come from the creating call's mode argument alone.
  mode_t old = ::umask(0777);
  std::string folder = plat::PrivateTempFolder();
  std::string file = plat::CreateTempFile("", "u");
  ::umask(old);
  EXPECT_EQ(ModeOf(folder) & 07777, 0700u);
  EXPECT_EQ(ModeOf(file) & 07777, 0600u);
}

TEST_F(TempDirTest, GivenFolderIsUsed) {
  std::string other = SubFolder("other");
  // Passed without its trailing slash; the path that comes back must still have one between folder
  // and name.
  std::string path = plat::CreateTempFile(other.substr(0, other.size() - 1), "doc", ".rtf");
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.compare(0, other.size() + 3, other + "doc"), 0) << path;
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
  // Prefix and suffix may not name another folder.
  EXPECT_EQ(plat::CreateTempFile(other, "../x"), "");
  EXPECT_EQ(plat::CreateTempFile(other, "x", "/y"), "");
  EXPECT_EQ(plat::CreateTempFile(other + "missing/", "x"), "");
}

TEST_F(TempDirTest, PlantedNamesAreSkippedNeverFollowed) {
  std::string dir = SubFolder("planted");
  std::string outside = SubFolder("outside");
  WriteFile(outside + "existing.txt", "keep");
  // A dangling link: opening it for creation without O_EXCL would create created.txt in the other
  // folder.
  ASSERT_EQ(::symlink((outside + "created.txt").c_str(), (dir + "qlA.tmp").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "existing.txt").c_str(), (dir + "qlB.tmp").c_str()), 0);
  WriteFile(dir + "qlC.tmp", "someone else's");
  // A and B are links and C is a file, so D is the first free name.
  Plan({"A", "B", "C", "D"});

  std::string path = plat::CreateTempFile(dir, "ql", ".tmp");
  EXPECT_EQ(path, dir + "qlD.tmp");
  EXPECT_TRUE(S_ISREG(ModeOf(path)));
  EXPECT_FALSE(Exists(outside + "created.txt"));
  EXPECT_EQ(ReadFile(outside + "existing.txt"), "keep");
  EXPECT_EQ(ReadFile(dir + "qlC.tmp"), "someone else's");
  EXPECT_TRUE(S_ISLNK(ModeOf(dir + "qlA.tmp")));
}

TEST_F(TempDirTest, GivesUpWhenEveryNameIsTaken) {
  std::string dir = SubFolder("full");
  WriteFile(dir + "qlA", "");
  // The source now answers A on every call, so the creation ends only if its number of attempts is
  // limited.
  Plan({"A"});
  EXPECT_EQ(plat::CreateTempFile(dir, "ql"), "");
}

TEST_F(TempDirTest, ThreadsShareOneFolderAndNeverGetTheSameFile) {
  constexpr int kThreads = 8, kFiles = 25;
  // Sized before the threads start: each thread writes only its own element, so no lock is needed.
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::string> folders(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      folders[t] = plat::PrivateTempFolder();
      for (int i = 0; i < kFiles; ++i) made[t].push_back(plat::CreateTempFile("", "t"));
    });
  for (auto& thread : threads) thread.join();
  std::set<std::string> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(folders[t], folders[0]);
    for (const std::string& path : made[t]) {
      EXPECT_EQ(path.compare(0, folders[0].size(), folders[0]), 0) << path;
      EXPECT_TRUE(S_ISREG(ModeOf(path))) << path;
      all.insert(path);
    }
  }
  // 8 threads with 25 files each make 200 paths; a path handed out twice would shrink the set.
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kFiles));
}

TEST_F(TempDirTest, RemoveTakesTheContentButNotLinkTargets) {
  std::string folder = plat::PrivateTempFolder();
  std::string outside = SubFolder("outside");
  WriteFile(outside + "target.txt", "keep");
  std::string file = plat::CreateTempFile("", "x");
  ::mkdir((folder + "sub").c_str(), 0700);
  WriteFile(folder + "sub/inner.txt", "inner");
  // A removal that descended through this link would delete target.txt.
  ASSERT_EQ(::symlink(outside.c_str(), (folder + "link").c_str()), 0);

  plat::RemovePrivateTempFolder();
  EXPECT_FALSE(Exists(folder));
  EXPECT_EQ(ReadFile(outside + "target.txt"), "keep");

  std::string next = plat::PrivateTempFolder();
  EXPECT_NE(next, folder);
  EXPECT_TRUE(S_ISDIR(ModeOf(next)));
}

TEST_F(TempDirTest, FolderIsRemadeWhenSweptAway) {
  std::string folder = plat::PrivateTempFolder();
  // rmdir takes only an empty folder, so it must run before a file is created there.
  ASSERT_EQ(::rmdir(folder.c_str()), 0);
  std::string file = plat::CreateTempFile("", "x");
  EXPECT_TRUE(S_ISREG(ModeOf(file))) << file;
}

// A child process has a folder of its own, removed when it exits normally; the parent's
// folder survives the child's exit.
TEST_F(TempDirTest, EachProcessRemovesItsOwnFolderAtExit) {
  std::string parentFolder = plat::PrivateTempFolder();
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  // The child starts with a copy of the parent's memory, including whatever is remembered of the
  // parent's folder.
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    std::string file = plat::CreateTempFile("", "child");
    std::string message = plat::PrivateTempFolder() + "\n" + file;
    bool written =
        !file.empty() && ::write(pipeFds[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::close(pipeFds[1]);
    std::exit(written ? 0 : 3);  // runs the exit handlers, unlike _exit
  }
  ::close(pipeFds[1]);
  std::string message;
  char buffer[4096];
  // read returns 0 only once every write end is closed, which is why the parent closes its own
  // first.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);

  size_t newline = message.find('\n');
  ASSERT_NE(newline, std::string::npos);
  std::string childFolder = message.substr(0, newline);
  std::string childFile = message.substr(newline + 1);
  EXPECT_NE(childFolder, parentFolder);
  EXPECT_EQ(childFile.compare(0, childFolder.size(), childFolder), 0);
  // waitpid has returned, so the child's exit handlers have finished and these checks cannot race
  // with them.
  EXPECT_FALSE(Exists(childFile));
  EXPECT_FALSE(Exists(childFolder));
  EXPECT_TRUE(S_ISDIR(ModeOf(parentFolder)));
}

}  // namespace
