#pragma once
// Handing addresses to the desktop and registering the reader as the handler of its
// own URL scheme.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat {

enum class OpenUrlResult { Opened, Refused, Failed };

// The desktop's program (its .desktop entry name) for a file, by the file's type; empty when
// none is known or the desktop does not answer in time.
std::string DesktopProgramFor(const std::string& path);

// Whether the text holds a control character (below 32, or 127); with escaped, also one
// written as "%" and two hexadecimal digits.
bool HoldsControlCharacter(const std::string& text, bool escaped);

// Opens an http, https or mailto address (Windows-1252) with the desktop's handler,
// started with an argument list. Other schemes, malformed addresses and addresses with
// control characters (in a mailto address also escaped ones) are refused.
OpenUrlResult OpenExternalUrl(const std::string& address1252, std::string* reason = nullptr);

// Replaces the program that receives the checked address (tests record it instead).
using UrlOpener = std::function<bool(const std::string& urlUtf8)>;
void SetUrlOpener(UrlOpener opener);

// Folder of the user's desktop entries ($QUILLARIUM_HOME/applications when set).
std::string UserApplicationsFolder();

// Writes the desktop entry that hands "<scheme>:" addresses to the program as one
// argument, and makes it the default handler when xdg-mime is there.
bool InstallUrlHandler(const std::string& scheme, const std::string& programNative, std::string* error = nullptr);

// File name of the desktop entry for the scheme.
std::string UrlHandlerEntryName(const std::string& scheme);

// The program's entry in the desktop's menu and its icon name.
inline constexpr char MenuEntryName[] = "quillarium.desktop";
inline constexpr char ProgramIconName[] = "quillarium";

// Folder of the user's icon theme "hicolor" ($QUILLARIUM_HOME/icons/hicolor/ when set).
std::string UserIconThemeFolder();

// Writes the program's menu entry and its icon (a PNG of size x size pixels) into the
// user's folders, replacing earlier ones.
bool InstallMenuEntry(const std::string& programNative, const std::vector<uint8_t>& iconPng, int size,
                      std::string* error = nullptr);

}  // namespace plat
