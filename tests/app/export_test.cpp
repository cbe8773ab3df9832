// Exporting a page of search results in the program on the demo publication: the file holds
// every result, not only the page on show, and the reader's paging option is kept.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "app/wiring.h"
#include "browser/browser.h"
#include "core/logging.h"
#include "output/exportcommands.h"
#include "output/printcommands.h"
#include "platform/environment.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "support/eventloop_qt.h"
#include "support/test_support.h"
#include "layout/searchpanes.h"

namespace {

using quilltest::Settle;

struct TExportRun {
  bool ready = false;
  int entries = 0;
  int32_t start = -1;
  std::string shown, exported, perPage;
};

void RunExportSteps(TFQLV1Main& main, const std::string& folder, TExportRun& run) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  auto* box = qobject_cast<QLineEdit*>(main.FindComponentByRef("NAME:SEARCH_VOLLTEXT"));
  auto* pane = dynamic_cast<ISearchResultsPane*>(main.FindComponentByRef("NAME:results"));
  if (!browser || !box || !pane) return;
  if (!Settle([&] { return !browser->GetURL().empty() && browser->WaitForLayout(); }, 3000)) return;
  box->setText("Kapitel");
  main.Actions().RunAction(box, "func_search(NAME:SEARCH_VOLLTEXT|TARGET:results|STYLESHEET:overview.qls)");
  main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "2");
  pane->OpenMainView();
  if (!Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 3000)) return;
  run.ready = true;
  run.entries = browser->FResultList ? browser->FResultList->Count() : 0;
  browser->GetDocumentText(run.shown);

  TPrintCommands host(main, nullptr);
  TExportContext context;
  context.RunFileDialog = [&](QWidget*, const TFileDialogRequest&) { return folder + "ergebnisse.txt"; };
  context.DocumentsFolder = folder;
  TExportCommands commands(main, host, context);
  commands.BrowserExport(browser);
  // Written as UTF-8; the page's text is Windows-1252.
  run.exported = plat::Utf8ToCp1252(quilltest::ReadFile(folder + "ergebnisse.txt"));
  run.perPage = main.Tools()->FOptions.Values("BROWSERSEARCHRESULTS");
  run.start = browser->FResultStart;
  main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "10");
}

size_t Lines(const std::string& text) {
  size_t n = 0;
  for (const std::string& line : TextLines(text))
    if (!plat::Trim(line).empty()) ++n;
  return n;
}

TEST(ProgramExport, AResultPageIsExportedWithEveryResult) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  TExportRun run;
  const std::string folder = quilltest::SubFolder("program-export");
  {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.FirstPainted = [&](TFQLV1Main& main) {
      RunExportSteps(main, folder, run);
      main.close();
    };
    EXPECT_EQ(RunQuillarium(context), 0);
  }
  plat::SetProgramFolder(saved);
  ResetLogStateForTests();
  ASSERT_TRUE(run.ready) << "the demo lacks the search box, the results pane or the overview";
  ASSERT_GT(run.entries, 2);
  ASSERT_FALSE(run.exported.empty());
  // Every line of the page on show is in the file, and the file has the other results too.
  // (The paging lines, the page navigator's and the links', are left out of a page that
  // holds every result.)
  for (const std::string& line : TextLines(run.shown))
    if (!plat::Trim(line).empty() && line.find(" | ") == std::string::npos && !line.starts_with("Seite:"))
      EXPECT_NE(run.exported.find(plat::Trim(line)), std::string::npos) << line;
  EXPECT_GT(Lines(run.exported), Lines(run.shown)) << run.exported << "\n---\n" << run.shown;
  EXPECT_EQ(run.perPage, "2");
  EXPECT_EQ(run.start, 0);
}

}  // namespace
