/*
 * Checks the string list through its public calls: text and comma-text forms, name=value lookup,
 * sorting, tags and owned objects, change stamps and files. One helper builds a list line by line
 * and another reads it back as a plain vector, so an expectation covers both the lines and their
 * order. The table tests run each case on a fresh list, often one that already holds a line, to
 * show that a load replaces what was there. The ownership tests count live objects in a local int,
 * which has to outlive the list holding them. Lines are treated as Windows-1252 bytes, so letters
 * such as \xC4 are one byte long.
 */
#include "platform/stringlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

// The list keeps its default settings, so it is unsorted and repeated lines stay; a test that
// wants another mode sets it afterwards.
TStringList Make(std::initializer_list<std::string> lines) {
  TStringList list;
  for (const auto& line : lines) list.Add(line);
  return list;
}

// Copies only the texts. Tags and owned objects are not part of the comparison and need their own
// expectations.
Lines LinesOf(const TStringList& list) { return Lines(list.begin(), list.end()); }

// Counts live instances, so a test sees exactly when the list frees what it owns.
struct Counted : TObjectBase {
  // The counter is borrowed, not owned: it is written again in the destructor, so the int must
  // still exist when the last reference to the object goes.
  explicit Counted(int* live) : live(live) { ++*live; }
  ~Counted() override { --*live; }
  int* live;
};

// A line is quoted when it holds a blank, a tab, a comma or a quote, and quotes inside it are
// doubled: say "hi" becomes "say ""hi""". An empty line is written as nothing between its commas,
// except when it is the only line.
TEST(StringListCommaText, WritesDelimitedAndQuotedLines) {
  struct Case {
    Lines lines;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{""}, "\"\""},  // one empty line must not read back as no line
      {{"a", "b"}, "a,b"},
      {{"a", "", "b"}, "a,,b"},
      {{"", ""}, ","},
      {{"a b"}, "\"a b\""},
      {{"a,b"}, "\"a,b\""},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"\xE4rger", "\xA0"}, "\xE4rger,\xA0"},  // bytes above 0x7F need no quotes
      {{"x=1", "y=a b"}, "x=1,\"y=a b\""},
      {{"ab'c;d"}, "ab'c;d"},
  };
  for (const auto& c : cases) {
    TStringList list;
    for (const auto& line : c.lines) list.Add(line);
    EXPECT_EQ(list.CommaText(), c.expected);
  }
}

// A quoted item ends at its closing quote even without a comma, so "ab"cd gives two items, while a
// quote in the middle of a bare item is ordinary text. Control bytes such as \x01, \x1F and NUL
// separate items like a blank does, but inside quotes a line break is kept. A missing closing
// quote is no error: the item runs to the end of the text.
TEST(StringListCommaText, ReadsItemsSeparatedByCommasAndBlanks) {
  struct Case {
    std::string text;
    Lines expected;
  } cases[] = {
      {"", {}},
      {" \t\r\n", {}},
      {"a,b", {"a", "b"}},
      {"  a ,  b  ", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"a , ", {"a"}},  // only a delimiter that is the very last byte adds an empty item
      {",a", {"", "a"}},
      {"\"\"", {""}},
      {"\"a b\",c", {"a b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"\"\"\"\"x, \"a\"\"\"\"", {"\"\"", "x", "a\"\""}},
      {"\"a,b\" , \"\" ,c", {"a,b", "", "c"}},
      {"\"ab\"cd,e", {"ab", "cd", "e"}},
      {"ab\"cd", {"ab\"cd"}},
      {"\"unterminated, text", {"unterminated, text"}},
      {"\"", {""}},
      {"\x01"
       "a\x1F,b",
       {"a", "b"}},
      {std::string("a\0b", 3), {"a", "b"}},
      {"\"line\r\nbreak\"", {"line\r\nbreak"}},
  };
  for (const auto& c : cases) {
    // The line already there must vanish in every case, including those where the text yields no
    // items at all.
    TStringList list = Make({"old"});
    list.SetCommaText(c.text);
    EXPECT_EQ(LinesOf(list), c.expected) << c.text;
  }
}

// Writing and reading have to agree on the awkward cases. An empty line at the end is one: "",
// "a", "" is written as ,a, and the closing comma alone brings the third line back. The explicit
// length 8 keeps the NUL inside the string instead of ending it there.
TEST(StringListCommaText, ValuesWithBlanksCommasAndQuotesRoundTrip) {
  const Lines cases[] = {
      {""},
      {"", ""},
      {"", "a", ""},
      {"plain", "with blank", "with,comma", "with\"quote", "\"", "\"\"", ",", " "},
      {" leading", "trailing ", "a\tb", "a\r\nb", std::string("nul\0byte", 8)},
      {"name=John \"Jack\" Smith, Jr.", "empty=", "=", "\x80\x9F\xE4\xFF"},
  };
  for (const auto& lines : cases) {
    TStringList list;
    for (const auto& line : lines) list.Add(line);
    TStringList back;
    back.SetCommaText(list.CommaText());
    EXPECT_EQ(LinesOf(back), lines) << list.CommaText();
  }
}

// The empty line comes last here, so it shows only as the trailing comma. Semicolons and
// apostrophes do not force quotes.
TEST(StringListCommaText, QuotesOnlyLinesThatNeedIt) {
  EXPECT_EQ(Make({"a;b", "it's", "c,d", ""}).CommaText(), "a;b,it's,\"c,d\",");
}

// Every line gets a break, the last one too. That is what tells an empty list, "", from a list
// with one empty line, "\r\n".
TEST(StringListText, JoinsEveryLineWithCrLf) {
  EXPECT_EQ(TStringList().Text(), "");
  EXPECT_EQ(Make({""}).Text(), "\r\n");
  EXPECT_EQ(Make({"a", "", "\xE4"}).Text(), "a\r\n\r\n\xE4\r\n");
}

// A break ends a line rather than starting one, so "a\n" is one line and "a\n\n" is two. CR
// directly followed by LF counts once: "a\r\r\nb" holds a lone CR and then a pair, which leaves
// one empty line between a and b.
TEST(StringListText, SplitsAtCrLfOrCrLf) {
  struct Case {
    std::string text;
    Lines expected;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\n", {"a", ""}},
      {"a\rb\r\rc\nd\re\r\n", {"a", "b", "", "c", "d", "e"}},  // CR lines before and after an LF
      {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const auto& c : cases) {
    TStringList list = Make({"old"});
    list.SetText(c.text);
    EXPECT_EQ(LinesOf(list), c.expected) << c.text;
  }
}

// A name matches only as a whole: "AB" passes over "a=b=c" and finds index 3, and "Nam" finds
// nothing. A line without "=" has no name, so looking up "" skips "plain" and stops at "=empty
// name".
TEST(StringListValues, FindsNamesWithoutRegardToCase) {
  TStringList list = Make({"Name=Value", "\xC4rger=1", "a=b=c", "ab=2", "plain", "=empty name", "x="});
  EXPECT_EQ(list.Values("NAME"), "Value");
  EXPECT_EQ(list.Values("\xE4RGER"), "1");  // Windows-1252 letters fold too
  EXPECT_EQ(list.Values("a"), "b=c");       // the name ends at the first "="
  EXPECT_EQ(list.Values("a=b"), "");
  EXPECT_EQ(list.Values("missing"), "");
  EXPECT_EQ(list.Values("plain"), "");
  EXPECT_EQ(list.Values(""), "empty name");
  EXPECT_EQ(list.IndexOfName("AB"), 3);
  EXPECT_EQ(list.IndexOfName("x"), 6);
  EXPECT_EQ(list.IndexOfName("Nam"), -1);
  EXPECT_EQ(list.IndexOfName("plain"), -1);

  EXPECT_EQ(list.Names(0), "Name");
  EXPECT_EQ(list.Names(2), "a");
  EXPECT_EQ(list.Names(4), "");
  EXPECT_EQ(list.ValueFromIndex(2), "b=c");
  EXPECT_EQ(list.ValueFromIndex(4), "");
  // The lookup yields -1 here, and ValueFromIndex answers that with an empty string instead of
  // throwing. Lookup and read can therefore be chained without a check between them, unlike
  // Strings(-1), which throws.
  EXPECT_EQ(list.ValueFromIndex(list.IndexOfName("missing")), "");

  // The setting governs name lookup as well as line comparison, so "NAME" no longer finds
  // "Name=Value".
  list.SetCaseSensitive(true);
  EXPECT_EQ(list.Values("NAME"), "");
  EXPECT_EQ(list.Values("Name"), "Value");
}

// The whole line is rewritten, so the name takes the spelling passed in: "two=2" becomes
// "TWO=zwei". An empty value deletes the line, and for a name that is not in the list it does
// nothing.
TEST(StringListValues, SetReplacesInPlaceAppendsOrDeletes) {
  TStringList list = Make({"one=1", "two=2", "three=3"});
  list.SetObject(1, 42);

  list.SetValue("TWO", "zwei");
  EXPECT_EQ(LinesOf(list), (Lines{"one=1", "TWO=zwei", "three=3"}));
  EXPECT_EQ(list.Objects(1), 42);  // the line keeps its object

  list.SetValue("four", "a b");
  EXPECT_EQ(LinesOf(list), (Lines{"one=1", "TWO=zwei", "three=3", "four=a b"}));

  list.SetValue("One", "");
  list.SetValue("missing", "");
  EXPECT_EQ(LinesOf(list), (Lines{"TWO=zwei", "three=3", "four=a b"}));
}

// SetValue is allowed on a sorted list, where SetString throws, because it puts the changed line
// where it belongs.
TEST(StringListValues, SetOnASortedListKeepsTheOrder) {
  TStringList list;
  list.SetSorted(true);
  list.SetValue("b", "2");
  list.SetValue("c", "3");
  list.SetValue("a", "1");
  list.SetValue("B", "99");
  EXPECT_EQ(LinesOf(list), (Lines{"a=1", "B=99", "c=3"}));
  list.SetValue("c", "");
  EXPECT_EQ(LinesOf(list), (Lines{"a=1", "B=99"}));

  // With equal names accepted, the first one's new value can move it behind the others.
  TStringList same;
  same.SetSorted(true);
  same.SetDuplicates(dupAccept);
  same.AddObject("a=1", 1);
  same.AddObject("a=5", 5);
  // The first match, "a=1", becomes "a=9" and now sorts after "a=5". Its tag 1 must travel with it
  // to index 1.
  same.SetValue("a", "9");
  EXPECT_EQ(LinesOf(same), (Lines{"a=5", "a=9"}));
  EXPECT_EQ(same.Objects(1), 1);

  same.SetDuplicates(dupError);
  // The first match is now "a=5", and changing it to "a=9" would repeat the line behind it. The
  // call must throw before anything is altered, so the line and its tag 5 are still in place.
  EXPECT_THROW(same.SetValue("a", "9"), EStringListError);
  EXPECT_EQ(LinesOf(same), (Lines{"a=5", "a=9"}));
  EXPECT_EQ(same.Objects(0), 5);
}

// Order goes by single bytes after folding case, not by number or dictionary: "10" comes before
// "9", and \xE4 comes after "Z".
TEST(StringListSorted, KeepsCaseFoldedByteOrder) {
  // The literal is split after \xC4 because a hex escape takes every hex digit that follows, and
  // the letter "a" is one.
  TStringList list = Make({"b", "Z", "a", "\xE4",
                           "\xC4"
                           "a",
                           "A1", "10", "9"});
  list.SetSorted(true);
  EXPECT_EQ(LinesOf(list), (Lines{"10", "9", "a", "A1", "b", "Z", "\xE4",
                                  "\xC4"
                                  "a"}));
  EXPECT_EQ(list.Add("B"), 4);  // dupIgnore by default: the existing "b"
  EXPECT_EQ(list.Count(), 8);
  EXPECT_EQ(list.Add("c"), 5);
  EXPECT_EQ(list.IndexOf("\xC4"), 7);
  EXPECT_EQ(list.IndexOf("\xC4"
                         "A"),
            8);

  // Changing the rule on a sorted list must sort it again at once. Otherwise the bisecting lookups
  // below would search lines that are in the old order.
  list.SetCaseSensitive(true);  // plain byte order from now on
  EXPECT_EQ(LinesOf(list), (Lines{"10", "9", "A1", "Z", "a", "b", "c",
                                  "\xC4"
                                  "a",
                                  "\xE4"}));
  EXPECT_EQ(list.Add("B"), 3);
  EXPECT_EQ(list.IndexOf("b"), 6);
  EXPECT_EQ(list.IndexOf("C"), -1);
}

// With dupIgnore, Add returns the index of the line already there, and that line keeps its
// spelling and its tag. With dupError it throws, and with dupAccept the new line goes in front of
// its equals.
TEST(StringListSorted, DuplicateModes) {
  TStringList ignore;
  ignore.SetSorted(true);
  EXPECT_EQ(ignore.AddObject("word", 1), 0);
  EXPECT_EQ(ignore.AddObject("WORD", 2), 0);
  EXPECT_EQ(LinesOf(ignore), (Lines{"word"}));
  EXPECT_EQ(ignore.Objects(0), 1);

  TStringList error;
  error.SetSorted(true);
  error.SetDuplicates(dupError);
  error.Add("word");
  EXPECT_THROW(error.Add("Word"), std::runtime_error);
  EXPECT_EQ(LinesOf(error), (Lines{"word"}));
  // The clash only shows at the third item, so the new lines must not replace the old ones until
  // all of them have been accepted.
  EXPECT_THROW(error.SetCommaText("a,b,a"), EStringListError);
  EXPECT_EQ(LinesOf(error), (Lines{"word"}));  // a failed load leaves the old lines

  TStringList accept;
  accept.SetSorted(true);
  accept.SetDuplicates(dupAccept);
  accept.AddObject("x", 1);
  accept.AddObject("word", 1);
  EXPECT_EQ(accept.AddObject("WORD", 2), 0);  // before the equal line already there
  EXPECT_EQ(LinesOf(accept), (Lines{"WORD", "word", "x"}));

  // Duplicates only matter to sorted lists.
  TStringList unsorted;
  unsorted.SetDuplicates(dupError);
  unsorted.Add("a");
  EXPECT_EQ(unsorted.Add("a"), 1);
}

// Loading many lines at once must give the same result as repeated Add, down to which duplicate
// survives. With dupIgnore the first of each group stays: "A" with tag 1, "b" with tag 0. With
// dupAccept later equals go in front, so the "a" group ends up with tags 5, 2, 1.
TEST(StringListSorted, LoadingWholeTextsGivesWhatAddingLineByLineGives) {
  const Lines lines = {"b", "A", "a", "B", "c", "a", "\xC4", "\xE4"};
  for (TDuplicates mode : {dupIgnore, dupAccept}) {
    TStringList source;
    for (size_t i = 0; i < lines.size(); ++i) source.AddObject(lines[i], static_cast<int>(i));
    TStringList oneByOne;
    oneByOne.SetSorted(true);
    oneByOne.SetDuplicates(mode);
    for (size_t i = 0; i < lines.size(); ++i) oneByOne.AddObject(lines[i], static_cast<int>(i));

    TStringList added;
    added.SetSorted(true);
    added.SetDuplicates(mode);
    added.AddStrings(source);
    EXPECT_EQ(LinesOf(added), LinesOf(oneByOne)) << mode;
    for (int i = 0; i < oneByOne.Count(); ++i) EXPECT_EQ(added.Objects(i), oneByOne.Objects(i)) << mode;

    // Copying the finished list is a short way to get its sorted and duplicate settings; SetText
    // then replaces the lines. Text carries no tags, so only the lines are compared here.
    TStringList fromText = oneByOne;
    fromText.SetText(source.Text());
    EXPECT_EQ(LinesOf(fromText), LinesOf(oneByOne)) << mode;
    TStringList assigned = oneByOne;
    assigned.Assign(source);
    EXPECT_EQ(LinesOf(assigned), LinesOf(oneByOne)) << mode;
    for (int i = 0; i < oneByOne.Count(); ++i) EXPECT_EQ(assigned.Objects(i), oneByOne.Objects(i)) << mode;
  }
}

// Calls that would place a line by position throw while the list is sorted, but CustomSort is
// silently ignored. Its comparison would reverse the lines, so "a", "b" afterwards shows that it
// had no effect. Switching sorting off keeps the current order and allows these calls again.
TEST(StringListSorted, RefusesChangesToItsOrder) {
  TStringList list = Make({"b", "a"});
  list.SetSorted(true);
  EXPECT_THROW(list.Insert(0, "c"), EStringListError);
  EXPECT_THROW(list.SetString(0, "z"), EStringListError);
  EXPECT_THROW(list.Exchange(0, 1), EStringListError);
  EXPECT_THROW(list.Move(0, 1), EStringListError);
  list.CustomSort([](const TStringList& l, int a, int b) { return b - a; });  // no effect
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));

  list.SetSorted(false);
  list.Insert(0, "c");
  EXPECT_EQ(LinesOf(list), (Lines{"c", "a", "b"}));
}

// Find works on a list that is not marked sorted as long as its lines happen to be in order. Of
// several equal lines it reports the first, so "BANANA" gives 1 and not 2. When nothing matches,
// the index is still written and is the place to insert: "b" sorts before "Banana" and gives 1,
// "zebra" gives 4, the line count.
TEST(StringListFind, BisectsToTheFirstEqualLineOrTheInsertPlace) {
  TStringList list = Make({"apple", "Banana", "banana", "cherry"});
  int index = -1;
  EXPECT_TRUE(list.Find("BANANA", index));
  EXPECT_EQ(index, 1);
  struct Case {
    const char* text;
    int place;
  } missing[] = {{"", 0}, {"aa", 0}, {"b", 1}, {"c", 3}, {"zebra", 4}};
  for (const auto& c : missing) {
    EXPECT_FALSE(list.Find(c.text, index)) << c.text;
    EXPECT_EQ(index, c.place) << c.text;
  }
  EXPECT_FALSE(TStringList().Find("a", index));
  EXPECT_EQ(index, 0);
}

TEST(StringListEditing, AddInsertDeleteExchangeMoveCarryTags) {
  TStringList list;
  for (int i = 0; i < 5; ++i) list.AddObject(std::string(1, static_cast<char>('a' + i)), i);
  // The second argument is the index the line has after the move, counted with the line already
  // taken out: "a" ends up at 3, behind "d".
  list.Move(0, 3);
  EXPECT_EQ(LinesOf(list), (Lines{"b", "c", "d", "a", "e"}));
  list.Move(4, 1);
  EXPECT_EQ(LinesOf(list), (Lines{"b", "e", "c", "d", "a"}));
  list.Exchange(0, 4);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "e", "c", "d", "b"}));
  EXPECT_EQ(list.Objects(0), 0);
  EXPECT_EQ(list.Objects(1), 4);
  EXPECT_EQ(list.Objects(4), 1);

  // An index equal to the count is valid for inserting and appends the line.
  list.InsertObject(5, "f", 5);
  list.Insert(0, "start");
  list.Delete(2);
  EXPECT_EQ(LinesOf(list), (Lines{"start", "a", "c", "d", "b", "f"}));
  EXPECT_EQ(list.Objects(0), 0);
  EXPECT_EQ(list.Objects(5), 5);
  EXPECT_EQ(list.Objects(3), 3);
  list.SetString(0, "first");
  EXPECT_EQ(list[0], "first");
  EXPECT_EQ(list.IndexOf("B"), 4);
  EXPECT_EQ(list.IndexOf("x"), -1);
  EXPECT_EQ(Make({"x", "\xE4rger"}).IndexOf("\xC4RGER"), 1);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// What is made from a list keeps its stamp to know it still holds: every change, of lines,
// tags or settings, gives the list a stamp it never had; reading keeps it; a copy has its own.
TEST(StringListStamp, EveryChangeGivesANewStampAndACopyItsOwn) {
  // Each entry runs on its own list of "a" and "b", so both index 0 and index 1 exist. A new
  // method that changes the list needs an entry here. The lambdas capture nothing, which is what
  // lets them convert to plain function pointers.
  const std::pair<const char*, void (*)(TStringList&)> changes[] = {
      {"Add", [](TStringList& l) { l.Add("x"); }},
      {"AddObject", [](TStringList& l) { l.AddObject("x", 1); }},
      {"Insert", [](TStringList& l) { l.Insert(0, "x"); }},
      {"Delete", [](TStringList& l) { l.Delete(0); }},
      {"SetString", [](TStringList& l) { l.SetString(0, "b"); }},
      {"SetObject", [](TStringList& l) { l.SetObject(0, 9); }},
      {"Exchange", [](TStringList& l) { l.Exchange(0, 1); }},
      {"Move", [](TStringList& l) { l.Move(0, 1); }},
      {"SetValue", [](TStringList& l) { l.SetValue("n", "v"); }},
      {"SetText", [](TStringList& l) { l.SetText("a\r\nb"); }},
      {"SetCommaText", [](TStringList& l) { l.SetCommaText("a,b"); }},
      {"Assign", [](TStringList& l) { l.Assign(Make({"a", "b"})); }},
      {"CustomSort", [](TStringList& l) { l.CustomSort([](const TStringList&, int a, int b) { return b - a; }); }},
      {"SetSorted", [](TStringList& l) { l.SetSorted(true); }},
      {"SetCaseSensitive", [](TStringList& l) { l.SetCaseSensitive(true); }},
      {"SetDuplicates", [](TStringList& l) { l.SetDuplicates(dupAccept); }},
      {"Clear", [](TStringList& l) { l.Clear(); }},
      {"copied over", [](TStringList& l) { l = Make({"a", "b"}); }},
  };
  for (const auto& [name, change] : changes) {
    TStringList list = Make({"a", "b"});
    const uint64_t before = list.Stamp();
    EXPECT_NE(before, 0u);
    (void)list.Values("a");
    (void)list.IndexOf("b");
    EXPECT_EQ(list.Stamp(), before) << name;
    change(list);
    EXPECT_NE(list.Stamp(), before) << name;
    EXPECT_EQ(list.Stamp(), list.Stamp()) << name;
  }
  const TStringList original = Make({"a"});
  const TStringList copy = original;  // NOLINT(performance-unnecessary-copy-initialization)
  EXPECT_NE(copy.Stamp(), original.Stamp());
  // Equal content does not mean equal stamps: even two empty lists have different ones.
  EXPECT_NE(TStringList().Stamp(), TStringList().Stamp());
}

TEST(StringListEditing, BadIndexesThrow) {
  TStringList list = Make({"a", "b"});
  EXPECT_THROW(list[2], EStringListError);
  EXPECT_THROW(list.Strings(-1), EStringListError);
  EXPECT_THROW(list.Objects(2), EStringListError);
  EXPECT_THROW(list.Insert(3, "x"), EStringListError);
  EXPECT_THROW(list.Delete(2), EStringListError);
  EXPECT_THROW(list.Exchange(0, 2), EStringListError);
  EXPECT_THROW(list.Move(-1, 0), EStringListError);
  EXPECT_THROW(list.Move(0, 2), EStringListError);
  EXPECT_THROW(list.Names(5), EStringListError);
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b"}));
}

TEST(StringListObjects, PackedHitTagsSurviveAndSortByWeight) {
  // A hit keeps the book index in the low 16 bits and the weight in the high 16 bits.
  auto pack = [](int book, int weight) { return static_cast<int32_t>(static_cast<uint32_t>(weight) << 16 | book); };
  TStringList hits;
  hits.AddObject("k/1", pack(3, 10));
  hits.AddObject("k/2", pack(0xFFFF, 0xFFFF));
  hits.AddObject("k/3", pack(7, 10));
  hits.AddObject("k/4", pack(1, 0x8000));
  // All 32 bits are set in this tag, which reads as -1 when signed. It has to come back as an
  // ordinary value and not as a sign of failure.
  EXPECT_EQ(static_cast<int32_t>(hits.Objects(1)), pack(0xFFFF, 0xFFFF));
  // The cast to unsigned comes before the shift. With a signed shift, weights from 0x8000 up would
  // turn negative and sort behind weight 10.
  auto weight = [](const TStringList& l, int i) { return static_cast<uint32_t>(l.Objects(i)) >> 16; };
  // Returns a negative number when line a is heavier, which puts heavy hits first. Equal weights
  // must return 0, or k/1 and k/3 could not keep their order.
  hits.CustomSort([&](const TStringList& l, int a, int b) {
    return weight(l, a) == weight(l, b) ? 0 : (weight(l, a) > weight(l, b) ? -1 : 1);
  });
  EXPECT_EQ(LinesOf(hits), (Lines{"k/2", "k/4", "k/1", "k/3"}));  // equal weights keep their order
  EXPECT_EQ(static_cast<uint32_t>(hits.Objects(1)) & 0xFFFF, 1u);
}

TEST(StringListObjects, OwnedObjectsAreFreedWithTheirLines) {
  int live = 0;
  {
    TStringList list;
    for (int i = 0; i < 4; ++i) list.AddOwned("line", std::make_unique<Counted>(&live));
    list.Add("without object");
    EXPECT_EQ(live, 4);
    list.Delete(0);
    EXPECT_EQ(live, 3);
    // The new object is counted before the old one is freed, so the total is 3 again once the call
    // is done.
    list.SetOwnedObject(0, std::make_unique<Counted>(&live));
    EXPECT_EQ(live, 3);
    // Setting null frees the object but keeps the line, so the remaining objects are still at
    // indexes 1 and 2.
    list.SetOwnedObject(0, nullptr);
    EXPECT_EQ(live, 2);
    EXPECT_EQ(list.OwnedObject(0), nullptr);
    EXPECT_NE(list.OwnedAs<Counted>(1), nullptr);
    // Asking for the wrong type gives null, not a miscast pointer.
    EXPECT_EQ(list.OwnedAs<TStringList>(1), nullptr);

    // Extracting hands over the list's share, so Clear frees only the object at index 2 and the
    // extracted one lives until kept is reset.
    std::shared_ptr<TObjectBase> kept = list.ExtractOwnedObject(1);
    list.Clear();
    EXPECT_EQ(live, 1);
    kept.reset();
    EXPECT_EQ(live, 0);

    list.AddOwned("last", std::make_unique<Counted>(&live));
  }
  EXPECT_EQ(live, 0);  // freed with the list
}

// A copy and an assigned list hold the same object, not a clone, so a change made through one list
// is seen through the other. Clearing the source leaves it alive; it goes when both lists in the
// inner block are destroyed.
TEST(StringListObjects, CopiesShareOwnedObjectsUntilTheLastLineGoes) {
  int live = 0;
  TStringList list;
  list.AddOwned("a", std::make_shared<Counted>(&live));
  {
    TStringList copy = list;
    TStringList assigned;
    assigned.Assign(list);
    EXPECT_EQ(copy.OwnedObject(0), list.OwnedObject(0));
    EXPECT_EQ(assigned.OwnedObject(0), list.OwnedObject(0));
    list.Clear();
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

// The texts go to the caller with their room, after those it had; objects go as with Clear.
TEST(StringListObjects, TakingTheTextsEmptiesTheListAndFreesItsObjects) {
  int live = 0;
  TStringList list;
  // Forty characters exceed the in-place buffer of the usual string libraries, so the text lies on
  // the heap. Only then does an unchanged data pointer prove that the string was moved and not
  // copied.
  const std::string longLine(40, 'x');
  list.AddOwned(longLine, std::make_unique<Counted>(&live));
  list.AddObject("k/2", 7);
  const char* room = list[0].data();
  std::vector<std::string> texts{"before"};
  list.TakeTexts(texts);
  EXPECT_TRUE(list.Empty());
  EXPECT_EQ(live, 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"before", longLine, "k/2"}));
  EXPECT_EQ(texts[1].data(), room);
  list.Add("again");
  EXPECT_EQ(LinesOf(list), Lines{"again"});
}

TEST(StringListObjects, ListsOwnSubLists) {
  TStringList roots;
  roots.SetSorted(true);
  for (const char* word : {"haus", "baum", "HAUS"}) {
    int index = 0;
    // Find sets the insert place on a miss, but the index is taken again from AddOwned, which
    // returns where the line really went. "HAUS" matches "haus" at index 1, so its entry joins the
    // same sub-list.
    if (!roots.Find(word, index)) index = roots.AddOwned(word, std::make_shared<TStringList>());
    roots.OwnedAs<TStringList>(index)->Add(std::string(word) + "!");
  }
  ASSERT_EQ(LinesOf(roots), (Lines{"baum", "haus"}));
  EXPECT_EQ(LinesOf(*roots.OwnedAs<TStringList>(1)), (Lines{"haus!", "HAUS!"}));
}

// Assign replaces the lines but keeps the target's settings: the sorted target drops "B" as a
// duplicate, and "b" brings its tag 7 along.
TEST(StringListCopy, AssignAndAddStringsFollowTheTargetsSettings) {
  TStringList source = Make({"b", "a", "B"});
  source.SetObject(0, 7);

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.Add("old");
  sorted.Assign(source);
  EXPECT_EQ(LinesOf(sorted), (Lines{"a", "b"}));
  EXPECT_EQ(sorted.Objects(1), 7);
  EXPECT_TRUE(sorted.Sorted());

  TStringList copy = source;  // a copy takes everything, settings included
  // A list added to itself must take only the three lines it had at the start, or the loop would
  // chase its own growing end.
  copy.AddStrings(copy);
  EXPECT_EQ(LinesOf(copy), (Lines{"b", "a", "B", "b", "a", "B"}));
  EXPECT_EQ(copy.Objects(3), 7);
  EXPECT_FALSE(copy.Sorted());
}

// Sort works on a list that is not in sorted mode and uses the current case rule. Lines that
// differ only in case count as equal at first, so "b" stays in front of "B"; with case they follow
// their byte values, and all capitals from A to Z come first.
TEST(StringListSort, SortsByTheListsRuleAndKeepsEqualLinesInOrder) {
  TStringList list = Make({"b", "B", "a", "\xC4", "\xE4", "A"});
  list.Sort();
  EXPECT_EQ(LinesOf(list), (Lines{"a", "A", "b", "B", "\xC4", "\xE4"}));
  list.SetCaseSensitive(true);
  list.Sort();
  EXPECT_EQ(LinesOf(list), (Lines{"A", "B", "a", "b", "\xC4", "\xE4"}));
}

TEST(StringListFiles, SaveAndLoadKeepEveryHighByte) {
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
  TStringList list = Make({high, "name=\xE4rger", ""});
  // The list takes its path in Windows-1252, so the native folder is converted first. The check
  // below opens the same file by its UTF-8 name, where \xC4 is the two bytes \xC3\x84.
  std::string path1252 = plat::FromNativePath(quilltest::SubFolder("lists")) + "\xC4nderungen.txt";
  ASSERT_TRUE(list.SaveToFile(path1252));
  EXPECT_EQ(quilltest::ReadFile(quilltest::SubFolder("lists") + "\xC3\x84nderungen.txt"), list.Text());

  TStringList back;
  ASSERT_TRUE(back.LoadFromFile(path1252));
  EXPECT_EQ(LinesOf(back), LinesOf(list));
}

// A path that is missing or names a folder must fail before the old lines are dropped. Saving does
// not create the folder it needs.
TEST(StringListFiles, FailuresLeaveTheListAndReturnFalse) {
  TStringList list = Make({"keep"});
  std::string folder = quilltest::SubFolder("files");
  EXPECT_FALSE(list.LoadFromFile(folder + "missing.txt"));
  EXPECT_FALSE(list.LoadFromFile(folder));
  EXPECT_EQ(LinesOf(list), (Lines{"keep"}));
  EXPECT_FALSE(list.SaveToFile(folder + "no such folder/list.txt"));

  quilltest::WriteFile(folder + "mixed.txt", "a\nb\r\nc\rd");
  ASSERT_TRUE(list.LoadFromFile(folder + "mixed.txt"));
  EXPECT_EQ(LinesOf(list), (Lines{"a", "b", "c", "d"}));
}

}  // namespace
