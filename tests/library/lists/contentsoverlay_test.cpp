// The contents overlay's lines and keys: quote-aware fields, numeric key order, new keys
// with the renumbering of following siblings and their descendants, and the passes'
// selections.
#include "library/lists/contentsoverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TStringList Lines(const std::vector<std::string>& lines) {
  TStringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

std::vector<std::string> All(const TStringList& list) {
  std::vector<std::string> lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i]);
  return lines;
}

TEST(ContentsOverlay, ReadsFieldsQuoteAwareAndAsStoredLinesWere) {
  struct Case {
    std::string value;
    bool ok, deleted;
    std::string closed, open, file, title;
  } cases[] = {
      {"deleted", true, true, "", "", "", ""},
      {"BookC.gif,BookO.gif,\"\",Kapitel", true, false, "BookC.gif", "BookO.gif", "", "Kapitel"},
      {",,\"C:\\Daten\\a.txt\",Eigenes", true, false, "", "", "C:\\Daten\\a.txt", "Eigenes"},
      // Commas in the title and in the quoted file survive.
      {",,\"/home/a,b.txt\",Titel, mit Komma", true, false, "", "", "/home/a,b.txt", "Titel, mit Komma"},
      {",,\"x.html\",Eins,Zwei,Drei", true, false, "", "", "x.html", "Eins,Zwei,Drei"},
      // An unquoted file ends at the comma, as lines of old always did.
      {"a,b,file.htm,Titel", true, false, "a", "b", "file.htm", "Titel"},
      {"a,b,\"file.htm\"", true, false, "a", "b", "file.htm", ""},
      {"a,b", false, false, "", "", "", ""},
      {"nothing", false, false, "", "", "", ""},
  };
  for (const Case& c : cases) {
    TOverlayEntry entry;
    EXPECT_EQ(ParseOverlayValue(c.value, entry), c.ok) << c.value;
    if (!c.ok) continue;
    EXPECT_EQ(entry.Deleted, c.deleted) << c.value;
    EXPECT_EQ(entry.ClosedIcon, c.closed) << c.value;
    EXPECT_EQ(entry.OpenIcon, c.open) << c.value;
    EXPECT_EQ(entry.File, c.file) << c.value;
    EXPECT_EQ(entry.Title, c.title) << c.value;
  }
  std::string key;
  TOverlayEntry entry;
  ASSERT_TRUE(ParseOverlayLine("3.0.0.-1=" + FormatOverlayValue("c", "o", "a, b.txt", "T, \"x\""), key, entry));
  EXPECT_EQ(key, "3.0.0.-1");
  EXPECT_EQ(entry.File, "a, b.txt");
  EXPECT_EQ(entry.Title, "T, \"x\"");
  EXPECT_EQ(FormatOverlayValue("c", "o", "f", "t"), "c,o,\"f\",t");
}

TEST(ContentsOverlay, KeysCompareNumericallyPerComponent) {
  EXPECT_LT(CompareTocKeys("5.2", "5.10"), 0);
  EXPECT_LT(CompareTocKeys("0.-2", "0.-1"), 0);
  EXPECT_LT(CompareTocKeys("5.0", "5.0.1.0"), 0);
  EXPECT_LT(CompareTocKeys("5.1.0.0", "5.2"), 0);
  EXPECT_EQ(CompareTocKeys("7.0", "7.0"), 0);
  TStringList overlay = Lines({"5.10=a", "5.2=b", "0.-1=c", "0.-3=d", "12.0=deleted", "5.2.0.-1=e"});
  SortOverlay(overlay);
  EXPECT_EQ(All(overlay), (std::vector<std::string>{"0.-3=d", "0.-1=c", "5.2=b", "5.2.0.-1=e", "5.10=a", "12.0=deleted"}));
}

TEST(ContentsOverlay, NewFirstChildrenStandBeforeEveryOtherChild) {
  TStringList overlay;
  EXPECT_EQ(NewChildTocKey(overlay, "4.0"), "4.0.0.-1");
  EXPECT_EQ(NewChildTocKey(overlay, ""), "0.-1");
  overlay = Lines({"4.0.0.0=a", "4.0.0.-1=b", "0.-1=c", "4.0.0.-10.0.-1=d"});
  EXPECT_EQ(NewChildTocKey(overlay, "4.0"), "4.0.0.-2");
  EXPECT_EQ(NewChildTocKey(overlay, ""), "0.-2");
  EXPECT_EQ(NewChildTocKey(overlay, "4.0.0.-10"), "4.0.0.-10.0.-2");
}

TEST(ContentsOverlay, NextSiblingRenumbersFollowingSiblingsWithTheirDescendants) {
  // After K.1 while K.2 exists: the new entry is K.2, the old K.2 (with everything below
  // it) and K.10 move on by one, in their order; K.1's own children and keys that merely
  // begin with the same digits stay.
  TStringList overlay = Lines({"5.1=a", "5.1.0.-1=a1", "5.2=b", "5.2.0.-1=b1", "5.2.0.-1.0.-1=b11", "5.10=c",
                               "15.1=x", "5.0=deleted", "5.0.7.0=y"});
  TTocKeyMoves moves;
  EXPECT_EQ(NextSiblingTocKey(overlay, "5.1", &moves), "5.2");
  EXPECT_EQ(All(overlay), (std::vector<std::string>{"5.1=a", "5.1.0.-1=a1", "5.3=b", "5.3.0.-1=b1",
                                                    "5.3.0.-1.0.-1=b11", "5.4=c", "15.1=x", "5.0=deleted",
                                                    "5.0.7.0=y"}));
  EXPECT_EQ(moves, (TTocKeyMoves{{"5.2", "5.3"}, {"5.10", "5.4"}}));

  // A free key is taken as it is; nothing moves.
  moves.clear();
  EXPECT_EQ(NextSiblingTocKey(overlay, "5.4", &moves), "5.5");
  EXPECT_TRUE(moves.empty());
  // After a book-set item "5.0": "5.1" is taken, the entries after it move on.
  EXPECT_EQ(NextSiblingTocKey(overlay, "5.0"), "5.1");
  EXPECT_EQ(IndexOfTocKey(overlay, "5.2"), 0);
  EXPECT_EQ(IndexOfTocKey(overlay, "5.2.0.-1"), 1);
}

TEST(ContentsOverlay, NextSiblingOfAnEntryBeforeTheBookChildrenStaysBeforeThem) {
  TStringList overlay = Lines({"3.0.0.-2=a", "3.0.0.-1=b", "3.0.0.-1.0.-1=b1", "3.0.0.0=c"});
  // After -2, -1 is taken: -2 and the ones before it move down, the new entry takes -2.
  TTocKeyMoves moves;
  EXPECT_EQ(NextSiblingTocKey(overlay, "3.0.0.-2", &moves), "3.0.0.-2");
  EXPECT_EQ(All(overlay), (std::vector<std::string>{"3.0.0.-3=a", "3.0.0.-1=b", "3.0.0.-1.0.-1=b1", "3.0.0.0=c"}));
  // After -1 the next number would be 0, after the book's children: room is made below.
  EXPECT_EQ(NextSiblingTocKey(overlay, "3.0.0.-1", &moves), "3.0.0.-1");
  EXPECT_EQ(All(overlay), (std::vector<std::string>{"3.0.0.-4=a", "3.0.0.-2=b", "3.0.0.-2.0.-1=b1", "3.0.0.0=c"}));
  // Top-level entries likewise never reach "0.0" (the edit of item 0).
  overlay = Lines({"0.-1=t"});
  EXPECT_EQ(NextSiblingTocKey(overlay, "0.-1"), "0.-1");
  EXPECT_EQ(All(overlay), (std::vector<std::string>{"0.-2=t"}));
}

TEST(ContentsOverlay, SubtreesAndPasses) {
  TStringList overlay = Lines({"0.-2=,,\"\",Vorn", "0.-1=deleted", "2.0=deleted", "2.1=,,\"\",Nach zwei",
                               "2.0.0.-1=,,\"\",Erstes Kind", "2.0.0.0=,,\"\",Letztes Kind",
                               "2.0.0.0.0.-1=,,\"\",Enkel", "2.0.9.0=,,\"\",Buchkind", "2.0.9.1=,,\"\",Nach Buchkind",
                               "20.1=,,\"\",Fremd"});
  EXPECT_EQ(LeadingTopLevelEntries(overlay), (std::vector<int>{0, 1}));
  EXPECT_EQ(FollowingEntries(overlay, "2.0"), (std::vector<int>{3}));
  EXPECT_EQ(FollowingEntries(overlay, "2.0.9.0"), (std::vector<int>{8}));
  EXPECT_EQ(ChildEntries(overlay, "2.0", true), (std::vector<int>{4}));
  EXPECT_EQ(ChildEntries(overlay, "2.0", false), (std::vector<int>{5}));
  EXPECT_TRUE(HasKeyBelow(overlay, "2.0.0.0", 2));
  EXPECT_FALSE(HasKeyBelow(overlay, "2.1", 2));
  EXPECT_TRUE(HasKeyBelow(overlay, "2.0", 0));
  EXPECT_FALSE(HasKeyBelow(Lines({"20.1=x", "2=x"}), "2", 0));  // "20.1" does not lie below "2"

  // Removing a subtree takes its lines and no line of a key that merely begins alike.
  const std::vector<std::string> removed = RemoveTocSubtree(overlay, "2.0.0.0");
  EXPECT_EQ(removed, (std::vector<std::string>{"2.0.0.0=,,\"\",Letztes Kind", "2.0.0.0.0.-1=,,\"\",Enkel"}));
  EXPECT_EQ(overlay.Count(), 8);
}

}  // namespace
