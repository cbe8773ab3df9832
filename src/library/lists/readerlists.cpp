/*
 * Keeps a reader's bookmarks, print marks, notes, baskets, saved searches and form values in
 * memory and stores them in the user's settings hive, with a separate file for the document index.
 * Loading fills the lists and remembers what was stored as FStoredBase. The editing methods change
 * memory only; a difference from that base is what counts as unsaved. Saving merges base, current
 * lists and the hive's present content under the store's lock, and the base moves on only after
 * the write has succeeded. Lookups try the exact key first and then looser forms, so the order of
 * their passes matters.
 */
#include "library/lists/readerlists.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "core/storefailurenotice.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;
using plat::Trim;

namespace {

using plat::RootKey;
using plat::TRegistry;

// An empty prefix matches any text, so callers have to rule it out where that would be a false
// hit.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// "a.htm#p2" gives "a.htm"; a url without "#" comes back whole, and "#p2" gives an empty text.
std::string CutAnchor(const std::string& url) { return url.substr(0, url.find('#')); }

int IndexOfSameText(const TStringList& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (AnsiSameText(list[i], text)) return i;
  return -1;
}

// Only for log messages: registryPath may begin with a backslash, which is dropped so that the
// joined path has no double one.
std::string KeyText(const std::string& registryPath, const std::string& sub) {
  std::string path = registryPath;
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  return "HKEY_CURRENT_USER\\" + path + "\\" + sub;
}

// The first entry whose page key equals the key, or -1.
int IndexOfKey(const TStringList& list, const std::string& key, const TReaderLists& lists) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == key || lists.PageKey(list[i]) == key) return i;
  return -1;
}

// The url is stored in its page key form. False means that the page is already listed, in
// whichever form.
bool AddMark(TStringList& list, const std::string& url, const TReaderLists& lists) {
  const std::string entry = lists.PageKey(url);
  if (IndexOfKey(list, entry, lists) >= 0) return false;
  list.Add(entry);
  return true;
}

// found receives the entry as it is stored, or nothing. If the page itself is not listed, the
// first entry of the same document is taken: asked for "a.htm#p2", it may return "a.htm#p9".
void FindMark(const TStringList& list, const std::string& url, std::string& found, const TReaderLists& lists) {
  found.clear();
  const std::string entry = lists.PageKey(url);
  if (int i = IndexOfKey(list, entry, lists); i >= 0) {
    found = list[i];
    return;
  }
  // An empty prefix would take any entry for the page asked about.
  const std::string page = CutAnchor(entry);
  if (page.empty()) return;
  for (const std::string& line : list)
    if (StartsWith(line, page) || StartsWith(lists.PageKey(line), page)) {
      found = line;
      return;
    }
}

// Every entry of the page goes, in whichever form it was stored.
bool DeleteMark(TStringList& list, const std::string& url, const TReaderLists& lists) {
  const std::string key = lists.PageKey(url);
  bool deleted = false;
  // The search starts again after each deletion because the indexes behind the deleted entry have
  // shifted.
  for (int i = IndexOfKey(list, key, lists); i >= 0; i = IndexOfKey(list, key, lists)) {
    list.Delete(i);
    deleted = true;
  }
  return deleted;
}

// A basket name becomes one key name of the settings store.
bool StorableBasketName(const std::string& name) { return !name.empty() && name.find('\\') == std::string::npos; }

}  // namespace

TReaderLists::TReaderLists() = default;
TReaderLists::~TReaderLists() {
  // The callbacks handed over in JoinUserHiveParts hold this object's address, so they must be
  // gone before the object is.
  if (FUserHiveParts) FUserHiveParts->Remove(FListsPart);
}

std::string TReaderLists::ListsRegistryPath() const {
  // A configured path is used as it stands, else one is built from group and project name; without
  // GlobalTools a fixed key serves. Loading and saving both ask here, so a path that changes in
  // between makes them use different keys.
  if (GlobalTools) {
    if (!GlobalTools->FRegistryPath.empty()) return GlobalTools->FRegistryPath;
    return "\\SOFTWARE\\" + GlobalTools->FGroup + "\\" + GlobalTools->FProjectName;
  }
  return "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";
}

// ---------------------------------------------------------------------------------------
// Bookmarks and print marks

std::string TReaderLists::PageKey(const std::string& url) const { return Trim(url); }

bool TReaderLists::AddBookmark(const std::string& url) { return AddMark(FBookmarks, url, *this); }
void TReaderLists::FindBookmark(const std::string& url, std::string& found) const {
  FindMark(FBookmarks, url, found, *this);
}
bool TReaderLists::DeleteBookmark(const std::string& url) { return DeleteMark(FBookmarks, url, *this); }
bool TReaderLists::AddPrintmark(const std::string& url) { return AddMark(FPrintmarks, url, *this); }
void TReaderLists::FindPrintmark(const std::string& url, std::string& found) const {
  FindMark(FPrintmarks, url, found, *this);
}
bool TReaderLists::DeletePrintmark(const std::string& url) { return DeleteMark(FPrintmarks, url, *this); }

// ---------------------------------------------------------------------------------------
// Notes

std::string TReaderLists::NoteLine(const TNote& note) {
  std::string line = note.Key + "=" + note.Text;
  if (!note.Mark.empty()) line += NoteMarkChar + note.Mark;
  return line;
}

// The first "=" ends the key and the last NoteMarkChar begins the mark, so the text may hold
// further "=": "k=a=b" gives key "k" and text "a=b". A line without "=" is all key.
TNote TReaderLists::ParseNoteLine(const std::string& line) {
  TNote note;
  const auto equals = line.find('=');
  if (equals == std::string::npos) {
    note.Key = line;
    return note;
  }
  note.Key = line.substr(0, equals);
  note.Text = line.substr(equals + 1);
  if (auto mark = note.Text.rfind(NoteMarkChar); mark != std::string::npos) {
    note.Mark = note.Text.substr(mark + 1);
    note.Text.erase(mark);
  }
  return note;
}

// Three passes, from strict to loose: the key itself, the page key, then any note of the same
// document. An empty markId accepts any mark; with a markId the first pass ignores the case of the
// key. If nothing is found, text and mark are empty and url is unchanged.
void TReaderLists::FindNote(std::string& url, const std::string& markId, std::string& text, std::string* mark) const {
  text.clear();
  if (mark) mark->clear();
  const std::string key = Trim(url);
  const TNote* found = nullptr;
  for (const TNote& note : FNotes) {
    if (markId.empty() ? note.Key == key : AnsiSameText(note.Key, key) && note.Mark == markId) {
      found = &note;
      break;
    }
  }
  if (!found) {
    // The page reached another way than the note was written from.
    const std::string pageKey = PageKey(key);
    for (const TNote& note : FNotes)
      if (PageKey(note.Key) == pageKey && (markId.empty() || note.Mark == markId)) {
        found = &note;
        url = note.Key;
        break;
      }
  }
  if (!found) {
    const std::string page = CutAnchor(key);
    // "#p2" leaves no page, and an empty prefix would match the first note of any document.
    if (page.empty()) return;
    for (const TNote& note : FNotes) {
      if (StartsWith(note.Key, page) && (markId.empty() || note.Mark == markId)) {
        found = &note;
        url = note.Key;  // the caller learns the key it is stored under
        break;
      }
    }
  }
  if (!found) return;
  text = found->Text;
  if (mark) *mark = found->Mark;
}

// Unlike FindNote this keeps the anchor when it falls back to a prefix and does not tell the
// caller which key matched: "a.htm" finds a note at "a.htm#p2", but "a.htm#p2" does not find one
// at "a.htm#p9".
void TReaderLists::GetNote(const std::string& url, std::string& text, std::string* mark) const {
  text.clear();
  if (mark) mark->clear();
  const std::string key = Trim(url);
  if (key.empty()) return;
  const TNote* found = nullptr;
  for (const TNote& note : FNotes)
    if (note.Key == key) {
      found = &note;
      break;
    }
  if (!found)
    for (const TNote& note : FNotes)
      if (StartsWith(note.Key, key)) {
        found = &note;
        break;
      }
  if (!found) return;
  text = found->Text;
  if (mark) *mark = found->Mark;
}

// Replaces the first matching note in its place, or appends a new one. The whole note is replaced,
// so its key and mark become those passed in, also when an empty markId matched a note that had a
// mark.
void TReaderLists::SetNote(const std::string& url, const std::string& text, const std::string& markId) {
  TNote entry{Trim(url), text, markId};
  const std::string pageKey = PageKey(entry.Key);
  for (TNote& note : FNotes) {
    if ((AnsiSameText(note.Key, entry.Key) || PageKey(note.Key) == pageKey) && (markId.empty() || note.Mark == markId)) {
      note = std::move(entry);
      return;
    }
  }
  FNotes.push_back(std::move(entry));
}

// Removes at most one note. The strict pass runs over the whole list before the looser one, so an
// exact match further down wins over an earlier page key match. There is no fallback to the
// document as in FindNote, which would delete a note of another place.
bool TReaderLists::DeleteNote(const std::string& url, const std::string& markId) {
  const std::string key = Trim(url);
  for (auto it = FNotes.begin(); it != FNotes.end(); ++it) {
    if (markId.empty() ? it->Key == key : AnsiSameText(it->Key, key) && it->Mark == markId) {
      FNotes.erase(it);
      return true;
    }
  }
  const std::string pageKey = PageKey(key);
  for (auto it = FNotes.begin(); it != FNotes.end(); ++it) {
    if (PageKey(it->Key) == pageKey && (markId.empty() || it->Mark == markId)) {
      FNotes.erase(it);
      return true;
    }
  }
  return false;
}

// Gives the marks of the notes at url, or of all notes if url is empty, separated by CR. Notes
// without a mark are left out.
void TReaderLists::GetNotePositions(const std::string& url, std::string& ids) const {
  TStringList marks;
  marks.SetSorted(true);  // without regard to case, each once
  for (const TNote& note : FNotes)
    if (!note.Mark.empty() && (url.empty() || AnsiSameText(note.Key, url) || PageKey(note.Key) == PageKey(url)))
      marks.Add(note.Mark);
  ids.clear();
  for (const std::string& mark : marks) {
    if (!ids.empty()) ids += '\r';
    ids += mark;
  }
}

std::vector<TNote> TReaderLists::GetDocumentNotes(const std::string& url) const {
  std::vector<TNote> result;
  std::string page = CutAnchor(Trim(url));
  // An empty page would be a prefix of every key and return the notes of all documents.
  if (page.empty()) return result;
  // Notes stored under full keys are still found from a bare file name.
  if (!FNotes.empty() && NoteLine(FNotes.front()).find("mainbook/") != std::string::npos &&
      page.find('/') == std::string::npos)
    page = "mainbook/mainbook/" + page;
  // Both forms are tried as prefixes, so notes at any anchor of the page are included.
  const std::string pageKey = PageKey(page);
  for (const TNote& note : FNotes)
    if (StartsWith(note.Key, page) || StartsWith(PageKey(note.Key), pageKey)) result.push_back(note);
  return result;
}

// Null means that nothing was found or that the term holds nothing but wildcards and blanks.
// Without a wildcard at its ends the word is found anywhere in a text, also inside other words.
std::unique_ptr<TStringList> TReaderLists::SearchNotes(const std::string& term) const {
  std::string word = term;
  bool leading = false, trailing = false;
  // Each wildcard is looked for at the ends before it is taken out of the word, because afterwards
  // its position is lost. Wildcards inside the word are dropped as well.
  for (char wildcard : ListsWildcards()) {
    if (!word.empty() && word.front() == wildcard) leading = true;
    if (!word.empty() && word.back() == wildcard) trailing = true;
    std::string cleaned;
    for (char c : AnsiLowerCase(Trim(word)))
      if (c != wildcard) cleaned += c;
    word = std::move(cleaned);
  }
  // Taking out a wildcard can bare a blank, as in "* test". Blanks at the ends have a meaning
  // below, so those typed by the reader must go first.
  word = Trim(word);
  if (word.empty()) return nullptr;
  // The blanks stand for the word's end (after "*test") and its beginning (before "test*").
  if (leading) word += ' ';
  if (trailing) word.insert(0, 1, ' ');
  // At the start of a text no blank precedes the word: "test*" becomes " test", which "testing it"
  // does not contain, but the text starts with "test". The word is not empty here, so both
  // searches for a character other than a blank succeed.
  const std::string withoutLeading = word.substr(word.find_first_not_of(' '));
  const std::string withoutTrailing = word.substr(0, word.find_last_not_of(' ') + 1);

  std::unique_ptr<TStringList> keys;
  for (const TNote& note : FNotes) {
    std::string text = AnsiLowerCase(note.Text);
    // The quotes that comma text puts around a line would hide the beginning and the end of the
    // text from the tests below.
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    bool match = text.find(word) != std::string::npos || StartsWith(text, withoutLeading);
    if (!match) {
      // The word at the very end but for one character, as a closing full stop.
      auto at = text.find(withoutTrailing);
      // "*test" looks for "test ", which "the latest." lacks; "test" ends at 10 of 11 characters
      // there, one is left, and the note matches.
      match = at != std::string::npos && text.size() - (at + withoutTrailing.size()) == 1;
    }
    if (!match) continue;
    if (!keys) keys = std::make_unique<TStringList>();
    keys->Add(note.Key);
  }
  return keys;
}

// ---------------------------------------------------------------------------------------
// Baskets

TStringList* TReaderLists::GetBasket(const std::string& name) const {
  // Basket names are compared without regard to case. The basket stays owned by FBaskets, so the
  // pointer must not be kept beyond a reload, which clears them.
  int i = IndexOfSameText(FBaskets, name);
  return i < 0 ? nullptr : FBaskets.OwnedAs<TStringList>(i);
}

// The first url creates the basket. False means either that the name cannot be stored or that the
// page is already in the basket.
bool TReaderLists::AddToBasket(const std::string& name, const std::string& url) {
  TStringList* basket = GetBasket(name);
  if (!basket) {
    if (!StorableBasketName(name)) {
      LogWarning("Basket name cannot be stored: \"" + name + "\"");
      return false;
    }
    auto list = std::make_shared<TStringList>();
    // The pointer is taken before the move, which leaves list empty.
    basket = list.get();
    FBaskets.AddOwned(name, std::move(list));
  }
  return AddMark(*basket, url, *this);
}

// Only the entry goes; a basket that becomes empty stays in the list.
bool TReaderLists::RemoveFromBasket(const std::string& name, const std::string& url) {
  TStringList* basket = GetBasket(name);
  return basket && DeleteMark(*basket, url, *this);
}

bool TReaderLists::IsInBasket(const std::string& name, const std::string& url) const {
  const TStringList* basket = GetBasket(name);
  return basket && IndexOfKey(*basket, PageKey(url), *this) >= 0;
}

// If the page is in several baskets, the first in list order is named; name is empty if it is in
// none.
void TReaderLists::FindBasketOf(const std::string& url, std::string& name) const {
  name.clear();
  const std::string entry = PageKey(url);
  for (int i = 0; i < FBaskets.Count(); ++i) {
    const auto* basket = FBaskets.OwnedAs<TStringList>(i);
    if (basket && IndexOfKey(*basket, entry, *this) >= 0) {
      name = FBaskets[i];
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Saved searches

namespace {

// List is deduced as const or not, so one function serves the reading methods and those that
// change or erase the entry found.
template <typename List>
auto FindSearch(List& list, const std::string& name) {
  return std::find_if(list.begin(), list.end(),
                      [&](const TSavedSearch& search) { return AnsiSameText(search.Name, name); });
}

}  // namespace

// An unknown name gives an empty value. That is not ambiguous with a stored one, since
// SetSearchHistory treats an empty value as a deletion.
void TReaderLists::GetSearchHistory(const std::string& name, std::string& value) const {
  auto it = FindSearch(FSearchHistory, name);
  value = it == FSearchHistory.end() ? std::string() : it->Query;
}

void TReaderLists::SetSearchHistory(const std::string& name, const std::string& value) {
  auto it = FindSearch(FSearchHistory, name);
  if (value.empty()) {
    if (it != FSearchHistory.end()) FSearchHistory.erase(it);
  } else if (it != FSearchHistory.end()) {
    *it = {name, value};  // the name takes the new spelling
  } else {
    FSearchHistory.push_back({name, value});
  }
}

void TReaderLists::DeleteSearchHistory(const std::string& name) {
  if (auto it = FindSearch(FSearchHistory, name); it != FSearchHistory.end()) FSearchHistory.erase(it);
}

// The prefix is compared with regard to case and cut off the names returned.
void TReaderLists::ListSearchHistory(const std::string& prefix, std::string& names) const {
  names.clear();
  // A name equal to the prefix is empty once cut, so names.empty() could not tell whether a
  // separator is due: with prefix "a." the names "a." and "a.b" give an empty name, CR, "b".
  bool first = true;
  for (const TSavedSearch& search : FSearchHistory) {
    std::string name = search.Name;
    if (!prefix.empty()) {
      if (!StartsWith(name, prefix)) continue;
      name.erase(0, prefix.size());
    }
    if (!first) names += '\r';
    names += name;
    first = false;
  }
}

// ---------------------------------------------------------------------------------------
// Form values

void TReaderLists::SetFormValue(const std::string& doc, const std::string& values,
                                const std::vector<std::string>& passwordFields) {
  const std::string key = Trim(doc);
  std::string kept = values;
  // Values of password fields are dropped before the line is built, so they reach neither memory
  // nor the store. Without such fields the values are kept exactly as passed.
  if (!passwordFields.empty()) {
    TStringList pairs;
    pairs.SetCommaText(values);
    // Counting down keeps the indexes still to be visited valid while pairs are deleted.
    for (int i = pairs.Count() - 1; i >= 0; --i)
      for (const std::string& secret : passwordFields)
        if (AnsiSameText(pairs.Names(i), secret)) {
          pairs.Delete(i);
          // The pair at i is gone; another comparison would test its successor or run past the
          // end.
          break;
        }
    kept = pairs.CommaText();
  }
  std::string line = key + "=" + kept;
  if (int i = IndexOfNameIn(&FFormValues, key); i >= 0)
    FFormValues.SetString(i, std::move(line));
  else
    FFormValues.Add(std::move(line));
}

void TReaderLists::GetFormValue(const std::string& doc, std::string& values) const {
  values.clear();
  // The exact document is tried first, then the first line beginning with the page without its
  // anchor, so values kept for "a.htm#p1" also serve "a.htm#p2".
  const std::string key = Trim(doc);
  int found = FFormValues.IndexOfName(key);
  if (found < 0) {
    const std::string page = CutAnchor(key);
    if (page.empty()) return;
    for (int i = 0; i < FFormValues.Count(); ++i)
      if (StartsWith(FFormValues[i], page)) {
        found = i;
        break;
      }
  }
  if (found < 0) return;
  const std::string& line = FFormValues[found];
  const auto equals = line.find('=');
  if (equals != std::string::npos) values = line.substr(equals + 1);
}

// ---------------------------------------------------------------------------------------
// Loading and saving

std::string TReaderLists::DynDocIndexFile() const {
  // An empty result means that there is no folder for the file; loading and saving then skip the
  // index.
  std::string folder = ListsDataDir();
  if (folder.empty()) return {};
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + DynDocIndexFileName;
}

// A copy of the lists in the form that is compared, merged and written. The document index is not
// part of it, so a change to the index alone does not make the lists count as unsaved.
TStoredLists TReaderLists::StoredLists() const {
  TStoredLists lists;
  lists.Bookmarks.assign(FBookmarks.begin(), FBookmarks.end());
  lists.Printmarks.assign(FPrintmarks.begin(), FPrintmarks.end());
  lists.Notes = FNotes;
  for (int i = 0; i < FBaskets.Count(); ++i) {
    const auto* basket = FBaskets.OwnedAs<TStringList>(i);
    if (!basket || !StorableBasketName(FBaskets[i])) continue;
    lists.Baskets.push_back({FBaskets[i], std::vector<std::string>(basket->begin(), basket->end())});
  }
  lists.Searches = FSearchHistory;
  lists.Forms.assign(FFormValues.begin(), FFormValues.end());
  return lists;
}

// Notes and searches are replaced, but bookmarks, print marks, baskets and form values are added
// to what is there. Callers must clear those four first, or the entries double.
void TReaderLists::TakeStoredLists(const TStoredLists& lists) {
  for (const std::string& url : lists.Bookmarks) FBookmarks.Add(url);
  for (const std::string& url : lists.Printmarks) FPrintmarks.Add(url);
  FNotes = lists.Notes;
  for (const TStoredBasket& stored : lists.Baskets) {
    auto basket = std::make_shared<TStringList>();
    for (const std::string& url : stored.Urls) basket->Add(url);
    FBaskets.AddOwned(stored.Name, std::move(basket));
  }
  FSearchHistory = lists.Searches;
  for (const std::string& line : lists.Forms) FFormValues.Add(line);
}

const TQLLanguage* TReaderLists::Language() const { return GlobalTools ? GlobalTools->FLanguage.get() : nullptr; }

// The reason, if there is one, goes on a line of its own below the message. Without a handler
// nothing is shown.
void TReaderLists::ShowStoreMessage(const char* key, const std::string& defaultText, const std::string& reason) {
  std::string message = GetText(Language(), key, defaultText);
  if (!reason.empty()) message += "\r\n" + reason;
  if (OnShowMessage) OnShowMessage(message);
}

void TReaderLists::LoadUserData() {
  FBookmarks.Clear();
  FPrintmarks.Clear();
  FNotes.clear();
  FBaskets.Clear();
  FSearchHistory.clear();
  FFormValues.Clear();
  FDynDocIndex.Clear();
  const std::string path = ListsRegistryPath();

  {
    // Saving the key made on the first start tells whether anything can be stored.
    TRegistry reg(RootKey::CurrentUser);
    // Both steps count: the key must open, being created if need be, and closing it must succeed
    // as well.
    if (!reg.OpenKey(path + "\\" + BookmarksKey, true) || !reg.CloseKey()) {
      // Another reader stopped in its save: the store is fine, only busy.
      if (reg.LastSaveFoundLocked()) {
        if (OnShowMessage && StoreFailureNotice->TakeTurnToTell()) OnShowMessage(HiveLockedMessage(Language()));
        LogDebug("Settings file locked: " + plat::FromNativePath(reg.LastError()));
        LogError(GetText(Language(), "UserDataLockedLog",
                         "Die Datei der gespeicherten Informationen ist von einem anderen laufenden Programm "
                         "gesperrt.") +
                 " " + FileFailureText(Language(), reg.LastFailure()));
      } else {
        ShowStoreMessage("CannotWriteRegistry",
                         "ACHTUNG: Es k\xF6nnen keine Informationen (Notizen,Lesezeichen,etc.) gespeichert werden!",
                         {});
        StoreFailureNotice->MarkTold();
        LogRegistryError("BookMarks", KeyText(path, BookmarksKey));
      }
    }
  }
  TRegistry user(RootKey::CurrentUser);
  // The store skipped what it could not read; the reader learns that his lists may miss
  // entries and where the damaged file is kept.
  TellHiveDamage(user, Language(), OnShowMessage);
  // Base and lists are read from the same copy, so a save by another reader in between cannot make
  // them differ.
  const plat::SettingsHive stored = user.HiveCopy();
  const plat::SettingsHive installed = TRegistry(RootKey::LocalMachine).HiveCopy();
  // The installation's hive is left out here, so the base holds only what the user's own hive
  // contains.
  FStoredBase = ReadStoredLists(stored, nullptr, path);
  FStoredBaseKnown = true;
  // The installation's notes, read while the user has none, count as the reader's own
  // changes: the first save stores them in the user hive.
  TakeStoredLists(ReadStoredLists(stored, &installed, path));

  if (const std::string file = DynDocIndexFile(); !file.empty() && plat::FileExists(plat::NativePath(file)))
    FDynDocIndex.LoadFromFile(file);
}

// Before the first load there is no base to compare with, and the lists do not count as unsaved.
bool TReaderLists::ListsUnsaved() const { return FStoredBaseKnown && StoredLists() != FStoredBase; }

void TReaderLists::WriteListsInto(plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
  const std::string path = ListsRegistryPath();
  // ListsStored needs exactly the lists that were written, so they are kept apart from the
  // members. FStoredBase is not touched yet: if the write fails, the changes still count as
  // unsaved.
  FListsWritten = StoredLists();
  // The merge reads the recorded deletions and updates them in place; the result is written
  // together with the lists.
  TListDeletions deletions = ReadListDeletions(asStored, path);
  // Never loaded: the lists replace what is stored.
  const TStoredLists merged =
      FStoredBaseKnown ? MergeStoredLists(FStoredBase, FListsWritten, ReadStoredLists(asStored, nullptr, path),
                                          deletions, &deletions, DeletedIdsToKeep(), &FDeletedHere)
                       : FListsWritten;
  WriteStoredLists(hive, path, merged, &deletions);
}

// To be called only after WriteListsInto and a successful write, because it uses up FListsWritten.
void TReaderLists::ListsStored() {
  // The deletions made here show only in the comparison with the old base, so this comes before
  // the base is replaced.
  if (FStoredBaseKnown) FDeletedHere.Note(FStoredBase, FListsWritten);
  // The base becomes the lists of this reader, not the merged result. Entries merged in from
  // another reader are not in these lists, so with them in the base they would look deleted here
  // at the next save.
  FStoredBase = std::move(FListsWritten);
  FStoredBaseKnown = true;
  StoreFailureNotice->Saved();
}

// Lets a save by any one part of the shared set write these lists along with its own data. parts
// must not be null; an earlier membership is ended first.
void TReaderLists::JoinUserHiveParts(std::shared_ptr<TUserHiveParts> parts) {
  if (FUserHiveParts) FUserHiveParts->Remove(FListsPart);
  FUserHiveParts = std::move(parts);
  FListsPart = FUserHiveParts->Add({[this] { return ListsUnsaved(); },
                                    [this](plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
                                      WriteListsInto(hive, asStored);
                                    },
                                    [this] { ListsStored(); },
                                    [this](plat::SettingsHive& into, const std::string& base, const std::string& mine) {
                                      // Base and current lists go under two separate prefixes, so
                                      // that AdoptLists can restore both and unsaved changes
                                      // remain recognisable as such.
                                      WriteStoredLists(into, base + ListsRegistryPath(), FStoredBase);
                                      WriteStoredLists(into, mine + ListsRegistryPath(), StoredLists());
                                    },
                                    [this](const plat::SettingsHive& from, const std::string& base,
                                           const std::string& mine) { return AdoptLists(from, base, mine); },
                                    [this] { return FStoredBaseKnown; }});
}

bool TReaderLists::AdoptLists(const plat::SettingsHive& from, const std::string& base, const std::string& mine) {
  const std::string path = ListsRegistryPath();
  // Checked before anything is changed: if the key is missing, the present lists and base stay as
  // they are.
  if (!from.KeyExists(mine + path + "\\" + BookmarksKey)) return false;
  FStoredBase = ReadStoredLists(from, nullptr, base + path);
  FStoredBaseKnown = true;
  // Notes and searches need no clearing, as TakeStoredLists assigns them.
  FBookmarks.Clear();
  FPrintmarks.Clear();
  FBaskets.Clear();
  FFormValues.Clear();
  TakeStoredLists(ReadStoredLists(from, nullptr, mine + path));
  return true;
}

// True only if both the hive and the document index were dealt with. After a false result
// FLastSaveTooLarge tells whether the lists were refused for their size.
bool TReaderLists::SaveUserData() {
  bool tooLarge = false;
  std::vector<int> along;
  TRegistry reg(RootKey::CurrentUser);
  // Read, merge and write under the store's lock, so no other reader's save comes between.
  bool saved = reg.UpdateHive([&](plat::SettingsHive& hive, const plat::SettingsHive& asStored) {
    WriteListsInto(hive, asStored);
    // The other parts go into the same write; along remembers which, so that they are told only
    // once it has succeeded.
    if (FUserHiveParts) along = FUserHiveParts->WriteOthers(FListsPart, hive, asStored);
    // The size is checked after all parts are in, and returning false gives up the write for all
    // of them.
    tooLarge = !hive.Fits();
    return !tooLarge;
  });
  FLastSaveTooLarge = tooLarge;
  TellHiveDamage(reg, Language(), OnShowMessage);
  if (saved) {
    ListsStored();
    if (FUserHiveParts) FUserHiveParts->Stored(along);
  } else if (tooLarge) {
    // Refused as entered: the lists go back to what was last stored, so what is shown
    // is what the next start finds.
    LogError(GetText(Language(), "UserDataTooLargeLog",
                     "Die Notizen, Lesezeichen und anderen Informationen wurden nicht gespeichert: Die Datei "
                     "der gespeicherten Informationen w\xFCrde gr\xF6\xDF" "er, als erlaubt ist."));
    // Everything changed since the last successful save is undone, not just the latest change.
    // Without a known base there is nothing to go back to, and the lists stay as they are.
    if (FStoredBaseKnown) {
      FBookmarks.Clear();
      FPrintmarks.Clear();
      FBaskets.Clear();
      FFormValues.Clear();
      TakeStoredLists(FStoredBase);
    }
    ShowStoreMessage("UserDataTooLarge",
                     "Die \xC4nderung wurde nicht \xFC" "bernommen: Die gespeicherten Informationen (Notizen, "
                     "Lesezeichen, etc.) w\xFC" "rden damit gr\xF6\xDF" "er als erlaubt (" +
                         std::to_string(plat::SettingsHive::kMaxFileSize >> 20) + " MB).",
                     {});
  } else {
    // Here the lists are kept. The base has not moved, so they still count as unsaved and a later
    // save tries again.
    const std::string reason = FileFailureText(Language(), reg.LastFailure());
    LogDebug("Lists not saved: " + plat::FromNativePath(reg.LastError()));
    LogError(GetText(Language(), "UserDataNotSavedLog",
                     "Die Notizen, Lesezeichen und anderen Informationen konnten nicht gespeichert werden.") +
             (reason.empty() ? std::string() : " " + reason));
    // The failure is logged each time, while the message depends on the notice granting a turn.
    if (StoreFailureNotice->TakeTurnToTell()) {
      if (reg.LastSaveFoundLocked()) {
        if (OnShowMessage) OnShowMessage(HiveLockedMessage(Language()) + "\r\n" + reason);
      } else {
        ShowStoreMessage("CannotSaveUserData",
                         "ACHTUNG: Die Notizen, Lesezeichen und anderen Informationen konnten nicht gespeichert "
                         "werden. Sie bleiben erhalten, solange das Programm l\xE4uft, und werden bei jeder weiteren "
                         "\xC4nderung und beim Beenden erneut gespeichert; bitte schaffen Sie Platz auf dem "
                         "Datentr\xE4ger oder pr\xFC" "fen Sie die Schreibrechte des Ordners.",
                         reason);
      }
    }
  }

  // The index has its own file and is handled even if the hive could not be written.
  if (const std::string file = DynDocIndexFile(); !file.empty()) {
    const std::string native = plat::NativePath(file);
    // An empty index removes the file; left in place, it would bring the old entries back at the
    // next load.
    if (!FDynDocIndex.Empty()) {
      if (!FDynDocIndex.SaveToFile(file)) {
        LogError(GetText(Language(), "FileNotWritten", "Die Datei \"%s\" konnte nicht geschrieben werden.", {file}));
        // The lists may already be stored at this point; the result still reports the failure of
        // the index.
        saved = false;
      }
    } else if (plat::FileExists(native) && std::remove(native.c_str()) != 0) {
      LogError(GetText(Language(), "FileNotDeleted", "Die Datei \"%s\" konnte nicht gel\xF6scht werden.", {file}));
      saved = false;
    }
  }
  return saved;
}
