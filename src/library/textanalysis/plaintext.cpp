/*
 * Turns a file into Windows-1252 plain text from which words can be indexed. Convert chooses the
 * way by extension: plain text is decoded, markup is decoded and then stripped of its tags, RTF is
 * read with a stack of group states, and PDF and the older office types are checked by their first
 * bytes before a reader callback or an external program gets them. A failed conversion shows as an
 * empty text, not as an error code. Reports of unknown extensions and absent programs are
 * remembered for the whole run, each behind a lock.
 */
#include "library/textanalysis/plaintext.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "platform/filestream.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

using plat::AnsiLowerCase;
using plat::HexDigit;
using plat::SameText;

// Points to the object constructed last; null before the first one and after that one is
// destroyed.
TConvertToTXT* ConvertToTXT = nullptr;

namespace {

// Bigger files are not read: the index keeps words, not books.
constexpr uintmax_t kMaxConvertBytes = 64u * 1024 * 1024;

// Extensions already reported, each followed by ","; kept for the whole run.
std::mutex reportedLock;
std::string reportedExtensions;

// Whether the extension was reported before; records it when not.
bool FirstReport(const std::string& extension) {
  // True is returned for the first report of an extension, false afterwards. The lock spans search
  // and append, so two threads cannot both be first.
  std::lock_guard lock(reportedLock);
  const std::string entry = extension + ",";
  for (size_t at = reportedExtensions.find(entry); at != std::string::npos;
       at = reportedExtensions.find(entry, at + 1)) {
    // A hit counts only at the start or right behind a comma. A missing extension has the entry
    // ",", which also ends ".xyz,"; the character before it tells the two apart.
    if (at == 0 || reportedExtensions[at - 1] == ',') return false;
  }
  reportedExtensions += entry;
  return true;
}

// The separators are searched together with the dot, so a dot in a folder name does not count:
// "a.b/readme" has no extension. The result keeps its dot and its case.
std::string ExtensionOf(const std::string& fileName) {
  const size_t dot = fileName.find_last_of(".\\/:");
  if (dot == std::string::npos || fileName[dot] != '.') return {};
  return fileName.substr(dot);
}

void AppendCodePoint(std::string& out, char32_t cp) {
  if (cp == 0xFEFF) return;  // byte order mark
  const int c = plat::UnicodeToCp1252(cp);
  // A result of 0 or below is written as "?", so each code point but the byte order mark gives
  // exactly one byte.
  out += c > 0 ? static_cast<char>(c) : '?';
}

// nonAscii reports whether a sequence of several bytes was met and means something only when the
// result is true.
bool IsValidUtf8(std::string_view text, bool& nonAscii) {
  nonAscii = false;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The length follows from the first byte. Continuation bytes (80 to BF), C0, C1 and F5 to FF
    // cannot begin a sequence and give 0.
    const size_t length = c < 0x80                 ? 1
                          : c >= 0xC2 && c <= 0xDF ? 2
                          : (c & 0xF0) == 0xE0     ? 3
                          : c >= 0xF0 && c <= 0xF4 ? 4
                                                   : 0;
    // Also refuses a sequence cut off by the end of the text. Windows-1252 text usually fails here
    // or in the next test: in "Bären" the byte E4 announces three bytes, but an "r" follows.
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    nonAscii = nonAscii || length > 1;
    i += length;
  }
  return true;
}

std::string Utf16ToCp1252(std::string_view bytes, bool bigEndian) {
  std::string out;
  // Steps by whole units, so an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto unit = [&](size_t at) -> char32_t {
      const auto a = static_cast<unsigned char>(bytes[at]);
      const auto b = static_cast<unsigned char>(bytes[at + 1]);
      return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    char32_t cp = unit(i);
    // Only a high surrogate followed by a low one is joined; a lone one goes on as a code point of
    // its own.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < bytes.size()) {
      const char32_t low = unit(i + 2);
      if (low >= 0xDC00 && low < 0xE000) {
        // D83D DE00 gives 10000 + F400 + 200 = 1F600 (hexadecimal). The extra step below passes
        // over the low half.
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        i += 2;
      }
    }
    AppendCodePoint(out, cp);
  }
  return out;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (at + prefix.size() > text.size()) return false;
  return SameText(text.substr(at, prefix.size()), prefix);
}

// "&name;", "&#n;" or "&#xh;" at `at`: the character and the length; 0 when none.
size_t DecodeReference(std::string_view text, size_t at, std::string& out) {
  const size_t semi = text.find(';', at + 1);
  // A semicolon more than 12 bytes away is not taken for the end of a reference, so a plain "&" in
  // running text stays text.
  if (semi == std::string_view::npos || semi - at > 12) return 0;
  std::string_view body = text.substr(at + 1, semi - at - 1);
  if (body.empty()) return 0;
  if (body[0] == '#') {
    char32_t cp = 0;
    const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
    std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return 0;
    for (char d : digits) {
      const int v = hex ? HexDigit(d) : (d >= '0' && d <= '9' ? d - '0' : -1);
      if (v < 0) return 0;
      cp = cp * (hex ? 16 : 10) + v;
      // Tested after each digit, so cp cannot overflow however many digits follow.
      if (cp > 0x10FFFF) return 0;
    }
    AppendCodePoint(out, cp);
    // The length counts the "&" and the ";": 6 for "&#228;".
    return semi - at + 1;
  }
  const std::string decoded = EntityToChar(body, true);
  // Only an entity that gives exactly one byte is taken; for others the caller copies the "&" as
  // text.
  if (decoded.size() != 1) return 0;
  out += decoded;
  return semi - at + 1;
}

bool IsBlockElement(std::string_view name) {
  static constexpr std::array<std::string_view, 28> kBlocks = {
      "address", "article", "blockquote", "body",  "br", "caption", "dd",    "div", "dl",   "dt",
      "h1",      "h2",      "h3",         "h4",    "h5", "h6",      "head",  "hr",  "html", "li",
      "ol",      "p",       "pre",        "table", "td", "th",      "title", "tr"};
  for (std::string_view block : kBlocks)
    if (SameText(name, block)) return true;
  return SameText(name, "ul");
}

}  // namespace

// A byte order mark decides first. Without one the bytes themselves are examined, and what is not
// valid UTF-8 is taken for Windows-1252.
std::string TextToCp1252(const std::string& bytes) {
  std::string_view text(bytes);
  if (text.starts_with("\xEF\xBB\xBF")) return plat::Utf8ToCp1252(text.substr(3));
  if (text.starts_with("\xFF\xFE")) return Utf16ToCp1252(text.substr(2), false);
  if (text.starts_with("\xFE\xFF")) return Utf16ToCp1252(text.substr(2), true);
  bool nonAscii = false;
  // Pure ASCII is the same in both encodings and is returned unchanged, so only text with a
  // sequence of several bytes is converted.
  if (IsValidUtf8(text, nonAscii) && nonAscii) return plat::Utf8ToCp1252(text);
  return bytes;
}

// Reads the text once from left to right without building a tree. A comment, CDATA section, tag or
// script that is not closed takes the rest of the text with it; only the CDATA content is still
// output.
std::string MarkupToText(const std::string& markup, bool xml) {
  std::string_view text(markup);
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '<') {
      // Comments and CDATA sections may hold ">", so they have to be recognized before the general
      // search for a tag's end.
      if (text.compare(i, 4, "<!--") == 0) {
        const size_t end = text.find("-->", i + 4);
        i = end == std::string_view::npos ? text.size() : end + 3;
        continue;
      }
      if (text.compare(i, 9, "<![CDATA[") == 0) {
        const size_t end = text.find("]]>", i + 9);
        const size_t stop = end == std::string_view::npos ? text.size() : end;
        // Copied as it stands: "&amp;" inside CDATA is literal text and is not decoded.
        out += text.substr(i + 9, stop - i - 9);
        i = end == std::string_view::npos ? text.size() : end + 3;
        continue;
      }
      size_t nameEnd = i + 1;
      if (nameEnd < text.size() && text[nameEnd] == '/') ++nameEnd;
      const size_t nameStart = nameEnd;
      while (nameEnd < text.size() && std::string_view(" \t\r\n/>").find(text[nameEnd]) == std::string_view::npos)
        ++nameEnd;
      const std::string_view name = text.substr(nameStart, nameEnd - nameStart);
      // The tag's end: the next ">" outside quoted attribute values.
      size_t end = nameEnd;
      char quote = 0;
      for (; end < text.size(); ++end) {
        if (quote) {
          // Only the same kind of quote closes a value, so the ">" in title="it's > 1" does not
          // end the tag.
          if (text[end] == quote) quote = 0;
        } else if (text[end] == '"' || text[end] == '\'') {
          quote = text[end];
        } else if (text[end] == '>') {
          break;
        }
      }
      i = end == text.size() ? end : end + 1;
      // The byte before the name is "<" in a start tag and "/" in an end tag. Only a start tag
      // begins content to skip; a stray "</script>" must not swallow the text behind it.
      if (!xml && text[nameStart - 1] != '/' && (SameText(name, "script") || SameText(name, "style"))) {
        // Their content is code, not text: skip to the end tag.
        const std::string close = "</" + std::string(name);
        // Nothing on the way is read as a tag or comment, and the name is compared without regard
        // to case.
        size_t at = i;
        while (at < text.size() && !StartsWithNoCase(text, at, close)) ++at;
        const size_t gt = text.find('>', at);
        i = gt == std::string_view::npos ? text.size() : gt + 1;
      }
      // The blank keeps the words of neighbouring blocks apart, while inline tags leave a word
      // whole: "Haus<b>tür</b>" gives "Haustür". In XML the names say nothing about layout, so
      // each tag separates.
      if (xml || IsBlockElement(name)) out += ' ';
      continue;
    }
    if (c == '&') {
      // 0 means that no reference starts here; the "&" is then copied below like any other
      // character.
      if (const size_t used = DecodeReference(text, i, out)) {
        i += used;
        continue;
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Reads RTF as a stream of groups, control words and text bytes. A group begins with a copy of the
// outer state, so what is skipped outside stays skipped inside, and the closing brace brings the
// former state back.
std::string RtfToText(const std::string& rtf) {
  struct State {
    bool skip = false;
    int uc = 1;
  };
  std::vector<State> stack{State{}};
  std::string out;
  int pendingSkip = 0;  // fallback characters after a "\u" still to drop
  // Text bytes, hexadecimal escapes and symbols pass through here, so each of them can use up one
  // fallback character, even in a skipped group. Breaks and tabs are written to out directly and
  // use up none.
  auto emit = [&](char c) {
    if (pendingSkip > 0) {
      --pendingSkip;
      return;
    }
    if (!stack.back().skip) out += c;
  };
  // Groups opened by these words hold tables, properties or embedded data instead of running text.
  // "fldinst" is a field's instruction; the field's visible result is not listed and is kept.
  static constexpr std::array<std::string_view, 20> kSkipped = {
      "fonttbl", "colortbl",  "stylesheet", "info",         "pict",      "object",
      "fldinst", "themedata", "datastore",  "latentstyles", "listtable", "listoverridetable",
      "rsidtbl", "generator", "xmlnstbl",   "filetbl",      "revtbl",    "bkmkstart",
      "bkmkend", "header"};
  // The bytes are the Windows-1252 codes of the characters.
  static constexpr std::array<std::pair<std::string_view, char>, 8> kSymbols = {{{"emdash", '\x97'},
                                                                                 {"endash", '\x96'},
                                                                                 {"lquote", '\x91'},
                                                                                 {"rquote", '\x92'},
                                                                                 {"ldblquote", '\x93'},
                                                                                 {"rdblquote", '\x94'},
                                                                                 {"bullet", '\x95'},
                                                                                 {"emspace", ' '}}};

  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (c == '{') {
      stack.push_back(stack.back());
      ++i;
      continue;
    }
    if (c == '}') {
      // The lowest state stays, so a surplus "}" cannot empty the stack that stack.back() reads.
      if (stack.size() > 1) stack.pop_back();
      // Fallback characters do not reach beyond their group; a count left over would eat the text
      // behind the brace.
      pendingSkip = 0;
      ++i;
      continue;
    }
    // Line breaks in the file only lay out the source; those of the text come as control words.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      emit(c);
      ++i;
      continue;
    }
    if (i + 1 >= rtf.size()) break;
    const char next = rtf[i + 1];
    if (std::isalpha(static_cast<unsigned char>(next))) {
      size_t end = i + 1;
      while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
      const std::string word = rtf.substr(i + 1, end - i - 1);
      bool hasParam = false;
      long param = 0;
      bool negative = false;
      if (end < rtf.size() && rtf[end] == '-') {
        negative = true;
        ++end;
      }
      while (end < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[end]))) {
        // Further digits are still passed over but no longer added, so the value stays below
        // 10,000,000 and cannot overflow.
        if (param < 1000000) param = param * 10 + (rtf[end] - '0');
        hasParam = true;
        ++end;
      }
      if (negative) param = -param;
      // One blank behind a control word belongs to it; a second one is text.
      if (end < rtf.size() && rtf[end] == ' ') ++end;
      i = end;
      if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
        if (!stack.back().skip) out += "\r\n";
      } else if (word == "tab" || word == "cell") {
        if (!stack.back().skip) out += '\t';
      } else if (word == "uc" && hasParam) {
        stack.back().uc = static_cast<int>(std::max(0L, param));
      } else if (word == "u" && hasParam) {
        if (!stack.back().skip) AppendCodePoint(out, static_cast<char32_t>(param < 0 ? param + 65536 : param));
        pendingSkip = stack.back().uc;
      } else {
        // Sets skip in the open group only, so the text goes on behind its closing brace.
        for (std::string_view skipped : kSkipped)
          if (word == skipped) stack.back().skip = true;
        for (const auto& [name, symbol] : kSymbols)
          if (word == name) emit(symbol);
      }
      continue;
    }
    // A backslash and one character that is no letter: i now stands behind both, which the
    // hexadecimal case relies on.
    i += 2;
    switch (next) {
      // "\*" marks a destination that a reader may ignore when it does not know it; here the whole
      // group is dropped.
      case '*': stack.back().skip = true; break;
      case '\'':
        if (i + 1 < rtf.size() && HexDigit(rtf[i]) >= 0 && HexDigit(rtf[i + 1]) >= 0) {
          // "\'e4" gives 14 * 16 + 4 = 228, the Windows-1252 "ä".
          emit(static_cast<char>(HexDigit(rtf[i]) * 16 + HexDigit(rtf[i + 1])));
          i += 2;
        }
        break;
      case '~': emit('\xA0'); break;
      case '_': emit('-'); break;
      case '\r':
      case '\n':
        // A backslash before a line break means a new paragraph. Of CR LF the CR is used here and
        // the LF is passed over above, so one break results.
        if (!stack.back().skip) out += "\r\n";
        break;
      case '\\':
      case '{':
      case '}': emit(next); break;
      default: break;  // "\-" (optional hyphen) and unknown symbols
    }
  }
  return out;
}

namespace {

// The older binary office formats are read by the converters of the catdoc and mdbtools
// packages, each given a few seconds and a bounded output.
constexpr int kConverterMilliseconds = 15000;
constexpr size_t kMaxConverterOutput = 16u * 1024 * 1024;
constexpr size_t kMaxDatabaseTables = 256;

// Reports once per run that a converter is missing; the files of its type then give no text.
void ReportMissingConverter(const std::string& program) {
  static std::mutex lock;
  static std::vector<std::string> reported;
  std::lock_guard guard(lock);
  if (std::find(reported.begin(), reported.end(), program) != reported.end()) return;
  reported.push_back(program);
  LogError("No text from outside files of this kind: the program " + program + " is not installed");
}

// The standard output of the converter run with the arguments; empty when it is missing or
// fails. The arguments end with "--" before the file, so no file name is taken for an option.
std::string ConverterOutput(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& nativePath) {
  const std::string path = plat::FindProgramOnPath(program);
  if (path.empty()) {
    ReportMissingConverter(program);
    return {};
  }
  std::string output;
  const plat::ProgramRun run =
      plat::RunProgramOutput(path, arguments, kConverterMilliseconds, kMaxConverterOutput, output);
  // Output of a run that was stopped or reported an error is thrown away, as it may be incomplete.
  if (!run.finished || run.exitCode != 0) {
    LogError("No text from " + plat::FromNativePath(nativePath) + ": " + program +
               (!run.started ? " did not start: " + run.error : run.finished ? " failed" : " did not finish"));
    return {};
  }
  return output;
}

// Whether the file begins as its type's files do, so that no other file is handed to a
// converter (which would give its bytes back as text).
bool HasSignature(const std::string& nativePath, const std::string& lower) {
  std::string head(1024, '\0');
  {
    std::unique_ptr<plat::TFileStream> file = plat::TFileStream::Open(nativePath);
    if (!file) return false;
    const int64_t got = file->ReadAt(0, head.data(), static_cast<int64_t>(head.size()));
    // Cut to the bytes really read, so that the zero padding of a short file is not compared; a
    // failed read leaves nothing that could match.
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  // The mark may stand anywhere in the first 1024 bytes, while the other types need theirs at a
  // fixed place.
  if (lower == ".pdf") return head.find("%PDF-") != std::string::npos;
  // The name takes 15 bytes from offset 4, hence the 19. The size test comes first because compare
  // throws when the offset lies behind the end.
  if (lower == ".mdb")
    return head.size() >= 19 &&
           (head.compare(4, 15, "Standard Jet DB") == 0 || head.compare(4, 15, "Standard ACE DB") == 0);
  // .doc, .xls and .ppt share this signature, so it cannot tell them apart; the extension alone
  // chooses the converter.
  static constexpr std::string_view kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  return std::string_view(head).substr(0, 8) == kCompoundFile;
}

// The text of every table of an Access database, table after table (names included).
std::string DatabaseText(const std::string& nativePath) {
  const std::string tables = ConverterOutput("mdb-tables", {"-1", "--", nativePath}, nativePath);
  std::string text;
  size_t count = 0;
  // CR is made LF first, so a CR LF leaves only an empty piece, which the split passes over.
  for (const std::string& table : plat::SplitSkippingEmpty(ReplaceChar(tables, '\r', '\n'), '\n')) {
    // The size is tested before each table, so the text can pass the limit by the last table
    // added.
    if (++count > kMaxDatabaseTables || text.size() > kMaxConverterOutput) break;
    const std::string output = ConverterOutput("mdb-export", {"--", nativePath, table}, nativePath);
    if (!output.empty()) text += table + "\r\n" + output + "\r\n";
  }
  return text;
}

// The text of a file of one of the binary types, Windows-1252; empty when none can be had.
std::string BinaryDocumentText(const std::string& fileName, const std::string& lower,
                               const TPdfTextReader& pdfText) {
  const std::string native = plat::NativePath(fileName);
  if (!HasSignature(native, lower)) return {};
  // Without a reader callback a PDF gives an empty text.
  if (lower == ".pdf") return pdfText ? TextToCp1252(pdfText(native)) : std::string();
  if (lower == ".mdb") return TextToCp1252(DatabaseText(native));
  // These converters write Windows-1252 themselves.
  const char* program = lower == ".doc" ? "catdoc" : lower == ".xls" ? "xls2csv" : "catppt";
  return ConverterOutput(program, {"-d", "cp1252", "--", native}, native);
}

}  // namespace

TConvertToTXT::TConvertToTXT(const std::string& tempFolder) : FTempDir(tempFolder) { ConvertToTXT = this; }

TConvertToTXT::~TConvertToTXT() {
  // Only the object still registered clears the pointer, so destroying an older one does not cut
  // off a newer one.
  if (ConvertToTXT == this) ConvertToTXT = nullptr;
}

std::string TConvertToTXT::Convert(const std::string& fileName) {
  const std::string extension = ExtensionOf(fileName);
  const std::string lower = AnsiLowerCase(extension);
  static constexpr std::array<std::string_view, 11> kKnown = {".txt", ".csv", ".xls",  ".mdb", ".doc", ".rtf",
                                                              ".ppt", ".htm", ".html", ".pdf", ".xml"};
  bool known = false;
  for (std::string_view k : kKnown) known = known || lower == k;
  if (!known) {
    // The extension is remembered as written, so ".XYZ" and ".xyz" are reported separately.
    if (FirstReport(extension))
      LogError(Translate("MAXERROR_055", "(055) Datei %s konnte nicht indiziert werden: Unbekanntes Dateiformat",
                         {extension}));
    return {};
  }
  const bool plain = lower == ".txt" || lower == ".csv";
  const bool markup = lower == ".htm" || lower == ".html" || lower == ".xml";

  std::error_code error;
  const auto size = std::filesystem::file_size(plat::NativePath(fileName), error);
  // Asked before anything is read or any converter is started. A file whose size cannot be had and
  // one above the limit both give an empty text without a log entry.
  if (error || size > kMaxConvertBytes) return {};
  // What remains here is .pdf, .mdb, .doc, .xls and .ppt; these go on by name and are not loaded
  // into memory by this method.
  if (!plain && !markup && lower != ".rtf") return BinaryDocumentText(fileName, lower, PdfTextReader);
  const HBArray data = LoadFileToBytes(fileName);
  const std::string bytes(data.begin(), data.end());
  if (plain) return TextToCp1252(bytes);
  // Decoding has to come before the tags are removed: in UTF-16 a zero byte stands beside each
  // ASCII character, and "<!--" or a tag name would not be recognized.
  if (markup) return MarkupToText(TextToCp1252(bytes), lower == ".xml");
  // RTF is passed on undecoded, as it writes other characters as escapes that RtfToText resolves
  // itself.
  return RtfToText(bytes);
}
