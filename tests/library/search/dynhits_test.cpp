// Hits on outside files the reader added to the contents: found by the search, then shown
// in the item tree and the hierarchy tree below the book item their contents entry hangs
// from, whatever "/" and "\" their paths hold.
#include <gtest/gtest.h>

#include <map>

#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "core/settings.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;
using plat::SplitSkippingEmpty;

namespace {

using namespace publisher;
using V = std::vector<std::string>;

TEST(DynamicHits, HitListEntriesSplit) {
  struct Case {
    std::string text;
    bool dynamic;
    bool hasKey;
    std::string key, rest, entry, path;
  } cases[] = {
      {"mainbook/mainbook/1234", false, true, "mainbook/mainbook", "1234", "", ""},
      {"mainbook/extra/extra/1234#s2^s3?haus", false, true, "mainbook/extra/extra", "1234#s2^s3?haus", "", ""},
      {"1234#s2", false, false, "", "1234#s2", "", ""},
      {"!!4711.0.0.2!/home/leser/briefe/2026/brief.txt", true, false, "", "", "4711.0.0.2",
       "/home/leser/briefe/2026/brief.txt"},
      {"!!0.-1!c:\\users\\leser\\briefe\\rechnung.txt", true, false, "", "", "0.-1",
       "c:\\users\\leser\\briefe\\rechnung.txt"},
      // A path keeps its own "!", "#" and "?".
      {"!!12.0.0.0!/home/leser/wow!/c#/frage?.txt", true, false, "", "", "12.0.0.0", "/home/leser/wow!/c#/frage?.txt"},
      // Without the "!" that ends the entry's name it is no dynamic-document hit.
      {"!!/home/leser/brief.txt", false, true, "!!/home/leser", "brief.txt", "", ""},
  };
  for (const Case& c : cases) {
    const THitListEntry parts = SplitHitListEntry(c.text);
    EXPECT_EQ(parts.dynamic, c.dynamic) << c.text;
    EXPECT_EQ(parts.hasKey, c.hasKey) << c.text;
    EXPECT_EQ(parts.key, c.key) << c.text;
    EXPECT_EQ(parts.rest, c.rest) << c.text;
    EXPECT_EQ(parts.entry, c.entry) << c.text;
    EXPECT_EQ(parts.path, c.path) << c.text;
  }
}

// The cases read an entry name as pairs of numbers, the last pair being the entry's own place. The
// parent is the nearest earlier pair with an item id first and 0 second. "4711.0.5200.0.0.3" is
// (4711,0)(5200,0)(0,3) and gives 5200, while "4711.0.5200.1" is (4711,0)(5200,1) and gives 4711.
// In "4711.0.0.-1.0.0" the added entry (0,-1) is passed over. A lone number is taken as an item
// id, and an odd count of parts or a part that is no number gives -1.
TEST(DynamicHits, ContentsEntriesHangBelowTheLastBookItemOfTheirKey) {
  const std::pair<std::string, int32_t> cases[] = {
      {"0.-1", -1},                 // before the book's items
      {"0.0", -1},                  // below the root title
      {"4711.0", -1},               // a top-level book item itself
      {"4711.1", -1},               // after a top-level book item
      {"4711.0.0.-1", 4711},        // first child of 4711
      {"4711.0.0.2", 4711},         // after its book children
      {"4711.0.5200.0.0.3", 5200},  // child of 4711's child 5200
      {"4711.0.5200.1", 4711},      // after 5200
      {"4711.0.5200.0", 4711},      // the book item 5200 itself
      {"4711.0.0.-1.0.0", 4711},    // child of an added entry
      {"4711.1.0.0", -1},           // child of an added entry at the top level
      {"4711", 4711},               // an item id
      {"0", -1},
      {"", -1},
      {"4711.0.0", -1},
      {"4711.x.0.1", -1},
      {"a.b", -1},
  };
  for (const auto& [entry, parent] : cases) EXPECT_EQ(DynamicEntryParentItem(entry), parent) << entry;
}

// A main book with a full-text index:
//   Teil A          (heading)
//     Kapitel 1     kap1.xml
//     Kapitel 2     kap2.xml
//   Teil B          anhang.xml
class DynamicDocuments : public ::testing::Test {
 protected:
  // The model is built in memory, written to disk and only then opened as a book set. A failed
  // ASSERT leaves set_ empty and keeps the test body from running.
  void SetUp() override {
    InitCharWrapTable();
    SetQLXWrapNamesSource([](TStringList& names) { names.Add("P"); });
    GlobalTools = &tools_;
    book_.key = "mainbook/mainbook";
    book_.folder = "mainbook";
    book_.config = "[Book]\r\nTitle=Haupt\r\n";
    const std::pair<std::string, std::string> texts[] = {
        {"kap1.xml", "Der Garten"}, {"kap2.xml", "Das Haus am See"}, {"anhang.xml", "Nachtrag"}};
    for (const auto& [name, text] : texts) {
      TDocumentModel doc;
      doc.name = name;
      doc.content = QLXFromSource("<FILE><P>" + text + "</P></FILE>", vocDocument);
      book_.documents.push_back(doc);
    }
    book_.contents = {
        ContentsEntry("Teil A", "", {ContentsEntry("Kapitel 1", "kap1.xml"), ContentsEntry("Kapitel 2", "kap2.xml")}),
        ContentsEntry("Teil B", "anhang.xml")};
    // Postings refer to documents by site id, so the container is built once here just to learn
    // the ids, before the index that needs them exists.
    const TSiteIdMap sites = BuildContainer(book_).siteIdsByName;
    TSearchIndexModel index;
    index.name = "qlidx";
    // Maps word to site id to count. "Das Haus am See" adds das, haus, am and see, each with a
    // count of 1 for kap2.xml. The ordered maps also hand over the keys and their postings in
    // ascending order below.
    std::map<std::string, std::map<int32_t, int32_t>> words;
    for (const auto& [name, text] : texts)
      for (const std::string& word : SplitSkippingEmpty(AnsiLowerCase(text), ' ')) ++words[word][sites.at(name)];
    for (const auto& [word, postings] : words) {
      TSearchKey key{word, "", false, {}};
      for (const auto& [site, count] : postings) key.postings.push_back({site, count});
      index.keys.push_back(key);
    }
    book_.searchIndexes = {index};
    TPublicationModel model;
    model.books = {book_};
    root_ = quilltest::SubFolder("pub");
    std::string error;
    ASSERT_TRUE(WritePublication(model, root_, &error)) << error;
    set_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    set_->AddBook(root_ + "mainbook\\mainbook", "mainbook/mainbook");
    ASSERT_EQ(set_->BookCount(), 1);
  }
  // GlobalTools points into this fixture, so it must be cleared before tools_ goes away. The book
  // set is released first, while the pointer still holds.
  void TearDown() override {
    set_.reset();
    GlobalTools = nullptr;
    SetQLXWrapNamesSource({});
  }

  // Looks the id up in a freshly built structure database, so the tests depend on titles and not
  // on fixed numbers. The range is a member of a temporary, which the loop's reference keeps alive
  // until the loop ends. An unknown title throws, so a misspelt one cannot pass as an id.
  std::string Item(const std::string& title) const {
    TContainerImage container = BuildContainer(book_);
    for (const TQLDBItem& item : BuildStructureDatabase(book_, &container.siteIdsByName).items)
      if (item.Title == title) return std::to_string(item.ItemID);
    throw std::out_of_range(title);
  }
  std::string Site(const std::string& name) const {
    return std::to_string(BuildContainer(book_).siteIdsByName.at(name));
  }
  // Written as a file below nested folders and indexed as the contents pane does.
  std::string AddFile(const std::string& relative, const std::string& text) {
    // The relative name is appended directly, so it needs no leading separator. The folders are
    // created up to the last "/": "docs/2026/briefe/Brief.txt" needs docs/2026/briefe.
    const std::string native = quilltest::SubFolder("outside") + relative;
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to return
    // a string.
    EXPECT_TRUE(plat::CreateFolders(native.substr(0, native.rfind('/'))));
    quilltest::WriteFile(native, text);
    const std::string path = plat::FromNativePath(native);
    THeadlessBusy busy;
    // The host is a local object, so it is unset again before the method returns; otherwise the
    // global pointer would outlive it.
    SetBusyHost(&busy);
    set_->CreateDynDocIdx(path);
    SetBusyHost(nullptr);
    return path;
  }

  TTools tools_;
  TBookModel book_;
  std::string root_;
  std::unique_ptr<TBookSet> set_;
};

// The parts of an item the tests compare. The defaulted comparison lets EXPECT_EQ take whole
// vectors, and the stream operator below makes a mismatch readable.
struct Shown {
  std::string title;
  int32_t level;
  bool added;
  std::string link;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.title << "@" << s.level << (s.added ? " added " : " ") << s.link;
}

std::vector<Shown> Items(const TQLDBItemList& items) {
  std::vector<Shown> shown;
  for (const auto& item : items) shown.push_back({item->Title, item->Level, item->AddedEntry != 0, item->LinkTarget});
  return shown;
}

// Writes one line per node below the given one, which itself is left out, indented by two blanks
// per level. Documents show title, file name and sequence number, headings only their title.
void Dump(const tQLXDomNode& node, int depth, std::string& out) {
  for (const auto& child : node.Children) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    if (child->Code == QLX_DOCUMENT) {
      out += "DOCUMENT " + GetAttr(child->Attrs, QLXA_TITLE) + "|" + GetAttr(child->Attrs, QLXA_FILENAME) + "|" +
             std::to_string(child->SeqNo);
    } else {
      out += "HEADING " + GetAttr(child->Attrs, QLXA_TITLE);
    }
    out += "\n";
    Dump(*child, depth + 1, out);
  }
}

TEST_F(DynamicDocuments, FoundAndShownBelowTheirContentsEntries) {
  // Below Kapitel 1; below Teil B, indexed under a Windows-style name; at the top level.
  const std::string brief = AddFile("docs/2026/briefe/Brief.txt", "Lieber Nachbar, das Haus ist verkauft");
  // Put straight into the index as "path=words", so a Windows path can be tested without such a
  // file on disk.
  set_->DynDocIndex().Add("c:\\users\\leser\\rechnung.txt=das,haus,rechnung");
  const std::string notiz = AddFile("docs/notizen/Notiz.txt", "Haus streichen");
  // Three pairs: Teil A, Kapitel 1, and (0,0) for the entry itself, which makes Kapitel 1 the
  // parent.
  const std::string briefKey = Item("Teil A") + ".0." + Item("Kapitel 1") + ".0.0.0";
  const std::string rechnungKey = Item("Teil B") + ".0.0.-1";
  tools_.FDynamicToc.Add(briefKey + "=,,\"" + brief + "\",Brief an den Nachbarn");
  // The contents spell this path with capitals and the index in lower case; the hit must be found
  // all the same.
  tools_.FDynamicToc.Add(rechnungKey + "=,,\"C:\\Users\\Leser\\Rechnung.txt\",Rechnung");
  tools_.FDynamicToc.Add("0.-1=,,\"" + notiz + "\",Notiz");

  // Starts as Refused, so Complete can only have come from the search.
  TQueryStatus status = TQueryStatus::Refused;
  std::unique_ptr<TStringList> hits = set_->Search("haus", false, true, false, &status);
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(status, TQueryStatus::Complete);
  const std::string briefPath = brief, notizPath = notiz;
  const std::string rechnungPath = "c:\\users\\leser\\rechnung.txt";
  // The book's own hit comes first, then the outside files in the order they were indexed. Each
  // carries its contents entry's name before the path.
  EXPECT_EQ(V(hits->begin(), hits->end()),
            (V{"mainbook/mainbook/" + Site("kap2.xml"), "!!" + briefKey + "!" + briefPath,
               "!!" + rechnungKey + "!" + rechnungPath, "!!0.-1!" + notizPath}));

  // An added item sits one level below its book item: Kapitel 1 is at 1, so the letter is at 2.
  // Kapitel 1 and Teil B have no link because they are here only as ancestors, not as hits.
  const std::vector<Shown> sorted = {{"Teil A", 0, false, ""}, {"Kapitel 1", 1, false, ""},
                                     {"", 2, true, briefPath}, {"Kapitel 2", 1, false, "kap2.xml"},
                                     {"Teil B", 0, false, ""}, {"", 1, true, rechnungPath},
                                     {"", 0, true, notizPath}};
  EXPECT_EQ(Items(set_->ReadItemTree(*hits, true, true)), sorted);
  // In the hit list's order, each book item once with its ancestors.
  const std::vector<Shown> unsorted = {{"Teil A", 0, false, ""},    {"Kapitel 2", 1, false, "kap2.xml"},
                                       {"Kapitel 1", 1, false, ""}, {"", 2, true, briefPath},
                                       {"Teil B", 0, false, ""},    {"", 1, true, rechnungPath},
                                       {"", 0, true, notizPath}};
  EXPECT_EQ(Items(set_->ReadItemTree(*hits, false, false)), unsorted);

  std::unique_ptr<tQLXDomNode> tree = set_->BuildHierarchyTree(hits.get(), "haus");
  ASSERT_NE(tree, nullptr);
  std::string dump;
  Dump(*tree, 0, dump);
  // A book item without a hit of its own becomes a heading even if it has a document. Outside
  // files get the book key in front of their path, the query behind it, and -1 as they have no
  // site id.
  const V expected = {"HEADING Teil A",
                      "  HEADING Kapitel 1",
                      "    DOCUMENT |mainbook/mainbook/" + briefPath + "?haus|-1",
                      "  DOCUMENT Kapitel 2|mainbook/mainbook/kap2.xml?haus|" + Site("kap2.xml"),
                      "HEADING Teil B",
                      "  DOCUMENT |mainbook/mainbook/" + rechnungPath + "?haus|-1",
                      "DOCUMENT |mainbook/mainbook/" + notizPath + "?haus|-1"};
  EXPECT_EQ(SplitSkippingEmpty(dump, '\n'), expected);

  // The canonical list keeps the book's hits only.
  TStringList canonical;
  // The list is changed in place, so a copy is used and the hits stay as they were.
  canonical.AddStrings(*hits);
  EXPECT_TRUE(set_->CanonicalizeHitList(canonical));
  EXPECT_EQ(V(canonical.begin(), canonical.end()),
            V{"mainbook/mainbook/" + bookfiles::Zero12(std::stoi(Site("kap2.xml")))});
}

}  // namespace
