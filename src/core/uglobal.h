#pragma once
// Shared routines of every subsystem: files, paths, strings and numbers, and the
// operating-system services. Failure is reported by an empty result, -1 or false.

#include <cstdint>
#include <string>
#include <string_view>

int32_t ParseInt(std::string_view text);
