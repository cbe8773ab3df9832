#pragma once
// The long page the browser benchmarks show: paragraphs of one sentence that wraps twice in
// an 800 x 600 window.

#include <memory>

#include "document/domnode.h"
#include "document/vocabulary_document.h"

constexpr int kWidth = 800;
constexpr int kHeight = 600;
inline const char* const kParagraph =
    "Ein Absatz im mittleren Bereich eines langen Dokuments, lang genug, um in der Breite des Fensters "
    "zweimal umzubrechen, mit Wörtern wie Gartenhaus, Seeufer und Bücherregal dazwischen.";

inline std::unique_ptr<tQLXDomNode> LongDocument(int paragraphs) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* centre = root->AddChild(nkElement, QLX_FILE)
                            ->AddChild(nkElement, QLX_SCREEN)
                            ->AddChild(nkElement, QLX_SCRMIDDLE)
                            ->AddChild(nkElement, QLX_PANECENTER);
  for (int i = 0; i < paragraphs; ++i) centre->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, kParagraph);
  return root;
}
