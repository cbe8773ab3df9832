#pragma once
// Search-hit marking of QLX documents: the marker that the reader runs on every text node
// while it builds the tree, and the passes over the finished tree (NST word marking, the
// near check of near pairs and the keyword marks). Hits are wrapped in the element pair
// "searchstart" (code 3, VISIBLE and for a synonym SYNONYM) and "searchend" (code 4).
//
// The document layer knows neither the book set nor the rule files: what it needs of them
// comes through IQLXHitServices, which the book library installs.

#include <array>
#include <cstdint>
#include <string>

#include "document/qlxparser.h"

inline constexpr uint16_t QLXHitStartCode = 3;
inline constexpr uint16_t QLXHitEndCode = 4;
inline constexpr uint16_t QLXAttrVisible = 4185;
inline constexpr uint16_t QLXAttrSynonym = 4205;

class IQLXHitServices {
 public:
  virtual ~IQLXHitServices() = default;
  // The word-separator table: entry c is c, or 32 for a character that separates words.
  virtual const std::array<unsigned char, 256>& SeparatorTable() = 0;
  // The type of the configured index of that name (3 = a word index).
  virtual int32_t IndexType(const std::string& name) = 0;
  // True when documents are read unmarked and their words marked afterwards (NST mode).
  virtual bool MarkAfterReading() = 0;
  // An index that holds the words of the whole text (a configured type 3 by default).
  virtual bool IsWordIndex(const std::string& name) { return IndexType(name) == 3; }
};
// Not owned; null for none (no separators but control characters and blanks, no indexes).
void SetQLXHitServices(IQLXHitServices* services);

// The marker as every new parser's hit marking (SetQLXHitMarkingFactory).
std::unique_ptr<TQLXHitMarking> NewQLXHitMarker(TQLXParser& parser);
void InstallQLXHitMarking();
