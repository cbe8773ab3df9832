/*
 * Calls BuildFunctionData directly on FUNCTION and COMMAND nodes, with no page laid out, and
 * checks what it leaves in the node's TQLXFunctionData, in the browser's list of commands and in
 * the layout state.
 */
#include <gtest/gtest.h>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

using quilltest::Element;

namespace {

TEST(DocumentFunctions, EventKindsParametersAndHint) {
  quilltest::FakeBrowser browser;
  TQLBrowserLayout layout(browser);
  quilltest::FixedCanvas canvas;
  tQLXDomNode root;
  // Event names are matched with their case: OnMouseOut gives 4, but onmouseout falls back to 1,
  // the kind of an empty name. A COMMAND gets 0 even with OnDblClick, which makes a FUNCTION 2.
  struct Case {
    uint16_t code;
    const char* event;
    uint8_t kind;
  } cases[] = {{QLX_FUNCTION, "", 1},           {QLX_FUNCTION, "OnDblClick", 2}, {QLX_FUNCTION, "OnMouseOver", 3},
               {QLX_FUNCTION, "OnMouseOut", 4}, {QLX_FUNCTION, "onmouseout", 1}, {QLX_COMMAND, "OnDblClick", 0}};
  for (const Case& c : cases) {
    tQLXDomNode* node = Element(&root, c.code, {{QLXA_NAME, "func_link(x)"}, {QLXA_EVENT, c.event}});
    tPATTRsize state;
    layout.BuildFunctionData(*node, canvas, nullptr, state, true, false);
    ASSERT_NE(NodeData<TQLXFunctionData>(node), nullptr);
    EXPECT_EQ(NodeData<TQLXFunctionData>(node)->EventKind, c.kind) << c.event;
  }
  // Only the COMMAND ran, while it was built.
  EXPECT_EQ(browser.commands, std::vector<std::string>{"func_link(x)"});

  // Two PARAMs before a SCOPE, nested ones in document order; one after it, and one
  // without a value, do not count. The enclosing span's hint is taken.
  tQLXDomNode* function = Element(&root, QLX_FUNCTION, {{QLXA_NAME, "func_search"}});
  Element(function, QLX_PARAM, {{QLXA_NAME, "a"}, {QLXA_VALUE, "1"}});
  Element(Element(function, QLX_B), QLX_PARAM, {{QLXA_NAME, "b"}, {QLXA_VALUE, "2"}});
  Element(function, QLX_PARAM, {{QLXA_NAME, "empty"}, {QLXA_VALUE, ""}});
  Element(function, QLX_SCOPE);
  Element(function, QLX_PARAM, {{QLXA_NAME, "c"}, {QLXA_VALUE, "3"}});
  tPATTRsize state;
  // The hint travels in the state. Building the function moves it into FunctionText and clears it
  // here, so a later function built with the same state does not take it again.
  state.PendingHint = "Suchen";
  layout.BuildFunctionData(*function, canvas, nullptr, state, true, false);
  auto* data = NodeData<TQLXFunctionData>(function);
  EXPECT_EQ(data->Params, (std::vector<std::string>{"a=1", "b=2"}));
  EXPECT_EQ(data->FunctionText, "Suchen");
  EXPECT_EQ(state.PendingHint, "");
}

}  // namespace
