/*
 * Connects the reader with the desktop by running xdg-open and xdg-mime and by writing desktop
 * entries into the user's data folder. An address to open is checked as text, parsed and checked
 * again as a URL, and then handed over fully encoded, either to the opener that was set or to
 * xdg-open. The two install functions share the check and the quoting of the program's path and
 * the choice of folder. They check their input before they write anything. A mutex guards the
 * opener, the one piece of state kept between calls.
 */
#include "platform/desktop.h"

#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <cstdlib>
#include <mutex>

#include "platform/files.h"
#include "platform/text.h"

namespace plat {
namespace {

std::mutex gOpenerMutex;
// Empty until SetUrlOpener stores one; while it is empty, addresses go to xdg-open.
UrlOpener gOpener;

bool StartDesktopOpener(const std::string& url) {
  // The address travels as one argument with no shell between, so its characters need no quoting.
  // True means that xdg-open was started, not that it could show the address.
  return QProcess::startDetached(QStringLiteral("xdg-open"), {QString::fromStdString(url)});
}

bool ValidScheme(const std::string& scheme) {
  // The scheme becomes part of a file name and of the entry's lines, so a slash, a space or a line
  // break must not get through. Capitals are refused too.
  if (scheme.empty() || !(scheme[0] >= 'a' && scheme[0] <= 'z')) return false;
  for (char c : scheme)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-')) return false;
  return true;
}

// A path an Exec line can carry: a key file's string holds no control character but the
// TAB, which it writes as "\t".
bool ExecPathAllowed(const std::string& path) {
  // Read as unsigned, since bytes from 128 up, as in UTF-8 names, would be negative in a signed
  // char and fail the test for values below 32.
  for (const unsigned char c : path)
    if ((c < 32 && c != '\t') || c == 127) return false;
  return true;
}

// One argument of an Exec line: always quoted, with the characters the desktop-entry rules
// reserve inside quotes escaped, then the string-value escape of the key file on top.
std::string QuoteExecArgument(const std::string& argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single percent sign starts a field code such as %u in an Exec line; doubled, it stands for
    // itself.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  // The reader of the entry undoes this escape first and the quoting second, so it is applied
  // last. A path a$b becomes "a\$b" in the first pass and "a\\$b" here, quotes included.
  for (char c : quoted) {
    if (c == '\t') {
      value += "\\t";
      continue;
    }
    if (c == '\\') value += '\\';
    value += c;
  }
  return value;
}

// Mail programs attach the file that an "attach", "attachment" or similar parameter of a
// mailto address names. Looked for in the address as a mail program may decode it: once,
// twice or thrice percent-decoded.
bool NamesAttachment(const std::string& address) {
  QByteArray text = QByteArray::fromStdString(address);
  // Round 0 looks at the text as it came, rounds 1 to 3 at one more decoding each. The key
  // %2561ttach turns into %61ttach and then into attach, found in round 2.
  for (int round = 0; round < 4; ++round) {
    const std::string lower = LowerCase(text.toStdString());
    for (size_t at = lower.find_first_of("?&;"); at != std::string::npos; at = lower.find_first_of("?&;", at + 1)) {
      // The key ends at the next delimiter or at the end of the text: without a delimiter the
      // length is huge and substr cuts it to what is left.
      const std::string key = lower.substr(at + 1, lower.find_first_of("=?&;", at + 1) - at - 1);
      if (key.find("attach") != std::string::npos) return true;
    }
    const QByteArray decoded = QByteArray::fromPercentEncoding(text);
    if (decoded == text) break;
    text = decoded;
  }
  return false;
}

}  // namespace

bool HoldsControlCharacter(const std::string& text, bool escaped) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (escaped && c == '%' && i + 2 < text.size()) {
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      // Matches the escapes %00 to %1F and %7F: %0A has high 0 and counts, %20 has high 2 and does
      // not.
      if (high >= 0 && low >= 0 && (high < 2 || (high == 7 && low == 15))) return true;
    }
  }
  return false;
}

void SetUrlOpener(UrlOpener opener) {
  std::lock_guard lock(gOpenerMutex);
  gOpener = std::move(opener);
}

OpenUrlResult OpenExternalUrl(const std::string& address1252, std::string* reason) {
  // The checks run on the trimmed text, so blanks around the address are not taken as part of it.
  std::string address = Trim(address1252);
  // A line break in a mail address adds header lines (or a second recipient) to the mail;
  // the desktop gets no address that carries one, written out or escaped.
  if (HoldsControlCharacter(address, StartsWithText(address, {"mailto:"}))) {
    if (reason) *reason = "control characters";
    return OpenUrlResult::Refused;
  }
  if (StartsWithText(address, {"mailto:"}) && NamesAttachment(address)) {
    if (reason) *reason = "attachment parameter";
    return OpenUrlResult::Refused;
  }
  // A bare "www." address is a web address to every reader.
  if (LowerCase(address).rfind("www.", 0) == 0) address = "http://" + address;
  QUrl url(QString::fromStdString(Cp1252ToUtf8(address)), QUrl::TolerantMode);
  QString scheme = url.scheme().toLower();
  bool allowed = scheme == "http" || scheme == "https" || scheme == "mailto";
  // A mailto address has no host, so its path, the recipient, must be filled instead; a web
  // address needs a host.
  if (!url.isValid() || !allowed || (scheme != "mailto" && url.host().isEmpty()) ||
      (scheme == "mailto" && url.path().isEmpty())) {
    if (reason) *reason = url.isValid() && !allowed ? "scheme not allowed" : "malformed address";
    return OpenUrlResult::Refused;
  }
  std::string encoded = url.toString(QUrl::FullyEncoded).toStdString();
  UrlOpener opener;
  {
    std::lock_guard lock(gOpenerMutex);
    // Copied under the lock and called after it is released, so a slow opener holds up no other
    // thread and may itself call SetUrlOpener.
    opener = gOpener;
  }
  bool ok = opener ? opener(encoded) : StartDesktopOpener(encoded);
  if (!ok && reason) *reason = "the desktop could not open it";
  return ok ? OpenUrlResult::Opened : OpenUrlResult::Failed;
}

namespace {

// The user's data folder, ending in '/'; empty when there is none.
std::string UserDataFolder() {
  std::string base;
  // A variable that is set but empty counts as not set.
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home) {
    base = home;
  } else {
    base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
  }
  if (base.empty()) return {};
  if (base.back() != '/') base += '/';
  return base;
}

}  // namespace

std::string UserApplicationsFolder() {
  const std::string base = UserDataFolder();
  // An empty base stays empty, since adding the subfolder would give a path relative to the
  // current folder.
  return base.empty() ? std::string() : base + "applications/";
}

std::string UserIconThemeFolder() {
  const std::string base = UserDataFolder();
  return base.empty() ? std::string() : base + "icons/hicolor/";
}

bool InstallMenuEntry(const std::string& programNative, const std::vector<uint8_t>& iconPng, int size,
                      std::string* error) {
  if (!ExecPathAllowed(programNative) || size <= 0) {
    if (error) *error = size <= 0 ? "invalid icon size" : "the program's path holds a control character, which a desktop entry cannot name";
    return false;
  }
  const std::string applications = UserApplicationsFolder();
  const std::string icons = UserIconThemeFolder();
  if (applications.empty() || icons.empty()) {
    if (error) *error = "no folder for desktop entries";
    return false;
  }
  // Icon themes sort by pixel size: 48 gives 48x48/apps/ under the theme folder.
  const std::string iconFolder = icons + std::to_string(size) + "x" + std::to_string(size) + "/apps/";
  for (const std::string& folder : {applications, iconFolder}) {
    if (!CreateFolders(folder)) {
      if (error) *error = "cannot create " + folder;
      return false;
    }
  }
  // Without icon data the entry is still written and names the icon. The icon goes first, so that
  // a failure here leaves no new entry behind.
  if (!iconPng.empty() &&
      !WriteFileAtomic(iconFolder + ProgramIconName + ".png",
                       std::string(reinterpret_cast<const char*>(iconPng.data()), iconPng.size()), error))
    return false;
  const std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillarium\n"
      "GenericName=Publikationsleser\n"
      "Comment=Elektronische Publikationen lesen, durchsuchen und drucken\n"
      "Exec=" +
      QuoteExecArgument(programNative) +
      "\n"
      "Icon=" +
      std::string(ProgramIconName) +
      "\n"
      "Terminal=false\n"
      "Categories=Office;Viewer;\n";
  return WriteFileAtomic(applications + MenuEntryName, entry, error);
}

std::string UrlHandlerEntryName(const std::string& scheme) { return "quillarium-" + scheme + ".desktop"; }

bool InstallUrlHandler(const std::string& scheme, const std::string& programNative, std::string* error) {
  if (!ValidScheme(scheme)) {
    if (error) *error = "invalid scheme";
    return false;
  }
  if (!ExecPathAllowed(programNative)) {
    if (error) *error = "the program's path holds a control character, which a desktop entry cannot name";
    return false;
  }
  std::string folder = UserApplicationsFolder();
  if (folder.empty()) {
    if (error) *error = "no folder for desktop entries";
    return false;
  }
  if (!CreateFolders(folder)) {
    if (error) *error = "cannot create " + folder;
    return false;
  }
  // The %u stands outside the quoted path, because the desktop replaces it with the address as an
  // argument of its own.
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quillarium\n"
      "Comment=Opens " +
      scheme +
      ": addresses in the reader\n"
      "Exec=" +
      QuoteExecArgument(programNative) +
      " %u\n"
      "Terminal=false\n"
      "NoDisplay=true\n"
      "MimeType=x-scheme-handler/" +
      scheme + ";\n";
  std::string file = folder + UrlHandlerEntryName(scheme);
  if (!WriteFileAtomic(file, entry, error)) return false;

  QProcess mime;
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home) {
    // Keep the default-handler choice with the rest of this home's files.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), QString::fromStdString(std::string(home) + "/config"));
    // The same folder the entry was just written under, so xdg-mime looks for it in the right
    // place.
    env.insert(QStringLiteral("XDG_DATA_HOME"), QString::fromStdString(home));
    mime.setProcessEnvironment(env);
  }
  mime.start(QStringLiteral("xdg-mime"),
             {QStringLiteral("default"), QString::fromStdString(UrlHandlerEntryName(scheme)),
              QString::fromStdString("x-scheme-handler/" + scheme)});
  // Blocks for at most 15 seconds. The outcome is not looked at: true from here means that the
  // entry was written, not that it became the default.
  if (mime.waitForStarted(5000)) mime.waitForFinished(10000);
  return true;
}

std::string DesktopProgramFor(const std::string& path) {
  // Goes by the file's name alone, without reading its content. A name that matches no known type
  // yields the default type, and the answer is empty.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(path), QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return {};
  QProcess query;
  query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type.name()});
  // Also false when xdg-mime could not be started. After the kill, the short wait lets the process
  // end before its object is destroyed.
  if (!query.waitForFinished(3000)) {
    query.kill();
    query.waitForFinished(500);
    return {};
  }
  // The output is the name of a desktop entry, with its line end trimmed; it is empty when no
  // program is set for the type.
  return query.readAllStandardOutput().trimmed().toStdString();
}

}  // namespace plat
