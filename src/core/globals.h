#pragma once
// Process-wide values the start-up sets before the settings object exists. Windows-1252.

#include <string>

extern std::string ProgramDir;     // the program's folder, ending in '/'
extern std::string StyleSheetDir;  // ProgramDir + "qls/"
// Program or layout to start when the program ends; empty for none.
extern std::string RestartTarget;
// Parts of a "ql7q7:" argument; empty when the program was not started through the protocol.
extern std::string ProtocolServer;
extern std::string ProtocolPort;
extern std::string ProtocolExtra1;
extern std::string ProtocolExtra2;
