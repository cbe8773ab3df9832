/*
 * Turns payloads, a magic number and a zlib stream, into plain bytes under an output cap. The two
 * InflatePayload functions check the header, then feed one TInflater piece by piece, from memory
 * or from positioned reads, and go on only while it answers Truncated. They report by result code.
 * The wrappers after them use the process-wide cap, except DecompressReply, which takes its
 * caller's, and turn error codes into EDecompressError; NotPayload is no error to them.
 */
#include "library/bookfiles/payload.h"

#include <zlib.h>

#include <atomic>
#include <cstring>

#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

// Relaxed access is enough, as no other data is published along with the value.
std::atomic<size_t> gInflateCap{kDefaultInflateCap};

constexpr size_t kInputChunk = 64 * 1024;
constexpr size_t kOutputChunk = 64 * 1024;

// Built byte by byte, so neither the host's byte order nor the alignment of p matters: 24 07 02 20
// gives 0x20020724.
uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// One inflater fed chunk by chunk; the output grows only by what zlib produced.
class TInflater {
 public:
  // z_ starts zeroed, so zlib takes its default allocators. A failed init leaves ok_ false, and
  // Feed then answers Damaged.
  explicit TInflater(size_t cap) : cap_(cap) { ok_ = inflateInit(&z_) == Z_OK; }
  ~TInflater() {
    if (ok_) inflateEnd(&z_);
  }
  // zlib's state belongs to this one z_stream, and two copies would both end it.
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;

  // Ok when the stream ended, Truncated when it wants more input, else the error.
  TInflateResult Feed(const uint8_t* data, size_t size, HBArray& out) {
    if (!ok_) return TInflateResult::Damaged;
    z_.next_in = const_cast<Bytef*>(data);
    z_.avail_in = static_cast<uInt>(size);
    uint8_t chunk[kOutputChunk];
    for (;;) {
      z_.next_out = chunk;
      z_.avail_out = sizeof chunk;
      int rc = inflate(&z_, Z_NO_FLUSH);
      size_t produced = sizeof chunk - z_.avail_out;
      // produced_ never exceeds cap_, so the subtraction cannot wrap. With a cap of 100000 and
      // 65536 bytes already out, another full chunk is more than the 34464 left: just those are
      // appended.
      if (produced > cap_ - produced_) {
        out.insert(out.end(), chunk, chunk + (cap_ - produced_));
        produced_ = cap_;
        return TInflateResult::TooLarge;
      }
      out.insert(out.end(), chunk, chunk + produced);
      produced_ += produced;
      if (rc == Z_STREAM_END) return TInflateResult::Ok;
      // Input used up with room left in the chunk means zlib holds nothing back. A full chunk may
      // leave output pending, so the loop must run again before more input is asked for.
      if (rc == Z_BUF_ERROR || (rc == Z_OK && z_.avail_in == 0 && z_.avail_out != 0)) {
        return TInflateResult::Truncated;
      }
      // Z_NEED_DICT ends here too: a stream wanting a preset dictionary counts as damaged.
      if (rc != Z_OK) return TInflateResult::Damaged;
    }
  }

 private:
  z_stream z_{};
  bool ok_ = false;
  size_t cap_;
  size_t produced_ = 0;
};

void Raise(TInflateResult result) {
  throw EDecompressError(result, std::string("Decompression error: ") + InflateResultText(result));
}

}  // namespace

const char* InflateResultText(TInflateResult result) {
  switch (result) {
    case TInflateResult::Ok: return "ok";
    case TInflateResult::NotPayload: return "not a compressed payload";
    case TInflateResult::Damaged: return "damaged data";
    case TInflateResult::Truncated: return "data ends early";
    case TInflateResult::TooLarge: return "content too large";
    case TInflateResult::ReadFailed: return "read failed";
  }
  return "?";
}

size_t InflateCap() { return gInflateCap.load(std::memory_order_relaxed); }
void SetInflateCap(size_t bytes) { gInflateCap.store(bytes, std::memory_order_relaxed); }

bool IsCompressedPayload(std::span<const uint8_t> bytes) {
  // The size is tested first because ReadLe32 reads four bytes unchecked.
  return bytes.size() >= kPayloadHeaderSize && ReadLe32(bytes.data()) == kPayloadMagic;
}

TInflateResult InflatePayload(std::span<const uint8_t> payload, HBArray& out, size_t cap) {
  if (!IsCompressedPayload(payload)) return TInflateResult::NotPayload;
  TInflater inflater(cap);
  auto body = payload.subspan(kPayloadHeaderSize);
  // zlib counts input in 32-bit units, so very large inputs go in chunks.
  for (size_t at = 0;;) {
    size_t n = std::min(body.size() - at, size_t{1} << 30);
    TInflateResult result = inflater.Feed(body.data() + at, n, out);
    at += n;
    // Truncated is final only once the whole body was fed. A bare header feeds zero bytes once and
    // ends as Truncated.
    if (result != TInflateResult::Truncated || at >= body.size()) return result;
  }
}

TInflateResult InflatePayloadAt(const TByteSource& source, int64_t offset, int64_t length, HBArray& out, size_t cap) {
  int64_t size = source.Size();
  if (offset < 0 || length < 0 || size < 0 || offset > size) return TInflateResult::ReadFailed;
  // Compared with size - offset, since offset + length could overflow.
  if (length > size - offset) length = size - offset;
  uint8_t head[kPayloadHeaderSize];
  if (length < static_cast<int64_t>(kPayloadHeaderSize)) return TInflateResult::NotPayload;
  if (source.ReadAt(offset, head, sizeof head) != static_cast<int64_t>(sizeof head)) {
    return TInflateResult::ReadFailed;
  }
  if (ReadLe32(head) != kPayloadMagic) return TInflateResult::NotPayload;
  TInflater inflater(cap);
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min<int64_t>(length, kInputChunk)));
  int64_t at = kPayloadHeaderSize;
  // Remains the answer for a bare header, where the loop never runs.
  TInflateResult result = TInflateResult::Truncated;
  while (at < length) {
    int64_t want = std::min<int64_t>(length - at, static_cast<int64_t>(chunk.size()));
    int64_t got = source.ReadAt(offset + at, chunk.data(), want);
    // A short read is fine, as at moves by what arrived; no bytes at all is a failure.
    if (got <= 0) return TInflateResult::ReadFailed;
    at += got;
    result = inflater.Feed(chunk.data(), static_cast<size_t>(got), out);
    if (result != TInflateResult::Truncated) return result;
  }
  return result;
}

void QlcUnCompressStream(TMemoryStream& source, TMemoryStream& destination) {
  source.Seek(0);
  destination.Seek(0);
  HBArray out;
  TInflateResult result = InflatePayload(source.Bytes(), out, InflateCap());
  // Output inflated before an error is still written, and the destination rewound, before the
  // throw below. Without the magic number nothing is written.
  destination.Write(out);
  destination.Seek(0);
  if (result != TInflateResult::Ok && result != TInflateResult::NotPayload) Raise(result);
}

HBArray DecompressBytes(const HBArray& input) {
  HBArray out;
  TInflateResult result = InflatePayload(input, out, InflateCap());
  if (result == TInflateResult::NotPayload) return {};
  if (result != TInflateResult::Ok) Raise(result);
  return out;
}

HBArray DecompressBytesAt(const TByteSource& source, int64_t offset, int64_t length) {
  HBArray out;
  TInflateResult result = InflatePayloadAt(source, offset, length, out, InflateCap());
  if (result == TInflateResult::NotPayload) return {};
  if (result != TInflateResult::Ok) Raise(result);
  return out;
}

void DecompressIfQlc(HBArray& bytes, std::string& name) {
  if (name.size() < 4 || AnsiLowerCase(std::string_view(name).substr(name.size() - 4)) != ".qlc") return;
  // Shortened before decompressing, so the name stays changed if that throws.
  name.resize(name.size() - 4);
  if (!bytes.empty()) bytes = DecompressBytes(bytes);
}


std::unique_ptr<TMemoryStream> DecompressReply(const TMemoryStream& reply, size_t cap) {
  HBArray out;
  TInflateResult result = InflatePayload(reply.Bytes(), out, cap);
  if (result != TInflateResult::Ok && result != TInflateResult::NotPayload) Raise(result);
  // Reached with empty output both without the magic number and for a payload that inflates to
  // nothing; the latter is returned with its header.
  if (out.empty()) out = reply.Bytes();
  return std::make_unique<TMemoryStream>(std::move(out));
}
