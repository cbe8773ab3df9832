#pragma once
// The clipboard side of the RTF export: the RTF under the registered format names and the
// plain text beside it, as one mime-data object.

#include <QMimeData>
#include <memory>
#include <string>

#include "output/rtfexport.h"

// The registered clipboard format the RTF goes under; "text/rtf" and "application/rtf"
// carry the same bytes for the desktop's programs.
inline constexpr char RtfClipboardFormat[] = "Rich text format";

// RTF bytes (no terminating zero) under the three names, and the plain text (Windows-1252)
// as the standard text.
std::unique_ptr<QMimeData> NewRtfMimeData(const std::string& rtf, const std::string& plain);
