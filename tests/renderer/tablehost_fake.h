#pragma once
// A table host for tests: cell content "measures" to the widths and rows given per cell,
// and every call the table code makes is recorded.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/layoutdata.h"
#include "renderer/tablehost.h"

namespace quilltest {

struct FakeContent {
  int32_t Min = 0;                  // RunWidth after a measure run
  int32_t Max = 0;                  // MaxRight after a measure run
  std::vector<int32_t> RowHeights;  // the rows a measure run leaves in the state
  std::vector<int32_t> RowWidths;   // their widths, where given
};

class FakeTableHost : public TTableHost {
 public:
  struct Call {
    const tQLXDomNode* Node;
    bool Init;
    bool Calc;
    tPATTRsize State;   // as handed in
    int32_t RowNumber;  // the walk's ROWNR counter at the call
  };

  void LayoutCellContent(TQLXCellData& cell, tPATTRsize& state, bool init, bool calc) override {
    Calls.push_back({cell.Node, init, calc, state, Walk ? Walk->RowNumber : 0});
    if (!calc) return;
    auto found = Content.find(cell.Node ? cell.Node : static_cast<const void*>(&cell));
    if (found == Content.end()) return;
    const int32_t points = WidthsPerPoint && cell.CellFont ? cell.CellFont->Size : 1;
    state.RunWidth = found->second.Min * points;
    state.MaxRight = found->second.Max * points;
    if (!found->second.RowHeights.empty()) {
      state.Rows.clear();
      const auto& widths = found->second.RowWidths;
      for (size_t i = 0; i < found->second.RowHeights.size(); ++i)
        state.Rows.push_back(tDRow{.Height = found->second.RowHeights[i], .Width = i < widths.size() ? widths[i] : 0});
      state.RowCount = static_cast<int32_t>(state.Rows.size());
    }
  }
  void LayoutCaption(tQLXDomNode& caption, TQLXTableData&, const tPATTRsize&, bool init, bool calc) override {
    CaptionCalls.push_back(init ? "init" : calc ? "calc" : "draw");
    if (calc)
      if (auto* data = NodeData<TQLXDcData>(&caption)) data->Height = CaptionHeight;
  }
  bool IsNodeSelected(const tQLXDomNode& node) override { return Selected.count(&node) > 0; }
  void SortTableRows(tQLXDomNode&) override { ++Sorted; }
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) override {
    Pictures.push_back(name);
    return nullptr;
  }
  const TCanvasFont* CurrentFont() override { return Current ? &*Current : nullptr; }
  const TCanvasFont* BaseFont() override { return Base ? &*Base : nullptr; }
  bool PanelHasFixedRegions(const TQLXTableData&) override { return FixedRegions; }
  void SetPanelWidth(TQLXTableData&, int32_t width) override { PanelWidth = width; }

  // Keyed by the cell's node, or by the cell data for cells made without a node.
  std::map<const void*, FakeContent> Content;
  std::vector<Call> Calls;
  std::vector<std::string> CaptionCalls;
  int32_t CaptionHeight = 0;
  std::set<const tQLXDomNode*> Selected;
  int Sorted = 0;
  std::vector<std::string> Pictures;
  std::optional<TCanvasFont> Current;
  std::optional<TCanvasFont> Base;
  bool FixedRegions = false;
  bool WidthsPerPoint = false;  // Min and Max are per point of the cell font's size
  int32_t PanelWidth = -1;
  const TTableWalkState* Walk = nullptr;
};

}  // namespace quilltest
