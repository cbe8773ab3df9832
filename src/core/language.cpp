/*
 * Looks up a display text in an INI store with the caller's default as fallback, then fills in any
 * arguments. The free functions share only that last step when they have no language object to
 * ask.
 */
#include "core/language.h"

namespace {

std::string LineBreaks(std::string text) {
  // Each replacement shortens the text by one, so at + 1 is the first character after the new CR:
  // in "a\nb" the pair at 1 becomes CR and the search resumes at "b".
  for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1)) text.replace(at, 2, "\r");
  return text;
}

std::string Formatted(const std::string& text, const TFormatArgs& args) {
  // Without arguments the formatter is skipped, so placeholders in the text stay as written.
  return args.empty() ? text : FormatOrUnformatted(text, args);
}

}  // namespace

TQLLanguage::TQLLanguage(const std::string& fileName, bool sectionMode, const std::string& replacementText,
                         const std::string& sectionOrPrefix)
    // The file is not read when its content is replaced.
    : FIniFile(replacementText.empty() ? std::make_unique<TMemIniFile>(fileName) : std::make_unique<TMemIniFile>()),
      FSectionOrPrefix(sectionOrPrefix),
      FSectionMode(sectionMode ? 1 : 0) {
  if (!replacementText.empty()) FIniFile->SetText(replacementText);
}

TQLLanguage::~TQLLanguage() = default;

std::string TQLLanguage::GetText(const std::string& key, const std::string& defaultText,
                                 const TFormatArgs& args) const {
  std::string text = defaultText;
  if (FIniFile) {
    text = FSectionMode ? FIniFile->ReadString(FSectionOrPrefix, key, defaultText)
                        : FIniFile->ReadString(LanguageSection, FSectionOrPrefix + "-" + key, defaultText);
    // Runs before formatting, so a "\n" pair inside an argument is left alone.
    text = LineBreaks(std::move(text));
  }
  return Formatted(text, args);
}

std::string GetText(const TQLLanguage* language, const std::string& key, const std::string& defaultText,
                    const TFormatArgs& args) {
  return language ? language->GetText(key, defaultText, args) : Formatted(defaultText, args);
}

std::string Translate(const std::string& /*key*/, const std::string& defaultText, const TFormatArgs& args) {
  return Formatted(defaultText, args);
}
