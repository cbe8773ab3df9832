#pragma once
// Search-form fields: each field of a layout's search form carries a template ("%TEXT%",
// "titel:%TEXT%", "%PHONETICTEXT%" ...) that turns the text the reader typed into query
// text. The application shell expands every field and joins the results. Everything a call
// needs lives in the call, so fields may be expanded on any thread; the one outside lookup,
// the configured type of an index, goes through the book set of the settings object.
// Texts are Windows-1252 bytes.

#include <string>
#include <vector>

// The search switches of a form.
struct TQueryFieldSwitches {
  bool TitleField = false;       // a token without an index name searches "title", not "qlidx"
  bool Phonetic = false;         // "%PHON..." tokens of word fields search phonetic codes
  bool RightTruncation = false;  // the option SEARCHRIGHTTRUNK
  bool Fragment = false;         // wildcards on both sides of every term
  bool UseEmptyFields = false;   // the option USEEMPTYSEARCHFIELDS
};

// Sets query to the expanded template, or to the empty text when there is nothing to expand.
void ExpandQueryFields(const std::string& fieldTemplate, const std::string& text, bool titleField, bool phonetic,
                       bool rightTruncation, bool fragment, bool useEmptyFields, std::string& query);

// "qlidx" and "volltext" (any case), and every index configured with type 3.
bool IsWordIndexField(const std::string& field);

// The expansion of the text tokens of one template for one typed text.
class TQueryFieldExpander {
 public:
  TQueryFieldExpander(std::string text, const TQueryFieldSwitches& switches);

  // Replaces every token ("titel:%TEXT%") by its expansion.
  void ExpandFieldList(std::vector<std::string>& tokens) const;
  // One token (without its index name) for a word index and for any other index.
  std::string ExpandWordField(const std::string& field, const std::string& token) const;
  std::string ExpandKeyField(const std::string& field, const std::string& token) const;

 private:
  std::string Expand(const std::string& field, const std::string& token, bool wordField) const;

  std::string FText;
  TQueryFieldSwitches FSwitches;
};
