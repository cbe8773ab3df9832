#pragma once
// The picture routines over files: loading a picture file of any supported format (with
// compressed ".qlc" files and the program's "Images" folder as fallback) into a 24-bit
// bitmap, and writing a picture in the format that a file name asks for. The decoding
// and encoding are done by the platform (platform/qlbitmap.h).
//
// LoadPicture takes names from the program and the layouts. Names that come from
// documents go through ConfinedPicturePath first.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "library/bookfiles/memorystream.h"
#include "platform/qlbitmap.h"

// The whole file decompressed into a new stream at position 0; null when the file is
// missing, empty or damaged. Content without the payload magic gives an empty stream.
std::unique_ptr<TMemoryStream> LoadCompressedFile(const std::string& fileName);

// Null when the file is missing or cannot be decoded (the latter logged). A relative name
// is taken from the program folder; a bare name that is missing there from its "Images"
// folder.
std::unique_ptr<TQLBitmap> LoadPicture(const std::string& fileName);

// Encodes the picture as the extension of fileName asks: ".gif", ".jpg"/".jpeg"/".jpe"/
// ".jfif" or ".bmp"; a trailing ".qlc" is first removed from fileName. The stream is
// rewound after writing. False for a null picture or stream, another extension (nothing
// written) or a failing encoder (logged).
bool SavePictureToStream(std::string& fileName, const TQLBitmap* picture, TMemoryStream* stream);

// Bytes of a picture decoded by the extension of its name; for "x.gif.qlc" by ".gif" (the
// bytes are already decompressed). Null, with a log line, when they cannot be decoded.
std::unique_ptr<TQLBitmap> DecodeNamedPicture(std::span<const uint8_t> bytes, const std::string& name);

// The native path of an existing picture file named by a document, only when it lies in
// one of the root folders (Windows-1252 paths; relative ones from the program folder). The
// name is tried as a path (a relative one from the program folder), then below each root.
std::optional<std::string> ConfinedPicturePath(const std::string& name, const std::vector<std::string>& roots);
