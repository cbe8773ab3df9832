/*
 * Checks the name and code tables of the document, layout and stylesheet vocabularies. Rows read
 * straight from the tables are compared with fixed sizes and end codes, then fed to the lookups
 * from name to code and back, next to pairs written by hand. Elements and attributes have separate
 * lookups, so a code means something only together with its vocabulary and kind. A failed name
 * lookup must give -1, a failed code lookup an empty name. The expected sizes are literals, so
 * adding a row to a table means changing them here.
 */
#include <gtest/gtest.h>

#include <string>

#include "document/vocabulary.h"
#include "document/vocabulary_document.h"
#include "document/vocabulary_layout.h"
#include "document/vocabulary_stylesheet.h"

namespace {

const TQLXVocabulary kVocabularies[] = {vocDocument, vocLayout, vocStylesheet};

TEST(Vocabulary, TablesHaveTheirRowsInAscendingCodeOrder) {
  struct Case {
    TQLXVocabulary vocabulary;
    bool elements;
    size_t rows;
    uint16_t first;
    uint16_t last;
  } cases[] = {
      {vocDocument, true, 107, 16, 122}, {vocDocument, false, 115, 4096, 4210},
      {vocLayout, true, 78, 16, 93},     {vocLayout, false, 121, 4097, 4223},
      {vocStylesheet, true, 11, 16, 32}, {vocStylesheet, false, 12, 4097, 4108},
  };
  // Size, ends and strict order together fix the gaps: document elements run from 16 to 122, and
  // 122 - 16 + 1 = 107 rows leaves none, while the layout attributes span 127 codes with 121 rows,
  // so six are skipped.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "vocabulary " << int(c.vocabulary) << (c.elements ? " elements" : " attrs"));
    auto table = c.elements ? VocabularyElements(c.vocabulary) : VocabularyAttrs(c.vocabulary);
    // Stops the test on a wrong size, since front() and back() must not be called on an empty
    // table.
    ASSERT_EQ(table.size(), c.rows);
    EXPECT_EQ(table.front().Code, c.first);
    EXPECT_EQ(table.back().Code, c.last);
    for (size_t i = 0; i < table.size(); ++i) {
      EXPECT_FALSE(table[i].Name.empty()) << i;
      if (i > 0) { EXPECT_LT(table[i - 1].Code, table[i].Code) << table[i].Name; }
    }
  }
}

// Gaps where the tables have them and nowhere else: every code is tried.
TEST(Vocabulary, OnlyTableCodesHaveNames) {
  struct Case {
    TQLXVocabulary vocabulary;
    int elementNames;
    int attrNames;
  } cases[] = {{vocDocument, 107 + 2, 115}, {vocLayout, 78, 121}, {vocStylesheet, 11, 12}};
  // The two extra document names are searchstart and searchend, which codes 3 and 4 give although
  // no table row holds them.
  for (const auto& c : cases) {
    int elements = 0, attrs = 0;
    // The counter is an int because a uint16_t would wrap from 0xFFFF to 0 and the loop would not
    // end.
    for (int code = 0; code <= 0xFFFF; ++code) {
      elements += !ElementNameOf(c.vocabulary, static_cast<uint16_t>(code)).empty();
      attrs += !AttrNameOf(c.vocabulary, static_cast<uint16_t>(code)).empty();
    }
    EXPECT_EQ(elements, c.elementNames) << int(c.vocabulary);
    EXPECT_EQ(attrs, c.attrNames) << int(c.vocabulary);
  }
  // Totals alone would miss a gap in the wrong place, so the six skipped layout attributes and the
  // six skipped stylesheet elements are tried by code.
  for (int code = 4170; code <= 4175; ++code) EXPECT_EQ(AttrNameOf(vocLayout, code), "") << code;
  for (int code = 26; code <= 31; ++code) EXPECT_EQ(ElementNameOf(vocStylesheet, code), "") << code;
}

TEST(Vocabulary, EveryNameRoundTripsInAnyLetterCase) {
  for (TQLXVocabulary vocabulary : kVocabularies) {
    // Also shows that names are unique within a table: of two rows sharing a name, at least one
    // would get the other's code back.
    for (const ttTag& row : VocabularyElements(vocabulary)) {
      std::string name(row.Name);
      EXPECT_EQ(ElementCodeOf(vocabulary, name), row.Code) << name;
      // A failed lookup's -1 would become 65535 in the cast, a code without a name, so this
      // comparison would fail too.
      EXPECT_EQ(ElementNameOf(vocabulary, static_cast<uint16_t>(ElementCodeOf(vocabulary, name))), name);
      std::string lower;
      for (char ch : name) lower += (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
      EXPECT_EQ(ElementCodeOf(vocabulary, lower), row.Code) << lower;
    }
    for (const ttTag& row : VocabularyAttrs(vocabulary)) {
      std::string name(row.Name);
      EXPECT_EQ(AttrCodeOf(vocabulary, name), row.Code) << name;
      EXPECT_EQ(AttrNameOf(vocabulary, static_cast<uint16_t>(AttrCodeOf(vocabulary, name))), name);
      std::string lower;
      for (char ch : name) lower += (ch >= 'A' && ch <= 'Z') ? char(ch + 32) : ch;
      EXPECT_EQ(AttrCodeOf(vocabulary, lower), row.Code) << lower;
    }
  }
}

// Pairs copied by hand from the published tables, so a slip of the table generator shows.
TEST(Vocabulary, KnownPairs) {
  struct Case {
    TQLXVocabulary vocabulary;
    bool element;
    uint16_t code;
    const char* name;
  } cases[] = {
      {vocDocument, true, 16, "FILE"},
      {vocDocument, true, 34, "P"},
      {vocDocument, true, 60, "INPUT"},
      {vocDocument, true, 111, "INDEXFILTER"},
      {vocDocument, true, 118, "SUBDOC"},
      {vocDocument, true, 122, "POSMARK"},
      {vocDocument, false, 4096, "XML"},
      {vocDocument, false, 4135, "ALIGN"},
      {vocDocument, false, 4136, "__TAB"},
      {vocDocument, false, 4152, "LEADER"},
      {vocDocument, false, 4163, "SRC-CLIPBOARD"},
      {vocDocument, false, 4172, "LOOPDELAY"},
      {vocDocument, false, 4185, "VISIBLE"},
      {vocDocument, false, 4210, "PAGENR"},
      {vocLayout, true, 45, "MAINWINDOW"},
      {vocLayout, true, 93, "SDATE"},
      {vocLayout, false, 4152, "TYPE"},
      {vocLayout, false, 4169, "MARKBGCOLOR"},
      {vocLayout, false, 4176, "MARKUNDERLINE"},
      {vocLayout, false, 4223, "ENABLE"},
      {vocStylesheet, true, 24, "XSL:COPY-OF"},
      {vocStylesheet, true, 32, "XSL:IF"},
      {vocStylesheet, false, 4101, "DOCTYPE-PUBLIC"},
      {vocStylesheet, false, 4108, "ALTERNATE"},
  };
  for (const auto& c : cases) {
    if (c.element) {
      EXPECT_EQ(ElementNameOf(c.vocabulary, c.code), c.name) << c.code;
      EXPECT_EQ(ElementCodeOf(c.vocabulary, c.name), c.code) << c.name;
    } else {
      EXPECT_EQ(AttrNameOf(c.vocabulary, c.code), c.name) << c.code;
      EXPECT_EQ(AttrCodeOf(c.vocabulary, c.name), c.code) << c.name;
    }
  }
  // Ties these constants to the numbers in the table rows, so that the two cannot drift apart
  // unseen.
  EXPECT_EQ(QLX_P, 34);
  EXPECT_EQ(QLXA_VISIBLE, 4185);
  EXPECT_EQ(QLLA_TYPE, 4152);
  EXPECT_EQ(QLS_XSL_IF, 32);
}

TEST(Vocabulary, NamesAreFoundOnlyAsWritten) {
  struct Case {
    TQLXVocabulary vocabulary;
    bool element;
    const char* name;
    int32_t code;
  } cases[] = {
      {vocDocument, true, "p", 34},
      {vocDocument, true, "P ", -1},
      {vocDocument, true, " P", -1},
      {vocDocument, true, "", -1},
      {vocDocument, true, "searchstart", -1},
      {vocDocument, true, "SEARCHEND", -1},
      {vocDocument, true, "Title", 33},
      {vocDocument, false, "Title", 4102},
      {vocStylesheet, true, "xsl:copy-of", 24},
      {vocStylesheet, true, "COPY-OF", -1},
      {vocStylesheet, false, "XSL:MATCH", -1},
      {vocStylesheet, false, "match", 4103},
      {vocLayout, true, "P", -1},
      {vocLayout, false, "type", 4152},
  };
  // Case is ignored, but nothing is trimmed or completed: a trailing blank or a missing XSL:
  // prefix finds nothing. Title is element 33 and attribute 4102, which shows that the two kinds
  // are kept apart.
  for (const auto& c : cases) {
    int32_t code = c.element ? ElementCodeOf(c.vocabulary, c.name) : AttrCodeOf(c.vocabulary, c.name);
    EXPECT_EQ(code, c.code) << '"' << c.name << '"' << " vocabulary " << int(c.vocabulary);
  }
  // The explicit length keeps the NUL in the name; made from the bare literal, the view would end
  // after P and find 34.
  EXPECT_EQ(ElementCodeOf(vocDocument, std::string_view("P\0", 2)), -1);
}

TEST(Vocabulary, HitMarksAndMarkersInMemoryOnly) {
  EXPECT_EQ(ElementNameOf(vocDocument, 3), "searchstart");
  EXPECT_EQ(ElementNameOf(vocDocument, 4), "searchend");
  EXPECT_EQ(ElementNameOf(vocLayout, 3), "");
  EXPECT_EQ(ElementNameOf(vocStylesheet, 4), "");
  for (TQLXVocabulary vocabulary : kVocabularies) {
    for (uint16_t marker : {0, 1, 2}) {
      EXPECT_EQ(ElementNameOf(vocabulary, marker), "");
      EXPECT_EQ(AttrNameOf(vocabulary, marker), "");
    }
  }
}

TEST(Vocabulary, UnknownVocabularySelectsNothing) {
  // The probes are ones the document vocabulary does know, such as P as 34 and hit mark 3, so a
  // fallback to that vocabulary would show.
  for (int value : {3, 255}) {
    auto vocabulary = static_cast<TQLXVocabulary>(value);
    EXPECT_EQ(ElementCodeOf(vocabulary, "P"), -1);
    EXPECT_EQ(AttrCodeOf(vocabulary, "ALIGN"), -1);
    EXPECT_EQ(ElementNameOf(vocabulary, 34), "");
    EXPECT_EQ(ElementNameOf(vocabulary, 3), "");
    EXPECT_EQ(AttrNameOf(vocabulary, 4135), "");
    EXPECT_TRUE(VocabularyElements(vocabulary).empty());
  }
}

}  // namespace
