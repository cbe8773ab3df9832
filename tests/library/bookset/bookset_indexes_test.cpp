// Configured indexes of the product configuration and the word lists over all books.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;

namespace {

using namespace publisher;

// An index of n keys; each line a key of its own.
TSearchIndexModel KeyIndex(const std::string& name, int n, const std::string& prefix) {
  // With prefix "s" and n = 25 the keys run from s1000 to s1024. Starting at 1000 keeps the
  // numbers at four digits, so text order equals counting order up to 9000 keys.
  TSearchIndexModel index;
  index.name = name;
  for (int i = 0; i < n; ++i) index.keys.push_back({prefix + std::to_string(1000 + i), "", false, {{i + 1, 0}}});
  return index;
}

// A main book and two books below "books", opened in that order.
struct ThreeBooks {
  // Order of use: change the model, call Write, build a TBookSet on root, then call Open. Before
  // Write, root is empty, and SetConfig needs it too.
  TPublicationModel model;
  std::string root;

  ThreeBooks() {
    model.books = {SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook"),
                   SingleDocumentBook("books/b1/b1", "books/b1", "b1"),
                   SingleDocumentBook("books/b2/b2", "books/b2", "b2")};
  }
  void Write(const std::string& name) {
    root = quilltest::SubFolder(name);
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
  }
  // Paths use backslashes and keys slashes. The order of these calls is the order in which word
  // lists are joined, and it matches the indexes into model.books.
  void Open(TBookSet& set) const {
    set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(root + "books\\b1\\b1", "books/b1/b1");
    set.AddBook(root + "books\\b2\\b2", "books/b2/b2");
  }
  // Replaces the whole file, so indexes from an earlier call are gone. It may be called while a
  // set is open, since the set notices the change.
  void SetConfig(const std::vector<TConfiguredIndex>& indexes) const {
    ASSERT_TRUE(plat::WriteFileAtomic(root + "Quillarium.cfg",
                                      "[Quillarium]\r\nProjectName=P\r\n" + FormatIndexConfig(indexes)));
  }
};

// The reference leads into an object held by the list, so the list must outlive it.
const TQLBIndexFileList& FilesAt(const TStringList& list, int i) { return *list.OwnedAs<TQLBIndexFileList>(i); }

TEST(ConfiguredIndexes, ReadsTheListWithTypesCountsAndBookKeys) {
  ThreeBooks pub;
  pub.Write("list");
  // Written by hand, so that the writer's sections cannot hide a misreading.
  ASSERT_TRUE(plat::WriteFileAtomic(pub.root + "Quillarium.cfg",
                                    "[Index]\r\n1=stichwort,Stichwortverzeichnis\r\nfeld=autor,Autoren, alle\r\n"
                                    "leer=ohne\r\n[Index-1]\r\na=mainbook,stichwort,3,1200\r\n[Index-feld]\r\n"
                                    "x=books\\b1,autor,x,\r\ny=mainbook,autor,2,7\r\n"));
  TBookSet set(pub.root);
  pub.Open(set);

  // A line of [Index] is id=name,title, and the id picks the section [Index-id] that lists the
  // files. The id need not be a number, as "feld" shows; "leer" has neither title nor section and
  // still gives an entry.
  std::unique_ptr<TStringList> list = set.ReadIndexList();
  ASSERT_EQ(list->Count(), 3);
  EXPECT_EQ((*list)[0], "stichwort=Stichwortverzeichnis");
  // The line is split at the first comma only, so the title keeps its own.
  EXPECT_EQ((*list)[1], "autor=Autoren, alle");
  EXPECT_EQ((*list)[2], "ohne=");
  ASSERT_EQ(FilesAt(*list, 0).Files.size(), 1u);
  const TQLBIndexFile& first = *FilesAt(*list, 0).Files[0];
  // The section names the book by its folder, "mainbook"; the reader turns that into the key of
  // the open book.
  EXPECT_EQ(first.BookKey, "mainbook/mainbook");
  EXPECT_EQ(first.FileSuffix, "stichwort");
  EXPECT_EQ(first.IndexType, 3);
  EXPECT_EQ(first.EntryCount, 1200);
  EXPECT_TRUE(first.Extra1.empty() && first.Extra2.empty() && first.ExtraItems.empty() && first.Extra3 == 0);
  ASSERT_EQ(FilesAt(*list, 1).Files.size(), 2u);
  EXPECT_EQ(FilesAt(*list, 1).Files[0]->BookKey, "books/b1/b1");
  EXPECT_EQ(FilesAt(*list, 1).Files[0]->IndexType, 0);  // not a number
  EXPECT_TRUE(FilesAt(*list, 2).Files.empty());

  struct Case {
    const char* name;
    int32_t type;
  };
  // "autor" gives 2 although its first file has type 0, so a 0 does not settle the type.
  // "Stichwort" gives 0 because case counts here.
  for (const Case& c :
       {Case{"stichwort", 3}, Case{"Stichwort", 0}, Case{"autor", 2}, Case{"ohne", 0}, Case{"fehlt", 0}}) {
    EXPECT_EQ(set.GetIndexType(c.name), c.type) << c.name;
  }
  EXPECT_EQ(set.GetIndexSize("stichwort"), 1200);
  // The part before the colon names the index; without a colon the whole text does.
  EXPECT_EQ(set.GetFieldIndexSize("stichwort:haus"), 1200);
  EXPECT_EQ(set.GetFieldIndexSize("stichwort"), 1200);
  EXPECT_EQ(set.GetFieldIndexSize("fehlt:haus"), 0);
  // The path is made of the root, the book's folder, the book's base name and the suffix.
  EXPECT_EQ(set.IndexFilePath(first), pub.root + "mainbook/QLB_mainbook_stichwort.idx");
}

TEST(ConfiguredIndexes, UnknownCountsComeFromTheBooksThenFromTheFiles) {
  ThreeBooks pub;
  // The real key counts, 25 here and 40 and 3 below, differ from the configured ones, so a result
  // tells which source it came from.
  pub.model.books[0].searchIndexes = {KeyIndex("stichwort", 25, "s")};
  pub.model.books[1].config = "[index]\r\nschlagwort=1,0,0\r\n";
  pub.model.books[2].config = "[index]\r\nstichwort=1,0,77\r\nschlagwort=1,0,55\r\n";
  pub.model.books[1].searchIndexes = {KeyIndex("register", 40, "r")};
  pub.model.books[0].searchIndexes.push_back(KeyIndex("register", 3, "m"));
  pub.Write("counts");
  TBookSet set(pub.root);
  pub.Open(set);

  pub.SetConfig({{"1", "stichwort", "S", {{"mainbook", "stichwort", "3", ""}}},
                 {"2", "schlagwort", "W", {{"mainbook", "schlagwort", "3", "0"}}},
                 {"3", "register", "R", {{"mainbook", "register", "1", "100"}, {"books\\b1", "register", "1", "0"}}},
                 {"4", "nirgends", "N", {{"books\\b1", "nirgends", "1", ""}}}});
  // The main book's [index] names stichwort without a count, so the third book gives it.
  EXPECT_EQ(set.GetIndexSize("stichwort"), 77);
  // A count of 0 means unknown, both in the configuration and in the second book's [index], so the
  // search goes on to the third book's 55.
  EXPECT_EQ(set.GetIndexSize("schlagwort"), 55);
  // Counts are settled file by file and added: 100 is taken as configured, though the main book's
  // file has 3 keys, and the unknown one is counted as 40 lines.
  EXPECT_EQ(set.GetIndexSize("register"), 140);
  // No count and no file either: the size is 0, not an error.
  EXPECT_EQ(set.GetIndexSize("nirgends"), 0);

  // Without any book giving a count, the lines of the file are counted.
  pub.SetConfig({{"1", "stichwort", "S", {{"mainbook", "stichwort", "3", ""}}}});
  // A set of its own with just the main book, because the third book would again answer with 77.
  TBookSet fewer(pub.root);
  fewer.AddBook(pub.root + "mainbook\\mainbook", "mainbook/mainbook");
  EXPECT_EQ(fewer.GetIndexSize("stichwort"), 25);

  pub.SetConfig({{"1", "register", "R", {{"mainbook", "register", "1", "3"}, {"books\\b1", "register", "1", "40"}}}});
  // The name is matched without regard to case here, unlike in GetIndexType. The 3 keys of the
  // main book come first, at 0 to 2, then the 40 of the second book, at 3 to 42.
  std::unique_ptr<TStringList> keys = set.LoadIndexKeys("REGISTER");
  ASSERT_EQ(keys->Count(), 43);
  // The key begins at the 17th character of a loaded line; what stands before it is not compared.
  EXPECT_EQ((*keys)[0].substr(16), "m1000");
  EXPECT_EQ((*keys)[3].substr(16), "r1000");
  EXPECT_EQ((*keys)[42].substr(16), "r1039");
  // An unknown name gives an empty list, not a null pointer.
  EXPECT_EQ(set.LoadIndexKeys("fehlt")->Count(), 0);
}

TEST(ConfiguredIndexes, AChangedConfigurationIsReadAgain) {
  ThreeBooks pub;
  pub.Write("changed");
  TBookSet set(pub.root);
  pub.Open(set);
  EXPECT_EQ(set.ReadIndexList()->Count(), 0);  // no configuration file
  pub.SetConfig({{"1", "a", "A", {{"mainbook", "a", "3", "5"}}}});
  EXPECT_EQ(set.GetIndexType("a"), 3);
  EXPECT_EQ(set.GetIndexType("a"), 3);
  // Only the digit of the type changes, so the file keeps its length and a check of the size alone
  // would miss the change.
  pub.SetConfig({{"1", "a", "A", {{"mainbook", "a", "2", "5"}}}});  // same size
  EXPECT_EQ(set.GetIndexType("a"), 2);
  ASSERT_EQ(std::remove((pub.root + "Quillarium.cfg").c_str()), 0);
  // Once the file is gone, the entries read from it must not live on.
  EXPECT_EQ(set.GetIndexType("a"), 0);
}

TEST(ConfiguredIndexes, SuffixLeadingOutOfTheBookIsRefused) {
  ThreeBooks pub;
  pub.Write("outside");
  TBookSet set(pub.root);
  pub.Open(set);
  TQLBIndexFile file;
  file.BookKey = "mainbook/mainbook";
  // Put into the file name, this would give "mainbook/QLB_mainbook_x/../../etc.idx", which leads
  // to the root above the book's folder. The empty path is the refusal.
  file.FileSuffix = "x/../../etc";
  EXPECT_EQ(set.IndexFilePath(file), "");
}

// --- Word lists over all books ------------------------------------------------------------

TEST(BookWordLists, JoinBooksInSetOrder) {
  ThreeBooks pub;
  // Words of one line are separated by tabs in the model and by carriage returns in the result.
  pub.model.books[0].frag = {{"haus", "haus\thausbau"}};
  // The blanks around the word must be trimmed in the result.
  pub.model.books[1].frag = {{"haus", "  haus  "}};
  pub.model.books[0].phon = {{"hs", "haus"}, {"hsb", "hausbau"}};
  pub.model.books[2].phon = {{"hs", "hose"}};
  pub.Write("words");
  TBookSet set(pub.root);
  pub.Open(set);
  // Old content shows that the search replaces the result and does not append to it.
  std::string result = "stale";
  set.SearchWordFragIDX("haus", result);
  // The third book has no fragment index and gives the word itself.
  EXPECT_EQ(result, "haus\rhausbau\rhaus\rhaus");
  set.SearchPhonIDX("hs", result);
  // Without a star the key must match whole, so "hsb" is left out. The second book has no phonetic
  // index and adds nothing, unlike a missing fragment index.
  EXPECT_EQ(result, "haus\rhose");
  set.SearchPhonIDX("", result);
  EXPECT_EQ(result, "");
  set.SearchRPhonIDX("hs", result);
  EXPECT_EQ(result, "");  // no book has a reversed index
  set.SearchWordRootIDX("baum", result);
  // No book has a word root index, so the three books each give the word itself; repeats are kept.
  EXPECT_EQ(result, "baum\rbaum\rbaum");
}

// Brute force over the model: what the containers' lookups must give.
bool WildcardMatch(std::string key, std::string word) {
  key = AnsiLowerCase(key);
  word = AnsiLowerCase(word);
  size_t star = word.find('*');
  std::string plain = word;
  plain.erase(std::remove(plain.begin(), plain.end(), '*'), plain.end());
  // A star counts only as the last character after at least one other: "ab*" finds keys starting
  // with "ab". Elsewhere it is dropped and the rest must match whole, so "*ab" and "a*b" both look
  // for "ab", ignoring case.
  if (star != std::string::npos && star == word.size() - 1 && star != 0) return key.starts_with(plain);
  return key == plain;
}

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> words;
  // Without this, empty text would give one empty word instead of none.
  if (text.empty()) return words;
  size_t start = 0;
  while (true) {
    size_t cr = text.find('\r', start);
    words.push_back(text.substr(start, cr == std::string::npos ? std::string::npos : cr - start));
    if (cr == std::string::npos) break;
    start = cr + 1;
  }
  // Sorting takes the order out of the comparison but keeps repeats, so a word given twice must be
  // expected twice.
  std::sort(words.begin(), words.end());
  return words;
}

TEST(BookWordLists, AgreeWithTheModelOnRandomPublications) {
  // The fixed seed makes each run build the same publications, so a failing round can be repeated.
  TRandom random(20261214);
  // Few letters and short keys make matches and clashes frequent; "a" beside "A" brings in keys
  // that differ only in case.
  const char* letters = "abcA";
  auto randomKey = [&](int maxLength) {
    std::string key;
    for (int n = 1 + static_cast<int>(random.Below(static_cast<uint64_t>(maxLength))); n > 0; --n)
      key += letters[random.Below(4)];
    return key;
  };
  for (int round = 0; round < 6; ++round) {
    ThreeBooks pub;
    // Numbering the words through all books makes each one unique, so a word from a wrong line or
    // book shows up.
    int serial = 0;
    for (TBookModel& book : pub.model.books) {
      auto fill = [&](std::vector<TWordLine>& lines, bool uniqueKeys) {
        if (random.Below(4) == 0) return;  // no such index in this book
        std::map<std::string, bool> used;
        for (int n = 1 + static_cast<int>(random.Below(12)); n > 0; --n) {
          std::string key = randomKey(3);
          // Root and fragment lookups give one line per book, so a second line for a key would
          // leave the expected answer open. A skipped key still uses up a turn, but the first is
          // always taken, so the index is not empty.
          if (uniqueKeys && used[AnsiLowerCase(key)]) continue;
          used[AnsiLowerCase(key)] = true;
          std::string words = "w" + std::to_string(++serial);
          if (random.Below(3) == 0) words += "\tw" + std::to_string(++serial);
          lines.push_back({key, words});
        }
      };
      fill(book.phon, false);
      fill(book.rphon, false);
      fill(book.root, true);
      fill(book.frag, true);
    }
    pub.Write("random" + std::to_string(round));
    TBookSet set(pub.root);
    pub.Open(set);

    using Lines = std::vector<TWordLine> TBookModel::*;
    struct Kind {
      // Pairs a member of the model with the search that reads it, so one loop can check all four
      // kinds of index.
      Lines lines;
      bool wildcards;
      void (TBookSet::*search)(const std::string&, std::string&);
    };
    const Kind kinds[] = {{&TBookModel::phon, true, &TBookSet::SearchPhonIDX},
                          {&TBookModel::rphon, true, &TBookSet::SearchRPhonIDX},
                          {&TBookModel::root, false, &TBookSet::SearchWordRootIDX},
                          {&TBookModel::frag, false, &TBookSet::SearchWordFragIDX}};
    for (const Kind& kind : kinds) {
      for (int probe = 0; probe < 15; ++probe) {
        std::string word = randomKey(3);
        if (kind.wildcards) {
          switch (random.Below(4)) {
            case 0: word += "*"; break;
            case 1: word = "*" + word; break;
            // "ab" becomes "a*b", but a word of one letter gets its star at the end and turns into
            // a prefix search.
            case 2: word.insert(1, "*"); break;
            default: break;
          }
        }
        std::string expected;
        for (const TBookModel& book : pub.model.books) {
          const std::vector<TWordLine>& lines = book.*kind.lines;
          std::string found;
          for (const TWordLine& line : lines) {
            bool match = kind.wildcards ? WildcardMatch(line.key, word) : AnsiSameText(line.key, word);
            if (!match) continue;
            found += (found.empty() ? "" : "\r") + line.words;
            // Root and fragment searches stop at the first matching line of a book; the phonetic
            // ones collect every match.
            if (!kind.wildcards) break;
          }
          // Only an absent index gives the word itself. An index that exists but lacks the word
          // gives nothing.
          if (!kind.wildcards && lines.empty()) found = word;
          if (found.empty()) continue;
          expected += (expected.empty() ? "" : "\r") + found;
        }
        std::replace(expected.begin(), expected.end(), '\t', '\r');
        std::string result;
        (set.*kind.search)(word, result);
        // Split has sorted both sides, so the order of the books is not checked here;
        // JoinBooksInSetOrder does that.
        EXPECT_EQ(Split(result), Split(expected)) << "round " << round << " word " << word;
      }
    }
  }
}

}  // namespace
