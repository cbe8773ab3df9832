#pragma once
// The one rule for what the reader hands to the desktop's programs (links, exports, mail,
// commands): addresses only of the schemes a reader expects and without attachment
// parameters, files only of a harmless type by name and by content. Whatever is refused is
// logged the same way: "Outside target refused (<why>): <what>".

#include <string>
#include <string_view>

namespace handoff {

// Logs the refusal; always false.
bool Refuse(const std::string& why, const std::string& what);

// Whether a file (native path) may go to a desktop program: a document or medium of an
// allowed type, checked by its name and by the bytes it begins with. A refusal is logged.
bool FileAllowed(const std::string& fileNative);

// The same for bytes about to be written under the name.
bool DocumentAllowed(const std::string& name, std::string_view bytes);

// Hands an address (Windows-1252) to the desktop's handler; a refusal or failure is logged.
bool OpenAddress(const std::string& address);

}  // namespace handoff
