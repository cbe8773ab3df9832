#pragma once
// Named character entities (&auml;, &amp;, ...) in book texts, register keys, captions and
// search terms, converted to and from the Windows-1252 characters they stand for.

#include <string>
#include <string_view>

// One row of the fixed entity table.
struct TEntityRow {
  const char* name;  // without "&" and ";"
  unsigned char character;
};

// The table in its fixed order: the order decides which row wins when names are matched
// without regard to case. Every character occurs once.
inline constexpr int EntityCount = 100;
extern const TEntityRow EntityTable[EntityCount];

// "&" + name + ";" of the character's row; the character itself when it has none.
std::string CharToEntity(unsigned char character);

// Every character through CharToEntity, except ÿ (255), which stays as it is.
std::string EncodeEntities(std::string_view text);

// Every character with a row becomes its entity, ÿ included, except a "&" that begins
// "&#" (numeric references stay).
void EncodeEntitiesInPlace(std::string& text);

// The character of the entity name; "&" + name + ";" when there is none. Without exact
// case a second pass compares the names with ASCII letters folded.
std::string EntityToChar(std::string_view name, bool exactCase);

// Every named entity replaced through EntityToChar. A blank ends an attempt, numeric
// references ("&#...;") and unknown or unterminated entities stay as they are.
std::string DecodeEntities(std::string_view text, bool exactCase);
