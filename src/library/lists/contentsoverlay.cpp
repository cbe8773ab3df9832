/*
 * Parses, orders and edits the reader's changes to the contents, kept as text lines of the form
 * key=value. The key is a dotted path of numbers that places an entry in the tree: after a
 * parent's key and ".0.", negative numbers stand before the book's own children and the others
 * after them. The finders return line indexes in list order, so the overlay has to be sorted with
 * SortOverlay for them to come out in contents order. Indexes hold until a line is deleted or the
 * list is sorted again. Making room for a new entry can rename existing keys, which
 * NextSiblingTocKey reports through its moved list.
 */
#include "library/lists/contentsoverlay.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <string_view>

namespace {

// A line without "=" counts as a key in full.
std::string KeyOf(const std::string& line) {
  const size_t equals = line.find('=');
  return equals == std::string::npos ? line : line.substr(0, equals);
}

// A whole number (optional "-"), nothing else.
std::optional<long> WholeNumber(std::string_view text) {
  long number = 0;
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, number);
  // Stopping short of the end means trailing characters, so "12a" is refused, as are "+3" and a
  // number too large for long.
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return number;
}

// Empty parts are kept: "5." gives "5" and "", and an empty key gives one empty part.
std::vector<std::string_view> Components(std::string_view key) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t dot = key.find('.', start);
    parts.push_back(key.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The number right after prefix when the key goes on with a "." or ends there.
std::optional<long> NumberAfter(const std::string& key, const std::string& prefix, size_t* end = nullptr) {
  if (key.compare(0, prefix.size(), prefix) != 0 || key.size() == prefix.size()) return std::nullopt;
  const size_t dot = key.find('.', prefix.size());
  if (end) *end = dot;
  return WholeNumber(std::string_view(key).substr(prefix.size(), dot == std::string::npos ? std::string::npos
                                                                                           : dot - prefix.size()));
}

// Moves the sibling numbers after prefix by the map, keys below them along; one pass, so
// the moves cannot run into each other.
void MoveSiblings(TStringList& overlay, const std::string& prefix, const std::map<long, long>& moves,
                  TTocKeyMoves* moved) {
  // The pairs name the moved siblings themselves, not the keys below them; whoever holds such a
  // deeper key has to apply the change to its beginning. A null list is allowed.
  if (moved)
    for (const auto& [from, to] : moves) moved->push_back({prefix + std::to_string(from), prefix + std::to_string(to)});
  if (moves.empty()) return;
  for (int i = 0; i < overlay.Count(); ++i) {
    const std::string line = overlay[i];
    const std::string key = KeyOf(line);
    size_t end = std::string::npos;
    const std::optional<long> number = NumberAfter(key, prefix, &end);
    if (!number) continue;
    const auto move = moves.find(*number);
    if (move == moves.end()) continue;
    std::string renamed = prefix + std::to_string(move->second);
    // With 1 moving to 2 below "0.", the line "0.1.0.-1=..." becomes "0.2.0.-1=...": the tail of
    // the key and the value after it are kept.
    if (end != std::string::npos) renamed += key.substr(end);
    overlay.SetString(i, renamed + line.substr(key.size()));
  }
}

// The numbers of the siblings after prefix (keys with one more number), ascending.
std::vector<long> SiblingNumbers(const TStringList& overlay, const std::string& prefix) {
  std::vector<long> numbers;
  for (int i = 0; i < overlay.Count(); ++i) {
    size_t end = 0;
    const std::optional<long> number = NumberAfter(KeyOf(overlay[i]), prefix, &end);
    // A dot after the number means a deeper key, which is not a sibling itself.
    if (number && end == std::string::npos) numbers.push_back(*number);
  }
  std::sort(numbers.begin(), numbers.end());
  // Duplicates have to go: NextSiblingTocKey counts upwards once per number, and a repeated one
  // would use up two places.
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

}  // namespace

// Reads "deleted" or closed,open,file,title. The value a.gif,b.gif,"x,y.htm",One, two gives the
// file x,y.htm and the title "One, two", because the title is whatever follows the file's comma.
// With fewer than two commas the result is false and entry stays empty or reset.
bool ParseOverlayValue(const std::string& value, TOverlayEntry& entry) {
  entry = {};
  if (value == "deleted") {
    entry.Deleted = true;
    return true;
  }
  const size_t first = value.find(',');
  if (first == std::string::npos) return false;
  const size_t second = value.find(',', first + 1);
  if (second == std::string::npos) return false;
  entry.ClosedIcon = value.substr(0, first);
  entry.OpenIcon = value.substr(first + 1, second - first - 1);
  const size_t fileStart = second + 1;
  size_t fileEnd = std::string::npos;  // the comma after the file
  if (fileStart < value.size() && value[fileStart] == '"') {
    // The closing quote is the one a comma (or the end) follows.
    size_t quote = value.find('"', fileStart + 1);
    // A quote inside the name is passed over: in "a"b.htm",T the second quote is followed by b, so
    // the third one closes the name.
    while (quote != std::string::npos && quote + 1 < value.size() && value[quote + 1] != ',')
      quote = value.find('"', quote + 1);
    // Without a closing quote the rest of the value is the file, and the title stays empty.
    if (quote == std::string::npos) {
      entry.File = value.substr(fileStart + 1);
    } else {
      entry.File = value.substr(fileStart + 1, quote - fileStart - 1);
      fileEnd = quote + 1 < value.size() ? quote + 1 : std::string::npos;
    }
  } else {
    fileEnd = value.find(',', fileStart);
    entry.File = value.substr(fileStart, fileEnd == std::string::npos ? std::string::npos : fileEnd - fileStart);
  }
  // Quotes left inside the name are dropped, so the example a"b.htm ends up as ab.htm.
  std::erase(entry.File, '"');
  if (fileEnd != std::string::npos) entry.Title = value.substr(fileEnd + 1);
  return true;
}

// Splits at the first "=", so a title or file may contain further ones. On a false result key may
// already be set, namely when the value was the part that did not parse.
bool ParseOverlayLine(const std::string& line, std::string& key, TOverlayEntry& entry) {
  const size_t equals = line.find('=');
  if (equals == std::string::npos) return false;
  key = line.substr(0, equals);
  return ParseOverlayValue(line.substr(equals + 1), entry);
}

// Writes the form ParseOverlayValue reads. The file is quoted so that commas in it survive; the
// title needs no quotes, as it is last. The icon names are unquoted and therefore must not contain
// a comma.
std::string FormatOverlayValue(const std::string& closed, const std::string& open, const std::string& file,
                               const std::string& title) {
  return closed + "," + open + ",\"" + file + "\"," + title;
}

int DotCount(const std::string& key) { return static_cast<int>(std::count(key.begin(), key.end(), '.')); }

bool KeyBelow(const std::string& below, const std::string& key) {
  // The dot check keeps "5.01" from counting as below "5.0", and the length check refuses "5.0."
  // with nothing after the dot.
  return below.size() > key.size() + 1 && below.compare(0, key.size(), key) == 0 && below[key.size()] == '.';
}

// Compares part by part as numbers, so "2.0" comes before "10.0" and "0.-2" before "0.-1", which
// plain text order would get wrong. Parts that are not both numbers are compared as text.
int CompareTocKeys(const std::string& a, const std::string& b) {
  const auto left = Components(a), right = Components(b);
  for (size_t i = 0; i < std::min(left.size(), right.size()); ++i) {
    const auto l = WholeNumber(left[i]), r = WholeNumber(right[i]);
    if (l && r) {
      if (*l != *r) return *l < *r ? -1 : 1;
    } else if (const int text = left[i].compare(right[i]); text != 0) {
      return text < 0 ? -1 : 1;
    }
  }
  // When one key begins with the other, the shorter one goes first, which puts an entry ahead of
  // what is below it.
  if (left.size() == right.size()) return 0;
  return left.size() < right.size() ? -1 : 1;
}

std::string KeyPrefix(const std::string& key) {
  const size_t dot = key.rfind('.');
  return dot == std::string::npos ? std::string() : key.substr(0, dot + 1);
}

// "5.0.0.-3" gives -3. A last part that is not a number gives 0, the same as a real 0.
int KeyLastNumber(const std::string& key) {
  const size_t dot = key.rfind('.');
  const auto number = WholeNumber(std::string_view(key).substr(dot == std::string::npos ? 0 : dot + 1));
  return number ? static_cast<int>(*number) : 0;
}

// Compares the keys as text and returns the first match, or -1.
int IndexOfTocKey(const TStringList& overlay, const std::string& key) {
  for (int i = 0; i < overlay.Count(); ++i)
    if (KeyOf(overlay[i]) == key) return i;
  return -1;
}

void SortOverlay(TStringList& overlay) {
  std::vector<std::string> lines;
  for (int i = 0; i < overlay.Count(); ++i) lines.push_back(overlay[i]);
  // The sort is stable, so lines whose keys compare equal keep their order.
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return CompareTocKeys(KeyOf(a), KeyOf(b)) < 0; });
  for (int i = 0; i < overlay.Count(); ++i) overlay.SetString(i, lines[static_cast<size_t>(i)]);
}

std::string NewChildTocKey(const TStringList& overlay, const std::string& parent) {
  // Placed before every child the entry has, so that it stays the first child on the next
  // start too: below the smallest number in use, and never 0 or more (those stand after
  // the book's own children).
  const std::string prefix = parent.empty() ? std::string("0.") : parent + ".0.";
  const std::vector<long> numbers = SiblingNumbers(overlay, prefix);
  // Children -2, -1 and 1 give -3. If there are no children, or none with a negative number, the 0
  // caps the value and the new number is -1.
  const long smallest = numbers.empty() ? 0 : std::min(0L, numbers.front());
  return prefix + std::to_string(smallest - 1);
}

// Returns a free key directly after the given one, but adds no line; that is left to the caller.
// If the place is taken, siblings are renumbered first, and with a negative number the given key
// itself changes, so callers must follow moved.
std::string NextSiblingTocKey(TStringList& overlay, const std::string& key, TTocKeyMoves* moved) {
  if (key.empty()) return NewChildTocKey(overlay, key);
  const std::string prefix = KeyPrefix(key);
  const long n = KeyLastNumber(key);
  const std::vector<long> numbers = SiblingNumbers(overlay, prefix);
  const auto taken = [&](long number) { return std::binary_search(numbers.begin(), numbers.end(), number); };
  std::map<long, long> moves;
  if (n < 0) {
    // Zero is off limits here, since it would take the entry out of the group before the book's
    // children. After -3 with -2 free the result ends in -2.
    if (n + 1 < 0 && !taken(n + 1)) return prefix + std::to_string(n + 1);
    // Room at n: the entry and those before it move down by one.
    for (long number : numbers)
      if (number <= n) moves[number] = number - 1;
    // With siblings -3 and -1 and the key ending in -1, they become -4 and -2, and -1 is free for
    // the new entry, right after the old one.
    MoveSiblings(overlay, prefix, moves, moved);
    return prefix + std::to_string(n);
  }
  if (!taken(n + 1)) return prefix + std::to_string(n + 1);
  // Later siblings are numbered on without gaps: for n = 0, the numbers 1, 2 and 7 become 2, 3 and
  // 4, which leaves 1 free. This relies on the numbers being ascending.
  long next = n + 2;
  for (long number : numbers)
    if (number >= n + 1) moves[number] = next++;
  MoveSiblings(overlay, prefix, moves, moved);
  return prefix + std::to_string(n + 1);
}

std::vector<std::string> RemoveTocSubtree(TStringList& overlay, const std::string& key) {
  std::vector<std::string> removed;
  // Runs backwards so that deleting a line does not shift those still to be looked at. Inserting
  // at the front then restores the original order in the result, which holds whole lines with
  // their values.
  for (int i = overlay.Count() - 1; i >= 0; --i) {
    const std::string line = overlay[i];
    const std::string lineKey = KeyOf(line);
    if (lineKey != key && !KeyBelow(lineKey, key)) continue;
    removed.insert(removed.begin(), line);
    overlay.Delete(i);
  }
  return removed;
}

std::vector<int> LeadingTopLevelEntries(const TStringList& overlay) {
  std::vector<int> found;
  for (int i = 0; i < overlay.Count(); ++i) {
    size_t end = 0;
    const auto number = NumberAfter(KeyOf(overlay[i]), "0.", &end);
    // "0.-1" qualifies; "0.-1.0.-1" lies deeper and is found by ChildEntries for its parent.
    if (number && *number < 0 && end == std::string::npos) found.push_back(i);
  }
  return found;
}

std::vector<int> FollowingEntries(const TStringList& overlay, const std::string& key) {
  std::vector<int> found;
  const std::string prefix = KeyPrefix(key);
  // Without a dot there is no sibling group; an empty prefix would match every key that is a lone
  // number.
  if (prefix.empty()) return found;
  for (int i = 0; i < overlay.Count(); ++i) {
    const std::string lineKey = KeyOf(overlay[i]);
    size_t end = 0;
    // For "5.0" this finds "5.1" and "5.2" but neither "5.0" itself nor "5.1.0.-1". The test is
    // for the presence of a number, not its value.
    if (lineKey != key && NumberAfter(lineKey, prefix, &end) && end == std::string::npos) found.push_back(i);
  }
  return found;
}

std::vector<int> ChildEntries(const TStringList& overlay, const std::string& key, bool leading) {
  std::vector<int> found;
  const std::string prefix = key + ".0.";
  for (int i = 0; i < overlay.Count(); ++i) {
    size_t end = 0;
    const auto number = NumberAfter(KeyOf(overlay[i]), prefix, &end);
    if (number && end == std::string::npos && (*number < 0) == leading) found.push_back(i);
  }
  return found;
}

// With extraDots 0 a key at any depth below counts, otherwise just those with exactly that many
// more dots. A direct child adds two: "5.0.0.-1" has three dots against one in "5.0". The line for
// key itself does not count.
bool HasKeyBelow(const TStringList& overlay, const std::string& key, int extraDots) {
  const int dots = DotCount(key);
  for (int i = 0; i < overlay.Count(); ++i) {
    const std::string lineKey = KeyOf(overlay[i]);
    if (!KeyBelow(lineKey, key)) continue;
    if (extraDots == 0 || DotCount(lineKey) == dots + extraDots) return true;
  }
  return false;
}
