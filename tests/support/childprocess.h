#pragma once
// Work run in a forked child, as a second process on the same files would run it.

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/environment.h"
#include "platform/registry.h"
#include "support/test_support.h"

namespace quilltest {

// Runs fn in a child process; returns its pid. The child exits 0 when fn returns true.
template <typename Fn>
pid_t InChild(Fn fn) {
  pid_t pid = ::fork();
  if (pid == 0) ::_exit(fn() ? 0 : 1);
  return pid;
}

// The child's exit status, or 128 plus the signal that ended it; -1 when it cannot be waited for.
inline int WaitFor(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Hands the settings folder and its store to the user a child runs as (nobody when the tests
// run as root, so that a read-only folder holds), the way to it and the program's
// configuration left readable; drops a stale lock. False when the folder cannot be given.
inline bool GiveSettingsFolderToChildUser() {
  const std::string folder = plat::UserConfigFolder();
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  const std::string top = TestFolder();
  for (std::string path = folder; path.size() >= top.size();) {
    ::chmod(path.c_str(), 0755);
    path.pop_back();
    path.resize(path.rfind('/') + 1);
  }
  ::chmod(plat::ProgramFolder().c_str(), 0755);
  ::chmod((plat::ProgramFolder() + "Quillarium.cfg").c_str(), 0644);
  if (::chown(folder.c_str(), user, static_cast<gid_t>(-1)) != 0) return false;
  if (::chown(plat::UserHivePath().c_str(), user, static_cast<gid_t>(-1)) != 0) return false;
  std::filesystem::remove(plat::UserHivePath() + ".lock");
  return true;
}

// In the child: runs on as that user; false when it cannot.
inline bool BecomeChildUser() { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

}  // namespace quilltest
