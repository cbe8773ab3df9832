/*
 * Stands in for the two interfaces the renderer talks to, its browser and its print engine. Public
 * fields hold the state: a test fills them before rendering, the getters answer from them, and
 * calls that would act on a browser append to vectors or raise counters to be checked afterwards.
 * Pictures, sub-documents and link checks go through optional function hooks, with a fixed answer
 * while a hook is empty. The printer turns drawing calls into short strings in call order. Neither
 * class clears its logs, so a test that renders twice sees both runs unless it empties them
 * itself.
 */
#pragma once
// A browser as the renderer sees it, with settable answers, and a print engine that logs
// what it is asked to draw.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/qlbitmap.h"
#include "platform/text.h"
#include "renderer/browserhost.h"
#include "renderer/layoutdata.h"
#include "renderer/printer.h"

namespace quilltest {

// Setting and asking are mostly separate here. SetResultStart and NotePositionMark only log, while
// GetResultStart and HasPositionNote read other fields that the test sets itself. Conditions are
// the exception: SetCondition and ClearCondition change what TestCondition answers.
class FakeBrowser final : public TBrowserHost {
 public:
  const TBrowserColors& Colors() const override { return colors; }
  const TBrowserFonts& Fonts() const override { return fonts; }
  bool UnderlineLinks() const override { return underlineLinks; }
  // Names are lowered here and in both setters, so SetCondition("Print") makes
  // TestCondition("PRINT") true. A test that writes to conditions directly must insert the
  // lower-case form, or the lookup misses it.
  bool TestCondition(const std::string& name) const override { return conditions.count(plat::LowerCase(name)) > 0; }
  void SetCondition(const std::string& name) override { conditions.insert(plat::LowerCase(name)); }
  void ClearCondition(const std::string& name) override { conditions.erase(plat::LowerCase(name)); }
  // Matches the whole text exactly, case included. It reads searchTerms, not searchTermList, so a
  // test that needs both answers must fill both.
  bool MatchesSearchTerms(const std::string& text) const override { return searchTerms.count(text) > 0; }
  bool IsVisitedLink(const std::string& href) const override { return visited.count(href) > 0; }
  void SetPageBreakLabels(const std::string& text) override { pageBreakLabels.push_back(text); }
  // The second argument is ignored; only the id decides.
  bool IsAnchorTarget(const std::string& id, const std::string&) const override { return anchorTargets.count(id) > 0; }
  // Nodes are compared by address, so a copy of a selected node does not count as selected.
  bool IsNodeSelected(const tQLXDomNode& node) const override { return selected.count(&node) > 0; }
  bool UpdateBusyCancelled() override { return cancelled; }
  void PostFootnoteSync() override { ++footnoteSyncs; }
  bool BlockBackgrounds() const override { return blockBackgrounds; }
  int32_t RepaintLimit() const override { return repaintLimit; }
  // The name is logged before the hook runs, so a picture that fails to load still appears in
  // loadedPictures.
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) override {
    loadedPictures.push_back(name);
    return pictureLoader ? pictureLoader(name) : nullptr;
  }
  bool IsLinkedTargetPane(const std::string& target) const override { return linkedPanes.count(target) > 0; }
  // Three outcomes are possible: no value while no hook is set, otherwise the hook's true or
  // false. No value is not the same as false.
  std::optional<bool> CheckLink(const std::string& href, const std::string& target) override {
    if (!linkCheck) return std::nullopt;
    return linkCheck(href, target);
  }
  // Keeps the function's name only; the node and the rest of the data are dropped.
  void RunCommand(tQLXDomNode&, const TQLXFunctionData& data) override { commands.push_back(data.Name); }
  int32_t ResultOffset() const override { return resultOffset; }
  std::vector<std::string> SearchTermList() const override { return searchTermList; }
  // An unknown name gives an empty string, the same as a placeholder set to empty. The lookup uses
  // find because operator[] would insert the name and cannot be used in a const method.
  std::string ResolvePlaceholder(const std::string& name) const override {
    auto found = placeholders.find(name);
    return found == placeholders.end() ? std::string() : found->second;
  }
  std::string BookFile(const std::string& name) const override {
    auto found = bookFiles.find(name);
    return found == bookFiles.end() ? std::string() : found->second;
  }
  int32_t GetResultCount() const override { return resultCount; }
  int32_t GetResultStart() const override { return resultStart; }
  int32_t ResultPageSize() const override { return resultPageSize; }
  bool HasResultPageEvent() const override { return resultPageEvent; }
  void SetResultStart(int32_t index) override { resultPages.push_back(index); }
  IObjectWindows* ObjectWindows() override { return objectWindows; }
  // On an unknown name data keeps its old contents. On success they are replaced, and an entry
  // holding an empty string still returns true, with no bytes.
  bool LoadBookFile(const std::string& name, std::vector<uint8_t>& data) override {
    auto found = bookBytes.find(name);
    if (found == bookBytes.end()) return false;
    data.assign(found->second.begin(), found->second.end());
    return true;
  }
  void RaiseExternalFile(const std::string& fileName) override { externalFiles.push_back(fileName); }

  void QueueSubDoc(const std::string& name, tQLXDomNode& node) override { queuedSubDocs.emplace_back(name, &node); }
  // Logs the request first, then answers false without a hook or whatever the hook returns.
  bool LoadSubDoc(const std::string& name, tQLXDomNode& node) override {
    loadedSubDocs.push_back(name);
    return subDocLoader && subDocLoader(name, node);
  }
  void StartSubDocLoader() override { ++subDocLoaderStarts; }
  bool SubDocsPending() const override { return subDocsPending; }
  void NotePositionMark(const std::string& id) override { positionMarks.push_back(id); }
  bool HasPositionNote(const std::string& id) const override { return notedMarks.count(id) > 0; }
  std::string FormTextForPrinting() const override { return formText; }
  // Writes x and y only when a pointer is set. The canvas is ignored, so the same point is given
  // for each canvas asked about.
  bool PointerAt(const TCanvas&, int32_t& x, int32_t& y) const override {
    if (!pointer) return false;
    x = pointer->first;
    y = pointer->second;
    return true;
  }

  TBrowserColors colors;
  TBrowserFonts fonts;
  // Holds plain addresses of the queued nodes, so the document must outlive any use of them.
  std::vector<std::pair<std::string, tQLXDomNode*>> queuedSubDocs;
  std::vector<std::string> loadedSubDocs;
  std::function<bool(const std::string& name, tQLXDomNode& node)> subDocLoader;
  int subDocLoaderStarts = 0;
  bool subDocsPending = false;
  std::vector<std::string> positionMarks;
  std::set<std::string> notedMarks;
  std::string formText;
  bool underlineLinks = false;
  std::set<std::string> conditions;
  std::set<std::string> searchTerms;
  std::set<std::string> visited;
  std::vector<std::string> pageBreakLabels;
  std::set<std::string> anchorTargets;
  std::set<const tQLXDomNode*> selected;
  bool cancelled = false;
  int footnoteSyncs = 0;
  // The one flag of this class that starts true; a test that expects backgrounds to be treated as
  // unblocked must clear it.
  bool blockBackgrounds = true;
  int32_t repaintLimit = 0;
  std::function<std::unique_ptr<TQLBitmap>(const std::string&)> pictureLoader;
  std::vector<std::string> loadedPictures;
  std::set<std::string> linkedPanes;
  std::function<bool(const std::string& href, const std::string& target)> linkCheck;
  std::vector<std::string> commands;
  int32_t resultOffset = 0;
  std::vector<std::string> searchTermList;
  std::map<std::string, std::string> placeholders;
  std::map<std::string, std::string> bookFiles;  // name in a document -> path
  int32_t resultCount = 0;
  int32_t resultStart = 0;
  int32_t resultPageSize = 0;
  bool resultPageEvent = false;
  std::vector<int32_t> resultPages;  // SetResultStart calls
  // Borrowed: the fake hands it out but never deletes it.
  IObjectWindows* objectWindows = nullptr;
  std::map<std::string, std::string> bookBytes;  // LoadBookFile: name -> bytes
  std::vector<std::string> externalFiles;        // RaiseExternalFile calls
  std::optional<std::pair<int32_t, int32_t>> pointer;  // PointerAt, content coordinates
};

// Calls holds the drawing log, while TextSizes and DrawnTransparent grow only with their own kind
// of call. After a line, a text and a picture, Calls has three entries and the other two lists one
// each.
class FakePrinter final : public TQLPrinter {
 public:
  // Text "abc" at 10,20 logs "text 10,20 'abc'". The font size is read at the moment of the call,
  // since the canvas font may change before the test looks.
  void TextOut(TCanvas& canvas, int32_t x, int32_t y, std::string_view text) override {
    Calls.push_back("text " + std::to_string(x) + "," + std::to_string(y) + " '" + std::string(text) + "'");
    TextSizes.push_back(canvas.Font().Size);
  }
  void Draw(TCanvas&, int32_t x, int32_t y, const TQLBitmap& picture) override {
    Calls.push_back("draw " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(picture.Width()) +
                    "x" + std::to_string(picture.Height()));
    DrawnTransparent.push_back(picture.Transparent);
  }
  // Logs neither place nor size, and adds nothing to DrawnTransparent.
  void StretchDraw(TCanvas&, const TRect&, const TQLBitmap&) override { Calls.push_back("stretch"); }
  void Line(TCanvas&, int32_t x1, int32_t y1, int32_t x2, int32_t y2) override {
    Calls.push_back("line " + std::to_string(x1) + "," + std::to_string(y1) + " " + std::to_string(x2) + "," +
                    std::to_string(y2));
  }
  void FillRect(TCanvas&, const TRect&) override { Calls.push_back("fill"); }
  void FrameRect(TCanvas&, const TRect&) override { Calls.push_back("frame"); }
  // to_string promotes the uint8_t to int, so orientation 1 at y 900 logs "page 900 1" with a
  // digit, not a raw character.
  void PageBreak(TCanvas&, int32_t y, uint8_t orientation) override {
    Calls.push_back("page " + std::to_string(y) + " " + std::to_string(orientation));
  }
  // Table marks leave no trace in Calls, so expected logs need not list them.
  void TableBegin(TCanvas&, int32_t) override {}
  void TableEnd(TCanvas&, int32_t) override {}
  void TableHeaderBegin(TCanvas&, int32_t) override {}
  void TableHeaderEnd(TCanvas&, int32_t) override {}
  // The bottom is the largest int32_t, so content does not reach it, but adding to it would
  // overflow. The right edge is fixed and does not follow printableWidth.
  TRect GetPrintRect() const override { return {0, 0, 2000, 2147483647}; }
  int32_t GetMarginLeft() const override { return marginLeft; }
  int32_t PrintableWidth() const override { return printableWidth; }
  bool IsPreview() const override { return preview; }
  int32_t PageNumber() const override { return pageNumber; }
  int32_t PageTotal() const override { return pageTotal; }
  bool Landscape() const override { return landscape; }
  void SetLandscape(bool value) override { landscape = value; }
  int32_t PrintableHeight() const override { return printableHeight; }
  // No method reads this back; the test looks at tableTooHigh itself.
  void SetTableTooHigh(bool value) override { tableTooHigh = value; }

  std::vector<std::string> Calls;
  std::vector<int32_t> TextSizes;  // the canvas font size of each text
  std::vector<bool> DrawnTransparent;  // of each Draw's picture
  bool landscape = false;
  bool preview = false;
  int32_t marginLeft = 0;
  int32_t printableWidth = 2000;
  int32_t printableHeight = 0;
  bool tableTooHigh = false;
  int32_t pageNumber = 1;
  int32_t pageTotal = 1;
};

}  // namespace quilltest
