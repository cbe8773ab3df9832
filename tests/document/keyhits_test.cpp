// Filling HIT elements with the words of a document's search hit, and pointing links with
// the hit placeholder at the document with its query.
#include "document/keyhits.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/vocabulary_document.h"
#include "publisher/qlxsource.h"

namespace {

// Reads a document body; "[" and "]" inside its texts stand for the marks the reader puts
// around a hit (a searchstart element, the hit text, a searchend element).
std::unique_ptr<tQLXDomNode> Marked(const std::string& body) {
  auto tree = publisher::ParseQLXSource("<FILE>" + body + "</FILE>", vocDocument);
  std::vector<tQLXDomNode*> texts;
  for (tQLXDomNode* node : tree->Flatten())
    if (node->Kind == nkText && node->Text.find_first_of("[]") != std::string::npos) texts.push_back(node);
  for (tQLXDomNode* text : texts) {
    tQLXDomNode* parent = text->Parent;
    size_t at = 0;
    while (parent->Children[at].get() != text) ++at;
    std::vector<std::unique_ptr<tQLXDomNode>> parts;
    std::string pending;
    auto flush = [&] {
      if (pending.empty()) return;
      auto node = std::make_unique<tQLXDomNode>(parent);
      node->Kind = nkText;
      node->Text = pending;
      parts.push_back(std::move(node));
      pending.clear();
    };
    for (char c : text->Text) {
      if (c != '[' && c != ']') {
        pending += c;
        continue;
      }
      flush();
      auto mark = std::make_unique<tQLXDomNode>(parent);
      mark->Code = c == '[' ? QLX_SEARCHSTART : QLX_SEARCHEND;
      parts.push_back(std::move(mark));
    }
    flush();
    parent->Children.erase(parent->Children.begin() + static_cast<std::ptrdiff_t>(at));
    parent->Children.insert(parent->Children.begin() + static_cast<std::ptrdiff_t>(at),
                            std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
  }
  return tree;
}

std::string Source(const tQLXDomNode& tree) { return publisher::QLXToSource(*tree.Children.at(0), vocDocument); }

struct Case {
  const char* body;  // the marked reading of the document
  const char* link;
  const char* hit;  // the HIT element's attributes
  const char* filled;
};

TEST(KeyHits, FillsHitElementsByType) {
  const char* words = "<P>eins zwei drei vier f\xFCnf sechs [Haus] sieben acht neun zehn elf zw\xF6lf</P>";
  const Case cases[] = {
      {words, "b/doc.xml", "TYPE=\"leftwords\" VALUE=\"5\"", "zwei drei vier f\xFCnf sechs"},
      {words, "b/doc.xml", "TYPE=\"rightwords\" VALUE=\"5\"", "sieben acht neun zehn elf"},
      {words, "b/doc.xml", "", "Haus"},
      {words, "b/doc.xml", "TYPE=\"other\" VALUE=\"5\"", "Haus"},
      {words, "b/doc.xml", "TYPE=\"leftwords\" VALUE=\" 2% \"", "f\xFCnf sechs"},
      {words, "b/doc.xml", "TYPE=\"leftwords\"", ""},
      {words, "b/doc.xml", "TYPE=\"rightwords\" VALUE=\"50\"", "sieben acht neun zehn elf zw\xF6lf"},
      // Words are counted over text nodes and elements; runs of blanks count once.
      {"<P>eins zwei</P><P>drei   <B>vier</B> [Haus]<I>f\xFCnf</I>   sechs  sieben</P>", "b/doc.xml",
       "TYPE=\"leftwords\" VALUE=\"3\"", "zwei drei vier"},
      {"<P>eins zwei</P><P>drei   <B>vier</B> [Haus]<I>f\xFCnf</I>   sechs  sieben</P>", "b/doc.xml",
       "TYPE=\"rightwords\" VALUE=\"3\"", "f\xFCnf sechs sieben"},
      // Lines of many nodes come out in reading order, the nearest taken first.
      {"<P>a b</P><P>c <B>d</B>  e</P><P>f<I>g</I> [Haus]</P>", "b/doc.xml", "TYPE=\"leftwords\" VALUE=\"6\"",
       "b c d e f g"},
      {"<P>a b</P><P>c <B>d</B>  e</P><P>f<I>g</I> [Haus]</P>", "b/doc.xml", "TYPE=\"leftwords\" VALUE=\"60\"",
       "a b c d e f g"},
      // A hit over several text nodes is their text joined; only the first hit counts.
      {"<P>vor [das <B>rote</B> Haus] nach [zwei]</P>", "b/doc.xml", "", "das rote Haus"},
      {"<P>vor [das <B>rote</B> Haus] nach [zwei]</P>", "b/doc.xml", "TYPE=\"rightwords\" VALUE=\"2\"", "nach zwei"},
      // Without a marked hit the anchor's keywords find it (any of them, by a "^" part too).
      {"<P>Vorwort</P><KEYWORD ID=\"andere\"><KWTEXT>falsch</KWTEXT></KEYWORD>"
       "<KEYWORD ID=\"KW2\"><KWTEXT>der Eintrag</KWTEXT></KEYWORD><P>danach mehr</P>",
       "b/doc.xml#kw1^kw2", "", "der Eintrag"},
      {"<P>Vorwort</P><KEYWORD ID=\"kw1^x\"><KWTEXT>Stichwort</KWTEXT></KEYWORD><P>danach mehr</P>", "b/doc.xml#KW1?q",
       "TYPE=\"rightwords\" VALUE=\"1\"", "danach"},
      // A marked hit wins over the anchor.
      {"<KEYWORD ID=\"kw1\"><KWTEXT>Stichwort</KWTEXT></KEYWORD><P>das [Haus]</P>", "b/doc.xml#kw1", "", "Haus"},
      // Neither: the first text that is not blank.
      {"<P> </P><P>Erster Text</P><P>zweiter</P>", "b/doc.xml#fehlt", "", "Erster Text"},
      {"<P> </P><P>Erster Text</P><P>zweiter</P>", "b/doc.xml", "TYPE=\"rightwords\" VALUE=\"4\"", "zweiter"},
  };
  for (const Case& c : cases) {
    auto marked = Marked(c.body);
    auto target = publisher::ParseQLXSource(std::string("<FILE><HIT ") + c.hit + "/></FILE>", vocDocument);
    DoKeyHits(*target, *marked, c.link, "haus");
    const std::string open = *c.hit ? std::string("<FILE><HIT ") + c.hit + ">" : std::string("<FILE><HIT>");
    EXPECT_EQ(Source(*target), open + c.filled + "</HIT></FILE>") << c.body << " | " << c.hit;
  }
}

TEST(KeyHits, TheDocumentItselfAsTheMarkedTree) {
  auto tree = Marked("<P>Das [Haus] am See <HIT TYPE=\"leftwords\" VALUE=\"1\"/><HIT/></P>");
  ASSERT_TRUE(HasHits(*tree));
  DoKeyHits(*tree, *tree, "b/doc.xml", "");
  std::string text;
  for (const tQLXDomNode* node : tree->Flatten())
    if (node->Kind == nkElement && node->Code == QLX_HIT) text += "|" + GetNodeText(node);
  EXPECT_EQ(text, "|Das|Haus");
}

TEST(KeyHits, WithoutARangeHitsStayEmpty) {
  for (const char* body : {"<P/>", "<P>  </P><BR/>", ""}) {
    auto marked = Marked(body);
    auto target = publisher::ParseQLXSource("<FILE><HIT/><P><HIT TYPE=\"note\"/></P></FILE>", vocDocument);
    DoKeyHits(*target, *marked, "b/doc.xml#kw", "q", [](const std::string&) { return std::string("Notiz"); });
    EXPECT_EQ(Source(*target), "<FILE><HIT/><P><HIT TYPE=\"note\"/></P></FILE>") << body;
  }
  auto plain = publisher::ParseQLXSource("<FILE><P>Text</P></FILE>", vocDocument);
  EXPECT_FALSE(HasHits(*plain));
}

TEST(KeyHits, NotesAreLookedUpUnderTheReference) {
  struct NoteCase {
    const char* value;
    const char* filled;
  } cases[] = {
      {"5", "Eine ..."},
      {"0", "Eine lange Notiz"},
      {"16", "Eine lange Notiz"},
      {"15", "Eine lange Noti..."},
  };
  for (const NoteCase& c : cases) {
    auto marked = Marked("<P>ein [Haus]</P>");
    auto target = publisher::ParseQLXSource(std::string("<FILE><HIT TYPE=\"note\" VALUE=\"") + c.value + "\"/></FILE>",
                                            vocDocument);
    std::vector<std::string> asked;
    DoKeyHits(*target, *marked, "mainbook/doc.xml", "??haus", [&asked](const std::string& reference) {
      asked.push_back(reference);
      return std::string("Eine lange Notiz");
    });
    EXPECT_EQ(GetNodeText(target.get()), c.filled) << c.value;
    EXPECT_EQ(asked, std::vector<std::string>{"mainbook/doc.xml?haus"});
  }
  // No lookup, or no note: the HIT element gets an empty text.
  auto marked = Marked("<P>ein [Haus]</P>");
  auto target = publisher::ParseQLXSource("<FILE><HIT TYPE=\"note\"/></FILE>", vocDocument);
  DoKeyHits(*target, *marked, "mainbook/doc.xml", "haus");
  ASSERT_EQ(target->Children.at(0)->Children.at(0)->Children.size(), 1u);
  EXPECT_EQ(target->Children[0]->Children[0]->Children[0]->Text, "");
}

TEST(KeyHits, LinksLeadToTheDocumentWithTheQuery) {
  struct LinkCase {
    const char* query;
    const char* body;
    const char* expected;
  } cases[] = {
      {"?haus", "<P>[Haus]</P>",
       "<FILE><LINK REF=\"show.html?h=mainbook/doc.xml?haus\"/><AREA REF=\"a=mainbook/doc.xml?haus&amp;b=mainbook/doc.xml?haus\"/>"
       "<P REF=\"QL7Q7HIT\"/></FILE>"},
      // Without a query and without any hit range the link alone goes in.
      {"?", "",
       "<FILE><LINK REF=\"show.html?h=mainbook/doc.xml\"/><AREA REF=\"a=mainbook/doc.xml&amp;b=mainbook/doc.xml\"/>"
       "<P REF=\"QL7Q7HIT\"/></FILE>"},
  };
  for (const LinkCase& c : cases) {
    auto marked = Marked(c.body);
    auto target = publisher::ParseQLXSource(
        "<FILE><LINK REF=\"show.html?h=QL7Q7HIT\"/><AREA REF=\"a=QL7Q7HIT&amp;b=QL7Q7HIT\"/><P REF=\"QL7Q7HIT\"/></FILE>",
        vocDocument);
    DoKeyHits(*target, *marked, "mainbook/doc.xml", c.query);
    EXPECT_EQ(Source(*target), c.expected) << c.query;
  }
}

}  // namespace
