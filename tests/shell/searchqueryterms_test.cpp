// The search query builder's term variants over the books' word lists: phonetic spellings,
// word roots, fragments, word indexes and the operator pairs built from them.
#include <gtest/gtest.h>

#include <map>

#include "core/options.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"
#include "shell/searchquery.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

constexpr char kRules[] =
    "a=0\r\ne=0\r\ni=0\r\no=0\r\nu=0\r\nh=\r\nb=1\r\np=1\r\nd=4\r\nt=4\r\ns=3\r\nz=3\r\nm=6\r\nn=6\r\nr=7\r\ng=3\r\n";

class TBoxForm : public ISearchQueryForm {
 public:
  std::map<TSearchOptionKind, TSearchOptionBox> boxes;
  bool ComponentValue(const std::string&, TSearchQuery&, std::string&) override { return false; }
  TSearchOptionBox OptionBox(TSearchOptionKind kind) const override {
    const auto it = boxes.find(kind);
    return it == boxes.end() ? TSearchOptionBox() : it->second;
  }
};

// A publication of one book with word lists for "haus", a word index "wort" and a value
// index "autor"; the settings object over it with a phonetic coder.
struct TermsFixture : ::testing::Test {
  TPublicationModel model;
  TTools tools;
  TBoxForm form;

  void Open(const std::string& name, const std::string& bookConfig = {}) {
    TPhoneticIndex coder;
    coder.SetRules(kRules);
    TBookModel book = SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook");
    book.phon = {{coder.GetCode("haus"), "hausse\thaus"}};
    book.root = {{"haus", "haus\th\xE4user"}};
    book.frag = {{"haus", "hausbau\thaus\tgartenhaus"}};
    book.config = bookConfig;
    model.books = {book};
    model.productConfig = "[Quillarium]\r\nProjectName=P\r\n" +
                          FormatIndexConfig({{"1", "wort", "Worte", {{"mainbook", "wort", "3", "5"}}},
                                             {"2", "autor", "Autoren", {{"mainbook", "autor", "2", "5"}}}});
    const std::string root = quilltest::SubFolder(name);
    std::string error;
    ASSERT_TRUE(WritePublication(model, root, &error)) << error;
    InstallTextRuleMachines();
    tools.FProgramDir = root;
    auto* set = new TBookSet(root);
    tools.FBookSet = TakeOwnership(set);
    set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    auto* phonetic = new TPhoneticIndex();
    phonetic->SetRules(kRules);
    tools.FPhoneticIndex = TakeOwnership(phonetic);
    tools.ApplyOptionDefaults();
  }
  void Box(TSearchOptionKind kind, bool checked) { form.boxes[kind] = TSearchOptionBox{true, checked, {}, {}}; }
  TSearchQuery Query() { return TSearchQuery({&tools, &form}); }
  std::string Field(const std::string& templ, const std::string& text) {
    return Query().ExpandFieldTemplate(templ, text);
  }
};

using Lines = std::vector<std::string>;

TEST_F(TermsFixture, VariantsOfOneTerm) {
  Open("variants");
  TSearchQuery plain = Query();
  EXPECT_EQ(plain.ExpandTermVariants("titel:haus", false), Lines{"titel:haus"});
  EXPECT_EQ(plain.ExpandTermVariants("hof", true), Lines{"hof"});
  // The term leads, the other spellings follow in order, each with the field.
  EXPECT_EQ(plain.ExpandTermVariants("titel:haus", true), (Lines{"titel:haus", "titel:hausse"}));
  // Stars on both sides ask for the words containing the term.
  EXPECT_EQ(plain.ExpandTermVariants("*haus*", false), (Lines{"haus", "gartenhaus", "haus*"}));
  // Search-group and index-key terms stay as they are.
  EXPECT_EQ(plain.ExpandTermVariants("srchgrpidx:haus", true), Lines{"srchgrpidx:haus"});
  EXPECT_EQ(plain.ExpandTermVariants("#idxkey#haus##", true), Lines{"#idxkey#haus##"});

  Box(TSearchOptionKind::WordRoot, true);
  EXPECT_EQ(Query().ExpandTermVariants("haus", false), (Lines{"haus", "h\xE4user"}));
  Box(TSearchOptionKind::WordRoot, false);

  // Double truncation: the fragments in one bracketed list, the field once in front.
  Box(TSearchOptionKind::DoubleTrunc, true);
  EXPECT_EQ(Query().ExpandTermVariants("titel:haus", false), Lines{"titel:[haus,gartenhaus,haus*]"});
  EXPECT_EQ(Query().ExpandTermVariants("titel:hof", false), Lines{"titel:hof*"});
  tools.FOptions.SetValue(Opt::DEEPPHONSEARCH, "0");
  EXPECT_EQ(Query().ExpandTermVariants("titel:haus", false), (Lines{"titel:haus", "titel:gartenhaus", "titel:haus*"}));
}

TEST_F(TermsFixture, TermListsAndOperatorPairs) {
  Open("termlists");
  Box(TSearchOptionKind::WordRoot, true);
  TSearchQuery query = Query();
  struct Case {
    const char *text, *expected;
  };
  const Case cases[] = {
      {"hof", "hof"},
      {"haus", "(haus ODER h\xE4user)"},
      {"haus UND hof", "( ( haus UND hof ) ODER ( h\xE4user UND hof ) )"},
      {"hof NAHE haus", "( ( hof NAHE haus ) ODER ( hof NAHE h\xE4user ) )"},
      {"(haus ODER hof)", "( ( ( haus ODER hof ) ODER ( h\xE4user ODER hof ) ) )"},
      // A plain token among several is left alone; NICHT builds no pairs.
      {"haus hof", "haus hof"},
      {"haus NICHT hof", "haus NICHT hof"},
      // Nothing usable on one side: the operator stays.
      {"UND haus", "UND haus"},
      {"haus UND", "haus UND"},
      {"haus UND [a,b]", "haus UND [a,b]"},
      {"( UND haus", "( UND haus"},
  };
  for (const Case& c : cases) EXPECT_EQ(query.ExpandTermList(c.text, false), c.expected) << c.text;
}

TEST_F(TermsFixture, PhoneticStarsFollowTheTerm) {
  Open("phoneticstars");
  TSearchQuery query = Query();
  EXPECT_EQ(query.ExpandTermList("haus", true), "(haus ODER hausse)");
  // A leading or a single trailing star goes to every spelling.
  EXPECT_EQ(query.ExpandTermList("*haus", true), "(*haus ODER *hausse)");
  EXPECT_EQ(query.ExpandTermList("haus*", true), "(haus* ODER hausse*)");
}

TEST_F(TermsFixture, FieldNamesBeforeEveryWord) {
  Open("prefix");
  TSearchQuery query = Query();
  struct Case {
    const char *name, *terms, *expected;
  };
  const Case cases[] = {
      {"titel", "(haus ODER hausse)", "(titel:haus ODER titel:hausse)"},
      {"titel", "haus UND titel:hof", "titel:haus UND titel:hof"},
      {"titel", "UNDERGROUND NAHE x", "titel:UNDERGROUND NAHE titel:x"},
      // A phrase is one word, except in a word index, where its words stand apart.
      {"titel", "alte\xFFStadt", "titel:alte\xFFStadt"},
      {"wort", "alte\xFFStadt ODER hof", "wort:alte wort:Stadt ODER wort:hof"},
  };
  for (const Case& c : cases) EXPECT_EQ(query.PrefixFieldName(c.name, c.terms), c.expected) << c.terms;

  EXPECT_EQ(query.SubstituteFieldTerms("titel:%PHONETICTEXT%", "(haus ODER hausse)"), "(titel:haus ODER titel:hausse)");
  EXPECT_EQ(query.SubstituteFieldTerms("titel:%PHONETICTEXT% UND autor:%phonetictext%", "haus"),
            "titel:haus UND autor:haus");
  EXPECT_EQ(query.SubstituteFieldTerms("(%PHONETICTEXT%)", "haus hof"), "(haus hof)");

  // A placeholder the reader typed stays text: expanded, it came back each round without end.
  const Case typed[] = {
      {"titel:%PHONETICTEXT%", "%PHONETICTEXT%", "titel:%PHONETICTEXT%"},
      {"titel:%PHONETICTEXT% UND autor:%PHONETICTEXT%", "%phonetictext% haus",
       "titel:%phonetictext% titel:haus UND autor:%phonetictext% autor:haus"},
      {"(%PHONETICTEXT%) ODER titel:%PHONETICTEXT%", "x%PHONETICTEXT%",
       "(x%PHONETICTEXT%) ODER titel:x%PHONETICTEXT%"},
  };
  for (const Case& c : typed) EXPECT_EQ(query.SubstituteFieldTerms(c.name, c.terms), c.expected) << c.name;
}

TEST_F(TermsFixture, FieldsWithSearchOptions) {
  Open("fields");
  struct Case {
    const char *templ, *text, *expected;
  };
  // Phonetic search is on for "%PHONETICTEXT%" while no phonetic box exists.
  // (A field's text keeps the blank runs that the whole query loses.)
  const Case phonetic[] = {
      {"%PHONETICTEXT%", "haus", "((haus ODER hausse))  ODER "},
      {"titel:%PHONETICTEXT%", "haus", "((titel:haus ODER titel:hausse))  ODER "},
      {"%PHONETICTEXT%", "haus hof", "(( ( haus ODER hof ) ODER ( hausse ODER hof ) ))  ODER "},
      {"%TEXT%", "haus", "haus ODER "},
  };
  for (const Case& c : phonetic) EXPECT_EQ(Field(c.templ, c.text), c.expected) << c.templ << " " << c.text;

  // The phonetic box decides, and turns plain fields phonetic.
  Box(TSearchOptionKind::Phonetic, false);
  EXPECT_EQ(Field("%PHONETICTEXT%", "haus"), "haus ODER ");
  Box(TSearchOptionKind::Phonetic, true);
  EXPECT_EQ(Field("%TEXT%", "haus"), "((haus ODER hausse))  ODER ");
  form.boxes.clear();

  // Word roots and fragments: the fragments list with the roots' own fragments.
  Box(TSearchOptionKind::WordRoot, true);
  EXPECT_EQ(Field("%TEXT%", "haus"), "[haus,gartenhaus,haus*,h\xE4user,h\xE4user*] ODER ");
  form.boxes.clear();
  EXPECT_EQ(Field("%PHONETICDOUBLETEXT%", "hof"), "hof* ODER ");
  EXPECT_EQ(Field("%TEXT%", "*haus*"), "[haus,gartenhaus,haus*] ODER ");

  // A word index takes no phrases, and right truncation as a plain template does.
  tools.FOptions.SetValue(Opt::SEARCHRIGHTTRUNK, "1");
  const Case indexes[] = {
      {"wort:%TEXT%", "alte Stadt", "(wort:alte* ODER wort:Stadt*)  ODER "},
      {"autor:%TEXT%", "alte Stadt", "autor:alte\xFFStadt ODER "},
      {"autor:%TEXT%", "Hof", "autor:Hof ODER "},
  };
  for (const Case& c : indexes) EXPECT_EQ(Field(c.templ, c.text), c.expected) << c.templ << " " << c.text;
}

TEST_F(TermsFixture, TheBooksAskForTheNewTechnique) {
  Open("classic");
  EXPECT_FALSE(Query().NewTechnique());
  tools.FOptions.SetValue(Opt::NEWSEARCHTECH, "1");
  EXPECT_TRUE(Query().NewTechnique());
}

TEST_F(TermsFixture, TheMainBookAsksForTheNewTechnique) {
  Open("nst", "[Search]\r\nNST=1\r\n");
  EXPECT_TRUE(Query().NewTechnique());
  EXPECT_EQ(Query().ExpandFieldTemplate("%TEXT%", "Haus"), " qlidx:Haus ODER");
}

}  // namespace
