/*
 * Keeps the lines, each with its tag and shared object, in one vector, items_. Adding a single
 * line to a sorted list goes through AddItem, which asks Find for the place; whole-list changes
 * (Assign, SetText, SetCommaText, LoadFromFile) build their lines first and end in ReplaceItems,
 * which sorts once. Find bisects, so a list marked sorted must stay ordered by CompareStrings:
 * members that could break that order throw, do nothing, sort again or move the line to its new
 * place. Changes reset the stamp, and a new number is drawn when it is next asked for.
 */
#include "platform/stringlist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <utility>

#include "platform/files.h"
#include "platform/text.h"

using plat::AnsiLowerTable;

namespace {

// Bytes up to ' ' (NUL included) count as blanks in delimited text.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Lookups and sorted inserts fold every byte they compare: a plain array keeps that loop
// tight.
const unsigned char* Lower() { return AnsiLowerTable().data(); }

// Same result as AnsiCompareText.
int CompareFolded(std::string_view a, std::string_view b) {
  const unsigned char* lower = Lower();
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Without the unsigned cast a byte from 0x80 up could be a negative index into the table.
    int x = lower[static_cast<unsigned char>(a[i])];
    int y = lower[static_cast<unsigned char>(b[i])];
    if (x != y) return x - y;
  }
  // When one text begins the other, the shorter comes first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameFolded(std::string_view a, std::string_view b) {
  // Folding maps byte to byte, so texts of different lengths can't be equal and the loop is
  // spared.
  if (a.size() != b.size()) return false;
  const unsigned char* lower = Lower();
  for (size_t i = 0; i < a.size(); ++i)
    if (lower[static_cast<unsigned char>(a[i])] != lower[static_cast<unsigned char>(b[i])]) return false;
  return true;
}

[[noreturn]] void IndexError(int index) {
  throw EStringListError("String list index out of range: " + std::to_string(index));
}

[[noreturn]] void SortedError() { throw EStringListError("Not allowed on a sorted string list"); }

bool ReadWholeFile(const std::string& nativePath, std::string& bytes) {
  int fd = ::open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Opening a directory for reading succeeds, so it has to be turned away here.
  bool ok = ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
  std::string data;
  char buffer[65536];
  while (ok) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has failed without losing data and is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  // The caller's string is touched only after a complete read, so a failure halfway leaves it as
  // it was.
  if (ok) bytes = std::move(data);
  return ok;
}

}  // namespace

const TStringList::Item& TStringList::At(int index) const {
  if (index < 0 || index >= Count()) IndexError(index);
  return items_[static_cast<size_t>(index)];
}

// Const readers may run this at the same time, so the first number stored wins. If two threads
// draw 7 and 8 and 7 is stored first, the other exchange fails, loads 7 into value and returns
// that; 8 is never used.
uint64_t TStringList::TStamp::Get() const {
  static std::atomic<uint64_t> drawn{0};
  uint64_t value = value_.load(std::memory_order_relaxed);
  if (value != 0) return value;
  // The 1 added keeps 0 from being drawn, as 0 means that no number has been given yet.
  const uint64_t fresh = drawn.fetch_add(1, std::memory_order_relaxed) + 1;
  return value_.compare_exchange_strong(value, fresh, std::memory_order_relaxed) ? fresh : value;
}

// Hands out a reference that can be written through, so the stamp is reset up front. Members that
// only read must use the const overload, or they would make the stamp change for nothing.
TStringList::Item& TStringList::At(int index) {
  if (index < 0 || index >= Count()) IndexError(index);
  stamp_.Reset();
  return items_[static_cast<size_t>(index)];
}

void TStringList::CheckUnsorted() const {
  if (sorted_) SortedError();
}

// Sorting, Find and the duplicate checks all go by this one rule; if they differed, bisection
// would miss lines that are there.
int TStringList::CompareStrings(std::string_view a, std::string_view b) const {
  if (caseSensitive_) return a.compare(b);  // unsigned byte order
  return CompareFolded(a, b);
}

void TStringList::SetString(int index, std::string text) {
  CheckUnsorted();
  At(index).text = std::move(text);
}

// Find supplies both answers needed on a sorted list: whether an equal line exists and where the
// new one goes. With dupAccept that place is the first equal line, so the newcomer lands before
// its equals. With dupIgnore the new item is dropped, its tag and object too, and the line already
// there keeps its own.
int TStringList::AddItem(Item item) {
  stamp_.Reset();
  if (!sorted_) {
    items_.push_back(std::move(item));
    return Count() - 1;
  }
  int index = 0;
  if (Find(item.text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EStringListError("Duplicate line in a string list");
  }
  items_.insert(items_.begin() + index, std::move(item));
  return index;
}

void TStringList::InsertItem(int index, Item item) {
  CheckUnsorted();
  // Count() itself is allowed and means appending, unlike in At.
  if (index < 0 || index > Count()) IndexError(index);
  stamp_.Reset();
  items_.insert(items_.begin() + index, std::move(item));
}

int TStringList::Add(std::string text) { return AddItem(Item{std::move(text), 0, nullptr}); }

int TStringList::AddObject(std::string text, TObjectTag tag) {
  // Lists filled in one go (hit lists) are unsorted: appended here, a call less per line.
  if (!sorted_) {
    stamp_.Reset();
    items_.emplace_back(std::move(text), tag);
    return Count() - 1;
  }
  return AddItem(Item{std::move(text), tag, nullptr});
}

int TStringList::AddOwned(std::string text, std::shared_ptr<TObjectBase> object) {
  return AddItem(Item{std::move(text), 0, std::move(object)});
}

void TStringList::Insert(int index, std::string text) { InsertItem(index, Item{std::move(text), 0, nullptr}); }

void TStringList::InsertObject(int index, std::string text, TObjectTag tag) {
  InsertItem(index, Item{std::move(text), tag, nullptr});
}

void TStringList::Delete(int index) {
  // The object goes only after the list is consistent again: its destructor may look at it.
  std::shared_ptr<TObjectBase> owned = std::move(At(index).owned);
  items_.erase(items_.begin() + index);
}

void TStringList::Clear() {
  stamp_.Reset();
  // The items are moved to a local first, so the objects' destructors run when the list is already
  // empty.
  std::vector<Item> old;
  old.swap(items_);
}

void TStringList::TakeTexts(std::vector<std::string>& texts) {
  stamp_.Reset();
  std::vector<Item> old;
  old.swap(items_);
  // Only the texts are handed over; tags and the list's hold on the objects end when old goes out
  // of scope.
  for (Item& item : old) texts.push_back(std::move(item.text));
}

void TStringList::Exchange(int index1, int index2) {
  CheckUnsorted();
  // Whole items are swapped, so tag and object travel with their text.
  std::swap(At(index1), At(index2));
}

void TStringList::Move(int curIndex, int newIndex) {
  CheckUnsorted();
  // These two calls are here for their range checks and the stamp reset; both indexes are checked
  // before anything moves.
  At(curIndex);
  At(newIndex);
  auto cur = items_.begin() + curIndex;
  auto dest = items_.begin() + newIndex;
  // The lines between the two places shift by one to close the gap. In A B C D, moving 1 to 3
  // gives A C D B, and moving 3 to 1 gives A D B C.
  if (curIndex < newIndex)
    std::rotate(cur, cur + 1, dest + 1);
  else if (curIndex > newIndex)
    std::rotate(dest, cur, cur + 1);
}

void TStringList::AddStrings(const TStringList& other) {
  std::vector<Item> copy = other.items_;  // other may be this list
  // Lines go in one at a time, so when a duplicate throws in dupError mode, those added before it
  // stay.
  for (Item& item : copy) AddItem(std::move(item));
}

void TStringList::Assign(const TStringList& other) {
  if (&other == this) return;
  // The argument is passed by value, so the other list keeps its lines while the objects become
  // shared by both.
  ReplaceItems(other.items_);
}

int TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<size_t>(i)].text;
    if (caseSensitive_ ? line == text : SameFolded(line, text)) return i;
  }
  return -1;
}

// An equal line doesn't end the search: it goes on to the left, so low stops at the first equal
// one. In a b b c, looking for b hits index 1, then sees a at 0 and ends with index 1 and true.
// Looking for bb ends with index 3 and false, the place before c. The answer means something only
// when the lines are in CompareStrings order.
bool TStringList::Find(std::string_view text, int& index) const {
  int low = 0;
  int high = Count() - 1;
  bool found = false;
  while (low <= high) {
    int mid = low + (high - low) / 2;
    int c = CompareStrings(items_[static_cast<size_t>(mid)].text, text);
    if (c < 0) {
      low = mid + 1;
    } else {
      high = mid - 1;
      if (c == 0) found = true;
    }
  }
  index = low;
  return found;
}

// Doesn't look at sorted_, as SetSorted calls it before setting the flag and SetCaseSensitive
// while it is set.
void TStringList::SortItems() {
  stamp_.Reset();
  // Lists built in order are common; sorting them again would change nothing.
  if (std::is_sorted(items_.begin(), items_.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; }))
    return;
  std::stable_sort(items_.begin(), items_.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
}

void TStringList::Sort() {
  if (!sorted_) SortItems();
}

void TStringList::CustomSort(const TSortCompare& compare) {
  if (sorted_ || Count() < 2) return;
  stamp_.Reset();
  // The compare function reads the list by index, so the list stays as it is while the
  // order is worked out and is rearranged once at the end.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  // Ties keep their old order. Should compare throw, no line has been moved yet.
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  // order lists old indexes by new place: C A B sorted by text gives 1, 2, 0, so A is taken first.
  // Each index occurs once, so no line is moved from twice.
  for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  items_.swap(sorted);
}

void TStringList::SetObject(int index, TObjectTag tag) { At(index).tag = tag; }

// After the swap the old object sits in the parameter and is let go only on return, when the line
// already has its new one.
void TStringList::SetOwnedObject(int index, std::shared_ptr<TObjectBase> object) { std::swap(At(index).owned, object); }

std::shared_ptr<TObjectBase> TStringList::ExtractOwnedObject(int index) {
  return std::exchange(At(index).owned, nullptr);
}

std::string TStringList::Names(int index) const {
  const std::string& line = At(index).text;
  // Only the first "=" counts: "a=b=c" has the name "a" and the value "b=c".
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(0, eq);
}

std::string TStringList::ValueFromIndex(int index) const {
  // Only negative indexes are let through; one past the end still throws in At.
  if (index < 0) return std::string();
  const std::string& line = At(index).text;
  auto eq = line.find('=');
  return eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

int TStringList::IndexOfName(std::string_view name) const {
  // A name holding "=" can never be the text before a line's first "=".
  if (name.find('=') != std::string_view::npos) return -1;
  size_t n = name.size();
  for (int i = 0; i < Count(); ++i) {
    const std::string& line = items_[static_cast<size_t>(i)].text;
    // The name holds no "=", so an "=" right at position n is the line's first one if the text
    // before it matches. The size test comes first to keep line[n] inside the line.
    if (line.size() <= n || line[n] != '=') continue;
    std::string_view lineName(line.data(), n);
    if (caseSensitive_ ? lineName == name : SameFolded(lineName, name)) return i;
  }
  return -1;
}

std::string TStringList::Values(std::string_view name) const {
  int index = IndexOfName(name);
  // A match guarantees "=" at name.size(): for the name "Port" and the line "port=80" the value
  // starts at 5.
  return index < 0 ? std::string() : items_[static_cast<size_t>(index)].text.substr(name.size() + 1);
}

// Compares by name to find the line, but writes the name as the caller spelled it, so setting
// "PORT" over "port=80" changes the spelling too.
void TStringList::SetValue(std::string_view name, std::string_view value) {
  stamp_.Reset();
  int index = IndexOfName(name);
  if (value.empty()) {
    if (index >= 0) Delete(index);
    return;
  }
  std::string line;
  line.reserve(name.size() + 1 + value.size());
  line.append(name).append(1, '=').append(value);
  if (index < 0) {
    AddItem(Item{std::move(line), 0, nullptr});
  } else if (!sorted_) {
    // Only the text is replaced; the line's tag and object stay.
    items_[static_cast<size_t>(index)].text = std::move(line);
  } else {
    // Taken out and added again at its new place; put back unchanged when that throws.
    Item item = std::move(items_[static_cast<size_t>(index)]);
    // The line must be out before Find runs, or setting the value it already has would report the
    // line as its own duplicate. The place found then counts without it: with a=5 and b=1 left,
    // a=9 goes in at 1.
    items_.erase(items_.begin() + index);
    std::string old = std::exchange(item.text, std::move(line));
    int place = 0;
    if (Find(item.text, place) && duplicates_ != dupAccept) {
      if (duplicates_ == dupError) {
        item.text = std::move(old);
        // Nothing else has changed since the erase, so the old index is still the right place.
        items_.insert(items_.begin() + index, std::move(item));
        throw EStringListError("Duplicate line in a string list");
      }
      return;  // dupIgnore: the equal line stays, this one goes
    }
    items_.insert(items_.begin() + place, std::move(item));
  }
}

// The total is added up first, two bytes more per line for CR LF, so the string is allocated once.
// An empty list gives "", while one empty line gives a bare CR LF, which SetText reads back as one
// empty line.
std::string TStringList::Text() const {
  size_t size = 0;
  for (const Item& item : items_) size += item.text.size() + 2;
  std::string text;
  text.reserve(size);
  for (const Item& item : items_) text.append(item.text).append("\r\n");
  return text;
}

void TStringList::ReplaceItems(std::vector<Item> items) {
  stamp_.Reset();
  if (!sorted_) {
    // The former lines are now in the parameter and are freed on return, after the list holds its
    // new ones.
    items_.swap(items);
    return;
  }
  // One sort in place of an insertion per line, with the result that adding the lines one
  // by one would give: dupIgnore keeps the first of equal lines, dupAccept puts each
  // later one before those already there.
  std::stable_sort(items.begin(), items.end(),
                   [this](const Item& a, const Item& b) { return CompareStrings(a.text, b.text) < 0; });
  // Built beside items_ and swapped in at the end, so a throw for a duplicate leaves the old lines
  // in place.
  std::vector<Item> result;
  result.reserve(items.size());
  for (size_t i = 0; i < items.size();) {
    size_t end = i + 1;
    while (end < items.size() && CompareStrings(items[i].text, items[end].text) == 0) ++end;
    if (end - i > 1 && duplicates_ == dupError) throw EStringListError("Duplicate line in a string list");
    if (duplicates_ == dupAccept) {
      // Each run of equal lines is written backwards. Adding b, B, a one by one without regard to
      // case gives a, B, b; the stable sort gives a, b, B, and reversing the run from 1 to 3 makes
      // the two agree.
      for (size_t k = end; k-- > i;) result.push_back(std::move(items[k]));
    } else {
      result.push_back(std::move(items[i]));
    }
    i = end;
  }
  items_.swap(result);
}

void TStringList::ReplaceLines(std::vector<std::string> lines) {
  std::vector<Item> items;
  items.reserve(lines.size());
  for (std::string& line : lines) items.push_back(Item{std::move(line), 0, nullptr});
  ReplaceItems(std::move(items));
}

std::vector<std::string> TextLines(std::string_view text) {
  // The line ends are found a run at a time (memchr), not byte by byte; the next LF is
  // looked for again only once passed, so lines ended by CR alone cost no rescans.
  std::vector<std::string> lines;
  const size_t n = text.size();
  size_t p = 0;
  size_t lf = 0;
  bool lfFound = false;
  while (p < n) {
    // lf stays valid until p has passed it; when no LF is left it is n, which p can't pass inside
    // the loop.
    if (!lfFound || lf < p) {
      const void* at = std::memchr(text.data() + p, '\n', n - p);
      lf = at ? static_cast<size_t>(static_cast<const char*>(at) - text.data()) : n;
      lfFound = true;
    }
    // Looks no further than the next LF, so a CR belonging to a later line isn't found too early.
    const void* cr = std::memchr(text.data() + p, '\r', lf - p);
    const size_t end = cr ? static_cast<size_t>(static_cast<const char*>(cr) - text.data()) : lf;
    lines.emplace_back(text.substr(p, end - p));
    p = end;
    // CR followed by LF is passed as one break, but LF followed by CR is two: "a", LF, CR, "b"
    // gives a, an empty line and b.
    if (p < n && text[p] == '\r') ++p;
    if (p < n && text[p] == '\n') ++p;
  }
  return lines;
}

// TextLines copies every line before the list changes, so text may be a view of one of this list's
// own lines.
void TStringList::SetText(std::string_view text) { ReplaceLines(TextLines(text)); }

std::string TStringList::JoinDelimited(char delimiter, char quoteChar) const {
  // Joined plainly, a single empty line would give "", which reads back as no lines at all.
  if (Count() == 1 && items_[0].text.empty()) return std::string(2, quoteChar);
  std::string result;
  bool first = true;
  for (const Item& item : items_) {
    if (!first) result += delimiter;
    first = false;
    const std::string& line = item.text;
    bool quote =
        std::any_of(line.begin(), line.end(), [&](char c) { return IsBlank(c) || c == quoteChar || c == delimiter; });
    if (!quote) {
      result += line;
      continue;
    }
    result += quoteChar;
    // Each quote doubled: the runs between quotes go in whole.
    for (size_t from = 0;;) {
      const size_t quoteAt = line.find(quoteChar, from);
      if (quoteAt == std::string::npos) {
        result.append(line, from);
        break;
      }
      // The run is copied up to and including the quote, then a second quote is added: a"b becomes
      // "a""b" with the outer quotes.
      result.append(line, from, quoteAt + 1 - from);
      result += quoteChar;
      from = quoteAt + 1;
    }
    result += quoteChar;
  }
  return result;
}

// Blanks separate items just as the delimiter does, but only delimiters make empty items. With a
// comma, a b,"c,d", gives four items: a, b, then c,d and an empty one; a,,b gives a, an empty item
// and b.
void TStringList::SplitDelimited(std::string_view text, char delimiter, char quoteChar) {
  std::vector<std::string> items;
  size_t n = text.size();
  size_t p = 0;
  while (p < n && IsBlank(text[p])) ++p;
  while (p < n) {
    std::string item;
    if (text[p] == quoteChar) {
      // Runs to the closing quote (or the end of the text); a doubled quote is one quote.
      ++p;
      while (p < n) {
        const size_t quoteAt = text.find(quoteChar, p);
        if (quoteAt == std::string_view::npos) {
          item.append(text.substr(p));
          p = n;
          break;
        }
        item.append(text.substr(p, quoteAt - p));
        p = quoteAt;
        // Two quotes in a row add one to the item and the search goes on behind them; a single one
        // closes the item.
        if (p + 1 < n && text[p + 1] == quoteChar) {
          item += quoteChar;
          p += 2;
          continue;
        }
        ++p;
        break;
      }
    } else {
      size_t start = p;
      while (p < n && !IsBlank(text[p]) && text[p] != delimiter) ++p;
      item.assign(text.substr(start, p - start));
    }
    items.push_back(std::move(item));
    while (p < n && IsBlank(text[p])) ++p;
    if (p < n && text[p] == delimiter) {
      if (p + 1 == n) items.emplace_back();  // a delimiter at the very end adds an empty item
      do ++p;
      while (p < n && IsBlank(text[p]));
    }
  }
  ReplaceLines(std::move(items));
}

std::string TStringList::CommaText() const { return JoinDelimited(',', '"'); }
void TStringList::SetCommaText(std::string_view text) { SplitDelimited(text, ',', '"'); }

void TStringList::SetSorted(bool sorted) {
  if (sorted == sorted_) return;
  stamp_.Reset();
  // Sorting comes before the flag is set, so the list is never marked sorted while out of order.
  // Turning the flag off leaves the lines where they are.
  if (sorted) SortItems();
  sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive) {
  if (caseSensitive == caseSensitive_) return;
  stamp_.Reset();
  caseSensitive_ = caseSensitive;
  // The order depends on the rule: a, B is right without regard to case, but by bytes B (66) comes
  // before a (97), and Find would go astray in the old order.
  if (sorted_) SortItems();
}

bool TStringList::LoadFromFile(const std::string& path1252) {
  std::string bytes;
  if (!ReadWholeFile(plat::NativePath(path1252), bytes)) return false;
  // False stands for a failed read only; a sorted list in dupError mode can still throw here when
  // the file repeats a line.
  SetText(bytes);
  return true;
}

bool TStringList::SaveToFile(const std::string& path1252) const {
  return plat::WriteFileAtomic(plat::NativePath(path1252), Text());
}
