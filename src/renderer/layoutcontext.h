#pragma once
// What a layout needs beyond its state and canvas: where glyph pictures come from, the
// word-wrap characters, and the browser showing the document. The state carries a pointer
// to it down the walk; whoever starts a walk owns it.

#include <string>
#include <vector>

class TGlyphCache;
class TBrowserHost;

struct TLayoutContext {
  TGlyphCache* Glyphs = nullptr;  // null: every glyph is missing
  // The option WORDWRAP as the settings object splits it: one character, or "name;".
  std::vector<std::string> WordWrapChars{"-"};
  TBrowserHost* Browser = nullptr;  // null: no conditions hold, no base font
};
