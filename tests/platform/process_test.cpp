/*
 * Runs real shell scripts to check how a child program's standard output is collected and how the
 * time and size limits end it. Each call returns a record of whether the program started and
 * finished and with what status, and fills the caller's string. That string begins as "stale" in
 * two tests to show that old contents go, even when nothing starts.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct OutputCase {
  const char* name;
  std::string script;  // run by /bin/sh -c
  int waitMilliseconds;
  size_t maxBytes;
  bool finished;
  int exitCode;         // when finished
  std::string output;   // exact; or, with sizeOnly, its length
  bool sizeOnly = false;
};

TEST(RunProgramOutput, CollectsStandardOutputAndStopsWhatOverruns) {
  // exec replaces the shell, so sleep or yes is the very process that was started and stopping it
  // leaves no child behind.
  const std::vector<OutputCase> cases = {
      {"output and status", "printf 'a\\000b'; exit 0", 10000, 100, true, 0, std::string("a\0b", 3)},
      {"a failure's status", "echo part; exit 3", 10000, 100, true, 3, "part\n"},
      {"standard error is not output", "echo err >&2; echo out", 10000, 100, true, 0, "out\n"},
      {"too long a run is stopped", "echo begun; exec sleep 30", 300, 100, false, -1, "begun\n"},
      {"output closed but still running", "exec >&-; exec sleep 30", 300, 100, false, -1, ""},
      {"too much output is cut and stopped", "exec yes", 10000, 1000, false, -1, std::string(1000, 'x'), true},
  };
  for (const OutputCase& c : cases) {
    std::string output = "stale";
    const plat::ProgramRun run = plat::RunProgramOutput("/bin/sh", {"-c", c.script}, c.waitMilliseconds,
                                                        c.maxBytes, output);
    EXPECT_TRUE(run.started) << c.name;
    EXPECT_EQ(run.finished, c.finished) << c.name;
    if (c.finished) EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    // What yes prints is not compared; the output must be cut at exactly 1000 bytes.
    if (c.sizeOnly) {
      EXPECT_EQ(output.size(), c.output.size()) << c.name;
    } else {
      EXPECT_EQ(output, c.output) << c.name;
    }
  }
}

TEST(RunProgramOutput, AMissingProgramDoesNotStart) {
  std::string output = "stale";
  const plat::ProgramRun run = plat::RunProgramOutput("/nonexistent/program", {}, 1000, 100, output);
  EXPECT_FALSE(run.started);
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.error.empty());
  EXPECT_EQ(output, "");
}

TEST(RunProgramOutput, ArgumentsReachTheProgramUntouchedByAnyShell) {
  std::string output;
  // The word after the script becomes $0, so "sh" is not printed. The four after it form "$@", and
  // printf repeats its format for each, adding a bar.
  const plat::ProgramRun run =
      plat::RunProgramOutput("/bin/sh", {"-c", "printf '%s|' \"$@\"", "sh", "a b", "$(x)", "--", "-d"}, 10000, 100,
                             output);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(output, "a b|$(x)|--|-d|");
}

}  // namespace
