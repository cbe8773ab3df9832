#include <gtest/gtest.h>

#include <climits>

#include "document/vocabulary_document.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookset/bookset.h"
#include "publisher/contents.h"
#include "publisher/writers.h"
#include "support/test_support.h"

namespace {

using namespace publisher;

TDocumentModel Doc(const std::string& name) {
  TDocumentModel document;
  document.name = name;
  std::string text = "text of " + name;
  document.content = HBArray(text.begin(), text.end());
  return document;
}

TContentsItem Hidden(TContentsItem entry) {
  entry.item.Hidden = 1;
  return entry;
}

// A main book with a sub-book hung below "Kapitel 2" and an added book:
//   Teil A                     (heading)
//     Kapitel 1                kap1.xml
//       Abschnitt 1.1          kap1.xml#s2
//     Kapitel 2                kap2.xml      <- mount of mainbook/extra/extra
//   Teil B                     anhang.xml
//     Kapitel 1 nochmals       kap1.xml
//     Anker                    anker.xml#a1  (no line of the bare name)
//   Verborgen                  versteckt.xml (hidden)
// extra: Extra Teil (heading) > Extra 1 x1.xml, Extra 2 x2.xml
// added: Z Start z.xml
struct Publication {
  TPublicationModel model;
  std::string root;
  int32_t mountSite = -1;

  explicit Publication(const std::string& name) {
    TBookModel main;
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.title = "Hauptbuch";
    main.config = "[Book]\r\nTitle=Hauptbuch\r\n";
    for (const char* doc : {"kap1.xml", "kap2.xml", "anhang.xml", "anker.xml", "versteckt.xml"})
      main.documents.push_back(Doc(doc));
    main.contents = {
        ContentsEntry("Teil A", "",
                      {ContentsEntry("Kapitel 1", "kap1.xml", {ContentsEntry("Abschnitt 1.1", "kap1.xml#s2")}),
                       ContentsEntry("Kapitel 2", "kap2.xml")}),
        ContentsEntry("Teil B", "anhang.xml",
                      {ContentsEntry("Kapitel 1 nochmals", "kap1.xml"), ContentsEntry("Anker", "anker.xml#a1")}),
        Hidden(ContentsEntry("Verborgen", "versteckt.xml")),
    };

    TBookModel extra;
    extra.title = "Extra";
    extra.config = "[Book]\r\nTitle=Extra\r\n";
    extra.documents = {Doc("x1.xml"), Doc("x2.xml")};
    extra.contents = {
        ContentsEntry("Extra Teil", "", {ContentsEntry("Extra 1", "x1.xml"), ContentsEntry("Extra 2", "x2.xml")})};
    mountSite = MountSubBook(main, extra, "extra", "kap2.xml");

    TBookModel added;
    added.key = "added/added";
    added.folder = "added";
    added.base = "added";
    added.title = "added";
    added.config = "[Book]\r\nTitle=Zusatz\r\nMode=addbook\r\n";
    added.documents = {Doc("z.xml")};
    added.contents = {ContentsEntry("Z Start", "z.xml")};

    model.books = {main, extra, added};
    root = quilltest::SubFolder(name);
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
  }

  const TBookModel& Model(const std::string& key) const {
    for (const TBookModel& book : model.books)
      if (book.key == key) return book;
    throw std::out_of_range(key);
  }
  int32_t Site(const std::string& key, const std::string& document) const {
    return BuildContainer(Model(key)).siteIdsByName.at(document);
  }
  std::string Hit(const std::string& key, const std::string& document, const std::string& suffix = "") const {
    return key + "/" + std::to_string(Site(key, document)) + suffix;
  }
  // The item ids the writer gave, by title.
  int32_t ItemId(const std::string& key, const std::string& title) const {
    const TBookModel& book = Model(key);
    TContainerImage container = BuildContainer(book);
    for (const TQLDBItem& item : BuildStructureDatabase(book, &container.siteIdsByName).items)
      if (item.Title == title) return item.ItemID;
    throw std::out_of_range(title);
  }
  void Open(TBookSet& set) const {
    set.AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    set.AddBook(root + "added\\added", "added/added");
  }
};

struct Shown {
  std::string title;
  int32_t level;
  std::string book;
  bool operator==(const Shown&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
  return out << s.book << ":" << s.title << "@" << s.level;
}

std::vector<Shown> Titles(const TQLDBItemList& items) {
  std::vector<Shown> shown;
  for (const auto& item : items) shown.push_back({item->Title, item->Level, item->BookKey});
  return shown;
}

// The model's items on the way down to the link, as the trees should show them.
void AppendPath(std::vector<Shown>& shown, const Publication& pub, const std::string& key, const std::string& link,
                int32_t offset = 0) {
  std::vector<const TContentsItem*> path = ContentsPath(pub.Model(key), link);
  ASSERT_FALSE(path.empty()) << link;
  for (size_t level = 0; level < path.size(); ++level)
    shown.push_back({path[level]->item.Title, static_cast<int32_t>(level) + offset, key});
}

TStringList List(std::initializer_list<std::string> lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }

// One line a node, two blanks of indent a level: the kind, the title, then the file and
// the sequence number of a document.
void Dump(const tQLXDomNode& node, int depth, std::string& out) {
  for (const auto& child : node.Children) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    if (child->Code == QLX_DOCUMENT) {
      out += "DOCUMENT " + GetAttr(child->Attrs, QLXA_TITLE) + " " + GetAttr(child->Attrs, QLXA_FILENAME) + " " +
             std::to_string(child->SeqNo);
    } else {
      EXPECT_EQ(child->Code, QLX_HEADING);
      EXPECT_FALSE(HasAttr(child->Attrs, QLXA_FILENAME));
      out += "HEADING " + GetAttr(child->Attrs, QLXA_TITLE);
    }
    out += "\n";
    Dump(*child, depth + 1, out);
  }
}

std::string Dump(const std::unique_ptr<tQLXDomNode>& root) {
  if (!root) return "(none)";
  EXPECT_EQ(root->Code, QLX_HIERARCHY);
  std::string out;
  Dump(*root, 0, out);
  return out;
}

TEST(BookSetItems, ItemTreesHangSubBooksBelowTheirMountItem) {
  Publication pub("tree");
  ASSERT_GT(pub.mountSite, 0);
  TBookSet set(pub.root);
  pub.Open(set);
  ASSERT_EQ(set.BookCount(), 3);
  ASSERT_EQ(set.Book(1).MountSiteID, pub.mountSite);

  // Main book hits out of contents order, then a sub-book hit, then an added book's.
  TStringList hits = List({pub.Hit("mainbook/mainbook", "anhang.xml"), pub.Hit("mainbook/mainbook", "kap1.xml"),
                           pub.Hit("mainbook/extra/extra", "x2.xml"), pub.Hit("added/added", "z.xml")});
  std::vector<Shown> expected;
  AppendPath(expected, pub, "mainbook/mainbook", "kap1.xml");
  AppendPath(expected, pub, "mainbook/mainbook", "anhang.xml");
  AppendPath(expected, pub, "mainbook/mainbook", "kap2.xml");  // the mount and its ancestors
  AppendPath(expected, pub, "mainbook/extra/extra", "x2.xml", 2);
  AppendPath(expected, pub, "added/added", "z.xml");
  TQLDBItemList items = set.ReadItemTree(hits, true, true);
  EXPECT_EQ(Titles(items), expected);
  // Ancestors lose their links; the hits and the mount item keep theirs.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items[0]->LinkTarget, "");
  EXPECT_EQ(items[1]->LinkTarget, "kap1.xml");
  EXPECT_EQ(items[4]->LinkTarget, "kap2.xml");
  EXPECT_EQ(items[6]->LinkTarget, "x2.xml");

  // Unsorted and with links kept: the hits stay in their order.
  TQLDBItemList unsorted = set.ReadItemTree(hits, false, false);
  ASSERT_GE(unsorted.size(), 3u);
  EXPECT_EQ(unsorted[0]->Title, "Teil B");
  EXPECT_EQ(unsorted[0]->LinkTarget, "anhang.xml");

  // A bare site id joins the group before it; at the start it reads the first book.
  TStringList bare = List({std::to_string(pub.Site("mainbook/mainbook", "kap2.xml"))});
  std::vector<Shown> kap2;
  AppendPath(kap2, pub, "mainbook/mainbook", "kap2.xml");
  EXPECT_EQ(Titles(set.ReadItemTree(bare, true, true)), kap2);

  EXPECT_TRUE(set.ReadItemTree(TStringList(), true, true).empty());
  TBookSet empty(quilltest::SubFolder("tree-empty"));
  EXPECT_TRUE(empty.ReadItemTree(hits, true, true).empty());
}

// The history pane reads the items of each new entry alone: read one entry at a time, going
// on from where the last read stopped, a list gives what one read of it all gives. An
// ancestor comes once a book's run of entries, a sub-book's mount once per run of it.
TEST(BookSetItems, AnUnsortedReadGoesOnWhereTheLastStopped) {
  Publication pub("tree-goes-on");
  TBookSet set(pub.root);
  pub.Open(set);
  const std::string kap1 = pub.Hit("mainbook/mainbook", "kap1.xml");
  const std::string kap2 = pub.Hit("mainbook/mainbook", "kap2.xml");
  const std::string anhang = pub.Hit("mainbook/mainbook", "anhang.xml");
  const std::string x1 = pub.Hit("mainbook/extra/extra", "x1.xml");
  const std::string x2 = pub.Hit("mainbook/extra/extra", "x2.xml");
  const std::string z = pub.Hit("added/added", "z.xml");
  const std::string bareKap2 = std::to_string(pub.Site("mainbook/mainbook", "kap2.xml"));
  struct Case {
    const char* name;
    std::vector<std::string> hits;
  };
  const Case cases[] = {
      {"ancestors once a run, a place twice", {kap1, kap2, anhang, kap1, kap1 + "#s2"}},
      {"a section before its chapter's page", {anhang, kap1, anhang}},
      {"sub-book runs each below the mount", {x1, x2, kap1, x2, z, x1}},
      {"bare site ids join the book before", {bareKap2, kap1, bareKap2, x1, bareKap2}},
      {"hidden and unknown places", {pub.Hit("mainbook/mainbook", "versteckt.xml"), "mainbook/mainbook/99999", kap1}},
      {"a top-level added entry starts the run again", {kap1, "!!0.1!/home/leser/brief.txt", kap2, x1, "!!0.1!b", x2}},
  };
  for (const bool clearLinks : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (clearLinks ? ", links cleared" : ""));
      TStringList all;
      for (const std::string& hit : c.hits) all.Add(hit);
      std::vector<std::pair<Shown, std::string>> whole, pieces;
      for (const auto& item : set.ReadItemTree(all, false, clearLinks))
        whole.push_back({{item->Title, item->Level, item->BookKey}, item->LinkTarget});
      TItemTreeRead read;
      for (const std::string& hit : c.hits)
        for (const auto& item : set.ReadItemTree(List({hit}), clearLinks, read))
          pieces.push_back({{item->Title, item->Level, item->BookKey}, item->LinkTarget});
      EXPECT_FALSE(whole.empty());
      EXPECT_EQ(pieces, whole);
      EXPECT_TRUE(read.Exact);
      // A fresh read is one read: it starts the runs again.
      TItemTreeRead fresh;
      EXPECT_EQ(Titles(set.ReadItemTree(all, clearLinks, fresh)), Titles(set.ReadItemTree(all, false, clearLinks)));
    }
}

TEST(BookSetItems, ItemTreesFromLinks) {
  Publication pub("links");
  TBookSet set(pub.root);
  pub.Open(set);

  TStringList links =
      List({"mainbook/mainbook/kap2.xml=Titel", "mainbook/extra/extra/x1.xml", "mainbook/mainbook/kap1.xml#fehlt"});
  TQLDBItemList items = set.ReadItemTreeFromLinks(links, true, true);
  // The caller's list is sorted.
  EXPECT_EQ(Lines(links), (std::vector<std::string>{"mainbook/extra/extra/x1.xml", "mainbook/mainbook/kap1.xml#fehlt",
                                                    "mainbook/mainbook/kap2.xml=Titel"}));
  std::vector<Shown> expected;
  AppendPath(expected, pub, "mainbook/mainbook", "kap2.xml");
  AppendPath(expected, pub, "mainbook/extra/extra", "x1.xml", 2);
  // kap1.xml is the link of two items; both come, with the link's anchor.
  AppendPath(expected, pub, "mainbook/mainbook", "kap1.xml");
  expected.push_back({"Kapitel 2", 1, "mainbook/mainbook"});
  expected.push_back({"Teil B", 0, "mainbook/mainbook"});
  expected.push_back({"Kapitel 1 nochmals", 1, "mainbook/mainbook"});
  EXPECT_EQ(Titles(items), expected);
  ASSERT_EQ(items.size(), expected.size());
  EXPECT_EQ(items[5]->LinkTarget, "kap1.xml#fehlt");

  // No line has the bare name: the lines with an anchor stand in.
  TStringList anchored = List({"mainbook/mainbook/anker.xml"});
  items = set.ReadItemTreeFromLinks(anchored, true, false);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[1]->Title, "Anker");
  EXPECT_EQ(items[1]->LinkTarget, "anker.xml#a1");
  EXPECT_EQ(items[0]->LinkTarget, "anhang.xml");
}

TEST(BookSetItems, CanonicalHitListsFollowTheContents) {
  Publication pub("canon");
  TBookSet set(pub.root);
  pub.Open(set);
  const std::string kap1 = bookfiles::Zero12(pub.Site("mainbook/mainbook", "kap1.xml"));
  const std::string anhang = bookfiles::Zero12(pub.Site("mainbook/mainbook", "anhang.xml"));

  struct Case {
    std::vector<std::string> hits;
    std::vector<std::string> expected;
  } cases[] = {
      // Ancestors in the tree: only the hits stay, in contents order, with their anchors.
      {{pub.Hit("mainbook/mainbook", "anhang.xml"), pub.Hit("mainbook/mainbook", "kap1.xml", "#s2")},
       {"mainbook/mainbook/" + kap1 + "#s2", "mainbook/mainbook/" + anhang}},
      // The mount item (a document of the main book) is no hit.
      {{pub.Hit("mainbook/extra/extra", "x1.xml")},
       {"mainbook/extra/extra/" + bookfiles::Zero12(pub.Site("mainbook/extra/extra", "x1.xml"))}},
      // A top-level hit: as many items as hits, all taken.
      {{pub.Hit("mainbook/mainbook", "anhang.xml")}, {"mainbook/mainbook/" + anhang}},
      {{"mainbook/mainbook/999999"}, {}},
  };
  for (const Case& c : cases) {
    TStringList hits;
    for (const std::string& hit : c.hits) hits.Add(hit);
    EXPECT_TRUE(set.CanonicalizeHitList(hits));
    EXPECT_EQ(Lines(hits), c.expected) << c.hits[0];
  }
}

TEST(BookSetItems, HierarchyTreesAndLists) {
  Publication pub("hierarchy");
  TBookSet set(pub.root);
  pub.Open(set);
  auto site = [&](const std::string& key, const std::string& doc) { return std::to_string(pub.Site(key, doc)); };

  TStringList hits = List({pub.Hit("mainbook/mainbook", "kap1.xml"), pub.Hit("mainbook/extra/extra", "x2.xml"),
                           pub.Hit("added/added", "z.xml")});
  EXPECT_EQ(Dump(set.BuildHierarchyTree(&hits, "abc")),
            "HEADING Teil A\n"
            "  DOCUMENT Kapitel 1 mainbook/mainbook/kap1.xml?abc " +
                site("mainbook/mainbook", "kap1.xml") +
                "\n"
                "HEADING Teil A\n"
                "  DOCUMENT Kapitel 2 mainbook/mainbook/kap2.xml?abc " +
                site("mainbook/mainbook", "kap2.xml") +
                "\n"
                "    HEADING Extra Teil\n"
                "      DOCUMENT Extra 2 mainbook/extra/extra/x2.xml?abc " +
                site("mainbook/extra/extra", "x2.xml") +
                "\n"
                "DOCUMENT Z Start added/added/z.xml?abc " +
                site("added/added", "z.xml") + "\n");
  TStringList one = List({pub.Hit("mainbook/mainbook", "anhang.xml")});
  EXPECT_EQ(Dump(set.BuildHierarchyTree(&one, "")),
            "DOCUMENT Teil B mainbook/mainbook/anhang.xml " + site("mainbook/mainbook", "anhang.xml") + "\n");
  TStringList none;
  EXPECT_EQ(set.BuildHierarchyTree(&none, "abc"), nullptr);
  EXPECT_EQ(set.BuildHierarchyTree(nullptr, "abc"), nullptr);

  // Links are turned into hits first (the caller's list with them); kap1.xml names two items.
  TStringList links = List({"mainbook/mainbook/kap1.xml", "added/added/z.xml"});
  EXPECT_EQ(Dump(set.BuildHierarchyList(&links, "q")), "DOCUMENT Kapitel 1 mainbook/mainbook/kap1.xml?q " +
                                                           site("mainbook/mainbook", "kap1.xml") +
                                                           "\n"
                                                           "DOCUMENT Kapitel 1 mainbook/mainbook/kap1.xml?q " +
                                                           site("mainbook/mainbook", "kap1.xml") +
                                                           "\n"
                                                           "DOCUMENT Z Start added/added/z.xml?q " +
                                                           site("added/added", "z.xml") + "\n");
  EXPECT_EQ(Lines(links),
            (std::vector<std::string>{pub.Hit("mainbook/mainbook", "kap1.xml"),
                                      pub.Hit("mainbook/mainbook", "kap1.xml"), pub.Hit("added/added", "z.xml")}));
  // Hits: the anchor joins the link; a bare site id and an unknown book read the first
  // book; unknown site ids and junk are left out.
  TStringList entries =
      List({pub.Hit("mainbook/mainbook", "kap2.xml", "#t"), site("mainbook/mainbook", "anhang.xml"),
            "no/book/" + site("mainbook/mainbook", "kap2.xml"), "mainbook/mainbook/999999", "mainbook/mainbook/junk"});
  EXPECT_EQ(Dump(set.BuildHierarchyList(&entries, "")), "DOCUMENT Kapitel 2 mainbook/mainbook/kap2.xml#t " +
                                                            site("mainbook/mainbook", "kap2.xml") +
                                                            "\n"
                                                            "DOCUMENT Teil B mainbook/mainbook/anhang.xml " +
                                                            site("mainbook/mainbook", "anhang.xml") +
                                                            "\n"
                                                            "DOCUMENT Kapitel 2 mainbook/mainbook/kap2.xml " +
                                                            site("mainbook/mainbook", "kap2.xml") + "\n");
  EXPECT_EQ(set.BuildHierarchyList(&none, ""), nullptr);
}

TEST(BookSetItems, DamagedLevelsAreClampedInHierarchyTrees) {
  Publication pub("damaged");
  // Kapitel 1 and 2 claim huge levels, Teil B a negative one.
  const std::string dat = pub.root + "mainbook/QLDB_mainbook.dat";
  std::string bytes = quilltest::ReadFile(dat);
  auto setLevel = [&](const std::string& title, int32_t level) {
    const size_t at = static_cast<size_t>(pub.ItemId("mainbook/mainbook", title)) + 9;
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((static_cast<uint32_t>(level) >> (8 * i)) & 0xFF);
  };
  setLevel("Kapitel 1", 1000000000);
  setLevel("Kapitel 2", INT32_MAX);
  setLevel("Teil B", -5);
  quilltest::WriteFile(dat, bytes);

  TBookSet set(pub.root);
  pub.Open(set);
  TStringList hits = List({pub.Hit("mainbook/mainbook", "kap1.xml"), pub.Hit("mainbook/mainbook", "anhang.xml"),
                           pub.Hit("mainbook/mainbook", "kap2.xml")});
  const std::string kap1 = std::to_string(pub.Site("mainbook/mainbook", "kap1.xml"));
  const std::string kap2 = std::to_string(pub.Site("mainbook/mainbook", "kap2.xml"));
  const std::string anhang = std::to_string(pub.Site("mainbook/mainbook", "anhang.xml"));
  // Too deep hangs below the deepest open node, negative below the root.
  EXPECT_EQ(Dump(set.BuildHierarchyTree(&hits, "")),
            "HEADING Teil A\n"
            "  DOCUMENT Kapitel 1 mainbook/mainbook/kap1.xml " +
                kap1 +
                "\n"
                "    DOCUMENT Kapitel 2 mainbook/mainbook/kap2.xml " +
                kap2 +
                "\n"
                "DOCUMENT Teil B mainbook/mainbook/anhang.xml " +
                anhang + "\n");

  // A sub-book below the damaged mount item: its levels are raised without overflow.
  TStringList sub = List({pub.Hit("mainbook/extra/extra", "x1.xml")});
  EXPECT_EQ(Titles(set.ReadItemTree(sub, true, true)),
            (std::vector<Shown>{{"Teil A", 0, "mainbook/mainbook"},
                                {"Kapitel 2", INT32_MAX, "mainbook/mainbook"},
                                {"Extra Teil", INT32_MAX, "mainbook/extra/extra"},
                                {"Extra 1", INT32_MAX, "mainbook/extra/extra"}}));
}

TEST(BookSetItems, LinksMapToHitsAndBack) {
  Publication pub("linkshits");
  TBookSet set(pub.root);
  pub.Open(set);

  TStringList links = List({"mainbook/mainbook/kap1.xml#s2?q", "kap2.xml", "added/added/z.xml",
                            "mainbook/mainbook/fehlt.xml", "added/added/kap1.xml"});
  std::unique_ptr<TStringList> hits = set.LinksToHits(links);
  // Two items carry kap1.xml; the query is not carried over.
  EXPECT_EQ(Lines(*hits),
            (std::vector<std::string>{pub.Hit("mainbook/mainbook", "kap1.xml", "#s2"),
                                      pub.Hit("mainbook/mainbook", "kap1.xml", "#s2"),
                                      pub.Hit("mainbook/mainbook", "kap2.xml"), pub.Hit("added/added", "z.xml")}));
  const intptr_t books[] = {0, 0, 0, 2};
  for (int i = 0; i < hits->Count(); ++i) EXPECT_EQ(hits->Objects(i), books[i]) << i;

  // And back: each hit names its item's link again.
  const char* back[] = {"mainbook/mainbook/kap1.xml#s2", "mainbook/mainbook/kap1.xml#s2", "mainbook/mainbook/kap2.xml",
                        "added/added/z.xml"};
  for (int i = 0; i < hits->Count(); ++i) {
    std::string link;
    set.SiteIDToLink((*hits)[i], link);
    EXPECT_EQ(link, back[i]);
  }

  const std::string kap1 = std::to_string(pub.Site("mainbook/mainbook", "kap1.xml"));
  struct Case {
    std::string entry;
    std::string expected;
  } cases[] = {
      // The query takes everything after its "?", an anchor before it stays an anchor.
      {"mainbook/mainbook/" + kap1 + "?abc#s2", "mainbook/mainbook/kap1.xml?abc#s2"},
      {"mainbook/mainbook/" + kap1 + "#s2?abc", "mainbook/mainbook/kap1.xml#s2?abc"},
      {kap1, "mainbook/mainbook/kap1.xml"},
      {pub.Hit("mainbook/extra/extra", "x1.xml"), "mainbook/extra/extra/x1.xml"},
      {"MAINBOOK/mainbook/" + kap1, ""},
      {"mainbook/mainbook/abc", ""},
      {"mainbook/mainbook/", ""},
      {"mainbook/mainbook/999999", ""},
  };
  for (const Case& c : cases) {
    std::string link = "stale";
    set.SiteIDToLink(c.entry, link);
    EXPECT_EQ(link, c.expected) << c.entry;
  }
}

TEST(BookSetItems, SingleItemsChildrenAndCounts) {
  Publication pub("single");
  TBookSet set(pub.root);
  pub.Open(set);

  std::unique_ptr<TQLDBItem> item = set.ReadItemFromSiteID(1, pub.Site("mainbook/extra/extra", "x2.xml"));
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->Title, "Extra 2");
  EXPECT_EQ(set.ReadItemFromSiteID(3, 0), nullptr);
  EXPECT_EQ(set.ReadItemFromSiteID(-1, 0), nullptr);

  TQLDBItemList children = set.ReadChilds("mainbook/extra/extra", pub.ItemId("mainbook/extra/extra", "Extra Teil"));
  EXPECT_EQ(Titles(children),
            (std::vector<Shown>{{"Extra 1", 1, "mainbook/extra/extra"}, {"Extra 2", 1, "mainbook/extra/extra"}}));
  // The top level of the contents: no hidden item, no sub-book; the added book's under its title.
  EXPECT_EQ(Titles(set.ReadChildsAllBooks(-1)),
            (std::vector<Shown>{
                {"Teil A", 0, "mainbook/mainbook"}, {"Teil B", 0, "mainbook/mainbook"}, {"Zusatz", 0, "added/added"}}));

  struct Case {
    std::string link;
    bool visibleOnly;
    std::string title;  // empty: none
  } cases[] = {
      {"mainbook/mainbook/anhang.xml#s2?q", true, "Teil B"},
      {"kap2.xml", true, "Kapitel 2"},
      {"z.xml", true, "Z Start"},
      {"mainbook/mainbook/versteckt.xml", false, "Verborgen"},
      {"mainbook/mainbook/versteckt.xml", true, ""},
      {"added/added/kap1.xml", false, ""},
      {"MAINBOOK/mainbook/kap1.xml", false, ""},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQLDBItem> found = set.FindItemByLink(c.link, c.visibleOnly);
    EXPECT_EQ(found ? found->Title : std::string(), c.title) << c.link << " " << c.visibleOnly;
  }
  std::string title = "stale";
  set.GetLinkTitle("mainbook/mainbook/versteckt.xml", title);
  EXPECT_EQ(title, "Verborgen");
  set.GetLinkTitle("mainbook/mainbook/fehlt.xml", title);
  EXPECT_EQ(title, "");

  // Documents of the structure: main five, extra two, added one.
  EXPECT_EQ(set.CountDocuments("mainbook/mainbook"), 5);
  EXPECT_EQ(set.CountDocuments("mainbook/extra/extra"), 2);
  EXPECT_EQ(set.CountDocuments(""), 8);
  EXPECT_EQ(set.CountDocuments("none"), 0);
  // As a page's address names its book: by folder.
  EXPECT_EQ(set.CountDocuments("mainbook"), 5);
  EXPECT_EQ(set.CountDocuments("mainbook/extra"), 2);
  std::string links;
  set.GetDocumentLinks("mainbook/extra/extra", links);
  EXPECT_EQ(links, "mainbook/extra/extra/x1.xml\rmainbook/extra/extra/x2.xml");
  std::string main, added, all;
  set.GetDocumentLinks("mainbook/mainbook", main);
  set.GetDocumentLinks("added/added", added);
  EXPECT_EQ(added, "added/added/z.xml");
  set.GetDocumentLinks("", all);
  EXPECT_EQ(all, main + "\r" + links + "\r" + added);
}

}  // namespace
