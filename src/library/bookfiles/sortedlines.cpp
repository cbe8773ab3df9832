#include "library/bookfiles/sortedlines.h"

#include <algorithm>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/logging.h"
#include "library/bookfiles/collation.h"

namespace {

bool IsLineEnd(int c) { return c == '\n' || c == '\r'; }

struct TLine {
  int64_t start = 0;
  int64_t length = 0;  // characters without the line end
  bool any = false;    // whether a character or line end was read
  std::string text;    // at most kMaxSortedLineText characters
};

// The three line readers of the lookup over one page-sized window of the file.
class TLineCursor {
 public:
  TLineCursor(const TByteSource& file, int64_t size) : file_(file), size_(size), page_(kPageSize) {}

  bool Failed() const { return failed_; }

  // A line longer than kMaxSortedLine was met: no index holds one, the file is damaged.
  // Reading stops there, so such a file costs one bounded scan, not one per step.
  bool Damaged() const { return damaged_; }

  TLine ReadLine(int64_t pos) {
    TLine line;
    line.start = pos;
    int64_t q = pos;
    for (int c; (c = Byte(q)) >= 0 && !IsLineEnd(c); ++q) {
      if (q - pos >= kMaxSortedLine) {
        damaged_ = true;
        break;
      }
      if (q - pos < kMaxSortedLineText) line.text.push_back(static_cast<char>(c));
    }
    line.length = q - pos;
    line.any = pos < size_ && !failed_ && !damaged_;
    return line;
  }

  TLine Forward(int64_t& p) {
    int64_t q = p;
    for (int c; (c = Byte(q)) >= 0 && !IsLineEnd(c); ++q) {
      if (q - p >= kMaxSortedLine) damaged_ = true;
    }
    if (damaged_) return TLine{};
    ++q;
    if (q < size_) {
      p = q;
      return ReadLine(q);
    }
    return Backward(p);
  }

  // A p resting on a line end gives the following line.
  TLine Backward(int64_t& p) {
    if (p >= size_) p = size_ - 2;
    if (p < 0) p = 0;
    const int64_t from = p;
    for (int c; p >= 0 && (c = Byte(p)) >= 0 && !IsLineEnd(c); --p) {
      if (from - p >= kMaxSortedLine) damaged_ = true;
    }
    if (damaged_) return TLine{};
    ++p;
    return ReadLine(p);
  }

 private:
  static constexpr int64_t kPageSize = 4096;

  int Byte(int64_t pos) {
    if (damaged_ || pos < 0 || pos >= size_) return -1;
    if (pos < pageStart_ || pos >= pageStart_ + pageLength_) {
      pageStart_ = pos - pos % kPageSize;
      pageLength_ = file_.ReadAt(pageStart_, page_.data(), kPageSize);
      if (pageLength_ <= pos - pageStart_) {
        failed_ = true;
        pageLength_ = 0;
        return -1;
      }
    }
    return page_[static_cast<size_t>(pos - pageStart_)];
  }

  const TByteSource& file_;
  int64_t size_;
  std::vector<uint8_t> page_;
  int64_t pageStart_ = 0;
  int64_t pageLength_ = 0;
  bool failed_ = false;
  bool damaged_ = false;
};

// Once per file, as every lookup in it meets the same line.
void ReportDamaged(const TByteSource& file) {
  static std::mutex lock;
  static std::set<std::string> reported;
  const std::string name = file.Name();
  {
    std::lock_guard guard(lock);
    if (!name.empty() && !reported.insert(name).second) return;
  }
  LogError("Damaged sorted-line file, a line is longer than " + std::to_string(kMaxSortedLine) +
           " bytes: " + (name.empty() ? std::string("(in memory)") : name));
}

}  // namespace

const TSortedLineRules& HexLineRules() {
  static const TSortedLineRules rules{
      [](std::string_view line) { return line.size() > 8 ? line.substr(8) : std::string_view(); },
      [](std::string_view lineKey, std::string_view key) { return CompareSortedKeys(lineKey, key); },
      [](std::string_view line) { return std::string(line.substr(0, 8)); },
  };
  return rules;
}

std::vector<std::string> FindKey(const TByteSource& file, std::string_view key, const TSortedLineRules& rules) {
  std::vector<std::string> values;
  const int64_t size = file.Size();
  if (size < 2) return values;
  TLineCursor cursor(file, size);
  auto compare = [&](const TLine& line) { return rules.compare(rules.lineKey(line.text), key); };

  // Bisection over byte offsets.
  int64_t p = (size + 1) / 2;
  int64_t step = p;
  int64_t mid = p;
  bool forward = false;
  while (p >= 0 && p < size) {
    TLine line = forward ? cursor.Forward(p) : cursor.Backward(p);
    int c = compare(line);
    if (c == 0 || step <= 1) break;
    step /= 2;
    if (c < 0) {
      mid += step;
      forward = true;
    } else {
      mid -= step;
      forward = false;
    }
    p = mid;
  }

  std::unordered_set<int64_t> collected;
  // Backward from the landing line to the first smaller line.
  while (p >= 0) {
    TLine line = cursor.Backward(p);
    if (!line.any) break;
    int c = compare(line);
    if (c < 0) break;
    if (c == 0 && collected.insert(line.start).second) values.push_back(rules.lineValue(line.text));
    p -= 2;
  }
  // Forward to the first greater line. Every line read starts after the one before, but a
  // damaged file must not keep the pass going.
  p += 2;
  int64_t last = p;
  for (int64_t guard = 0; p < size && guard <= size; ++guard) {
    TLine line = cursor.Forward(p);
    if (!line.any) break;
    int c = compare(line);
    if (c > 0 || p == last) break;
    last = p;
    if (c == 0 && collected.insert(line.start).second) values.push_back(rules.lineValue(line.text));
    p += line.length;
  }
  if (cursor.Damaged()) {
    ReportDamaged(file);
    values.clear();
  }
  if (cursor.Failed()) values.clear();
  return values;
}
