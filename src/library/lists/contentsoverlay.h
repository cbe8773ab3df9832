#pragma once
// The reader's contents overlay: lines "<key>=<value>" that add, change or delete entries
// of the contents tree without touching the books. A value is "deleted" or
// <closed icon>,<open icon>,"<file>",<title>. Keys are "." separated numbers:
// "<item id>.0" names a top-level item, "<parent key>.<item id>.0" one below it,
// "<parent key>.0.<n>" an added child (n < 0 before the book's children, n >= 0 after
// them), "0.<n>" (n < 0) an added top-level entry, and a key whose last number is raised
// an added entry after the entry of the lower number.
//
// Reading is quote-aware so that titles and file names holding commas read back whole:
// icons end at a comma, a file that starts with a double quote runs to the quote before
// the next comma (or the end), and the title is the rest of the line. Lines written the
// old way read the same. Texts are Windows-1252.

#include <string>
#include <utility>
#include <vector>

#include "platform/stringlist.h"

struct TOverlayEntry {
  bool Deleted = false;
  std::string ClosedIcon;
  std::string OpenIcon;
  std::string File;  // without its quotes
  std::string Title;
};

// The value split into its fields; false for a line without "=" or fewer than three
// commas before the title (nothing to show).
bool ParseOverlayValue(const std::string& value, TOverlayEntry& entry);
bool ParseOverlayLine(const std::string& line, std::string& key, TOverlayEntry& entry);
// "<closed>,<open>,"<file>",<title>" (the file always quoted).
std::string FormatOverlayValue(const std::string& closed, const std::string& open, const std::string& file,
                               const std::string& title);

// Keys.
int DotCount(const std::string& key);
// below lies below key: it begins with key followed by ".".
bool KeyBelow(const std::string& below, const std::string& key);
// Numeric comparison, component by component ("K.2" before "K.10", "K.-2" before "K.-1").
int CompareTocKeys(const std::string& a, const std::string& b);
// The key up to and including its last "." and the number after it.
std::string KeyPrefix(const std::string& key);
int KeyLastNumber(const std::string& key);

// The first line whose key is key; -1 when none.
int IndexOfTocKey(const TStringList& overlay, const std::string& key);
// Orders the lines by key (stable, numeric per component).
void SortOverlay(TStringList& overlay);

// The key of a new first child of the entry with key parent: "<parent>.0.<n>" with n the
// first of 0, -1, -2, ... that is free; for the root title node (empty parent) a free
// "0.<n>" with n negative, placed before the other added top-level entries.
std::string NewChildTocKey(const TStringList& overlay, const std::string& parent);
// The key of a new entry after the entry with key. Following siblings whose numbers are
// taken move on by one, with every key below them; an entry before the book's children
// (negative number) makes room by moving the ones before it down, so it never crosses to
// the other side of them.
// moved receives the sibling keys that changed (old, new); keys below them follow.
using TTocKeyMoves = std::vector<std::pair<std::string, std::string>>;
std::string NextSiblingTocKey(TStringList& overlay, const std::string& key, TTocKeyMoves* moved = nullptr);
// Removes the line of key and those of every key below it; returns the removed lines.
std::vector<std::string> RemoveTocSubtree(TStringList& overlay, const std::string& key);

// The merge passes: indexes of the lines, in list order.
// Top-level entries "0.<n>" with n negative.
std::vector<int> LeadingTopLevelEntries(const TStringList& overlay);
// Entries after the book-set item with key: prefix of key followed by one number, not key.
std::vector<int> FollowingEntries(const TStringList& overlay, const std::string& key);
// Added children "<key>.0.<n>": negative n (leading) or n >= 0 (trailing).
std::vector<int> ChildEntries(const TStringList& overlay, const std::string& key, bool leading);
// Some key lies below key with exactly extraDots more "." (0: any deeper key).
bool HasKeyBelow(const TStringList& overlay, const std::string& key, int extraDots);
