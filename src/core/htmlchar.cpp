#include "core/htmlchar.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/text.h"

using plat::LowerCase;

const TEntityRow EntityTable[EntityCount] = {
    {"lt", 60},      {"gt", 62},      {"amp", 38},     {"quot", 34},    {"nbsp", 160},   {"Aacute", 193},
    {"Acirc", 194},  {"Agrave", 192}, {"Aring", 197},  {"Atilde", 195}, {"Auml", 196},   {"Ccedil", 199},
    {"ETH", 208},    {"Eacute", 201}, {"Ecirc", 202},  {"Egrave", 200}, {"Euml", 203},   {"Iacute", 205},
    {"Icirc", 206},  {"Igrave", 204}, {"Iuml", 207},   {"Ntilde", 209}, {"AElig", 198},  {"Oacute", 211},
    {"Ocirc", 212},  {"Ograve", 210}, {"Oslash", 216}, {"Otilde", 213}, {"Ouml", 214},   {"THORN", 222},
    {"Uacute", 218}, {"Ucirc", 219},  {"Ugrave", 217}, {"Uuml", 220},   {"Yacute", 221}, {"aelig", 230},
    {"aacute", 225}, {"acirc", 226},  {"agrave", 224}, {"aring", 229},  {"atilde", 227}, {"auml", 228},
    {"ccedil", 231}, {"eacute", 233}, {"ecirc", 234},  {"egrave", 232}, {"eth", 240},    {"euml", 235},
    {"iacute", 237}, {"icirc", 238},  {"igrave", 236}, {"iuml", 239},   {"ntilde", 241}, {"oacute", 243},
    {"ocirc", 244},  {"ograve", 242}, {"oslash", 248}, {"otilde", 245}, {"ouml", 246},   {"szlig", 223},
    {"uacute", 250}, {"ucirc", 251},  {"ugrave", 249}, {"uuml", 252},   {"yacute", 253}, {"yuml", 255},
    {"reg", 174},    {"copy", 169},   {"iexcl", 161},  {"cent", 162},   {"pound", 163},  {"curren", 164},
    {"yen", 165},    {"brvbar", 166}, {"sect", 167},   {"uml", 168},    {"ordf", 170},   {"laquo", 171},
    {"not", 172},    {"macr", 175},   {"deg", 176},    {"plusmn", 177}, {"sup2", 178},   {"sup3", 179},
    {"acute", 180},  {"micro", 181},  {"para", 182},   {"middot", 183}, {"cedil", 184},  {"sup1", 185},
    {"ordm", 186},   {"raquo", 187},  {"frac14", 188}, {"frac12", 189}, {"frac34", 190}, {"iquest", 191},
    {"times", 215},  {"divide", 247}, {"euro", 128},   {"ndash", 150},
};

namespace {

// Encoding and decoding run over whole book texts, so both directions use prepared
// indexes instead of walking the rows; the results are the same as the row order gives.
struct TEntityIndex {
  std::array<int, 256> rowOfChar;
  // (name, row) sorted by name; for the folded pass the first row in table order wins.
  std::vector<std::pair<std::string, int>> exact;
  std::vector<std::pair<std::string, int>> folded;
  size_t longestName = 0;

  TEntityIndex() {
    rowOfChar.fill(-1);
    for (int row = 0; row < EntityCount; ++row) {
      const TEntityRow& r = EntityTable[row];
      if (rowOfChar[r.character] < 0) rowOfChar[r.character] = row;
      std::string name = r.name;
      longestName = std::max(longestName, name.size());
      exact.emplace_back(name, row);
      folded.emplace_back(LowerCase(name), row);
    }
    std::sort(exact.begin(), exact.end());
    // Sorting pairs puts the lower row first among equal folded names; keep only that one.
    std::sort(folded.begin(), folded.end());
    folded.erase(
        std::unique(folded.begin(), folded.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
        folded.end());
  }

  static int Find(const std::vector<std::pair<std::string, int>>& list, std::string_view name) {
    auto it = std::lower_bound(list.begin(), list.end(), name,
                               [](const auto& entry, std::string_view n) { return entry.first < n; });
    return it != list.end() && it->first == name ? it->second : -1;
  }

  int FindName(std::string_view name, bool exactCase) const {
    if (name.size() > longestName) return -1;
    int row = Find(exact, name);
    if (row < 0 && !exactCase) row = Find(folded, LowerCase(name));
    return row;
  }
};

const TEntityIndex& Index() {
  static const TEntityIndex index;
  return index;
}

void AppendEntity(std::string& out, int row) {
  out += '&';
  out += EntityTable[row].name;
  out += ';';
}

}  // namespace

std::string CharToEntity(unsigned char character) {
  int row = Index().rowOfChar[character];
  if (row < 0) return std::string(1, static_cast<char>(character));
  std::string out;
  AppendEntity(out, row);
  return out;
}

std::string EncodeEntities(std::string_view text) {
  const TEntityIndex& index = Index();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    int row = u == 255 ? -1 : index.rowOfChar[u];
    if (row < 0)
      out += c;
    else
      AppendEntity(out, row);
  }
  return out;
}

void EncodeEntitiesInPlace(std::string& text) {
  const TEntityIndex& index = Index();
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    int row = index.rowOfChar[static_cast<unsigned char>(c)];
    if (row < 0 || (c == '&' && i + 1 < text.size() && text[i + 1] == '#'))
      out += c;
    else
      AppendEntity(out, row);
  }
  text.swap(out);
}

std::string EntityToChar(std::string_view name, bool exactCase) {
  int row = Index().FindName(name, exactCase);
  if (row >= 0) return std::string(1, static_cast<char>(EntityTable[row].character));
  std::string out = "&";
  out.append(name);
  out += ';';
  return out;
}

std::string DecodeEntities(std::string_view text, bool exactCase) {
  size_t i = text.find('&');
  if (i == std::string_view::npos) return std::string(text);
  const TEntityIndex& index = Index();
  std::string out(text.substr(0, i));
  out.reserve(text.size());
  // The first ";" or blank after the current "&". Remembered between attempts, so that a
  // run of "&" before one terminator is not scanned again for each of them.
  size_t stop = 0;
  while (i < text.size()) {
    if (text[i] != '&') {
      out += text[i++];
      continue;
    }
    if (stop <= i) {
      stop = text.find_first_of("; ", i + 1);
      if (stop == std::string_view::npos) break;  // no later "&" can end either
    }
    if (text[stop] == ' ') {
      // The attempt ends; the character after the "&" is passed over with it.
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    std::string_view name = text.substr(i + 1, stop - i - 1);
    int row = !name.empty() && name[0] == '#' ? -1 : index.FindName(name, exactCase);
    if (row < 0) {
      // Unknown names and numeric references stay; a "&" inside them is tried next.
      out += '&';
      ++i;
      continue;
    }
    out += static_cast<char>(EntityTable[row].character);
    i = stop + 1;
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}
