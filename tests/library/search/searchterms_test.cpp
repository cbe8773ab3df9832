// The settings object's search-term expansions over the books' word lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "platform/system.h"
#include "platform/text.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;
using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;

// Letters with the same digit count as the same sound, such as b and p, and h has an empty code.
// The set covers the whole alphabet from which PhoneticAgreesWithTheModel draws its words.
constexpr char kRules[] =
    "a=0\r\ne=0\r\ni=0\r\no=0\r\nu=0\r\nh=\r\nb=1\r\np=1\r\nd=4\r\nt=4\r\ns=3\r\nz=3\r\nm=6\r\nn=6\r\nr=7\r\ng=3\r\n";

// Takes CRLF text as well as the results of OracleLookup, which are joined by a bare CR.
std::vector<std::string> Lines(const std::string& text) { return SplitSkippingEmpty(text, "\r\n"); }
// A multiset ignores the order of the lines but still notices a word that comes back twice.
std::multiset<std::string> LineSet(const std::string& text) {
  std::vector<std::string> lines = Lines(text);
  return {lines.begin(), lines.end()};
}

// Settings object over a publication of a main book and a book below "books".
struct Tools {
  TPublicationModel model;
  std::string root;
  TTools tools;

  Tools() {
    model.books = {SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook"),
                   SingleDocumentBook("books/b1/b1", "books/b1", "b1")};
    model.rules.synonyms = {{"haus", "heim"}};
  }
  // Fill the model before this call, since it is written to disk here and later changes would not
  // reach the books. With books = 1 the second book is still written but not added to the set. A
  // failed ASSERT_TRUE leaves only this function, not the calling test.
  void Open(const std::string& name, int books = 2) {
    root = quilltest::SubFolder(name);
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    InstallTextRuleMachines();
    tools.FProgramDir = root;
    auto* set = new TBookSet(root);
    tools.FBookSet = TakeOwnership(set);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    if (books > 1) set->AddBook(root + "books\\b1\\b1", "books/b1/b1");
    auto* phonetic = new TPhoneticIndex();
    // The tests that build phonetic lists code them with these same rules; with others, the stored
    // keys would not match the codes made for a search term.
    phonetic->SetRules(kRules);
    tools.FPhoneticIndex = TakeOwnership(phonetic);
  }
  TPhoneticIndex& Phonetic() { return *tools.FPhoneticIndex; }
};

TEST(SearchTermExpansion, WordFragments) {
  Tools t;
  // A line is a fragment and the tab-separated words filed under it. For "hau", hausflur and
  // hausbau are absorbed by "haus*", while katze stays a separate line.
  t.model.books[0].frag = {{"hau", "katze\thausflur\thaus\thausbau"}, {"maus", "maus\tmausefalle"}};
  t.model.books[1].frag = {{"maus", "maus"}, {"tor", "tor"}};
  t.Open("fragments");
  // These characters are dropped from a term before the lookup, so "ha*u?" finds the same as
  // "hau". Of "*?" nothing remains, and the result is a lone "*".
  t.tools.FOptions.SetValue(Opt::WILDCARDS, "*?");
  struct Case {
    const char* term;
    const char* expected;
  };
  for (const Case& c : {Case{"ha*u?", "haus*\r\nkatze"}, Case{"hau", "haus*\r\nkatze"},
                        // The same word from both books stands for itself and its extension.
                        Case{"maus", "maus*"}, Case{"tor", "tor"}, Case{"haus", "haus*"}, Case{"*?", "*"}}) {
    EXPECT_EQ(t.tools.ExpandWordFragment(c.term), c.expected) << c.term;
  }
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "frag.log", false);
  quilltest::LogCapture capture;
  t.tools.ExpandWordFragment("t?or*");
  // Comes before the assertions because ASSERT_FALSE returns from the test on failure and would
  // skip it.
  ResetLogStateForTests();
  ASSERT_FALSE(capture.Lines().empty());
  EXPECT_NE(capture.Lines().back().find("SearchWordFrag(tor):"), std::string::npos) << capture.Lines().back();
}

TEST(SearchTermExpansion, WordRoots) {
  Tools t;
  t.model.books[0].root = {{"haus", "haus\th\xE4user"}};
  // The key is spelled with ss but the word with \xDF, so the search word has to be folded to
  // match. The literal is split because a hex escape swallows all hex digits after it, and the
  // following e is one.
  t.model.books[1].root = {{"baum", "baum\tb\xE4ume"},
                           {"strasse",
                            "stra\xDF"
                            "e"}};
  t.Open("roots");
  struct Case {
    const char* word;
    const char* expected;
  };
  for (const Case& c : {Case{"H\xE4user", "haus\rh\xE4user"},  // the folded word first, then its root
                        Case{"baum", "baum\rb\xE4ume"},
                        Case{"Stra\xDF"
                             "e",
                             "stra\xDF"
                             "e"},
                        Case{"Strom", "Strom"}}) {
    EXPECT_EQ(t.tools.ExpandWordRoot(c.word), c.expected) << c.word;
  }
}

TEST(SearchTermExpansion, PhoneticWorkedExamples) {
  Tools t;
  TPhoneticIndex coder;
  coder.SetRules(kRules);
  // Coding the reversed word turns a search for an ending into a search for a beginning: haus
  // becomes suah, which also starts suahnetrag, the reversed gartenhaus.
  auto reversed = [&](const std::string& w) { return coder.GetCode(TTools::ReverseKeepEntities(w)); };
  // Step 3 finds hausbau, the reversed index haus: a substring test would lose haus.
  t.model.books[0].phon = {{coder.GetCode("haus"), "hausbau"}};
  t.model.books[1].rphon = {{reversed("haus"), "haus"}, {reversed("gartenhaus"), "gartenhaus"}};
  t.Open("phonetic");
  // A term without a match comes back as typed, whereas a match replaces it: "Haus" yields only
  // hausbau.
  EXPECT_EQ(t.tools.ExpandPhonetic("123"), "123");
  EXPECT_EQ(t.tools.ExpandPhonetic("xylofon"), "xylofon");
  EXPECT_EQ(t.tools.ExpandPhonetic("Haus"), "hausbau");
  EXPECT_EQ(LineSet(t.tools.ExpandPhonetic("*haus")), (std::multiset<std::string>{"hausbau", "haus", "gartenhaus"}));
  t.tools.FPhoneticIndex.reset();
  EXPECT_EQ(t.tools.ExpandPhonetic("Haus"), "Haus");
}

// Brute force over the model, as the expansion is described, with the same coder.
std::string OracleLookup(const TPublicationModel& model, std::vector<TWordLine> TBookModel::*list,
                         const std::string& word) {
  std::string lower = AnsiLowerCase(word);
  std::string plain = lower;
  plain.erase(std::remove(plain.begin(), plain.end(), '*'), plain.end());
  const size_t star = lower.find('*');
  // Only a first star at the very end asks for a prefix match: "12*" takes keys starting with 12.
  // "1*2" and "*12" lose their stars and must equal the key 12.
  const bool prefix = star != std::string::npos && star == lower.size() - 1 && star != 0;
  std::string result;
  for (const TBookModel& book : model.books) {
    for (const TWordLine& line : book.*list) {
      std::string key = AnsiLowerCase(line.key);
      if (prefix ? !key.starts_with(plain) : key != plain) continue;
      for (const std::string& w : SplitSkippingEmpty(line.words, '\t')) result += (result.empty() ? "" : "\r") + w;
    }
  }
  return result;
}

std::multiset<std::string> OraclePhonetic(const TPublicationModel& model, TPhoneticIndex& coder,
                                          const std::string& term) {
  const std::string code = coder.GetCode(term);
  std::vector<std::string> result = {term};
  std::vector<std::string> words = Lines(OracleLookup(model, &TBookModel::phon, code));
  if (!words.empty()) {
    // With a star after the first position, words that merely extend the text regained from the
    // code are dropped, while a word equal to it stays.
    const size_t star = term.find('*');
    if (star != std::string::npos && star != 0) {
      std::string p = coder.ReverseCode(code);
      p.erase(std::remove(p.begin(), p.end(), '*'), p.end());
      p = AnsiLowerCase(p);
      std::erase_if(words, [&](const std::string& w) {
        std::string l = AnsiLowerCase(w);
        return l.starts_with(p) && l != p;
      });
    }
    result = words;
  }
  // A leading star adds the words with that ending, found by a prefix match on the reversed code.
  // If the forward lookup found nothing, the starred term itself stays in the result beside them.
  if (term.starts_with("*")) {
    const std::string c2 = coder.GetCode(TTools::ReverseKeepEntities(term.substr(1)));
    for (const std::string& w : Lines(OracleLookup(model, &TBookModel::rphon, c2 + "*"))) {
      // Skips words already present, but duplicates from the forward lookup are kept.
      if (std::find(result.begin(), result.end(), w) == result.end()) result.push_back(w);
    }
  }
  return {result.begin(), result.end()};
}

TEST(SearchTermExpansion, PhoneticAgreesWithTheModel) {
  TPhoneticIndex coder;
  coder.SetRules(kRules);
  // The fixed seed makes a failing round repeatable.
  TRandom random(1114);
  auto word = [&] {
    std::string w;
    // Gives two to six letters; the star placement below relies on at least two.
    for (int n = 2 + static_cast<int>(random.Below(5)); n > 0; --n) w += "hausbtmnroe"[random.Below(11)];
    return w;
  };
  for (int round = 0; round < 4; ++round) {
    Tools t;
    for (TBookModel& book : t.model.books) {
      for (int n = static_cast<int>(random.Below(15)); n > 0; --n) {
        std::string w = word();
        book.phon.push_back({coder.GetCode(w), w});
        book.rphon.push_back({coder.GetCode(TTools::ReverseKeepEntities(w)), w});
      }
    }
    t.Open("phonetic" + std::to_string(round));
    std::vector<std::string> vocabulary;
    for (const TBookModel& book : t.model.books)
      for (const TWordLine& line : book.phon) vocabulary.push_back(line.words);
    int found = 0;
    for (int probe = 0; probe < 30; ++probe) {
      // Mostly words of the books, so that the lookups find something.
      std::string term = probe % 4 == 3 || vocabulary.empty() ? word() : vocabulary[random.Below(vocabulary.size())];
      switch (probe % 3) {
        // Cuts off a random start but leaves at least two letters: haus gives *haus, *aus or *us.
        case 1: term = "*" + term.substr(random.Below(term.size() - 1)); break;
        // Puts the star strictly inside the word, as in h*aus or hau*s, never first or last.
        case 2: term.insert(1 + random.Below(term.size() - 1), "*"); break;
        default: break;
      }
      // A term that finds nothing returns itself, so a result without the term proves a hit. Plain
      // words that find themselves are not counted, which makes this a lower bound.
      found += LineSet(t.tools.ExpandPhonetic(term)).count(term) == 0;
      EXPECT_EQ(LineSet(t.tools.ExpandPhonetic(term)), OraclePhonetic(t.model, coder, term)) << term;
    }
    EXPECT_GT(found, 5) << "too few terms found anything to tell";
  }
}

TEST(SearchTermExpansion, Synonyms) {
  Tools t;
  t.Open("synonyms");
  TStringList list;
  list.Add(std::string(FuzzyTermMarker) + "haus");
  list.Add("baum");
  t.tools.ExpandSynonyms(&list);
  // The marker is gone from the expanded entry, the synonym follows directly after its word, and
  // baum, which has none, keeps its place.
  EXPECT_EQ(list.Text(), "haus\r\nheim\r\nbaum\r\n");
  // A null list must simply be tolerated.
  t.tools.ExpandSynonyms(nullptr);

  // No synonym file in the program folder: unchanged, the fuzzy marker included.
  t.tools.FProgramDir = quilltest::SubFolder("nosynonyms");
  list.Clear();
  list.Add(std::string(FuzzyTermMarker) + "haus");
  t.tools.ExpandSynonyms(&list);
  EXPECT_EQ(list.Text(), std::string(FuzzyTermMarker) + "haus\r\n");
}

TEST(SearchTermExpansion, Placeholders) {
  Tools t;
  t.model.books[0].info = {{"Titel", "Handbuch"}};
  t.Open("placeholders", 1);
  t.tools.FUserName = "Leser";
  t.tools.FCompanyName = "Firma";
  t.tools.FProductVersion = "5.1";
  std::string fileVersion;
  // Read at run time, so the expected value follows the version of the test program.
  plat::OwnVersionValue("FileVersion", fileVersion);
  struct Case {
    const char* name;
    std::string expected;
  };
  // The name matches with exclamation marks on both sides, on one side or without them, and
  // regardless of case. Unknown names and missing info entries give an empty string.
  for (const Case& c : {Case{"!user!", "Leser"}, Case{"User", "Leser"}, Case{"!company", "Firma"},
                        Case{"productversion!", "5.1"}, Case{"info.Titel", "Handbuch"}, Case{"info.fehlt", ""},
                        Case{"FileVersion", fileVersion}, Case{"Unbekannt", ""}}) {
    EXPECT_EQ(t.tools.ResolvePlaceholder(c.name), c.expected) << c.name;
  }
  // Were it empty, the FileVersion case could not be told from an unknown name.
  EXPECT_FALSE(fileVersion.empty());
}

}  // namespace
