#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/test_support.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A save that was killed before its rename leaves its temporary file; the next save of the
// same file removes it, and nothing else: a user's own hidden files beside it stay.
TEST(AtomicReplacement, RemovesTheLeftoversOfKilledSavesOfTheSameFile) {
  const std::string folder = quilltest::SubFolder("leftovers");
  const std::string target = folder + "DynDokIdx.idx";
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {".DynDokIdx.idx.ql_save_a1B2c3", true},
      {".DynDokIdx.idx.ql_save_ZZZZZZ", true},
      {".DynDokIdx.idx.ql_save_a1B2c", false},    // not six characters
      {".DynDokIdx.idx.ql_save_a1B2c3d", false},  // seven
      {".DynDokIdx.idx.ql_save_a1B-c3", false},   // not drawn by mkstemp
      {".DynDokIdx.idx", false},
      {"DynDokIdx.idx.ql_save_a1B2c3", false},  // no dot in front
      {".Other.idx.ql_save_a1B2c3", false},     // another file's
      {".dyndokidx.idx.ql_save_a1B2c3", false},
      // The user's own: names that only look like a temporary file of some program.
      {".DynDokIdx.idx.a1B2c3", false},
      {".DynDokIdx.idx.backup", false},
      {".DynDokIdx.idx.2024v1", false},
  };
  for (const Case& c : cases) quilltest::WriteFile(folder + c.name, "half written");
  // A link under a leftover's name is not followed, and stays.
  const std::string outside = quilltest::SubFolder("leftovers-outside") + "kept";
  quilltest::WriteFile(outside, "kept");
  ASSERT_EQ(::symlink(outside.c_str(), (folder + ".DynDokIdx.idx.ql_save_LINK00").c_str()), 0);
  // The temporary file of a save still running holds its lock.
  const std::string running = folder + ".DynDokIdx.idx.ql_save_run123";
  quilltest::WriteFile(running, "being written");
  const int lock = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(target, "neu", &error)) << error;
  EXPECT_EQ(quilltest::ReadFile(target), "neu");
  for (const Case& c : cases) EXPECT_EQ(!Exists(folder + c.name), c.removed) << c.name;
  EXPECT_TRUE(Exists(folder + ".DynDokIdx.idx.ql_save_LINK00"));
  EXPECT_EQ(quilltest::ReadFile(outside), "kept");
  EXPECT_EQ(quilltest::ReadFile(running), "being written");
  ::close(lock);

  // Unlocked, it is a leftover at the next save; the save's own file is never left.
  ASSERT_TRUE(plat::WriteFileAtomic(target, "neuer", &error)) << error;
  EXPECT_FALSE(Exists(running));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  std::set<std::string> expected{"DynDokIdx.idx", ".DynDokIdx.idx.ql_save_LINK00"};
  for (const Case& c : cases) {
    if (!c.removed) expected.insert(c.name);
  }
  EXPECT_EQ(names, expected);
}

// A file reached through a symbolic link: the target gets the content, the link stays a
// link (also when it is relative, goes through a second link or names a missing file).
TEST(AtomicReplacement, WritesThroughSymbolicLinks) {
  const std::string folder = quilltest::SubFolder("links");
  const std::string elsewhere = quilltest::SubFolder("links-target");
  quilltest::WriteFile(elsewhere + "real.store", "old");
  ASSERT_EQ(::symlink((elsewhere + "real.store").c_str(), (folder + "first").c_str()), 0);
  ASSERT_EQ(::symlink("first", (folder + "second").c_str()), 0);
  ASSERT_EQ(::symlink("../links-target/missing.store", (folder + "dangling").c_str()), 0);
  ::chmod((elsewhere + "real.store").c_str(), 0640);

  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(folder + "second", "new", &error)) << error;
  ASSERT_TRUE(plat::WriteFileAtomic(folder + "dangling", "made", &error)) << error;
  struct stat info {};
  for (const char* name : {"first", "second", "dangling"}) {
    ASSERT_EQ(::lstat((folder + name).c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << name;
  }
  EXPECT_EQ(quilltest::ReadFile(elsewhere + "real.store"), "new");
  EXPECT_EQ(quilltest::ReadFile(elsewhere + "missing.store"), "made");
  ASSERT_EQ(::stat((elsewhere + "real.store").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u) << "the target keeps its rights";
}

// Another process's sweep may remove a temporary file between its making and its locking;
// the save then makes another one and succeeds.
TEST(AtomicReplacement, ASweepOfAnotherSaveNeverFailsThisOne) {
  const std::string folder = quilltest::SubFolder("sweep");
  const std::string target = folder + "export.html";
  std::atomic<bool> stop{false};
  std::atomic<int> swept{0};
  // What a sweep does: remove whatever temporary file is not locked.
  std::thread sweeper([&] {
    while (!stop) {
      for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".export.html.ql_save_")) continue;
        int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlink(entry.path().c_str()) == 0) ++swept;
        ::close(fd);
      }
    }
  });
  int failed = 0;
  std::string error;
  for (int i = 0; i < 2000; ++i)
    if (!plat::WriteFileAtomic(target, "page " + std::to_string(i), &error)) ++failed;
  stop = true;
  sweeper.join();
  EXPECT_EQ(failed, 0) << error;
  EXPECT_EQ(quilltest::ReadFile(target), "page 1999");
}

}  // namespace

// A path read from the system passes the Windows-1252 layers and comes back to the same
// file: characters the code page lacks, bytes that are no UTF-8 and the two escape bytes'
// own characters survive, while a path the code page can write is spelled as before.
TEST(NativePaths, ComeBackFromWindows1252Unchanged) {
  const struct {
    std::string native;
    std::string path1252;  // empty: only the round trip is checked
  } cases[] = {
      {"/home/a/B\xC3\xBC" "cher/x.rtf", "/home/a/B\xFC" "cher/x.rtf"},
      {"/tmp/\xE2\x82\xAC\xE2\x80\x9E", "/tmp/\x80\x84"},
      {"/home/\xD0\x94\xD0\xBE\xD0\xBC/tmp/ql1.rtf", ""},
      {"/\xE6\x9B\xB8/\xF0\x9F\x93\x9A.png", ""},
      {"/a/\xC2\x81\xC2\x8D/b", ""},
      {"/a/\xFF\xD0" "AB\xE2\x82/c", ""},
      {"/a/\xD0\x94" "123456", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    const std::string path1252 = plat::FromNativePath(c.native);
    if (!c.path1252.empty()) EXPECT_EQ(path1252, c.path1252);
    EXPECT_EQ(path1252.find('?'), std::string::npos);
    EXPECT_EQ(plat::NativePath(path1252), c.native);
  }
  // Case folding of the Windows-1252 form, as the book set does, keeps the escapes.
  EXPECT_EQ(plat::NativePath(plat::AnsiLowerCase(plat::FromNativePath("/X/\xD0\x94\xD0\xBE\xD0\xBC"))),
            "/x/\xD0\x94\xD0\xBE\xD0\xBC");
  // The bytes alone, or with anything but their digits after them, stay what they are.
  EXPECT_EQ(plat::NativePath("a\x81" "b\x8D" "Z\\c"), "a\xC2\x81" "b\xC2\x8D" "Z/c");
  EXPECT_EQ(plat::NativePath("x\x81" "00005C"), "x\xC2\x81" "00005C") << "no escape of a character the code page has";
  // A file in a folder outside the code page is found through its Windows-1252 path.
  const std::string folder = quilltest::SubFolder("\xD0\x94\xD0\xBE\xD0\xBC \xE6\x9B\xB8");
  quilltest::WriteFile(folder + "datei.txt", "x");
  EXPECT_TRUE(plat::FileExists(plat::NativePath(plat::FromNativePath(folder) + "datei.txt")));
}

// A process that read the settings file is marked as its reader while it runs, however
// it ends: another process learns whether such a reader runs, and the marks of ended ones
// go.
TEST(ReaderMarks, AnotherRunningReaderIsSeenWhileItRuns) {
  const std::string folder = quilltest::SubFolder("readers");
  const std::string file = folder + "settings.store";
  plat::MarkAsReaderOf(file);
  EXPECT_FALSE(plat::OtherReadersOf(file)) << "this process alone";
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed" : "ended");
    int marked[2], go[2];
    ASSERT_EQ(::pipe(marked), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      plat::MarkAsReaderOf(file);
      char byte = 0;
      const bool ok = ::write(marked[1], "m", 1) == 1 && ::read(go[0], &byte, 1) == 1;
      ::_exit(ok ? 0 : 1);
    }
    char byte = 0;
    ASSERT_EQ(::read(marked[0], &byte, 1), 1);
    EXPECT_TRUE(plat::OtherReadersOf(file));
    if (killed) ::kill(child, SIGKILL);
    EXPECT_EQ(::write(go[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (int fd : {marked[0], marked[1], go[0], go[1]}) ::close(fd);
    EXPECT_FALSE(plat::OtherReadersOf(file));
    size_t marks = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) marks += entry.is_regular_file();
    EXPECT_EQ(marks, 1u) << "this process's own mark alone";
  }
}

// A program the reader starts holds none of the files the reader keeps locked (a file
// being printed, its mark as a reader), so neither stays locked while the program runs.
TEST(ReaderMarks, AProgramTheReaderStartsHoldsNoneOfItsLockedFiles) {
  const std::string folder = quilltest::SubFolder("inherited");
  plat::TTemporaryBeside printing(folder + "druck.pdf");
  ASSERT_FALSE(printing.Path().empty());
  plat::MarkAsReaderOf(folder + "settings.store");
  const std::string open = quilltest::RunCommand("ls -l /proc/self/fd");
  ASSERT_NE(open.find(" -> "), std::string::npos) << open;
  EXPECT_EQ(open.find(printing.Path()), std::string::npos) << open;
  EXPECT_EQ(open.find(".ql_reader_"), std::string::npos) << open;
}
