#include "library/bookfiles/sortedlines.h"

#include <string.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_set>

#include "core/logging.h"
#include "library/bookfiles/collation.h"

namespace {

struct TLine {
  int64_t start = 0;
  int64_t length = 0;  // characters without the line end
  bool any = false;    // whether a character or line end was read
  // At most kMaxSortedLineText characters: in place in a source held in memory, else a copy.
  std::string_view inPlace;
  std::string copy;
  std::string_view Text() const { return inPlace.data() ? inPlace : std::string_view(copy); }
};

// The three line readers of the lookup over one page-sized window of the file.
class TLineCursor {
 public:
  // A source held in memory is read in place, as one page; another through a page of copies.
  TLineCursor(const TByteSource& file, int64_t size) : file_(file), size_(size) {
    const std::span<const uint8_t> whole = file.Bytes();
    if (!whole.empty() && static_cast<int64_t>(whole.size()) >= size) {
      bytes_ = whole.data();
      pageLength_ = size;
    } else {
      page_.resize(kPageSize);
      bytes_ = page_.data();
    }
  }

  bool Failed() const { return failed_; }

  // A line longer than kMaxSortedLine was met: no index holds one, the file is damaged.
  // Reading stops there, so such a file costs one bounded scan, not one per step.
  bool Damaged() const { return damaged_; }

  // The lines are scanned a page run at a time (memchr and memrchr), not byte by byte:
  // every lookup reads a dozen lines or more, and a damaged file up to a megabyte of one.
  TLine ReadLine(int64_t pos) {
    TLine line;
    line.start = pos;
    int64_t q = pos;
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
    while (Run(q, bytes, count)) {
      const int64_t plain = PlainBytes(bytes, count);
      const int64_t room = kMaxSortedLine - (q - pos);
      const int64_t kept = std::clamp<int64_t>(kMaxSortedLineText - (q - pos), 0, std::min(plain, room));
      if (page_.empty())
        line.inPlace = std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(kept));
      else
        line.copy.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(kept));
      if (plain > room) {
        q += room;
        damaged_ = true;
        break;
      }
      q += plain;
      if (plain < count) break;  // at a line end
    }
    line.length = q - pos;
    line.any = pos < size_ && !failed_ && !damaged_;
    return line;
  }

  TLine Forward(int64_t& p) {
    int64_t q = p;
    const uint8_t* bytes = nullptr;
    int64_t count = 0;
    while (Run(q, bytes, count)) {
      const int64_t plain = PlainBytes(bytes, count);
      q += plain;
      if (q - p > kMaxSortedLine) damaged_ = true;
      if (damaged_ || plain < count) break;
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
    while (p >= 0 && Byte(p) >= 0) {
      // The page's bytes up to p, scanned from p down.
      const int64_t count = p - pageStart_ + 1;
      const int64_t plain = PlainBytesBefore(bytes_ + count, count);
      p -= plain;
      if (from - p > kMaxSortedLine) damaged_ = true;
      if (damaged_ || plain < count) break;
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
    return bytes_[pos - pageStart_];
  }

  // The bytes from pos to the end of its page (and of the file); false where Byte gives -1.
  bool Run(int64_t pos, const uint8_t*& bytes, int64_t& count) {
    if (Byte(pos) < 0) return false;
    bytes = bytes_ + (pos - pageStart_);
    count = std::min(pageStart_ + pageLength_, size_) - pos;
    return true;
  }

  // How many bytes lead the run before its first line end.
  static int64_t PlainBytes(const uint8_t* bytes, int64_t count) {
    const void* lf = std::memchr(bytes, '\n', static_cast<size_t>(count));
    const int64_t n = lf ? static_cast<const uint8_t*>(lf) - bytes : count;
    const void* cr = std::memchr(bytes, '\r', static_cast<size_t>(n));
    return cr ? static_cast<const uint8_t*>(cr) - bytes : n;
  }

  // How many of the count bytes before end follow their last line end.
  static int64_t PlainBytesBefore(const uint8_t* end, int64_t count) {
    const uint8_t* first = end - count;
    const void* lf = memrchr(first, '\n', static_cast<size_t>(count));
    const uint8_t* after = lf ? static_cast<const uint8_t*>(lf) + 1 : first;
    const void* cr = memrchr(after, '\r', static_cast<size_t>(end - after));
    if (cr) after = static_cast<const uint8_t*>(cr) + 1;
    return end - after;
  }

  const TByteSource& file_;
  int64_t size_;
  std::vector<uint8_t> page_;
  const uint8_t* bytes_ = nullptr;  // the page's first byte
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

// The starts of the lines a lookup has taken, so it takes each once. A lookup takes few
// lines, kept in place and looked through; past those a set holds them.
class TTakenLines {
 public:
  // False when the line was taken before.
  bool Take(int64_t start) {
    if (many_.empty()) {
      for (size_t i = 0; i < count_; ++i)
        if (few_[i] == start) return false;
      if (count_ < few_.size()) {
        few_[count_++] = start;
        return true;
      }
      many_.insert(few_.begin(), few_.end());
    }
    return many_.insert(start).second;
  }

 private:
  std::array<int64_t, 16> few_{};
  size_t count_ = 0;
  std::unordered_set<int64_t> many_;
};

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
  auto compare = [&](const TLine& line) { return rules.compare(rules.lineKey(line.Text()), key); };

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

  TTakenLines collected;
  // Backward from the landing line to the first smaller line.
  while (p >= 0) {
    TLine line = cursor.Backward(p);
    if (!line.any) break;
    int c = compare(line);
    if (c < 0) break;
    if (c == 0 && collected.Take(line.start)) values.push_back(rules.lineValue(line.Text()));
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
    if (c == 0 && collected.Take(line.start)) values.push_back(rules.lineValue(line.Text()));
    p += line.length;
  }
  if (cursor.Damaged()) {
    ReportDamaged(file);
    values.clear();
  }
  if (cursor.Failed()) values.clear();
  return values;
}
