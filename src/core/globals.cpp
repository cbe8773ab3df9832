/*
 * Holds the storage for the start-up strings, which begin empty.
 */
#include "core/globals.h"

std::string ProgramDir;
std::string StyleSheetDir;
std::string RestartTarget;
std::string ProtocolServer;
std::string ProtocolPort;
std::string ProtocolExtra1;
std::string ProtocolExtra2;
