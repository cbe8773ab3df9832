// The layout's copy command: the page or its selection of the browser it names goes to
// the browser's output.
#include <gtest/gtest.h>

#include <QWidget>

#include "browser/browser.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "shell/mainwindow.h"

namespace {

// Stands in for the browser's output so that a copy can be checked without a real clipboard.
// ExportRtf keeps the request and hands back fixed texts, SetClipboardText keeps what it is given,
// and the test reads both lists after running the action. The other overrides do nothing but
// satisfy the interface.
class TCopies : public TBrowserOutput {
 public:
  int32_t PrintDocument(TQLBrowserLayout&, tQLXDomNode*, QPrinter*, TPrintPreview*,
                        const TBrowserPrintOptions&) override {
    return 0;
  }
  void ExportRtf(const TBrowserExportRequest& request, std::string& rtf, std::string& plain) override {
    requests.push_back(request);
    rtf = "{\\rtf1 Seite}";
    plain = "Seite";
  }
  // Both formats are joined into one entry, so the size of the list is the number of clipboard
  // calls and one comparison covers RTF and plain text.
  void SetClipboardText(const std::string& rtf, const std::string& plain) override { copied.push_back(rtf + plain); }
  void ExportHtml(const TBrowserExportRequest&, const std::string&) override {}
  bool PrintPdf(const HBArray&, QPrinter*) override { return false; }
  bool PrintPicture(const TQLBitmap*, QPrinter*, TPrintPreview*) override { return true; }
  void SetClipboardPicture(const TQLBitmap&) override {}
  std::vector<TBrowserExportRequest> requests;
  std::vector<std::string> copied;
};

TEST(CopyCommand, FuncCopyCopiesThePageOfTheNamedBrowser) {
  TTools tools;
  // Declared before main and so destroyed after it; the browser's context keeps this object's
  // address.
  TCopies copies;
  TMainWindowContext context;
  context.Tools = &tools;
  auto main = std::make_unique<TFQLV1Main>(std::move(context));
  main->CreateMainForm();
  auto* browser = new TQLBrowser(main.get(), TBrowserContext{nullptr, &tools, &copies});
  browser->setObjectName("screen");
  main->FControls.FBrowserTargets.emplace_back("screen", browser);
  auto root = std::make_unique<tQLXDomNode>();
  root->AddChild(nkElement, QLX_FILE)->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, "Seite");
  browser->ShowDom(std::move(root));

  main->Actions().RunAction(nullptr, "func_copy(TARGET:screen)");
  // Stops the test here if nothing was copied, because the next lines index the first entry.
  ASSERT_EQ(copies.copied.size(), 1u);
  EXPECT_EQ(copies.copied[0], "{\\rtf1 Seite}Seite");
  // With nothing selected, the export starts at the root of the browser's own document.
  EXPECT_EQ(copies.requests[0].Root, browser->FDocument.get());
  // Without a target the browser named "screen" is meant.
  main->Actions().RunAction(nullptr, "func_copy");
  // The list still holds the first copy, so the second run brings it to 2.
  EXPECT_EQ(copies.copied.size(), 2u);
}

}  // namespace
