#pragma once
// Literal step-by-step forms of the entity encoder and decoder, editing the text in place
// as the rules are written. The library builds its output in one pass instead; tests and
// the fuzz target compare the two.

#include <string>

#include "core/htmlchar.h"

namespace quilltest {

inline void ReferenceEncodeEntitiesInPlace(std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&' && i + 1 < text.size() && text[i + 1] == '#') {
      ++i;
      continue;
    }
    std::string entity = CharToEntity(static_cast<unsigned char>(text[i]));
    if (entity.size() == 1) {
      ++i;
      continue;
    }
    text.erase(i, 1);
    text.insert(i, entity);
    i += entity.size();
  }
}

inline std::string ReferenceDecodeEntities(std::string text, bool exactCase) {
  size_t i = text.find('&');
  if (i == std::string::npos) return text;
  while (i < text.size()) {
    if (text[i] == '&') {
      std::string name;
      for (size_t j = i + 1; j < text.size(); ++j) {
        if (text[j] == ' ') {
          ++i;
          break;
        }
        if (text[j] == ';') {
          if (name.empty() || name[0] != '#') {
            text.erase(i, name.size() + 2);
            text.insert(i, EntityToChar(name, exactCase));
          }
          break;
        }
        name += text[j];
      }
    }
    ++i;
  }
  return text;
}

}  // namespace quilltest
