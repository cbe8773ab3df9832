/*
 * Starts child programs with posix_spawn and waits for them in two ways. One run leaves the
 * child's output alone and gives the reaping to a detached thread, so the caller can stop waiting
 * while the child goes on. The other reads the child's output through a pipe and reaps the child
 * itself before returning, killing it first if need be. Both take a full path, which the lookup
 * over PATH can supply.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

extern char** environ;

namespace plat {

std::string FindProgramOnPath(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos) return {};
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string folders = path;
  size_t start = 0;
  // The last entry has no colon after it: for "/usr/bin:/bin" the second pass sets end to 13 and
  // start to 14, which ends the loop.
  while (start <= folders.size()) {
    size_t end = folders.find(':', start);
    if (end == std::string::npos) end = folders.size();
    std::string folder = folders.substr(start, end - start);
    start = end + 1;
    if (folder.empty()) continue;
    std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat info {};
    // Folders carry the execute bit too, so the regular file test is needed beside access(); stat
    // follows links, so a link to a program counts.
    if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return {};
}

namespace {

// Shared by the caller and the reaping thread; the mutex guards finished and status.
struct Exit {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
};

}  // namespace

ProgramRun RunProgram(const std::string& programPath, const std::vector<std::string>& arguments, int waitMilliseconds) {
  ProgramRun run;
  // The pointers lead into the caller's strings, which must stay unchanged until the spawn
  // returns; the null ends the list.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programPath.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so errno is not consulted.
  int failed = ::posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    run.error = std::strerror(failed);
    return run;
  }
  run.started = true;

  // A thread of its own waits for the child, so one that outlives the wait (a mail
  // program that stays open) is still reaped and leaves no zombie behind.
  auto exit = std::make_shared<Exit>();
  // The thread holds its own reference to the state, because this function may return long before
  // the child ends.
  std::thread([pid, exit] {
    int status = 0;
    pid_t result;
    do { result = ::waitpid(pid, &status, 0); } while (result < 0 && errno == EINTR);
    std::lock_guard lock(exit->mutex);
    exit->finished = true;
    // A failed waitpid leaves status at 0, which would read as a clean exit, so -1 is stored
    // instead.
    exit->status = result == pid ? status : -1;
    exit->done.notify_all();
  }).detach();

  std::unique_lock lock(exit->mutex);
  // The predicate also covers a child that ended before the wait began, whose notification would
  // be missed.
  exit->done.wait_for(lock, std::chrono::milliseconds(waitMilliseconds), [&] { return exit->finished; });
  if (exit->finished) {
    run.finished = true;
    run.exitCode = exit->status >= 0 && WIFEXITED(exit->status) ? WEXITSTATUS(exit->status) : -1;
  }
  return run;
}

ProgramRun RunProgramOutput(const std::string& programPath, const std::vector<std::string>& arguments,
                            int waitMilliseconds, size_t maxBytes, std::string& output) {
  ProgramRun run;
  output.clear();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programPath.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  int pipeEnds[2];
  // Close-on-exec keeps the pipe out of programs other threads start meanwhile; a write end held
  // there would delay the end of output. The dup2 copy on standard output does not inherit the
  // flag.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    run.error = std::strerror(errno);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, programPath.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  if (failed != 0) {
    ::close(pipeEnds[0]);
    run.error = std::strerror(failed);
    return run;
  }
  run.started = true;

  // One deadline serves reading and exiting: with 5000 ms, output that closes after 4000 leaves
  // 1000 for the exit.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
  bool ended = false;  // the program closed its output
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd ready{pipeEnds[0], POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) break;
    const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // Zero means every write end is closed; a read error is treated alike.
    if (got <= 0) {
      ended = true;
      break;
    }
    output.append(buffer, static_cast<size_t>(got));
    // Exactly maxBytes is still allowed; one byte more cuts the output and leads to the kill
    // below.
    if (output.size() > maxBytes) {
      output.resize(maxBytes);
      break;
    }
  }
  ::close(pipeEnds[0]);
  // A program that overran its time or its output is stopped; either way it is reaped here.
  int status = 0;
  pid_t result = 0;
  if (ended) {
    // Its output closed: it ends now, or is stopped once its time is up.
    for (;;) {
      // WNOHANG gives 0 while the child still runs, so the loop can watch the deadline.
      result = ::waitpid(pid, &status, WNOHANG);
      if (result != 0 && !(result < 0 && errno == EINTR)) break;
      if (std::chrono::steady_clock::now() >= deadline) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // A child already reaped must not be signalled, as its pid may belong to another process by now.
  if (result != pid) {
    ::kill(pid, SIGKILL);
    do { result = ::waitpid(pid, &status, 0); } while (result < 0 && errno == EINTR);
    ended = false;
  }
  if (ended) {
    run.finished = true;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return run;
}

}  // namespace plat
