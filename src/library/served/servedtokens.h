#pragma once
// Access tokens of the local document server. A served-file URL carries one in its first
// path segment; the server answers only requests whose segment is a token handed out
// here. Tokens are 128 bits from the system's random source, so another local program
// or a web page cannot guess one, and each stays valid until the program ends (a viewer
// may come back to a page long after it was opened). A token is compared in constant
// time. Safe to use from any thread.

#include <string>
#include <string_view>

// A new token, 32 lower-case hexadecimal digits, now accepted by IsServedToken; empty
// (and logged) when the random source fails.
std::string IssueServedToken();
bool IsServedToken(std::string_view token);
