// The text of a link as the main window reads it.
#include "shell/linksyntax.h"

#include <QFileInfo>
#include <cctype>
#include <cstdint>

#include "core/htmlchar.h"
#include "platform/environment.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "shell/commandline.h"

bool IsOutsideAddress(const std::string& link) {
  return plat::StartsWithText(link, {"www.", "http:", "ftp:", "mailto:"});
}

std::string SplitLinkTargets(std::string& link) {
  if (DecodeEntities(link, false).find(';') == std::string::npos) return {};
  const size_t semicolon = link.rfind(';');
  std::string targets = link.substr(semicolon + 1);
  link.erase(semicolon);
  return targets;
}

std::vector<std::string> SplitNames(const std::string& list) {
  std::vector<std::string> names;
  for (size_t at = 0;;) {
    const size_t comma = list.find(',', at);
    names.push_back(list.substr(at, comma == std::string::npos ? std::string::npos : comma - at));
    if (comma == std::string::npos) return names;
    at = comma + 1;
  }
}

bool RefusedFromOtherProgram(const std::string& link, const std::string& target) {
  std::string page = link;
  std::vector<std::string> names = SplitNames(SplitLinkTargets(page));
  names.push_back(target);
  for (const std::string& name : names) {
    const std::string lower = plat::LowerCase(plat::Trim(name));
    if (lower == "extern" || lower == "externhidden" || lower == "command") return true;
  }
  // Any "scheme:" in front: programs, actions, web and mail addresses and the like.
  const std::string trimmed = plat::Trim(page);
  const size_t colon = trimmed.find(':');
  if (colon != std::string::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(trimmed[0])) &&
      trimmed.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") == colon)
    return true;
  return IsOutsideAddress(trimmed);
}

void SplitSiteIdQuery(std::string& link, std::string& terms, std::string& anchors) {
  terms.clear();
  anchors.clear();
  const size_t question = link.find('?');
  if (question == std::string::npos) return;
  std::string query = link.substr(question + 1);
  link.erase(question);
  if (query.find('#') == std::string::npos) {
    terms = query;
    return;
  }
  size_t at = 0;
  for (;;) {
    const size_t caret = query.find('^', at);
    std::string term = query.substr(at, caret == std::string::npos ? std::string::npos : caret - at);
    if (const size_t hash = term.find('#'); hash != std::string::npos) {
      std::string anchor = term.substr(hash);
      std::string rest;
      if (const size_t mark = anchor.find('?'); mark != std::string::npos) {
        rest = anchor.substr(mark);
        anchor.erase(mark);
      }
      // What followed the anchor's "?" are further terms.
      term = term.substr(0, hash) + rest;
      for (size_t colon = term.find(":?"); colon != std::string::npos; colon = term.find(":?"))
        term.erase(colon + 1, 1);
      for (char& c : term)
        if (c == '?') c = '^';
      anchors += anchors.empty() ? anchor : "^" + anchor.substr(1);
    }
    if (!term.empty()) terms += terms.empty() ? term : "^" + term;
    if (caret == std::string::npos) break;
    at = caret + 1;
  }
}

std::string ResolveProgramLink(const std::string& programDir, const std::string& name) {
  const std::string lower = plat::LowerCase(name);
  for (const char* windows : {".exe", ".bat"})
    if (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, windows) == 0) return {};
  if (name.empty() || programDir.empty()) return {};
  const QFileInfo folder(plat::ToQString(programDir));
  const QFileInfo file(plat::ToQString(programDir + "/" + name));
  const QString root = folder.canonicalFilePath();
  const QString path = file.canonicalFilePath();
  if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + "/")) return {};
  if (!file.isFile() || !file.isExecutable()) return {};
  // A page never starts the reader again nor its updater.
  const QString own = QFileInfo(QString::fromStdString(plat::ProgramFile())).canonicalFilePath();
  const std::string fileName = plat::LowerCase(plat::FromQString(QFileInfo(path).fileName()));
  const std::string updater = plat::LowerCase(UpdaterProgram);
  if (path == own || fileName == updater || fileName.rfind(updater + ".", 0) == 0) return {};
  return plat::FromQString(path);
}

std::string OutsideFileName(const std::string& link) {
  std::string name = link.substr(0, link.find_first_of("?#"));
  if (const size_t slash = name.find_last_of("/\\:"); slash != std::string::npos) name.erase(0, slash + 1);
  if (name.empty() || name == "." || name == "..") return {};
  return name;
}
