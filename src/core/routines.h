#pragma once
// Shared routines of every subsystem: files, paths, strings and numbers, and the
// operating-system services. Failure is reported by an empty result, -1 or false and,
// where a caller could otherwise miss it, by a LogError line.
// Texts and file names are Windows-1252 byte strings; positions are 1-based.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filestream.h"

class TStringList;

// A whole file or document.
using HBArray = std::vector<uint8_t>;

// --- Files -------------------------------------------------------------------------------

// Opens the file for reading; on failure logs "Exception open <name>:<reason>" and leaves
// the stream as it was (callers preset it to none).
void OpenFileStream(std::unique_ptr<plat::TFileStream>& stream, const std::string& fileName);
std::string LoadFileToString(const std::string& fileName);
HBArray LoadFileToBytes(const std::string& fileName);
// Replaces the file atomically; false (and a LogError line) when it could not be written.
bool SaveStringToFile(const std::string& fileName, const std::string& text);
// Creates or replaces the file with the bytes (an empty array gives an empty file), atomically;
// false (and a LogError line) when it could not be written.
bool SaveBytesToFile(const std::string& fileName, const HBArray& bytes);

// The process's private folder for temporary files, with a trailing delimiter.
std::string GetTempDir();
// A new empty file, created exclusively in the folder; empty when it could not be made.
std::string GetTempFileNameIn(const std::string& folder, const std::string& prefix);
// A new empty file in the private temporary folder (never a reserved free name).
std::string NewTempFileName(const std::string& prefix);

std::string GetExactFileName(const std::string& fileName);
// An absolute path with every component spelled as stored on disk; a folder ends with a
// delimiter. Unchanged when it holds "*", is relative, or a component is missing.
std::string CorrectPathCase(const std::string& path);
// The file of this computer a link names by its whole path ("?" and "#" parts left off),
// spelled as on disk; empty when the link is relative or no such file exists.
std::string DiskFileOfLink(const std::string& link);
std::string GetFileInfoField(const std::string& fileName, int kind);

// --- Paths, addresses and strings -----------------------------------------------------------

void IncludeTrailingSlash(std::string& text);
bool SplitDocumentUrl(const std::string& address, std::string& folder, std::string& name, std::string& suffix);
std::string GetToken(std::string_view text, char delimiter, int index);
int IndexOfNameIn(const TStringList* list, const std::string& name);
int CountChar(char c, std::string_view text);
int FirstCharPos(std::string_view chars, std::string_view text);
// Position of the last occurrence of the substring; 0 when none (or for an empty one).
int LastPos(std::string_view substring, std::string_view text);
std::string ReplaceChar(std::string text, char from, char to);

// --- Numbers -----------------------------------------------------------------------------

int32_t ParseInt(std::string_view text);
// Strict integer conversion as INI values and window positions need it: optional blanks,
// an optional sign, then decimal digits, or "$", "0x" or "x" and hexadecimal digits (read
// as 32 bits); nothing after them. False for anything else or a value outside 32 bits.
bool TryStrToInt(std::string_view text, int32_t& value);
std::string IntToRoman(const std::string& decimalText);
std::string IntToHex8(int32_t value);
int32_t Hex8ToInt(std::string_view text);
// Exactly eight hexadecimal digits, as 32 bits; false for anything else.
bool ReadHex8(std::string_view text, uint32_t& value);

// --- Colours and points -------------------------------------------------------------------

// The system's colour value: red + green * 256 + blue * 65536.
using TColor = uint32_t;
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
};

// "#RRGGBB" or "RRGGBB" (characters after the sixth ignored); the default for an empty
// text or when any of the three pairs is missing or not hexadecimal.
TColor HtmlColorToColor(std::string_view text, TColor defaultColor);
// Six lower-case hexadecimal digits, red first: 255 gives "ff0000".
std::string ColorToHex(TColor color);
// Whether the straight-line distance between the points is at most the distance.
bool PointsWithin(TPoint a, TPoint b, int32_t distance);

// --- System ------------------------------------------------------------------------------

int64_t GetPerfCounter();
std::string PerfElapsedText(int64_t startCount);
void LogRegistryError(const std::string& group, const std::string& keyText);
// A string value of the user's settings store: the default when the key is missing, the
// empty string when only the value is; a key that exists but cannot be opened is logged
// (group "GlobalRead") and gives the default.
std::string ReadUserRegistryString(const std::string& keyPath, const std::string& valueName,
                                   const std::string& defaultValue);
bool GetFileVersionString(const std::string& fileName, const std::string& key, std::string& value);
bool GetFileVersionFields(const std::string& fileName, std::string& fileVersion, std::string& companyName,
                          std::string& productName);
bool IsWinNT();
void GetOSVersionInfo(int32_t& platformId, int32_t& major, int32_t& minor, int32_t& build, std::string& servicePack);
// False when the desktop did not get its handler entry, with the reason (UTF-8) in *failure.
bool RegisterUrlProtocol(const std::string& protocol, const std::string& programPath, std::string* failure = nullptr);
void OpenUrlInBrowser(const std::string& address);
