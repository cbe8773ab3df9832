// Documents shaped to make the layout work without end: a sub-document that includes itself,
// tables and fractions nested deep, a word glued together from thousands of elements, a
// table of thousands of columns. Each is laid out on screen and on paper and must end (the
// test's time limit catches a hang); bench_hostile_documents times them at growing sizes.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/text.h"
#include "renderer/browserlayout.h"
#include "support/domfixtures.h"
#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"
#include "support/log_capture.h"
#include "tablepanel_fake.h"

using quilltest::Element;
using quilltest::Text;

namespace {

// A page laid out through its three passes, on screen in a centre pane or on paper.
struct Page {
  Page() {
    layout.TablePanels = &panels;
    pane = root.AddChild(nkElement, QLX_PANECENTER);
    auto data = std::make_unique<TQLXDcData>();
    data->ViewRect = {0, 0, 600, 800};
    data->Height = 800;
    data->PaneKind = 5;
    pane->Data = std::move(data);
  }

  void LayOut(bool printing) {
    if (printing) {
      for (auto [init, calc] : {std::pair{true, false}, {false, true}, {false, false}}) {
        tPATTRsize state;
        state.RowWidth = 2000;
        layout.PrintNodes(canvas, nullptr, pane, printer, state, init, calc);
      }
      return;
    }
    layout.RenderPaintBox(canvas, pane, false, true, nullptr, 600, false);
    layout.RenderPaintBox(canvas, pane, true, false, nullptr, 600, false);
    layout.RenderPaintBox(canvas, pane, false, false, nullptr, 600, false);
  }

  // The screen's loader: the queued sources loaded, the page laid out again, round after
  // round.
  void LoadQueuedSubDocs() {
    for (int round = 0; round < 20 && !browser.queuedSubDocs.empty(); ++round) {
      auto queued = std::move(browser.queuedSubDocs);
      browser.queuedSubDocs.clear();
      for (auto& [name, node] : queued)
        if (node->Children.empty() && browser.LoadSubDoc(name, *node)) NodeData<TQLXSubDocData>(node)->Loaded = true;
      LayOut(false);
    }
  }

  size_t Logged(const std::string& text) const {
    size_t count = 0;
    for (const std::string& line : log.Lines()) count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
  }

  quilltest::LogCapture log;
  quilltest::FakeBrowser browser;
  quilltest::FakeTablePanels panels;
  TQLBrowserLayout layout{browser};
  quilltest::FixedCanvas canvas;
  quilltest::FakePrinter printer;
  tQLXDomNode root;
  tQLXDomNode* pane = nullptr;
};

// Sub-documents by name: the sources each one includes, in order.
using TSources = std::map<std::string, std::vector<std::string>>;

void AddSubDocs(tQLXDomNode* parent, const std::vector<std::string>& names) {
  Text(parent, "text of the document");
  for (const std::string& name : names) Element(parent, QLX_SUBDOC, {{QLXA_SRC, name.c_str()}});
}

}  // namespace

// A sub-document is laid out once in every chain of inclusion: a source that one of its
// own including SUBDOC elements already loaded is refused with a log line, on paper, for a
// search (loaded at once) and through the screen's loader, which loads them a round after
// the layout asked for them. Repeating a source beside itself is no cycle.
TEST(HostileDocuments, ASubDocumentIsNotLoadedInsideItself) {
  const struct {
    const char* Name;
    std::vector<std::string> Top;  // the SUBDOC elements of the page shown
    TSources Sources;
    std::vector<std::string> Loads;
    size_t Refused;
  } cases[] = {
      {"itself twice", {"a", "a"}, {{"a", {"a", "a"}}}, {"a", "a"}, 4},
      {"through another, in another case", {"b"}, {{"b", {"A"}}, {"a", {"b"}}}, {"b", "A"}, 1},
      {"one source beside itself", {"c", "c", "c"}, {{"c", {}}}, {"c", "c", "c"}, 0},
  };
  for (const auto& c : cases)
    for (const char* way : {"print", "search", "screen"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + way);
      Page page;
      page.browser.subDocLoader = [&](const std::string& name, tQLXDomNode& node) {
        for (const auto& [source, includes] : c.Sources)
          if (plat::AnsiSameText(source, name)) {
            AddSubDocs(node.AddChild(nkElement, QLX_FILE), includes);
            return true;
          }
        return false;
      };
      if (std::string(way) == "search") page.browser.searchTermList = {"text"};
      AddSubDocs(page.pane, c.Top);
      page.LayOut(std::string(way) == "print");
      page.LoadQueuedSubDocs();
      EXPECT_TRUE(page.browser.queuedSubDocs.empty());
      EXPECT_EQ(page.browser.loadedSubDocs, c.Loads);
      EXPECT_EQ(page.Logged("Subdoc includes itself, not loaded:"), c.Refused);
    }
}

// Sources that include one another under other names, each twice, a chain of sixteen:
// every copy would load 2^16 - 1 sub-documents. A page loads its first MaxSubDocs and logs
// the cut once a pass, on paper, for a search and through the screen's loader; a page
// within the bound loads them all.
TEST(HostileDocuments, ThePageLoadsABoundedNumberOfSubDocuments) {
  const struct {
    const char* Name;
    int Chain;  // sources d0 to d(Chain - 1), each including the next twice
    size_t Loads;
  } cases[] = {
      {"a chain of sixteen", 16, 1000},
      {"a chain of five", 5, 62},
  };
  for (const auto& c : cases)
    for (const char* way : {"print", "search", "screen"}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + way);
      Page page;
      page.browser.subDocLoader = [&](const std::string& name, tQLXDomNode& node) {
        const int next = std::stoi(name.substr(1)) + 1;
        const std::string include = "d" + std::to_string(next);
        AddSubDocs(node.AddChild(nkElement, QLX_FILE), next < c.Chain ? std::vector<std::string>{include, include}
                                                                      : std::vector<std::string>{});
        return true;
      };
      if (std::string(way) == "search") page.browser.searchTermList = {"text"};
      AddSubDocs(page.pane, {"d0", "d0"});
      page.LayOut(std::string(way) == "print");
      page.LoadQueuedSubDocs();
      EXPECT_TRUE(page.browser.queuedSubDocs.empty());
      EXPECT_EQ(page.browser.loadedSubDocs.size(), c.Loads);
      const size_t cuts = page.Logged("Too many subdocs on the page (1000), not loaded:");
      if (c.Loads < 1000)
        EXPECT_EQ(cuts, 0u);
      else
        EXPECT_GE(cuts, 1u);
    }
}

// Thirty tables, each in the first cell of the one before, beside a text, with a text or a
// paragraph in every cell, on screen and on paper. Printed, every level used to measure the
// levels below it three times over.
TEST(HostileDocuments, TablesNestedThirtyDeepLayOut) {
  for (bool paragraphs : {false, true})
    for (bool printing : {false, true}) {
      SCOPED_TRACE(std::string(paragraphs ? "paragraphs" : "texts") + (printing ? ", print" : ", screen"));
      Page page;
      tQLXDomNode* parent = page.pane;
      tQLXDomNode* innermost = nullptr;
      auto content = [paragraphs](tQLXDomNode* cell, const char* text) {
        Text(paragraphs ? Element(cell, QLX_P) : cell, text);
      };
      for (int level = 0; level < 30; ++level) {
        innermost = Element(parent, QLX_TABLE);
        tQLXDomNode* row = Element(innermost, QLX_TR);
        parent = Element(row, QLX_TD);
        content(parent, "a text before");
        content(Element(row, QLX_TD), "beside");
      }
      content(parent, "innermost");
      page.LayOut(printing);
      auto* t = NodeData<TQLXTableData>(innermost);
      ASSERT_NE(t, nullptr);
      EXPECT_GT(t->TableWidth, 0);
      EXPECT_GT(t->LaidOutHeight, 13);
    }
}

// A word of 4,000 bold pieces of two letters: each piece used to measure every piece after it.
TEST(HostileDocuments, AWordGluedFromThousandsOfElementsLaysOut) {
  for (bool printing : {false, true}) {
    SCOPED_TRACE(printing ? "print" : "screen");
    Page page;
    tQLXDomNode* p = Element(page.pane, QLX_P);
    Text(p, "start ");
    for (int i = 0; i < 4000; ++i) Text(Element(p, QLX_B), "ab");
    Text(p, " end");
    page.LayOut(printing);
    auto* block = NodeData<TQLXPanelData>(p);
    ASSERT_NE(block, nullptr);
    EXPECT_GT(block->Height, 13);
  }
}

// Fractions two hundred deep: those inside twelve others are laid out as text, said once.
TEST(HostileDocuments, FractionsNestedDeepAreCutOffWithALogLine) {
  for (bool printing : {false, true}) {
    SCOPED_TRACE(printing ? "print" : "screen");
    Page page;
    tQLXDomNode* parent = page.pane;
    tQLXDomNode* outer = nullptr;
    for (int level = 0; level < 200; ++level) {
      tQLXDomNode* fraction = Element(parent, QLX_FRACTION);
      if (!outer) outer = fraction;
      Text(Element(fraction, QLX_NUMERATOR), "1");
      parent = Element(fraction, QLX_DENOMINATOR);
      Text(parent, "1 +");
    }
    Text(parent, "x");
    page.LayOut(printing);
    EXPECT_EQ(page.Logged("Fraction nested too deeply, laid out as text"), 1u);
    auto* picture = NodeData<TQLXImageData>(outer);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->Bitmap, nullptr);
    // Twelve levels of rows, not two hundred.
    EXPECT_LT(picture->Height, 13 * 40);
  }
}

// One row of 4,000 columns: every column gets its width.
TEST(HostileDocuments, ATableOfThousandsOfColumnsLaysOut) {
  for (bool printing : {false, true}) {
    SCOPED_TRACE(printing ? "print" : "screen");
    Page page;
    tQLXDomNode* table = Element(page.pane, QLX_TABLE);
    tQLXDomNode* row = Element(table, QLX_TR);
    for (int i = 0; i < 4000; ++i) Text(Element(row, QLX_TD), "cell");
    page.LayOut(printing);
    auto* t = NodeData<TQLXTableData>(table);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->ColWidths.size(), 4000u);
    for (int32_t w : t->ColWidths) ASSERT_GT(w, 0);
  }
}
