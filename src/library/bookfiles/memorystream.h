#pragma once
// A growable byte stream with a position: the form in which requests and replies of a
// remote book travel, and the target of decompressing one.

#include <cstdint>
#include <span>
#include <vector>

class TMemoryStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const { return position_; }
  // Positions beyond the end are allowed; reading there gives nothing, writing pads with 0.
  void Seek(int64_t position) { position_ = position < 0 ? 0 : position; }
  int64_t Remaining() const { return position_ < Size() ? Size() - position_ : 0; }

  // Up to count bytes from the position, which moves past them; the number read.
  int64_t Read(void* buffer, int64_t count);
  // Writes at the position (growing the stream) and moves past the bytes.
  int64_t Write(const void* buffer, int64_t count);
  int64_t Write(std::span<const uint8_t> bytes) { return Write(bytes.data(), static_cast<int64_t>(bytes.size())); }

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t>& Bytes() { return bytes_; }
  void Clear() {
    bytes_.clear();
    position_ = 0;
  }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
};
