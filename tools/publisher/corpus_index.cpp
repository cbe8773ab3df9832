// The QLX form and the full-text index of generated corpora.
#include <algorithm>

#include "core/htmlchar.h"
#include "document/vocabulary_document.h"
#include "publisher/corpus.h"
#include "publisher/qlxwriter.h"

namespace publisher {

HBArray CorpusQLX(std::string_view text) {
  TQLXStreamBuilder out;
  out.Open(QLX_FILE).EndAttrs();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line break ends at the text's end, so start moves past size() and the
    // loop stops. Empty lines make no P: "a\n\nb" gives two.
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.Element(QLX_P, text.substr(start, end - start));
    start = end + 1;
  }
  out.Close(QLX_FILE);
  return out.Take();
}

// Keeps a reference, so the generator must outlive the indexer. One slot per vocabulary rank lets
// Add index directly by rank.
TCorpusIndexer::TCorpusIndexer(const TCorpusGenerator& generator)
    : generator_(generator), postings_(generator.Vocabulary().size()), titles_(generator.Vocabulary().size()) {}

void TCorpusIndexer::Add(int number, int32_t siteId) {
  std::vector<int> words = generator_.DocumentWords(number);
  // The title is the document's first three words, as in the contents.
  std::vector<int> title(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(3, words.size())));
  std::sort(title.begin(), title.end());
  // unique drops only neighbouring repeats, hence the sort: ranks 5, 2, 5 give one posting each
  // for 2 and 5.
  title.erase(std::unique(title.begin(), title.end()), title.end());
  for (int rank : title) titles_[static_cast<size_t>(rank)].push_back({siteId, 1});
  // Sorted only after the title was copied, since this loses the word order. Ranks 4, 0, 4 become
  // 0, 4, 4: weight 1 for rank 0, 2 for rank 4.
  std::sort(words.begin(), words.end());
  for (size_t i = 0; i < words.size();) {
    size_t j = i;
    while (j < words.size() && words[j] == words[i]) ++j;
    postings_[static_cast<size_t>(words[i])].push_back({siteId, static_cast<int32_t>(j - i)});
    i = j;
  }
}

std::vector<TSearchIndexModel> TCorpusIndexer::Finish() {
  auto index = [this](const std::string& name, std::vector<std::vector<TSearchPosting>>& postings) {
    TSearchIndexModel model;
    model.name = name;
    for (size_t rank = 0; rank < postings.size(); ++rank) {
      if (postings[rank].empty()) continue;
      model.keys.push_back({EncodeEntities(generator_.Vocabulary()[rank]), "", false, std::move(postings[rank])});
    }
    // The slots are gone after this, so Finish comes once, after the last Add.
    postings.clear();
    return model;
  };
  std::vector<TSearchIndexModel> indexes;
  indexes.push_back(index("qlidx", postings_));
  indexes.push_back(index("titel", titles_));
  return indexes;
}

}  // namespace publisher
