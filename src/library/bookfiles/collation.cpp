/*
 * Compares keys by fixed byte tables and by a ranking that can be loaded. The tables are derived
 * once from kRankOrder and serve CollateBytes, CompareSortedKeys and CompareLinkKeys. RankCompare
 * and CollationCompare use GlobalCharRanking, which LoadCharRankingFrom replaces and
 * FreeCharRanking deletes; they differ in what they fall back to while it is null. A change to
 * kRankOrder changes the order that existing sorted files rely on.
 */
#include "library/bookfiles/collation.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "core/logging.h"
#include "core/routines.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/filestream.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiCompareText;
using plat::AnsiLowerChar;
using plat::LowerCase;
using plat::UpperCase;

namespace {

// Byte values in rank order, rank 1 first.
constexpr uint8_t kRankOrder[] = {
    160, 33,  34,  35,  36,  37,  38,  40,  41,  42,  44,  46,  47,  58,  59,  63,  64,  91,  92,  93,  136, 94,  95,
    96,  123, 124, 125, 126, 161, 166, 168, 175, 180, 184, 191, 152, 145, 146, 130, 147, 148, 132, 139, 155, 43,  60,
    32,  127, 129, 141, 143, 144, 150, 151, 157, 173, 39,  45,  62,  177, 171, 187, 215, 247, 162, 163, 164, 165, 167,
    169, 172, 174, 176, 181, 182, 183, 134, 135, 149, 133, 137, 128, 48,  188, 189, 190, 185, 49,  178, 50,  179, 51,
    52,  53,  54,  55,  56,  57,  170, 192, 193, 194, 195, 196, 197, 224, 225, 226, 227, 228, 229, 65,  97,  198, 230,
    66,  98,  199, 231, 67,  99,  100, 208, 240, 68,  101, 200, 201, 202, 203, 232, 233, 234, 235, 69,  102, 131, 70,
    103, 71,  104, 72,  105, 204, 205, 206, 207, 236, 237, 238, 239, 73,  106, 74,  107, 75,  108, 76,  109, 77,  110,
    209, 241, 78,  111, 186, 210, 211, 212, 213, 214, 216, 242, 243, 244, 245, 246, 248, 79,  140, 156, 112, 80,  113,
    81,  114, 82,  115, 138, 154, 83,  223, 116, 84,  222, 254, 153, 117, 217, 218, 219, 220, 249, 250, 251, 252, 85,
    118, 86,  119, 87,  120, 88,  121, 159, 221, 253, 89,  122, 142, 158, 90,
};
// With the 32 control characters, '=' and 0xFF, which MakeTables places itself, the 222 entries
// make up the 256 byte values.
static_assert(sizeof kRankOrder == 222);

// Ranks leave unlisted bytes at 0, while weights give each byte a distinct place, so two different
// bytes never tie there. The folded weights tie a letter with its lower-case form.
struct TTables {
  std::array<uint16_t, 256> ranks{};
  std::array<uint16_t, 256> weights{};  // a permutation of 0..255
  std::array<uint16_t, 256> foldedWeights{};
};

TTables MakeTables() {
  TTables t;
  for (size_t i = 0; i < sizeof kRankOrder; ++i) t.ranks[kRankOrder[i]] = static_cast<uint16_t>(i + 1);
  uint16_t next = 0;
  for (int c = 0; c < 32; ++c) t.weights[c] = next++;
  for (uint8_t c : kRankOrder) {
    // Weights are handed out in sequence. The control characters took 0 to 31, so the first listed
    // byte, 160, gets 32 although its rank is 1. The two bytes missing from the list are slipped
    // in right after their neighbours, which moves the weights of later bytes up.
    t.weights[c] = next++;
    if (c == '<') t.weights['='] = next++;
    if (c == 0x9F) t.weights[0xFF] = next++;
  }
  // A byte takes the weight of its lower-case form, so 'A' and 'a' both get the weight of 'a'.
  // This must follow the loops above, which fill the weights it copies.
  for (int c = 0; c < 256; ++c) t.foldedWeights[c] = t.weights[AnsiLowerChar(static_cast<unsigned char>(c))];
  return t;
}

const TTables& Tables() {
  // Built on the first call, so a comparison needs no earlier setup, and C++ makes this
  // initialization safe between threads.
  static const TTables tables = MakeTables();
  return tables;
}

int Compare(std::string_view a, std::string_view b, const std::array<uint16_t, 256>& weights) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Both weights are promoted to int before the subtraction, so the difference can be negative.
    int d = weights[static_cast<unsigned char>(a[i])] - weights[static_cast<unsigned char>(b[i])];
    if (d != 0) return d;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

const std::array<uint16_t, 256>& BuiltInCharRanks() { return Tables().ranks; }

int CollateBytes(std::string_view a, std::string_view b) { return Compare(a, b, Tables().weights); }

int CompareSortedKeys(std::string_view a, std::string_view b) { return Compare(a, b, Tables().foldedWeights); }

// Folding happens on the strings here and not through the folded table, because that table would
// also fold the accented letters.
int CompareLinkKeys(std::string_view a, std::string_view b) { return CollateBytes(LowerCase(a), LowerCase(b)); }

TMultiCompareStructure* GlobalCharRanking = nullptr;

void TMultiCompareStructure::LoadRanks(const std::vector<std::string>& lines) {
  // The value of a rank is looked up by its name, as in a name=value list.
  std::unordered_map<std::string, std::string> firstValue;
  // The first pass keeps the first value of a repeated rank, since try_emplace does not replace an
  // entry. With "5=a" and then "5=b", both lines give 'a' the rank 5 and 'b' gets none from them.
  for (const std::string& line : lines) {
    // The split is at the first '=', so the line "61==" gives the rank 61 to the character '='.
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    firstValue.try_emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string name = line.substr(0, eq);
    int32_t rank = 0;
    if (!TryStrToInt(name, rank)) continue;
    const std::string& value = firstValue[name];
    if (value.empty()) continue;
    ranks_[static_cast<unsigned char>(value[0])] = static_cast<uint16_t>(rank);
  }
}

int16_t TMultiCompareStructure::Compare(std::string_view a, std::string_view b) const {
  size_t n = a.size() > b.size() ? a.size() : b.size();
  // The loop runs over the longer string, and a missing character takes the rank of byte 0.
  // Strings of different length can therefore be equal: with the built-in ranks "a" equals "a"
  // followed by byte 1, since both bytes have rank 0.
  for (size_t i = 0; i < n; ++i) {
    uint16_t ra = ranks_[i < a.size() ? static_cast<unsigned char>(a[i]) : 0];
    uint16_t rb = ranks_[i < b.size() ? static_cast<unsigned char>(b[i]) : 0];
    // The difference wraps at 16 bits; its sign is that of the true difference while the two ranks
    // are less than 32768 apart, as the built-in ranks 0 to 222 are.
    auto d = static_cast<int16_t>(static_cast<uint16_t>(ra - rb));
    if (d != 0) return d;
  }
  return 0;
}

std::vector<std::string> BuiltInRankLines() {
  std::vector<std::string> lines;
  for (size_t i = 0; i < sizeof kRankOrder; ++i) {
    lines.push_back(std::to_string(i + 1) + "=" + std::string(1, static_cast<char>(kRankOrder[i])));
  }
  return lines;
}

void LoadCharRanking() { LoadCharRankingFrom(plat::ProgramFolder()); }

void LoadCharRankingFrom(const std::string& folder) {
  const std::string path = plat::IncludeTrailingDelimiter(folder) + "CharRank.cfg";
  const std::string shown = plat::FromNativePath(path);
  try {
    std::vector<std::string> lines;
    if (plat::FileExists(path)) {
      // A file that is there but cannot be read is no ranking: every key would compare equal.
      std::string error;
      std::unique_ptr<plat::TFileStream> file = plat::TFileStream::Open(path, &error);
      if (!file) throw std::runtime_error(plat::FromNativePath(error));
      const int64_t size = file->Size();
      std::string text(static_cast<size_t>(std::max<int64_t>(size, 0)), '\0');
      if (size < 0 || file->ReadAt(0, text.data(), size) != size) throw std::runtime_error("read error");
      size_t start = 0;
      while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR and LF together end one line. A blank line may still enter the list; it has no '='
        // and LoadRanks passes over it.
        if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
      }
    } else {
      lines = BuiltInRankLines();
      LogError("CharRanking file not found:" + shown);
    }
    // The new ranking is complete before the old one is deleted, so an exception during loading
    // leaves the global pointer valid. No comparison may be running while the two are exchanged,
    // as it could still be using the old object.
    auto ranking = std::make_unique<TMultiCompareStructure>();
    ranking->LoadRanks(lines);
    delete GlobalCharRanking;
    GlobalCharRanking = ranking.release();
  } catch (const std::exception& e) { LogError("CharRanking file (" + shown + ") Exception:" + e.what()); }
}

void FreeCharRanking() {
  delete GlobalCharRanking;
  GlobalCharRanking = nullptr;
}

int RankCompare(std::string_view a, std::string_view b) {
  if (GlobalCharRanking != nullptr) return CollationCompare(a, b);
  // The fallback is built once and kept apart from GlobalCharRanking, so using it does not make
  // CollationCompare believe that a ranking is loaded.
  static const TMultiCompareStructure builtIn = [] {
    TMultiCompareStructure ranking;
    ranking.LoadRanks(BuiltInRankLines());
    return ranking;
  }();
  return builtIn.Compare(UpperCase(a), UpperCase(b));
}

int CollationCompare(std::string_view a, std::string_view b) {
  // Without a ranking the order here is the ANSI one, not the built-in ranks that RankCompare
  // falls back to.
  if (GlobalCharRanking == nullptr) return AnsiCompareText(a, b);
  return GlobalCharRanking->Compare(UpperCase(a), UpperCase(b));
}
