#pragma once
// The program's command line: the forms the start recognises and where each may stand.
// Arguments are Windows-1252, without the program name.

#include <string>
#include <vector>

// Window message numbers and the copy-data tag of a command line handed to another
// instance.
inline constexpr int COPYDATA_COMMANDLINE = 2028;
inline constexpr int WM_SINGLEBROWSER_READY = 2135;

// The online updater in the program folder.
inline constexpr char UpdaterProgram[] = "QL7Q7OnlineUpdate";
// Its arguments: "/RESTART=" and this program's path, "/MODE=" and the option UPDATEMODE
// as a number (0 when empty).
std::vector<std::string> UpdaterArguments(const std::string& updateMode);

// Default port of a "ql7q7:" server.
inline constexpr char DefaultProtocolPort[] = "1541";

// A "ql7q7:" argument taken apart. Valid only when the host is a name or an address made
// of letters, digits, '.', '-', '_' or a bracketed IPv6 address; the port is always a
// number from 1 to 65535 ("1541" otherwise).
struct TProtocolAddress {
  std::string Server;
  std::string Port = DefaultProtocolPort;
  std::string Path1;
  std::string Path2;
  bool ValidHost = false;
};

// The five-argument single-browser start: "singlebrowser" <owner> <parent> <instance
// word> <file>, owner a non-zero number.
bool IsSingleBrowserStart(const std::vector<std::string>& args);
bool IsProtocolInstall(const std::vector<std::string>& args);
bool IsProtocolUrl(const std::string& arg);
TProtocolAddress ParseProtocolUrl(const std::string& arg);

// The leading run of "oneinstance", "newinstance" and "close", lower-cased.
std::vector<std::string> LeadingInstanceWords(const std::vector<std::string>& args);
// Every argument followed by one blank, trimmed at both ends.
std::string JoinCommandLine(const std::vector<std::string>& args);
// The first argument with ".qll" in place of its extension, when that file exists
// (relative names from the program folder); empty otherwise.
std::string LayoutFromArgs(const std::vector<std::string>& args, const std::string& programDir);
// Whether any argument, lower-cased, begins with the prefix.
bool HasArgumentPrefix(const std::vector<std::string>& args, const std::string& prefix);

// A program named by the settings (the exit program): split into words without a shell,
// the first resolved against the program folder unless absolute. Empty when the text names
// nothing or the file is no executable regular file.
struct TProgramCall {
  std::string Program;  // native
  std::vector<std::string> Arguments;
};
TProgramCall ResolveProgramCall(const std::string& text, const std::string& programDir);
