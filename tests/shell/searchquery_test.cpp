// The search query builder: templates, search-form fields, options, escaping and term
// variants, over a form of named fields and option boxes.
#include <gtest/gtest.h>

#include <map>

#include "core/options.h"
#include "core/settings.h"
#include "shell/searchquery.h"

namespace {

// A search-form field: its SEARCH template and the typed text; without a template the text
// is the value.
struct TField {
  std::string templ, text;
};

class TFakeForm : public ISearchQueryForm {
 public:
  std::map<std::string, TField> fields;
  std::map<TSearchOptionKind, TSearchOptionBox> boxes;

  bool ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) override {
    if (!reference.starts_with("NAME:")) return false;
    const auto it = fields.find(reference.substr(5));
    if (it == fields.end()) return false;
    value = it->second.templ.empty() ? it->second.text : query.ExpandFieldTemplate(it->second.templ, it->second.text);
    return true;
  }
  TSearchOptionBox OptionBox(TSearchOptionKind kind) const override {
    const auto it = boxes.find(kind);
    return it == boxes.end() ? TSearchOptionBox() : it->second;
  }
};

struct QueryFixture : ::testing::Test {
  TTools tools;
  TFakeForm form;

  QueryFixture() { tools.ApplyOptionDefaults(); }
  std::string Build(const std::string& templ) { return BuildSearchQuery({&tools, &form}, templ); }
  void Box(TSearchOptionKind kind, bool checked, std::string yes = {}, std::string no = {}) {
    form.boxes[kind] = TSearchOptionBox{true, checked, std::move(yes), std::move(no)};
  }
};

// The worked results of the search forms: two fields "a" and "b".
TEST_F(QueryFixture, FieldsJoinedByTheMergeOperator) {
  struct Case {
    const char *merge, *a, *b, *templA, *expected;
  };
  const Case cases[] = {
      {"ODER", "Haus", "Hof", "%TEXT%", "Haus ODER Hof ODER "},
      // An empty field adds nothing, not even its joiner.
      {"ODER", "Haus", "", "%TEXT%", "Haus ODER "},
      {"ODER", "", "", "%TEXT%", " "},
      // Several words: joined by the merge word and bracketed twice.
      {"ODER", "alte Stadt", "", "%TEXT%", "((alte ODER Stadt)) ODER "},
      {"UND", "alte Stadt", "Hof", "%TEXT%", "((alte UND Stadt)) UND Hof UND "},
      // Without a merge word the words stay side by side, the joiner is ODER.
      {"", "alte Stadt", "", "%TEXT%", "((alte Stadt)) ODER "},
      {"", "Haus", "Hof", "%TEXT%", "Haus ODER Hof ODER "},
      // A trailing operator word is the joiner to the next field.
      {"", "Haus UND", "", "%TEXT%", "Haus UND "},
      {"", "Haus NICHT", "Hof", "%TEXT%", "Haus NICHT Hof ODER "},
      // A phrase is one word; outside one, a hyphen joins words when no field is named.
      {"ODER", "\"alte Stadt\"", "", "%TEXT%", "alte\xFFStadt ODER "},
      {"ODER", "Haus-Hof", "", "%TEXT%", "Haus\xFFHof ODER "},
      {"ODER", "Haus-Hof", "", "titel:%TEXT%", "titel:Haus-Hof ODER "},
      // A value field: the words between operator words are phrases.
      {"ODER", "alte Stadt UND Hafen", "", "titel:%TEXT%", "(titel:alte\xFFStadt UND titel:Hafen) ODER "},
      {"ODER", "alte Stadt", "", "titel:%TEXT%", "titel:alte\xFFStadt ODER "},
      {"ODER", "Haus und Hof", "", "titel:%TEXT%", "(titel:Haus UND titel:Hof) ODER "},
      // An index-key token of the search box loses its blanks and nothing else.
      {"ODER", "#idxkey#Stich wort##", "", "titel:%TEXT%", "titel:#idxkey#Stichwort## ODER "},
      // Stars on both sides ask for words containing the term; none known here.
      {"ODER", "*haus*", "", "%TEXT%", "haus* ODER "},
      {"ODER", "haus", "", "%PHONETICDOUBLETEXT%", "haus* ODER "},
      // Word lists and site-id ranges pass unchanged.
      {"ODER", "[#12...#20]", "", "%TEXT%", "[#12...#20] ODER "},
      {"ODER", "[haus,hof]", "", "%TEXT%", "[haus,hof] ODER "},
  };
  for (const Case& c : cases) {
    tools.FOptions.SetValue(Opt::SEARCHMERGE, c.merge);
    form.fields = {{"a", {c.templA, c.a}}, {"b", {"%TEXT%", c.b}}};
    EXPECT_EQ(Build("NAME:a+NAME:b"), c.expected) << c.merge << " | " << c.a << " | " << c.b << " | " << c.templA;
  }
}

TEST_F(QueryFixture, TemplatePartsLiteralsOptionsAndTests) {
  tools.FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, "10");
  tools.FOptions.SetValue("STYLE", "kurz");
  form.fields = {{"plain", {"", "a\r\nb  c"}}, {"dash", {"", "x-y"}}, {"range", {"", "[#1...#9]"}}};
  struct Case {
    const char *templ, *expected;
  };
  const Case cases[] = {
      {"", ""},
      {"'titel:'+OPTION:STYLE", "titel:kurz"},
      {"OPTION:MISSING+'-'", "-"},
      {"CHECKOPT:BROWSERSEARCHRESULTS>5", "0"},
      {"CHECKOPT:BROWSERSEARCHRESULTS<5", "1"},
      {"CHECKOPT:BROWSERSEARCHRESULTS=10+' '+CHECKOPT:BROWSERSEARCHRESULTS<>10", "1 0"},
      // No component: the part is literal text.
      {"NAME:nothing+' x'", "NAME:nothing x"},
      {"'it''s'", "its"},
      {"'a\r\nb'+' c'", "ab c"},  // line breaks part the template as "+" does
      // Line breaks of a value: CR a blank, LF gone; blank runs one blank.
      {"NAME:plain", "a b c"},
      {"NAME:dash+' '+NAME:range", "x\xFFy [#1...#9]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Build(c.templ), c.expected) << c.templ;
}

TEST_F(QueryFixture, CheckOptionComparesStringsByteByByte) {
  TSearchQuery query({&tools, &form});
  struct Case {
    const char *value, *expression, *expected;
  };
  const Case cases[] = {
      {"10", "OPT>5", "0"},  // "10" sorts before "5"
      {"10", "OPT<9", "1"},
      {"9", "OPT>10", "1"},
      {"abc", "OPT=abc", "1"},
      {"abc", "OPT=ABC", "0"},
      {"abc", "OPT<>abd", "1"},
      {"abc", "OPT<>abc", "0"},
      // "<=" compares with a value that begins with "=".
      {"=5", "OPT<=5", "0"},
      {"6", "OPT<=5", "1"},
      {"=6", "OPT<=5", "0"},
      {"=4", "OPT<=5", "1"},
      {"5", "OPT>=5", "0"},
      // No operator, or a missing option (the empty text).
      {"5", "OPT", "0"},
      {"\xE4", "OPT>z", "1"},  // bytes above 127 sort after ASCII
  };
  for (const Case& c : cases) {
    tools.FOptions.SetValue("OPT", c.value);
    EXPECT_EQ(query.CheckOptionExpr(c.expression), c.expected) << c.value << " " << c.expression;
  }
  EXPECT_EQ(query.CheckOptionExpr("NOSUCH=x"), "0");
  EXPECT_EQ(query.CheckOptionExpr("NOSUCH="), "1");
}

TEST(EscapeSearchValue, PhrasesHyphensAndLists) {
  struct Case {
    const char* value;
    bool hasField;
    const char* expected;
  };
  const Case cases[] = {
      {"\"alte Stadt\"", false, "alte\xFFStadt"},
      {"\"a\tb#c:d\"", false,
       "a\xFF"
       "b\xFF"
       "c\xFF"
       "d"},
      {"\"f(x)\"", false, "f\xFDx\xFE"},
      {"\"M\xFCller & S\xF6hne\"", false, "M&uuml;ller\xFF&amp;\xFFS&ouml;hne"},
      // Outside a phrase characters stay, the hyphen aside.
      {"M\xFCller & (x)", false, "M\xFCller & (x)"},
      {"Haus-Hof", false, "Haus\xFFHof"},
      {"Haus-Hof", true, "Haus-Hof"},
      {"titel:Haus-Hof", false, "titel:Haus-Hof"},  // a ":" names a field
      {"a   b", false, "a b"},
      {"\"a   b\"", false,
       "a\xFF"
       "b"},
      {"[#12...#20]", false, "[#12...#20]"},
      {"[haus,  hof-x]", false, "[haus,  hof-x]"},
      {"[haus", false, "[haus"},
      {"\"unclosed phrase", false, "unclosed\xFFphrase"},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeSearchValue(c.value, c.hasField), c.expected) << c.value;
}

TEST_F(QueryFixture, SearchOptionsOfTheForm) {
  form.fields = {{"a", {"%TEXT%", "Haus"}}, {"s", {"%TEXT%", "alte Stadt"}}, {"t", {"titel:%TEXT%", "Haus"}}};
  EXPECT_EQ(Build("NAME:a"), "Haus ODER ");

  tools.FOptions.SetValue(Opt::SEARCHRIGHTTRUNK, "1");
  EXPECT_EQ(Build("NAME:a"), "Haus* ODER ");
  EXPECT_EQ(Build("NAME:s"), "((alte* ODER Stadt*)) ODER ");
  EXPECT_EQ(Build("NAME:t"), "titel:Haus ODER ");  // a value field is not truncated
  tools.FOptions.SetValue(Opt::SEARCHRIGHTTRUNK, "0");

  Box(TSearchOptionKind::Title, true);
  EXPECT_EQ(Build("NAME:a"), "titel:Haus ODER ");
  EXPECT_EQ(Build("NAME:s"), "(titel:alte ODER titel:Stadt) ODER ");
  Box(TSearchOptionKind::Title, false);
  EXPECT_EQ(Build("NAME:a"), "Haus ODER ");

  // Empty fields count when the option says so.
  form.fields["e"] = {"titel:%TEXT%", ""};
  EXPECT_EQ(Build("NAME:e+NAME:a"), " Haus ODER ");
  tools.FOptions.SetValue(Opt::USEEMPTYSEARCHFIELDS, "1");
  EXPECT_EQ(Build("NAME:e+NAME:a"), "titel: ODER Haus ODER ");
}

TEST_F(QueryFixture, CheckBoxValuesAreTemplates) {
  // A check box's values are templates of their own, read by the form.
  class TBoxForm : public TFakeForm {
   public:
    bool checked = false;
    bool ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) override {
      if (reference != "NAME:box") return TFakeForm::ComponentValue(reference, query, value);
      value = BuildSearchQuery(query.Context(), checked ? "'titel:'+NAME:a" : "OPTION:SEARCHMERGE");
      return true;
    }
  } boxForm;
  boxForm.fields = {{"a", {"", "Haus"}}};
  EXPECT_EQ(BuildSearchQuery({&tools, &boxForm}, "NAME:box"), "ODER");
  boxForm.checked = true;
  EXPECT_EQ(BuildSearchQuery({&tools, &boxForm}, "NAME:box"), "titel:Haus");
}

TEST_F(QueryFixture, NewTechniqueExpandsThroughTheQueryFields) {
  tools.FOptions.SetValue(Opt::NEWSEARCHTECH, "1");
  form.fields = {{"a", {"%TEXT%", "Haus"}}, {"b", {"titel:%TEXT%", "alte Stadt"}}, {"c", {"%TEXT% UND", "Hof"}}};
  TSearchQuery query({&tools, &form});
  ASSERT_TRUE(query.NewTechnique());
  struct Case {
    const char *templ, *text, *expected;
  };
  const Case cases[] = {
      {"%TEXT%", "Haus", " qlidx:Haus ODER"},
      {"titel:%TEXT%", "alte Stadt", " titel:\"alte Stadt\" ODER"},
      // A field that ends in an operator word gets no merge word.
      {"%TEXT% UND", "Hof", " qlidx:Hof  UND"},
      {"%TEXT%", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(query.ExpandFieldTemplate(c.templ, c.text), c.expected) << c.templ;

  // Not passed through the classic steps: no brackets, no phrase splitting of value fields.
  EXPECT_EQ(Build("NAME:a+NAME:b"), " qlidx:Haus ODER titel:alte\xFFStadt ODER");
  EXPECT_EQ(Build("NAME:c+NAME:a"), " qlidx:Hof UND qlidx:Haus ODER");
  // An empty field adds no operator of its own.
  form.fields["e"] = {"titel:%TEXT%", ""};
  EXPECT_EQ(Build("NAME:e+NAME:a+NAME:e"), " qlidx:Haus ODER");
  Box(TSearchOptionKind::Title, true);
  EXPECT_EQ(Build("NAME:a"), " title:Haus ODER");
  tools.FOptions.SetValue(Opt::SEARCHMERGE, "");
  EXPECT_EQ(Build("NAME:a"), " title:Haus ");
}

}  // namespace
