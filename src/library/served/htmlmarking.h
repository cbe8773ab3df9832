#pragma once
// Search words marked in the HTML pages of a book that the local HTTP server hands to the
// embedded web browser: each hit gets a numbered anchor ("#QuillariumMark" + n lets the
// main window step from hit to hit) and a coloured span. Runs on the server's request
// threads; all state lives in the call. Texts are Windows-1252 bytes.

#include <string>
#include <vector>

#include "core/routines.h"

// What the marking reads besides its arguments.
struct TMarkHtmlRules {
  bool WholeWords = false;             // the option MARKWHOLEWORDS is "1"
  std::vector<std::string> WrapNames;  // [Wrap] keys of KeyWordWrap.cfg, lower-case, sorted
};

// Reads the switch from the settings object (off without one) and the wrap names from
// KeyWordWrap.cfg in the program folder (none without the file). The options are shared
// with the GUI thread: call this where the request handler is serialised with it.
TMarkHtmlRules ReadMarkHtmlRules();

// Marks every accepted occurrence of the words (one a line) in the body text of the page
// and returns the number of marks. With no mark the page is left byte for byte as it was;
// otherwise every byte of it stays and only anchors, span start tags and "</span>" are
// inserted. Colours are the system's colour values (red in the low byte). A place already
// marked is not marked again by a later word, and the marks stop once their markup would
// pass eight times the page's size (at least 1 MB).
int MarkHtmlHits(std::string& page, const std::string& words, TColor background, TColor text,
                 const TMarkHtmlRules& rules);
// The same with the rules read by ReadMarkHtmlRules.
int MarkHtmlHits(std::string& page, const std::string& words, TColor background, TColor text);

// The inserted markup, so callers and tests need not spell it again.
std::string MarkHtmlAnchor(int number);
std::string MarkHtmlSpanStart(TColor background, TColor text);
inline constexpr char MarkHtmlSpanEnd[] = "</span>";
