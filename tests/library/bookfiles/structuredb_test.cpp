/*
 * Checks the structure database, a file of item records with sorted index files beside it, by
 * writing databases and reading them back through TQLDBReader. Write builds a book on disk and
 * keeps the in-memory image, whose item ids and titles serve as expected values. Other tests write
 * single index or record files by hand to reach sizes, depths and damage that a normal book does
 * not have. An item id is the byte offset of its record, which is why several tests calculate with
 * record lengths. The last test replaces the files with a remote book and checks what is
 * forwarded.
 */
#include "library/bookfiles/structuredb.h"

#include <gtest/gtest.h>

#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/collation.h"
#include "publisher/corpus.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/null_remote_book.h"
#include "support/structureitems.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

TContentsItem Node(const std::string& title, const std::string& link, std::vector<TContentsItem> children = {}) {
  TContentsItem node;
  node.item.Title = title;
  node.item.LinkTarget = link;
  node.children = std::move(children);
  return node;
}

// The order of the documents matters: tests pick site ids by position, so siteIds[0] belongs to
// einl.xml, [1] to geheim.xml, [3] to kapA.xml and [4] to kapB.xml. Inserting a name in the middle
// shifts them.
TBookModel ContentsBook() {
  TBookModel book;
  for (const char* name : {"einl.xml", "geheim.xml", "haupt.xml", "kapA.xml", "kapB.xml", "plan.gif"}) {
    TDocumentModel document;
    document.name = name;
    document.content = HBArray(name, name + 3);
    book.documents.push_back(document);
  }
  TContentsItem hidden = Node("Verborgen", "geheim.xml");
  hidden.item.Hidden = 1;
  hidden.item.SecondString = "zwei";
  TContentsItem intro = Node("Einleitung", "einl.xml", {Node("Abschnitt 1", "einl.xml#s1"), hidden});
  // Together with the hidden child this sets up the hit target case: a hit on geheim.xml is shown
  // as "Einleitung". The flag has to be set before intro is copied into the contents below.
  intro.item.HitTarget = 1;
  book.contents = {
      intro,
      Node("Hauptteil", "haupt.xml",
           {Node("Kapitel A", "kapA.xml", {Node("Unter A", "kapA.xml#u")}), Node("Kapitel B", "kapB.xml")}),
      Node("Bild", "plan.gif")};
  book.config = "[Book]\r\nTitle=Inhalt\r\n";
  return book;
}

struct TWrittenBook {
  std::string path;
  TStructureImage image;
  TContainerImage container;
  // The written item with the title.
  const TQLDBItem& Item(const std::string& title) const {
    for (const TQLDBItem& item : image.items) {
      if (item.Title == title) return item;
    }
    // Throwing ends the test at a mistyped title, as there is no item to return a reference to.
    // The reference returned above stays valid only as long as this TWrittenBook.
    throw std::logic_error("no item " + title);
  }
};

TWrittenBook Write(const TBookModel& book, const std::string& folderName) {
  TWrittenBook written;
  std::string folder = quilltest::SubFolder(folderName);
  written.container = BuildContainer(book);
  EXPECT_TRUE(WriteBookFiles(book, written.container, folder));
  // The site ids come from the container just built, so the items and the documents agree on them.
  written.image = BuildStructureDatabase(book, &written.container.siteIdsByName);
  // The expected items get the same book key that ReadsBackTheContentsTree passes to its reader,
  // so the two sides can be compared.
  for (TQLDBItem& item : written.image.items) item.BookKey = "mainbook/mainbook";
  written.path = folder + book.base;
  return written;
}

std::vector<std::string> Titles(const TQLDBItemList& items) {
  std::vector<std::string> titles;
  // A reader may return a null entry for a record it can't read; it gets a visible name here
  // instead of being dereferenced.
  for (const auto& item : items) titles.push_back(item ? item->Title : "(nil)");
  return titles;
}

// Each record is 17 bytes: eight hex digits of key, eight of value and a line feed. Keys sort as
// signed numbers, so -1, written FFFFFFFF, comes before 5, and equal keys keep the order they were
// given in: value 1 stays ahead of value 0.
TEST(StructureFormat, IndexesGiveTheWorkedBytes) {
  EXPECT_EQ(Format17ByteRecords({{5, 1}, {-1, 2}, {5, 0}, {0x1A, 3}}),
            "FFFFFFFF00000002\n0000000500000001\n0000000500000000\n0000001A00000003\n");

  // The placeholder record is 29 bytes (23 and six NULs); item A (35 bytes) follows at 0x1D,
  // its child B at 0x40.
  TBookModel book;
  TContentsItem a = Node("A", "a.xml", {Node("B", "b.xml")});
  // Both items share one site id, so the id index lists only the first of them, A, unless the
  // second argument of BuildStructureIndexes asks for repeats.
  a.item.SiteID = 0x21;
  a.children[0].item.SiteID = 0x21;
  book.contents = {a};
  TStructureImage image = BuildStructureDatabase(book);
  ASSERT_EQ(image.items.size(), 2u);
  EXPECT_EQ(image.items[0].ItemID, 0x1D);
  EXPECT_EQ(image.items[1].ItemID, 0x40);
  TStructureIndexes indexes = BuildStructureIndexes(image);
  // The top item A has the parent -1, and B has A's offset 0x1D as its parent.
  EXPECT_EQ(indexes.parent, "FFFFFFFF0000001D\n0000001D00000040\n");
  EXPECT_EQ(indexes.id, "000000210000001D\n");
  EXPECT_EQ(indexes.link, "0000001Da.xml\n00000040b.xml\n");
  EXPECT_EQ(BuildStructureIndexes(image, true).id, "000000210000001D\n0000002100000040\n");
}

TEST(StructureReader, ReadsBackTheContentsTree) {
  TWrittenBook book = Write(ContentsBook(), "tree");
  TQLDBReader reader(book.path, "mainbook/mainbook");
  EXPECT_TRUE(reader.HasSiteIdCache());

  for (const TQLDBItem& expected : book.image.items) {
    std::unique_ptr<TQLDBItem> item = reader.ReadItem(expected.ItemID);
    ASSERT_TRUE(item) << expected.Title;
    EXPECT_TRUE(quilltest::SameContent(*item, expected)) << expected.Title;
  }
  EXPECT_EQ(Titles(reader.ReadChilds(-1)), (std::vector<std::string>{"Einleitung", "Hauptteil", "Bild"}));
  EXPECT_EQ(Titles(reader.ReadChilds(book.Item("Hauptteil").ItemID)),
            (std::vector<std::string>{"Kapitel A", "Kapitel B"}));
  EXPECT_TRUE(reader.ReadChilds(book.Item("Bild").ItemID).empty());
  // -1 stands for the parent of the top items and is not itself an item. The two ids after it
  // cover an offset inside a record and one far beyond the end of the file.
  EXPECT_FALSE(reader.ReadItem(-1));
  EXPECT_FALSE(reader.ReadItem(5));  // inside the placeholder: no whole record there
  EXPECT_FALSE(reader.ReadItem(1 << 30));

  // Position 4 is kapB.xml in the document list of ContentsBook.
  int32_t kapB = book.container.siteIds[4];
  auto item = reader.ReadItemFromSiteID(kapB);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->Title, "Kapitel B");
  EXPECT_EQ(item->SiteID, kapB);
  EXPECT_FALSE(reader.ReadItemFromSiteID(12345));
  EXPECT_EQ(reader.GetCfg().ReadString("Book", "Title", ""), "Inhalt");
}

TEST(StructureReader, SiteIdOfSeveralItems) {
  TBookModel model = ContentsBook();
  // Adds a third item for kapA.xml, next to "Kapitel A" and "Unter A". The anchors don't count for
  // the site id, so all three share one.
  model.contents[1].children[0].children.push_back(Node("Noch A", "kapA.xml#n"));
  int32_t kapA = BuildContainer(model).siteIds[3];

  // Listed once per site id: the cache answers with the first item.
  TWrittenBook once = Write(model, "once");
  TQLDBReader cached(once.path, "b");
  ASSERT_TRUE(cached.HasSiteIdCache());
  EXPECT_EQ(cached.SiteItemIDs(kapA), std::vector<int32_t>{once.Item("Kapitel A").ItemID});
  // Six is the number of documents, plan.gif included. Counting the .xml links in the tree would
  // give eight, since anchors into einl.xml and kapA.xml have items of their own.
  EXPECT_EQ(cached.countDocuments(), 6);

  // Repeated: no cache, and the file gives all three, in file order.
  model.repeatSiteIds = true;
  TWrittenBook all = Write(model, "all");
  TQLDBReader searched(all.path, "b");
  EXPECT_FALSE(searched.HasSiteIdCache());
  EXPECT_EQ(searched.SiteItemIDs(kapA), (std::vector<int32_t>{all.Item("Kapitel A").ItemID, all.Item("Unter A").ItemID,
                                                              all.Item("Noch A").ItemID}));
  for (size_t i = 0; i < all.container.siteIds.size(); ++i) {
    EXPECT_FALSE(searched.SiteItemIDs(all.container.siteIds[i]).empty()) << i;
    // Probing with the next number works only because no two site ids of this book are neighbours.
    EXPECT_TRUE(searched.SiteItemIDs(all.container.siteIds[i] + 1).empty()) << i;
  }
}

TEST(StructureReader, SearchesRecordFilesOfEverySize) {
  // Keys around every record of files of 0 to 40 records, with runs of equal keys.
  std::string folder = quilltest::SubFolder("sizes");
  for (int records = 0; records <= 40; ++records) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    // Gives runs of three equal odd keys: records 0 to 2 have key -1, 3 to 5 have key 1, 6 to 8
    // have key 3. The even keys probed below fall into the gaps, and the first and last probes lie
    // outside the stored range.
    for (int i = 0; i < records; ++i) pairs.emplace_back(i / 3 * 2 - 1, i);
    quilltest::WriteFile(folder + "QLDB_b_parent.idx", Format17ByteRecords(pairs));
    TQLDBReader reader(folder + "b", "b");
    for (int32_t key = -3; key <= records; ++key) {
      std::vector<int32_t> expected;
      for (const auto& [k, v] : pairs) {
        if (k == key) expected.push_back(v);
      }
      std::vector<int32_t> found;
      // No record file is written here, so the entries may be null; what counts is that there is
      // one entry for each matching index record.
      for (const auto& item : reader.ReadChilds(key)) found.push_back(item ? 1 : 0);
      EXPECT_EQ(found.size(), expected.size()) << records << " records, key " << key;
    }
  }
}

TEST(StructureReader, LinkLookups) {
  TWrittenBook book = Write(ContentsBook(), "links");
  TQLDBReader reader(book.path, "b");
  auto id = [&](const char* title) { return bookfiles::Zero12(book.Item(title).ItemID); };
  // With false, a link matches regardless of its anchor, so "kapA.xml" finds "Kapitel A" and
  // "Unter A". With true, the whole link must match, though still in any case.
  EXPECT_EQ(reader.FindLinkIDs("kapA.xml", false).size(), 2u);
  EXPECT_EQ(reader.FindLinkIDs("KAPA.XML", true), std::vector<std::string>{id("Kapitel A")});
  EXPECT_EQ(reader.FindLinkIDs("kapA.xml#u", true), std::vector<std::string>{id("Unter A")});
  EXPECT_TRUE(reader.FindLinkIDs("fehlt.xml", false).empty());

  // The first two links differ only in folder and case and give a single result. No item links to
  // kapB.xml#x, so the item of the bare document is taken and the anchor is put behind its id, in
  // the spelling of the first link.
  TStringList links;
  links.Add("mainbook/kapB.xml#x");
  links.Add("KAPB.XML#X");
  links.Add("haupt.xml?q");
  auto ids = reader.ReadIDsFromLinks(links, true);
  ASSERT_EQ(ids->Count(), 2);
  EXPECT_EQ((*ids)[0], id("Kapitel B") + "#x");
  EXPECT_EQ((*ids)[1], id("Hauptteil") + "?q");
}

TEST(StructureReader, TreesOfHits) {
  TWrittenBook book = Write(ContentsBook(), "hits");
  TQLDBReader reader(book.path, "b");
  const auto& sites = book.container.siteIds;
  // Entries are site ids with an optional book prefix and anchor. The last two arguments choose
  // sorting and whether ancestors lose their links.
  auto tree = [&](std::vector<std::string> entries, bool sort = true, bool clear = false) {
    TStringList hits;
    for (auto& e : entries) hits.Add(e);
    return reader.readTreeFromSiteIDs(&hits, nullptr, sort, clear);
  };

  // Two siblings: their ancestors once, each child after its parent.
  TQLDBItemList siblings = tree({"b/" + std::to_string(sites[4]), "b/" + std::to_string(sites[3]) + "#m"});
  EXPECT_EQ(Titles(siblings), (std::vector<std::string>{"Hauptteil", "Kapitel A", "Kapitel B"}));
  // The anchor of the hit entry is added to the item's link.
  EXPECT_EQ(siblings[1]->LinkTarget, "kapA.xml#m");
  EXPECT_EQ(siblings[0]->LinkTarget, "haupt.xml");
  // Entry 0 is the ancestor "Hauptteil". It is there only to show the path to the hit, and with
  // clear set its link is empty.
  EXPECT_EQ(tree({std::to_string(sites[4])}, true, true)[0]->LinkTarget, "");

  // A hidden item is shown as its hit target, with its link and second string.
  TQLDBItemList hidden = tree({std::to_string(sites[1])});
  ASSERT_EQ(Titles(hidden), std::vector<std::string>{"Einleitung"});
  EXPECT_EQ(hidden[0]->LinkTarget, "geheim.xml");
  EXPECT_EQ(hidden[0]->SecondString, "zwei");
  // With the hit target itself in the result the hidden item is dropped.
  TQLDBItemList both = tree({"b/" + std::to_string(sites[0]), "b/" + std::to_string(sites[1])});
  EXPECT_EQ(Titles(both), std::vector<std::string>{"Einleitung"});

  // An added entry below an item.
  int32_t kapB = book.Item("Kapitel B").ItemID;
  // The form is "!!", the item id, "!" and the file. The new entry has no record of its own, hence
  // the id -1, and it stands one level below its parent. That parent loses its link even though
  // clear is false.
  TQLDBItemList added = tree({"!!" + std::to_string(kapB) + "!neu.xml"});
  ASSERT_EQ(Titles(added), (std::vector<std::string>{"Hauptteil", "Kapitel B", ""}));
  EXPECT_EQ(added[1]->LinkTarget, "");
  EXPECT_EQ(added[2]->AddedEntry, 1);
  EXPECT_EQ(added[2]->ItemID, -1);
  EXPECT_EQ(added[2]->ParentID, kapB);
  EXPECT_EQ(added[2]->Level, added[1]->Level + 1);
  EXPECT_EQ(added[2]->LinkTarget, "neu.xml");
  // The file's path is taken whole, whatever separators and marks it holds.
  for (const std::string path :
       {"/home/leser/briefe/2026/brief.txt", "c:\\users\\leser\\brief.txt", "/home/leser/wow!/c#/frage?^.txt"}) {
    TQLDBItemList file = tree({"!!" + std::to_string(kapB) + "!" + path});
    ASSERT_EQ(Titles(file), (std::vector<std::string>{"Hauptteil", "Kapitel B", ""})) << path;
    EXPECT_EQ(file[1]->LinkTarget, "") << path;
    EXPECT_EQ(file[2]->ParentID, kapB) << path;
    EXPECT_EQ(file[2]->LinkTarget, path);
  }

  // Resolved entries name items.
  TStringList resolved;
  // Resolved entries carry item ids in the Zero12 form, not site ids, so they can name "Unter A"
  // directly although it shares its site id with "Kapitel A".
  resolved.Add("b/" + bookfiles::Zero12(book.Item("Unter A").ItemID));
  EXPECT_EQ(Titles(reader.readTreeFromSiteIDs(nullptr, &resolved, true, false)),
            (std::vector<std::string>{"Hauptteil", "Kapitel A", "Unter A"}));
}

TEST(StructureReader, DocumentCountAndLinks) {
  std::string folder = quilltest::SubFolder("count");
  quilltest::WriteFile(
      folder + "QLDB_b_Link.idx",
      FormatSortedLines(
          {{1, "a.xml"}, {2, "b.XML#x"}, {3, "c.xml"}, {4, "p.gif"}, {5, "d.xml"}, {6, "q.jpg"}, {7, "a.xml#s"},
           {8, "e.QLX"}, {9, "f.qlxx"}},
          '\n',
          CompareLinkKeys));
  TQLDBReader reader(folder + "b", "b");
  EXPECT_FALSE(reader.HasSiteIdCache());
  // Without an id index there is no cache, and the count comes from the link lines: items 1, 2, 3,
  // 5, 7 and 8. Here a.xml counts twice, while "f.qlxx" shows that the extension must match in
  // full.
  EXPECT_EQ(reader.countDocuments(), 6) << "documents named .xml and .qlx, not the pictures";
  // Lines keep their item id while sorted, so a link of two items comes twice.
  EXPECT_EQ(reader.getDocumentLinks("mainbook/"),
            "mainbook/a.xml\rmainbook/b.XML\rmainbook/c.xml\rmainbook/d.xml\rmainbook/a.xml\rmainbook/e.QLX");
  EXPECT_EQ(reader.getDocumentLinks(""), "a.xml\rb.XML\rc.xml\rd.xml\ra.xml\re.QLX");
}

TEST(StructureReader, DamagedDatabaseNeitherHangsNorCrashes) {
  // Two items that are each other's parent.
  std::string folder = quilltest::SubFolder("cycle");
  TQLDBItem a, b;
  a.Title = "A";
  // The placeholder takes 29 bytes and an item with a one-letter title 30, so a lies at 29 and b
  // at 29 + 30 = 59. Each names the other as its parent.
  a.ParentID = 29 + 30;
  a.HitTarget = 1;
  a.SiteID = 7;
  b.Title = "B";
  b.ParentID = 29;
  b.Hidden = 1;
  b.SiteID = 8;
  HBArray bytes = EncodeItemRecord(TQLDBItem());
  for (const TQLDBItem* item : {&a, &b}) {
    HBArray record = EncodeItemRecord(*item);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  quilltest::WriteFile(folder + "QLDB_b.dat", std::string(bytes.begin(), bytes.end()));
  quilltest::WriteFile(folder + "QLDB_b_id.idx", Format17ByteRecords({{7, 29}, {8, 59}}));
  TQLDBReader reader(folder + "b", "b");
  // Confirms the offsets worked out above. If the record layout changed, the cycle would no longer
  // exist and the check below would prove nothing.
  ASSERT_TRUE(reader.ReadItem(59));
  TStringList hits;
  hits.Add("7");
  hits.Add("8");
  // Both the climb to the ancestors and the search for the hidden item's hit target run into the
  // cycle; each item may appear at most once.
  EXPECT_LE(reader.readTreeFromSiteIDs(&hits, nullptr, true, false).size(), 2u);

  // Random bytes in every file of a written database.
  TWrittenBook book = Write(ContentsBook(), "flips");
  std::string dir = quilltest::TestFolder() + "flips/";
  const char* files[] = {"QLDB_mainbook.dat", "QLDB_mainbook_parent.idx", "QLDB_mainbook_id.idx",
                         "QLDB_mainbook_Link.idx"};
  std::map<std::string, std::string> originals;
  for (const char* file : files) originals[file] = quilltest::ReadFile(dir + file);
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  TRandom random(77);
  quilltest::LogCapture log;
  for (int round = 0; round < 150; ++round) {
    for (const char* file : files) {
      std::string text = originals[file];
      // Changes up to five bytes per file. The check for empty text keeps Below from being called
      // with 0.
      for (uint64_t n = random.Below(6); n > 0 && !text.empty(); --n) {
        text[random.Below(text.size())] = static_cast<char>(random.Below(256));
      }
      // About one file in ten is also cut short, at any length from nothing to its full size.
      if (random.Below(10) == 0) text.resize(random.Below(text.size() + 1));
      quilltest::WriteFile(dir + file, text);
    }
    // Each round needs a new reader, since the files have just been rewritten. The results are not
    // compared: the round passes if each call returns.
    TQLDBReader damaged(book.path, "b");
    TStringList all;
    for (const TQLDBItem& item : book.image.items) {
      damaged.ReadItem(item.ItemID);
      damaged.ReadChilds(item.ItemID);
      all.Add(std::to_string(item.SiteID));
    }
    damaged.ReadChilds(-1);
    damaged.readTreeFromSiteIDs(&all, nullptr, true, true);
    damaged.FindLinkIDs("kapA.xml", false);
    damaged.countDocuments();
    damaged.getDocumentLinks("x/");
  }
}

// Stands in for the server and notes the calls in order. The document count is the exception: it
// returns 9 without an entry, so it is checked by its value alone.
struct TConfigRemote : quilltest::TNullRemoteBook {
  std::vector<std::string> calls;
  std::string LoadFileAsString(const std::string& path) override {
    calls.push_back("cfg " + path);
    return "[Book]\r\nTitle=Fern\r\n";
  }
  std::string QLDB_getDocumentLinks(const std::string& book, const std::string& prefix) override {
    calls.push_back("links " + book + " " + prefix);
    return "x";
  }
  int32_t QLDB_countDocuments(const std::string&) override { return 9; }
  std::unique_ptr<TQLDBItem> QLDB_ReadItem(const std::string&, int32_t id) override {
    calls.push_back("item " + std::to_string(id));
    return std::make_unique<TQLDBItem>();
  }
  TQLDBItemList QLDB_ReadChilds(const std::string&, int32_t id) override {
    calls.push_back("childs " + std::to_string(id));
    return {};
  }
  TQLDBItemList QLDB_readTreeFromSiteIDs(const std::string&, const TStringList*, const TStringList*, bool,
                                         bool) override {
    calls.push_back("tree");
    return {};
  }
};

size_t CountContaining(const std::vector<std::string>& lines, const std::string& text) {
  return static_cast<size_t>(std::count_if(lines.begin(), lines.end(),
                                           [&](const std::string& l) { return l.find(text) != std::string::npos; }));
}

// A database that is one chain: item i is the parent of item i + 1. The item ids, top first.
std::vector<int32_t> WriteChain(const std::string& folder, int depth) {
  HBArray bytes = EncodeItemRecord(TQLDBItem());
  std::vector<int32_t> ids;
  for (int i = 0; i < depth; ++i) {
    TQLDBItem item;
    item.Title = "T" + std::to_string(i);
    item.Level = i;
    item.ParentID = ids.empty() ? -1 : ids.back();
    // The size before appending is the offset of the new record and so its item id. It must be
    // stored after ParentID is set, or the item would become its own parent.
    ids.push_back(static_cast<int32_t>(bytes.size()));
    HBArray record = EncodeItemRecord(item);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  quilltest::WriteFile(folder + "QLDB_b.dat", std::string(bytes.begin(), bytes.end()));
  return ids;
}

// The bound applies to the ancestors, not to the hit: kMaxTreeDepth ancestors plus the hit still
// fit and log nothing. One more ancestor leaves the size unchanged and gives a single log line,
// however much is cut.
TEST(StructureReader, DeepChainsOfAncestorsAreCutAtTheBound) {
  struct Case {
    int ancestors;
    size_t expected;  // items in the tree
    size_t logged;
  } cases[] = {
      {0, 1, 0},
      {kMaxTreeDepth, kMaxTreeDepth + 1, 0},
      {kMaxTreeDepth + 1, kMaxTreeDepth + 1, 1},
      {3 * kMaxTreeDepth, kMaxTreeDepth + 1, 1},
  };
  for (const Case& c : cases) {
    std::string folder = quilltest::SubFolder("chain" + std::to_string(c.ancestors));
    std::vector<int32_t> ids = WriteChain(folder, c.ancestors + 1);
    TQLDBReader reader(folder + "b", "b");
    TStringList resolved;
    resolved.Add("b/" + bookfiles::Zero12(ids.back()));
    quilltest::LogCapture log;
    TQLDBItemList tree = reader.readTreeFromSiteIDs(nullptr, &resolved, false, false);
    ASSERT_EQ(tree.size(), c.expected) << c.ancestors;
    EXPECT_EQ(CountContaining(log.Lines(), "deeper than"), c.logged) << c.ancestors;
    // The nearest ancestors are kept, each before its child, the hit last.
    for (size_t i = 0; i < tree.size(); ++i) {
      // Compares with the tail of the chain. With kMaxTreeDepth + 1 ancestors there are
      // kMaxTreeDepth + 2 ids, so tree[0] must be ids[1]: the topmost item is the one dropped.
      EXPECT_EQ(tree[i]->ItemID, ids[ids.size() - tree.size() + i]) << c.ancestors << " at " << i;
    }
  }
}

// A hit below a chain that another hit already brought: only the new part is added.
TEST(StructureReader, HitsSharingAChainAddOnlyTheirOwnPart) {
  std::string folder = quilltest::SubFolder("shared");
  std::vector<int32_t> ids = WriteChain(folder, 6);
  TQLDBReader reader(folder + "b", "b");
  TStringList resolved;
  resolved.Add("b/" + bookfiles::Zero12(ids[2]));
  // The first hit brings T0 to T2. The climb from T5 meets T2 again and adds just T3, T4 and T5.
  resolved.Add("b/" + bookfiles::Zero12(ids[5]));
  EXPECT_EQ(Titles(reader.readTreeFromSiteIDs(nullptr, &resolved, false, false)),
            (std::vector<std::string>{"T0", "T1", "T2", "T3", "T4", "T5"}));
}

TEST(StructureReader, RemoteBookForwardsEveryCall) {
  TConfigRemote remote;
  TQLDBReader reader("C:\\buch\\mainbook", "fern", "server", 80);
  // The remote must be set before the first call. The reader gets a plain pointer to a local
  // object declared before it, so the remote outlives the reader.
  reader.SetRemote(&remote);
  EXPECT_TRUE(reader.ReadItem(5));
  reader.ReadChilds(-1);
  reader.readTreeFromSiteIDs(nullptr, nullptr, false, false);
  EXPECT_EQ(reader.countDocuments(), 9);
  EXPECT_EQ(reader.getDocumentLinks("p/"), "x");
  // An empty list gives an empty result, not null, and leaves no entry among the recorded calls.
  EXPECT_EQ(reader.ReadIDsFromLinks(TStringList(), false)->Count(), 0);
  EXPECT_EQ(reader.GetCfg().ReadString("Book", "Title", ""), "Fern");
  // The configuration is fetched by the book's path with forward slashes and ".cfg" added, while
  // the link call passes the key "fern".
  EXPECT_EQ(remote.calls,
            (std::vector<std::string>{"item 5", "childs -1", "tree", "links fern p/", "cfg C:/buch/mainbook.cfg"}));
}

}  // namespace
