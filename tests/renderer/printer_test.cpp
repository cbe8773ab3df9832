/*
 * Runs a fake printer's page check over several positions with both flag values, then requests a
 * refresh, expecting no page break and no recorded call.
 */
#include "renderer/printer.h"

#include <gtest/gtest.h>

#include "support/fakebrowser.h"
#include "support/fixedcanvas.h"

namespace {

TEST(PrinterChecks, NoPageEndsAtTheRenderersCheckAndARefreshChangesNothing) {
  quilltest::FakePrinter printer;
  quilltest::FixedCanvas canvas;
  canvas.SetFontSize(12);
  for (const bool flag : {false, true}) {
    for (int32_t y : {0, 1500, 2147483647}) {
      // A fresh copy per call, so a position changed by the check would differ from y.
      int32_t asked = y;
      EXPECT_FALSE(printer.NewPageIfNeeded(canvas, asked, flag));
      EXPECT_EQ(asked, y);
    }
  }
  EXPECT_EQ(canvas.Font().Size, 12);
  printer.RequestRefresh();
  EXPECT_TRUE(printer.FRefreshRequested);
  EXPECT_TRUE(printer.Calls.empty());  // nothing drawn, recorded or broken
}

}  // namespace
