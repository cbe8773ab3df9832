// The parts' libraries: found in a program that links them, and a library that cannot be
// loaded logged once and refused from then on.
#include <gtest/gtest.h>

#include <QApplication>
#include <string>
#include <vector>

#include "browser/partlibraries.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TEST(PartLibraries, LinkedPartsAreFoundAndAMissingOneIsLoggedOnceAndRefused) {
  EXPECT_NE(PdfPart(), nullptr);
  EXPECT_NE(WebPart(), nullptr);
  EXPECT_NE(MediaPart(), nullptr);
  EXPECT_EQ(PdfPart(), PdfPart());

  quilltest::LogCapture log;
  EXPECT_EQ(LoadPart("libquill_fehlt.so", "QuillMissingPart"), nullptr);
  EXPECT_EQ(LoadPart("libquill_fehlt.so", "QuillMissingPart"), nullptr);
  QApplication::processEvents();
  int logged = 0;
  for (const std::string& line : log.Lines())
    logged += line.find("Part library not loaded") != std::string::npos &&
              line.find("libquill_fehlt.so") != std::string::npos;
  EXPECT_EQ(logged, 1);
}

// A small PDF of one text line per page (Helvetica, WinAnsiEncoding), offsets worked out as
// the file is put together.
std::string PdfOfPages(const std::vector<std::string>& pages) {
  std::vector<std::string> objects;
  std::string kids;
  for (size_t i = 0; i < pages.size(); ++i) kids += (i ? " " : "") + std::to_string(3 + 2 * i) + " 0 R";
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  const size_t font = 3 + 2 * pages.size();
  for (size_t i = 0; i < pages.size(); ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 " +
                      std::to_string(font) + " 0 R >> >> /Contents " + std::to_string(4 + 2 * i) + " 0 R >>");
    const std::string stream = "BT /F1 12 Tf 20 100 Td (" + pages[i] + ") Tj ET";
    objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    std::string digits = std::to_string(offset);
    pdf += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

TEST(PartLibraries, ThePdfPartReadsTheTextOfEveryPage) {
  IPdfPart* part = PdfPart();
  ASSERT_NE(part, nullptr);
  const std::string folder = quilltest::SubFolder("pdftext");
  const std::string whole = PdfOfPages({"Hallo Gr\xFCne Welt", "Seite zwei"});
  quilltest::WriteFile(folder + "plan.pdf", whole);
  quilltest::WriteFile(folder + "cut.pdf", whole.substr(0, 40));
  EXPECT_EQ(part->PdfText(folder + "plan.pdf"), "Hallo Gr\xC3\xBCne Welt\nSeite zwei");
  EXPECT_EQ(part->PdfText(folder + "cut.pdf"), "");
  EXPECT_EQ(part->PdfText(folder + "missing.pdf"), "");
}

}  // namespace
