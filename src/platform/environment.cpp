/*
 * Works out folders from environment variables, the running process and Qt. The config, state and
 * data folders share one helper, which looks the variables up on each call and creates the folder.
 * The program folder is instead worked out once and kept behind a mutex, until a caller sets or
 * clears it.
 */
#include "platform/environment.h"

#include "platform/files.h"

#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace plat {
namespace {

std::mutex gMutex;
std::string gProgramFolder;

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
  // The override wins over the XDG variables and is used as it is, so all three kinds share one
  // folder.
  if (const char* home = std::getenv("QUILLARIUM_HOME"); home && *home) {
    std::string folder = WithSlash(home);
    CreateFolders(folder);
    return folder;
  }
  std::string base;
  // A relative value is ignored, as the XDG rules ask. With HOME=/home/u the config folder becomes
  // "/home/u/.config/Quillarium/".
  if (const char* value = std::getenv(variable); value && *value == '/') {
    base = WithSlash(value);
  } else {
    const char* home = std::getenv("HOME");
    base = WithSlash(home && *home ? home : "/tmp") + fallbackBelowHome;
  }
  std::string folder = base + "Quillarium/";
  CreateFolders(folder);
  return folder;
}

}  // namespace

std::string ProgramFile() {
  char buffer[4096];
  // readlink writes no terminating NUL, so the string is built from the returned length.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  return std::string(buffer, static_cast<size_t>(n));
}

std::string ProgramFolder() {
  std::lock_guard lock(gMutex);
  if (gProgramFolder.empty()) {
    std::string file = ProgramFile();
    auto slash = file.rfind('/');
    gProgramFolder = slash == std::string::npos ? std::string("./") : file.substr(0, slash + 1);
  }
  return gProgramFolder;
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard lock(gMutex);
  // An empty folder drops the kept one, and the next ProgramFolder call works it out anew.
  gProgramFolder = folder.empty() ? std::string() : WithSlash(folder);
}

std::string UserDocumentsFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  struct stat info {};
  // Qt may name a folder that does not exist, hence the stat.
  if (!documents.isEmpty() && ::stat(documents.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode))
    return documents.toStdString();
  const QString home = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
  if (!home.isEmpty()) return home.toStdString();
  const char* variable = std::getenv("HOME");
  return variable && *variable ? std::string(variable) : std::string("/");
}

std::string UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config/"); }
std::string UserStateFolder() { return XdgFolder("XDG_STATE_HOME", ".local/state/"); }
std::string UserDataFolder() { return XdgFolder("XDG_DATA_HOME", ".local/share/"); }

}  // namespace plat
