#pragma once
// Layout variables: the variable file beside a layout, VAR elements and the %name%
// expansion of attribute values; display texts with language keys and entities.
// Texts are Windows-1252; the variables are the settings object's "name=value" list.

#include <stdexcept>
#include <string>

class TStringList;
class TQLLanguage;

// A variable file that exists but cannot be read.
class ELayoutVariables : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Empties the list and adds every "name=value" line of section [vars] of the INI file
// (a Windows-1252 path). A missing file gives an empty list; an unreadable one throws.
void LoadLayoutVariables(TStringList& variables, const std::string& fileName);

// Each %name% whose name the list holds (ignoring case) is replaced by its value; the scan
// goes on from the value's second character, and past an unknown placeholder from the
// second character after it. A value that leads back to its own placeholder would loop:
// the expansion stops after LayoutExpansionLimit replacements or LayoutExpansionMaxLength
// characters, logs the text and gives what it has.
std::string ExpandLayoutVariables(const TStringList& variables, const std::string& text);
inline constexpr int LayoutExpansionLimit = 1000;
inline constexpr size_t LayoutExpansionMaxLength = 64 * 1024;

// VAR: the first definition of a name wins (the variable file comes first); an empty value
// defines nothing. True when the variable was added.
bool DefineLayoutVariable(TStringList& variables, const std::string& name, const std::string& value);

// A text shown to the reader: "#key" is the language text of key (empty when the language
// lacks it) when there is a language; then the character entities are decoded.
std::string ExpandLayoutText(const TQLLanguage* language, const std::string& text);
