// PDF files written by hand, for link annotations (QPdfWriter writes none).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quilltest {

// A PDF written object by object, its pages 420 x 297 pt, each with one line of text near its
// top: texts[n] (Windows-1252), "Seite <n+1>" where none is given. The link annotations of
// page n are pageLinks[n], where "PAGE<k>" stands for a reference to page k (from 1).
// QPdfWriter writes no link annotations.
inline std::string HandMadePdf(const std::vector<std::vector<std::string>>& pageLinks,
                               const std::vector<std::string>& texts = {}) {
  const int pages = static_cast<int>(pageLinks.size());
  std::map<int, std::string> objects;
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[3] = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
  int next = 4;
  std::vector<int> pageIds;
  std::vector<std::pair<int, std::vector<int>>> rest;  // content and annotation objects
  for (int n = 0; n < pages; ++n) {
    pageIds.push_back(next);
    std::vector<int> annots;
    for (size_t a = 0; a < pageLinks[static_cast<size_t>(n)].size(); ++a)
      annots.push_back(next + 2 + static_cast<int>(a));
    rest.emplace_back(next + 1, annots);
    next += 2 + static_cast<int>(annots.size());
  }
  const auto pageRefs = [&](std::string text) {
    for (int k = pages; k >= 1; --k)
      for (size_t at; (at = text.find("PAGE" + std::to_string(k))) != std::string::npos;)
        text.replace(at, 4 + std::to_string(k).size(), std::to_string(pageIds[static_cast<size_t>(k - 1)]) + " 0 R");
    return text;
  };
  std::string kids;
  for (int id : pageIds) kids += std::to_string(id) + " 0 R ";
  objects[2] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  for (int n = 0; n < pages; ++n) {
    const auto& [content, annots] = rest[static_cast<size_t>(n)];
    std::string list;
    for (int id : annots) list += std::to_string(id) + " 0 R ";
    objects[pageIds[static_cast<size_t>(n)]] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 420 297] /Contents " +
                                               std::to_string(content) + " 0 R /Resources << /Font << /F1 3 0 R >> >>" +
                                               (annots.empty() ? "" : " /Annots [" + list + "]") + " >>";
    const size_t page = static_cast<size_t>(n);
    const std::string text = page < texts.size() ? texts[page] : "Seite " + std::to_string(n + 1);
    const std::string stream = "BT /F1 14 Tf 40 250 Td (" + text + ") Tj ET\n";
    objects[content] = "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream";
    for (size_t a = 0; a < annots.size(); ++a) objects[annots[a]] = pageRefs(pageLinks[static_cast<size_t>(n)][a]);
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (const auto& [id, body] : objects) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(id) + " 0 obj\n" + body + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t offset : offsets) {
    char line[24];
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

inline std::string Annot(const std::string& rect, const std::string& what) {
  return "<< /Type /Annot /Subtype /Link /Rect [" + rect + "] /Border [0 0 0] " + what + " >>";
}

}  // namespace quilltest
