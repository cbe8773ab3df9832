#pragma once
// The long page the browser benchmarks show: paragraphs of one sentence that wraps twice in
// an 800 x 600 window, standing in one of the shapes pages come in.

#include <memory>

#include "document/domnode.h"
#include "document/vocabulary_document.h"

constexpr int kWidth = 800;
constexpr int kHeight = 600;
inline const char* const kParagraph =
    "Ein Absatz im mittleren Bereich eines langen Dokuments, lang genug, um in der Breite des Fensters "
    "zweimal umzubrechen, mit Wörtern wie Gartenhaus, Seeufer und Bücherregal dazwischen.";

enum class TPageShape {
  ScreenPane,     // the paragraphs directly in a SCREEN's centre pane
  ScreenSection,  // in a SECTION in a SCREEN's centre pane
  Section,        // in a SECTION with document margins and no SCREEN, as the demo's pages
};

inline const char* PageShapeName(TPageShape shape) {
  switch (shape) {
    case TPageShape::ScreenSection: return "screen-section";
    case TPageShape::Section: return "section";
    default: return "screen-pane";
  }
}

inline std::unique_ptr<tQLXDomNode> LongDocument(int paragraphs, TPageShape shape = TPageShape::ScreenPane) {
  auto root = std::make_unique<tQLXDomNode>();
  tQLXDomNode* file = root->AddChild(nkElement, QLX_FILE);
  tQLXDomNode* text = nullptr;
  if (shape == TPageShape::Section) {
    tQLXDomNode* docprop = file->AddChild(nkElement, QLX_DOCPROP);
    SetAttr(docprop->Attrs, QLXA_MARGIN_LEFT, "24");
    SetAttr(docprop->Attrs, QLXA_MARGIN_RIGHT, "24");
    SetAttr(docprop->Attrs, QLXA_MARGIN_TOP, "16");
    text = file->AddChild(nkElement, QLX_SECTION);
  } else {
    text = file->AddChild(nkElement, QLX_SCREEN)->AddChild(nkElement, QLX_SCRMIDDLE)->AddChild(nkElement, QLX_PANECENTER);
    if (shape == TPageShape::ScreenSection) text = text->AddChild(nkElement, QLX_SECTION);
  }
  for (int i = 0; i < paragraphs; ++i) text->AddChild(nkElement, QLX_P)->AddChild(nkText, 0, kParagraph);
  return root;
}
