// Commands a page hands to the program: FUNCTION elements when clicked, COMMAND elements
// while the page is laid out.

#include "browser/browser.h"
#include "core/logging.h"
#include "platform/text.h"

namespace {

// What a page may start by itself: moving between and within pages, display filters and
// tabs. Leaving the program, writing files, printing, mail and layout switches wait for a
// reader's click.
bool RunsWithoutClick(const std::string& name) {
  static const char* const kPageCommands[] = {
      "func_link",       "func_navigateback", "func_navigatefrwd", "func_mainview",  "func_search",
      "func_searchhits", "func_setfilter",    "func_addfilter",    "func_tabselect", "func_xsl",
  };
  const std::string word = plat::LowerCase(name.substr(0, name.find('(')));
  for (const char* allowed : kPageCommands)
    if (word == allowed) return true;
  return false;
}

}  // namespace

void TQLBrowser::FireFunctionEvent(QWidget* sender, tQLXDomNode*, uint8_t kind, const std::string& name,
                                   const std::vector<std::string>& params, bool byClick) {
  if (!byClick && !RunsWithoutClick(name)) {
    LogWarning("Command of the page not run without a click: " + name);
    return;
  }
  const TFunctionEvent* events[] = {&OnCommand, &OnFunctionClick, &OnFunctionDblClick, &OnFunctionMouseOver,
                                    &OnFunctionMouseOut};
  const TFunctionEvent& event = *events[kind < 5 ? kind : 1];
  if (!event) return;
  bool relayout = false;
  bool repaint = false;
  {
    struct TClickScope {
      bool& flag;
      bool before;
      ~TClickScope() { flag = before; }
    } scope{functionByClick_, functionByClick_};
    functionByClick_ = byClick;
    event(this, name, params, relayout, repaint);
  }
  const int32_t run = FLayoutRun;
  if (kind != 0 && relayout) {
    PostCall(this, [this, run] {
      if (run == FLayoutRun && FMainPane) RelayoutPaneBoxes(PaneWidget(FMainPane));
    });
  } else if (repaint && sender) {
    sender->update();
  }
}

void TQLBrowser::RunCommand(tQLXDomNode& node, const TQLXFunctionData& data) {
  FireFunctionEvent(this, &node, 0, data.Name, data.Params, false);
}
