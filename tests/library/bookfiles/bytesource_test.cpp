/*
 * Compares reads through a small window with direct reads of the same bytes, and counts in a
 * wrapper the reads that get past the window.
 */
#include "library/bookfiles/bytesource.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Counts the reads that reach the file.
class TCountingSource : public TByteSource {
 public:
  explicit TCountingSource(std::string_view bytes) : inner_(bytes) {}
  int64_t Size() const override { return inner_.Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override {
    ++reads;
    return inner_.ReadAt(offset, buffer, count);
  }
  // Mutable because ReadAt is const.
  mutable int reads = 0;

 private:
  TMemoryByteSource inner_;
};

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats after 256 bytes; adding i / 251 makes byte 256 differ from byte 0 (1
  // against 0), so a read shifted by 256 shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  return bytes;
}

TEST(WindowedByteSource, GivesWhatTheSourceGivesAnywhere) {
  const std::string bytes = Pattern(1000);
  TCountingSource file(bytes);
  TWindowedByteSource window(file, 64);
  std::mt19937 random(7);
  for (int i = 0; i < 2000; ++i) {
    // Offsets reach below 0 and past the 1000 bytes, and counts exceed the 64-byte window.
    int64_t offset = std::uniform_int_distribution<int64_t>(-2, 1010)(random);
    int64_t count = std::uniform_int_distribution<int64_t>(0, 100)(random);
    std::string expected(static_cast<size_t>(count), '\0'), got(static_cast<size_t>(count), '\0');
    int64_t want = file.ReadAt(offset, expected.data(), count);
    int64_t n = window.ReadAt(offset, got.data(), count);
    ASSERT_EQ(n, want) << "offset " << offset << " count " << count;
    if (n > 0) { EXPECT_EQ(got.substr(0, static_cast<size_t>(n)), expected.substr(0, static_cast<size_t>(n))); }
  }
  EXPECT_EQ(window.Size(), 1000);
}

TEST(WindowedByteSource, ReadsSideBySideCostOneFileRead) {
  const std::string bytes = Pattern(4096);
  TCountingSource file(bytes);
  TWindowedByteSource window(file, 1024);
  char record[17];
  // 60 records, the last ending at byte 1020, lie within one 1024-byte window.
  for (int64_t at = 0; at + 17 <= 1024; at += 17) ASSERT_EQ(window.ReadAt(at, record, 17), 17);
  EXPECT_EQ(file.reads, 1);
}

}  // namespace
