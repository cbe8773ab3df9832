#pragma once
// Runs a program of the benchmarks to its end and hands back what it wrote on standard
// output: the benchmarks that time work in a fresh process start themselves (or a peer)
// this way and read the figures the child reports.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

extern char** environ;

// argv[0] is a path; env null: this process's environment. False when it could not start
// or did not end with status 0.
inline bool RunChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>* env,
                            std::string& output) {
  int out[2];
  if (argv.empty() || pipe(out) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  if (env) {
    for (const std::string& entry : *env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
  }
  pid_t child = 0;
  const int failed = posix_spawn(&child, args[0], &actions, nullptr, args.data(), env ? envp.data() : environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  output.clear();
  char buffer[256];
  for (ssize_t n; !failed && (n = read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  if (failed) return false;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The CPU time of this process so far: what a child reports of its work.
inline long long CpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The path of this program, which starts itself as the child of its fresh-process cases.
inline std::string SelfProgram() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Each iteration one child, started as argv says, whose standard output is the time it
// measured in nanoseconds: that is the iteration's time (the case uses manual time).
inline void TimeInChildren(benchmark::State& state, const std::vector<std::string>& argv) {
  long long slowest = 0;
  for (auto _ : state) {
    std::string out;
    long long spent = 0;
    if (!RunChildProcess(argv, nullptr, out) || sscanf(out.c_str(), "%lld", &spent) != 1) {
      state.SkipWithError("the child process did not report");
      break;
    }
    slowest = std::max(slowest, spent);
    state.SetIterationTime(static_cast<double>(spent) / 1e9);
  }
  // What the user waits for in the worst of the processes, beside their mean.
  state.counters["slowest_s"] = static_cast<double>(slowest) / 1e9;
}
