#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/routines.h"
#include "core/settings.h"
#include "library/search/indexsearch.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;
using quilltest::Le32;

namespace {

std::string Line(int32_t offset, int32_t count, const std::string& key) {
  return IntToHex8(offset) + IntToHex8(count) + key;
}

// A book folder with hand-written index files.
class IndexSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = quilltest::SubFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }

  void WriteIndex(const std::string& name, const std::vector<std::string>& lines, char lineEnd = '\n',
                  const std::string& dat = std::string()) {
    std::string text;
    for (const std::string& line : lines) text += line + lineEnd;
    quilltest::WriteFile(folder_ + "QLB_book_" + name + ".idx", text);
    quilltest::WriteFile(folder_ + "QLB_book_" + name + ".dat", dat);
  }

  std::unique_ptr<TQLIndexSearch> Open() {
    return std::make_unique<TQLIndexSearch>("mainbook/mainbook", plat::FromNativePath(folder_) + "book", "", 0);
  }

  // The distinct keys of the lines found.
  static std::vector<std::string> Keys(const std::vector<std::string>& lines) {
    std::vector<std::string> keys;
    for (const std::string& line : lines) keys.push_back(ParseIndexLine(line).key);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
  }

  std::string folder_;
};

std::vector<std::string> WordLines() {
  std::vector<std::string> lines;
  int id = 1;
  for (const char* key : {"baum", "haus", "haus", "hausboot", "hauser", "hof", "m", "maus", "zaun"}) {
    lines.push_back(Line(-1, id++, key));
  }
  return lines;
}

TEST_F(IndexSearchTest, LookupsAgreeForLfAndCrLineEnds) {
  const struct {
    const char* term;
    std::vector<std::string> keys;
  } cases[] = {
      {"haus*", {"haus", "hausboot", "hauser"}},
      {"haus", {"haus"}},
      {"HAUS", {"haus"}},
      {"\"haus*\"", {"haus"}},  // quoted: only the word without the wildcard
      {"*haus", {"haus"}},      // a leading wildcard goes
      {"*aus", {}},
      {"*haus*", {"haus", "hausboot", "hauser"}},
      {"baum", {"baum"}},  // first line
      {"zaun", {"zaun"}},  // last line
      {"b*", {"baum"}},
      {"z*", {"zaun"}},
      {"aaa", {}},
      {"zzz", {}},
      {"", {}},
      {"<=m", {"baum", "haus", "hausboot", "hauser", "hof", "m"}},
      {"<m", {"baum", "haus", "hausboot", "hauser", "hof"}},
      {">m", {"maus", "zaun"}},
      {">=maus", {"maus", "zaun"}},
      {">zaun", {}},
  };
  for (char lineEnd : {'\n', '\r'}) {
    WriteIndex("words", WordLines(), lineEnd);
    quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\nwords=1\r\n");
    auto search = Open();
    ASSERT_TRUE(search->SelectIndex("words"));
    for (const auto& c : cases) EXPECT_EQ(Keys(search->FindKey(c.term)), c.keys) << c.term << " " << int(lineEnd);
  }
}

TEST_F(IndexSearchTest, DuplicateKeysAreEachFound) {
  WriteIndex("words", WordLines());
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("words"));
  std::vector<std::string> found = search->FindKey("haus");
  found.erase(std::unique(found.begin(), found.end()), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{Line(-1, 2, "haus"), Line(-1, 3, "haus")}));
}

TEST_F(IndexSearchTest, ReadLineAtStepsForwardAndBack) {
  WriteIndex("words", {Line(-1, 1, "a"), Line(-1, 2, "b"), Line(-1, 3, "c")});
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("words"));
  const int64_t len = 18;  // 17 characters and the line end
  search->FPos = len + 4;
  EXPECT_EQ(search->ReadLineAt(false), Line(-1, 2, "b"));
  EXPECT_EQ(search->FPos, len);
  EXPECT_EQ(search->ReadLineAt(true), Line(-1, 3, "c"));
  EXPECT_EQ(search->FPos, 2 * len);
  EXPECT_EQ(search->ReadLineAt(true), Line(-1, 3, "c"));  // past the end: the last line
  search->FPos = 0;
  EXPECT_EQ(search->ReadLineAt(true), Line(-1, 2, "b"));  // a forward step skips the first line
  search->FPos = 0;
  search->FSequentialRead = true;
  EXPECT_EQ(search->ReadLineAt(true), Line(-1, 1, "a"));  // ... unless the scan reads from the start
}

TEST_F(IndexSearchTest, KeysWithTabsAndCleanedTerms) {
  WriteIndex("field", {Line(-1, 1, "abc\textra text"), Line(-1, 2, "\tdef\tmore"), Line(-1, 3, "xyz")});
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("field"));
  EXPECT_EQ(Keys(search->FindKey("a-b c")), (std::vector<std::string>{"abc"}));  // cleaned before a TAB
  EXPECT_EQ(Keys(search->FindKey("def")), (std::vector<std::string>{"def"}));
  EXPECT_TRUE(search->FindKey("extra").empty());
  EXPECT_EQ(search->CompareKey(Line(-1, 1, "abc\tx"), "ab.c", false), 0);
  EXPECT_NE(search->CompareKey(Line(-1, 1, "abc"), "ab.c", false), 0);  // no TAB: the term stays
}

TEST_F(IndexSearchTest, NumericIndexComparesValues) {
  WriteIndex("year", {Line(-1, 1, "9"), Line(-1, 2, "10"), Line(-1, 3, "010"), Line(-1, 4, "100")});
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("year"));
  search->FNumericIndex = true;
  std::vector<std::string> ten = search->FindKey("10");
  ten.erase(std::unique(ten.begin(), ten.end()), ten.end());
  EXPECT_EQ(ten, (std::vector<std::string>{Line(-1, 2, "10"), Line(-1, 3, "010")}));
  EXPECT_EQ(Keys(search->FindKey(">=10")), (std::vector<std::string>{"010", "10", "100"}));
  EXPECT_EQ(Keys(search->FindKey("<10")), (std::vector<std::string>{"9"}));
  EXPECT_LT(search->CompareKey(Line(-1, 1, "9"), "100", false), 0);
}

TEST_F(IndexSearchTest, IdIndexMatchesBlanksAgainstDashesAndScansWhenMissed) {
  WriteIndex("qlid", {Line(-1, 1, "abc-100"), Line(-1, 2, "abc-123"), Line(-1, 3, "abd-1"), Line(-1, 4, "b")});
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("qlid"));
  search->FCollectHitWords = false;
  EXPECT_EQ(Keys(search->FindKey("abc 123")), (std::vector<std::string>{"abc-123"}));
  quilltest::LogCapture log;
  EXPECT_TRUE(search->FindKey("abc-999").empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("ACHTUNG: kann id abc-999 nicht finden, starte squenzielle Suche!"), std::string::npos);
}

TEST_F(IndexSearchTest, EntitiesExpandThroughTheKeyRules) {
  TTools tools;
  tools.FKeyEntities = std::make_unique<TStringList>();
  tools.FKeyEntities->Add("auml=\xE4");
  GlobalTools = &tools;
  // Sorted as the expanded keys: HAUS < HOF < HÄUSER.
  WriteIndex("words", {Line(-1, 1, "haus"), Line(-1, 2, "hof"), Line(-1, 3, "h&auml;user")});
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("words"));
  EXPECT_EQ(Keys(search->FindKey("h\xE4user")), (std::vector<std::string>{"h&auml;user"}));
  EXPECT_EQ(Keys(search->FindKey("H&Auml;USER")), (std::vector<std::string>{"h&auml;user"}));
  // An entity the rules do not know stays as it is on both sides.
  EXPECT_EQ(search->CompareKey(Line(-1, 1, "&xyz;"), "&xyz;", false), 0);
  EXPECT_NE(search->CompareKey(Line(-1, 1, "&abc;"), "&xyz;", false), 0);
  GlobalTools = nullptr;
}

// A lookup, with the keys' forms or without, finds the lines a comparison of each line one
// by one (outside a lookup) finds, in an index large enough for far lines.
TEST_F(IndexSearchTest, LookupsFindWhatComparingEachLineFinds) {
  TTools tools;
  tools.FKeyEntities = std::make_unique<TStringList>();
  for (const char* entity : {"auml=\xE4", "ouml=\xF6", "amp=&"}) tools.FKeyEntities->Add(entity);
  GlobalTools = &tools;
  std::vector<std::string> keys = {"a&auml;b", "A&AUML;c", "x&y", "p&q&auml;r", "pr", "m&unknown;n", "k&amp;",
                                   "&auml;",   "h&Ouml;f", "hof", "h&ouml;f",   "&",  "z&;"};
  for (int i = 0; i < 1500; ++i) keys.push_back("w" + std::to_string(1000 + i) + (i % 3 == 0 ? "&auml;" : ""));
  std::stable_sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
    return CompareIndexKeys(a, b, TIndexKeyOrder::Ansi) < 0;
  });
  std::vector<std::string> lines;
  for (size_t i = 0; i < keys.size(); ++i) lines.push_back(Line(-1, static_cast<int32_t>(i), keys[i]));
  WriteIndex("words", lines);
  quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\nwords=1\r\n");
  const std::vector<std::string> terms = {"a\xE4\x62", "a&auml;b", "A&AUML;C",  "xy",  "x&y",       "pr",    "mn",
                                          "k&",        "\xE4",     "h\xF6\x66", "hof", "w1000\xE4", "w1001", "w2499",
                                          "w1750*",    "a*",       "h*",        "p*",  "z",         "zz"};
  // The first lookups of an index read its lines as they are, the later ones go through
  // the key forms: every term is looked up both ways.
  auto search = Open();
  auto lookup = [&](TQLIndexSearch& by, const std::string& term) {
    EXPECT_TRUE(by.SelectIndex("words"));
    by.FCollectHitWords = false;
    std::vector<std::string> found = by.FindKey(term);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
  };
  for (int i = 0; i < tIndexFileCache::kLookupsWithoutForms; ++i) lookup(*search, "zz");
  for (const std::string& term : terms) {
    std::vector<std::string> expected;
    for (const std::string& line : lines)
      if (search->CompareKey(line, term, false) == 0) expected.push_back(line);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(lookup(*Open(), term), expected) << term << ", without the forms";
    EXPECT_EQ(lookup(*search, term), expected) << term << ", through the forms";
  }
  GlobalTools = nullptr;
}

// The forms a lookup compares keys by, once the index was looked up a few times: a lookup finds what a
// comparison of each line finds, with and without a last line end, keys with entities,
// targets and keys between TABs, also after the entity rules changed under the open index.
TEST_F(IndexSearchTest, LookupsAgreeOverFileShapesAndChangedRules) {
  TTools tools;
  tools.FKeyEntities = std::make_unique<TStringList>();
  for (const char* entity : {"auml=\xE4", "ouml=\xF6"}) tools.FKeyEntities->Add(entity);
  GlobalTools = &tools;
  // Keys, and what follows them on their lines: a TAB and a target, or the key between TABs.
  std::vector<std::pair<std::string, std::string>> entries = {
      {"a&auml;b", ""}, {"aeb", ""},    {"b&ouml;r", ""}, {"bor", "\tziel"}, {"b&ouml;rse", ""},
      {"haus", ""},     {"hof", "\tx"}, {"m&xyz;n", ""},  {"z&;", ""},       {"&auml;", ""}};
  for (int i = 0; i < 600; ++i) entries.push_back({"w" + std::to_string(1000 + i) + (i % 4 == 0 ? "&ouml;" : ""), ""});
  std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
    return CompareIndexKeys(a.first, b.first, TIndexKeyOrder::Ansi) < 0;
  });
  std::vector<std::string> lines;
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, rest] = entries[i];
    // Every fifth key stands between TABs.
    lines.push_back(i % 5 == 4 && rest.empty() ? Line(-1, static_cast<int32_t>(i), "\t" + key + "\tanker")
                                               : Line(-1, static_cast<int32_t>(i), key + rest));
  }
  const std::vector<std::string> terms = {"a\xE4\x62", "aeb", "b\xF6r", "bor",   "b\xF6rs*",  "b*",   "hof", "h*",
                                          "m&xyz;n",   "z",   "\xE4",   "w1100", "w1012\xF6", "w12*", "zz",  "<b"};
  auto agree = [&](TQLIndexSearch& search, const std::vector<std::string>& fileLines, const std::string& shape) {
    ASSERT_TRUE(search.SelectIndex("words"));
    search.FCollectHitWords = false;
    for (const std::string& term : terms) {
      std::vector<std::string> expected;
      for (const std::string& line : fileLines)
        if (search.CompareKey(line, term, false) == 0) expected.push_back(line);
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> found = search.FindKey(term);
      found.erase(std::unique(found.begin(), found.end()), found.end());
      EXPECT_EQ(found, expected) << shape << ": " << term;
    }
  };
  quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\nwords=1\r\n");
  struct TShape {
    const char* name;
    const char* lineEnd;
    bool lastEnded;
  };
  for (const TShape& shape : {TShape{"LF", "\n", true}, TShape{"last line unended", "\n", false}}) {
    const std::vector<std::string>& fileLines = lines;
    std::string text;
    for (size_t i = 0; i < fileLines.size(); ++i)
      text += fileLines[i] + (i + 1 < fileLines.size() || shape.lastEnded ? shape.lineEnd : "");
    WriteIndex("words", {});
    quilltest::WriteFile(folder_ + "QLB_book_words.idx", text);
    auto search = Open();
    agree(*search, fileLines, shape.name);
    // Other rules under the open index: "&auml;" now reads "e".
    tools.FKeyEntities->Clear();
    tools.FKeyEntities->Add("auml=e");
    agree(*search, fileLines, std::string(shape.name) + ", changed rules");
    tools.FKeyEntities->Clear();
    for (const char* entity : {"auml=\xE4", "ouml=\xF6"}) tools.FKeyEntities->Add(entity);
  }
  GlobalTools = nullptr;
}

// In an index out of order the lines a lookup finds depend on where its bisection lands:
// through the key forms and the lines they keep for the first probes, a lookup finds the
// lines and notes the hit words the lookup without forms does (without the settings object
// no forms are made). Two shapes: keys moved out of their places here and there, and runs
// of sorted keys whose ranges overlap, where most lookups miss.
TEST_F(IndexSearchTest, LookupsThroughTheFormsLandWhereTheBytesLead) {
  std::vector<std::string> terms = {"w1000", "w3999", "w", "w1*", "w25*", "w999", "w4000", "a", "z", "<w2000", ">=w3500"};
  for (int i = 0; i < 400; ++i) terms.push_back("w" + std::to_string(1000 + i * 11 % 3100));
  for (const bool runs : {false, true}) {
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back("w" + std::to_string(1000 + (i * 7919) % 3000));
    if (runs) {
      for (size_t run = 0; run < keys.size(); run += 100)
        std::sort(keys.begin() + static_cast<std::ptrdiff_t>(run), keys.begin() + static_cast<std::ptrdiff_t>(run + 100));
    } else {
      std::sort(keys.begin(), keys.end());
      for (size_t i = 0; i + 40 < keys.size(); i += 53) std::swap(keys[i], keys[i + 40]);
    }
    for (size_t i = 0; i + 1 < keys.size(); i += 37) keys[i] = keys[i + 1];
    std::vector<std::string> lines;
    for (size_t i = 0; i < keys.size(); ++i) lines.push_back(Line(-1, static_cast<int32_t>(i), keys[i]));
    WriteIndex("words", lines);
    quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\nwords=1\r\n");
    struct TFound {
      std::vector<std::string> lines;
      std::string hitWords;
    };
    auto lookups = [&](bool forms) {
      TTools tools;
      GlobalTools = forms ? &tools : nullptr;
      auto search = Open();
      EXPECT_TRUE(search->SelectIndex("words"));
      std::vector<TFound> found;
      for (const std::string& term : terms) {
        search->FHitWords.clear();
        std::vector<std::string> lines = search->FindKey(term);
        found.push_back({std::move(lines), search->FHitWords});
      }
      GlobalTools = nullptr;
      return found;
    };
    const std::vector<TFound> bytes = lookups(false), forms = lookups(true);
    ASSERT_EQ(bytes.size(), forms.size());
    size_t withLines = 0;
    for (size_t i = 0; i < terms.size(); ++i) {
      EXPECT_EQ(forms[i].lines, bytes[i].lines) << terms[i] << (runs ? " (runs)" : "");
      EXPECT_EQ(forms[i].hitWords, bytes[i].hitWords) << terms[i] << (runs ? " (runs)" : "");
      withLines += bytes[i].lines.empty() ? 0 : 1;
    }
    // Moved here and there, most keys are found; in overlapping runs, some.
    EXPECT_GT(withLines, runs ? 10 : terms.size() / 2);
  }
}

TEST_F(IndexSearchTest, ScanIndexTakesRangesAndValueLists) {
  std::vector<std::string> lines;
  for (int i = 0; i < 40; ++i) lines.push_back(Line(-1, i, std::to_string(100 + i)));
  WriteIndex("nums", lines);
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("nums"));
  bool numbered = false;
  std::vector<std::string> found = search->ScanIndex("#10", numbered);
  EXPECT_TRUE(numbered);
  EXPECT_EQ(found, std::vector<std::string>(lines.begin(), lines.begin() + 11));
  found = search->ScanIndex("[#10...#20]", numbered);
  EXPECT_EQ(found, std::vector<std::string>(lines.begin() + 10, lines.begin() + 21));
  found = search->ScanIndex("*", numbered);
  EXPECT_FALSE(numbered);
  EXPECT_EQ(found, lines);
  EXPECT_EQ(search->ScanIndex("[105, 107,999]", numbered), (std::vector<std::string>{lines[5], lines[7]}));
  EXPECT_FALSE(search->FSequentialRead);
}

TEST_F(IndexSearchTest, ScanIndexLooksUpWordsOneByOne) {
  WriteIndex("words", WordLines());
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("words"));
  bool numbered = true;
  EXPECT_EQ(Keys(search->ScanIndex("[Zaun,baum]", numbered)), (std::vector<std::string>{"baum", "zaun"}));
  EXPECT_FALSE(numbered);
}

TEST_F(IndexSearchTest, HitWords) {
  WriteIndex("titel", WordLines());
  auto search = Open();
  ASSERT_TRUE(search->SelectIndex("titel"));
  search->FindKey("haus*");
  EXPECT_EQ(search->FHitWords, "titel:haus*");
  search->FHitWords.clear();
  search->FWordIndex = true;
  search->FindKey("haus*");
  search->FindKey("hof");
  EXPECT_EQ(search->FHitWords, "haus*^hof");
  search->FHitWords.clear();
  // Key mode finds the words of an inner wildcard, which replace the hit words: none are
  // collected on the way.
  search->FKeyMode = true;
  search->FindKey("haus*");
  EXPECT_EQ(search->FHitWords, "");
  search->FHitWords.clear();
  search->FKeyMode = false;
  search->FReversed = true;
  EXPECT_EQ(search->CompareKey(Line(-1, 1, "su&auml;h"), "su&auml;h", false), 0);
  EXPECT_EQ(search->FHitWords, "h&auml;us");
  search->FInExactGroup = true;
  search->FHitWords.clear();
  search->FindKey("hof");
  EXPECT_EQ(search->FHitWords, "");

  search->FHitWords = "Haus^hof";
  search->AddHitWord("haus");  // present, without regard to case
  search->AddHitWord("HOF");   // the ending is compared with the lower-cased word
  search->AddHitWord("baum");
  EXPECT_EQ(search->FHitWords, "Haus^hof^baum");
}

// A negative value is the weight of the id after it; a list that runs past the end of the
// .dat names no document.
TEST_F(IndexSearchTest, PostingsAreIntegersSortedBySiteId) {
  const std::string dat = Le32({-3, 900, 17, -70000, 5, -1, 40});
  WriteIndex("words", {Line(0, 7, "a"), Line(-1, 1234, "b"), Line(8, 9, "c"), Line(24, 2, "d"), Line(400, 2, "e")},
             '\n', dat);
  auto search = Open();
  const struct {
    const char* term;
    std::vector<TIdHit> hits;
  } cases[] = {
      {"a", {{5, 70000}, {17, 0}, {40, 1}, {900, 3}}},
      {"b", {{1234, 0}}},
      {"c", {}},  // its last values lie past the end
      {"d", {}},
      {"e", {}},  // begins past the end
  };
  for (const auto& c : cases) {
    const THitSet hits = search->SearchTerm("words", c.term, nullptr, nullptr);
    ASSERT_EQ(hits.form, THitSet::TForm::Ids) << c.term;
    EXPECT_EQ(hits.ids, c.hits) << c.term;
  }
}

TEST_F(IndexSearchTest, MissingDatDisablesOnlyItsIndex) {
  WriteIndex("good", WordLines());
  WriteIndex("bad", WordLines());
  std::remove((folder_ + "QLB_book_bad.dat").c_str());
  quilltest::WriteFile(folder_ + "QLB_book_tiny.idx", "\n");
  quilltest::WriteFile(folder_ + "QLB_book_tiny.dat", "");
  quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\ngood=1\r\nbad=1\r\ntiny=1\r\nabsent=1\r\n");
  quilltest::LogCapture log;
  auto search = Open();
  EXPECT_TRUE(search->HasIndex("GOOD"));
  EXPECT_FALSE(search->HasIndex("bad"));
  EXPECT_FALSE(search->HasIndex("absent"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("QLB_book_bad.dat"), std::string::npos);
  EXPECT_FALSE(search->SelectIndex("bad"));
  ASSERT_TRUE(search->SelectIndex("tiny"));
  EXPECT_TRUE(search->FindKey("a").empty());
  bool numbered = false;
  EXPECT_TRUE(search->ScanIndex("*", numbered).empty());
  ASSERT_TRUE(search->SelectIndex("good"));
  EXPECT_EQ(Keys(search->FindKey("hof")), (std::vector<std::string>{"hof"}));
}

TEST_F(IndexSearchTest, IndexNamesStayInTheBookFolder) {
  const std::string outside = quilltest::SubFolder("outside");
  quilltest::WriteFile(outside + "x.idx", Line(-1, 1, "secret") + "\n");
  quilltest::WriteFile(outside + "x.dat", "");
  quilltest::WriteFile(folder_ + "mainbook.cfg", "[index]\r\n../../../outside/x=1\r\n");
  std::filesystem::create_directories(folder_ + "QLB_book_..");
  auto search = Open();
  EXPECT_FALSE(search->HasIndex("../../../outside/x"));
  EXPECT_FALSE(search->SelectIndex("../../../outside/x"));
}

TEST(FoldEntitiesTest, EntitiesBecomeTheirFirstLetter) {
  const struct {
    const char* text;
    const char* folded;
  } cases[] = {
      {"&auml;&ouml;", "ao"}, {"H&auml;user", "Hauser"}, {"H\xE4user", "Hauser"},  // encoded first
      {"a<b", "alb"},         {"plain", "plain"},        {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FoldEntities(c.text), c.folded) << c.text;
}

TEST(IndexLineTest, FormsRoundTrip) {
  for (const TIndexLine& line : {TIndexLine{-1, 77, "key", "", false}, TIndexLine{16, 3, "key", "extra", false},
                                 TIndexLine{0, 1, "key", "extra", true}, TIndexLine{0, 1, "key", "", true}}) {
    TIndexLine back = ParseIndexLine(FormatIndexLine(line));
    EXPECT_EQ(back.offset, line.offset);
    EXPECT_EQ(back.count, line.count);
    EXPECT_EQ(back.key, line.key);
    EXPECT_EQ(back.extra, line.extra);
    EXPECT_EQ(back.keyBetweenTabs, line.keyBetweenTabs);
  }
  EXPECT_EQ(FormatIndexLine({-1, 5, "k", "x", true}), "FFFFFFFF00000005\tk\tx");

  // A line carries postings when its sixteen digits are whole and not both negative; the
  // fields are what Hex8ToInt reads.
  struct Case {
    const char* line;
    bool carries;
    int32_t offset, count;
  } cases[] = {
      {"0000001000000003key", true, 16, 3},   {"FFFFFFFF0000004Dkey", true, -1, 77},
      {"00000010FFFFFFFFkey", true, 16, -1},  {"FFFFFFFFFFFFFFFFkey", false, -1, -1},
      {"000000100000000", false, 0, 0},       {"0000001x00000003key", false, 0, 0},
      {"00000010 0000003key", false, 0, 0},   {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    int32_t offset = 0, count = 0;
    EXPECT_EQ(CarriesPostings(c.line, offset, count), c.carries) << c.line;
    EXPECT_EQ(CarriesPostings(c.line), c.carries) << c.line;
    if (c.carries) {
      EXPECT_EQ(offset, c.offset) << c.line;
      EXPECT_EQ(count, c.count) << c.line;
    }
  }
}

}  // namespace
