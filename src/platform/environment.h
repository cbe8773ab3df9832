#pragma once
// Where the program and the reader's files live. Paths here are native (UTF-8) and end
// with '/'. Tests point them at their own temporary folder so parallel runs share nothing.

#include <string>

namespace plat {

// Folder of the running program (from /proc/self/exe), unless a test set another.
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);

// Per-user base folder: $QUILLARIUM_HOME when set, else the XDG folder of the given kind.
// The folder is created (mode 0700) when missing.
std::string UserConfigFolder();  // settings store
std::string UserStateFolder();   // log files when the program folder is not the user's
std::string UserDataFolder();    // desktop entries and other per-user data

// The folder a save or open dialog proposes: the user's documents folder when it exists,
// else the home folder. Never the private temporary folder: what is saved there is lost at exit.
std::string UserDocumentsFolder();

// Full path of the running program file.
std::string ProgramFile();

}  // namespace plat
