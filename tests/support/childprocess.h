#pragma once
// Work run in a forked child, as a second process on the same files would run it.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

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

}  // namespace quilltest
