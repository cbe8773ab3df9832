#pragma once
// The search query builder: turns a command template ("NAME:field+'text'+OPTION:key") into
// query text of the book set's query language. It reads the form's components, expands
// search-form fields through their SEARCH templates, applies the reader's search options
// and escapes phrases. The string work knows no widgets; the form answers through
// ISearchQueryForm. Texts are Windows-1252 bytes.

#include <functional>
#include <string>
#include <vector>

class QObject;
class QWidget;
class TTools;
class TSearchQuery;
struct TLayoutPaneFiles;

// One of the form's search option boxes as the builder sees it.
struct TSearchOptionBox {
  bool Exists = false;
  bool Checked = false;
  std::string YesValue, NoValue;
};

enum class TSearchOptionKind { Phonetic, WordRoot, DoubleTrunc, Title };

class ISearchQueryForm {
 public:
  virtual ~ISearchQueryForm() = default;
  // False when no component answers to the reference; else the component's value, read by
  // its class (search-form fields expand within the running query).
  virtual bool ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) = 0;
  virtual TSearchOptionBox OptionBox(TSearchOptionKind kind) const = 0;
};

struct TSearchQueryContext {
  const TTools* Tools = nullptr;  // options, rules, expansions, language, book set; null: none
  ISearchQueryForm* Form = nullptr;
};

// One BuildSearchQuery call: the operator words, the new-technique flag and the
// double-truncation flag live as long as it. A nested BuildSearchQuery is a new call.
class TSearchQuery {
 public:
  explicit TSearchQuery(const TSearchQueryContext& context);

  std::string Build(const std::string& templ);
  // The query text of one search-form field, the joiner to the next field included.
  std::string ExpandFieldTemplate(const std::string& templ, const std::string& fieldText);
  // "1" or "0": "<key><op><value>" with op "<>", "<", ">" or "=", compared as strings.
  std::string CheckOptionExpr(const std::string& expression) const;

  // The inner steps of the classic expansion.
  std::string ExpandTermList(const std::string& text, bool phonetic);
  // The variants of one term, in order, each with the term's field name.
  std::vector<std::string> ExpandTermVariants(const std::string& term, bool phonetic);
  // Replaces tokens[index - 1 .. index + 1] by the pairs of their variants; the index the
  // scan goes on at.
  size_t ExpandOperatorPair(std::vector<std::string>& tokens, size_t index, bool phonetic);
  std::string SubstituteFieldTerms(const std::string& templ, const std::string& terms) const;
  std::string PrefixFieldName(const std::string& name, const std::string& terms) const;

  const std::string& Und() const { return FWords[0]; }
  const std::string& Oder() const { return FWords[1]; }
  const std::string& Nicht() const { return FWords[2]; }
  const std::string& Nahe() const { return FWords[3]; }
  bool NewTechnique() const { return FNewTechnique; }
  bool DoubleTruncation() const { return FDoubleTruncation; }
  const TSearchQueryContext& Context() const { return FContext; }

 private:
  std::string Option(const char* key) const;
  TSearchOptionBox Box(TSearchOptionKind kind) const;
  bool TitleOnly() const;
  bool DoubleTruncBoxOn() const;
  bool WordRootOn() const;
  bool PhoneticAvailable() const;
  bool IsWordIndex(const std::string& name) const;
  bool HasOperatorWord(const std::string& text) const;
  bool HasSpacedOperatorWord(const std::string& text, bool ignoreCase) const;
  std::string ExpandFieldClassic(std::string templ, std::string value);

  TSearchQueryContext FContext;
  std::string FWords[4];
  bool FNewTechnique = false;
  bool FDoubleTruncation = false;
};

std::string BuildSearchQuery(const TSearchQueryContext& context, const std::string& templ);

// A component's value as text of the query: "[" lists stay, phrases in double quotes become
// one word (0xFF for their blanks), and outside them a hyphen joins words unless a field is
// named.
std::string EscapeSearchValue(const std::string& value, bool hasField);

// The value of a layout component by its class, as a query template reads it; the
// search-form fields expand within the running query.
std::string SearchComponentValue(QObject* component, TSearchQuery& query);

// The form of a layout: components through the lookup, option boxes among its panes.
class TLayoutSearchForm : public ISearchQueryForm {
 public:
  TLayoutSearchForm(std::function<QObject*(const std::string&)> find, const TLayoutPaneFiles* panes)
      : FFind(std::move(find)), FPanes(panes) {}
  bool ComponentValue(const std::string& reference, TSearchQuery& query, std::string& value) override;
  TSearchOptionBox OptionBox(TSearchOptionKind kind) const override;

 private:
  std::function<QObject*(const std::string&)> FFind;
  const TLayoutPaneFiles* FPanes;
  std::vector<QObject*> FReading;  // the components whose values are being read
};

// The German operator words between blanks (" UND ", " ODER ", " NICHT ", " NAHE ", any
// case) become the words of the current language, a blank on either side.
std::string TranslateOperatorWords(const std::string& text, const TTools* tools);

// The query's operator words, in the language of the day.
struct TOperatorWords {
  std::string And, Or, Not, Near;
};
TOperatorWords OperatorWords(const TTools* tools);
// Every occurrence of what, ignoring ASCII case, becomes with.
void ReplaceNoCase(std::string& text, const std::string& what, const std::string& with);
// The German operator words between blanks become the language's words.
std::string TranslateOperators(std::string query, const TOperatorWords& words);
