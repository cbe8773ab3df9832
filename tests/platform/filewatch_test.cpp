#include "platform/filewatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/files.h"
#include "support/test_support.h"

namespace {

// Whether the count rises above the one given before the watch's thread is given up on;
// the notices arrive on their own thread, a moment after the change.
bool RisesAbove(const plat::TFileWatch& watch, uint64_t seen) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (watch.Changes() > seen) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Created, replaced whole, written in place, removed: each is seen; another file of the
// folder is not the watched one.
TEST(FileWatch, SeesEveryKindOfChangeOfTheFile) {
  const std::string folder = quilltest::SubFolder("filewatch");
  const std::string path = folder + "Quillarium.cfg";
  plat::TFileWatch watch(path);
  ASSERT_TRUE(watch.Watching());
  uint64_t seen = watch.Changes();

  quilltest::WriteFile(folder + "other.cfg", "x");
  quilltest::WriteFile(path, "[a]\n");  // created
  ASSERT_TRUE(RisesAbove(watch, seen));
  seen = watch.Changes();
  ASSERT_TRUE(plat::WriteFileAtomic(path, "[b]\n"));  // replaced by a rename
  ASSERT_TRUE(RisesAbove(watch, seen));
  seen = watch.Changes();
  if (FILE* file = std::fopen(path.c_str(), "r+")) {  // written in place, same size
    std::fputs("[c]", file);
    std::fclose(file);
  }
  ASSERT_TRUE(RisesAbove(watch, seen));
  seen = watch.Changes();
  ASSERT_EQ(std::remove(path.c_str()), 0);
  ASSERT_TRUE(RisesAbove(watch, seen));
  EXPECT_TRUE(watch.Watching());
}

TEST(FileWatch, AMissingFolderCannotBeWatched) {
  const plat::TFileWatch watch(quilltest::SubFolder("filewatch-missing") + "no/such/Quillarium.cfg");
  EXPECT_FALSE(watch.Watching());
}

// The folder removed: nothing more can be seen, which the watch says.
TEST(FileWatch, AFolderThatWentEndsTheWatch) {
  const std::string folder = quilltest::SubFolder("filewatch-gone") + "inner/";
  ASSERT_TRUE(plat::CreateFolders(folder));
  plat::TFileWatch watch(folder + "Quillarium.cfg");
  ASSERT_TRUE(watch.Watching());
  const uint64_t seen = watch.Changes();
  ASSERT_EQ(std::remove(folder.c_str()), 0);
  ASSERT_TRUE(RisesAbove(watch, seen));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (watch.Watching() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(watch.Watching());
}

}  // namespace
