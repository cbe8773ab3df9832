// The book set's word search over form values and dynamic documents, and the building of
// the dynamic-document index.

#include <exception>
#include <optional>

#include "core/busystrip.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/search/formsearch.h"
#include "library/textanalysis/plaintext.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

using plat::AnsiLowerCase;

namespace {

// SetCommaText undoes the CommaText quoting that CreateDynDocIdx applies when it writes an entry,
// so the two must keep the same format.
std::vector<std::string> CommaItems(const std::string& commaText) {
  TStringList items;
  items.SetCommaText(commaText);
  return std::vector<std::string>(items.begin(), items.end());
}

// The keys of the entries whose values (the comma text after the first "=") match.
TStringList MatchingKeys(const TStringList& entries, const std::vector<std::string>& words,
                         std::string_view wildcards) {
  // For example, "a.pdf=red,blue" is matched on the values red and blue and yields the key
  // "a.pdf". A line without "=" is matched with empty values and, if it matches, is returned
  // whole.
  TStringList keys;
  const TStoredSearchWords operators = CurrentStoredSearchWords();
  for (int i = 0; i < entries.Count(); ++i) {
    const std::string& line = entries[i];
    const size_t eq = line.find('=');
    const std::string values = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    if (MatchStoredValues(words, CommaItems(values), operators, wildcards))
      keys.Add(eq == std::string::npos ? line : line.substr(0, eq));
  }
  return keys;
}

}  // namespace

// Returns null, not an empty list, when there are no form values, no entry matches, or the
// matching keys lead to no hits.
std::unique_ptr<TStringList> TBookSet::SearchForms(const std::string& query) {
  if (FormValues().Empty()) return nullptr;
  const auto words = PrepareStoredQuery(query, TStoredKind::Forms, CurrentStoredSearchWords());
  const TStringList keys = MatchingKeys(FormValues(), words, FWildcards);
  if (keys.Empty()) return nullptr;
  std::unique_ptr<TStringList> hits = LinksToHits(keys);
  if (!hits || hits->Empty()) return nullptr;
  return hits;
}

// Works like SearchForms up to the matching keys, but a matched document is not dropped when
// LinksToHits finds nothing for it: the plain paths are returned instead. A null result therefore
// means that the index is empty or no entry matched.
std::unique_ptr<TStringList> TBookSet::SearchDynDocs(const std::string& query) {
  if (DynDocIndex().Empty()) return nullptr;
  const auto words = PrepareStoredQuery(query, TStoredKind::DynDocs, CurrentStoredSearchWords());
  const TStringList paths = MatchingKeys(DynDocIndex(), words, FWildcards);
  if (paths.Empty()) return nullptr;
  std::unique_ptr<TStringList> hits = LinksToHits(paths);
  if (hits && !hits->Empty()) return hits;
  auto list = std::make_unique<TStringList>();
  list->AddStrings(paths);
  return list;
}

void TBookSet::CreateDynDocIdx(const std::string& fileName) {
  // Leaving here, before BeginBusy, keeps the busy calls paired.
  if (!plat::FileExists(plat::NativePath(fileName))) return;
  BeginBusy(GetText(GlobalTools ? GlobalTools->FLanguage.get() : nullptr, "CreateDynDocIdx",
                    "Bitte warten, Datei wird indiziert..."),
            false);
  try {
    // Declared outside the condition below so that a converter created here outlives the pointer
    // to it until the conversion is done.
    std::optional<TConvertToTXT> local;
    TConvertToTXT* converter = ConvertToTXT;
    if (!converter) converter = &local.emplace(GetTempDir());
    // A reader that is already set is kept; one set here stays on a shared converter after this
    // call.
    if (!converter->PdfTextReader) converter->PdfTextReader = OnPdfText;
    const std::string text = converter->Convert(fileName);
    const std::vector<std::string> words = text.empty() ? std::vector<std::string>() : IndexWordsOfText(text);
    // A file that yields no words leaves the index untouched, including an entry from an earlier
    // run.
    if (!words.empty()) {
      TStringList list;
      for (const std::string& word : words) list.Add(word);
      // The path as written: a lower-cased one names no file on a disk that tells case apart.
      const std::string& name = fileName;
      const std::string line = name + "=" + list.CommaText();
      TStringList& index = DynDocIndex();
      // Indexing the same name again replaces its line, so the old words do not linger beside the
      // new ones.
      const int at = index.IndexOfName(name);
      if (at >= 0)
        index.SetString(at, line);
      else
        index.Add(line);
    }
  } catch (const std::exception& e) { LogDebug("CreateDynDocIdx " + fileName + ": " + e.what()); }
  // Also reached after a logged std::exception, since the handler does not rethrow.
  EndBusy();
}

void TBookSet::RemoveDynDocIdx(const std::string& fileName) {
  TStringList& index = DynDocIndex();
  const int at = index.IndexOfName(AnsiLowerCase(fileName));
  if (at >= 0) index.Delete(at);
}
