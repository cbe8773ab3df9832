// Layout variables: the %name% rescanning rules, first definition wins, the variable file,
// and display texts with language keys and entities.
#include "layout/layoutvariables.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/language.h"
#include "platform/stringlist.h"
#include "support/log_capture.h"
#include "support/test_support.h"

namespace {

TStringList Vars(std::initializer_list<const char*> lines) {
  TStringList list;
  for (const char* line : lines) list.Add(line);
  return list;
}

struct ExpandCase {
  const char* text;
  const char* expected;
};

TEST(ExpandLayoutVariables, FollowsTheRescanRules) {
  const TStringList vars = Vars({"a=1", "b=2", "e=", "v=%a%x", "w=y%a%", "Brand=Quill", "pct=50%"});
  const ExpandCase cases[] = {
      {"%a%%b%", "12"},
      {"%A%-%brand%", "1-Quill"},      // names ignore case
      {"%x%%b%", "%x%%b%"},            // after an unknown name its closing % is not reopened
      {"%x%_%b%", "%x%_2"},            // one character between them suffices
      {"%e%%b%", "%b%"},               // an empty value skips the character after it
      {"%e%_%b%", "_2"},               //
      {"50%", "50%"},                  // a lone percent sign
      {"50% to 100%", "50% to 100%"},  // "% to 100" names no variable
      {"%%", "%%"},                    // the empty name is not defined
      {"%v%", "%a%x"},                 // a value is rescanned from its second character
      {"%w%", "y1"},                   //
      {"%pct% done", "50% done"},      // a value's own % opens nothing undefined
      {"no variables", "no variables"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandLayoutVariables(vars, c.text), c.expected) << c.text;
}

TEST(ExpandLayoutVariables, StopsOnAValueThatLeadsBackToItself) {
  quilltest::LogCapture log;
  const TStringList vars = Vars({"r=x%r%", "p=a%q%", "q=b%p%"});
  const std::string self = ExpandLayoutVariables(vars, "[%r%]");
  EXPECT_EQ(self.substr(0, 3), "[xx");
  EXPECT_LE(self.size(), LayoutExpansionMaxLength + 16);
  const std::string mutual = ExpandLayoutVariables(vars, "%p%");
  EXPECT_LE(mutual.size(), LayoutExpansionMaxLength + 16);
  int stops = 0;
  for (const auto& line : log.Lines()) stops += line.find("Layout variables do not end in:") != std::string::npos;
  EXPECT_EQ(stops, 2);
}

TEST(DefineLayoutVariable, FirstDefinitionWinsAndEmptyValuesDefineNothing) {
  TStringList vars = Vars({"fromfile=file"});
  EXPECT_FALSE(DefineLayoutVariable(vars, "FromFile", "var"));
  EXPECT_TRUE(DefineLayoutVariable(vars, "title", "first"));
  EXPECT_FALSE(DefineLayoutVariable(vars, "TITLE", "second"));
  EXPECT_FALSE(DefineLayoutVariable(vars, "blank", ""));
  EXPECT_EQ(vars.Text(), "fromfile=file\r\ntitle=first\r\n");
}

TEST(LoadLayoutVariables, ReadsSectionVarsOnlyAndReplacesTheList) {
  const std::string folder = quilltest::SubFolder("vars");
  quilltest::WriteFile(folder + "main.cfg",
                       "[other]\r\nx=no\r\n[vars]\r\ncolor=#FF0000\r\n; comment\r\nTitle=Quill &amp; Co\r\n");
  TStringList vars = Vars({"stale=old"});
  LoadLayoutVariables(vars, folder + "main.cfg");
  EXPECT_EQ(vars.Text(), "color=#FF0000\r\nTitle=Quill &amp; Co\r\n");

  LoadLayoutVariables(vars, folder + "missing.cfg");
  EXPECT_EQ(vars.Count(), 0);

  // One that exists but cannot be read is an error, not an empty list.
  ::mkdir((folder + "folder.cfg").c_str(), 0700);
  EXPECT_THROW(LoadLayoutVariables(vars, folder + "folder.cfg"), ELayoutVariables);
}

TEST(ExpandLayoutText, LanguageKeysThenEntities) {
  const TQLLanguage language("", false, "[Quillarium7Q7]\r\nQL-Caption=Hilfe &amp; Info\r\nQL-Empty=\r\n", "QL");
  const struct {
    const TQLLanguage* language;
    const char* text;
    const char* expected;
  } cases[] = {
      {&language, "#Caption", "Hilfe & Info"},
      {&language, "#Missing", ""},
      {&language, "Tom &amp; Jerry &#65; &AMP;", "Tom & Jerry &#65; &AMP;"},  // exact case; numbers stay
      {&language, "# Caption", ""},
      {&language, "A #Caption", "A #Caption"},  // only a leading "#"
      {nullptr, "#Caption", "#Caption"},        // no language: the text as written
      {nullptr, "&auml;", "\xE4"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandLayoutText(c.language, c.text), c.expected) << c.text << (c.language ? "" : " (no language)");
}

}  // namespace
