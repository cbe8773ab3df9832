// The settings object's printer choice over a fake printer source.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/logging.h"
#include "core/settings.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

// A printer with fixed data. Only the orientation and the failing resolution vary, so a test can
// tell two printers apart and provoke an error halfway through the logging.
struct FakePrinter : IPrinter {
  uint8_t orientation = 0;
  bool dpiFails = false;
  uint8_t Orientation() const override { return orientation; }
  int32_t Index() const override { return 2; }
  std::string Name() const override { return "Empfang \xFC"; }
  int32_t ResolutionX() const override {
    if (dpiFails) throw std::runtime_error("no device context");
    return 600;
  }
  int32_t PageWidth() const override { return 4800; }
  int32_t PageHeight() const override { return 6600; }
};

// Plays both the system's current printer and the print dialog. Confirming moves chosen into
// current, as a user's choice would, and created counts how many dialogs were asked for.
struct FakeSource : IPrinterSource {
  IPrinter* current = nullptr;  // what the dialog makes current on confirmation
  IPrinter* chosen = nullptr;
  bool confirm = true;
  int created = 0;
  IPrinter* CurrentPrinter() override { return current; }
  TPrintDialog* CreatePrintDialog() override {
    ++created;
    // The dialog pointer serves only as a non-null handle. ExecutePrintDialog ignores it, and it
    // must not be dereferenced as a real dialog.
    return reinterpret_cast<TPrintDialog*>(this);
  }
  bool ExecutePrintDialog(TPrintDialog*) override {
    if (confirm) current = chosen;
    return confirm;
  }
};

class PrinterChoice : public ::testing::Test {
 protected:
  // The source has to be registered before a test constructs its TTools, which takes its first
  // printer from it. Debug logging is switched on because the tests compare debug lines.
  void SetUp() override {
    SetPrinterSource(&source);
    LogDebugEnabled = true;
    InitLogFiles(quilltest::TestFolder() + "Quillarium7q7.log", true);
  }
  void TearDown() override {
    // The source is a member of the fixture and dies with it, so the global pointer is cleared
    // first.
    SetPrinterSource(nullptr);
    ResetLogStateForTests();
  }
  FakeSource source;
};

TEST_F(PrinterChoice, AConfirmedChoiceSetsJobPrinterAndOrientationAndIsLogged) {
  // When reading the resolution throws, only the DPI line is missing; the page size lines still
  // follow and the choice still succeeds.
  const struct {
    bool dpiFails;
    std::vector<std::string> lines;
  } cases[] = {
      {false, {"Use Printer nr:2", "Use Printer:Empfang \xFC", "DPI:600", "PageWidth:4800", "PageHeight:6600"}},
      {true, {"Use Printer nr:2", "Use Printer:Empfang \xFC", "PageWidth:4800", "PageHeight:6600"}},
  };
  for (const auto& c : cases) {
    FakePrinter first, second;
    // The first printer keeps orientation 0, so a 1 in the settings can only come from the chosen
    // one.
    second.orientation = 1;
    second.dpiFails = c.dpiFails;
    source.current = &first;
    source.chosen = &second;
    TTools tools;
    EXPECT_EQ(tools.FPrinter, &first);
    // Capturing starts after the construction, so the compared lines come from SelectPrinter
    // alone.
    quilltest::LogCapture log;
    TQLPrintJob job;
    ASSERT_TRUE(tools.SelectPrinter(job));
    EXPECT_EQ(job.Printer, &second);
    EXPECT_EQ(tools.FPrinter, &second);
    EXPECT_EQ(tools.FPrinterOrientation, 1);
    EXPECT_EQ(DebugLines(log), c.lines);
  }
}

TEST_F(PrinterChoice, CancelLeavesEverythingAndTheDialogIsMadeOnce) {
  FakePrinter first, second;
  source.current = &first;
  source.chosen = &second;
  source.confirm = false;
  TTools tools;
  FakePrinter previous;
  // The job starts with a third printer, so an overwrite by either the current or the chosen one
  // would show.
  TQLPrintJob job{&previous};
  quilltest::LogCapture log;
  EXPECT_FALSE(tools.SelectPrinter(job));
  EXPECT_FALSE(tools.SelectPrinter(job));
  EXPECT_EQ(job.Printer, &previous);
  EXPECT_EQ(tools.FPrinter, &first);
  // Two calls but one creation: the settings object keeps its dialog and uses it again, even after
  // a cancel.
  EXPECT_EQ(source.created, 1);
  EXPECT_TRUE(DebugLines(log).empty());
}

TEST_F(PrinterChoice, WithoutAPrinterSourceNothingIsChosen) {
  SetPrinterSource(nullptr);
  TTools tools;
  TQLPrintJob job;
  EXPECT_FALSE(tools.SelectPrinter(job));
  EXPECT_EQ(tools.FPrintDialog, nullptr);
}

}  // namespace
