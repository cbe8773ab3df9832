#pragma once
// Typed values of the remote book protocol: a type byte, a signed 32-bit little-endian
// payload length n and n payload bytes, one value after another.

#include <cstdint>
#include <memory>
#include <string>

#include "core/routines.h"
#include "library/bookfiles/memorystream.h"

class TStringList;

enum TValueType : uint8_t {
  vtInteger = 3,
  vtString = 5,
  vtStrings = 7,
  vtBytes = 9,
  vtItems = 10,
  vtBoolean = 11,
  vtError = 0xAA,
};

// Writers append at the stream's position; true when every byte was written.
bool WriteTypedValue(TMemoryStream& stream, uint8_t type, const void* data, int32_t n);
bool WriteTypedString(TMemoryStream& stream, const std::string& text);
bool WriteTypedInteger(TMemoryStream& stream, int32_t value);
bool WriteTypedBoolean(TMemoryStream& stream, bool value);
// The list's lines, each followed by CR LF; no list writes an empty value.
bool WriteTypedStrings(TMemoryStream& stream, const TStringList* list);

// Readers start at the stream's position, after the caller has read and checked the type
// byte. A missing stream reads as empty; a length that is negative or more than the stream
// holds gives the empty value of the kind, and nothing is allocated for it.
bool ReadValueType(TMemoryStream* stream, uint8_t& type);
std::string ReadTypedString(TMemoryStream* stream);
// 0 without reading the payload when the length is not 4.
int32_t ReadTypedInteger(TMemoryStream* stream);
HBArray ReadTypedBytes(TMemoryStream* stream);
// The payload as a new stream at position 0; none when it is empty or short.
std::unique_ptr<TMemoryStream> ReadTypedStream(TMemoryStream* stream);
