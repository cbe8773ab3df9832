/*
 * Adapts the book library to the interfaces the document engine calls while it marks search hits.
 * Index questions go to the book set of the global settings object, looked up at each call, so a
 * book set that arrives after installation is still used. Synonym expanders are small wrappers
 * around one shared rule set, which is parsed again when its file's name, age or size differs.
 */
#include "library/search/hitmarking.h"

#include <memory>
#include <mutex>

#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/keyhits.h"
#include "document/qlxparser.h"
#include "document/xslt.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/synonyms.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace {

class TLibraryHitServices : public IQLXHitServices {
 public:
  const std::array<unsigned char, 256>& SeparatorTable() override { return CharWrapTable(); }
  int32_t IndexType(const std::string& name) override {
    // Without a settings object or book set each index counts as type 0, so only its name can then
    // make it a word index.
    return GlobalTools && GlobalTools->FBookSet ? GlobalTools->FBookSet->GetIndexType(name) : 0;
  }
  bool MarkAfterReading() override { return GlobalTools && GlobalTools->FBookSet && GlobalTools->FBookSet->NST(); }
  bool IsWordIndex(const std::string& name) override {
    return IsWordIndexName(plat::AnsiLowerCase(name)) || IndexType(name) == 3;
  }
};

class TParserSynonyms : public TQLXSynonyms {
 public:
  explicit TParserSynonyms(std::shared_ptr<const TBuildSynonyms> synonyms) : synonyms_(std::move(synonyms)) {}
  std::string ExpandTerm(const std::string& term) const override { return synonyms_->ExpandTerm(term); }

 private:
  // Shared ownership keeps these rules alive for their reader after the cache has moved on to
  // another set.
  std::shared_ptr<const TBuildSynonyms> synonyms_;
};

// Every parser wants the expander: the rules are parsed again only when their file changed.
std::shared_ptr<const TBuildSynonyms> CachedSynonyms(const std::string& fileName) {
  static std::mutex lock;
  static std::shared_ptr<const TBuildSynonyms> cached;
  static std::string cachedName;
  static int64_t cachedAge = -1, cachedSize = -1;
  // The file is asked before the lock is taken; parsing happens under it, so concurrent callers
  // wait and then share the result.
  const plat::TFileStamp stamp = plat::FileStamp(plat::NativePath(fileName));
  const int64_t age = stamp.age;
  const int64_t size = stamp.size;
  std::lock_guard guard(lock);
  // There is one entry only: calls alternating between two file names parse each time.
  if (!cached || cachedName != fileName || cachedAge != age || cachedSize != size) {
    cached = std::make_shared<TBuildSynonyms>(fileName);
    cachedName = fileName;
    cachedAge = age;
    cachedSize = size;
  }
  return cached;
}

}  // namespace

void InstallHitMarking() {
  // Static because the engine is handed a bare pointer, which must stay valid after this function
  // returns.
  static TLibraryHitServices services;
  SetQLXHitServices(&services);
  SetQLXSynonymsFactory([](const std::string& fileName) -> std::unique_ptr<TQLXSynonyms> {
    return std::make_unique<TParserSynonyms>(CachedSynonyms(fileName));
  });
  InstallQLXHitMarking();
}

void InstallHitFilling() {
  SetXSLTKeyHits([](tQLXDomNode& target, tQLXDomNode& marked, const std::string& link, const std::string& query) {
    DoKeyHits(target, marked, link, query, [](const std::string& reference) {
      std::string text;
      // With no book set the text stays empty.
      if (GlobalTools && GlobalTools->FBookSet) {
        std::string url = reference;
        GlobalTools->FBookSet->FindNote(url, "", text);
      }
      return text;
    });
  });
}
