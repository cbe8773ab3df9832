#pragma once
// The entry points of an image plug-in library (C linkage, exported by name). Texts are
// zero-terminated Windows-1252; colours six lower-case hex digits, red first; the style
// the letters "b", "i", "u", "s" in that order. The picture is a whole BMP file that the
// library owns and keeps until its next call.

#include <cstdint>

extern "C" {
using TExternObjectInit = bool (*)();
using TExternObjectImage = bool (*)(const char* fontName, int32_t fontSize, const char* fontStyle,
                                    const char* fontColor, const char* backColor, int32_t zero1, int32_t zero2,
                                    int32_t resolution, const char* text, const uint8_t** data, int32_t* length,
                                    int32_t* unused1, int32_t* unused2);
using TExternObjectLastError = const char* (*)();
using TExternObjectCleanup = bool (*)();
}
