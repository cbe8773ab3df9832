#pragma once
// A file opened for reading. Reads at an offset do not move a shared position, so the
// GUI thread and the document server's threads can read the same file.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>

namespace plat {

class TFileStream {
 public:
  // Opens the native path read-only; nullptr with a reason in *error when that fails.
  static std::unique_ptr<TFileStream> Open(const std::string& nativePath, std::string* error = nullptr);
  ~TFileStream();
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Size() const;
  int64_t Position() const { return position_; }
  void Seek(int64_t position) { position_ = position; }
  // Reads up to count bytes at the position and moves it; returns the bytes read, -1 on error.
  int64_t Read(void* buffer, int64_t count);
  // Reads up to count bytes at the offset without moving the position.
  int64_t ReadAt(int64_t offset, void* buffer, int64_t count) const;
  const std::string& Path() const { return path_; }
  // The whole file mapped read-only, made on first use and kept while the stream is open:
  // for files that are not written while they are read. Empty when the file is empty or
  // cannot be mapped.
  std::span<const uint8_t> Map() const;
  // Maps the file and makes its page-table entries now, for a small file read at scattered
  // places right after: each first touch of a fresh mapping would otherwise fault.
  void MapPopulated() const;
  // The same for a part of a mapping about to be read whole: one call instead of a fault
  // per few pages.
  static void Populate(std::span<const uint8_t> mappedBytes);

 private:
  TFileStream(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::string path_;
  int64_t position_ = 0;
  mutable std::once_flag mapOnce_;
  mutable std::span<const uint8_t> mapped_;
};

}  // namespace plat
