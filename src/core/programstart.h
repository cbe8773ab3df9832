#pragma once
// The first steps of the program, before the settings object exists.

#include <functional>
#include <string>
#include <vector>

// Base name of the log files, in the program folder.
inline constexpr char LogFileBaseName[] = "Quillarium7q7.log";

// The index-statistics level beside the levels of core/logging.h: the about box switches it
// on with all the others; "-idxstat" on the command line is recognised but leaves it off.
extern bool LogIndexStatisticsEnabled;

// Sets ProgramDir and StyleSheetDir from the program's folder.
void InitProgramPaths();

// Turns the four levels off, lets the switches among the arguments (Windows-1252, without
// the program name) turn them on, opens the log files and logs the folders.
// createDiagnosticWindow runs at the first switch, when given.
void StartLogging(const std::vector<std::string>& args, const std::function<void()>& createDiagnosticWindow = {});
