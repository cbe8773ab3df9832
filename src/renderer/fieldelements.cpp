// The field elements: ROWNR, MACRO, FILEINFO and VERSINFO. Each works out its text afresh
// in every pass that calls it, keeps it as the element's own text and lays it out as a run
// of text where the walk stands.

#include <string>

#include "core/datetime.h"
#include "core/routines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "renderer/browserlayout.h"

namespace {

// Letters A to Z only: the characters past "Z" that letter numbers reach stay as they are.
void LowerLetters(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

std::string OwnProgramFile() { return plat::FromNativePath(plat::ProgramFile()); }

}  // namespace

std::string StripTocTitleTags(const std::string& text) {
  const size_t open = text.find('<');
  const size_t close = text.find("</");
  if (open == std::string::npos || close == std::string::npos || !(open < close)) return text;
  std::string result;
  size_t from = 0;
  while (from < text.size()) {
    const size_t tag = text.find('<', from);
    if (tag == std::string::npos) {
      result += text.substr(from);
      break;
    }
    result += text.substr(from, tag - from);
    const size_t end = text.find('>', tag);
    if (end == std::string::npos) break;
    from = end + 1;
  }
  return result;
}

void TQLBrowserLayout::SetTocTitle(const std::string& text) { TocTitle = StripTocTitleTags(text); }

void TQLBrowserLayout::LayoutRowNr(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                   bool init, bool calc) {
  const auto* data = NodeData<TQLXRowNrData>(&node);
  if (!data) return;
  const int64_t n = int64_t{Host.ResultOffset()} + data->StartNumber;
  std::string text;
  switch (data->NumberKind) {
    case 1:
      // The character 65 + n in 8 bits: "Z" is followed by "[", "\" and so on.
      text.assign(1, static_cast<char>(static_cast<uint8_t>(65 + n)));
      break;
    case 2:
      // n itself, not n + 1: the first row shows "0", which has no Roman form.
      text = IntToRoman(std::to_string(n));
      break;
    default: text = std::to_string(n + 1); break;
  }
  if (data->Lower && data->NumberKind != 0) LowerLetters(text);
  node.Text = text;
  LayoutTextRun(node, canvas, owner, state, init, calc);
}

void TQLBrowserLayout::LayoutMacro(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner, tPATTRsize& state,
                                   bool init, bool calc) {
  const auto* data = NodeData<TQLXMacroData>(&node);
  if (!data) return;
  std::string text;
  const bool onPaper = state.Printing && state.Printer;
  switch (data->MacroKind) {
    case 1: text = ShortDateText(LocalTimeNow()); break;
    case 2: text = TimeText(LocalTimeNow(), false); break;
    case 3:
      if (onPaper) {
        const int64_t page = state.Printer->PageNumber();
        text = std::to_string(JobPageOffset > 0 ? JobPageOffset - 1 + page : page);
      }
      break;
    case 4:
      if (onPaper) {
        const int32_t total = state.Printer->PageTotal();
        text = std::to_string(JobPageCount > 0 ? std::max(JobPageCount, total) : total);
      }
      break;
    case 5: text = TocTitle; break;
    case 6:
      for (const std::string& term : Host.SearchTermList()) text += term + "\r\n";
      text = ReplaceChar(text, '\r', ' ');
      break;
    default: break;
  }
  node.Text = text;
  LayoutTextRun(node, canvas, owner, state, init, calc);
}

void TQLBrowserLayout::LayoutFileInfo(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                      tPATTRsize& state, bool init, bool calc) {
  const auto* data = NodeData<TQLXInfoData>(&node);
  if (!data) return;
  // Only a file of the book is described; any other SRC describes the program's own file.
  node.Text = GetFileInfoField(Host.BookFile(data->Source), data->InfoKind);
  LayoutTextRun(node, canvas, owner, state, init, calc);
}

void TQLBrowserLayout::LayoutVersInfo(tQLXDomNode& node, TCanvas& canvas, const TLayoutOwner* owner,
                                      tPATTRsize& state, bool init, bool calc) {
  const auto* data = NodeData<TQLXInfoData>(&node);
  if (!data) return;
  std::string text;
  if (!data->InfoName.empty() && data->InfoName[0] == '!') {
    text = Host.ResolvePlaceholder(data->InfoName);
  } else {
    std::string file = Host.BookFile(data->Source);
    if (file.empty()) file = OwnProgramFile();
    if (!GetFileVersionString(file, data->InfoName, text)) text.clear();
  }
  node.Text = text;
  LayoutTextRun(node, canvas, owner, state, init, calc);
}
