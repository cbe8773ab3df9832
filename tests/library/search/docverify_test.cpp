#include "library/search/docverify.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <random>

#include "core/settings.h"
#include "document/qlxparser.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

const std::string FF = "\xFF";

TEST(DocumentChecks, SeparatorsBecomeBlanksOutsideEntities) {
  InitCharWrapTable();
  struct Case {
    const char* text;
    const char* mapped;
  } cases[] = {
      {"a;b:c", "a b c"},       {"gr&uuml;n;", "gr&uuml;n "}, {"M&uuml;ller\r\n(Haus)", "M&uuml;ller   Haus "},
      {"a & b; c", "a & b  c"},  // a lone "&" shields nothing
      {"&;x", "& x"},
  };
  for (const Case& c : cases) EXPECT_EQ(MapSeparatorsOutsideEntities(c.text), c.mapped) << c.text;
}

TEST(DocumentChecks, PhrasesNeedTheirWordsInOrderWithOnlyBlanksBetween) {
  const std::string text = LowerDocumentText(" Das alte Haus  steht am gr&uuml;nen Baum. Haus am Meer ");
  struct Case {
    std::string phrase;
    bool found;
  } cases[] = {
      {"alte" + FF + "haus", true},
      {"haus steht am", true},                   // more than one blank between words is fine
      {"HAUS" + FF + "AM" + FF + "MEER", true},  // a later start of the first word
      {"haus" + FF + "alte", false},
      {"alte" + FF + "steht", false},
      {"gr\xFCnen baum", true},  // the phrase is compared in the books' entity form
      {"gr&uuml;nen" + FF + "baum", true},
      {"baum haus", false},  // "baum." stands before haus
      {"lte haus", true},    // words are found as parts of words, as in the index's candidates
      {"", false},
      {FF, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PhraseMatchText(text, c.phrase), c.found) << c.phrase;
}

TEST(DocumentChecks, NearnessCountsTheWordsBetweenInTheirOrder) {
  // haus at 1; baum at 7 (five words between); hof at 8; dach at 1+2.
  const std::string text = LowerDocumentText(" haus mit dach und mit einem Baum Hof ");
  struct Case {
    const char* first;
    const char* second;
    int distance;
    bool single;
    bool near;
  } cases[] = {
      {"haus", "baum", 5, false, true},                                       // five words between
      {"haus", "hof", 5, false, false},                                       // six
      {"haus", "hof", 6, false, true},    {"baum", "haus", 5, false, false},  // the order counts
      {"haus", "mit", 5, true, true},                                         // side by side
      {"haus", "dach", 5, true, false},   {"haus", "dach", 1, false, true},   // one word between
      {"haus", "dach", 0, false, true},                                       // distance 0 counts as 1
      // A negative distance is taken as given: no two words are near, unless side by side is asked.
      {"haus", "mit", -1, false, false},  {"haus", "mit", -1, true, true},
      {"haus", "hof", INT32_MAX, false, true},                                // any distance, no overflow
      {"hau", "dach", 5, false, false},                                       // whole words only
      {"hau*", "dach", 5, false, true},                                       // unless a wildcard frees that side
      {"haus", "*ach", 5, false, true},   {"haus", "dac*", 5, false, true},   {"HAUS", "BAUM", 5, false, true},
      {"haus", "fehlt", 5, false, false}, {"fehlt", "haus", 5, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NearMatchText(text, c.first, c.second, c.distance, c.single, "*"), c.near)
        << c.first << " NAHE " << c.second << " /" << c.distance << (c.single ? " single" : "");
}

TEST(DocumentChecks, NearnessTriesEveryOccurrenceOfTheFirstWord) {
  const std::string text = LowerDocumentText(" a x x x x x x x b a x b ");
  EXPECT_TRUE(NearMatchText(text, "a", "b", 1, false, "*"));
  EXPECT_FALSE(NearMatchText(text, "a", "b", 1, true, "*"));
  // Query words are compared in the books' entity form.
  EXPECT_TRUE(NearMatchText(LowerDocumentText(" M&uuml;ller und Haus "), "M\xDCller", "haus", 5, false, "*"));
  // A document holding the character itself matches too.
  EXPECT_TRUE(NearMatchText(LowerDocumentText(" M\xDCller und Haus "), "m\xFCller", "haus", 5, false, "*"));
  EXPECT_TRUE(NearMatchText(LowerDocumentText(" M\xFCller und Haus "), "M&Uuml;ller", "haus", 5, false, "*"));
  EXPECT_TRUE(PhraseMatchText(LowerDocumentText(" gr\xFCnen Baum "),
                              "gr&uuml;nen\xFF"
                              "baum"));
  // A word near itself needs a second occurrence.
  EXPECT_TRUE(NearMatchText(" a x a ", "a", "a", 5, false, "*"));
  EXPECT_FALSE(NearMatchText(" a x b ", "a", "a", 5, false, "*"));
  // An occurrence both words share is passed over, not the end of the test: one more
  // matching word never makes a document fail.
  EXPECT_TRUE(NearMatchText(" haus am bauhaus ", "*haus", "bauhaus", 5, false, "*"));
  EXPECT_TRUE(NearMatchText(" bauhaus am bauhaus ", "bau*", "bauhaus", 5, false, "*"));
  EXPECT_FALSE(NearMatchText(" bauhaus am dach ", "bau*", "bauhaus", 5, false, "*"));
}

TEST(DocumentChecks, NearHitWordsAndPairs) {
  EXPECT_EQ(NearHitWord("haus*", "*baum", "*"), "haus" + FF + "*" + FF + "baum");
  EXPECT_EQ(NearHitWord("haus", "baum", "?%"), "haus" + FF + "?" + FF + "baum");
  EXPECT_EQ(NearHitWord("haus", "baum", ""), "haus" + FF + "*" + FF + "baum");
  std::string hit;
  EXPECT_TRUE(NearMatchText(" haus baum ", "haus*", "*baum", 5, false, "*", &hit));
  EXPECT_EQ(hit, "haus" + FF + "*" + FF + "baum");
  hit.clear();
  EXPECT_TRUE(NearMatchText(" haus baum ", "haus", "baum", 5, true, "*", &hit));
  EXPECT_EQ(hit, "");  // a side-by-side test leaves no mark word

  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(PairNearWords("haus ODER hof", "baum", "ODER"), (Pairs{{"haus", "baum"}, {"hof", "baum"}}));
  EXPECT_EQ(PairNearWords("a", "x y z", "ODER"), (Pairs{{"a", "x"}, {"a", "y"}, {"a", "z"}}));
  EXPECT_EQ(PairNearWords("a b c", "x  y", "ODER"), (Pairs{{"a", "x"}, {"b", "y"}, {"c", "y"}}));
  EXPECT_EQ(PairNearWords("KODER", "x", "ODER"), (Pairs{{"KODER", "x"}}));  // only the whole word goes
  EXPECT_TRUE(PairNearWords("ODER", "x", "ODER").empty());
  EXPECT_TRUE(PairNearWords("a", " ", "ODER").empty());
}

// The checks on a kept text's word places against the checks on the text, over random
// texts of short, overlapping words (one letter, prefixes and suffixes of each other,
// entities, runs of blanks, words at the very ends) and random pairs and phrases; the store
// is cleared halfway, so that the numbers change under the phrases' remembered words. Each
// check runs twice, the second time on the places kept by the first; with a small budget
// the places are found again every time.
class KeptWordChecks : public ::testing::TestWithParam<size_t> {};

TEST_P(KeptWordChecks, AgreeWithChecksOnTheText) {
  InitCharWrapTable();
  const std::vector<std::string> words = {"a",    "b",  "ab",       "ba",   "aa",  "abc", "bau",
                                          "haus", "bauhaus", "M\xFCller", "m&uuml;ller", "x*y", "ha"};
  const std::vector<std::string> forms = {"a",   "b",    "ab",  "Ba",       "aa",          "abc",         "BAU",
                                          "haus", "bauhaus", "bau*", "*haus", "*au*", "m\xFCller", "M&Uuml;ller", "x*y",
                                          "h",   "us",   "*",   "ha"};
  std::mt19937 random(11);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  std::vector<std::unique_ptr<TPhraseWords>> phrases;
  std::vector<std::string> phraseTexts;
  for (int p = 0; p < 40; ++p) {
    std::string phrase = pick(forms);
    for (int n = static_cast<int>(random() % 4); n > 0; --n) phrase += (random() % 2 ? " " : FF) + pick(forms);
    phraseTexts.push_back(phrase);
    phrases.push_back(std::make_unique<TPhraseWords>(phrase));
  }
  TDocTextStore store(GetParam());
  int decided = 0, nearPasses = 0, phrasePasses = 0;
  for (uint64_t from : {0, 300}) {
    store.Clear();
    std::vector<std::string> texts;
    for (uint64_t key = from; key < from + 300; ++key) {
      std::string raw(random() % 4 == 0 ? 0 : 1 + random() % 2, ' ');
      const int length = 1 + static_cast<int>(random() % 14);
      for (int i = 0; i < length; ++i) {
        if (i > 0) raw.append(random() % 4 == 0 ? 2 : 1, ' ');
        raw += pick(words);
      }
      raw.append(random() % 4 == 0 ? 0 : 1, ' ');
      texts.push_back(LowerDocumentText(raw));
      ASSERT_TRUE(store.Keep(key, texts.back()));
    }
    for (uint64_t key = from; key < from + 300; ++key) {
      const std::string& text = texts[key - from];
      for (int q = 0; q < 20; ++q) {
        const std::string first = pick(forms), second = pick(forms);
        const int32_t distance = std::vector<int32_t>{-1, 0, 1, 2, 5}[random() % 5];
        const bool single = random() % 4 == 0;
        TNearWords near(first, second, distance, single, "*");
        const std::optional<bool> kept = near.Match(store, key);
        if (!kept) continue;
        ++decided;
        nearPasses += *kept;
        ASSERT_EQ(*kept, NearMatchText(text, first, second, distance, single, "*"))
            << "[" << text << "] " << first << " NAHE " << second << " " << distance << (single ? " single" : "");
        ASSERT_EQ(near.Match(store, key), kept) << "again: [" << text << "] " << first << " NAHE " << second;
      }
      for (int again = 0; again < 2; ++again) {
        for (size_t p = 0; p < phrases.size(); ++p) {
          const std::optional<bool> kept = phrases[p]->Match(store, key);
          ASSERT_TRUE(kept.has_value());
          phrasePasses += *kept;
          ASSERT_EQ(*kept, PhraseMatchText(text, phraseTexts[p]))
              << "[" << text << "] " << phraseTexts[p] << (again ? " again" : "");
        }
      }
    }
    EXPECT_FALSE(phrases[0]->Match(store, from + 300).has_value());  // no text kept
  }
  EXPECT_GT(decided, 3000);
  EXPECT_GT(nearPasses, 300);
  EXPECT_GT(phrasePasses, 300);
  // A word of no kept text: the text decides nothing, an unkept key is not decided.
  TNearWords unknown("zzz", "a", 5, false, "*");
  EXPECT_EQ(unknown.Match(store, 300), std::optional<bool>(false));
  EXPECT_FALSE(unknown.Match(store, 5000).has_value());
}

INSTANTIATE_TEST_SUITE_P(DocumentChecks, KeptWordChecks, ::testing::Values(size_t{1} << 24, size_t{1} << 16));

// Phrases of more distinct words than the store keeps sets for, after shorter ones: the
// text tells them, and the shorter ones are still decided on the places, rightly.
TEST(DocumentChecks, LongPhrasesAfterShorterOnesOnKeptTexts) {
  InitCharWrapTable();
  std::string text = " ";
  std::vector<std::string> words;
  for (int i = 0; i < 45; ++i) {
    words.push_back("wort" + std::to_string(i));
    text += words.back() + " ";
  }
  TDocTextStore store(1 << 20);
  ASSERT_TRUE(store.Keep(1, text));
  ASSERT_TRUE(store.Keep(2, " wort0 wort1 wort2 "));
  auto phrase = [&](size_t from, size_t count) {
    std::string joined;
    for (size_t i = from; i < from + count; ++i) joined += (joined.empty() ? "" : FF) + words[i];
    return joined;
  };
  const struct {
    size_t from, count;
    bool decided;
  } cases[] = {{0, 20, true}, {0, 43, false}, {2, 33, false}, {1, 32, true}, {0, 20, true}, {10, 3, true}};
  for (const auto& c : cases) {
    TPhraseWords check(phrase(c.from, c.count));
    for (uint64_t key : {1, 2}) {
      const std::optional<bool> kept = check.Match(store, key);
      const std::string& on = key == 1 ? text : std::string(" wort0 wort1 wort2 ");
      if (kept) {
        EXPECT_EQ(*kept, PhraseMatchText(on, phrase(c.from, c.count))) << c.count << " words";
      }
      if (key == 1) {
        EXPECT_EQ(kept.has_value(), c.decided) << c.count << " words from " << c.from;
      }
    }
  }
}

std::string Paragraphs(const std::vector<std::string>& paragraphs) {
  std::string source = "<FILE>";
  for (const std::string& p : paragraphs) source += "<P>" + p + "</P>";
  return source + "</FILE>";
}

TDocumentModel Document(const std::string& name, const std::string& source, TLooseFile loose = TLooseFile::None) {
  TDocumentModel doc;
  doc.name = name;
  doc.content = QLXFromSource(source, vocDocument);
  doc.loose = loose;
  return doc;
}

// Documents written into a book by the publication writer, checked through the book set as
// the search checks its candidates.
class VerifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCharWrapTable();
    SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
  }
  void TearDown() override {
    SetQLXWrapNamesSource({});
    SetTextRuleMachines(nullptr);
    InitCharWrapTable();
    GlobalTools = nullptr;
  }

  void Write(std::vector<TDocumentModel> documents, const std::string& config = "") {
    book_ = TBookModel();
    book_.key = "mainbook/mainbook";
    book_.folder = "mainbook";
    book_.config = "[Book]\r\nTitle=Haupt\r\n" + config;
    book_.documents = std::move(documents);
    for (const TDocumentModel& doc : book_.documents) book_.contents.push_back(ContentsEntry(doc.name, doc.name));
    TPublicationModel model;
    model.books = {book_};
    root_ = quilltest::SubFolder("pub" + std::to_string(++written_));
    std::string error;
    ASSERT_TRUE(WritePublication(model, root_, &error)) << error;
  }

  std::unique_ptr<TBookSet> Open() const {
    auto set = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    set->AddBook(root_ + "mainbook\\mainbook", "mainbook/mainbook");
    return set;
  }

  std::string Site(const std::string& name) const {
    return std::to_string(BuildContainer(book_).siteIdsByName.at(name));
  }

  static bool Near(TBookSet& set, const std::string& item, const std::string& first, const std::string& second) {
    bool found = true;
    set.VerifyDocument(set.Book(0).IndexSearch.get(), item, first, second, found, false);
    return found;
  }
  static bool Exact(TBookSet& set, const std::string& item, const std::string& chain) {
    bool found = true;
    set.VerifyDocument(set.Book(0).IndexSearch.get(), item, chain, "", found, true);
    return found;
  }

  TBookModel book_;
  std::string root_;
  int written_ = 0;
};

TEST_F(VerifyTest, DocumentsAreReadFromTheirBook) {
  Write({Document("haus.xml", Paragraphs({"Das alte Haus steht am gr&uuml;nen Baum", "rote", "Rose"})),
         Document("zeilen.xml", Paragraphs({"rote\r\nRose"})), Document("leer.xml", "<FILE></FILE>")});
  auto set = Open();
  const std::string haus = Site("haus.xml");
  EXPECT_TRUE(Near(*set, haus, "haus", "baum"));
  EXPECT_FALSE(Near(*set, haus, "baum", "haus"));
  EXPECT_TRUE(Exact(*set, haus, "alte" + FF + "haus"));
  EXPECT_TRUE(Exact(*set, haus, "gr\xFCnen" + FF + "baum"));
  // Paragraphs and line breaks separate words.
  EXPECT_TRUE(Exact(*set, haus, "rote" + FF + "rose"));
  EXPECT_TRUE(Exact(*set, Site("zeilen.xml"), "rote" + FF + "rose"));
  // The entry may carry its book; anchors and queries are no part of the site id.
  EXPECT_TRUE(Exact(*set, "mainbook/mainbook/" + haus + "#a1?x", "alte" + FF + "haus"));
  // Nothing to read, nothing that passes.
  EXPECT_FALSE(Exact(*set, Site("leer.xml"), "rote"));
  EXPECT_FALSE(Exact(*set, "999999", "rote"));
  EXPECT_FALSE(Exact(*set, "abc", "rote"));
  bool found = true;
  TQLIndexSearch stranger("x", "x\\x", "", 0);
  set->VerifyDocument(&stranger, haus, "alte" + FF + "haus", "", found, true);
  EXPECT_FALSE(found);
}

TEST_F(VerifyTest, WithoutWrapNamesElementsJoinTheirTexts) {
  SetQLXWrapNamesSource([](TStringList&) {});
  Write({Document("haus.xml", Paragraphs({"rote", "Rose"}))});
  auto set = Open();
  EXPECT_FALSE(Exact(*set, Site("haus.xml"), "rote" + FF + "rose"));
  EXPECT_TRUE(Exact(*set, Site("haus.xml"), "roterose"));
}

TEST_F(VerifyTest, SubDocumentsStandWhereTheirElementsStood) {
  Write({Document("mit.xml",
                  "<FILE><P>Anfang</P><SUBDOC SRC=\" teil \"></SUBDOC><P>Mitte</P>"
                  "<SUBDOC SRC=\"zwei\"/><P>Ende</P><SUBDOC SRC=\"fehlt\"/></FILE>"),
         Document("teil.xml", Paragraphs({"erster Teil"})), Document("zwei.xml", Paragraphs({"zweiter Teil"})),
         Document("hinten.xml", "<FILE><SUBDOC SRC=\"teil\"/></FILE>"),
         Document("bloss.xml", "<FILE>Haus Baum</FILE>")});
  auto set = Open();
  const std::string mit = Site("mit.xml");
  EXPECT_TRUE(Exact(*set, mit, "anfang erster teil mitte zweiter teil ende"));
  EXPECT_FALSE(Exact(*set, mit, "anfang mitte"));
  // At the very end of the text the sub-document is appended.
  EXPECT_TRUE(Exact(*set, Site("hinten.xml"), "erster teil"));
  // The last word of a document is a word too, whatever element closes it.
  EXPECT_TRUE(Near(*set, Site("bloss.xml"), "haus", "baum"));
}

TEST_F(VerifyTest, NearPassesLeaveTheirMarkWord) {
  Write({Document("haus.xml", Paragraphs({"Das Haus am Baum", "ein Hof und ein Tor"}))});
  auto set = Open();
  const std::string haus = Site("haus.xml");
  EXPECT_TRUE(Near(*set, haus, "haus ODER hof", "tor"));  // hof NAHE tor
  EXPECT_TRUE(Near(*set, haus, "Haus*", "*baum"));
  EXPECT_TRUE(Near(*set, haus, "haus*", "*baum"));  // the same word again
  EXPECT_FALSE(Near(*set, haus, "tor", "haus"));
  EXPECT_EQ(set->HitWords(), "hof" + FF + "*" + FF + "tor^haus" + FF + "*" + FF + "baum");
  // Value lists: any word of the first with any of the second.
  EXPECT_TRUE(Near(*set, haus, "[dach,hof]", "tor"));
  EXPECT_FALSE(Near(*set, haus, "[dach,tor]", "[hof,haus]"));
  EXPECT_TRUE(Near(*set, haus, "das", "[x,,baum]"));
}

TEST_F(VerifyTest, TheWordCountOptionSetsTheDistance) {
  Write({Document("haus.xml", Paragraphs({"haus eins zwei drei baum"}))});
  auto set = Open();
  TTools tools;
  GlobalTools = &tools;
  for (const auto& [count, near] :
       std::vector<std::pair<std::string, bool>>{{"3", true}, {"2", false}, {"0", false}, {"", true}, {"x", false}}) {
    tools.FOptions.SetValue("SEARCHNAHEWORDCOUNT", count);
    EXPECT_EQ(Near(*set, Site("haus.xml"), "haus", "baum"), near) << count;
  }
}

TEST_F(VerifyTest, ASearchReadsEachDocumentOnce) {
  Write({Document("lose.xml", Paragraphs({"haus und baum"}), TLooseFile::BySiteId)});
  auto set = Open();
  const std::string site = Site("lose.xml");
  char loose[32];
  std::snprintf(loose, sizeof loose, "%012d.qlx", std::stoi(site));
  const std::string file = root_ + "mainbook/" + loose;
  ASSERT_TRUE(std::filesystem::exists(file));

  set->BeginDocTextCache();
  EXPECT_TRUE(Near(*set, site, "haus", "baum"));
  std::filesystem::remove(file);
  EXPECT_TRUE(Near(*set, site, "haus", "baum"));  // from the text kept for the search
  EXPECT_TRUE(Exact(*set, site, "und baum"));
  set->BeginDocTextCache();
  set->EndDocTextCache();
  EXPECT_TRUE(Exact(*set, site, "und baum"));  // nested: the outer search still runs
  set->EndDocTextCache();
  EXPECT_FALSE(Near(*set, site, "haus", "baum"));
}

// Texts kept from one search to the next are those of the book as it is now: under the
// separator table in force, and never those of a container file that was replaced.
TEST_F(VerifyTest, TextsKeptBetweenSearchesFollowTheBook) {
  Write({Document("haus.xml", Paragraphs({"haus und baum"})), Document("hof.xml", Paragraphs({"hofxtor"}))});
  auto set = Open();
  const std::string haus = Site("haus.xml"), hof = Site("hof.xml");
  for (int search = 0; search < 2; ++search) {
    set->BeginDocTextCache();
    EXPECT_TRUE(Near(*set, haus, "haus", "baum"));
    EXPECT_TRUE(Exact(*set, hof, "hofxtor"));
    EXPECT_FALSE(Near(*set, hof, "hof", "tor"));
    set->EndDocTextCache();
  }
  EXPECT_TRUE(Exact(*set, haus, "und baum"));

  // "x" separates words now.
  LoadCharWrapTable("", "[CharWrap]\r\nx=1\r\n");
  EXPECT_TRUE(Near(*set, hof, "hof", "tor"));

  // Written anew with other words (the same site ids): the reader does not read the new
  // container before it is told to (another medium), and no kept text stands in for it.
  book_.documents = {Document("haus.xml", Paragraphs({"baum und haus"})), Document("hof.xml", Paragraphs({"hofxtor"}))};
  TPublicationModel model;
  model.books = {book_};
  ASSERT_TRUE(WritePublication(model, root_));
  ASSERT_EQ(Site("haus.xml"), haus);
  set->BeginDocTextCache();
  EXPECT_FALSE(Near(*set, haus, "haus", "baum"));
  set->EndDocTextCache();
}

TEST_F(VerifyTest, PhoneticBooksCompareCodesWithCodes) {
  quilltest::WriteFile(quilltest::SubFolder("program") + "KeyPhonetic.cfg",
                       "sch=S\r\nch=X\r\ne=A\r\nl=L\r\nu=A\r\nt=T\r\n");
  // Schule is spelled schele by its code, Tute tete.
  Write({Document("schule.xml", Paragraphs({"Die Schule und die Tute"}))}, "[Search]\r\nNST=1\r\n");
  TTools tools;
  tools.FProgramDir = plat::FromNativePath(quilltest::SubFolder("program"));
  LoadTextRules(tools);
  ASSERT_TRUE(tools.HasPhoneticIndex());
  InitCharWrapTable();
  GlobalTools = &tools;
  tools.FBookSet = TakeOwnership(Open().release());
  TBookSet& set = *tools.FBookSet;
  ASSERT_TRUE(set.NST());
  const std::string site = Site("schule.xml");
  EXPECT_EQ(tools.PhoneticText("schele"), "schele");
  EXPECT_TRUE(Near(set, site, "schele", "tete"));
  EXPECT_TRUE(Exact(set, site, "schele"));
  // Terms that are not codes search the text as it is.
  EXPECT_TRUE(Near(set, site, "schule", "tute"));
  EXPECT_FALSE(Near(set, site, "schele", "tute"));
  // Each word after a blank of its own; the blanks between stay, and one at each end, so
  // that the first and the last word are found as words.
  EXPECT_EQ(set.PhoneticDocumentText(" Die  Schule "), " e   schele ");
}

// Random documents of a small vocabulary against what their words say. No word of the
// vocabulary lies inside another or across a blank, so the checks' substring search
// finds exactly the words.
TEST_F(VerifyTest, ChecksAgreeWithTheDocumentsWords) {
  const std::vector<std::string> vocabulary = {"alpha", "bravo", "celto", "delta", "echos", "fanta", "golfs"};
  std::mt19937 random(7);
  std::vector<std::vector<std::string>> texts;
  std::vector<TDocumentModel> documents;
  for (int d = 0; d < 12; ++d) {
    std::vector<std::string> words;
    std::vector<std::string> paragraphs(1);
    const int length = 5 + static_cast<int>(random() % 30);
    for (int i = 0; i < length; ++i) {
      std::string word = vocabulary[random() % vocabulary.size()];
      words.push_back(word);
      if (random() % 3 == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
      if (random() % 5 == 0) paragraphs.emplace_back();
      paragraphs.back() += (paragraphs.back().empty() ? "" : " ") + word;
    }
    texts.push_back(words);
    documents.push_back(Document("d" + std::to_string(d) + ".xml", Paragraphs(paragraphs)));
  }
  Write(documents);
  auto set = Open();
  auto nearOracle = [](const std::vector<std::string>& words, const std::string& a, const std::string& b) {
    for (size_t i = 0; i < words.size(); ++i)
      for (size_t j = i + 1; j < words.size() && j <= i + 6; ++j)
        if (words[i] == a && words[j] == b) return true;
    return false;
  };
  auto exactOracle = [](const std::vector<std::string>& words, const std::vector<std::string>& phrase) {
    for (size_t i = 0; i + phrase.size() <= words.size(); ++i)
      if (std::equal(phrase.begin(), phrase.end(), words.begin() + static_cast<long>(i))) return true;
    return false;
  };
  set->BeginDocTextCache();
  int passes = 0;
  for (int d = 0; d < 12; ++d) {
    const std::string site = Site("d" + std::to_string(d) + ".xml");
    for (const std::string& a : vocabulary)
      for (const std::string& b : vocabulary) {
        const bool near = nearOracle(texts[d], a, b);
        passes += near;
        ASSERT_EQ(Near(*set, site, a, b), near) << "doc " << d << ": " << a << " NAHE " << b;
        for (const std::string& c : {std::string(), vocabulary[random() % vocabulary.size()]}) {
          std::vector<std::string> phrase = {a, b};
          if (!c.empty()) phrase.push_back(c);
          std::string chain = a + FF + b + (c.empty() ? "" : FF + c);
          ASSERT_EQ(Exact(*set, site, chain), exactOracle(texts[d], phrase)) << "doc " << d << ": " << chain;
        }
      }
  }
  set->EndDocTextCache();
  EXPECT_GT(passes, 50);
}

}  // namespace
