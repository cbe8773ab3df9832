#pragma once
// The text of a link as the main window reads it: the target list after its last ";", the
// outside addresses, the query of a site-id link and the program of an "exe:" link.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/desktoptypes.h"

// Begins, in any case, with "www.", "http:", "ftp:" or "mailto:".
bool IsOutsideAddress(const std::string& link);

// The target list after the link's last ";", cut from the link; empty when there is none.
// A ";" that closes a character entity does not count.
std::string SplitLinkTargets(std::string& link);

// The names of a ","-separated target list, as they stand.
std::vector<std::string> SplitNames(const std::string& list);

// Whether a link handed in by another program must stay out: it names an outside target
// (extern, externhidden, command), separately or after the link's ";", or it is a program,
// an action or an outside address (anything with a scheme in front, "www." addresses).
bool RefusedFromOtherProgram(const std::string& link, const std::string& target);

// The query of a site-id link ("<id>?<terms>"): the link keeps the text before its first
// "?"; terms are joined by "^", anchors are the first anchor followed by "^" and each
// further one without its "#".
void SplitSiteIdQuery(std::string& link, std::string& terms, std::string& anchors);

// The program an "exe:" link names: a regular executable file inside the program folder,
// as a canonical native path; empty when the name leaves the folder, is no such file or
// names a Windows program (".exe", ".bat"), the reader itself or its updater.
std::string ResolveProgramLink(const std::string& programDir, const std::string& name);

// The file name a book file gets in the private temporary folder: the link's last path
// part without its query or anchor; empty when nothing usable is left.
std::string OutsideFileName(const std::string& link);

// The allow-list of files handed to the desktop lives in the platform layer.
using plat::IsDesktopDocument;
using plat::kDesktopHeadSize;
