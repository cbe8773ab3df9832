// The passes over a finished document tree on long inputs: the near check, held to a
// plain reading of its rules on generated documents, and NST word marking of many text
// nodes under one parent.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/globals.h"
#include "core/htmlchar.h"
#include "core/options.h"
#include "core/settings.h"
#include "document/hitmarking.h"
#include "document/qlxparser.h"
#include "document/vocabulary_document.h"
#include "platform/stringlist.h"
#include "platform/text.h"
#include "publisher/qlxsource.h"
#include "support/log_capture.h"

namespace {

// Control characters, blanks and ';' separate words.
struct Services : IQLXHitServices {
  // Returned by MarkAfterReading. A test that wants marking after reading sets it before it calls
  // Parse.
  bool nst = false;
  std::array<unsigned char, 256> table{};
  Services() {
    // Other bytes map to themselves, so a text passed through the table keeps its length and its
    // words.
    for (int c = 0; c < 256; ++c) table[static_cast<size_t>(c)] = static_cast<unsigned char>(c <= 32 ? 32 : c);
    table[';'] = 32;
  }
  const std::array<unsigned char, 256>& SeparatorTable() override { return table; }
  int32_t IndexType(const std::string&) override { return 3; }
  bool MarkAfterReading() override { return nst; }
};

const char* const kNumericWrap = "&#8203;";

// The near check as its rules read, one step after the other, over a tree whose marks are
// all still visible: what the pass must agree with.
void PlainNearCheck(tQLXDomNode& root, const std::string& terms, int32_t nearCount,
                    const std::array<unsigned char, 256>& table) {
  // Walks the tree once in document order. Start marks fill first and second, t gathers the text
  // since first, and an end mark with both set and visible runs check. The terms are encoded
  // because the text nodes hold entities too.
  std::vector<std::string> lines = TextLines(terms);
  for (std::string& line : lines) line = EncodeEntities(line);
  const std::string pair = "\xFF*\xFF";
  // second is set only while first is, and first is the earlier of the two in the document.
  tQLXDomNode* first = nullptr;
  tQLXDomNode* second = nullptr;
  std::string t;
  auto visible = [](const tQLXDomNode* mark) { return mark->Attrs[0].Value == "YES"; };
  // Decides on the pair first and second, which must both be set. It either hides first or keeps
  // it, then moves on so that second, if still wanted, becomes the new first.
  auto check = [&] {
    while (t.find("  ") != std::string::npos) t.erase(t.find("  "), 1);
    // Runs of blanks are single by now, so word indexes count words and not the width of the gaps.
    std::string wordText = t;
    std::replace(wordText.begin(), wordText.end(), ' ', '\n');
    const std::vector<std::string> words = TextLines(wordText);
    bool ok = false;
    for (size_t li = 0; li < lines.size() && !words.empty(); ++li) {
      std::string l = lines[li];
      const bool near = l.find(pair) != std::string::npos;
      // A line with the pair separator asks for two parts contained in words, so "alphabet" serves
      // for "alpha". A line with a bare \xFF asks for whole words, ignoring case. The pair is
      // looked for first because it contains \xFF as well.
      if (near || l.find('\xFF') != std::string::npos) {
        if (near)
          l.replace(l.find(pair), pair.size(), "\n");
        else
          std::replace(l.begin(), l.end(), '\xFF', '\n');
        const std::vector<std::string> parts = TextLines(l);
        std::string a = parts.empty() ? "" : parts[0], b = parts.size() > 1 ? parts[1] : "";
        int ia = -1, ib = -1;
        for (size_t w = 0; w < words.size(); ++w) {
          const bool hasA = near ? words[w].find(a) != std::string::npos : plat::AnsiSameText(words[w], a);
          const bool hasB = near ? words[w].find(b) != std::string::npos : plat::AnsiSameText(words[w], b);
          if (ia < 0 && hasA) ia = static_cast<int>(w);
          if (ib < 0 && hasB) ib = static_cast<int>(w);
        }
        // ia and ib are the first words that fit each part. With nearCount 1, "alpha" at 0 allows
        // "beta" at 2 (0 + 1 + 1 >= 2) but not at 3. An ib before ia passes too, unless it is word
        // 0.
        if (ia >= 0 && ib > 0 && ia + (near ? nearCount : 0) + 1 >= ib) {
          ok = true;
          // Both marks are settled and stay visible; the next start mark opens a new pair and
          // clears t.
          first = second = nullptr;
          break;
        }
      } else if (t.starts_with(plat::AnsiLowerCase(l))) {
        // No break here: a later line may still match as a pair and settle both marks, while ok
        // stays true in any case.
        ok = true;
      }
    }
    if (!ok) {
      // Only the first word of t goes, not all text up to the new first mark: "alpha one two
      // alpha" leaves "one two alpha". Later checks therefore see an ever longer text.
      first->Attrs[0].Value = "NO";
      first = second;
      second = nullptr;
      const size_t blank = t.find(' ');
      t = blank == std::string::npos ? "" : t.substr(blank + 1);
    } else {
      first = second;
      second = nullptr;
      // Keeps just the last word, the one that belongs to the mark now in first.
      if (const size_t blank = t.rfind(' '); blank != std::string::npos) t.erase(0, blank + 1);
    }
  };
  for (tQLXDomNode* node : root.Flatten()) {
    if (node->Kind == nkElement && node->Code == QLXHitStartCode) {
      if (!first) t.clear();
      (first ? second : first) = node;
    } else if (node->Kind == nkElement && node->Code == QLXHitEndCode) {
      if (first && second && visible(first) && visible(second)) check();
    } else if (node->Kind == nkElement && node != &root) {
      // Only a paragraph start separates words. Other elements add nothing, so "x<B>z</B>" reads
      // as the one word "xz".
      if (first && node->Code == QLX_P) t += ' ';
    } else if (node->Kind == nkText && first) {
      std::string clean = plat::AnsiLowerCase(node->Text);
      // Entities are skipped whole, because the table would turn their ';' into a blank and the
      // replacements below would no longer find "&nbsp;". An '&' with no ';' after it is an
      // ordinary character.
      for (size_t i = 0; i < clean.size(); ++i) {
        if (clean[i] == '&' && clean.find(';', i) != std::string::npos)
          i = clean.find(';', i);
        else
          clean[i] = static_cast<char>(table[static_cast<unsigned char>(clean[i])]);
      }
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"&nbsp;", " "}, {kNumericWrap, "\r"}})
        for (size_t at = clean.find(from); at != std::string::npos; at = clean.find(from, at + to.size()))
          clean.replace(at, from.size(), to);
      t += clean;
    }
  }
  // A mark left without a partner stays visible only if the text since it begins with a term that
  // is no pair. With the pair alone as term, a last "alpha" is hidden.
  if (first && visible(first)) {
    bool keep = false;
    for (const std::string& l : lines)
      if (l.find(pair) == std::string::npos && t.starts_with(plat::AnsiLowerCase(l))) keep = true;
    if (!keep) first->Attrs[0].Value = "NO";
  }
}

// Installs the hit marking with its options and services for each test, and offers Parse to build
// a tree and two ways to print its marks for comparison.
class HitPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallQLXHitMarking();
    SetQLXHitServices(&services);
    tools.FOptions.SetValue(Opt::WILDCARDS, "*");
    tools.FOptions.SetValue(Opt::SEARCHNAHEWORDCOUNT, "1");
    GlobalTools = &tools;
  }
  // The globals point at members of this fixture, so they are cleared before those members are
  // destroyed.
  void TearDown() override {
    GlobalTools = nullptr;
    SetQLXHitServices(nullptr);
    SetQLXHitMarkingFactory(nullptr);
    ResetLogStateForTests();
  }

  // Returns null if the parser does, so callers assert the result first. The tree is detached
  // because the parser ends with this call; the hit count stays in the member hits.
  std::unique_ptr<tQLXDomNode> Parse(const std::string& body, const std::string& terms) {
    TQLXParser parser(vocDocument);
    parser.WrapNames.Add("p");
    parser.WrapNames.Add(kNumericWrap);
    parser.SetData(publisher::QLXFromSource("<FILE>" + body + "</FILE>", vocDocument));
    int32_t count = 0;
    hits = 0;
    if (!parser.Parse("", terms, hits, count)) return nullptr;
    return parser.DetachRoot();
  }

  // "Y" or "N" for each start mark, in document order.
  static std::string Visibility(const tQLXDomNode& root) {
    std::string out;
    for (const tQLXDomNode* node : root.Flatten())
      if (node->Kind == nkElement && node->Code == QLXHitStartCode) out += node->Attrs[0].Value == "YES" ? 'Y' : 'N';
    return out;
  }

  // Hit marks as brackets ("[" visible, "[-" hidden), other elements as tags, texts as they
  // stand.
  static std::string Dump(const tQLXDomNode& node) {
    // The node passed in is not printed itself, so the dump of a root begins with "<FILE>".
    std::string out;
    for (const auto& child : node.Children) {
      if (child->Kind == nkText)
        out += child->Text;
      else if (child->Code == QLXHitStartCode)
        out += GetAttr(child->Attrs, QLXAttrVisible) == "YES" ? "[" : "[-";
      else if (child->Code == QLXHitEndCode)
        out += "]";
      else
        out += "<" + ElementNameOf(vocDocument, child->Code) + ">" + Dump(*child) + "</>";
    }
    return out;
  }

  TTools tools;
  Services services;
  int32_t hits = 0;
};

TEST_F(HitPasses, NearCheckAgreesWithItsRulesOnGeneratedDocuments) {
  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the \xFF escape.
  const std::string pair =
      "alpha\xFF*\xFF"
      "beta";
  const std::string termSets[] = {pair, pair + "\r\ngamma", pair + "\r\nx\xFFy",
                                  "gam\xFF*\xFF"
                                  "x\r\n" +
                                      pair};
  // "alphabet" and "betamax" contain terms without being equal to them, which tells the substring
  // rule from the whole-word rule.
  const char* const words[] = {"alpha", "beta", "gamma", "x", "y", "alphabet", "betamax", "z"};
  const char* const gaps[] = {" ", "  ", "; ", " ;  ", "&nbsp;", kNumericWrap, " &#8203; ", "</P><P>", "<B>z</B>"};
  // The fixed seed and plain remainders give the same documents with every standard library; the
  // results of the standard distributions may differ between libraries.
  std::mt19937 random(20261214);
  int checked = 0;
  for (int round = 0; round < 400; ++round) {
    std::string body = "<P>";
    const int length = 1 + static_cast<int>(random() % 40);
    for (int i = 0; i < length; ++i) {
      body += words[random() % std::size(words)];
      body += gaps[random() % std::size(gaps)];
    }
    body += "</P>";
    const std::string& terms = termSets[random() % std::size(termSets)];
    const int32_t nearCount = 1 + static_cast<int32_t>(random() % 3);
    tools.FOptions.SetValue(Opt::SEARCHNAHEWORDCOUNT, std::to_string(nearCount));

    // Read with the pairs already split, nothing is checked: the marks the check starts from.
    std::string split = terms;
    // "alpha\xFF*\xFFbeta" becomes the two lines "alpha*" and "*beta", which mark the same words
    // but form no pair.
    for (size_t at = split.find("\xFF*\xFF"); at != std::string::npos; at = split.find("\xFF*\xFF", at))
      split.replace(at, 3, "*\r\n*");
    auto expected = Parse(body, split);
    auto actual = Parse(body, terms);
    ASSERT_TRUE(expected && actual) << body;
    PlainNearCheck(*expected, terms, nearCount, services.table);
    ASSERT_EQ(Visibility(*actual), Visibility(*expected)) << body << " / terms " << terms << " / near " << nearCount;
    checked += Visibility(*actual).find('N') != std::string::npos;
  }
  EXPECT_GT(checked, 50);  // the generator hides marks often enough to test something
}

TEST_F(HitPasses, NearCheckOnLongTexts) {
  const std::string pair =
      "alpha\xFF*\xFF"
      "beta";
  // Each ';' becomes a blank beside the one after it, so the check has 2000 double blanks to
  // reduce. "beta" is then word 2001, far beyond the distance of 1 set in SetUp.
  std::string blankRuns = "alpha ";
  for (int i = 0; i < 2000; ++i) blankRuns += "w; ";
  struct Case {
    std::string body;
    std::string visibility;
  };
  std::string manyMarks, manyMarksExpected;
  for (int i = 0; i < 300; ++i) {
    manyMarks += "alpha one two three ";
    manyMarksExpected += 'N';
  }
  const Case cases[] = {
      // A pair far apart: one check, over the whole text, and neither stays.
      {"<P>" + blankRuns + "beta</P>", "NN"},
      {"<P>" + blankRuns + "</P><P>alpha;  ;beta</P>", "NYY"},
      // Marks of the first part only: every check fails and the text since keeps growing.
      {"<P>" + manyMarks + "</P>", manyMarksExpected},
      // The pair at the end is checked with the first "alpha" still in the text, far back.
      {"<P>" + manyMarks + "alpha beta</P>", manyMarksExpected + "NN"},
  };
  // In the last case 300 failed checks have dropped 300 of 1201 words. The text then starts with
  // an old "alpha" at 0 while "beta" is word 901, so the adjacent pair fails and "beta", left
  // alone, is hidden as well.
  for (const Case& c : cases) {
    auto root = Parse(c.body, pair);
    ASSERT_TRUE(root);
    EXPECT_EQ(Visibility(*root), c.visibility) << c.body.substr(0, 80);
  }
}

TEST_F(HitPasses, NstMarkingKeepsThePiecesOfEveryNodeInPlace) {
  services.nst = true;
  struct Case {
    const char* body;
    const char* marked;
    int hits;
  };
  const Case cases[] = {
      {"<P>a house<BR/>house b<BR/>no<BR/>the house is</P>",
       "<FILE><P>a [house]<BR></>[house] b<BR></>no<BR></>the [house] is</></>", 3},
      {"<P>house <B>house</B> house</P><P>house</P>", "<FILE><P>[house] <B>[house]</> [house]</><P>[house]</></>", 4},
      {"<P>house house<B>x</B>in the house</P>", "<FILE><P>[house] [house]<B>x</>in the [house]</></>", 3},
  };
  for (const Case& c : cases) {
    auto root = Parse(c.body, "house");
    ASSERT_TRUE(root);
    EXPECT_EQ(Dump(*root), c.marked) << c.body;
    EXPECT_EQ(hits, c.hits) << c.body;
    // Marking puts new nodes among the children, and each must name the node that holds it as its
    // Parent.
    for (const tQLXDomNode* node : root->Flatten())
      for (const auto& child : node->Children) EXPECT_EQ(child->Parent, node);
  }

  // A paragraph of many lines: each line's pieces follow it, before the next BR.
  std::string body = "<P>";
  // The expected dump grows in step with the body, so a piece placed after the wrong BR would
  // show.
  std::string marked = "<FILE><P>";
  for (int i = 0; i < 3000; ++i) {
    body += "the house " + std::to_string(i) + "<BR/>";
    marked += "the [house] " + std::to_string(i) + "<BR></>";
  }
  auto root = Parse(body + "</P>", "house");
  ASSERT_TRUE(root);
  EXPECT_EQ(Dump(*root), marked + "</></>");
  EXPECT_EQ(hits, 3000);
}

}  // namespace
