// The book library's side of the settings object's search-term expansions.
#include <mutex>

#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/synonyms.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordroots.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace {

// Adapter between the search-term interface and the library's indexes. The word-list, phonetic and
// root calls pass straight through; the synonym rules are the one thing kept between calls, in a
// single slot guarded by lock_.
class TLibrarySearchTermMachines : public ISearchTermMachines {
 public:
  // A list value without a case here leaves the result empty.
  std::string BookWordList(TBookSet& books, TWordList list, const std::string& word) override {
    std::string result;
    switch (list) {
      case TWordList::Phonetic: books.SearchPhonIDX(word, result); break;
      case TWordList::ReversedPhonetic: books.SearchRPhonIDX(word, result); break;
      case TWordList::WordRoot: books.SearchWordRootIDX(word, result); break;
      case TWordList::WordFragment: books.SearchWordFragIDX(word, result); break;
    }
    return result;
  }
  std::string MainBookInfo(TBookSet& books, const std::string& name) override {
    return books.GetMainBookInfo(name, "");
  }
  std::string PhoneticCode(TPhoneticIndex& index, const std::string& word) override { return index.GetCode(word); }
  std::string PhoneticReverseCode(TPhoneticIndex& index, const std::string& code) override {
    return index.ReverseCode(code);
  }
  void WordRoot(const std::string& word, int& rootPos, std::string& folded, bool& hasRoot) override {
    TRootWordIndex::GetWordRoot(word, rootPos, folded, hasRoot);
  }
  std::vector<std::string> ExpandSynonymTerm(const std::string& fileName, const std::string& term) override {
    // This shared pointer keeps the rule set alive while the term is expanded outside the lock,
    // even if another thread replaces the slot meanwhile.
    std::shared_ptr<const TBuildSynonyms> synonyms = Synonyms(fileName);
    TStringList lines;
    lines.SetText(synonyms->ExpandTerm(term));
    std::vector<std::string> result;
    for (int i = 0; i < lines.Count(); ++i) result.push_back(lines[i]);
    return result;
  }

 private:
  // The hit marking expands the terms for every document read: the rules are parsed again
  // only when their file changed.
  std::shared_ptr<const TBuildSynonyms> Synonyms(const std::string& fileName) {
    // The stamp is taken before the parse: if the file changes in between, the older stamp is
    // stored and the next call parses again.
    const plat::TFileStamp stamp = plat::FileStamp(plat::NativePath(fileName));
    const int64_t age = stamp.age;
    const int64_t size = stamp.size;
    // Held during the parse too, so callers arriving together wait for one parse instead of each
    // starting their own.
    std::lock_guard guard(lock_);
    // There is one slot, so alternating between two file names parses on every switch.
    if (!synonyms_ || fileName_ != fileName || age_ != age || size_ != size) {
      // Built before the key fields change: if the constructor throws, the old rules and their old
      // key still belong together.
      synonyms_ = std::make_shared<TBuildSynonyms>(fileName);
      fileName_ = fileName;
      age_ = age;
      size_ = size;
    }
    return synonyms_;
  }

  std::mutex lock_;
  std::shared_ptr<const TBuildSynonyms> synonyms_;
  std::string fileName_;
  int64_t age_ = -1;
  int64_t size_ = -1;
};

}  // namespace

void InstallSearchTermMachines() {
  // Static, so the address handed over stays valid after this function returns.
  static TLibrarySearchTermMachines machines;
  SetSearchTermMachines(&machines);
}
