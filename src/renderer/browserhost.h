#pragma once
// What the renderer needs of the browser control that shows a document: its colours and
// fonts, its conditions and search terms, and the few things only the window side can do.
// The browser implements it; tests use a fake. Layout state that the renderer owns itself
// (display lists, hot regions, anchors) is not here.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/qlbitmap.h"

class tQLXDomNode;
class TQLXFunctionData;
class IObjectWindows;

struct TBrowserColors {
  uint32_t Mark = 0x0000FF;  // search hits: text and background
  uint32_t MarkBg = 0x00FFFF;
  uint32_t KeyMark = 0x0000FF;  // the keyword that is the navigation target
  uint32_t KeyMarkBg = 0x00FFFF;
  uint32_t SynonymMark = 0x0000FF;  // hits found through synonyms
  uint32_t SynonymMarkBg = 0x00FFFF;
  uint32_t Select = 0xFFFFFF;  // selected text
  uint32_t SelectBg = 0xFF0000;
};

struct TBrowserFonts {
  std::optional<TCanvasFont> BaseText;  // the document's TEXT font, when it has one
  TCanvasFont Link;
  TCanvasFont ActiveLink;
  TCanvasFont VisitedLink;
};

class TBrowserHost {
 public:
  virtual const TBrowserColors& Colors() const = 0;
  virtual const TBrowserFonts& Fonts() const = 0;
  // UNDERLINELINKS.
  virtual bool UnderlineLinks() const = 0;

  // Named flags tested by FILTERCHAR and FILTERBLOCK; names compare without case.
  virtual bool TestCondition(const std::string& name) const = 0;
  virtual void SetCondition(const std::string& name) = 0;
  virtual void ClearCondition(const std::string& name) = 0;

  // Whether a word (or "|"-separated words) matches one of the search terms.
  virtual bool MatchesSearchTerms(const std::string& text) const = 0;
  virtual bool IsVisitedLink(const std::string& href) const = 0;

  // The texts of the page-break labels of the page being laid out.
  virtual void SetPageBreakLabels(const std::string& text) = 0;

  // Whether an element with the ID (or FROMID) is the target of the navigation under way.
  virtual bool IsAnchorTarget(const std::string& id, const std::string& fromId) const = 0;
  // Whether the node lies in the part of the document that is being printed as a selection.
  virtual bool IsNodeSelected(const tQLXDomNode& node) const = 0;
  // While a selection is printed: the words of the node's text to keep, first to last by
  // index (-1: no limit at that end).
  virtual void SelectionWords(const tQLXDomNode& /*node*/, int32_t& first, int32_t& last) const {
    first = last = -1;
  }
  // Lets the busy strip update (events are handled); true when the reader cancelled.
  virtual bool UpdateBusyCancelled() = 0;
  // Asks for the footnote companion to follow the pending footnote reference, later.
  virtual void PostFootnoteSync() = 0;

  // Whether blocks and lists fill their background (the reader can switch it off).
  virtual bool BlockBackgrounds() const = 0;
  // Content y above which blocks are not painted again (the part already on screen); 0
  // for none.
  virtual int32_t RepaintLimit() const = 0;
  // A picture of the shown book; null when it cannot be loaded.
  virtual std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) = 0;

  // Whether a link's TARGET names one of the panes linked to this browser, which show such
  // links themselves; the browser's own name ("main" by default) and "screen" never do.
  virtual bool IsLinkedTargetPane(const std::string& /*target*/) const { return false; }
  // The link-check answer for a live link when the option CHECKIDLINKS is "1" and a check
  // is installed; no answer otherwise.
  virtual std::optional<bool> CheckLink(const std::string& /*href*/, const std::string& /*target*/) {
    return std::nullopt;
  }
  // A COMMAND element of the page asks for its command while the page is laid out.
  virtual void RunCommand(tQLXDomNode& /*node*/, const TQLXFunctionData& /*data*/) {}

  // What the field elements show. The index of the first result a generated result list
  // shows (0 for any other document); the search terms in the order given; an information
  // value named between "!" marks ("!productversion!", "!info.projecttitle!").
  virtual int32_t ResultOffset() const { return 0; }
  virtual std::vector<std::string> SearchTermList() const { return {}; }
  virtual std::string ResolvePlaceholder(const std::string& /*name*/) const { return {}; }
  // Sub-documents. Queues a SUBDOC for the loader, which brings it in after the page shows;
  // loads one at once (printing, or a target or hits that may lie in it), its tree hung
  // under the node: false when it cannot be loaded; lets the queued ones start loading.
  virtual void QueueSubDoc(const std::string& /*name*/, tQLXDomNode& /*node*/) {}
  virtual bool LoadSubDoc(const std::string& /*name*/, tQLXDomNode& /*node*/) { return false; }
  virtual void StartSubDocLoader() {}
  // Whether queued sub-documents are still to come (the page below them will move).
  virtual bool SubDocsPending() const { return false; }
  // Position marks: the page's marks are reported in order (the first one counts); whether
  // the reader has a note at one.
  virtual void NotePositionMark(const std::string& /*id*/) {}
  virtual bool HasPositionNote(const std::string& /*id*/) const { return false; }

  // The form values a printed page shows: comma text of name=value pairs.
  virtual std::string FormTextForPrinting() const { return {}; }

  // The path (Windows-1252) of an existing file of the shown book that a document names;
  // empty for any other name, so a document learns nothing of other files.
  virtual std::string BookFile(const std::string& /*name*/) const { return {}; }

  // Result lists (the page objects of OBJECT): the number of results, the first result
  // shown, the results a page shows (BROWSERSEARCHRESULTS), whether paging has a result-page
  // event to show another page, and paging to the page from a result on.
  virtual int32_t GetResultCount() const { return 0; }
  virtual int32_t GetResultStart() const { return 0; }
  virtual int32_t ResultPageSize() const { return 0; }
  virtual bool HasResultPageEvent() const { return false; }
  virtual void SetResultStart(int32_t /*index*/) {}
  // The windows of OBJECT elements; null where none are shown.
  virtual IObjectWindows* ObjectWindows() { return nullptr; }
  // Where the mouse pointer is over the box that paints with the canvas, in its content
  // coordinates; false when it is not over that box.
  virtual bool PointerAt(const TCanvas& /*canvas*/, int32_t& /*x*/, int32_t& /*y*/) const { return false; }
  // A file of the shown book read through the book set; false when it has none of that name.
  virtual bool LoadBookFile(const std::string& /*name*/, std::vector<uint8_t>& /*data*/) { return false; }
  // The outside-file event: a file is handed on for a program outside the document view;
  // "!" before the name says the view could not show it.
  virtual void RaiseExternalFile(const std::string& /*fileName*/) {}

 protected:
  ~TBrowserHost() = default;
};
