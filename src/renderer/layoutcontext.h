#pragma once
// What a layout needs beyond its state and canvas: where glyph and symbol pictures come
// from, the word-wrap characters, and the browser showing the document. The state carries a pointer
// to it down the walk; whoever starts a walk owns it.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "renderer/siblingindex.h"

class TCanvas;
class TGlyphCache;
class TBrowserHost;
class TQLBitmap;
class TSymbolsDB;
class TExternObjects;

// A canvas that paints into a picture until it is destroyed.
class TPicturePainter {
 public:
  virtual ~TPicturePainter() = default;
  virtual TCanvas& Canvas() = 0;
};

struct TLayoutContext {
  TGlyphCache* Glyphs = nullptr;  // null: every glyph is missing
  // The option WORDWRAP as the settings object splits it: one character, or "name;".
  std::vector<std::string> WordWrapChars{"-"};
  TBrowserHost* Browser = nullptr;  // null: no conditions hold, no base font
  // Pictures named by IMAGE sources that the book lacks: the symbol database (null: none),
  // then files, but only below the symbols folder (Windows-1252, relative ones from the
  // program folder) and the layout's image folder.
  TSymbolsDB* Symbols = nullptr;
  std::string SymbolsDir;
  // The image plug-ins of OBJECT TYPE "qlextern" (externobjects.h); null: none are loaded.
  TExternObjects* ExternObjects = nullptr;
  // Paints the pictures the layout composes (bridges, fractions); null: straight onto the
  // bitmap. Tests put a recording canvas here.
  std::function<std::unique_ptr<TPicturePainter>(TQLBitmap&)> PicturePainter;
  // What the word measuring learnt of the tree's child lists; the entry points clear it
  // when a pass begins.
  mutable TSiblingIndex Siblings;
};
