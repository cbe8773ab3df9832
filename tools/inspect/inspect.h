#pragma once
// The commands of quillarium-inspect. Output is UTF-8 (converted from Windows-1252 byte
// for byte), one record a line, fields separated by a TAB; "raw" writes the document's
// bytes unchanged.

#include <ostream>
#include <string>
#include <vector>

namespace inspect {

enum TExitCode { kFound = 0, kNotFound = 1, kBadCommandLine = 2 };

// args without the program name. Returns the exit status.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace inspect
