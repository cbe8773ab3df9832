/*
 * Makes repeatable publications: a random corpus, held in memory or written to disk, and a small
 * fixed demonstration book. TCorpusGenerator derives a document's words from the options and the
 * document number alone, so a document can be made again at any time and in any order. CorpusBook
 * relies on this to build contents and word index in a pass of its own. GenerateCorpus and
 * WriteCorpus then feed the optional TCorpusIndexer, which needs each document's site id: the
 * first reads the ids from a complete container, the second gets them from the builder one by one.
 */
#include "publisher/corpus.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>

#include "platform/files.h"
#include "publisher/writers.h"

namespace publisher {

namespace {

constexpr int kWordsPerLine = 12;
constexpr int kDocumentsPerChapter = 100;

HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }

TContentsItem Item(const std::string& title, const std::string& link) {
  TContentsItem node;
  node.item.Title = title;
  node.item.LinkTarget = link;
  return node;
}

// Contents and word index of a corpus; the documents are added by the caller.
TBookModel CorpusBook(const TCorpusGenerator& generator, bool withDocuments) {
  const TCorpusOptions& options = generator.Options();
  TBookModel book;
  book.title = "Corpus";
  // Maps a word's rank to the first document that has it, -1 while unseen. Documents are visited
  // in ascending order, so the first entry is also the lowest number.
  std::vector<int32_t> firstDocument(generator.Vocabulary().size(), -1);
  for (int number = 0; number < options.documents; ++number) {
    std::vector<int> words = generator.DocumentWords(number);
    for (int rank : words) {
      if (firstDocument[static_cast<size_t>(rank)] < 0) firstDocument[static_cast<size_t>(rank)] = number;
    }
    // 250 documents give chapters at 0, 100 and 200, named Kapitel 1 to 3. Document 0 opens a
    // chapter, so contents.back() below has an item to refer to.
    if (number % kDocumentsPerChapter == 0) {
      book.contents.push_back(
          Item("Kapitel " + std::to_string(number / kDocumentsPerChapter + 1), generator.Name(number)));
    }
    // The title is made of the first three words, or fewer in a shorter document.
    std::string title;
    for (size_t i = 0; i < words.size() && i < 3; ++i) {
      title += (i ? " " : "") + generator.Vocabulary()[static_cast<size_t>(words[i])];
    }
    book.contents.back().children.push_back(Item(title, generator.Name(number)));
    if (withDocuments) book.documents.push_back(generator.Document(number));
  }
  TIndexModel index;
  index.fileName = "words.idx";
  // Words that no document drew are left out. The lines follow the rank, not the alphabet.
  for (size_t rank = 0; rank < firstDocument.size(); ++rank) {
    if (firstDocument[rank] >= 0) index.lines.push_back({firstDocument[rank], generator.Vocabulary()[rank]});
  }
  book.indexes.push_back(std::move(index));
  return book;
}

}  // namespace

// The SplitMix64 step: the state advances by a constant and a mixed copy is returned, so a seed of
// 0 works too. The arithmetic relies on unsigned wraparound.
uint64_t TRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The order depends on the seed but not on count, so a longer vocabulary begins with the shorter
// one of the same seed. A count of zero or less gives an empty list.
std::vector<std::string> GenerateVocabulary(int count, uint64_t seed) {
  // Syllables of one consonant and one vowel: all two bytes long and distinct, so words
  // made of different syllable sequences differ.
  const std::string consonants = "bdfghklmnprstwz";
  const std::string vowels = "aeiou\xE4\xF6\xFC";
  std::vector<std::string> syllables;
  for (char c : consonants) {
    for (char v : vowels) syllables.push_back(std::string{c, v});
  }
  TRandom random(seed);
  // A Fisher-Yates shuffle from the end. The 15 consonants and 8 vowels give 120 syllables, so
  // size() - 1 cannot wrap.
  for (size_t i = syllables.size() - 1; i > 0; --i) std::swap(syllables[i], syllables[random.Below(i + 1)]);

  std::vector<std::string> words;
  words.reserve(static_cast<size_t>(std::max(count, 0)));
  const uint64_t base = syllables.size();
  for (uint64_t k = 1; words.size() < static_cast<size_t>(std::max(count, 0)); ++k) {
    // Bijective numeration: every k has its own digit sequence, short ones first.
    std::string word;
    // With 120 syllables, k from 1 to 120 gives one-syllable words. For k = 121 the first digit is
    // 120 % 120 = 0 and n becomes 120 / 120 = 1, whose digit is 0 again: the first syllable twice.
    for (uint64_t n = k; n > 0; n = (n - 1) / base) word.insert(0, syllables[(n - 1) % base]);
    words.push_back(std::move(word));
  }
  return words;
}

TCorpusGenerator::TCorpusGenerator(const TCorpusOptions& options)
    : options_(options), vocabulary_(GenerateVocabulary(std::max(options.vocabulary, 1), options.seed)) {
  // Running sums of the weights 1 / (rank + 1)^zipfExponent: an exponent of 1 gives 1, 1.5, 1.833
  // and so on. The vocabulary is asked for at least one word, so back() is valid in DocumentWords.
  cumulative_.reserve(vocabulary_.size());
  double total = 0;
  for (size_t rank = 0; rank < vocabulary_.size(); ++rank) {
    total += 1.0 / std::pow(static_cast<double>(rank + 1), options_.zipfExponent);
    cumulative_.push_back(total);
  }
}

std::vector<int> TCorpusGenerator::DocumentWords(int number) const {
  // Each document has its own random sequence, so making one does not depend on which were made
  // before.
  TRandom random(options_.seed * 0x2545F4914F6CDD1Dull + static_cast<uint64_t>(number) + 1);
  std::vector<int> words;
  words.reserve(static_cast<size_t>(std::max(options_.wordsPerDocument, 0)));
  for (int i = 0; i < options_.wordsPerDocument; ++i) {
    double u = random.Unit() * cumulative_.back();
    // Finds the first sum above u: with the sums 1, 1.5 and 1.833, u = 1.2 selects rank 1. The
    // ranks with larger weights cover wider spans and are drawn more often.
    auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
    // Should rounding bring u up to the total, no sum lies above it and the last word is taken.
    if (at == cumulative_.end()) --at;
    words.push_back(static_cast<int>(at - cumulative_.begin()));
  }
  return words;
}

// Document 7 is "doc000007.txt". The zeros keep names in numeric order when sorted as text, up to
// 999999.
std::string TCorpusGenerator::DocumentName(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "doc%06d.txt", number);
  return name;
}

std::string TCorpusGenerator::Name(int number) const {
  std::string name = DocumentName(number);
  // Cuts the four characters of ".txt", so this depends on the ending DocumentName gives.
  return options_.qlx ? name.substr(0, name.size() - 4) + ".qlx" : name;
}

TDocumentModel TCorpusGenerator::Document(int number) const {
  TDocumentModel document;
  document.name = Name(number);
  document.compressed = options_.compressed;
  std::string text;
  std::vector<int> words = DocumentWords(number);
  for (size_t i = 0; i < words.size(); ++i) {
    text += vocabulary_[static_cast<size_t>(words[i])];
    // A line ends after every twelfth word and after the last: 30 words make lines of 12, 12 and
    // 6. A document without words stays empty.
    text += (i + 1) % kWordsPerLine == 0 || i + 1 == words.size() ? '\n' : ' ';
  }
  document.content = options_.qlx ? CorpusQLX(text) : Bytes(text);
  return document;
}

namespace {

// As a real book ships them: keys with entities find their words, umlauts and sharp s
// are letters of words, and a paragraph ends its last word, as the index has it, so that
// phrases and NAHE reach from one line of a document to the next.
TRuleFilesModel CorpusRules() {
  TRuleFilesModel rules;
  rules.keyEntities = LetterKeyEntities();
  rules.charWrap = {"-", "/", "."};
  rules.wrap = {"P=1"};
  return rules;
}

}  // namespace

TPublicationModel GenerateCorpus(const TCorpusOptions& options) {
  TCorpusGenerator generator(options);
  TPublicationModel model;
  model.rules = CorpusRules();
  model.books.push_back(CorpusBook(generator, true));
  if (options.fullTextIndex) {
    TBookModel& book = model.books.back();
    // Taken from the book with all its documents in place. The list is indexed by document number,
    // as CorpusBook added the documents in that order.
    const std::vector<int32_t> siteIds = BuildContainer(book).siteIds;
    TCorpusIndexer indexer(generator);
    for (int number = 0; number < options.documents; ++number)
      indexer.Add(number, siteIds[static_cast<size_t>(number)]);
    book.searchIndexes = indexer.Finish();
  }
  return model;
}

bool WriteCorpus(const TCorpusOptions& options, const std::string& nativeFolder, std::string* error) {
  TCorpusGenerator generator(options);
  TPublicationModel rulesOnly;
  rulesOnly.rules = CorpusRules();
  // Contents and word index only; the documents are made again one at a time in the loop below and
  // not kept in the book.
  TBookModel book = CorpusBook(generator, false);
  std::string folder = BookFolder(book, nativeFolder);
  if (!plat::CreateFolders(folder)) {
    if (error) *error = "cannot create " + folder;
    return false;
  }
  if (!WriteRuleFiles(rulesOnly.rules, nativeFolder, error)) return false;
  // The records go to the data file as they are made, so corpora of any size fit in memory.
  std::string datPath = folder + "QLB_" + book.base + ".dat";
  std::ofstream dat(datPath, std::ios::binary | std::ios::trunc);
  // The callback writes through a reference to dat, so the stream is declared before the builder
  // and closed only after the last Add.
  TContainerBuilder builder(book, [&](const HBArray& record) {
    dat.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
  });
  std::optional<TCorpusIndexer> indexer;
  if (options.fullTextIndex) indexer.emplace(generator);
  for (int number = 0; number < options.documents; ++number) {
    // Add returns the site id, which the indexer needs along with the document number.
    const int32_t siteId = builder.Add(generator.Document(number));
    if (indexer) indexer->Add(number, siteId);
  }
  if (indexer) book.searchIndexes = indexer->Finish();
  dat.close();
  // Checked once, after close(): a failed open, write or final flush leaves the stream in a failed
  // state, so this covers all three.
  if (!dat) {
    if (error) *error = "cannot write " + datPath;
    return false;
  }
  rulesOnly.books.emplace_back().config = book.config;  // NST decides the order; the indexes are not copied
  const TKeyOrdering ordering = KeyOrderingOf(rulesOnly);
  return WriteBookFiles(book, builder.Finish(), folder, error, &ordering);
}

// The texts hold one byte per character. Literals are split after a hex escape because a following
// b or e would be read as another hex digit. The image is given its length, as its zero bytes
// would otherwise end the string.
TPublicationModel DemoPublication() {
  TBookModel book;
  book.title = "Demonstration";
  // Appends to book by reference, so the calls below set the document order and must come before
  // book is moved into the model.
  auto document = [&](const std::string& name, const std::string& text, bool compressed) {
    TDocumentModel document;
    document.name = name;
    document.content = Bytes(text);
    document.compressed = compressed;
    book.documents.push_back(std::move(document));
  };
  document("Kapitel.xml",
           "Einleitung und \xDC"
           "berblick.\n",
           true);
  document(
      "\xDC"
      "bersicht.xml",
      "Gr\xF6\xDF"
      "en, Ma\xDF"
      "e und Gewichte.\n",
      true);
  document("anhang.xml", "Anhang mit Tabellen.\n", false);
  // A blue pixel, and its transparent colour white.
  document("plan.gif",
           std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\xFF\xFF\xFF\xFF!\xF9\x04\x01\x00\x00\x01\x00"
                       ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       43),
           true);

  TContentsItem first = Item("Einleitung", "Kapitel.xml");
  first.children.push_back(
      Item("\xDC"
           "bersicht",
           "\xDC"
           "bersicht.xml#ma\xDF"
           "e"));
  TContentsItem hidden = Item("Verborgen", "Kapitel.xml#intern");
  hidden.item.Hidden = 1;
  // push_back copies the item, so Hidden has to be set before this.
  first.children.push_back(hidden);
  TContentsItem appendix = Item("Anhang", "anhang.xml");
  appendix.item.ShownAsTopic = 1;
  appendix.item.TopicIcon = "anhang.gif";
  // The list copies both items, so their children and flags must be complete by now.
  book.contents = {first, appendix};

  TPublicationModel model;
  model.books.push_back(std::move(book));
  // Keys with entities find their words; a [CharWrap] section keeps umlauts and sharp s in words.
  model.rules.keyEntities = LetterKeyEntities();
  model.rules.charWrap = {"-", "/", "."};
  return model;
}

}  // namespace publisher
