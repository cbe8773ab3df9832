/*
 * Holds the rows behind the stylesheet name and code lookups; names must be upper case to be
 * found, and the codes have to be kept equal to the header's constants by hand.
 */
#include "document/vocabulary_stylesheet.h"

const std::array<ttTag, 11> QLSElementTable = {{
    {"XSL:STYLESHEET", 16},
    {"XSL:OUTPUT", 17},
    {"XSL:TEMPLATE", 18},
    {"XSL:ELEMENT", 19},
    {"XSL:ATTRIBUTE", 20},
    {"XSL:APPLY-TEMPLATES", 21},
    {"XSL:COPY", 22},
    {"XSL:TEXT", 23},
    {"XSL:COPY-OF", 24},
    {"XSL:VALUE-OF", 25},
    {"XSL:IF", 32},
}};

const std::array<ttTag, 12> QLSAttrTable = {{
    {"VERSION", 4097},
    {"METHOD", 4098},
    {"ENCODING", 4099},
    {"INDENT", 4100},
    {"DOCTYPE-PUBLIC", 4101},
    {"DOCTYPE-SYSTEM", 4102},
    {"MATCH", 4103},
    {"NAME", 4104},
    {"SELECT", 4105},
    {"TEST", 4106},
    {"MODE", 4107},
    {"ALTERNATE", 4108},
}};
