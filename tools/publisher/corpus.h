#pragma once
// Generated publications: a small demonstration publication and corpora of any size whose
// documents are words drawn with Zipf frequencies. Everything follows from the options
// (the seed included) by our own generator, so a corpus is the same on every machine and
// need never be stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "publisher/model.h"

namespace publisher {

// A small deterministic pseudo-random source (splitmix64).
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Unit() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, bound); bound > 0.
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t state_;
};

struct TCorpusOptions {
  uint64_t seed = 1;
  int documents = 100;
  int wordsPerDocument = 300;
  int vocabulary = 20000;
  double zipfExponent = 1.0;
  bool compressed = true;
  // Documents as QLX (a FILE holding one P a line) named "doc<number>.qlx".
  bool qlx = false;
  // A full-text index "qlidx": every word with its documents, weighted by occurrences;
  // and the field index "titel" of each document's title words.
  bool fullTextIndex = false;
};

// count distinct lower-case words of syllables (umlauts included), shortest first; the
// seed shuffles the syllables.
std::vector<std::string> GenerateVocabulary(int count, uint64_t seed);

class TCorpusGenerator {
 public:
  explicit TCorpusGenerator(const TCorpusOptions& options);
  const TCorpusOptions& Options() const { return options_; }
  // Most frequent word first.
  const std::vector<std::string>& Vocabulary() const { return vocabulary_; }
  // The vocabulary ranks of a document's words; any document can be made on its own.
  std::vector<int> DocumentWords(int number) const;
  // "doc" + six-digit number + ".txt": the words separated by blanks, twelve to a line;
  // with the option qlx the same lines as paragraphs of a QLX document "doc<number>.qlx".
  TDocumentModel Document(int number) const;
  static std::string DocumentName(int number);
  std::string Name(int number) const;

 private:
  TCorpusOptions options_;
  std::vector<std::string> vocabulary_;
  std::vector<double> cumulative_;
};

// One book "mainbook/mainbook": the documents; contents of one chapter per hundred
// documents with an item per document; the sorted-line index "words.idx" mapping each
// word that occurs to the number of the first document holding it; and with the option
// fullTextIndex the search index "qlidx".
TPublicationModel GenerateCorpus(const TCorpusOptions& options);
// The same files as WritePublication of GenerateCorpus, made one document at a time, so
// corpora of any size fit in memory.
bool WriteCorpus(const TCorpusOptions& options, const std::string& nativeFolder, std::string* error = nullptr);

// A small publication with names and keys beyond ASCII, compressed and plain documents,
// a picture and a two-level contents tree.
TPublicationModel DemoPublication();

// The QLX form of a corpus document's text: a FILE holding a P for each line.
HBArray CorpusQLX(std::string_view text);

// Collects the postings of the full-text index document by document.
class TCorpusIndexer {
 public:
  explicit TCorpusIndexer(const TCorpusGenerator& generator);
  void Add(int number, int32_t siteId);
  // The indexes "qlidx" and the field index "titel" of each document's three title words;
  // the keys are the words entity-encoded.
  std::vector<TSearchIndexModel> Finish();

 private:
  const TCorpusGenerator& generator_;
  std::vector<std::vector<TSearchPosting>> postings_;  // by vocabulary rank
  std::vector<std::vector<TSearchPosting>> titles_;
};

}  // namespace publisher
