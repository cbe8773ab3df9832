#pragma once
// The string list the reader's code is written against: Windows-1252 lines, each with an
// integer tag and an optional owned object; name=value lines; sorted and duplicate-free
// modes; the text, comma text and delimited text forms. Lines compare without regard to
// case (Windows-1252 folding) unless CaseSensitive is set, in which case bytes compare.
//
// Copies: copying a list copies its lines, tags and settings, and the copy shares the
// owned objects with the original (as the object references of an assigned list did).
// An owned object is freed when the last line holding it is deleted, replaced or cleared.
// Assign and AddStrings pass lines, tags and objects through Add, so the target's own
// sorted and duplicate settings apply.
//
// Errors (index out of range, changing the order of a sorted list, a duplicate in dupError
// mode) throw EStringListError. Const members never change the list, so concurrent reads
// are safe while nobody writes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Base of the objects a line can own (sub-lists, records, pictures).
class TObjectBase {
 public:
  TObjectBase() = default;
  TObjectBase(const TObjectBase&) = default;
  TObjectBase& operator=(const TObjectBase&) = default;
  virtual ~TObjectBase() = default;
};

class EStringListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What Add does on a sorted list when an equal line is already there.
enum TDuplicates {
  dupIgnore,  // keep the list, return the index of the line already there
  dupAccept,  // add it before the equal lines
  dupError    // throw EStringListError
};

// The lines of a text as TStringList::SetText splits them: CR, LF or CR LF end a line,
// text after the last break is a line, a final break adds none.
std::vector<std::string> TextLines(std::string_view text);

class TStringList : public TObjectBase {
  struct Item {
    Item() = default;
    Item(std::string line, std::intptr_t lineTag, std::shared_ptr<TObjectBase> object = nullptr)
        : text(std::move(line)), tag(lineTag), owned(std::move(object)) {}
    std::string text;
    std::intptr_t tag = 0;
    std::shared_ptr<TObjectBase> owned;
  };

 public:
  // The per-line integer ("the object" of lists that store a number or a reference
  // they do not own); 0 when never set.
  using TObjectTag = std::intptr_t;
  // Compares the lines at two indexes: <0, 0 or >0.
  using TSortCompare = std::function<int(const TStringList& list, int index1, int index2)>;

  TStringList() = default;

  // Lines, read-only; changes go through the members below.
  int Count() const { return static_cast<int>(items_.size()); }
  // Room for that many lines, so that a list filled in one go is not moved as it grows.
  void Reserve(int count) {
    if (count > 0) items_.reserve(static_cast<size_t>(count));
  }
  bool Empty() const { return items_.empty(); }
  const std::string& operator[](int index) const { return At(index).text; }
  const std::string& Strings(int index) const { return At(index).text; }
  // Replaces the text and keeps the line's tag and object; throws on a sorted list.
  void SetString(int index, std::string text);

  // On a sorted list Add puts the line at its place (see TDuplicates); otherwise at the end.
  // Returns the line's index.
  int Add(std::string text);
  int AddObject(std::string text, TObjectTag tag);
  int AddOwned(std::string text, std::shared_ptr<TObjectBase> object);
  // Index 0..Count(); throws on a sorted list.
  void Insert(int index, std::string text);
  void InsertObject(int index, std::string text, TObjectTag tag);
  void Delete(int index);
  void Clear();
  // Clear, the lines' texts moved to the end of texts first: a list made again and again
  // can use their room for its next lines.
  void TakeTexts(std::vector<std::string>& texts);
  // Both throw on a sorted list.
  void Exchange(int index1, int index2);
  void Move(int curIndex, int newIndex);
  void AddStrings(const TStringList& other);
  // Replaces the lines (with their tags and objects); keeps this list's settings.
  void Assign(const TStringList& other);

  // -1 when not found. A sorted list is searched by bisection.
  int IndexOf(std::string_view text) const;
  // Bisection for a sorted list: true when an equal line exists; index receives the first
  // equal line, or the place where the text would go.
  bool Find(std::string_view text, int& index) const;
  // Sorting keeps equal lines in their order. Both do nothing on a list that is Sorted,
  // as it is in order already.
  void Sort();
  void CustomSort(const TSortCompare& compare);

  TObjectTag Objects(int index) const { return At(index).tag; }
  void SetObject(int index, TObjectTag tag);
  // Null when the line owns nothing.
  TObjectBase* OwnedObject(int index) const { return At(index).owned.get(); }
  template <typename T>
  T* OwnedAs(int index) const {
    return dynamic_cast<T*>(OwnedObject(index));
  }
  // Frees (or releases) the object the line had.
  void SetOwnedObject(int index, std::shared_ptr<TObjectBase> object);
  // Hands the line's object to the caller; the line then owns nothing.
  std::shared_ptr<TObjectBase> ExtractOwnedObject(int index);

  // name=value lines: the name is the text before the first "=". A line without "=" has
  // the empty name and the empty value and no name matches it.
  std::string Names(int index) const;
  // "" for a negative index, so that ValueFromIndex(IndexOfName(n)) is safe.
  std::string ValueFromIndex(int index) const;
  // "" when no line has the name.
  std::string Values(std::string_view name) const;
  // Replaces the first line with the name by name=value in place (a sorted list moves it
  // to its new place); appends it when the name is new; deletes the line when value is "".
  void SetValue(std::string_view name, std::string_view value);
  int IndexOfName(std::string_view name) const;

  // Every line followed by CR LF.
  std::string Text() const;
  // Lines end at CR, LF or CR LF; text after the last break is a line, a final break adds none.
  void SetText(std::string_view text);

  // Lines joined by ','; a line holding a byte up to ' ', a ',' or a '"' is written in
  // quotes with inner quotes doubled; a single empty line is written as two quotes.
  // Reading skips bytes up to ' ' between items and also splits at them.
  std::string CommaText() const;
  void SetCommaText(std::string_view text);

  bool Sorted() const { return sorted_; }
  // Turning it on sorts the list (lines already equal all stay).
  void SetSorted(bool sorted);
  TDuplicates Duplicates() const { return duplicates_; }
  void SetDuplicates(TDuplicates duplicates) {
    stamp_.Reset();
    duplicates_ = duplicates;
  }
  bool CaseSensitive() const { return caseSensitive_; }
  // A sorted list is sorted again by the new rule.
  void SetCaseSensitive(bool caseSensitive);

  // Windows-1252 paths. Load replaces the lines with the file's (as SetText) and returns
  // false, leaving the list as it was, when the file cannot be read. Save writes Text()
  // atomically and returns false when that fails.
  bool LoadFromFile(const std::string& path1252);
  bool SaveToFile(const std::string& path1252) const;

  // The compare rule of this list (Sort, Find, IndexOf): <0, 0 or >0.
  int CompareStrings(std::string_view a, std::string_view b) const;

  // The list as it is now, as a number no other state of this or any list had (a copy
  // gets its own): what is made from the list keeps it to tell whether it still holds.
  uint64_t Stamp() const { return stamp_.Get(); }

  // Range-for over the lines.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string;
    using difference_type = std::ptrdiff_t;
    using pointer = const std::string*;
    using reference = const std::string&;
    const_iterator() = default;
    reference operator*() const { return it_->text; }
    pointer operator->() const { return &it_->text; }
    const_iterator& operator++() {
      ++it_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator old = *this;
      ++it_;
      return old;
    }
    bool operator==(const const_iterator& other) const { return it_ == other.it_; }

   private:
    friend class TStringList;
    explicit const_iterator(std::vector<Item>::const_iterator it) : it_(it) {}
    std::vector<Item>::const_iterator it_;
  };
  const_iterator begin() const { return const_iterator(items_.begin()); }
  const_iterator end() const { return const_iterator(items_.end()); }

 private:
  const Item& At(int index) const;
  Item& At(int index);
  int AddItem(Item item);
  void InsertItem(int index, Item item);
  void CheckUnsorted() const;
  void SortItems();
  // Replaces every line as Clear and Add would; the list is unchanged when that throws.
  void ReplaceItems(std::vector<Item> items);
  void ReplaceLines(std::vector<std::string> lines);
  std::string JoinDelimited(char delimiter, char quoteChar) const;
  void SplitDelimited(std::string_view text, char delimiter, char quoteChar);

  // Drawn from one counter when first asked after a change; 0 until then.
  class TStamp {
   public:
    TStamp() = default;
    TStamp(const TStamp& /*other*/) {}
    TStamp& operator=(const TStamp& /*other*/) {
      Reset();
      return *this;
    }
    ~TStamp() = default;
    void Reset() { value_.store(0, std::memory_order_relaxed); }
    uint64_t Get() const;

   private:
    mutable std::atomic<uint64_t> value_{0};
  };

  std::vector<Item> items_;
  TStamp stamp_;
  bool sorted_ = false;
  bool caseSensitive_ = false;
  TDuplicates duplicates_ = dupIgnore;
};
