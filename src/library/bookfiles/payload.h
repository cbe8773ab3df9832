#pragma once
// Compressed payloads: the magic number 0x20020724 (little-endian) followed by a zlib
// stream. Container records flagged as compressed, ".qlc" files, symbol pictures and
// replies of a remote book share this form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "core/routines.h"
#include "library/bookfiles/bytesource.h"
#include "library/bookfiles/memorystream.h"

constexpr uint32_t kPayloadMagic = 0x20020724;
constexpr size_t kPayloadHeaderSize = 4;
constexpr size_t kDefaultInflateCap = size_t{256} << 20;

enum class TInflateResult {
  Ok,
  NotPayload,  // no magic number: not an error, the result is empty
  Damaged,     // zlib reports bad data
  Truncated,   // the data ends before the stream's end marker
  TooLarge,    // the output would pass the cap
  ReadFailed,  // the file could not be read
};

const char* InflateResultText(TInflateResult result);

// Raised by the wrappers below, as the readers' callers expect of damaged data.
class EDecompressError : public std::runtime_error {
 public:
  EDecompressError(TInflateResult result, const std::string& message) : std::runtime_error(message), result_(result) {}
  TInflateResult Result() const { return result_; }

 private:
  TInflateResult result_;
};

// The cap on inflated output used by the wrappers (any thread may read it).
size_t InflateCap();
void SetInflateCap(size_t bytes);

bool IsCompressedPayload(std::span<const uint8_t> bytes);

// Appends the inflated content to out. Bytes after the end of the zlib stream are ignored.
// On an error out holds what was inflated before it, never more than cap bytes.
TInflateResult InflatePayload(std::span<const uint8_t> payload, HBArray& out, size_t cap = kDefaultInflateCap);
// The same over length bytes of a source at offset, read in chunks with positioned reads.
TInflateResult InflatePayloadAt(const TByteSource& source, int64_t offset, int64_t length, HBArray& out,
                                size_t cap = kDefaultInflateCap);

// Rewinds both streams, inflates the source into the destination from position 0 when the
// source starts with the magic number, and rewinds both again. Throws EDecompressError.
void QlcUnCompressStream(TMemoryStream& source, TMemoryStream& destination);
// Empty for empty input and for input without the magic number. Throws EDecompressError.
HBArray DecompressBytes(const HBArray& input);
// The same for length bytes of a source at offset, inflated as they are read; a read that
// failed throws EDecompressError with ReadFailed.
HBArray DecompressBytesAt(const TByteSource& source, int64_t offset, int64_t length);
// For a name ending in ".qlc" (any case): strips that extension and decompresses bytes.
void DecompressIfQlc(HBArray& bytes, std::string& name);
// A remote server's reply: its decompressed content in a new stream at position 0 when
// that is not empty, else a copy of the reply as it came. Inflated output beyond cap bytes,
// a damaged or cut stream throw EDecompressError.
std::unique_ptr<TMemoryStream> DecompressReply(const TMemoryStream& reply, size_t cap = kDefaultInflateCap);
