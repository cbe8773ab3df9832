/*
 * Turns the reader's lists into settings hive keys and back, and merges three states of them: what
 * this process last knew as stored, what it holds now and what the store holds now. Reading and
 * writing share one scheme of numbered values, with side keys joined to their entries by the same
 * value name, so a change to one side needs its match in the other. The merge works on plain
 * structures and touches no hive; it tells entries apart by ids built here and leaves the per-list
 * work to MergeById. Deletions are read, merged and written beside the lists, because an entry
 * merely missing from the store does not count as deleted.
 */
#include "library/lists/storedlists.h"

#include <cstdio>

#include "core/listmerge.h"
#include "library/lists/readerlists.h"
#include "platform/text.h"

using plat::SettingsHive;
using plat::SettingsValue;

namespace {

// Values are named by their 1-based position: "0001", "0002", ...
std::string ValueName(size_t index) {
  // The precision pads to at least four digits and cuts nothing: index 0 gives "0001", index 9999
  // gives "10000". Sixteen bytes hold the longest int with its sign and the closing NUL.
  char name[16];
  std::snprintf(name, sizeof name, "%.04d", static_cast<int>(index + 1));
  return name;
}

std::string Sub(const std::string& path, const std::string& name) { return path + "\\" + name; }

// A missing value and one that is not a string both read as empty, so callers need no check of
// their own.
std::string Text(const SettingsHive& hive, const std::string& key, const std::string& name) {
  const SettingsValue* value = hive.FindValue(key, name);
  return value && value->kind == SettingsValue::Kind::String ? value->bytes : std::string();
}

// Keeps the order of ValueNames, and keeps empty entries too; a caller that wants none must drop
// them itself, as the basket reading does.
std::vector<std::string> TrimmedValues(const SettingsHive& hive, const std::string& key) {
  std::vector<std::string> values;
  for (const std::string& name : hive.ValueNames(key)) values.push_back(plat::Trim(Text(hive, key, name)));
  return values;
}

// A "<name>=<text>" value whose name may hold "=": the name is kept whole in a side key
// (by the value's name) only then, so older files, and older readers, still split at the
// first "=".
std::pair<std::string, std::string> SplitNamed(const SettingsHive& hive, const std::string& sideKey,
                                               const std::string& valueName, const std::string& value) {
  // The side name counts only while the value still begins with it and an "=" follows. With the
  // side name "a=b", the value "a=b=text" splits into "a=b" and "text"; if the value has since
  // become "c=text", the stale side name is passed over and the first "=" decides.
  if (const SettingsValue* whole = hive.FindValue(sideKey, valueName)) {
    const std::string& name = whole->bytes;
    if (value.size() > name.size() && value.compare(0, name.size(), name) == 0 && value[name.size()] == '=')
      return {name, value.substr(name.size() + 1)};
  }
  // A value without "=" is all name, with an empty text.
  const auto equals = value.find('=');
  if (equals == std::string::npos) return {value, {}};
  return {value.substr(0, equals), value.substr(equals + 1)};
}

// Both values get the same name from index, which is how SplitNamed finds the whole name again.
// The text may hold "=" freely, since only the name decides where the split falls.
void WriteNamed(SettingsHive& hive, const std::string& key, const std::string& sideKey, size_t index,
                const std::string& name, const std::string& text) {
  hive.SetValue(key, ValueName(index), SettingsValue::String(name + "=" + text));
  if (name.find('=') != std::string::npos) hive.SetValue(sideKey, ValueName(index), SettingsValue::String(name));
}

// Chooses among three sources by which keys exist, not by whether they hold anything: the machine
// hive in line form, the user's line form, or the user's bare texts with side keys.
std::vector<TNote> ReadNotes(const SettingsHive& user, const SettingsHive* machine, const std::string& path) {
  std::vector<TNote> notes;
  const std::string key = Sub(path, TReaderLists::NotesKey);
  if (!user.KeyExists(key)) {
    // An installation's notes, until the reader has notes of his own.
    if (machine)
      for (const std::string& line : TrimmedValues(*machine, key)) notes.push_back(TReaderLists::ParseNoteLine(line));
    return notes;
  }
  const std::string marks = Sub(path, TReaderLists::NoteMarksKey);
  if (!user.KeyExists(marks)) {
    // Kept before the marks were stored apart: the line form.
    for (const std::string& line : TrimmedValues(user, key)) notes.push_back(TReaderLists::ParseNoteLine(line));
    return notes;
  }
  // The text is taken untrimmed here, unlike in the line form, so blanks and line ends around a
  // note survive. A note with no value under the marks key gets an empty mark.
  for (const std::string& name : user.ValueNames(key)) {
    auto [url, text] = SplitNamed(user, Sub(path, TReaderLists::NoteKeysKey), name, Text(user, key, name));
    notes.push_back({std::move(url), std::move(text), Text(user, marks, name)});
  }
  return notes;
}

// A page list's entries are their own ids.
std::string Url(const std::string& url) { return url; }

// The merge for lists of bare URLs, where the entry is its own id: two spellings that differ only
// in case are two entries here.
std::vector<std::string> MergeMarks(const std::vector<std::string>& base, const std::vector<std::string>& mine,
                                    const std::vector<std::string>& theirs, const TDeletedIds& theirDeleted,
                                    TDeletedIds* deletedNow, size_t keepDeleted,
                                    const std::vector<std::string>& deletedHere) {
  return MergeById(base, mine, theirs, Url, MineWins<std::string>, theirDeleted, deletedNow, keepDeleted,
                   deletedHere);
}

// The NUL keeps the two parts from running together: key "ab" with mark "c" and key "a" with mark
// "bc" would otherwise share an id. Only the key is folded; marks that differ in case belong to
// different notes.
std::string NoteId(const TNote& note) { return plat::AnsiLowerCase(note.Key) + '\0' + note.Mark; }
std::string NameId(const std::string& name) { return plat::AnsiLowerCase(name); }

// A line without "=" is its own id, since substr then takes the whole line.
std::string FormDocument(const std::string& line) { return line.substr(0, line.find('=')); }

}  // namespace

// The machine hive serves the notes alone; every other list comes from the user hive, and a key
// that is missing there must simply yield no names.
TStoredLists ReadStoredLists(const SettingsHive& user, const SettingsHive* machine, const std::string& path) {
  TStoredLists lists;
  lists.Bookmarks = TrimmedValues(user, Sub(path, TReaderLists::BookmarksKey));
  lists.Printmarks = TrimmedValues(user, Sub(path, TReaderLists::PrintmarksKey));
  lists.Notes = ReadNotes(user, machine, path);
  const std::string baskets = Sub(path, TReaderLists::BasketsKey);
  for (const std::string& name : user.KeyNames(baskets)) {
    TStoredBasket basket{name, {}};
    for (std::string& url : TrimmedValues(user, Sub(baskets, name)))
      if (!url.empty()) basket.Urls.push_back(std::move(url));
    lists.Baskets.push_back(std::move(basket));
  }
  const std::string search = Sub(path, TReaderLists::SearchKey);
  for (const std::string& name : user.ValueNames(search)) {
    auto [title, query] =
        SplitNamed(user, Sub(path, TReaderLists::SearchNamesKey), name, plat::Trim(Text(user, search, name)));
    lists.Searches.push_back({std::move(title), std::move(query)});
  }
  lists.Forms = TrimmedValues(user, Sub(path, TReaderLists::FormsKey));
  return lists;
}

void WriteStoredLists(SettingsHive& user, const std::string& path, const TStoredLists& lists,
                      const TListDeletions* deletions) {
  if (deletions) WriteListDeletions(user, path, *deletions);
  // The old keys go first because values are only set by position below: three bookmarks written
  // over five would leave "0004" and "0005" behind. The record of deletions has a key of its own
  // and is not touched here.
  for (const char* key : {TReaderLists::BookmarksKey, TReaderLists::PrintmarksKey, TReaderLists::NotesKey,
                          TReaderLists::NoteMarksKey, TReaderLists::NoteKeysKey, TReaderLists::BasketsKey,
                          TReaderLists::SearchKey, TReaderLists::SearchNamesKey, TReaderLists::FormsKey}) {
    user.DeleteKey(Sub(path, key));
  }
  auto writeLines = [&](const char* key, const std::vector<std::string>& lines) {
    user.CreateKey(Sub(path, key));
    for (size_t i = 0; i < lines.size(); ++i) user.SetValue(Sub(path, key), ValueName(i), SettingsValue::String(lines[i]));
  };
  writeLines(TReaderLists::BookmarksKey, lists.Bookmarks);
  writeLines(TReaderLists::PrintmarksKey, lists.Printmarks);

  const std::string notes = Sub(path, TReaderLists::NotesKey);
  const std::string marks = Sub(path, TReaderLists::NoteMarksKey);
  // The side keys go before the notes in the file: cut short inside the notes, it still
  // tells their form and holds their marks and whole keys.
  user.CreateKey(marks);  // tells that the marks are kept apart
  for (const TNote& note : lists.Notes)
    if (note.Key.find('=') != std::string::npos) user.CreateKey(Sub(path, TReaderLists::NoteKeysKey));
  // Created even when there are no notes. ReadNotes falls back to the machine hive only while this
  // key is missing, so a reader who deleted every note does not get the installation's notes back.
  user.CreateKey(notes);
  for (size_t i = 0; i < lists.Notes.size(); ++i) {
    const TNote& note = lists.Notes[i];
    WriteNamed(user, notes, Sub(path, TReaderLists::NoteKeysKey), i, note.Key, note.Text);
    if (!note.Mark.empty()) user.SetValue(marks, ValueName(i), SettingsValue::String(note.Mark));
  }

  const std::string baskets = Sub(path, TReaderLists::BasketsKey);
  user.CreateKey(baskets);
  for (const TStoredBasket& basket : lists.Baskets) {
    const std::string key = Sub(baskets, basket.Name);
    // A basket whose key cannot be created is left out with its pages, and the others are still
    // written.
    if (!user.CreateKey(key)) continue;
    for (size_t i = 0; i < basket.Urls.size(); ++i)
      user.SetValue(key, ValueName(i), SettingsValue::String(basket.Urls[i]));
  }

  const std::string search = Sub(path, TReaderLists::SearchKey);
  // As with the notes, the side key is made before the searches and only when some name holds "=".
  for (const TSavedSearch& saved : lists.Searches)
    if (saved.Name.find('=') != std::string::npos) user.CreateKey(Sub(path, TReaderLists::SearchNamesKey));
  user.CreateKey(search);
  for (size_t i = 0; i < lists.Searches.size(); ++i)
    WriteNamed(user, search, Sub(path, TReaderLists::SearchNamesKey), i, lists.Searches[i].Name,
               lists.Searches[i].Query);
  writeLines(TReaderLists::FormsKey, lists.Forms);
}

// The baskets key does double duty: its own values record deleted baskets, while each subkey
// records the pages taken off the basket of that name. Subkey names are folded so that lookups by
// BasketId find them.
TListDeletions ReadListDeletions(const SettingsHive& user, const std::string& path) {
  const std::string key = Sub(path, DeletedEntriesKey);
  TListDeletions deletions;
  deletions.Bookmarks = ReadDeletedIds(user, Sub(key, TReaderLists::BookmarksKey));
  deletions.Printmarks = ReadDeletedIds(user, Sub(key, TReaderLists::PrintmarksKey));
  deletions.Notes = ReadDeletedIds(user, Sub(key, TReaderLists::NotesKey));
  const std::string baskets = Sub(key, TReaderLists::BasketsKey);
  deletions.Baskets = ReadDeletedIds(user, baskets);
  for (const std::string& name : user.KeyNames(baskets))
    deletions.BasketUrls[NameId(name)] = ReadDeletedIds(user, Sub(baskets, name));
  deletions.Searches = ReadDeletedIds(user, Sub(key, TReaderLists::SearchKey));
  deletions.Forms = ReadDeletedIds(user, Sub(key, TReaderLists::FormsKey));
  return deletions;
}

void WriteListDeletions(SettingsHive& user, const std::string& path, const TListDeletions& deletions) {
  const std::string key = Sub(path, DeletedEntriesKey);
  WriteDeletedIds(user, Sub(key, TReaderLists::BookmarksKey), deletions.Bookmarks);
  WriteDeletedIds(user, Sub(key, TReaderLists::PrintmarksKey), deletions.Printmarks);
  WriteDeletedIds(user, Sub(key, TReaderLists::NotesKey), deletions.Notes);
  const std::string baskets = Sub(key, TReaderLists::BasketsKey);
  // Subkeys of baskets that no longer have recorded deletions would otherwise stay, as the loop
  // below writes only the non-empty ones. A name with a backslash is skipped there, because it
  // would address a deeper key.
  for (const std::string& name : user.KeyNames(baskets)) user.DeleteKey(Sub(baskets, name));
  WriteDeletedIds(user, baskets, deletions.Baskets);
  for (const auto& [name, urls] : deletions.BasketUrls)
    if (!urls.empty() && name.find('\\') == std::string::npos) WriteDeletedIds(user, Sub(baskets, name), urls);
  WriteDeletedIds(user, Sub(key, TReaderLists::SearchKey), deletions.Searches);
  WriteDeletedIds(user, Sub(key, TReaderLists::FormsKey), deletions.Forms);
  // Leaves no empty parent key behind when nothing is recorded.
  if (user.KeyNames(key).empty() && user.ValueNames(key).empty()) user.DeleteKey(key);
}

namespace {

std::string BasketId(const TStoredBasket& basket) { return NameId(basket.Name); }
std::string SearchId(const TSavedSearch& search) { return NameId(search.Name); }

// Null means there is no such basket, which callers treat differently from a basket without pages.
// The pointer reaches into the vector passed in and lasts only as long as that is unchanged.
const std::vector<std::string>* UrlsOf(const std::vector<TStoredBasket>& baskets, const std::string& id) {
  for (const TStoredBasket& basket : baskets)
    if (BasketId(basket) == id) return &basket.Urls;
  return nullptr;
}

}  // namespace

// Call it with the base as it was before the save, before the written lists take its place;
// afterwards the two would be equal and show no deletion.
void TListsDeletedHere::Note(const TStoredLists& base, const TStoredLists& written) {
  NoteDeletedHere(Lists.Bookmarks, base.Bookmarks, written.Bookmarks, Url);
  NoteDeletedHere(Lists.Printmarks, base.Printmarks, written.Printmarks, Url);
  NoteDeletedHere(Lists.Notes, base.Notes, written.Notes, NoteId);
  NoteDeletedHere(Lists.Baskets, base.Baskets, written.Baskets, BasketId);
  // Pages are compared only for baskets that were kept. One that went as a whole is recorded among
  // Lists.Baskets instead, not page by page.
  for (const TStoredBasket& basket : base.Baskets) {
    const std::string id = BasketId(basket);
    if (const std::vector<std::string>* kept = UrlsOf(written.Baskets, id))
      NoteDeletedHere(BasketUrls[id], basket.Urls, *kept, Url);
  }
  // A basket made again holds its pages anew.
  for (const TStoredBasket& basket : written.Baskets)
    if (auto it = BasketUrls.find(BasketId(basket)); it != BasketUrls.end())
      NoteDeletedHere(it->second, {}, basket.Urls, Url);
  // The indexing above makes an entry for every kept basket, even one that lost no page; those are
  // dropped again here.
  std::erase_if(BasketUrls, [](const auto& urls) { return urls.second.empty(); });
  NoteDeletedHere(Lists.Searches, base.Searches, written.Searches, SearchId);
  NoteDeletedHere(Lists.Forms, base.Forms, written.Forms, FormDocument);
}

// The results are gathered in locals and deletedNow is assigned last, so theirDeleted stays
// readable throughout even if a caller passes the same object for both.
TStoredLists MergeStoredLists(const TStoredLists& base, const TStoredLists& mine, const TStoredLists& theirs,
                              const TListDeletions& theirDeleted, TListDeletions* deletedNow, size_t keepDeleted,
                              const TListsDeletedHere* deletedHere) {
  static const TListsDeletedHere kNone;
  const TListsDeletedHere& here = deletedHere ? *deletedHere : kNone;
  TListDeletions now;
  TStoredLists merged;
  merged.Bookmarks = MergeMarks(base.Bookmarks, mine.Bookmarks, theirs.Bookmarks, theirDeleted.Bookmarks,
                                &now.Bookmarks, keepDeleted, here.Lists.Bookmarks);
  merged.Printmarks = MergeMarks(base.Printmarks, mine.Printmarks, theirs.Printmarks, theirDeleted.Printmarks,
                                 &now.Printmarks, keepDeleted, here.Lists.Printmarks);
  // A note is the one of its page (without regard to case) and position mark.
  merged.Notes = MergeById(base.Notes, mine.Notes, theirs.Notes, NoteId, MineWins<TNote>, theirDeleted.Notes,
                           &now.Notes, keepDeleted, here.Lists.Notes);
  // A basket's pages merge as a list of their own; one that mine left as it was is merged
  // too, so that pages a damaged file lost come back into it.
  auto listed = [](const auto& byBasket, const std::string& id) {
    // Looks up with find because the maps are const, and returns an empty list for an unknown
    // basket. It serves both the recorded ids and this process's own deleted URLs, hence the
    // deduced type.
    auto it = byBasket.find(id);
    return it == byBasket.end() ? typename std::decay_t<decltype(byBasket)>::mapped_type{} : it->second;
  };
  // This step settles which baskets exist. The resolver may return theirs with its pages as they
  // are, since the loop below works out the pages anew for each basket that mine holds too.
  merged.Baskets = MergeById(
      base.Baskets, mine.Baskets, theirs.Baskets, BasketId,
      [](const TStoredBasket*, const TStoredBasket&, const TStoredBasket& theirBasket) { return theirBasket; },
      theirDeleted.Baskets, &now.Baskets, keepDeleted, here.Lists.Baskets);
  for (TStoredBasket& basket : merged.Baskets) {
    const std::string id = BasketId(basket);
    const std::vector<std::string>* mineUrls = UrlsOf(mine.Baskets, id);
    // A basket that mine lacks keeps the pages the merge gave it. Its recorded deletions are
    // carried over, because the record is written back whole and would otherwise lose them.
    if (!mineUrls) {
      if (auto kept = listed(theirDeleted.BasketUrls, id); !kept.empty()) now.BasketUrls[id] = kept;
      continue;
    }
    const std::vector<std::string>* baseUrls = UrlsOf(base.Baskets, id);
    // A basket the store lost comes back from mine; its pages then merge against none, so
    // that the pages recorded as taken off it stay off.
    const std::vector<std::string>* theirUrls = UrlsOf(theirs.Baskets, id);
    TDeletedIds urls;
    // With base {a, b}, mine {a, c} and theirs {a, b, d}, page b goes out, c comes in and d stays.
    // A basket new since the base merges against an empty base, so all its pages count as added.
    basket.Urls = MergeMarks(baseUrls ? *baseUrls : std::vector<std::string>{}, *mineUrls,
                             theirUrls ? *theirUrls : std::vector<std::string>{}, listed(theirDeleted.BasketUrls, id),
                             &urls, keepDeleted, listed(here.BasketUrls, id));
    if (!urls.empty()) now.BasketUrls[id] = std::move(urls);
  }
  merged.Searches = MergeById(base.Searches, mine.Searches, theirs.Searches, SearchId, MineWins<TSavedSearch>,
                              theirDeleted.Searches, &now.Searches, keepDeleted, here.Lists.Searches);
  // The id is the document, so a form's values merge as one line and not field by field.
  merged.Forms = MergeById(base.Forms, mine.Forms, theirs.Forms, FormDocument, MineWins<std::string>,
                           theirDeleted.Forms, &now.Forms, keepDeleted, here.Lists.Forms);
  if (deletedNow) *deletedNow = std::move(now);
  return merged;
}
