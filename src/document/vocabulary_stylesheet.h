/*
 * Declares the stylesheet tables and gives their codes constants, so that a token can be tested
 * without a name lookup. The row counts are part of the array types, so a new row means changing
 * the count here and in the definition, besides adding its constant.
 */
#pragma once
// Stylesheet vocabulary (.qls files). The publishing tool writes these codes, so they never change.

#include <array>
#include <cstdint>

#include "document/vocabulary.h"

// Rows in ascending code order.
extern const std::array<ttTag, 11> QLSElementTable;
extern const std::array<ttTag, 12> QLSAttrTable;

// Element codes.
inline constexpr uint16_t QLS_XSL_STYLESHEET = 16;
inline constexpr uint16_t QLS_XSL_OUTPUT = 17;
inline constexpr uint16_t QLS_XSL_TEMPLATE = 18;
inline constexpr uint16_t QLS_XSL_ELEMENT = 19;
inline constexpr uint16_t QLS_XSL_ATTRIBUTE = 20;
inline constexpr uint16_t QLS_XSL_APPLY_TEMPLATES = 21;
inline constexpr uint16_t QLS_XSL_COPY = 22;
inline constexpr uint16_t QLS_XSL_TEXT = 23;
inline constexpr uint16_t QLS_XSL_COPY_OF = 24;
inline constexpr uint16_t QLS_XSL_VALUE_OF = 25;
// Codes 26 to 31 have no row, so a loop from the first element code to the last must allow for the
// gap.
inline constexpr uint16_t QLS_XSL_IF = 32;

// Attribute codes.
inline constexpr uint16_t QLSA_VERSION = 4097;
inline constexpr uint16_t QLSA_METHOD = 4098;
inline constexpr uint16_t QLSA_ENCODING = 4099;
inline constexpr uint16_t QLSA_INDENT = 4100;
inline constexpr uint16_t QLSA_DOCTYPE_PUBLIC = 4101;
inline constexpr uint16_t QLSA_DOCTYPE_SYSTEM = 4102;
inline constexpr uint16_t QLSA_MATCH = 4103;
inline constexpr uint16_t QLSA_NAME = 4104;
inline constexpr uint16_t QLSA_SELECT = 4105;
inline constexpr uint16_t QLSA_TEST = 4106;
inline constexpr uint16_t QLSA_MODE = 4107;
inline constexpr uint16_t QLSA_ALTERNATE = 4108;
