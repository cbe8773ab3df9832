#pragma once
// The reader's own lists: bookmarks, print marks, notes, baskets, saved searches, the
// values of filled-in forms and the dynamic-document word index. They live in the book
// set (which derives from TReaderLists), are loaded from the settings store at start and
// written back at exit.
//
// Page URLs are book key + "/" + file name with an optional "#" anchor. "Exact" compares
// bytes; "without regard to case" folds Windows-1252 letters. Texts are Windows-1252.
//
// A note may be tied to a position mark inside its page. The mark is kept apart from the
// note's text, here and in the settings store, so any text (byte 0xFE included) reads back
// as written. The line form key "=" text [0xFE mark] is used only to import and export.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/storefailurenotice.h"
#include "core/savedtogether.h"
#include "library/lists/storedlists.h"
#include "platform/stringlist.h"

class TQLLanguage;

// The separator of the line form.
inline constexpr char NoteMarkChar = '\xFE';

class TReaderLists {
 public:
  TReaderLists();
  virtual ~TReaderLists();
  TReaderLists(const TReaderLists&) = delete;
  TReaderLists& operator=(const TReaderLists&) = delete;

  // The one key a page's marks are kept and compared under, however the page was reached
  // (the book's short folder name, its full key, a bare file name): here the trimmed url;
  // the book set writes the book part as the book's key.
  virtual std::string PageKey(const std::string& url) const;

  // Bookmarks, print marks and baskets keep their entries under PageKey and compare by it,
  // so entries stored in another form are still found and deleted. Find: the entry equal
  // to the url, else the first entry that begins with the url cut before its "#"; empty
  // when none.
  bool AddBookmark(const std::string& url);
  void FindBookmark(const std::string& url, std::string& found) const;
  bool DeleteBookmark(const std::string& url);
  bool AddPrintmark(const std::string& url);
  void FindPrintmark(const std::string& url, std::string& found) const;
  bool DeletePrintmark(const std::string& url);

  // Notes. With a mark id, only the note of the page (key without regard to case) that
  // carries exactly that mark counts; without one, the note whose key equals url exactly.
  // When none does, the first note whose key begins with url cut before its "#" (and that
  // carries the mark, when one is given); url then becomes that note's key. text is empty
  // when nothing is found; *mark receives the found note's mark.
  void FindNote(std::string& url, const std::string& markId, std::string& text, std::string* mark = nullptr) const;
  // The note whose key equals url, else the first whose key begins with it.
  void GetNote(const std::string& url, std::string& text, std::string* mark = nullptr) const;
  // Replaces the first note of the page (key without regard to case) that carries the same
  // mark, or with no mark given the first note of the page; appends when there is none.
  void SetNote(const std::string& url, const std::string& text, const std::string& markId = {});
  // False when there was no such note.
  bool DeleteNote(const std::string& url, const std::string& markId);
  // The marks of the notes of the page (without regard to case), of all notes for an empty
  // url: each once, sorted without regard to case, joined by CR.
  void GetNotePositions(const std::string& url, std::string& ids) const;
  // The notes of a page (url trimmed, cut before "#"; "mainbook/mainbook/" put in front of
  // a bare file name when the notes are stored with it), with their marks; empty when none.
  std::vector<TNote> GetDocumentNotes(const std::string& url) const;
  // The keys of the notes whose text matches the term (the wildcards of the options at its
  // ends: "*test" finds words ending in test, "test*" words beginning with it); a page
  // once per matching note; null when none matches.
  std::unique_ptr<TStringList> SearchNotes(const std::string& term) const;
  const std::vector<TNote>& Notes() const { return FNotes; }

  // The line form, for import and export. Parsing splits at the first "=" and at the last
  // 0xFE after it, so a text holding 0xFE cannot be told from a mark there.
  static std::string NoteLine(const TNote& note);
  static TNote ParseNoteLine(const std::string& line);

  // Baskets: names without regard to case; the list is owned by the baskets. Names holding
  // "\" or empty cannot be stored and are refused.
  TStringList* GetBasket(const std::string& name) const;
  bool AddToBasket(const std::string& name, const std::string& url);
  bool RemoveFromBasket(const std::string& name, const std::string& url);
  bool IsInBasket(const std::string& name, const std::string& url) const;
  void FindBasketOf(const std::string& url, std::string& name) const;
  const TStringList& Baskets() const { return FBaskets; }

  // Saved searches, names without regard to case (any text, "=" included).
  void GetSearchHistory(const std::string& name, std::string& value) const;
  // An empty value removes the line.
  void SetSearchHistory(const std::string& name, const std::string& value);
  void DeleteSearchHistory(const std::string& name);
  // The names joined by CR; with a prefix only those beginning with it, prefix removed.
  void ListSearchHistory(const std::string& prefix, std::string& names) const;

  // Form values: document URL "=" the comma text of the form's name=value pairs. The pairs
  // named in passwordFields (without regard to case) are dropped before anything is kept,
  // so passwords are never stored, searched or written.
  void SetFormValue(const std::string& doc, const std::string& values,
                    const std::vector<std::string>& passwordFields = {});
  void GetFormValue(const std::string& doc, std::string& values) const;
  const TStringList& FormValues() const { return FFormValues; }

  const TStringList& Bookmarks() const { return FBookmarks; }
  const TStringList& Printmarks() const { return FPrintmarks; }
  const std::vector<TSavedSearch>& SearchHistory() const { return FSearchHistory; }
  // Lower-case file path "=" comma text of its words; built by the dynamic-document search.
  TStringList& DynDocIndex() { return FDynDocIndex; }
  const TStringList& DynDocIndex() const { return FDynDocIndex; }

  // Reads every list from the settings store (user hive; notes from the machine hive while
  // the user has none) and the dynamic-document index from the data folder.
  void LoadUserData();
  // Writes every list in one atomic replacement of the user hive: a failure or a crash
  // leaves all the old lists or all the new ones. Another reader on the same publication
  // may have saved since this one loaded: its changes are kept and this one's are merged
  // in (storedlists.h); without LoadUserData before, the lists replace what is stored.
  // The index file is replaced atomically too, or deleted when the index is empty. False
  // when something could not be saved: the lists stay in memory, the next save tries
  // again, and the reader is told once (again only after a save succeeded).
  bool SaveUserData();
  // The last SaveUserData failed because the settings file would pass its size limit: the
  // reader was told, and the lists went back to what was last stored (what the change
  // that made them too large, a huge note say, is refused by).
  bool LastSaveTooLarge() const { return FLastSaveTooLarge; }

  // Shown when the lists cannot be stored; logged only without it.
  std::function<void(const std::string& message)> OnShowMessage;
  // Shared with the other savers of the store, so a store that cannot be written is told
  // once, not once per kind of data.
  std::shared_ptr<TStoreFailureNotice> StoreFailureNotice = std::make_shared<TStoreFailureNotice>();
  // From now on every save of the lists writes along the other parts' unsaved changes, and
  // their saves write the lists along while a failed save left them unsaved.
  void JoinUserHiveParts(std::shared_ptr<TUserHiveParts> parts);

  // Settings-store names under the registry path.
  static constexpr char BookmarksKey[] = "Bookmarks";
  static constexpr char PrintmarksKey[] = "Printmarks";
  static constexpr char NotesKey[] = "Notes";
  // The marks of the notes, by the value name of their note. Its presence also tells that
  // the Notes values hold bare texts rather than the line form.
  static constexpr char NoteMarksKey[] = "NoteMarks";
  // The whole key of a note whose key holds "=", by the value name of its note; the
  // whole name of a saved search whose name does, likewise.
  static constexpr char NoteKeysKey[] = "NoteKeys";
  static constexpr char SearchNamesKey[] = "SearchNames";
  static constexpr char BasketsKey[] = "Baskets";
  static constexpr char SearchKey[] = "Search";
  static constexpr char FormsKey[] = "Forms";
  static constexpr char DynDocIndexFileName[] = "DynDokIdx.idx";

 protected:
  // "\SOFTWARE\<group>\<project>" of the settings object.
  virtual std::string ListsRegistryPath() const;
  // Folder of the index file (Windows-1252, no trailing delimiter); empty: not kept.
  virtual std::string ListsDataDir() const = 0;
  virtual std::string ListsWildcards() const = 0;

 private:
  std::string DynDocIndexFile() const;
  TStoredLists StoredLists() const;
  void TakeStoredLists(const TStoredLists& lists);
  void ShowStoreMessage(const char* key, const std::string& defaultText, const std::string& reason);
  const TQLLanguage* Language() const;
  // The lists as a part of a save of the user hive (TUserHiveParts).
  bool ListsUnsaved() const;
  void WriteListsInto(plat::SettingsHive& hive, const plat::SettingsHive& asStored);
  void ListsStored();
  // Takes the lists an exit could not store back from a recovery file, as unsaved changes.
  bool AdoptLists(const plat::SettingsHive& from, const std::string& base, const std::string& mine);

  TStringList FBookmarks;
  TStringList FPrintmarks;
  std::vector<TNote> FNotes;
  TStringList FBaskets;  // name, owning the basket's list of page URLs
  std::vector<TSavedSearch> FSearchHistory;
  TStringList FFormValues;
  TStringList FDynDocIndex;
  // What the settings store held when this process last read or wrote the lists: the base
  // of the merge with another process's saves.
  TStoredLists FStoredBase;
  bool FStoredBaseKnown = false;
  TStoredLists FListsWritten;  // what the save under way writes
  // What this process deleted from the lists in its saves since it started.
  TListsDeletedHere FDeletedHere;
  bool FLastSaveTooLarge = false;
  std::shared_ptr<TUserHiveParts> FUserHiveParts;
  int FListsPart = 0;
};
