#include "library/lists/readerlists.h"

#include <cstdio>
#include <memory>

#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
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

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string CutAnchor(const std::string& url) { return url.substr(0, url.find('#')); }

int IndexOfExact(const TStringList& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (list[i] == text) return i;
  return -1;
}

int IndexOfSameText(const TStringList& list, const std::string& text) {
  for (int i = 0; i < list.Count(); ++i)
    if (AnsiSameText(list[i], text)) return i;
  return -1;
}

// Values are named by their 1-based position: "0001", "0002", ...
std::string ValueName(size_t index) {
  char name[16];
  std::snprintf(name, sizeof name, "%.04d", static_cast<int>(index + 1));
  return name;
}

std::string KeyText(const std::string& registryPath, const std::string& sub) {
  std::string path = registryPath;
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  return "HKEY_CURRENT_USER\\" + path + "\\" + sub;
}

std::vector<std::string> TrimmedValues(const TRegistry& reg) {
  std::vector<std::string> values;
  for (const std::string& name : reg.GetValueNames()) values.push_back(Trim(reg.ReadString(name)));
  return values;
}

bool AddMark(TStringList& list, const std::string& url) {
  const std::string entry = Trim(url);
  if (IndexOfExact(list, entry) >= 0) return false;
  list.Add(entry);
  return true;
}

void FindMark(const TStringList& list, const std::string& url, std::string& found) {
  found.clear();
  const std::string entry = Trim(url);
  if (int i = IndexOfExact(list, entry); i >= 0) {
    found = list[i];
    return;
  }
  // An empty prefix would take any entry for the page asked about.
  const std::string page = CutAnchor(entry);
  if (page.empty()) return;
  for (const std::string& line : list)
    if (StartsWith(line, page)) {
      found = line;
      return;
    }
}

bool DeleteMark(TStringList& list, const std::string& url) {
  int i = IndexOfExact(list, Trim(url));
  if (i < 0) return false;
  list.Delete(i);
  return true;
}

// A basket name becomes one key name of the settings store.
bool StorableBasketName(const std::string& name) { return !name.empty() && name.find('\\') == std::string::npos; }

}  // namespace

TReaderLists::TReaderLists() = default;
TReaderLists::~TReaderLists() = default;

std::string TReaderLists::ListsRegistryPath() const {
  if (GlobalTools) {
    if (!GlobalTools->FRegistryPath.empty()) return GlobalTools->FRegistryPath;
    return "\\SOFTWARE\\" + GlobalTools->FGroup + "\\" + GlobalTools->FProjectName;
  }
  return "\\SOFTWARE\\Quillarium7Q7\\Quillarium7Q7";
}

// ---------------------------------------------------------------------------------------
// Bookmarks and print marks

bool TReaderLists::AddBookmark(const std::string& url) { return AddMark(FBookmarks, url); }
void TReaderLists::FindBookmark(const std::string& url, std::string& found) const { FindMark(FBookmarks, url, found); }
bool TReaderLists::DeleteBookmark(const std::string& url) { return DeleteMark(FBookmarks, url); }
bool TReaderLists::AddPrintmark(const std::string& url) { return AddMark(FPrintmarks, url); }
void TReaderLists::FindPrintmark(const std::string& url, std::string& found) const {
  FindMark(FPrintmarks, url, found);
}
bool TReaderLists::DeletePrintmark(const std::string& url) { return DeleteMark(FPrintmarks, url); }

// ---------------------------------------------------------------------------------------
// Notes

std::string TReaderLists::NoteLine(const TNote& note) {
  std::string line = note.Key + "=" + note.Text;
  if (!note.Mark.empty()) line += NoteMarkChar + note.Mark;
  return line;
}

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
    const std::string page = CutAnchor(key);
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

void TReaderLists::SetNote(const std::string& url, const std::string& text, const std::string& markId) {
  TNote entry{Trim(url), text, markId};
  for (TNote& note : FNotes) {
    if (AnsiSameText(note.Key, entry.Key) && (markId.empty() || note.Mark == markId)) {
      note = std::move(entry);
      return;
    }
  }
  FNotes.push_back(std::move(entry));
}

bool TReaderLists::DeleteNote(const std::string& url, const std::string& markId) {
  const std::string key = Trim(url);
  for (auto it = FNotes.begin(); it != FNotes.end(); ++it) {
    if (markId.empty() ? it->Key == key : AnsiSameText(it->Key, key) && it->Mark == markId) {
      FNotes.erase(it);
      return true;
    }
  }
  return false;
}

void TReaderLists::GetNotePositions(const std::string& url, std::string& ids) const {
  TStringList marks;
  marks.SetSorted(true);  // without regard to case, each once
  for (const TNote& note : FNotes)
    if (!note.Mark.empty() && (url.empty() || AnsiSameText(note.Key, url))) marks.Add(note.Mark);
  ids.clear();
  for (const std::string& mark : marks) {
    if (!ids.empty()) ids += '\r';
    ids += mark;
  }
}

std::vector<TNote> TReaderLists::DocumentNotes(const std::string& url) const {
  std::vector<TNote> result;
  std::string page = CutAnchor(Trim(url));
  if (page.empty()) return result;
  // Notes stored under full keys are still found from a bare file name.
  if (!FNotes.empty() && NoteLine(FNotes.front()).find("mainbook/") != std::string::npos &&
      page.find('/') == std::string::npos)
    page = "mainbook/mainbook/" + page;
  for (const TNote& note : FNotes)
    if (StartsWith(note.Key, page)) result.push_back(note);
  return result;
}

std::unique_ptr<TStringList> TReaderLists::GetDocumentNotes(const std::string& url) const {
  std::vector<TNote> notes = DocumentNotes(url);
  if (notes.empty()) return nullptr;
  auto lines = std::make_unique<TStringList>();
  for (const TNote& note : notes) lines->Add(note.Key + "=" + note.Text);
  return lines;
}

std::unique_ptr<TStringList> TReaderLists::SearchNotes(const std::string& term) const {
  std::string word = term;
  bool leading = false, trailing = false;
  for (char wildcard : ListsWildcards()) {
    if (!word.empty() && word.front() == wildcard) leading = true;
    if (!word.empty() && word.back() == wildcard) trailing = true;
    std::string cleaned;
    for (char c : AnsiLowerCase(Trim(word)))
      if (c != wildcard) cleaned += c;
    word = std::move(cleaned);
  }
  word = Trim(word);
  if (word.empty()) return nullptr;
  // The blanks stand for the word's end (after "*test") and its beginning (before "test*").
  if (leading) word += ' ';
  if (trailing) word.insert(0, 1, ' ');
  const std::string withoutLeading = word.substr(word.find_first_not_of(' '));
  const std::string withoutTrailing = word.substr(0, word.find_last_not_of(' ') + 1);

  std::unique_ptr<TStringList> keys;
  for (const TNote& note : FNotes) {
    std::string text = AnsiLowerCase(note.Text);
    if (!text.empty() && text.front() == '"') text.erase(0, 1);
    if (!text.empty() && text.back() == '"') text.pop_back();
    bool match = text.find(word) != std::string::npos || StartsWith(text, withoutLeading);
    if (!match) {
      // The word at the very end but for one character, as a closing full stop.
      auto at = text.find(withoutTrailing);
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
  int i = IndexOfSameText(FBaskets, name);
  return i < 0 ? nullptr : FBaskets.OwnedAs<TStringList>(i);
}

bool TReaderLists::AddToBasket(const std::string& name, const std::string& url) {
  TStringList* basket = GetBasket(name);
  if (!basket) {
    if (!StorableBasketName(name)) {
      LogWarning("Basket name cannot be stored: \"" + name + "\"");
      return false;
    }
    auto list = std::make_shared<TStringList>();
    basket = list.get();
    FBaskets.AddOwned(name, std::move(list));
  }
  return AddMark(*basket, url);
}

bool TReaderLists::RemoveFromBasket(const std::string& name, const std::string& url) {
  TStringList* basket = GetBasket(name);
  return basket && DeleteMark(*basket, url);
}

bool TReaderLists::IsInBasket(const std::string& name, const std::string& url) const {
  const TStringList* basket = GetBasket(name);
  return basket && IndexOfExact(*basket, Trim(url)) >= 0;
}

void TReaderLists::FindBasketOf(const std::string& url, std::string& name) const {
  name.clear();
  const std::string entry = Trim(url);
  for (int i = 0; i < FBaskets.Count(); ++i) {
    const auto* basket = FBaskets.OwnedAs<TStringList>(i);
    if (basket && IndexOfExact(*basket, entry) >= 0) {
      name = FBaskets[i];
      return;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Saved searches

void TReaderLists::GetSearchHistory(const std::string& name, std::string& value) const {
  value = FSearchHistory.Values(name);
}

void TReaderLists::SetSearchHistory(const std::string& name, const std::string& value) {
  FSearchHistory.SetValue(name, value);
}

void TReaderLists::DeleteSearchHistory(const std::string& name) {
  if (int i = FSearchHistory.IndexOfName(name); i >= 0) FSearchHistory.Delete(i);
}

void TReaderLists::ListSearchHistory(const std::string& prefix, std::string& names) const {
  names.clear();
  bool first = true;
  for (int i = 0; i < FSearchHistory.Count(); ++i) {
    std::string name = FSearchHistory.Names(i);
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
  if (!passwordFields.empty()) {
    TStringList pairs;
    pairs.SetCommaText(values);
    for (int i = pairs.Count() - 1; i >= 0; --i)
      for (const std::string& secret : passwordFields)
        if (AnsiSameText(pairs.Names(i), secret)) {
          pairs.Delete(i);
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
  std::string folder = ListsDataDir();
  if (folder.empty()) return {};
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + DynDocIndexFileName;
}

void TReaderLists::LoadNotes(const std::string& path) {
  const std::string notesPath = path + "\\" + NotesKey;
  TRegistry user(RootKey::CurrentUser);
  if (!user.KeyExists(notesPath)) {
    // An installation's notes, until the reader has notes of his own.
    TRegistry machine(RootKey::LocalMachine);
    if (machine.OpenKeyReadOnly(notesPath))
      for (const std::string& line : TrimmedValues(machine)) FNotes.push_back(ParseNoteLine(line));
  }
  TRegistry marks(RootKey::CurrentUser);
  const bool marksApart = marks.OpenKeyReadOnly(path + "\\" + NoteMarksKey);
  if (!user.OpenKey(notesPath, true)) {
    LogRegistryError("Notes", KeyText(path, NotesKey));
    return;
  }
  for (const std::string& name : user.GetValueNames()) {
    const std::string value = user.ReadString(name);
    if (!marksApart) {
      FNotes.push_back(ParseNoteLine(Trim(value)));
      continue;
    }
    TNote note;
    const auto equals = value.find('=');
    note.Key = value.substr(0, equals);
    if (equals != std::string::npos) note.Text = value.substr(equals + 1);
    note.Mark = marks.ReadString(name);
    FNotes.push_back(std::move(note));
  }
}

void TReaderLists::LoadUserData() {
  FBookmarks.Clear();
  FPrintmarks.Clear();
  FNotes.clear();
  FBaskets.Clear();
  FSearchHistory.Clear();
  FFormValues.Clear();
  FDynDocIndex.Clear();
  const std::string path = ListsRegistryPath();

  {
    TRegistry reg(RootKey::CurrentUser);
    bool stored = reg.OpenKey(path + "\\" + BookmarksKey, true);
    if (stored) {
      for (std::string& value : TrimmedValues(reg)) FBookmarks.Add(std::move(value));
      // Saving the key made on the first start tells whether anything can be stored.
      stored = reg.CloseKey();
    }
    if (!stored) {
      const std::string message =
          GetText(GlobalTools ? GlobalTools->FLanguage.get() : nullptr, "CannotWriteRegistry",
                  "ACHTUNG: Es k\xF6nnen keine Informationen (Notizen,Lesezeichen,etc.) gespeichert werden!");
      if (OnShowMessage) OnShowMessage(message);
      LogRegistryError("BookMarks", KeyText(path, BookmarksKey));
    }
  }
  {
    // The store skipped what it could not read; the reader learns that his lists may miss
    // entries and where the damaged file is kept.
    TRegistry reg(RootKey::CurrentUser);
    if (const std::string damage = reg.TakeHiveDamage(); !damage.empty()) {
      const std::string message =
          GetText(GlobalTools ? GlobalTools->FLanguage.get() : nullptr, "DamagedUserData",
                  "ACHTUNG: Die Datei der gespeicherten Informationen (Suchabfragen, Notizen, Lesezeichen, etc.) ist "
                  "besch\xE4" "digt. Alle lesbaren Eintr\xE4" "ge wurden \xFC" "bernommen, die besch\xE4" "digte Datei wird "
                  "mit der Endung \".damaged\" aufbewahrt.") +
          "\r\n" + damage;
      if (OnShowMessage) OnShowMessage(message);
      LogError("The reader's lists were read from a damaged file: " + damage);
    }
  }
  {
    TRegistry reg(RootKey::CurrentUser);
    if (reg.OpenKey(path + "\\" + PrintmarksKey, false))
      for (std::string& value : TrimmedValues(reg)) FPrintmarks.Add(std::move(value));
    else
      LogRegistryError("PrintMarks", KeyText(path, PrintmarksKey));
  }
  LoadNotes(path);
  {
    TRegistry reg(RootKey::CurrentUser);
    const std::string basketsPath = path + "\\" + BasketsKey;
    if (reg.OpenKey(basketsPath, true)) {
      for (const std::string& name : reg.GetKeyNames()) {
        TRegistry basketKey(RootKey::CurrentUser);
        if (!basketKey.OpenKeyReadOnly(basketsPath + "\\" + name)) continue;
        auto basket = std::make_shared<TStringList>();
        for (std::string& value : TrimmedValues(basketKey))
          if (!value.empty()) basket->Add(std::move(value));
        FBaskets.AddOwned(name, std::move(basket));
      }
    }
  }
  struct {
    TStringList* list;
    const char* key;
    const char* group;
  } const plain[] = {{&FSearchHistory, SearchKey, "Search"}, {&FFormValues, FormsKey, "Forms"}};
  for (const auto& [list, key, group] : plain) {
    TRegistry reg(RootKey::CurrentUser);
    if (reg.OpenKey(path + "\\" + key, true))
      for (std::string& value : TrimmedValues(reg)) list->Add(std::move(value));
    else
      LogRegistryError(group, KeyText(path, key));
  }

  if (const std::string file = DynDocIndexFile(); !file.empty() && plat::FileExists(plat::NativePath(file)))
    FDynDocIndex.LoadFromFile(file);
}

bool TReaderLists::SaveUserData() {
  const std::string path = ListsRegistryPath();
  // One registry object per key, none closed before every list is written: the store saves
  // all pending changes of the hive at the first close, so the new lists replace the old
  // ones in one atomic step and nothing is deleted before its replacement is written.
  std::vector<std::unique_ptr<TRegistry>> open;
  auto openKey = [&](const std::string& sub) -> TRegistry* {
    auto reg = std::make_unique<TRegistry>(RootKey::CurrentUser);
    if (!reg->OpenKey(path + "\\" + sub, true)) return nullptr;
    open.push_back(std::move(reg));
    return open.back().get();
  };
  // What was there before is replaced, whatever it held.
  auto empty = [&](TRegistry& reg, const std::string& sub) {
    for (const std::string& child : reg.GetKeyNames()) reg.DeleteKey(path + "\\" + sub + "\\" + child);
    for (const std::string& name : reg.GetValueNames()) reg.DeleteValue(name);
  };
  auto writeList = [&](const std::string& sub, const char* group, const TStringList& list) {
    TRegistry* reg = openKey(sub);
    if (!reg) {
      LogRegistryError(group, KeyText(path, sub));
      return;
    }
    empty(*reg, sub);
    for (int i = 0; i < list.Count(); ++i) reg->WriteString(ValueName(static_cast<size_t>(i)), list[i]);
  };

  writeList(BookmarksKey, "SaveBookmarks", FBookmarks);
  writeList(PrintmarksKey, "SavePrintmarks", FPrintmarks);
  TRegistry* notes = openKey(NotesKey);
  TRegistry* marks = notes ? openKey(NoteMarksKey) : nullptr;
  if (notes && marks) {
    // Texts and marks go together or not at all.
    empty(*notes, NotesKey);
    empty(*marks, NoteMarksKey);
    for (size_t i = 0; i < FNotes.size(); ++i) {
      notes->WriteString(ValueName(i), FNotes[i].Key + "=" + FNotes[i].Text);
      if (!FNotes[i].Mark.empty()) marks->WriteString(ValueName(i), FNotes[i].Mark);
    }
  } else {
    LogRegistryError("SaveNotes", KeyText(path, NotesKey));
  }
  if (TRegistry* baskets = openKey(BasketsKey)) {
    empty(*baskets, BasketsKey);
    for (int i = 0; i < FBaskets.Count(); ++i) {
      const auto* basket = FBaskets.OwnedAs<TStringList>(i);
      if (!basket || !StorableBasketName(FBaskets[i])) continue;
      if (TRegistry* reg = openKey(std::string(BasketsKey) + "\\" + FBaskets[i]))
        for (int j = 0; j < basket->Count(); ++j) reg->WriteString(ValueName(static_cast<size_t>(j)), (*basket)[j]);
    }
  }
  writeList(SearchKey, "SaveSearch", FSearchHistory);
  writeList(FormsKey, "SaveForms", FFormValues);

  bool saved = true;
  std::string error;
  for (auto& reg : open)
    if (!reg->CloseKey() && saved) {
      saved = false;
      error = reg->LastError();
    }
  if (!saved) LogError("The reader's lists could not be saved: " + error);

  if (const std::string file = DynDocIndexFile(); !file.empty()) {
    const std::string native = plat::NativePath(file);
    if (!FDynDocIndex.Empty()) {
      if (!FDynDocIndex.SaveToFile(file)) {
        LogError("Cannot write " + file);
        saved = false;
      }
    } else if (plat::FileExists(native) && std::remove(native.c_str()) != 0) {
      LogError("Cannot delete " + file);
      saved = false;
    }
  }
  return saved;
}
