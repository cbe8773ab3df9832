#pragma once
// The note string: the form in which a note (its text lines, attached files and owner) is
// stored for a place. The text is the comma text of the lines, each attachment follows
// after the byte 0xFF, the owner after the byte 0xFE. The letters those bytes stand for in
// Windows-1252 ("\xFF" and "\xFE") are written inside the parts as the character references
// "&#255;" and "&#254;", so they never split the string; notes stored without them read
// as before.

#include <string>
#include <vector>

inline constexpr char NoteAttachmentChar = '\xFF';
inline constexpr char NoteOwnerChar = '\xFE';

struct TNoteParts {
  std::vector<std::string> Lines;
  std::vector<std::string> Attachments;  // full paths, in list order
  std::string Owner;
  friend bool operator==(const TNoteParts&, const TNoteParts&) = default;
};

// Lines joined by ","; a line holding a character 1 to 32, '"' or "," is quoted with its
// quotes doubled; one empty line gives two quotes; no lines give nothing.
std::string NoteCommaText(const std::vector<std::string>& lines);
std::vector<std::string> ParseNoteCommaText(const std::string& text);

std::string FormatNoteString(const TNoteParts& parts);
// Nothing between two 0xFF bytes is no attachment; the owner follows the last 0xFE.
TNoteParts ParseNoteString(const std::string& note);

// The letters 0xFF and 0xFE (and an "&" that would start one of the references) as
// references, and back.
std::string EncodeNotePart(const std::string& text);
std::string DecodeNotePart(const std::string& text);

// The owner part of a stored note string and the rest before it (text and attachments).
void SplitNoteOwner(const std::string& note, std::string& rest, std::string& owner);
std::string JoinNoteOwner(const std::string& rest, const std::string& owner);

// Whether an owner filter names the owner: owners are separated by CR or "^" (the form
// NOTEUSERS keeps them in).
bool OwnerFilterHas(const std::string& filter, const std::string& owner);
