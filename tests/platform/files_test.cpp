#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/test_support.h"

namespace {

bool Exists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// A save that was killed before its rename leaves its temporary file; the next save of the
// same file removes it, and nothing else.
TEST(AtomicReplacement, RemovesTheLeftoversOfKilledSavesOfTheSameFile) {
  const std::string folder = quilltest::SubFolder("leftovers");
  const std::string target = folder + "DynDokIdx.idx";
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {".DynDokIdx.idx.a1B2c3", true},   {".DynDokIdx.idx.ZZZZZZ", true},
      {".DynDokIdx.idx.a1B2c", false},                                     // not six characters
      {".DynDokIdx.idx.a1B2c3d", false},                                   // seven
      {".DynDokIdx.idx.a1B-c3", false},                                    // not drawn by mkstemp
      {".DynDokIdx.idx", false},         {"DynDokIdx.idx.a1B2c3", false},  // no dot in front
      {".Other.idx.a1B2c3", false},                                        // another file's
      {".dyndokidx.idx.a1B2c3", false},
  };
  for (const Case& c : cases) quilltest::WriteFile(folder + c.name, "half written");
  // A link under a leftover's name is not followed, and stays.
  const std::string outside = quilltest::SubFolder("leftovers-outside") + "kept";
  quilltest::WriteFile(outside, "kept");
  ASSERT_EQ(::symlink(outside.c_str(), (folder + ".DynDokIdx.idx.LINK00").c_str()), 0);
  // The temporary file of a save still running holds its lock.
  const std::string running = folder + ".DynDokIdx.idx.run123";
  quilltest::WriteFile(running, "being written");
  const int lock = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);

  std::string error;
  ASSERT_TRUE(plat::WriteFileAtomic(target, "neu", &error)) << error;
  EXPECT_EQ(quilltest::ReadFile(target), "neu");
  for (const Case& c : cases) EXPECT_EQ(!Exists(folder + c.name), c.removed) << c.name;
  EXPECT_TRUE(Exists(folder + ".DynDokIdx.idx.LINK00"));
  EXPECT_EQ(quilltest::ReadFile(outside), "kept");
  EXPECT_EQ(quilltest::ReadFile(running), "being written");
  ::close(lock);

  // Unlocked, it is a leftover at the next save; the save's own file is never left.
  ASSERT_TRUE(plat::WriteFileAtomic(target, "neuer", &error)) << error;
  EXPECT_FALSE(Exists(running));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  std::set<std::string> expected{"DynDokIdx.idx", ".DynDokIdx.idx.LINK00"};
  for (const Case& c : cases) {
    if (!c.removed) expected.insert(c.name);
  }
  EXPECT_EQ(names, expected);
}

}  // namespace
