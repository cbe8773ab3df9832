#include "publisher/demo.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>

#include "core/htmlchar.h"
#include "core/memini.h"
#include "document/vocabulary_document.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/wordroots.h"
#include "platform/files.h"
#include "platform/qlbitmap.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "publisher/indexconfig.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"
#include "publisher/writers.h"

using plat::AnsiLowerCase;
using plat::Trim;
using plat::TrimRight;

namespace publisher {

namespace {

constexpr char kMainFolder[] = "mainbook";

std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

HBArray Bytes(std::string_view text) { return HBArray(text.begin(), text.end()); }

// The non-empty lines without comments ("#" and a blank), line ends and trailing blanks.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line = TrimRight(text.substr(start, end - start));
    const bool comment = line == "#" || line.rfind("# ", 0) == 0;
    if (!Trim(line).empty() && !comment) lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "left | right"; false without the bar.
bool SplitBar(const std::string& line, std::string& left, std::string& right) {
  const size_t bar = line.find('|');
  if (bar == std::string::npos) return false;
  left = Trim(line.substr(0, bar));
  right = Trim(line.substr(bar + 1));
  return !left.empty() && !right.empty();
}

void Fail(const std::string& file, const std::string& what) { throw std::invalid_argument(file + ": " + what); }

std::vector<TContentsItem> ReadContents(const std::string& text, const std::string& file) {
  std::vector<TContentsItem> top;
  // The open items of each level; pointers stay valid because a level's vector only grows
  // while no deeper item is open below its last element.
  std::vector<std::vector<TContentsItem>*> levels{&top};
  for (const std::string& line : Lines(text)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent % 2 != 0) Fail(file, "indent by two blanks a level: " + line);
    const size_t level = indent / 2;
    if (level >= levels.size()) Fail(file, "item deeper than its parent allows: " + line);
    levels.resize(level + 1);
    TContentsItem item;
    if (!SplitBar(line, item.item.Title, item.item.LinkTarget)) Fail(file, "\"Title | link\" expected: " + line);
    levels[level]->push_back(std::move(item));
    levels.push_back(&levels[level]->back().children);
  }
  return top;
}

bool IsWordChar(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  if (c == 0x8A || c == 0x8C || c == 0x8E || c == 0x9A || c == 0x9C || c == 0x9E || c == 0x9F) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

void CollectText(const tQLXDomNode& node, std::string& out) {
  if (node.Kind == nkText) {
    out += node.Text;
    return;
  }
  // Each element ends a word, so "<B>Tipp:</B>text" gives two.
  out += ' ';
  for (const auto& child : node.Children) {
    if (child) CollectText(*child, out);
  }
  out += ' ';
}

struct TBookWords {
  // Entity-encoded key -> site id -> occurrences.
  std::map<std::string, std::map<int32_t, int32_t>> postings;
  std::set<std::string> plain;  // the words as written, lower case
};

std::vector<TRulePair> ReadPairs(const std::string& text, std::string* section = nullptr) {
  std::vector<TRulePair> pairs;
  for (const std::string& line : Lines(text)) {
    if (line.front() == '[' && line.back() == ']') {
      if (section) *section = line.substr(1, line.size() - 2);
      continue;
    }
    const size_t equal = line.find('=');
    if (equal == std::string::npos) continue;
    pairs.push_back({Trim(line.substr(0, equal)), Trim(line.substr(equal + 1))});
  }
  return pairs;
}

void ReadWordWrap(const std::string& text, TRuleFilesModel& rules) {
  std::string section;
  for (const std::string& line : Lines(text)) {
    if (line.front() == '[' && line.back() == ']') {
      section = AnsiLowerCase(line.substr(1, line.size() - 2));
      continue;
    }
    if (section == "charwrap") {
      rules.charWrap.push_back(line);
    } else if (section == "wrap") {
      rules.wrap.push_back(line);
    } else if (section == "replace") {
      const size_t equal = line.find('=');
      if (equal != std::string::npos) rules.replace.push_back({line.substr(0, equal), line.substr(equal + 1)});
    }
  }
}

TRuleFilesModel ReadRules(const std::filesystem::path& folder) {
  TRuleFilesModel rules;
  auto file = [&](const char* name) { return std::filesystem::exists(folder / name) ? ReadText(folder / name) : ""; };
  const std::string entities = file("KeyEntity.cfg");
  rules.keyEntities = entities.empty() ? LetterKeyEntities() : ReadPairs(entities);
  rules.phonetic = ReadPairs(file("KeyPhonetic.cfg"));
  rules.synonyms = ReadPairs(file("KeySynonym.cfg"), &rules.synonymSection);
  ReadWordWrap(file("KeyWordWrap.cfg"), rules);
  return rules;
}

// The word indexes of a book's words: phonetic codes and roots, each with its words.
void AddWordIndexes(TBookModel& book, const TBookWords& words, const TRuleFilesModel& rules) {
  TPhoneticIndex phonetic;
  std::string ruleText;
  for (const auto& [from, to] : rules.phonetic) ruleText += from + "=" + to + "\r\n";
  phonetic.SetRules(ruleText);
  std::map<std::string, std::vector<std::string>> codes, roots;
  for (const std::string& word : words.plain) {
    const std::string key = EncodeEntities(word);
    const std::string code = phonetic.GetCode(word);
    if (!code.empty()) codes[code].push_back(key);
    roots[TRootWordIndex::WordRoot(word)].push_back(key);
  }
  auto lines = [](const std::map<std::string, std::vector<std::string>>& groups) {
    std::vector<TWordLine> out;
    for (const auto& [key, list] : groups) {
      std::string joined;
      for (const std::string& word : list) joined += (joined.empty() ? "" : "\t") + word;
      out.push_back({key, joined});
    }
    return out;
  };
  book.phon = lines(codes);
  book.root = lines(roots);
  // Every run of at least three letters of a word, the word itself too, names the words
  // holding it, so that a part of a word finds them (double truncation).
  std::map<std::string, std::vector<std::string>> fragments;
  for (const std::string& word : words.plain) {
    if (word.size() > 24) continue;
    const std::string key = EncodeEntities(word);
    std::set<std::string> parts;
    for (size_t from = 0; from < word.size(); ++from)
      for (size_t length = 3; from + length <= word.size(); ++length) parts.insert(word.substr(from, length));
    for (const std::string& part : parts) fragments[EncodeEntities(part)].push_back(key);
  }
  book.frag = lines(fragments);
}

// The words of the contents titles, each for the document its entry opens: the field the
// search form's "titles only" box searches.
void CollectTitleWords(const std::vector<TContentsItem>& items, const std::map<std::string, int32_t>& siteIds,
                       TBookWords& titles) {
  for (const TContentsItem& item : items) {
    const std::string& link = item.item.LinkTarget;
    if (auto found = siteIds.find(AnsiLowerCase(link.substr(0, link.find('#')))); found != siteIds.end())
      for (const std::string& word : SplitIndexWords(item.item.Title))
        ++titles.postings[EncodeEntities(word)][found->second];
    CollectTitleWords(item.children, siteIds, titles);
  }
}

TSearchIndexModel FullTextIndex(const TBookWords& words, const std::string& name, bool reversed) {
  TSearchIndexModel index;
  index.name = name;
  index.reversed = reversed;
  for (const auto& [key, sites] : words.postings) {
    TSearchKey entry;
    entry.key = key;
    for (const auto& [siteId, count] : sites) entry.postings.push_back({siteId, count});
    index.keys.push_back(std::move(entry));
  }
  return index;
}

// "keyword | link": a keyword's levels are separated by " > ", its sort word is the
// keyword in lower case with the levels joined by a blank; the anchor of the link is the
// entry's anchor. Entries of one caption and anchor collect their documents.
TSearchIndexModel Register(const std::string& text, const std::string& file, const TSiteIdMap& siteIds) {
  std::map<std::pair<std::string, std::string>, TRegisterEntryModel> entries;
  for (const std::string& line : Lines(text)) {
    std::string keyword, link;
    if (!SplitBar(line, keyword, link)) Fail(file, "\"keyword | link\" expected: " + line);
    const size_t hash = link.find('#');
    auto found = siteIds.find(AnsiLowerCase(link.substr(0, hash)));
    if (found == siteIds.end()) Fail(file, "no document " + link);
    std::string caption, sortWord;
    size_t start = 0;
    for (;;) {
      const size_t at = keyword.find(" > ", start);
      const std::string level = keyword.substr(start, at == std::string::npos ? std::string::npos : at - start);
      caption += (start ? "\xFE" : "") + EncodeEntities(level);
      sortWord += (start ? " " : "") + AnsiLowerCase(level);
      if (at == std::string::npos) break;
      start = at + 3;
    }
    const std::string anchor = hash == std::string::npos ? std::string() : link.substr(hash + 1);
    TRegisterEntryModel& entry = entries[{sortWord + "\t" + caption, anchor}];
    entry.sortWord = EncodeEntities(sortWord);
    entry.caption = caption;
    entry.anchor = anchor;
    if (std::find(entry.siteIds.begin(), entry.siteIds.end(), found->second) == entry.siteIds.end())
      entry.siteIds.push_back(found->second);
  }
  std::vector<TRegisterEntryModel> list;
  for (auto& [key, entry] : entries) list.push_back(std::move(entry));
  return RegisterIndex("stichwort", list);
}

// "dd.mm.yyyy | link": the day a page was last changed, as a numeric field index whose keys
// are "yyyymmdd", so that the search form's date field finds the pages of a day or since one.
TSearchIndexModel DateIndex(const std::string& text, const std::string& file, const TSiteIdMap& siteIds) {
  std::map<std::string, std::set<int32_t>> days;
  for (const std::string& line : Lines(text)) {
    std::string date, link;
    if (!SplitBar(line, date, link)) Fail(file, "\"dd.mm.yyyy | link\" expected: " + line);
    if (date.size() != 10 || date[2] != '.' || date[5] != '.' ||
        (date.substr(0, 2) + date.substr(3, 2) + date.substr(6)).find_first_not_of("0123456789") != std::string::npos)
      Fail(file, "a date dd.mm.yyyy expected: " + line);
    auto found = siteIds.find(AnsiLowerCase(link.substr(0, link.find('#'))));
    if (found == siteIds.end()) Fail(file, "no document " + link);
    days[date.substr(6) + date.substr(3, 2) + date.substr(0, 2)].insert(found->second);
  }
  TSearchIndexModel index;
  index.name = "datum";
  for (const auto& [day, sites] : days) {
    TSearchKey entry;
    entry.key = day;
    for (int32_t site : sites) entry.postings.push_back({site, 0});
    index.keys.push_back(std::move(entry));
  }
  return index;
}

// A file of a book's source as the document it is written as; a page's tree goes to *tree.
TDocumentModel ReadDocument(const std::filesystem::path& path, std::unique_ptr<tQLXDomNode>* tree) {
  const std::string name = plat::FromNativePath(path.filename().string());
  const std::string extension = AnsiLowerCase(path.extension().string());
  TDocumentModel document;
  document.name = name;
  try {
    if (extension == ".qsrc") {
      document.name = name.substr(0, name.size() - 5) + ".qlx";
      auto parsed = ParseQLXSource(ReadText(path), vocDocument);
      document.content = WriteQLX(*parsed);
      *tree = std::move(parsed);
    } else if (extension == ".qsub") {
      // A sub-document: compiled like a page, named as SUBDOC elements load it.
      document.name = name.substr(0, name.size() - 5) + ".xml";
      document.content = WriteQLX(*ParseQLXSource(ReadText(path), vocDocument));
    } else if (extension == ".pic") {
      document.name = name.substr(0, name.size() - 4) + ".bmp";
      document.content = PictureFromSource(ReadText(path));
    } else if (extension == ".film") {
      document.name = name.substr(0, name.size() - 5) + ".avi";
      document.content = VideoFromSource(ReadText(path));
    } else {
      document.content = Bytes(ReadText(path));
    }
  } catch (const std::invalid_argument& e) { Fail(path.string(), e.what()); }
  return document;
}

// "list | title": each list's files lie in the book's folder of the list's name and are
// written to its medium, whose data stays in the book folder (an empty path).
std::vector<TMediaListModel> ReadMedia(const std::filesystem::path& folder, const std::string& text) {
  std::vector<TMediaListModel> media;
  for (const std::string& line : Lines(text)) {
    TMediaListModel list;
    if (!SplitBar(line, list.name, list.title)) Fail((folder / "medien.txt").string(), "\"list | title\" expected: " + line);
    const std::filesystem::path files = folder / plat::NativePath(list.name);
    if (!std::filesystem::is_directory(files)) Fail((folder / "medien.txt").string(), "no folder " + list.name);
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(files))
      if (entry.is_regular_file()) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
      std::unique_ptr<tQLXDomNode> tree;
      TDocumentModel document = ReadDocument(path, &tree);
      list.files.push_back({document.name, std::move(document.content), false, {}});
    }
    media.push_back(std::move(list));
  }
  return media;
}

TBookModel ReadBook(const std::filesystem::path& folder, const std::string& folderName, const TRuleFilesModel& rules) {
  TBookModel book;
  // Named as the configured indexes name books: folder plus its last folder name.
  book.folder = folderName;
  book.base = AnsiLowerCase(folderName.substr(folderName.rfind('/') + 1));
  book.key = AnsiLowerCase(folderName) + "/" + book.base;
  book.config = ReadText(folder / "mainbook.cfg");
  TMemIniFile cfg;
  cfg.SetText(book.config);
  book.title = cfg.ReadString("Book", "Title", folderName);
  // The publication's names that the reader shows ("!info.projecttitle!" and the like).
  TStringList info;
  cfg.ReadSection("MainBookInfo", info);
  for (int i = 0; i < info.Count(); ++i)
    if (!plat::AnsiSameText(info[i], "Title"))
      book.info.emplace_back(info[i], cfg.ReadString("MainBookInfo", info[i], ""));

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<std::pair<size_t, std::unique_ptr<tQLXDomNode>>> trees;  // document index, tree
  for (const auto& path : files) {
    const std::string name = plat::FromNativePath(path.filename().string());
    if (name == "mainbook.cfg" || name == "inhalt.txt" || name == "register.txt" || name == "datum.txt" ||
        name == "medien.txt")
      continue;
    std::unique_ptr<tQLXDomNode> tree;
    book.documents.push_back(ReadDocument(path, &tree));
    if (tree) trees.emplace_back(book.documents.size() - 1, std::move(tree));
  }
  if (std::filesystem::exists(folder / "medien.txt")) book.media = ReadMedia(folder, ReadText(folder / "medien.txt"));
  if (std::filesystem::exists(folder / "inhalt.txt")) {
    book.contents = ReadContents(ReadText(folder / "inhalt.txt"), (folder / "inhalt.txt").string());
  }

  // Site ids follow from the documents alone, so the indexes can name them before writing.
  const TContainerImage container = BuildContainer(book);
  TBookWords words;
  for (const auto& [at, tree] : trees) {
    std::string text;
    CollectText(*tree, text);
    for (const std::string& word : SplitIndexWords(text)) {
      ++words.postings[EncodeEntities(word)][container.siteIds[at]];
      words.plain.insert(word);
    }
  }
  book.searchIndexes.push_back(FullTextIndex(words, "qlidx", false));
  book.searchIndexes.back().wordList = true;
  book.searchIndexes.push_back(FullTextIndex(words, "rqlidx", true));
  TBookWords titles;
  CollectTitleWords(book.contents, container.siteIdsByName, titles);
  // A book searched by rank is asked for its titles under the name that technique's
  // title-only search gives them.
  const char* titleIndex = cfg.ReadBool("Search", "NST", false) ? "title" : "titel";
  if (!titles.postings.empty()) book.searchIndexes.push_back(FullTextIndex(titles, titleIndex, false));
  if (std::filesystem::exists(folder / "register.txt")) {
    book.searchIndexes.push_back(
        Register(ReadText(folder / "register.txt"), (folder / "register.txt").string(), container.siteIdsByName));
  }
  if (std::filesystem::exists(folder / "datum.txt")) {
    book.searchIndexes.push_back(
        DateIndex(ReadText(folder / "datum.txt"), (folder / "datum.txt").string(), container.siteIdsByName));
  }
  AddWordIndexes(book, words, rules);
  return book;
}

// The full text, the register, the titles and the dates as the reader's configured
// indexes, with the books that hold them and their key counts. The configuration names a
// book by its folder, from which the reader makes the key folder + "/" + last folder name:
// a book under another key cannot be named and is left out.
std::vector<TConfiguredIndex> ConfiguredIndexes(const TPublicationModel& model) {
  struct TWanted {
    const char* name;
    const char* caption;
    const char* type;
  };
  const TWanted wanted[] = {{"qlidx", "Volltext", "3"},
                            {"stichwort", "Stichwortverzeichnis", "1"},
                            {"titel", "Titel", "3"},
                            {"title", "Titel", "3"},
                            {"datum", "Stand", "2"}};
  std::vector<TConfiguredIndex> indexes;
  for (const TWanted& w : wanted) {
    TConfiguredIndex index{std::to_string(indexes.size() + 1), w.name, w.caption, {}};
    for (const TBookModel& book : model.books) {
      const std::string folder = book.folder.empty() ? book.key : book.folder;
      const std::string last = folder.substr(folder.rfind('/') + 1);
      if (AnsiLowerCase(folder + "/" + last) != book.key) continue;
      for (const TSearchIndexModel& search : book.searchIndexes) {
        if (search.name != w.name) continue;
        index.files.push_back(
            {ReplaceChar(folder, '/', '\\'), search.name, w.type, std::to_string(search.keys.size())});
      }
    }
    if (!index.files.empty()) indexes.push_back(std::move(index));
  }
  return indexes;
}

void PutLe(HBArray& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

std::vector<std::string> SplitIndexWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && !IsWordChar(static_cast<unsigned char>(text[i]))) ++i;
    const size_t start = i;
    while (i < text.size() && IsWordChar(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(AnsiLowerCase(text.substr(start, i - start)));
  }
  return words;
}

HBArray PictureFromSource(std::string_view source) {
  std::map<char, uint32_t> colours;
  std::vector<std::string> rows;
  for (const std::string& line : Lines(source)) {
    if (line.rfind("farbe ", 0) == 0) {
      const std::string rest = Trim(line.substr(6));
      if (rest.size() != 8 || rest[1] != ' ') throw std::invalid_argument("\"farbe C RRGGBB\" expected: " + line);
      uint32_t rgb = 0;
      auto [end, ec] = std::from_chars(rest.data() + 2, rest.data() + rest.size(), rgb, 16);
      if (ec != std::errc() || end != rest.data() + rest.size()) throw std::invalid_argument("not a colour: " + line);
      colours[rest[0]] = rgb;
      continue;
    }
    rows.push_back(line);
  }
  if (rows.empty()) throw std::invalid_argument("picture without rows");
  const size_t width = rows[0].size();
  const size_t stride = (width * 3 + 3) / 4 * 4;
  HBArray pixels;
  // Bottom row first, blue-green-red, rows padded to four bytes.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
    if (row->size() != width) throw std::invalid_argument("rows of different lengths");
    for (char c : *row) {
      auto colour = colours.find(c);
      if (colour == colours.end()) throw std::invalid_argument(std::string("no colour for '") + c + "'");
      PutLe(pixels, colour->second & 0xFF, 1);
      PutLe(pixels, (colour->second >> 8) & 0xFF, 1);
      PutLe(pixels, (colour->second >> 16) & 0xFF, 1);
    }
    pixels.resize(pixels.size() + stride - width * 3, 0);
  }
  HBArray out{'B', 'M'};
  PutLe(out, static_cast<uint32_t>(54 + pixels.size()), 4);
  PutLe(out, 0, 4);
  PutLe(out, 54, 4);
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(width), 4);
  PutLe(out, static_cast<uint32_t>(rows.size()), 4);
  PutLe(out, 1, 2);
  PutLe(out, 24, 2);
  PutLe(out, 0, 4);
  PutLe(out, static_cast<uint32_t>(pixels.size()), 4);
  PutLe(out, 3780, 4);  // 96 dpi
  PutLe(out, 3780, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

namespace {

// A chunk's four-letter code.
void PutCode(HBArray& out, const char* code) { out.insert(out.end(), code, code + 4); }

// Sets the size of the chunk whose size field stands at `at` to what follows it.
void CloseChunk(HBArray& out, size_t at) {
  const uint32_t size = static_cast<uint32_t>(out.size() - at - 4);
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(size >> (8 * i));
}

}  // namespace

HBArray VideoFromSource(std::string_view source) {
  std::string colours;
  std::vector<std::string> frames;
  for (const std::string& line : Lines(source)) {
    if (line == "bild")
      frames.emplace_back();
    else if (line.rfind("farbe ", 0) == 0)
      colours += line + "\n";
    else if (frames.empty())
      throw std::invalid_argument("\"bild\" expected before the rows: " + line);
    else
      frames.back() += line + "\n";
  }
  if (frames.empty()) throw std::invalid_argument("film without frames");
  // Each frame as its picture's pixels, bottom row first, in four bytes each (blue, green,
  // red, 255): Qt's FFmpeg backend shows 24-bit frames garbled.
  std::vector<HBArray> pixels;
  uint32_t width = 0, height = 0;
  for (const std::string& frame : frames) {
    const HBArray bmp = PictureFromSource(colours + frame);
    const auto read32 = [&](size_t at) {
      return uint32_t{bmp[at]} | uint32_t{bmp[at + 1]} << 8 | uint32_t{bmp[at + 2]} << 16 | uint32_t{bmp[at + 3]} << 24;
    };
    if (pixels.empty()) {
      width = read32(18);
      height = read32(22);
    } else if (read32(18) != width || read32(22) != height) {
      throw std::invalid_argument("frames of different sizes");
    }
    const size_t stride = (width * 3 + 3) / 4 * 4;
    HBArray& out = pixels.emplace_back();
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) {
        const size_t at = 54 + y * stride + x * 3;
        out.insert(out.end(), {bmp[at], bmp[at + 1], bmp[at + 2], 0xFF});
      }
  }
  constexpr uint32_t kFramesPerSecond = 5;
  const uint32_t frameSize = static_cast<uint32_t>(pixels[0].size());
  const uint32_t count = static_cast<uint32_t>(pixels.size());

  HBArray out;
  PutCode(out, "RIFF");
  PutLe(out, 0, 4);
  PutCode(out, "AVI ");
  PutCode(out, "LIST");
  const size_t headers = out.size();
  PutLe(out, 0, 4);
  PutCode(out, "hdrl");
  PutCode(out, "avih");
  PutLe(out, 56, 4);
  PutLe(out, 1000000 / kFramesPerSecond, 4);  // microseconds a frame
  PutLe(out, frameSize * kFramesPerSecond, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0x10, 4);  // has an index
  PutLe(out, count, 4);
  PutLe(out, 0, 4);
  PutLe(out, 1, 4);  // one stream
  PutLe(out, frameSize, 4);
  PutLe(out, width, 4);
  PutLe(out, height, 4);
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);
  PutCode(out, "LIST");
  const size_t stream = out.size();
  PutLe(out, 0, 4);
  PutCode(out, "strl");
  PutCode(out, "strh");
  PutLe(out, 56, 4);
  PutCode(out, "vids");
  PutCode(out, "DIB ");
  for (int i = 0; i < 3; ++i) PutLe(out, 0, 4);  // flags, priority and language, initial frames
  PutLe(out, 1, 4);                              // scale: the rate counts frames a second
  PutLe(out, kFramesPerSecond, 4);
  PutLe(out, 0, 4);
  PutLe(out, count, 4);
  PutLe(out, frameSize, 4);
  PutLe(out, 0xFFFFFFFF, 4);  // default quality
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);  // frame rectangle
  PutLe(out, width, 2);
  PutLe(out, height, 2);
  PutCode(out, "strf");
  PutLe(out, 40, 4);
  PutLe(out, 40, 4);
  PutLe(out, width, 4);
  PutLe(out, height, 4);  // positive: bottom row first
  PutLe(out, 1, 2);
  PutLe(out, 32, 2);
  PutLe(out, 0, 4);  // uncompressed
  PutLe(out, frameSize, 4);
  for (int i = 0; i < 4; ++i) PutLe(out, 0, 4);
  CloseChunk(out, stream);
  CloseChunk(out, headers);
  PutCode(out, "LIST");
  const size_t movie = out.size();
  PutLe(out, 0, 4);
  PutCode(out, "movi");
  std::vector<uint32_t> offsets;  // from the code "movi"
  for (const HBArray& frame : pixels) {
    offsets.push_back(static_cast<uint32_t>(out.size() - movie - 4));
    PutCode(out, "00db");
    PutLe(out, frameSize, 4);
    out.insert(out.end(), frame.begin(), frame.end());  // four bytes a pixel: even
  }
  CloseChunk(out, movie);
  PutCode(out, "idx1");
  PutLe(out, 16 * count, 4);
  for (uint32_t offset : offsets) {
    PutCode(out, "00db");
    PutLe(out, 0x10, 4);  // a key frame
    PutLe(out, offset, 4);
    PutLe(out, frameSize, 4);
  }
  CloseChunk(out, 4);
  return out;
}

namespace {

// Each "<name>.qllsrc" as the layout "<name>.qll", and its variable file "<name>.cfg" beside
// it as it is; in name order.
std::vector<TProgramFileModel> ReadLayouts(const std::filesystem::path& root) {
  std::vector<TProgramFileModel> files;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_regular_file() && AnsiLowerCase(entry.path().extension().string()) == ".qllsrc")
      sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const auto& path : sources) {
    const std::string base = path.stem().string();
    try {
      files.push_back({base + ".qll", QLXFromSource(ReadText(path), vocLayout)});
    } catch (const std::invalid_argument& e) { throw std::runtime_error(path.filename().string() + ": " + e.what()); }
    const std::filesystem::path variables = path.parent_path() / (base + ".cfg");
    if (std::filesystem::is_regular_file(variables)) {
      const std::string text = ReadText(variables);
      files.push_back({base + ".cfg", HBArray(text.begin(), text.end())});
    }
  }
  return files;
}

// Each "<code>.lll", a language file of the layouts' texts, as it is; in name order.
std::vector<TProgramFileModel> ReadLanguageFiles(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_regular_file() && AnsiLowerCase(entry.path().extension().string()) == ".lll")
      sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  std::vector<TProgramFileModel> files;
  for (const auto& path : sources) {
    const std::string text = ReadText(path);
    files.push_back({path.filename().string(), HBArray(text.begin(), text.end())});
  }
  return files;
}

// Each "qls/<name>.qlssrc" as the stylesheet "qls/<name>.qls" (where the reader's
// StyleSheetDir points), in name order.
std::vector<TProgramFileModel> ReadStyleSheets(const std::filesystem::path& root) {
  std::vector<TProgramFileModel> files;
  const std::filesystem::path folder = root / "qls";
  if (!std::filesystem::is_directory(folder)) return files;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && AnsiLowerCase(entry.path().extension().string()) == ".qlssrc")
      sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const auto& path : sources) {
    try {
      files.push_back({"qls/" + path.stem().string() + ".qls", QLXFromSource(ReadText(path), vocStylesheet)});
    } catch (const std::invalid_argument& e) { throw std::runtime_error(path.filename().string() + ": " + e.what()); }
  }
  return files;
}

// Each "Symbols/<name>.pic", a picture drawn as characters, as the symbol "<name>.gif" of
// the symbol database (glyphs "u10_<reference>.gif" and the like), in name order.
std::vector<TSymbolModel> ReadSymbols(const std::filesystem::path& root) {
  std::vector<TSymbolModel> symbols;
  const std::filesystem::path folder = root / "Symbols";
  if (!std::filesystem::is_directory(folder)) return symbols;
  std::vector<std::filesystem::path> sources;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && AnsiLowerCase(entry.path().extension().string()) == ".pic")
      sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  for (const auto& path : sources) {
    std::string error;
    std::vector<uint8_t> gif;
    try {
      const HBArray bmp = PictureFromSource(ReadText(path));
      const std::unique_ptr<TQLBitmap> picture = DecodePicture(bmp, TPictureFormat::Bmp, &error);
      if (!picture || !EncodePicture(*picture, TPictureFormat::Gif, gif, &error)) Fail(path.string(), error);
    } catch (const std::invalid_argument& e) { Fail(path.string(), e.what()); }
    symbols.push_back({plat::FromNativePath(path.stem().string()) + ".gif", HBArray(gif.begin(), gif.end()), false});
  }
  return symbols;
}

}  // namespace

bool LoadPublicationSource(const std::string& nativeFolder, TPublicationSource& source, std::string* error) {
  try {
    const std::filesystem::path root(nativeFolder);
    if (!std::filesystem::is_directory(root)) throw std::runtime_error("no folder " + nativeFolder);
    source = TPublicationSource();
    source.model.rules = ReadRules(root);
    if (std::filesystem::exists(root / "Quillarium.cfg")) {
      source.model.productConfig = ReadText(root / "Quillarium.cfg");
      TMemIniFile cfg;
      cfg.SetText(source.model.productConfig);
      source.group = cfg.ReadString("Quillarium", "Group", source.group);
      source.projectName = cfg.ReadString("Quillarium", "ProjectName", source.projectName);
    }
    source.model.programFiles = ReadLayouts(root);
    for (TProgramFileModel& sheet : ReadStyleSheets(root)) source.model.programFiles.push_back(std::move(sheet));
    for (TProgramFileModel& texts : ReadLanguageFiles(root)) source.model.programFiles.push_back(std::move(texts));
    source.model.symbols = ReadSymbols(root);
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
      if (entry.is_directory() && std::filesystem::exists(entry.path() / "mainbook.cfg")) {
        folders.push_back(entry.path().filename().string());
      }
    }
    // The main book first, the others by name.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
      return (a == kMainFolder) != (b == kMainFolder) ? a == kMainFolder : a < b;
    });
    if (folders.empty() || folders[0] != kMainFolder)
      throw std::runtime_error("no book folder \"mainbook\" in " + nativeFolder);
    for (const std::string& folder : folders) {
      const std::string name = plat::FromNativePath(folder);
      source.model.books.push_back(ReadBook(root / folder, name, source.model.rules));
      if (folder != kMainFolder) source.registered.push_back({source.model.books.back().key, name});
    }
    // A configuration without its own [Index] gets the books' full text and register.
    if (!source.model.productConfig.empty()) {
      TMemIniFile cfg;
      cfg.SetText(source.model.productConfig);
      if (!cfg.SectionExists("Index")) {
        std::string& text = source.model.productConfig;
        std::string sections = FormatIndexConfig(ConfiguredIndexes(source.model));
        // In the line ends of the file.
        const bool crlf = text.find("\r\n") != std::string::npos;
        if (!crlf) sections.erase(std::remove(sections.begin(), sections.end(), '\r'), sections.end());
        if (text.back() != '\n') text += crlf ? "\r\n" : "\n";
        text += sections;
      }
    }
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool RegisterBooks(const TPublicationSource& source, const std::string& nativePublicationFolder, std::string* error) {
  if (source.registered.empty()) return true;
  std::string root =
      plat::FromNativePath(std::filesystem::absolute(nativePublicationFolder).lexically_normal().string());
  if (!root.empty() && root.back() != '/') root += '/';
  plat::TRegistry registry(plat::RootKey::CurrentUser);
  if (!registry.OpenKey("\\SOFTWARE\\" + source.group + "\\" + source.projectName + "\\books", true)) {
    if (error) *error = "cannot open the books key of the user's settings";
    return false;
  }
  // The value name is the book key; the path ends in the book's base name, its last folder.
  for (const TRegisteredBook& book : source.registered) {
    registry.WriteString(book.name, root + book.folder + "/" + book.name.substr(book.name.rfind('/') + 1));
  }
  if (!registry.CloseKey()) {
    if (error) *error = "cannot save the user's settings: " + registry.LastError();
    return false;
  }
  return true;
}

}  // namespace publisher
