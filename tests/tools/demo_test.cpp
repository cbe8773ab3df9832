// The demonstration publication of examples/demo: it loads, writes and reads back through
// the real readers, with every document readable and every link and picture found.
#include "publisher/demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "document/qlxparser.h"
#include "document/vocabulary.h"
#include "inspect/inspect.h"
#include "core/settings.h"
#include "library/bookfiles/symboldb.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordroots.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/qlxsource.h"
#include "publisher/qlxwriter.h"
#include "publisher/writers.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;

struct TDemo {
  std::string folder;  // native, ending in '/'
  TPublicationSource source;
};

// Written once per test process: each test is its own process with its own home.
const TDemo& Demo() {
  static const TDemo demo = [] {
    TDemo d;
    std::string error;
    d.folder = quilltest::SubFolder("demo");
    if (!LoadPublicationSource(QUILL_DEMO_SOURCE, d.source, &error) ||
        !WritePublication(d.source.model, d.folder, &error) || !RegisterBooks(d.source, d.folder, &error)) {
      ADD_FAILURE() << error;
    }
    return d;
  }();
  return demo;
}

std::string Inspect(std::vector<std::string> args, int* code = nullptr) {
  std::ostringstream out, err;
  const int result = inspect::Run(args, out, err);
  if (code) *code = result;
  return out.str();
}

void OpenDemo(TBookSet& set) {
  const std::string program = plat::FromNativePath(Demo().folder);
  set.AddBook(program + "mainbook\\mainbook", "mainbook/mainbook");
  set.AddBook(program + "zusatz\\zusatz", "zusatz/zusatz");
}

struct TDocument {
  std::string book, name;
  int32_t siteId;
  HBArray bytes;
};

std::vector<TDocument> AllDocuments(TBookSet& set) {
  std::vector<TDocument> documents;
  for (int i = 0; i < set.BookCount(); ++i) {
    const TBook& book = set.Book(i);
    for (const std::string& line : book.BReader->AllDocumentLines()) {
      TDocument document{book.Key, line.substr(8), Hex8ToInt(line.substr(0, 8)), {}};
      set.ReadDocument(book.Key, document.siteId, false, document.bytes);
      documents.push_back(std::move(document));
    }
  }
  return documents;
}

void Walk(const tQLXDomNode& node, const std::function<void(const tQLXDomNode&)>& visit) {
  visit(node);
  for (const auto& child : node.Children)
    if (child) Walk(*child, visit);
}

TEST(DemoPublication, OpensWithItsAddedBookRegisteredBesideTheMainBook) {
  const std::string books = Inspect({"books", Demo().folder});
  EXPECT_NE(books.find("mainbook/mainbook\t"), std::string::npos) << books;
  EXPECT_NE(books.find("replacebook\t1\tQuillarium \xE2\x80\x93 Handbuch\n"), std::string::npos) << books;
  EXPECT_NE(books.find("zusatz/zusatz\t"), std::string::npos) << books;
  EXPECT_NE(books.find("addbook\t1\tQuillarium \xE2\x80\x93 Erg\xC3\xA4nzungen\n"), std::string::npos) << books;

  // Documents and contents of both books through the program folder.
  const std::string docs = Inspect({"docs", Demo().folder});
  for (const char* name : {"\twillkommen.qlx\t", "\tfenster.bmp\t", "\thandbuch.pdf\t", "\tglossar.qlx\t"})
    EXPECT_NE(docs.find(name), std::string::npos) << name;
  int code = 0;
  const std::string toc = Inspect({"toc", Demo().folder, "zusatz/zusatz"}, &code);
  EXPECT_EQ(code, inspect::kFound);
  EXPECT_EQ(toc.find("willkommen.qlx"), std::string::npos) << "only the book asked for";
  EXPECT_NE(toc.find("\tglossar.qlx#n-z\tBegriffe N bis Z\n"), std::string::npos) << toc;
}

// The site id of a document as "docs" prints it: "book\tsite id\tfile...".
std::string DemoSiteId(const std::string& book, const std::string& file) {
  std::istringstream docs(Inspect({"docs", Demo().folder, book}));
  for (std::string line; std::getline(docs, line);) {
    const size_t tab = line.find('\t'), next = line.find('\t', tab + 1);
    if (line.compare(next + 1, file.size() + 1, file + "\t") == 0) return line.substr(tab + 1, next - tab - 1);
  }
  return "?";
}

TEST(DemoPublication, SearchPrintsTheHitsOfEveryBookAndTheWordsToMark) {
  int code = -1;
  // Nearness checked on the documents of the added book: glossar and neuerungen say that
  // it is opened beside the main book ("Hauptbuch ge\xC3\xB6" "ffnet").
  std::string out = Inspect({"search", Demo().folder,
                             "Hauptbuch NAHE ge\xC3\xB6"
                             "ffnet"},
                            &code);
  EXPECT_EQ(code, inspect::kFound);
  EXPECT_NE(out.find("hit\tzusatz/zusatz/" + DemoSiteId("zusatz/zusatz", "neuerungen.qlx") + "\t1\t"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("hit\tzusatz/zusatz/" + DemoSiteId("zusatz/zusatz", "glossar.qlx") + "\t1\t"), std::string::npos)
      << out;
  EXPECT_EQ(out.find("hit\tmainbook/"), std::string::npos) << out;
  EXPECT_NE(out.find("word\thauptbuch * ge\xC3\xB6"
                     "ffnet\n"),
            std::string::npos)
      << out;

  // Both books, the main book's hits first.
  out = Inspect({"search", Demo().folder, "Suche"}, &code);
  EXPECT_EQ(code, inspect::kFound);
  const size_t main = out.find("hit\tmainbook/mainbook/" + DemoSiteId("mainbook/mainbook", "suchen.qlx") + "\t0\t");
  const size_t added = out.find("hit\tzusatz/zusatz/" + DemoSiteId("zusatz/zusatz", "neuerungen.qlx") + "\t1\t");
  EXPECT_NE(main, std::string::npos) << out;
  EXPECT_NE(added, std::string::npos) << out;
  EXPECT_LT(main, added);
  EXPECT_NE(out.find("word\tsuche\n"), std::string::npos) << out;

  EXPECT_EQ(Inspect({"search", Demo().folder, "Quatschwort"}, &code), "");
  EXPECT_EQ(code, inspect::kNotFound);
  Inspect({"search", Demo().folder}, &code);
  EXPECT_EQ(code, inspect::kBadCommandLine);
}

// Phrases typed into the search box of one reader one after another, in quotes: the first
// 20 words of a paragraph of the page "Bildlauf, Leisten und Andocken", then the whole
// paragraph, whose distinct words are more than the kept texts hold places for at once,
// then both again. Each finds the page, and what it finds in a reader of its own.
TEST(DemoPublication, PhrasesOneAfterAnotherFindWhatEachFindsAlone) {
  const std::vector<std::string> words = SplitSkippingEmpty(
      "Eine Leiste zum Abdocken. Ziehen Sie diese Leiste an ihrer Titelzeile aus dem Fenster, und sie schwebt in "
      "einem eigenen kleinen Fenster; an den unteren Rand der Ansicht gezogen, dockt sie dort an. Ein Doppelklick "
      "auf die Titelzeile bringt sie an ihren Platz zur\xC3\xBC" "ck. Quillarium merkt sich den Platz, solange das "
      "Programm l\xC3\xA4" "uft.",
      ' ');
  // As the search box passes a phrase on: its words joined by the phrase blank 0xFF (typed
  // here in UTF-8).
  auto phrase = [&](size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += (i > 0 ? "\xC3\xBF" : "") + words[i];
    return text;
  };
  const std::vector<std::string> queries = {phrase(20), phrase(words.size()), phrase(20), phrase(words.size())};
  std::vector<std::string> args = {"search", Demo().folder};
  args.insert(args.end(), queries.begin(), queries.end());
  int code = -1;
  const std::string together = Inspect(args, &code);
  EXPECT_EQ(code, inspect::kFound);
  const std::string page = "hit\tmainbook/mainbook/" + DemoSiteId("mainbook/mainbook", "ansicht.qlx") + "\t";
  std::string alone;
  for (const std::string& query : queries) {
    const std::string hits = Inspect({"search", Demo().folder, query});
    EXPECT_NE(hits.find(page), std::string::npos) << query << "\n" << hits;
    alone += "query\t" + query + "\n" + hits;
  }
  EXPECT_EQ(together, alone);
}

// The example queries of the README, with the documents it says they find.
TEST(DemoPublication, ReadmeQueriesFindTheDocumentsTheReadmeNames) {
  std::map<std::string, std::string> nameOf;  // "book/site id" -> "book/file"
  std::istringstream docs(Inspect({"docs", Demo().folder}));
  for (std::string line; std::getline(docs, line);) {
    const std::vector<std::string> fields = SplitSkippingEmpty(line, '\t');
    ASSERT_GE(fields.size(), 3u) << line;
    nameOf[fields[0] + "/" + fields[1]] = fields[0] + "/" + fields[2];
  }
  const struct {
    const char* query;  // UTF-8, as typed
    std::set<std::string> documents;
  } cases[] = {
      {"Tabellen UND Zeilen", {"mainbook/mainbook/tabellen.qlx"}},
      {"Fu\xC3\x9Fnote ODER Randnotizen",
       {"mainbook/mainbook/lesen.qlx", "mainbook/mainbook/notizen.qlx", "mainbook/mainbook/seitenelemente.qlx",
        "mainbook/mainbook/tabellen.qlx"}},
      {"Seite NICHT Text",
       {"mainbook/mainbook/erste-schritte.qlx", "mainbook/mainbook/register.qlx",
        "mainbook/mainbook/seitenelemente.qlx", "mainbook/mainbook/suchen.qlx"}},
      // "Text," and a paragraph's last word before the next one's first: separators count.
      {"Seite NAHE Text",
       {"mainbook/mainbook/lesen.qlx", "mainbook/mainbook/notizen.qlx", "mainbook/mainbook/tabellen.qlx"}},
      {"Such*",
       {"mainbook/mainbook/aehnlich.qlx", "mainbook/mainbook/erste-schritte.qlx", "mainbook/mainbook/suchen.qlx",
        "mainbook/mainbook/tabellen.qlx", "mainbook/mainbook/tasten.qlx", "mainbook/mainbook/willkommen.qlx",
        "zusatz/zusatz/glossar.qlx", "zusatz/zusatz/neuerungen.qlx"}},
      {"stichwort:Tastenk\xC3\xBCrzel", {"mainbook/mainbook/tasten.qlx"}},
      {"Hauptbuch NAHE ge\xC3\xB6"
       "ffnet",
       {"zusatz/zusatz/glossar.qlx", "zusatz/zusatz/neuerungen.qlx"}},
  };
  for (const auto& c : cases) {
    int code = -1;
    std::istringstream out(Inspect({"search", Demo().folder, c.query}, &code));
    EXPECT_EQ(code, inspect::kFound) << c.query;
    std::set<std::string> found;
    for (std::string line; std::getline(out, line);) {
      const std::vector<std::string> fields = SplitSkippingEmpty(line, '\t');
      if (fields.size() > 1 && fields[0] == "hit")
        found.insert(nameOf.contains(fields[1]) ? nameOf[fields[1]] : fields[1]);
    }
    EXPECT_EQ(found, c.documents) << c.query;
  }
}

TEST(DemoPublication, ContentsAreThreeLevelsDeepAndEveryItemFindsItsDocument) {
  TBookSet set(plat::FromNativePath(Demo().folder));
  OpenDemo(set);
  ASSERT_EQ(set.BookCount(), 2);
  int32_t deepest = -1;
  for (int i = 0; i < set.BookCount(); ++i) {
    const TBook& book = set.Book(i);
    std::vector<int32_t> pending{-1};
    int items = 0;
    while (!pending.empty()) {
      const int32_t parent = pending.back();
      pending.pop_back();
      for (auto& item : book.DBReader->ReadChilds(parent)) {
        ++items;
        deepest = std::max(deepest, item->Level);
        // A chapter kept on one of the book's media has no place in its container.
        if (item->SiteID < 0) {
          HBArray data;
          set.LoadFile(book.Key, item->LinkTarget.substr(0, item->LinkTarget.find('#')), data);
          EXPECT_FALSE(data.empty()) << book.Key << " " << item->LinkTarget << ": no document";
        }
        pending.push_back(item->ItemID);
      }
    }
    EXPECT_GT(items, 3) << book.Key;
  }
  EXPECT_EQ(deepest, 2) << "levels 0, 1 and 2";
}

// The picture names whose IMAGE shows a film in a player.
bool IsFilm(const std::string& name) {
  const std::string lower = plat::LowerCase(name);
  return lower.ends_with(".avi") || lower.ends_with(".mpg") || lower.ends_with(".mpeg");
}

TEST(DemoPublication, EveryDocumentReadsAndEveryLinkAndPictureResolves) {
  TBookSet set(plat::FromNativePath(Demo().folder));
  OpenDemo(set);
  const uint16_t ref = static_cast<uint16_t>(AttrCodeOf(vocDocument, "REF"));
  const uint16_t src = static_cast<uint16_t>(AttrCodeOf(vocDocument, "SRC"));
  const uint16_t id = static_cast<uint16_t>(AttrCodeOf(vocDocument, "ID"));

  // Every QLX document parses; its IDs are the anchors links may name.
  std::map<std::string, std::set<std::string>> anchors;  // book/name -> ids
  struct TLink {
    std::string from, book, target;
    bool picture;
  };
  std::vector<TLink> links;
  int qlx = 0;
  for (TDocument& document : AllDocuments(set)) {
    ASSERT_FALSE(document.bytes.empty()) << document.book << "/" << document.name;
    if (!document.name.ends_with(".qlx")) continue;
    ++qlx;
    TQLXParser parser(vocDocument);
    parser.SetData(document.bytes);
    int32_t hits = 0, count = 0;
    const tQLXDomNode* root = parser.Parse("", "", hits, count);
    ASSERT_NE(root, nullptr) << document.name << ": " << parser.Defect();
    const std::string self = document.book + "/" + document.name;
    std::set<std::string>& ids = anchors[self];
    Walk(*root, [&](const tQLXDomNode& node) {
      if (node.Kind != nkElement) return;
      if (std::string value = GetAttr(node.Attrs, id); !value.empty()) ids.insert(value);
      // A link with several targets names them "link=title", separated by ",".
      if (node.Code == ElementCodeOf(vocDocument, "LINK"))
        for (const std::string& part : SplitSkippingEmpty(GetAttr(node.Attrs, ref), ','))
          if (part[0] != '~') links.push_back({self, document.book, part.substr(0, part.find('=')), false});
      if (node.Code == ElementCodeOf(vocDocument, "IMAGE"))
        links.push_back({self, document.book, GetAttr(node.Attrs, src), true});
    });
  }
  EXPECT_GE(qlx, 12);
  ASSERT_GT(links.size(), 15u);

  for (const TLink& link : links) {
    SCOPED_TRACE(link.from + " -> " + link.target);
    if (link.picture && IsFilm(link.target)) {
      // A film goes to the player as the book holds it.
      HBArray film;
      set.LoadFile(link.book, link.target, film);
      EXPECT_GT(film.size(), 12u);
      EXPECT_EQ(std::string(film.begin(), film.begin() + std::min<size_t>(film.size(), 4)), "RIFF");
      continue;
    }
    if (link.picture) {
      EXPECT_NE(set.LoadPicture(link.book, link.target), nullptr);
      continue;
    }
    const size_t hash = link.target.find('#');
    // Search words after "?" are no part of the file's name.
    std::string file = link.target.substr(0, std::min(hash, link.target.find('?')));
    const std::string anchor = hash == std::string::npos ? "" : link.target.substr(hash + 1);
    std::string target = link.from;
    if (!file.empty()) {
      // A link into another book names its key before the last "/".
      const size_t slash = file.rfind('/');
      const std::string book = slash == std::string::npos ? link.book : file.substr(0, slash);
      file = file.substr(slash + 1);
      HBArray data;
      set.LoadFile(book, file, data);
      EXPECT_FALSE(data.empty());
      target = book + "/" + file;
    }
    if (!anchor.empty()) { EXPECT_TRUE(anchors[target].contains(anchor)) << "anchor " << anchor; }
  }
}

// The demo folder's text rules in force, as the reader loads them at its start: keys are
// compared in the entity form the publication's rules give.
struct TDemoTextRules {
  TTools tools;
  TTools* saved = GlobalTools;
  TDemoTextRules() {
    tools.FProgramDir = plat::FromNativePath(Demo().folder);
    LoadTextRules(tools);
    GlobalTools = &tools;
  }
  ~TDemoTextRules() { GlobalTools = saved; }
};

TEST(DemoPublication, IndexesFindWordsRegisterEntriesAndSoundAlikes) {
  TDemoTextRules rules;
  TBookSet set(plat::FromNativePath(Demo().folder));
  OpenDemo(set);
  const TBook& main = set.Book(0);
  TQLIndexSearch& search = *main.IndexSearch;
  search.FCollectHitWords = false;

  // The terms as the reader types them.
  auto sites = [&](const std::string& index, const std::string& term) {
    std::set<int32_t> found;
    for (const TIdHit& hit : search.SearchTerm(index, term, nullptr, nullptr).ids) found.insert(hit.siteId);
    return found;
  };
  std::map<std::string, int32_t> siteOf;
  for (const TDocument& document : AllDocuments(set))
    if (document.book == main.Key) siteOf[document.name] = document.siteId;

  EXPECT_TRUE(sites("qlidx", "randnotizen").contains(siteOf["notizen.qlx"]));
  EXPECT_TRUE(sites("qlidx", "Fu\xDFnote").contains(siteOf["notizen.qlx"]));
  EXPECT_TRUE(sites("qlidx", "tab*").contains(siteOf["tabellen.qlx"]));
  EXPECT_TRUE(sites("qlidx", "*zelle").contains(siteOf["tabellen.qlx"]));  // through rqlidx
  EXPECT_EQ(sites("stichwort", "Tastenk\xFCrzel"), std::set<int32_t>{siteOf["tasten.qlx"]});
  EXPECT_EQ(sites("stichwort", "PDF"), std::set<int32_t>{siteOf["handbuch.pdf"]});
  // The titles of the contents, each for the page its entry opens.
  EXPECT_EQ(sites("titel", "tabellen"), std::set<int32_t>{siteOf["tabellen.qlx"]});
  EXPECT_EQ(sites("titel", "zeilen"), std::set<int32_t>{});
  // The day each page was last changed, a number "yyyymmdd" that compares as one.
  EXPECT_EQ(sites("datum", "20260215"), (std::set<int32_t>{siteOf["suchen.qlx"], siteOf["aehnlich.qlx"]}));
  EXPECT_EQ(sites("datum", ">=20260301"), std::set<int32_t>{siteOf["programm.qlx"]});

  // Foto and Photo, Tal and Thal share their codes; Tabelle and Tabellen their root.
  auto words = [](std::unique_ptr<TStringList> list) {
    std::set<std::string> out;
    // A line's words come as one TAB-separated value.
    for (int i = 0; list && i < list->Count(); ++i)
      for (const std::string& word : SplitSkippingEmpty((*list)[i], '\t')) out.insert(word);
    return out;
  };
  TPhoneticIndex phonetic;
  phonetic.SetRules(quilltest::ReadFile(Demo().folder + "KeyPhonetic.cfg"));
  EXPECT_EQ(phonetic.GetCode("foto"), phonetic.GetCode("photo"));
  const std::set<std::string> alike = words(main.BReader->SearchPhonIDX(phonetic.GetCode("foto")));
  EXPECT_TRUE(alike.contains("foto") && alike.contains("photo")) << alike.size();
  const std::set<std::string> forms = words(main.BReader->SearchWordRootIDX(TRootWordIndex::WordRoot("tabelle")));
  EXPECT_TRUE(forms.contains("tabelle") && forms.contains("tabellen")) << forms.size();
  // A part of a word names the words that hold it.
  const std::set<std::string> holding = words(main.BReader->SearchWordFragIDX("abelle"));
  EXPECT_TRUE(holding.contains("tabelle") && holding.contains("tabellen")) << holding.size();
  EXPECT_FALSE(holding.contains("abelle"));
}

TEST(DemoPublication, ConfigurationNamesTheFullTextTheRegisterTheTitlesAndTheDates) {
  TBookSet set(plat::FromNativePath(Demo().folder));
  OpenDemo(set);
  std::unique_ptr<TStringList> list = set.ReadIndexList();
  ASSERT_EQ(list->Count(), 4);
  const struct {
    const char* entry;
    const char* name;
    int32_t type;
  } expected[] = {{"qlidx=Volltext", "qlidx", 3},
                  {"stichwort=Stichwortverzeichnis", "stichwort", 1},
                  {"titel=Titel", "titel", 3},
                  {"datum=Stand", "datum", 2}};
  for (int i = 0; i < 4; ++i) {
    const auto& e = expected[i];
    EXPECT_EQ((*list)[i], e.entry);
    const auto& files = list->OwnedAs<TQLBIndexFileList>(i)->Files;
    // Both books: the added book's key is its folder's, as the configuration names books.
    ASSERT_EQ(files.size(), 2u) << e.name;
    EXPECT_EQ(files[0]->BookKey, "mainbook/mainbook");
    EXPECT_EQ(files[1]->BookKey, "zusatz/zusatz");
    int32_t written = 0;
    for (const auto& file : files) {
      EXPECT_EQ(file->FileSuffix, e.name);
      EXPECT_EQ(file->IndexType, e.type);
      EXPECT_GT(file->EntryCount, 0) << e.name << " " << file->BookKey;
      written += file->EntryCount;
    }
    EXPECT_EQ(set.GetIndexType(e.name), e.type);
    // The written counts are the numbers of lines of the index files the records name.
    const std::unique_ptr<TStringList> lines = set.LoadIndexKeys(e.name);
    EXPECT_GT(lines->Count(), 3) << e.name;
    EXPECT_EQ(written, lines->Count()) << e.name;
    EXPECT_EQ(set.GetIndexSize(e.name), lines->Count()) << e.name;
  }
  EXPECT_EQ(set.GetFieldIndexSize("stichwort:PDF"), set.GetIndexSize("stichwort"));
}

TEST(PublicationSource, WordsPicturesAndBadSources) {
  EXPECT_EQ(SplitIndexWords("Fu\xDFnote, \xDC"
                            "ber-Sicht 1a."),
            (std::vector<std::string>{"fu\xDFnote",
                                      "\xFC"
                                      "ber",
                                      "sicht", "1a"}));

  // Two by two: rows bottom first, blue-green-red, each padded to four bytes.
  const HBArray bmp = PictureFromSource("# comment\nfarbe # 102030\nfarbe . FFFFFF\n#.\n.#\n");
  ASSERT_EQ(bmp.size(), 54u + 16u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[2], 70);
  EXPECT_EQ(bmp[18], 2);
  EXPECT_EQ(bmp[22], 2);
  EXPECT_EQ(bmp[28], 24);
  EXPECT_EQ(HBArray(bmp.begin() + 54, bmp.end()),
            (HBArray{0xFF, 0xFF, 0xFF, 0x30, 0x20, 0x10, 0, 0, 0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF, 0, 0}));
  EXPECT_THROW(PictureFromSource("farbe # 000000\n#x\n"), std::invalid_argument);
  EXPECT_THROW(PictureFromSource("farbe x 000000\nxx\nx\n"), std::invalid_argument);

  struct TCase {
    const char* file;
    const char* text;
    const char* message;
  };
  const TCase cases[] = {
      {"mainbook/inhalt.txt", "Kapitel | a.qlx\n   Drei Blanks | a.qlx\n", "two blanks"},
      {"mainbook/inhalt.txt", "Kapitel | a.qlx\n    Zu tief | a.qlx\n", "deeper"},
      {"mainbook/inhalt.txt", "Ohne Verweis\n", "Title | link"},
      {"mainbook/register.txt", "Wort | fehlt.qlx\n", "no document fehlt.qlx"},
      {"mainbook/a.qsrc", "<P>offen", "element not closed"},
      {"layout.qllsrc", "<SCREEN><NOSUCH/></SCREEN>", "layout.qllsrc"},
      {"mainbook/medien.txt", "cd1 | LABEL\n", "no folder cd1"},
      {"mainbook/medien.txt", "cd1\n", "list | title"},
  };
  for (const TCase& c : cases) {
    const std::string name = "bad" + std::to_string(&c - cases);
    quilltest::SubFolder(name + "/mainbook");
    const std::string folder = quilltest::SubFolder(name);
    quilltest::WriteFile(folder + "mainbook/mainbook.cfg", "[Book]\r\nTitle=T\r\n");
    quilltest::WriteFile(folder + "mainbook/a.qsrc", "<P>a</P>");
    quilltest::WriteFile(folder + c.file, c.text);
    TPublicationSource source;
    std::string error;
    EXPECT_FALSE(LoadPublicationSource(folder, source, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  TPublicationSource source;
  std::string error;

  // A layout beside the books, written with the layout vocabulary, and its variable file.
  const std::string withLayout = quilltest::SubFolder("withlayout");
  quilltest::SubFolder("withlayout/mainbook");
  quilltest::WriteFile(withLayout + "mainbook/mainbook.cfg", "[Book]\r\nTitle=T\r\n");
  quilltest::WriteFile(withLayout + "mainbook/a.qsrc", "<P>a</P>");
  quilltest::WriteFile(withLayout + "main.qllsrc", "<SCREEN PATH=\"img\"/>");
  quilltest::WriteFile(withLayout + "main.cfg", "[vars]\r\na=1\r\n");
  ASSERT_TRUE(LoadPublicationSource(withLayout, source, &error)) << error;
  ASSERT_EQ(source.model.programFiles.size(), 2u);
  EXPECT_EQ(source.model.programFiles[0].name, "main.qll");
  // <SCREEN PATH="img"/>: code 0x10, PATH 4151 = 0x1037.
  EXPECT_EQ(source.model.programFiles[0].content,
            (HBArray{0, 0, 0x10, 0, 0x37, 0x10, 'i', 'm', 'g', 0, 0, 1, 0, 2, 0, 0x10, 0}));
  EXPECT_EQ(source.model.programFiles[1].name, "main.cfg");
  const std::string written = quilltest::SubFolder("withlayout-out");
  ASSERT_TRUE(WritePublication(source.model, written, &error)) << error;
  EXPECT_EQ(quilltest::ReadFile(written + "main.cfg"), "[vars]\r\na=1\r\n");
  EXPECT_EQ(quilltest::ReadFile(written + "main.qll").size(), 17u);

  // A media list: its folder's files go to the medium, whose data stays in the book folder,
  // and the reader finds them there though the container lacks them.
  const std::string withMedium = quilltest::SubFolder("withmedium");
  quilltest::SubFolder("withmedium/mainbook/cd1");
  quilltest::WriteFile(withMedium + "mainbook/mainbook.cfg", "[Book]\r\nTitle=T\r\n");
  quilltest::WriteFile(withMedium + "mainbook/a.qsrc", "<P>a</P>");
  quilltest::WriteFile(withMedium + "mainbook/medien.txt", "# Liste | Bezeichnung\ncd1 | LABEL ONE\n");
  quilltest::WriteFile(withMedium + "mainbook/cd1/b.qsrc", "<P>b</P>");
  ASSERT_TRUE(LoadPublicationSource(withMedium, source, &error)) << error;
  const TBookModel& book = source.model.books.at(0);
  ASSERT_EQ(book.documents.size(), 1u);
  ASSERT_EQ(book.media.size(), 1u);
  EXPECT_EQ(book.media[0].name, "cd1");
  EXPECT_EQ(book.media[0].title, "LABEL ONE");
  EXPECT_EQ(book.media[0].path, "");
  ASSERT_EQ(book.media[0].files.size(), 1u);
  EXPECT_EQ(book.media[0].files[0].name, "b.qlx");
  const std::string mediumOut = quilltest::SubFolder("withmedium-out");
  ASSERT_TRUE(WritePublication(source.model, mediumOut, &error)) << error;
  TBookSet mediumSet(plat::FromNativePath(mediumOut));
  mediumSet.AddBook(plat::FromNativePath(mediumOut) + "mainbook\\mainbook", "mainbook/mainbook");
  HBArray data;
  mediumSet.LoadFile("mainbook/mainbook", "b.qlx", data);
  EXPECT_EQ(data, WriteQLX(*ParseQLXSource("<P>b</P>", vocDocument)));

  // A glyph of the symbol database, from a picture drawn as characters, read back as GIF.
  const std::string withSymbol = quilltest::SubFolder("withsymbol");
  quilltest::SubFolder("withsymbol/mainbook");
  quilltest::SubFolder("withsymbol/Symbols");
  quilltest::WriteFile(withSymbol + "mainbook/mainbook.cfg", "[Book]\r\nTitle=T\r\n");
  quilltest::WriteFile(withSymbol + "mainbook/a.qsrc", "<P>a</P>");
  quilltest::WriteFile(withSymbol + "Symbols/u08_stern.pic", "farbe # 102030\nfarbe . FFFFFF\n#.#\n.#.\n");
  ASSERT_TRUE(LoadPublicationSource(withSymbol, source, &error)) << error;
  ASSERT_EQ(source.model.symbols.size(), 1u);
  EXPECT_EQ(source.model.symbols[0].name, "u08_stern.gif");
  const std::string symbolOut = quilltest::SubFolder("withsymbol-out");
  ASSERT_TRUE(WritePublication(source.model, symbolOut, &error)) << error;
  TSymbolsDB symbols(plat::FromNativePath(symbolOut) + "Symbols");
  const std::unique_ptr<TQLBitmap> glyph = symbols.LoadPicture("u08_stern.gif");
  ASSERT_TRUE(glyph);
  EXPECT_EQ(glyph->Width(), 3);
  EXPECT_EQ(glyph->Height(), 2);

  EXPECT_FALSE(LoadPublicationSource(quilltest::SubFolder("empty"), source, &error));
  EXPECT_NE(error.find("mainbook"), std::string::npos) << error;
}

// The chunks of a RIFF file: a list's children by their codes, in order.
struct TChunk {
  std::string code;  // a list's own type ("hdrl") for a LIST
  size_t data = 0;   // where its data starts (after a list's type)
  uint32_t size = 0;
};

uint32_t Le(const HBArray& bytes, size_t at, int count = 4) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes.at(at + i);
  return value;
}

std::vector<TChunk> Children(const HBArray& bytes, size_t from, size_t end) {
  std::vector<TChunk> chunks;
  while (from + 8 <= end) {
    TChunk chunk{std::string(bytes.begin() + from, bytes.begin() + from + 4), from + 8, Le(bytes, from + 4)};
    const size_t next = from + 8 + chunk.size + (chunk.size & 1);
    if (chunk.code == "LIST") {
      chunk.code = std::string(bytes.begin() + from + 8, bytes.begin() + from + 12);
      chunk.data += 4;
      chunk.size -= 4;
    }
    chunks.push_back(chunk);
    from = next;
  }
  EXPECT_EQ(from, end) << "chunks overrun their list";
  return chunks;
}

std::vector<std::string> Codes(const std::vector<TChunk>& chunks) {
  std::vector<std::string> codes;
  for (const TChunk& chunk : chunks) codes.push_back(chunk.code);
  return codes;
}

TEST(PublicationSource, FilmsBecomeUncompressedAviFiles) {
  // Two frames of three by two: the second the first with its colours swapped.
  const char* film = "# Film\nfarbe # 102030\nfarbe . FFFFFF\nbild\n#..\n.##\nbild\n.##\n#..\n";
  const HBArray avi = VideoFromSource(film);
  ASSERT_GT(avi.size(), 12u);
  EXPECT_EQ(std::string(avi.begin(), avi.begin() + 4), "RIFF");
  EXPECT_EQ(Le(avi, 4), avi.size() - 8);
  EXPECT_EQ(std::string(avi.begin() + 8, avi.begin() + 12), "AVI ");
  const std::vector<TChunk> top = Children(avi, 12, avi.size());
  ASSERT_EQ(Codes(top), (std::vector<std::string>{"hdrl", "movi", "idx1"}));

  const std::vector<TChunk> headers = Children(avi, top[0].data, top[0].data + top[0].size);
  ASSERT_EQ(Codes(headers), (std::vector<std::string>{"avih", "strl"}));
  const size_t main = headers[0].data;
  ASSERT_EQ(headers[0].size, 56u);
  EXPECT_EQ(Le(avi, main), 200000u);  // five frames a second
  EXPECT_EQ(Le(avi, main + 16), 2u);  // frames
  EXPECT_EQ(Le(avi, main + 24), 1u);  // streams
  EXPECT_EQ(Le(avi, main + 32), 3u);
  EXPECT_EQ(Le(avi, main + 36), 2u);
  const std::vector<TChunk> stream = Children(avi, headers[1].data, headers[1].data + headers[1].size);
  ASSERT_EQ(Codes(stream), (std::vector<std::string>{"strh", "strf"}));
  const size_t head = stream[0].data;
  ASSERT_EQ(stream[0].size, 56u);
  EXPECT_EQ(std::string(avi.begin() + head, avi.begin() + head + 4), "vids");
  EXPECT_EQ(Le(avi, head + 20), 1u);  // scale
  EXPECT_EQ(Le(avi, head + 24), 5u);  // rate
  EXPECT_EQ(Le(avi, head + 32), 2u);  // length in frames
  EXPECT_EQ(Le(avi, head + 52, 2), 3u);
  EXPECT_EQ(Le(avi, head + 54, 2), 2u);
  const size_t format = stream[1].data;
  ASSERT_EQ(stream[1].size, 40u);
  EXPECT_EQ(Le(avi, format + 4), 3u);
  EXPECT_EQ(Le(avi, format + 8), 2u);  // positive: bottom row first, as the frames hold them
  EXPECT_EQ(Le(avi, format + 14, 2), 32u);
  EXPECT_EQ(Le(avi, format + 16), 0u);  // uncompressed

  // Each frame holds its picture's pixels, bottom row first: blue, green, red and 255.
  const std::vector<TChunk> frames = Children(avi, top[1].data, top[1].data + top[1].size);
  ASSERT_EQ(Codes(frames), (std::vector<std::string>{"00db", "00db"}));
  const HBArray white{0xFF, 0xFF, 0xFF, 0xFF}, ink{0x30, 0x20, 0x10, 0xFF};
  const auto row = [](std::initializer_list<HBArray> pixels) {
    HBArray bytes;
    for (const HBArray& pixel : pixels) bytes.insert(bytes.end(), pixel.begin(), pixel.end());
    return bytes;
  };
  const HBArray expected[] = {row({white, ink, ink, ink, white, white}), row({ink, white, white, white, ink, ink})};
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(HBArray(avi.begin() + frames[i].data, avi.begin() + frames[i].data + frames[i].size), expected[i])
        << "frame " << i;
  // The index names each frame where it stands, from the code "movi", as a key frame.
  ASSERT_EQ(top[2].size, 32u);
  for (size_t i = 0; i < 2; ++i) {
    const size_t entry = top[2].data + 16 * i;
    EXPECT_EQ(std::string(avi.begin() + entry, avi.begin() + entry + 4), "00db");
    EXPECT_EQ(Le(avi, entry + 4), 0x10u);
    EXPECT_EQ(top[1].data - 4 + Le(avi, entry + 8), frames[i].data - 8) << "frame " << i;
    EXPECT_EQ(Le(avi, entry + 12), 24u);
  }

  struct TBad {
    const char* text;
    const char* message;
  };
  const TBad bad[] = {
      {"farbe # 000000\n", "without frames"},
      {"farbe # 000000\n##\nbild\n##\n", "\"bild\" expected"},
      {"farbe # 000000\nbild\n##\nbild\n###\n", "different sizes"},
      {"farbe # 000000\nbild\n##\nbild\n##\n##\n", "different sizes"},
      {"farbe # 000000\nbild\n#x\n", "no colour"},
  };
  for (const TBad& c : bad) {
    try {
      VideoFromSource(c.text);
      ADD_FAILURE() << "taken: " << c.text;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }

  // A book's film file is written as the AVI file of its name, and a bad one fails the source.
  const std::string withFilm = quilltest::SubFolder("withfilm");
  quilltest::SubFolder("withfilm/mainbook");
  quilltest::WriteFile(withFilm + "mainbook/mainbook.cfg", "[Book]\r\nTitle=T\r\n");
  quilltest::WriteFile(withFilm + "mainbook/a.qsrc", "<P>a</P>");
  quilltest::WriteFile(withFilm + "mainbook/Lauf.film", film);
  TPublicationSource source;
  std::string error;
  ASSERT_TRUE(LoadPublicationSource(withFilm, source, &error)) << error;
  const TBookModel& book = source.model.books.at(0);
  const auto written = std::find_if(book.documents.begin(), book.documents.end(),
                                    [](const TDocumentModel& document) { return document.name == "Lauf.avi"; });
  ASSERT_NE(written, book.documents.end());
  EXPECT_EQ(written->content, avi);
  quilltest::WriteFile(withFilm + "mainbook/Lauf.film", bad[2].text);
  EXPECT_FALSE(LoadPublicationSource(withFilm, source, &error));
  EXPECT_NE(error.find("Lauf.film"), std::string::npos) << error;
}

}  // namespace
