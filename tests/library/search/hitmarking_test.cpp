// Search-hit marks in documents: while the reader builds the tree, and the passes over the
// finished tree (NST word marking, near check, keyword marks).
#include <gtest/gtest.h>

#include "core/globals.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/qlxparser.h"
#include "library/bookfiles/collation.h"
#include "library/bookset/bookset.h"
#include "library/search/hitmarking.h"
#include "library/search/indexsearch.h"
#include "library/textanalysis/phonetic.h"
#include "library/textanalysis/textrules.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/files.h"
#include "platform/text.h"
#include "publisher/qlxsource.h"
#include "publisher/writers.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::AnsiLowerCase;
using plat::AnsiSameText;

namespace {

// Hit marks as brackets: "[" a visible start, "[-" a hidden one, "[~" a synonym, "]" the end;
// other elements as <NAME>...</NAME>, text as it stands.
void Dump(const tQLXDomNode& node, std::string& out) {
  for (const auto& child : node.Children) {
    if (child->Kind == nkText) {
      out += child->Text;
    } else if (child->Code == QLXHitStartCode) {
      out += GetAttr(child->Attrs, QLXAttrVisible) == "YES" ? "[" : "[-";
      if (GetAttr(child->Attrs, QLXAttrSynonym) == "YES") out += "~";
    } else if (child->Code == QLXHitEndCode) {
      out += "]";
    } else {
      const std::string name = ElementNameOf(vocDocument, child->Code);
      out += "<" + name;
      for (const TQLAttr& attr : child->Attrs) out += " " + AttrNameOf(vocDocument, attr.Code) + "=" + attr.Value;
      out += ">";
      Dump(*child, out);
      out += "</" + name + ">";
    }
  }
}

// A stand-in for the book set: index types by name and the NST switch.
struct TestServices : IQLXHitServices {
  bool nst = false;
  const std::array<unsigned char, 256>& SeparatorTable() override { return CharWrapTable(); }
  int32_t IndexType(const std::string& name) override { return AnsiSameText(name, "words") ? 3 : 1; }
  bool MarkAfterReading() override { return nst; }
};

class HitMarking : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCharWrapTable();
    InstallTextRuleMachines();
    InstallHitMarking();
    SetQLXHitServices(&services);
    tools.FProgramDir = quilltest::SubFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ProgramDir = tools.FProgramDir;
    tools.FReplaceRules = std::make_unique<TStringList>();
    tools.FOptions.SetValue(Opt::WILDCARDS, "*");
    tools.FOptions.SetValue(Opt::SEARCHNAHEWORDCOUNT, "1");
    GlobalTools = &tools;
  }
  void TearDown() override {
    GlobalTools = nullptr;
    SetQLXHitServices(nullptr);
    SetQLXHitMarkingFactory(nullptr);
    SetQLXSynonymsFactory(nullptr);
    ProgramDir.clear();
    InitCharWrapTable();
    ResetLogStateForTests();
  }

  void Synonyms(const std::string& rules) {
    quilltest::WriteFile(tools.FProgramDir + SynonymFileName, "[synonym]\r\n" + rules);
  }
  void Phonetics() {
    auto* set = new TBookSet(tools.FProgramDir);
    tools.FBookSet = TakeOwnership(set);
    auto* index = new TPhoneticIndex();
    index->SetRules("a=0\r\ne=0\r\ni=0\r\no=0\r\nu=0\r\nh=\r\nd=4\r\nt=4\r\ns=3\r\nz=3\r\nm=6\r\nn=6\r\nr=7\r\n");
    tools.FPhoneticIndex = TakeOwnership(index);
  }

  // The content of the document's FILE element after reading it with the terms.
  std::string Read(const std::string& body, const std::string& terms, const std::string& anchor = "") {
    TQLXParser parser(vocDocument);
    parser.FirstHitOnly = firstHitOnly;
    for (const char* name : wrapNames) parser.WrapNames.Add(name);
    parser.SetData(publisher::QLXFromSource("<FILE>" + body + "</FILE>", vocDocument));
    int32_t count = 0;
    hits = -1;
    tQLXDomNode* root = parser.Parse(anchor, terms, hits, count);
    if (!root || root->Children.empty()) return "(no tree)";
    std::string out;
    Dump(*root->Children[0], out);
    return out;
  }

  TTools tools;
  TestServices services;
  bool firstHitOnly = false;
  std::vector<const char*> wrapNames;
  int32_t hits = 0;
};

struct Case {
  const char* body;
  const char* terms;
  const char* marked;
  int hits;
};

TEST_F(HitMarking, WhileReading) {
  const Case cases[] = {
      {"The house by the lake", "house", "The [house] by the lake", 1},
      {"The house by the lake", "hous", "The house by the lake", 0},
      {"The house by the lake", "hous*", "The [hous]e by the lake", 1},
      {"The house by the lake", "*ouse", "The h[ouse] by the lake", 1},
      {"The house by the lake", "HOUSE", "The [house] by the lake", 1},
      {"house and house", "house", "[house] and [house]", 2},
      {"Lakes, lake.", "lake", "Lakes, lake.", 0},
      // Separators of the table are word boundaries; the hit text is the node's own.
      {"(House) [lake]", "house\r\nlake", "([House]) [[lake]]", 2},
      // A run of blanks in the text matches the blank of a phrase and stays in the hit.
      {"the house  by the lake", "house by", "the [house  by] the lake", 1},
      // Every character of a phrase must be matched: one cut off by the end is no hit.
      {"the house b", "house by", "the house b", 0},
      {"the lake house", "lake\r\nhouse", "the [lake] [house]", 2},
      // Entities: terms are encoded unless they hold "&" already.
      {"Die H&auml;user", "h\xE4user", "Die [H&auml;user]", 1},
      {"Die H&auml;user", "h&auml;user", "Die [H&auml;user]", 1},
      {"Haus&shy;t&uuml;r", "t&uuml;r", "Haus&shy;[t&uuml;r]", 1},
      // A term with an index prefix loses the prefix.
      {"The house", "title:house", "The [house]", 1},
      {"<B>The</B> house <I>by</I> the", "house\r\nthe", "<B>[The]</B> [house] <I>by</I> [the]", 3},
      {"no hit here", "", "no hit here", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.body, c.terms), c.marked) << c.body << " / " << c.terms;
    EXPECT_EQ(hits, c.hits) << c.body << " / " << c.terms;
  }
}

TEST_F(HitMarking, SplitNodesAndNumbers) {
  TQLXParser parser(vocDocument);
  parser.SetData(publisher::QLXFromSource("<FILE><P>house by the house</P></FILE>", vocDocument));
  int32_t hits = 0, count = 0;
  tQLXDomNode* root = parser.Parse("", "house", hits, count);
  ASSERT_NE(root, nullptr);
  const tQLXDomNode& p = *root->Children[0]->Children[0];
  ASSERT_EQ(p.Children.size(), 8u);
  // A hit at the very start leaves the text node empty in front of the start mark.
  EXPECT_EQ(p.Children[0]->Kind, nkText);
  EXPECT_EQ(p.Children[0]->Text, "");
  EXPECT_EQ(p.Children[0]->SeqNo, 0);
  const tQLXDomNode& start = *p.Children[1];
  EXPECT_EQ(start.Kind, nkElement);
  EXPECT_EQ(start.Code, 3);
  ASSERT_EQ(start.Attrs.size(), 1u);
  EXPECT_EQ(start.Attrs[0].Code, 4185);
  EXPECT_EQ(start.Attrs[0].Value, "YES");
  EXPECT_EQ(p.Children[3]->Code, 4);
  EXPECT_TRUE(p.Children[3]->Attrs.empty());
  EXPECT_EQ(p.Children[4]->Text, " by the ");
  // The pieces are numbered on from the reader's count.
  for (size_t i = 1; i < p.Children.size(); ++i)
    EXPECT_EQ(p.Children[i]->SeqNo, p.Children[i - 1]->SeqNo + (i == 1 ? 3 : 1));
  EXPECT_EQ(count, p.Children.back()->SeqNo);
  EXPECT_EQ(hits, 2);
}

TEST_F(HitMarking, WholeWordsAndFuzzyTerms) {
  tools.FOptions.SetValue(Opt::MARKWHOLEWORDS, "1");
  EXPECT_EQ(Read("The house by the lake", "hou*"), "The [house] by the lake");
  EXPECT_EQ(Read("The H&auml;user", "h&auml;u*"), "The [H&auml;user]");
  // Fuzzy terms become word parts; longer lines that hold a shorter one go.
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "marking.log", false);
  quilltest::LogCapture capture;
  EXPECT_EQ(Read("Housing and houses", "__QL7q7UNSCHARF__=hous\r\nhouses\r\nlake"), "[Housing] and [houses]");
  bool logged = false;
  for (const std::string& line : capture.Lines())
    logged = logged || line.find("Mark on Page:*hous*\r\n*lake*") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST_F(HitMarking, IndexElementsSwitchMarking) {
  EXPECT_EQ(Read("house <INDEXFILTER>house</INDEXFILTER> house", "house"),
            "[house] <INDEXFILTER>house</INDEXFILTER> [house]");
  tools.FOptions.SetValue(Opt::MARKREGISTERELEMENT, "1");
  const std::string body =
      "house <INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART>house<INDEXEND FROMID=\"a\"></INDEXEND> house";
  EXPECT_EQ(Read(body, "names:house"),
            "house <INDEXSTART INDEX=Names ID=a></INDEXSTART>[house]<INDEXEND FROMID=a></INDEXEND> house");
  // A word index marks everywhere; so does a term without a prefix.
  EXPECT_EQ(Read(body, "words:house"),
            "[house] <INDEXSTART INDEX=Names ID=a></INDEXSTART>[house]<INDEXEND FROMID=a></INDEXEND> [house]");
  EXPECT_EQ(Read(body, "other:house"),
            "house <INDEXSTART INDEX=Names ID=a></INDEXSTART>house<INDEXEND FROMID=a></INDEXEND> house");
}

TEST_F(HitMarking, FirstHitOnlyStopsAfterTheFirstMarkedNode) {
  firstHitOnly = true;
  EXPECT_EQ(Read("<P>no</P><P>house and house</P><P>house</P>", "house"),
            "<P>no</P><P>[house] and [house]</P><P>house</P>");
  EXPECT_EQ(hits, 2);
}

TEST_F(HitMarking, SynonymsWhileReading) {
  // Synonym files write accented letters as entities, as the documents do.
  Synonyms("haus=heim, geb&auml;ude\r\n");
  EXPECT_EQ(Read("Ein Heim und ein Haus und ein Geb&auml;ude", "haus"),
            "Ein [Heim] und ein [Haus] und ein [Geb&auml;ude]");
  EXPECT_EQ(hits, 3);
}

TEST_F(HitMarking, ReplaceRulesThatShortenTheText) {
  tools.FReplaceRules->Add("'=");
  // The hit is found in the rewritten text and cut from the node's own text.
  EXPECT_EQ(Read("Peter's house", "house\r\npeters"), "[Peter's] [house]");
  EXPECT_EQ(Read("Peter's house", "house"), "Peter's [house]");
}

// --- Passes over the finished tree --------------------------------------------------------

TEST_F(HitMarking, NearCheck) {
  const std::string pair =
      "alpha\xFF*\xFF"
      "beta";
  const std::string pairAndWord = pair + "\r\ngamma";
  wrapNames = {"p"};
  const Case cases[] = {
      {"alpha beta", pair.c_str(), "[alpha] [beta]", 2},
      {"alpha one two beta", pair.c_str(), "[-alpha] one two [-beta]", 2},
      {"alpha one beta", pair.c_str(), "[alpha] one [beta]", 2},
      // A plain hit after the pairs stays when a plain term begins the text since its mark.
      {"alpha beta gamma", pairAndWord.c_str(), "[alpha] [beta] [gamma]", 3},
      // A failed check moves on to the next mark, which is then checked with the text since.
      {"alpha one two beta gamma", pairAndWord.c_str(), "[-alpha] one two [-beta] [-gamma]", 3},
      {"<P>alpha</P><P>beta</P>", pair.c_str(), "<P>[alpha]</P><P>[beta]</P>", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.body, c.terms), c.marked) << c.body;
    EXPECT_EQ(hits, c.hits) << c.body;
  }
  // Elements that are no wrap names join the words around them.
  wrapNames.clear();
  EXPECT_EQ(Read("<P>alpha</P><P>beta</P>", pair), "<P>[-alpha]</P><P>[-beta]</P>");
  // Without a near pair every mark stays visible.
  EXPECT_EQ(Read("alpha one two beta", "alpha\r\nbeta"), "[alpha] one two [beta]");
}

TEST_F(HitMarking, KeywordMarks) {
  const std::string body =
      "<KEYWORD ID=\"K2\">a</KEYWORD><KEYWORD FROMID=\"x^k1\">b</KEYWORD>"
      "<KEYWORD FROMID=\"x\" ID=\"k1\">c</KEYWORD><KEYWORD ID=\"k3\">d</KEYWORD>";
  const std::string unmarked =
      "<KEYWORD ID=K2>a</KEYWORD><KEYWORD FROMID=x^k1>b</KEYWORD><KEYWORD FROMID=x ID=k1>c</KEYWORD>"
      "<KEYWORD ID=k3>d</KEYWORD>";
  EXPECT_EQ(Read(body, "", "k1^k2"), unmarked);  // no KEYHITMARK
  tools.FOptions.SetValue(Opt::KEYHITMARK, "mark.gif");
  EXPECT_EQ(Read(body, "", "k1^k2"),
            "<KEYWORD ID=K2>a<IMAGE SRC=mark.gif></IMAGE></KEYWORD><KEYWORD FROMID=x^k1>b<IMAGE SRC=mark.gif></IMAGE>"
            "</KEYWORD><KEYWORD FROMID=x ID=k1>c</KEYWORD><KEYWORD ID=k3>d</KEYWORD>");
}

TEST_F(HitMarking, NstWordMarking) {
  services.nst = true;
  const Case cases[] = {
      {"in the house", "house", "in the [house]", 1},
      {"in the house", "hou*", "in the [house]", 1},
      {"in the house", "use", "in the [house]", 1},
      {"house in", "house", "[house] in", 1},
      {"the  house", "house", "the  [house]", 1},
      {"(house) door", "house", "[(house)] door", 1},
      {"in the house", "lake", "in the house", 0},
      // Terms come in lower case; a capitalised word is still their word.
      {"in the House", "HOUSE", "in the [House]", 1},
      {"Das Haus am See", "haus", "Das [Haus] am See", 1},
      {"&Auml;rger und &auml;rger", "\xE4rger", "[&Auml;rger] und [&auml;rger]", 2},
      // A word index holds the whole text: its terms need no region.
      {"in the house", "words:house", "in the [house]", 1},
      {"in the House", "WORDS:House", "in the [House]", 1},
      {"a <INDEXFILTER LEADER=\"on\"></INDEXFILTER>house<INDEXFILTER></INDEXFILTER> house", "house",
       "a <INDEXFILTER LEADER=on></INDEXFILTER>house<INDEXFILTER></INDEXFILTER> [house]", 1},
      {"house <INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART>house<INDEXEND FROMID=\"A\"></INDEXEND> house",
       "names:house", "house <INDEXSTART INDEX=Names ID=a></INDEXSTART>[house]<INDEXEND FROMID=A></INDEXEND> house", 1},
      // An end closes the earliest open region of its id, whatever its index.
      {"<INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART><INDEXSTART INDEX=\"Places\" ID=\"a\"></INDEXSTART>"
       "house<INDEXEND FROMID=\"a\"></INDEXEND> house",
       "places:house",
       "<INDEXSTART INDEX=Names ID=a></INDEXSTART><INDEXSTART INDEX=Places ID=a></INDEXSTART>[house]"
       "<INDEXEND FROMID=a></INDEXEND> [house]",
       2},
      {"<INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART><INDEXSTART INDEX=\"Places\" ID=\"a\"></INDEXSTART>"
       "house<INDEXEND FROMID=\"a\"></INDEXEND> house",
       "names:house",
       "<INDEXSTART INDEX=Names ID=a></INDEXSTART><INDEXSTART INDEX=Places ID=a></INDEXSTART>[house]"
       "<INDEXEND FROMID=a></INDEXEND> house",
       1},
      // A region that is open already does not open twice; closed, it opens again.
      {"<INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART><INDEXSTART INDEX=\"NAMES\" ID=\"A\"></INDEXSTART>"
       "house<INDEXEND FROMID=\"a\"></INDEXEND> house<INDEXSTART INDEX=\"names\" ID=\"a\"></INDEXSTART> house",
       "names:house",
       "<INDEXSTART INDEX=Names ID=a></INDEXSTART><INDEXSTART INDEX=NAMES ID=A></INDEXSTART>[house]"
       "<INDEXEND FROMID=a></INDEXEND> house<INDEXSTART INDEX=names ID=a></INDEXSTART> [house]",
       2},
      // Regions of other indexes stay open around it.
      {"<INDEXSTART INDEX=\"Places\" ID=\"p\"></INDEXSTART><INDEXSTART INDEX=\"Names\" ID=\"a\"></INDEXSTART>"
       "house<INDEXEND FROMID=\"a\"></INDEXEND> house<INDEXEND FROMID=\"p\"></INDEXEND> house",
       "places:house",
       "<INDEXSTART INDEX=Places ID=p></INDEXSTART><INDEXSTART INDEX=Names ID=a></INDEXSTART>[house]"
       "<INDEXEND FROMID=a></INDEXEND> [house]<INDEXEND FROMID=p></INDEXEND> house",
       2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.body, c.terms), c.marked) << c.body << " / " << c.terms;
    EXPECT_EQ(hits, c.hits) << c.body << " / " << c.terms;
  }
}

TEST_F(HitMarking, NstNodeBecomesTheStartMark) {
  services.nst = true;
  TQLXParser parser(vocDocument);
  parser.SetData(publisher::QLXFromSource("<FILE><P>house in</P></FILE>", vocDocument));
  int32_t hits = 0, count = 0;
  tQLXDomNode* root = parser.Parse("", "house", hits, count);
  ASSERT_NE(root, nullptr);
  const tQLXDomNode& p = *root->Children[0]->Children[0];
  ASSERT_EQ(p.Children.size(), 4u);
  EXPECT_EQ(p.Children[0]->Kind, nkElement);
  EXPECT_EQ(p.Children[0]->Code, 3);
  EXPECT_EQ(p.Children[0]->SeqNo, 3);  // the text node's own number
  EXPECT_EQ(p.Children[0]->Text, "");
  EXPECT_EQ(p.Children[1]->Text, "house");
  EXPECT_EQ(p.Children[3]->Text, " in");
}

TEST_F(HitMarking, NstSynonymsAndPhoneticCodes) {
  services.nst = true;
  Synonyms("haus=heim\r\n");
  EXPECT_EQ(Read("ein haus", "heim"), "ein [~haus]");
  EXPECT_EQ(Read("ein haus", "haus"), "ein [haus]");
  // A capitalised word is the term itself, not a synonym of it.
  EXPECT_EQ(Read("Ein Haus", "haus"), "Ein [Haus]");
  EXPECT_EQ(Read("Ein Haus", "heim"), "Ein [~Haus]");

  Phonetics();
  const std::string coded = AnsiLowerCase(tools.PhoneticText("Hauz"));
  ASSERT_EQ(coded, AnsiLowerCase(tools.PhoneticText("haus")));
  EXPECT_EQ(Read("Ein Haus", coded), "Ein [Haus]");
  // Plain terms still find their capitalised words when the text is read as codes.
  EXPECT_EQ(Read("Ein Haus", "haus"), "Ein [Haus]");
  // Words that the rules join: the node keeps as many words as the rewritten text has.
  tools.FReplaceRules->Add("in the=inthe");
  EXPECT_EQ(Read("in the lake", "nothing"), "in the");
}

// A publication whose book says NST, written as the publisher writes one: the ranking
// beside it, its keys in rank order, and the word its search finds marked on the page,
// capitalised as German nouns are, with the sound rules of a phonetic index in force.
TEST_F(HitMarking, APublicationSearchedByRankMarksTheWordItFinds) {
  using namespace publisher;
  TBookModel book;
  book.key = "mainbook/mainbook";
  book.folder = "mainbook";
  book.config = "[Book]\r\nTitle=Haupt\r\n[Search]\r\nNST=1\r\n";
  TDocumentModel page;
  page.name = "tabelle.xml";
  const std::string source = "<FILE><P>Die Tabelle ordnet die Zeilen neu</P></FILE>";
  page.content = QLXFromSource(source, vocDocument);
  book.documents = {page};
  const int32_t site = BuildContainer(book).siteIdsByName.at("tabelle.xml");
  TSearchIndexModel qlidx;
  qlidx.name = "qlidx";
  for (const char* word : {"abend", "\xE4rger", "die", "neu", "ordnet", "tabelle", "zeilen"})
    qlidx.keys.push_back({word, "", false, {{site, 0}}});
  book.searchIndexes = {qlidx};
  TPublicationModel model;
  model.books = {book};
  model.productConfig = "[Quillarium]\r\nProjectName=P\r\n";
  const std::string root = quilltest::SubFolder("rankbook");
  std::string error;
  ASSERT_TRUE(WritePublication(model, root, &error)) << error;

  // The ranking: rank 1 the no-break blank, the capital A (112) before the small a (113).
  const std::string ranks = quilltest::ReadFile(root + "CharRank.cfg");
  EXPECT_EQ(ranks.substr(0, 10), "1=\xA0\r\n2=!\r\n");
  EXPECT_NE(ranks.find("\r\n112=A\r\n113=a\r\n"), std::string::npos);
  // The keys in rank order: the small a-umlaut (108) ranks before the capital A that "abend"
  // compares as; letters would put it after.
  const std::string keys = quilltest::ReadFile(root + "mainbook/QLB_mainbook_qlidx.idx");
  ASSERT_NE(keys.find("abend"), std::string::npos) << keys;
  EXPECT_LT(keys.find("\xE4rger"), keys.find("abend")) << keys;

  GlobalCharRanking = new TMultiCompareStructure;
  GlobalCharRanking->LoadRanks(BuiltInRankLines());
  struct TFree {
    ~TFree() { FreeCharRanking(); }
  } free;
  InstallHitMarking();  // the library's own services: the book set's NST
  Phonetics();
  auto* set = new TBookSet(tools.FProgramDir);
  tools.FBookSet = TakeOwnership(set);
  set->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
  ASSERT_TRUE(set->NST());
  ASSERT_TRUE(tools.HasPhoneticIndex());
  std::unique_ptr<TStringList> found = set->Search("qlidx:Tabelle", false, true, false);
  ASSERT_TRUE(found && found->Count() == 1);
  EXPECT_EQ(HitKey((*found)[0]), std::to_string(site));
  EXPECT_EQ(set->HitWords(), "tabelle");
  // The page read with the hit words, and with the field of the shown page's search.
  EXPECT_EQ(Read("<P>Die Tabelle ordnet die Zeilen neu</P>", set->HitWords()),
            "<P>Die [Tabelle] ordnet die Zeilen neu</P>");
  EXPECT_EQ(hits, 1);
  EXPECT_EQ(Read("<P>Die Tabelle ordnet die Zeilen neu</P>", "qlidx:Zeilen"),
            "<P>Die Tabelle ordnet die [Zeilen] neu</P>");
  // A word before a full stop or a comma, whose sound code loses the separator.
  LoadCharWrapTable("", "[CharWrap]\r\n.\r\n,\r\n");
  EXPECT_EQ(Read("<P>Die Zeilen. Die Tabelle, neu</P>", "zeilen\r\ntabelle"),
            "<P>Die [Zeilen.] Die [Tabelle,] neu</P>");
}

TEST_F(HitMarking, LayoutsAndEmptyTermsStayUnmarked) {
  EXPECT_EQ(Read("house", "  \r\n"), "house");
  TQLXParser parser(vocLayout);
  EXPECT_EQ(parser.HitMarking != nullptr, true);
  parser.SetData(publisher::QLXFromSource("<PANEL>house</PANEL>", vocLayout));
  int32_t hits = 0, count = 0;
  ASSERT_NE(parser.Parse("", "house", hits, count), nullptr);
  EXPECT_EQ(parser.Root()->Children[0]->Children.size(), 1u);
  EXPECT_EQ(hits, 0);
}

}  // namespace
