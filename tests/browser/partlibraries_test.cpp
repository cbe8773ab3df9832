// The parts' libraries: found in a program that links them, and a library that cannot be
// loaded logged once and refused from then on.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "browser/partlibraries.h"
#include "support/handmadepdf.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TEST(PartLibraries, LinkedPartsAreFoundAndAMissingOneIsLoggedOnceAndRefused) {
  EXPECT_NE(PdfPart(), nullptr);
  EXPECT_NE(WebPart(), nullptr);
  EXPECT_NE(MediaPart(), nullptr);
  // Repeated calls must give the same pointer, not a fresh part each time.
  EXPECT_EQ(PdfPart(), PdfPart());

  // The capture has to be in place before the first failing load, since the second one is expected
  // to add no line.
  quilltest::LogCapture log;
  EXPECT_EQ(LoadPart("libquill_fehlt.so", "QuillMissingPart"), nullptr);
  EXPECT_EQ(LoadPart("libquill_fehlt.so", "QuillMissingPart"), nullptr);
  QApplication::processEvents();
  // Each line holding both fragments adds 1, so two failed loads must still give 1, not 2.
  int logged = 0;
  for (const std::string& line : log.Lines())
    logged += line.find("Part library not loaded") != std::string::npos &&
              line.find("libquill_fehlt.so") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

TEST(PartLibraries, ThePdfPartReadsTheTextOfEveryPage) {
  IPdfPart* part = PdfPart();
  ASSERT_NE(part, nullptr);
  const std::string folder = quilltest::SubFolder("pdftext");
  // Two pages without links; the byte FC in the first comes back as the UTF-8 pair C3 BC, and a
  // newline joins the pages with none at the end.
  const std::string whole = quilltest::HandMadePdf({{}, {}}, {"Hallo Gr\xFCne Welt", "Seite zwei"});
  quilltest::WriteFile(folder + "plan.pdf", whole);
  // Only the first 40 bytes are kept, so this file must yield empty text, just like the one never
  // written.
  quilltest::WriteFile(folder + "cut.pdf", whole.substr(0, 40));
  EXPECT_EQ(part->PdfText(folder + "plan.pdf"), "Hallo Gr\xC3\xBCne Welt\nSeite zwei");
  EXPECT_EQ(part->PdfText(folder + "cut.pdf"), "");
  EXPECT_EQ(part->PdfText(folder + "missing.pdf"), "");
}

}  // namespace
