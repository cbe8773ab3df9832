#pragma once
// Starting outside programs with an argument vector: no shell ever sees the arguments.

#include <string>
#include <vector>

namespace plat {

// Full path of an executable regular file of that name in a folder of PATH; empty when
// there is none. Empty PATH entries (the current folder) are not searched.
std::string FindProgramOnPath(const std::string& name);

struct ProgramRun {
  bool started = false;
  bool finished = false;  // ended within the wait
  int exitCode = -1;      // when finished: its exit status, -1 when a signal ended it
  std::string error;      // why it did not start
};

// Starts the program (a full path) with the arguments (UTF-8), standard input from
// /dev/null, and waits up to waitMilliseconds for it to end. A program still running then
// is left running; it is reaped in the background when it ends.
ProgramRun RunProgram(const std::string& programPath, const std::vector<std::string>& arguments, int waitMilliseconds);

// Runs the program (a full path) with the arguments, standard input from /dev/null and
// standard error discarded, and collects its standard output. A program that has not ended
// within waitMilliseconds, or writes more than maxBytes, is killed; output is then what
// came so far and finished is false.
ProgramRun RunProgramOutput(const std::string& programPath, const std::vector<std::string>& arguments,
                            int waitMilliseconds, size_t maxBytes, std::string& output);

}  // namespace plat
