#pragma once
// TMemIniFile: an INI file read whole into memory, or an empty store with no file.
// Texts are Windows-1252 bytes; sections and keys compare without regard to case
// (AnsiSameText) and keep the spelling they were read with.
//
// Reading rules (the ones the product configuration and the language files were written
// for):
// - Lines end at CR, LF or CR LF. Each line is trimmed at both ends (bytes up to ' ').
// - Empty lines and lines whose first byte after trimming is ';' are skipped; nothing else
//   is a comment ("#" starts an ordinary key).
// - "[name]" (after trimming) opens a section; the name is the text between the brackets,
//   trimmed. "[name" without its bracket is an ordinary line. A section that appears
//   again continues the first one.
// - Inside a section a line with "=" is a key: the text before the first "=" and the text
//   after it are each trimmed. Quotes are not special. A line without "=" is kept as it
//   is (ReadSectionValues lists it) but no key reaches it. Lines before the first section
//   are ignored.
// - The first line of a key in its section counts; later ones are kept but unread.
// - A file that starts with a UTF-8 byte order mark is taken as UTF-8 and converted.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/routines.h"

class TStringList;

class TMemIniFile {
 public:
  // An empty store with no file.
  TMemIniFile();
  // Reads the file (a Windows-1252 path); a missing or unreadable file gives an empty store.
  explicit TMemIniFile(const std::string& fileName);
  ~TMemIniFile();
  TMemIniFile(const TMemIniFile&) = delete;
  TMemIniFile& operator=(const TMemIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  // Replaces the content by the lines of an INI text.
  void SetText(std::string_view text);
  void Clear();

  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view defaultValue) const;
  // The default when the key is missing or its value is no integer (TryStrToInt).
  int32_t ReadInteger(std::string_view section, std::string_view ident, int32_t defaultValue) const;
  // ReadInteger with the default as 0 or 1; any integer but 0 is yes.
  bool ReadBool(std::string_view section, std::string_view ident, bool defaultValue) const;

  // Replaces the first value of the key, or appends the key (and the section).
  void WriteString(std::string_view section, std::string_view ident, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view ident, int32_t value);
  void WriteBool(std::string_view section, std::string_view ident, bool value);
  // Removes every line of the key.
  void DeleteKey(std::string_view section, std::string_view ident);

  // The lists are cleared first. Sections: the section names. ReadSection: the key names
  // of a section (each once). ReadSectionValues: every line of a section.
  void ReadSections(TStringList& strings) const;
  void ReadSection(std::string_view section, TStringList& strings) const;
  void ReadSectionValues(std::string_view section, TStringList& strings) const;

  // The content as INI text (CR LF line ends).
  std::string Text() const;

 private:
  struct Section;
  const Section* FindSection(std::string_view section) const;
  Section* FindSection(std::string_view section);
  Section& MakeSection(std::string_view section);

  std::string fileName_;
  std::vector<std::unique_ptr<Section>> sections_;
};
