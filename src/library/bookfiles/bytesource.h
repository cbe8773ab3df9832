#pragma once
// Read-only bytes addressed by offset. Book files are read through positioned reads, so
// lookups and decompression on several threads never share a file position.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filestream.h"

class TByteSource {
 public:
  virtual ~TByteSource() = default;
  // -1 when the size cannot be had.
  virtual int64_t Size() const = 0;
  // Up to count bytes at the offset; the number read, 0 at the end, -1 on error.
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const = 0;
  // For messages: the file's path, or empty.
  virtual std::string Name() const { return {}; }
  // The whole source in memory, when it can be had so; empty otherwise.
  virtual std::span<const uint8_t> Bytes() const { return {}; }
};

// An open file; the stream must outlive the source. Its position is never used.
class TFileByteSource : public TByteSource {
 public:
  explicit TFileByteSource(const plat::TFileStream& file) : file_(file) {}
  int64_t Size() const override { return file_.Size(); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override {
    return file_.ReadAt(offset, buffer, count);
  }
  std::string Name() const override { return file_.Path(); }

 private:
  const plat::TFileStream& file_;
};

// Bytes held by the caller, who keeps them alive while the source is used.
class TMemoryByteSource : public TByteSource {
 public:
  explicit TMemoryByteSource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit TMemoryByteSource(std::string_view bytes)
      : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override;
  std::span<const uint8_t> Bytes() const override { return bytes_; }

 private:
  std::span<const uint8_t> bytes_;
};

// Reads through a window of the source kept in memory, so a run of small reads close to
// each other (records read one after another) costs one read of the file, not one each.
// Not for sharing between threads.
class TWindowedByteSource : public TByteSource {
 public:
  explicit TWindowedByteSource(const TByteSource& source, int64_t window = 16384)
      : source_(source), size_(source.Size()), window_(window) {}
  int64_t Size() const override { return size_; }
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const override;
  std::string Name() const override { return source_.Name(); }

 private:
  const TByteSource& source_;
  int64_t size_;
  int64_t window_;
  mutable std::vector<uint8_t> bytes_;
  mutable int64_t start_ = 0;
};
