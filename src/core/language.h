#pragma once
// Texts shown to the reader: a German default and a key per text; the language file of
// the current language (an INI file in the program folder, "<code>.lll") may replace it.

#include <memory>
#include <string>

#include "core/format.h"
#include "core/memini.h"

// Section of every text in prefix mode; keys there are "<prefix>-<key>".
inline constexpr char LanguageSection[] = "Quillarium7Q7";

class TQLLanguage {
 public:
  // Reads the file (a missing file gives an empty store); a non-empty replacementText
  // replaces the file's content (the lines of an INI file).
  TQLLanguage(const std::string& fileName, bool sectionMode, const std::string& replacementText,
              const std::string& sectionOrPrefix);
  ~TQLLanguage();
  TQLLanguage(const TQLLanguage&) = delete;
  TQLLanguage& operator=(const TQLLanguage&) = delete;

  // The file's text of the key or the default, each "\" "n" pair turned into CR (13); with
  // arguments formatted by them (the unformatted text when formatting fails).
  std::string GetText(const std::string& key, const std::string& defaultText, const TFormatArgs& args = {}) const;

 private:
  std::unique_ptr<TMemIniFile> FIniFile;
  std::string FSectionOrPrefix;
  int32_t FSectionMode = 0;
};

// GetText for a language that may not exist yet: without one, the default formatted with
// the arguments (the "\n" pairs stay).
std::string GetText(const TQLLanguage* language, const std::string& key, const std::string& defaultText,
                    const TFormatArgs& args = {});

// For code without the settings object: the default formatted with the arguments; the key
// is not looked up and "\n" pairs stay.
std::string Translate(const std::string& key, const std::string& defaultText, const TFormatArgs& args = {});
