/*
 * Turns hit words and tab-separated position lines into a highlight document for a PDF, and
 * carries hit words through a URL query. The highlight side parses the position lines once, then
 * looks up each word among them. The query side percent-encodes a string byte by byte; its
 * counterpart decodes, splits at '^' and returns the distinct words joined by carriage returns.
 * The functions keep no state between calls.
 */
#include "library/served/pdfmarking.h"

#include <algorithm>
#include <vector>

#include "platform/stringlist.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::HexDigit;
using plat::Trim;

namespace {

// Every tab ends a field; the text after the last tab is a field only when not empty.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab = line.find('\t'); tab != std::string::npos; tab = line.find('\t', start)) {
    fields.push_back(line.substr(start, tab - start));
    start = tab + 1;
  }
  // "haus", tab, "17", tab gives two fields; with "3" after the last tab it gives three.
  if (start < line.size()) fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

// Matches whole words without regard to case; entries follow the word order, then the line order.
// The line "Haus", tab, "17", tab, "3" gives the word "haus" an entry with pg=3 and pos=17.
// Without matches the frame is still written.
void WritePdfHighlights(const std::string& words, const std::string& positionLines, std::string& highlight) {
  struct Position {
    std::string key;  // first field, trimmed and lower-case
    std::vector<std::string> fields;
  };
  std::vector<Position> positions;
  TStringList lines;
  lines.SetText(positionLines);
  for (int i = 0; i < lines.Count(); ++i) {
    std::vector<std::string> fields = SplitFields(lines.Strings(i));
    // An empty line yields no fields, and fields[0] below needs one.
    if (fields.empty()) continue;
    std::string key = AnsiLowerCase(Trim(fields[0]));
    positions.push_back({std::move(key), std::move(fields)});
  }

  highlight = "<XML>\r\n<Body units=characters>\r\n<Highlight>\r\n";
  TStringList wordList;
  wordList.SetText(words);
  for (int w = 0; w < wordList.Count(); ++w) {
    const std::string word = AnsiLowerCase(Trim(wordList.Strings(w)));
    // An empty word would match every line that starts with a tab.
    if (word.empty()) continue;
    for (const Position& position : positions) {
      // Field 2 is read below, so shorter lines are skipped.
      if (position.key != word || position.fields.size() < 3) continue;
      highlight += "<loc pg=" + position.fields[2] + " pos=" + position.fields[1] + " len=1>\r\n";
    }
  }
  highlight += "</Highlight>\r\n</Body>\r\n</XML>\r\n";
}

std::string EncodeHitWordsQuery(const std::string& hitWords) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : hitWords) {
    // Unsigned, because a negative char would index outside kHex. Byte 0xE4 becomes "%E4": 14
    // picks 'E', 4 picks '4'.
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string HitWordsFromQuery(const std::string& query) {
  std::vector<std::string> words(1);
  for (size_t i = 0; i < query.size(); ++i) {
    // An incomplete or non-hex escape leaves high or low at -1, and the '%' stays as plain text.
    const int high = query[i] == '%' && i + 2 < query.size() ? HexDigit(query[i + 1]) : -1;
    const int low = high >= 0 ? HexDigit(query[i + 2]) : -1;
    char c = query[i];
    if (low >= 0) {
      c = static_cast<char>(high * 16 + low);
      i += 2;
    }
    // Tested after decoding, so "%5E" separates words just like a bare '^'.
    if (c == '^')
      words.emplace_back();
    else
      words.back() += c;
  }
  // A word given again would only mark or list the same places again: each once, and only
  // so many, however long the address.
  std::vector<std::string> seen;
  std::string out;
  for (const std::string& word : words) {
    // The key only serves the comparison; the word goes out with its own case and spaces.
    std::string key = AnsiLowerCase(Trim(word));
    if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
    if (seen.size() == kMostHitWords) break;
    seen.push_back(std::move(key));
    if (seen.size() > 1) out += '\r';
    out += word;
  }
  return out;
}
