/*
 * Checks the search over stored form values and over indexed files from outside the books. A query
 * is first cut into words and cleaned of field words, then matched against each entry's list of
 * values, with the operator words combined from left to right. The first tests call these steps
 * and the index word helpers directly, without any book. The fixture tests then write two books to
 * disk, store values or index files through the book set, and compare the hits with site ids
 * worked out from the same model. A search that finds nothing returns a null list, not an empty
 * one.
 */
#include "library/search/formsearch.h"

#include <gtest/gtest.h>

#include "core/busystrip.h"
#include "core/busystrip_headless.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/contents.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;

namespace {

using namespace publisher;

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// Runs both steps, preparing and matching, with the same operator words. The last argument names
// the wildcard characters.
bool Matches(const std::string& query, const std::vector<std::string>& values, TStoredKind kind = TStoredKind::Forms) {
  const TStoredSearchWords ops;
  return MatchStoredValues(PrepareStoredQuery(query, kind, ops), values, ops, "*?");
}

// Round brackets become words of their own. A list in square brackets is opened for Forms but
// stays one word for DynDocs. In "( titel:x ODER Hof ) UND Baum" the field word takes the "("
// before it and the "ODER" after it along, which leaves a ")" without a partner, so the matcher
// has to accept that. Only the first field word is dropped: autor:y stays in the list.
TEST(StoredQuery, WordsArePreparedForEachCollection) {
  const TStoredSearchWords ops;
  struct Case {
    const char* query;
    TStoredKind kind;
    const char* words;
  } cases[] = {
      {"Haus  Baum", TStoredKind::Forms, "Haus Baum"},
      {"(Haus ODER Hof)", TStoredKind::Forms, "( Haus ODER Hof )"},
      {"[Haus,Hof] Baum", TStoredKind::Forms, "Haus Hof Baum"},
      {"[Haus,Hof] (Baum)", TStoredKind::DynDocs, "[Haus,Hof] ( Baum )"},
      // The first field word goes with the operator words and brackets beside it.
      {"titel:x UND Haus", TStoredKind::Forms, "Haus"},
      {"Haus UND NICHT titel:x", TStoredKind::Forms, "Haus"},
      {"( titel:x ODER Hof ) UND Baum", TStoredKind::Forms, "Hof ) UND Baum"},
      {"titel:x Haus autor:y", TStoredKind::Forms, "Haus autor:y"},
      // The full text's field names the words these collections hold.
      {" qlidx:Quittenbaum ODER", TStoredKind::DynDocs, "Quittenbaum ODER"},
      {"(QLIDX:Haus UND qlidx:Hof) ODER", TStoredKind::Forms, "( Haus UND Hof ) ODER"},
      {"qlidx:Haus UND titel:x", TStoredKind::DynDocs, "Haus"},
      {"qlidx: Haus", TStoredKind::DynDocs, "Haus"},
  };
  for (const Case& c : cases) EXPECT_EQ(Joined(PrepareStoredQuery(c.query, c.kind, ops)), c.words) << c.query;
}

// The text up to the first "=" is cut off, then the word must equal the whole value or stand
// between blanks in it. "a=b=Haus" leaves "b=Haus", so b=haus matches and haus does not.
// Punctuation counts as part of a word, hence "Haus," is not haus.
TEST(StoredQuery, WordsMatchWholeValuesOrBlankSeparatedWords) {
  struct Case {
    const char* value;
    const char* word;
    bool match;
  } cases[] = {
      {"ort=Haus", "haus", true},         // the field name goes, case does not count
      {"ort=Haus am See", "haus", true},  // begins with the word
      {"ort=am Haus", "haus", true},      // ends with it
      {"ort=ein Haus hier", "haus", true}, {"ort=Hausbau", "haus", false}, {"ort=Rathaus", "haus", false},
      {"ort=Haus,", "haus", false},        {"a=b=Haus", "haus", false},  // only the text up to the first "=" goes
      {"a=b=Haus", "b=haus", true},        {"ort=Haus", "hau*", false},  // a word with a wildcard never matches
      {"ort=Haus", "h?us", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Matches(c.word, {c.value}), c.match) << c.value << " / " << c.word;
}

// An entry matches as a whole: in both, Haus comes from one value and Baum from another, and UND
// still holds. For "Haus ODER Hof UND Baum" the list haus gives (true ODER false) UND false, which
// is false; if UND bound more tightly it would be true.
TEST(StoredQuery, OperatorWordsCombineLeftToRight) {
  const std::vector<std::string> haus = {"ort=Haus"};
  const std::vector<std::string> baum = {"ort=Baum"};
  const std::vector<std::string> both = {"ort=Haus", "garten=Baum"};
  const std::vector<std::string> hof = {"ort=Hof", "garten=Baum"};
  const std::vector<std::string> none = {"ort=Wiese"};
  // One expected result for each of the five value lists above, in the same order.
  struct Case {
    const char* query;
    bool haus, baum, both, hof, none;
  } cases[] = {
      // Plain words before the first operator word: any of them.
      {"Haus Baum", true, true, true, true, false},
      {"Haus UND Baum", false, false, true, false, false},
      {"Haus NAHE Baum", false, false, true, false, false},
      {"Haus ODER Baum", true, true, true, true, false},
      // Left to right, no precedence: (Haus ODER Hof) UND Baum.
      {"Haus ODER Hof UND Baum", false, false, true, true, false},
      // Brackets group.
      {"Baum UND ( Haus ODER Hof )", false, false, true, true, false},
      {"Baum UND (Haus ODER Hof)", false, false, true, true, false},
      // NICHT negates the next word; between two words it joins like UND.
      {"Haus NICHT Baum", true, false, false, false, false},
      {"Haus UND NICHT Baum", true, false, false, false, false},
      {"NICHT Baum", true, false, false, false, true},
      {"Haus ODER NICHT Baum", true, false, true, false, true},
      {"NICHT ( Haus ODER Baum )", false, false, false, false, true},
      {"NICHT NICHT Haus", true, false, true, false, false},
      // A field word is not matched; what follows it is.
      {"titel:Baum Haus", true, false, true, false, false},
      // An operator word at the end has nothing to combine.
      {"Haus UND", true, false, true, false, false},
      {"UND", false, false, false, false, false},
      {"", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Matches(c.query, haus), c.haus) << c.query << " / haus";
    EXPECT_EQ(Matches(c.query, baum), c.baum) << c.query << " / baum";
    EXPECT_EQ(Matches(c.query, both), c.both) << c.query << " / both";
    EXPECT_EQ(Matches(c.query, hof), c.hof) << c.query << " / hof";
    EXPECT_EQ(Matches(c.query, none), c.none) << c.query << " / none";
  }
}

// A ")" without a partner must not end the query. "Hof ) UND Baum" still asks for Baum, so Hof
// alone is not enough.
TEST(StoredQuery, UnbalancedBracketsNeitherFailNorLeaveTheQuery) {
  EXPECT_TRUE(Matches("( Haus ODER Hof", {"ort=Hof"}));
  EXPECT_TRUE(Matches("Hof ) UND Baum", {"ort=Hof", "garten=Baum"}));
  EXPECT_FALSE(Matches("Hof ) UND Baum", {"ort=Hof"}));
  // Brackets nested beyond reason count as words that match nothing.
  std::string deep(200, '(');
  // The surplus brackets match nothing, but plain words before an operator need only one match,
  // and Haus supplies it. With UND Baum added, the missing Baum decides.
  EXPECT_TRUE(Matches(deep + " Haus", {"ort=Haus"}));
  EXPECT_FALSE(Matches(deep + " Haus UND Baum", {"ort=Haus"}));
}

// Only the text up to a tab is compared, after any leading tab is skipped. The byte FE sorts after
// the end of a word but before letters: "a" comes before "a FE b", and that before "ab". The
// literals are split after \xFE because the b that follows would otherwise be read as another hex
// digit.
TEST(IndexWords, OrderCutsAtTabsAndFoldsCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"apfel", "Birne", -1},
      {"\xE4pfel", "\xC4PFEL", 0},  // Windows-1252 letters fold too
      {"haus\tzzz", "haus\taaa", 0},
      {"\thaus\tx", "haus", 0},
      {"a\xFE"
       "b",
       "a\xFE"
       "c",
       -1},
      {"a\xFE"
       "b",
       "a", 1},
      {"ab",
       "a\xFE"
       "b",
       1},
  };
  for (const Case& c : cases) {
    // Only the sign of the result counts. The swapped call must give the opposite sign, since a
    // sort with this comparison depends on it.
    const int r = CompareIndexWords(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    const int back = CompareIndexWords(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " / " << c.a;
  }
}

// Quotes, commas, brackets and a full stop at the edge of a word are removed, and so is &quot;.
// Repeated words are kept once, and the result is sorted.
TEST(IndexWords, TextBecomesDistinctLowerCaseWords) {
  EXPECT_EQ(Joined(IndexWordsOfText("Das \"Haus\" am\tSee,\r\ndas HAUS &quot;Baum&quot;. (Zitat)")),
            "am baum das haus see zitat");
  // Marks inside a word stay, so "z.B." gives "z.b" and "1,5" remains whole. The umlaut word sorts
  // before z although its byte value is higher.
  EXPECT_EQ(Joined(IndexWordsOfText("\xC4rger \xE4rger z.B. 1,5")), "1,5 \xE4rger z.b");
  EXPECT_TRUE(IndexWordsOfText(" \" , ").empty());
}

// A publication of two books whose documents the stored entries name.
class StoredSearchTest : public ::testing::Test {
 protected:
  // The books are added in the order they have in model_, so a book's index is the same in the set
  // and in the model. Hit relies on that.
  void SetUp() override {
    TBookModel main;
    main.key = "mainbook/mainbook";
    main.folder = "mainbook";
    main.config = "[Book]\r\nTitle=Haupt\r\n";
    for (const char* name : {"kap1.xml", "kap2.xml", "kap3.xml"}) {
      TDocumentModel doc;
      doc.name = name;
      doc.content = QLXFromSource("<FILE><P>x</P></FILE>", vocDocument);
      main.documents.push_back(doc);
    }
    // kap1.xml has two contents entries, one with an anchor. The searches must still give a single
    // hit for it, without the anchor.
    main.contents = {ContentsEntry("Eins", "kap1.xml", {ContentsEntry("Eins b", "kap1.xml#b")}),
                     ContentsEntry("Zwei", "kap2.xml"), ContentsEntry("Drei", "kap3.xml")};
    TBookModel added;
    added.key = "added/added";
    added.folder = "added";
    added.base = "added";
    added.config = "[Book]\r\nTitle=Zusatz\r\nMode=addbook\r\n";
    TDocumentModel z;
    z.name = "z.xml";
    z.content = QLXFromSource("<FILE><P>z</P></FILE>", vocDocument);
    added.documents = {z};
    added.contents = {ContentsEntry("Z", "z.xml")};
    model_.books = {main, added};
    root_ = quilltest::SubFolder("stored");
    std::string error;
    ASSERT_TRUE(WritePublication(model_, root_, &error)) << error;
    set_ = std::make_unique<TBookSet>(plat::FromNativePath(quilltest::SubFolder("program")));
    set_->AddBook(root_ + "mainbook\\mainbook", "mainbook/mainbook");
    set_->AddBook(root_ + "added\\added", "added/added");
  }

  // Builds the expected hit as the book key, "/" and the site id, taken from a container built
  // from the model. An unknown name throws.
  std::string Hit(int book, const std::string& name, const std::string& anchor = "") const {
    const TBookModel& model = model_.books[static_cast<size_t>(book)];
    return model.key + "/" + std::to_string(BuildContainer(model).siteIdsByName.at(name)) + anchor;
  }

  // A null list gives an empty vector. The strings are copied, so a list from a temporary search
  // result may be passed in.
  static std::vector<std::string> Entries(const TStringList* list) {
    std::vector<std::string> entries;
    if (list)
      for (int i = 0; i < list->Count(); ++i) entries.push_back(list->Strings(i));
    return entries;
  }

  // Writes the file under its native path but returns the path in the form the book set is given,
  // which is why later rewrites go through NativePath.
  std::string Outside(const std::string& name, const std::string& text) {
    const std::string path = quilltest::SubFolder("outside") + name;
    quilltest::WriteFile(path, text);
    return plat::FromNativePath(path);
  }

  TPublicationModel model_;
  std::string root_;
  std::unique_ptr<TBookSet> set_;
};

TEST_F(StoredSearchTest, FormValuesFindTheirDocuments) {
  EXPECT_EQ(set_->SearchForms("Meier"), nullptr);  // nothing stored
  // The commas separate fields, so this document holds two values. For kap3.xml below, quotes
  // around the whole field keep its comma inside one value, which then contains the words "meier,"
  // and "bonn".
  set_->SetFormValue("mainbook/mainbook/kap1.xml", "name=Hans Meier,ort=Bonn");
  set_->SetFormValue("mainbook/mainbook/kap2.xml", "name=Eva Meier");
  set_->SetFormValue("mainbook/mainbook/kap3.xml", "\"bemerkung=Meier, Bonn\"");
  set_->SetFormValue("added/added/z.xml", "ort=Bonn");

  auto hits = set_->SearchForms("meier");
  EXPECT_EQ(Entries(hits.get()), (std::vector<std::string>{Hit(0, "kap1.xml"), Hit(0, "kap2.xml")}));
  // kap3's value holds "meier," as a word, which is not meier.
  hits = set_->SearchForms("Bonn");
  ASSERT_NE(hits, nullptr);
  EXPECT_EQ(Entries(hits.get()), (std::vector<std::string>{Hit(0, "kap1.xml"), Hit(0, "kap3.xml"), Hit(1, "z.xml")}));
  // Each hit carries its book's index.
  EXPECT_EQ(hits->Objects(0), 0);
  EXPECT_EQ(hits->Objects(2), 1);
  // kap3.xml has Bonn but only "meier,", so it fails this query and passes the next one, where
  // Meier is excluded.
  EXPECT_EQ(Entries(set_->SearchForms("Meier UND Bonn").get()), (std::vector<std::string>{Hit(0, "kap1.xml")}));
  EXPECT_EQ(Entries(set_->SearchForms("Bonn NICHT Meier").get()),
            (std::vector<std::string>{Hit(0, "kap3.xml"), Hit(1, "z.xml")}));
  EXPECT_EQ(set_->SearchForms("Mei*"), nullptr);
  // The field word is dropped and no other word remains to match. The stored field called name
  // makes no difference.
  EXPECT_EQ(set_->SearchForms("name:Meier"), nullptr);
  // A document no book knows gives no hit.
  set_->SetFormValue("mainbook/mainbook/fehlt.xml", "ort=K\xF6ln");
  EXPECT_EQ(set_->SearchForms("K\xF6ln"), nullptr);
}

TEST_F(StoredSearchTest, OutsideFilesAreIndexedSearchedAndRemoved) {
  // Indexing reports to the global busy host. It is a local object here and is unset once indexing
  // is done; by then every strip must have been closed, even after the file that does not exist.
  THeadlessBusy busy;
  SetBusyHost(&busy);
  const std::string notes = Outside("Notizen.txt", "Einkauf: Brot, Milch und \"Butter\".\r\nTermin am Montag");
  const std::string page = Outside("seite.html", "<html><body><p>Brot &amp; Spiele</p></body></html>");
  set_->CreateDynDocIdx(notes);
  set_->CreateDynDocIdx(page);
  set_->CreateDynDocIdx(Outside("fehlt.txt", "") + "x");  // no such file
  EXPECT_EQ(BusyStrip(), nullptr);
  SetBusyHost(nullptr);
  ASSERT_EQ(set_->DynDocIndex().Count(), 2);
  // The path keeps its own spelling: lower-cased it names no file on a disk that tells case apart.
  EXPECT_EQ(set_->DynDocIndex()[0], notes + "=am,brot,butter,einkauf,milch,montag,termin,und");

  // The page is found by the text between its tags. Hits for outside files are their bare paths,
  // in the order they were indexed.
  EXPECT_EQ(Entries(set_->SearchDynDocs("brot").get()), (std::vector<std::string>{notes, page}));
  EXPECT_EQ(Entries(set_->SearchDynDocs("Brot UND Butter").get()), (std::vector<std::string>{notes}));
  EXPECT_EQ(Entries(set_->SearchDynDocs("Brot NICHT Butter").get()), (std::vector<std::string>{page}));
  EXPECT_EQ(set_->SearchDynDocs("Kuchen"), nullptr);

  // Indexing again replaces the entry; a file without text leaves it as it was.
  quilltest::WriteFile(plat::NativePath(notes), "Kuchen");
  set_->CreateDynDocIdx(notes);
  // The entry is stored under the path's own spelling, yet the lower-cased path finds it, as the
  // lookup by name ignores case. The count of 2 below shows that the old entry was replaced and
  // not joined by a second one.
  EXPECT_EQ(set_->DynDocIndex().Values(AnsiLowerCase(notes)), "kuchen");
  EXPECT_EQ(set_->DynDocIndex().Count(), 2);
  quilltest::WriteFile(plat::NativePath(notes), "  ");
  set_->CreateDynDocIdx(notes);
  EXPECT_EQ(set_->DynDocIndex().Values(AnsiLowerCase(notes)), "kuchen");

  // The second call finds nothing to remove and must leave the other file's entry alone.
  set_->RemoveDynDocIdx(notes);
  set_->RemoveDynDocIdx(notes);
  EXPECT_EQ(set_->DynDocIndex().Count(), 1);
  set_->RemoveDynDocIdx(page);
  EXPECT_EQ(set_->SearchDynDocs("brot"), nullptr);
}

// Two attempts with the same file give one log line, and no entry gets into the index.
TEST_F(StoredSearchTest, UnknownFileTypesAreReportedAndNotIndexed) {
  quilltest::LogCapture log;
  const std::string file = Outside("notiz.xyz9", "Brot");
  set_->CreateDynDocIdx(file);
  set_->CreateDynDocIdx(file);
  EXPECT_TRUE(set_->DynDocIndex().Empty());
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("(055) Datei .xyz9 konnte nicht indiziert werden"), std::string::npos);
}

// An indexed name that is a book's document is turned into that book's hit. For "brot" both
// entries match, but only the book page is returned: once there is such a hit, the outside path is
// left out.
TEST_F(StoredSearchTest, DynamicDocumentsThatAreBookPagesGiveTheirHits) {
  set_->DynDocIndex().Add("mainbook/mainbook/kap2.xml=brot,milch");
  set_->DynDocIndex().Add("/home/leser/brot.txt=brot");
  EXPECT_EQ(Entries(set_->SearchDynDocs("brot").get()), (std::vector<std::string>{Hit(0, "kap2.xml")}));
  EXPECT_EQ(Entries(set_->SearchDynDocs("milch").get()), (std::vector<std::string>{Hit(0, "kap2.xml")}));
}

}  // namespace
