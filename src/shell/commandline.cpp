// The program's command line.

#include "shell/commandline.h"

#include <unistd.h>
#include <QProcess>
#include <QString>
#include <cctype>
#include <filesystem>
#include <string_view>

#include "core/logging.h"
#include "core/routines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/text_qt.h"

namespace {

// Interprets the program's start arguments and prepares calls to other programs. Small predicates
// recognise the kind of start, ParseProtocolUrl splits a protocol address into server, port and
// path parts, and LayoutFromArgs and ResolveProgramCall turn names into files checked on disk. The
// helpers in the unnamed namespace check the characters and port of a protocol address. Nothing is
// kept between calls, and input that does not fit yields an empty result, false or a default
// instead of an exception of its own.
bool PathCharactersValid(std::string_view path) {
  for (char c : path)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != '/' && c != '\\')
      return false;
  return true;
}

// A gateway address keeps the gateway's path after the host.
bool HostCharactersValid(const std::string& server) {
  // Without a slash, slash is npos and the substr below takes the whole text as host.
  const size_t slash = server.find_first_of("/\\");
  if (slash != std::string::npos && !PathCharactersValid(std::string_view(server).substr(slash))) return false;
  const std::string host = server.substr(0, slash);
  if (host.empty()) return false;
  if (host.front() == '[') {
    // Three characters is the least that leaves something between the brackets: "[]" fails,
    // "[::1]" passes.
    if (host.size() < 3 || host.back() != ']') return false;
    for (size_t i = 1; i + 1 < host.size(); ++i)
      if (!std::isxdigit(static_cast<unsigned char>(host[i])) && host[i] != ':' && host[i] != '.') return false;
    return true;
  }
  for (char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

// The length limit keeps std::stoi from overflowing, as five digits reach 99999 at most. "00080"
// becomes "80", while "0", "70000" and "80a" give the default port.
std::string ValidPort(const std::string& text) {
  if (text.empty() || text.size() > 5) return DefaultProtocolPort;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return DefaultProtocolPort;
  const int port = std::stoi(text);
  return port >= 1 && port <= 65535 ? std::to_string(port) : DefaultProtocolPort;
}

}  // namespace

// The count must be exactly five, and it is tested first so that args[0] and args[1] exist.
bool IsSingleBrowserStart(const std::vector<std::string>& args) {
  return args.size() == 5 && plat::LowerCase(args[0]) == "singlebrowser" && ParseInt(args[1]) != 0;
}

// The word may stand anywhere in the first argument and in any case, so "/Install_Protokoll"
// counts too.
bool IsProtocolInstall(const std::vector<std::string>& args) {
  return !args.empty() && plat::LowerCase(args[0]).find("install_protokoll") != std::string::npos;
}

bool IsProtocolUrl(const std::string& arg) { return plat::LowerCase(arg).rfind("ql7q7:", 0) == 0; }

TProtocolAddress ParseProtocolUrl(const std::string& arg) {
  TProtocolAddress address;
  std::string rest = arg.size() > 6 ? arg.substr(6) : std::string();
  rest.erase(0, rest.find_first_not_of('/') == std::string::npos ? rest.size() : rest.find_first_not_of('/'));
  std::string server;
  const std::string lower = plat::LowerCase(rest);
  if (lower.find("quillarium7q7_cgi.exe?") != std::string::npos ||
      lower.find("quillarium7q7_isapi.dll?") != std::string::npos) {
    // The text before the first question mark is the server, and a second question mark ends what
    // is kept: "host/quillarium7q7_cgi.exe?a|b?c" becomes "host/quillarium7q7_cgi.exe|a|b".
    const size_t question = rest.find('?');
    server = rest.substr(0, question);
    const std::string after = rest.substr(question + 1);
    rest = server + "|" + after.substr(0, after.find('?'));
  } else {
    // Both slash kinds become the separator GetToken splits at. "host:8080/a/b" gives
    // "host:8080|a|b", with "host:8080" as server until the port is cut off below.
    rest = ReplaceChar(ReplaceChar(rest, '/', '|'), '\\', '|');
    server = rest.substr(0, rest.find('|'));
  }
  // A bracketed IPv6 host keeps its colons; the port follows the bracket.
  const size_t portColon = server.rfind(']') != std::string::npos && server.front() == '['
                               ? server.find(':', server.rfind(']'))
                               : server.find(':');
  if (portColon != std::string::npos) {
    address.Port = ValidPort(server.substr(portColon + 1));
    server.erase(portColon);
  }
  // Runs after the port is removed, because a colon is refused in a host without brackets.
  address.ValidHost = HostCharactersValid(server);
  address.Server = address.ValidHost ? server : std::string();
  address.Path1 = GetToken(rest, '|', 1);
  address.Path2 = GetToken(rest, '|', 2);
  return address;
}

// Stops at the first other argument: "NewInstance", "close", "main", "oneinstance" gives
// "newinstance" and "close". The words come back in lower case.
std::vector<std::string> LeadingInstanceWords(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  for (const std::string& arg : args) {
    const std::string word = plat::LowerCase(arg);
    if (word != "oneinstance" && word != "newinstance" && word != "close") break;
    words.push_back(word);
  }
  return words;
}

std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (const std::string& arg : args) line += arg + " ";
  return plat::Trim(line);
}

// Returns the layout's path relative to the program folder, or an empty string. A missing file is
// passed over silently, while one outside the folder is logged.
std::string LayoutFromArgs(const std::vector<std::string>& args, const std::string& programDir) {
  namespace fs = std::filesystem;
  if (args.empty() || args[0].empty()) return {};
  fs::path name(plat::NativePath(args[0]));
  // Replaces an existing extension as well: "main" and "main.txt" both become "main.qll".
  name.replace_extension(".qll");
  const fs::path folder(plat::NativePath(programDir));
  const fs::path full = name.is_absolute() ? name : folder / name;
  std::error_code error;
  if (!fs::is_regular_file(full, error)) return {};
  // The loader reads layouts from the program folder only: a file elsewhere leaves the
  // default layout in place.
  const fs::path root = fs::weakly_canonical(folder, error);
  // Canonical paths resolve links and "..", so a link inside the folder is judged by where it
  // points. With the folder "/opt/q", "/opt/q/sub/../main.qll" gives "main.qll", but "/etc/x.qll"
  // gives a path starting with ".." and is refused.
  const fs::path file = error ? fs::path() : fs::weakly_canonical(full, error);
  const fs::path inside = error || root.empty() ? fs::path() : file.lexically_relative(root);
  const std::string relative = inside.empty() || *inside.begin() == ".." ? std::string() : inside.string();
  if (relative.empty() || !plat::ConfinedJoin(plat::NativePath(programDir), plat::FromNativePath(relative))) {
    LogWarning("Layout outside the program folder not loaded, the default layout is used:" + args[0]);
    return {};
  }
  return plat::FromNativePath(relative);
}

// The prefix must be passed in lower case, since the arguments alone are lowered.
bool HasArgumentPrefix(const std::vector<std::string>& args, const std::string& prefix) {
  for (const std::string& arg : args)
    if (plat::LowerCase(arg).rfind(prefix, 0) == 0) return true;
  return false;
}

TProgramCall ResolveProgramCall(const std::string& text, const std::string& programDir) {
  // Double quotes keep a program path with spaces together as one word.
  const QStringList words = QProcess::splitCommand(plat::ToQString(plat::Trim(text)));
  if (words.isEmpty() || words.front().isEmpty()) return {};
  // Names written for the original platform use backslashes.
  std::filesystem::path program(plat::NativePath(plat::FromQString(words.front())));
  // A relative name is looked up in the program folder, not in the working directory or PATH.
  if (!program.is_absolute()) program = std::filesystem::path(plat::NativePath(programDir)) / program;
  std::error_code error;
  program = std::filesystem::weakly_canonical(program, error);
  // The file test is needed besides access, because directories usually carry the execute bit too.
  if (error || !std::filesystem::is_regular_file(program, error) || access(program.c_str(), X_OK) != 0) return {};
  TProgramCall call;
  call.Program = program.string();
  for (qsizetype i = 1; i < words.size(); ++i) call.Arguments.push_back(words[i].toStdString());
  return call;
}

// ParseInt and back makes the mode a plain decimal number, whatever text came in.
std::vector<std::string> UpdaterArguments(const std::string& updateMode) {
  return {"/RESTART=" + plat::ProgramFile(), "/MODE=" + std::to_string(ParseInt(updateMode))};
}
