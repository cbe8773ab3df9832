/*
 * Defines ParseInt, which returns 0 whatever text it gets.
 */
#include "core/uglobal.h"

int32_t ParseInt(std::string_view text) { return 0; }
