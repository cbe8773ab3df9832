/*
 * Turns the lines, attachments and owner of a note into one string and back. Writing encodes each
 * part first, so that 0xFF and 0xFE in the result are separators only, then joins the lines as
 * comma text and appends the attachments and last the owner. Reading goes the other way round: the
 * owner is cut off the end, then the attachments, and what is left is split into lines. Each piece
 * is decoded only after the cutting, since decoding may bring the two bytes back.
 */
#include "library/lists/notestring.h"

#include <array>
#include <string_view>

namespace {

bool IsControlOrBlank(char c) {
  const auto code = static_cast<unsigned char>(c);
  return code >= 1 && code <= 32;
}

bool NeedsQuotes(const std::string& line) {
  for (char c : line)
    if (IsControlOrBlank(c) || c == '"' || c == ',') return true;
  return false;
}

struct TReference {
  char letter;
  std::string_view text;
};
// "&" first when encoding, last when decoding, so a written reference reads back as itself.
constexpr std::array<TReference, 3> kReferences = {{{'&', "&#38;"}, {'\xFF', "&#255;"}, {'\xFE', "&#254;"}}};

// An "&" is encoded only where it would read back as a reference: "A&B" stays as it is, while a
// typed "&#255;" becomes "&#38;#255;".
bool StartsReference(std::string_view rest) {
  for (const TReference& ref : kReferences)
    if (rest.starts_with(ref.text)) return true;
  return false;
}

}  // namespace

std::string NoteCommaText(const std::vector<std::string>& lines) {
  // Without this case one empty line would give an empty text, which reads back as no lines. Two
  // empty lines need no such care: they give ",", which parses to two.
  if (lines.size() == 1 && lines.front().empty()) return "\"\"";
  std::string result;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) result += ',';
    const std::string& line = lines[i];
    if (!NeedsQuotes(line)) {
      result += line;
      continue;
    }
    result += '"';
    for (char c : line) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

// Takes more forms than NoteCommaText writes: blanks separate items as commas do, so "a b" gives
// two lines, and a quote left open runs to the end of the text.
std::vector<std::string> ParseNoteCommaText(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  const size_t size = text.size();
  auto skip = [&] {
    while (at < size && IsControlOrBlank(text[at])) ++at;
  };
  skip();
  if (at >= size) return lines;
  for (;;) {
    std::string item;
    if (at < size && text[at] == '"') {
      ++at;
      while (at < size) {
        if (text[at] == '"') {
          if (at + 1 < size && text[at + 1] == '"') {
            item += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        item += text[at++];
      }
    } else {
      while (at < size && !IsControlOrBlank(text[at]) && text[at] != ',' && text[at] != '\0') item += text[at++];
    }
    lines.push_back(std::move(item));
    skip();
    if (at >= size) break;
    if (text[at] == ',') {
      ++at;
      skip();
      if (at >= size) {
        lines.emplace_back();  // a "," at the very end
        break;
      }
    } else if (text[at] == '\0') {
      ++at;  // a NUL ends nothing; step over it
    }
  }
  return lines;
}

std::string EncodeNotePart(const std::string& text) {
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\xFF' || c == '\xFE') {
      result += c == '\xFF' ? kReferences[1].text : kReferences[2].text;
    } else if (c == '&' && StartsReference(std::string_view(text).substr(i))) {
      result += kReferences[0].text;
    } else {
      result += c;
    }
  }
  return result;
}

std::string DecodeNotePart(const std::string& text) {
  // Each reference begins with "&#", so a text without it holds none.
  if (text.find("&#") == std::string::npos) return text;
  std::string result;
  result.reserve(text.size());
  const std::string_view view(text);
  for (size_t i = 0; i < text.size();) {
    bool replaced = false;
    if (text[i] == '&')
      for (const TReference& ref : kReferences)
        if (view.substr(i).starts_with(ref.text)) {
          result += ref.letter;
          i += ref.text.size();
          replaced = true;
          break;
        }
    // The scan goes on behind a decoded letter and does not look at it again, so "&#38;#255;"
    // gives "&#255;" and not the byte 0xFF.
    if (!replaced) result += text[i++];
  }
  return result;
}

std::string FormatNoteString(const TNoteParts& parts) {
  std::vector<std::string> lines;
  lines.reserve(parts.Lines.size());
  for (const std::string& line : parts.Lines) lines.push_back(EncodeNotePart(line));
  std::string note = NoteCommaText(lines);
  for (const std::string& path : parts.Attachments) {
    note += NoteAttachmentChar;
    note += EncodeNotePart(path);
  }
  if (!parts.Owner.empty()) {
    note += NoteOwnerChar;
    note += EncodeNotePart(parts.Owner);
  }
  return note;
}

TNoteParts ParseNoteString(const std::string& note) {
  TNoteParts parts;
  std::string rest;
  // The owner is taken off first because it stands behind the attachments; left on, it would
  // become part of the last path.
  SplitNoteOwner(note, rest, parts.Owner);
  if (const size_t first = rest.find(NoteAttachmentChar); first != std::string::npos) {
    size_t at = first + 1;
    for (;;) {
      const size_t next = rest.find(NoteAttachmentChar, at);
      std::string path = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (!path.empty()) parts.Attachments.push_back(DecodeNotePart(path));
      if (next == std::string::npos) break;
      at = next + 1;
    }
    rest.erase(first);
  }
  for (const std::string& line : ParseNoteCommaText(rest)) parts.Lines.push_back(DecodeNotePart(line));
  return parts;
}

void SplitNoteOwner(const std::string& note, std::string& rest, std::string& owner) {
  const size_t at = note.rfind(NoteOwnerChar);
  if (at == std::string::npos) {
    rest = note;
    owner.clear();
    return;
  }
  owner = DecodeNotePart(note.substr(at + 1));
  rest = note.substr(0, at);
}

// rest is taken as already encoded, the way SplitNoteOwner returns it; only the owner is encoded
// here.
std::string JoinNoteOwner(const std::string& rest, const std::string& owner) {
  if (owner.empty()) return rest;
  return rest + NoteOwnerChar + EncodeNotePart(owner);
}

// Names are compared with regard to case, after LF and blanks around them are dropped: "a", CR,
// LF, "b^c" names a, b and c. An empty filter names the empty owner.
bool OwnerFilterHas(const std::string& filter, const std::string& owner) {
  size_t at = 0;
  for (;;) {
    const size_t end = filter.find_first_of("\r^", at);
    std::string_view name(filter.data() + at, (end == std::string::npos ? filter.size() : end) - at);
    while (!name.empty() && (name.front() == '\n' || name.front() == ' ')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == '\n' || name.back() == ' ')) name.remove_suffix(1);
    if (name == owner) return true;
    if (end == std::string::npos) return false;
    at = end + 1;
  }
}
