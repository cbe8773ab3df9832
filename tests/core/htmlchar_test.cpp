/*
 * Conversion between Windows-1252 bytes and named HTML entities is checked in both directions.
 * EntityTable is first tested for itself and against Python's list, then its rows drive the round
 * trips, and fixed cases pin down the edges. Random texts finally compare the decoder and the
 * in-place encoder with reference versions. Decoding runs in two modes, one that wants a name's
 * exact case and one that also accepts other spellings of it.
 */
#include "core/htmlchar.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/entities_reference.h"
#include "support/test_support.h"

namespace {

// The count of 1 makes code 0 a string of one null byte instead of an empty one.
std::string Byte(int code) { return std::string(1, static_cast<char>(code)); }

std::string AllBytes() {
  std::string all;
  for (int c = 0; c < 256; ++c) all += Byte(c);
  return all;
}

// Both directions rely on unique rows: a character listed twice would have two possible entities,
// a name listed twice two possible characters. The insert reports false for a value already there.
TEST(EntityTable, NamesAndCharactersAreUniqueAndCoverLatin1) {
  std::set<std::string> names;
  std::set<int> characters;
  for (const TEntityRow& row : EntityTable) {
    EXPECT_TRUE(names.insert(row.name).second) << row.name;
    EXPECT_TRUE(characters.insert(row.character).second) << row.name;
    EXPECT_LE(std::string(row.name).size(), 10u);
  }
  std::set<int> uncovered;
  for (int c = 160; c < 256; ++c)
    if (!characters.count(c)) uncovered.insert(c);
  // The soft hyphen is left out on purpose; thorn has no row of its own.
  EXPECT_EQ(uncovered, (std::set<int>{173, 254}));
  // These two lie below the range checked above: the euro sign and the en dash, which Windows-1252
  // keeps at 128 and 150.
  EXPECT_TRUE(characters.count(128) && characters.count(150));
}

// Each name must stand for the character HTML gives it, in Windows-1252.
TEST(EntityTable, AgreesWithPythonsHtmlEntities) {
  if (!quilltest::HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  std::string script = quilltest::TestFolder() + "entities.py";
  // Python knows Unicode numbers, the table holds code page bytes, so the script encodes each
  // character first: the euro sign, U+20AC, becomes 128. An unknown name prints -1, which is no
  // byte. A character outside the code page ends the script with an error, caught by the exit
  // code.
  quilltest::WriteFile(script,
                       "import sys\n"
                       "from html.entities import name2codepoint\n"
                       "for name in sys.argv[1:]:\n"
                       "    cp = name2codepoint.get(name)\n"
                       "    b = chr(cp).encode('cp1252')[0] if cp is not None else -1\n"
                       "    print(name, b)\n");
  std::string command = "python3 " + script;
  for (const TEntityRow& row : EntityTable) command += std::string(" ") + row.name;
  int exitCode = -1;
  std::istringstream output(quilltest::RunCommand(command, &exitCode));
  ASSERT_EQ(exitCode, 0);
  std::map<std::string, int> python;
  std::string name;
  int code;
  while (output >> name >> code) python[name] = code;
  // Checked before the comparison, because the map's [] would quietly add a missing name with the
  // value 0.
  ASSERT_EQ(python.size(), size_t(EntityCount));
  for (const TEntityRow& row : EntityTable) EXPECT_EQ(python[row.name], row.character) << row.name;
}

TEST(Entities, EveryTableCharacterRoundTrips) {
  for (const TEntityRow& row : EntityTable) {
    std::string entity = std::string("&") + row.name + ";";
    EXPECT_EQ(CharToEntity(row.character), entity);
    // A name spelled as in its row must find that row in both modes: auml gives 0xE4 and Auml
    // 0xC4, even when case is folded.
    for (bool exact : {true, false}) {
      EXPECT_EQ(EntityToChar(row.name, exact), Byte(row.character)) << row.name;
      EXPECT_EQ(DecodeEntities(entity, exact), Byte(row.character)) << row.name;
    }
  }
}

TEST(Entities, WholeCodePageSurvivesEncodeAndDecode) {
  std::string all = AllBytes();
  std::string encoded = EncodeEntities(all);
  std::string inPlace = all;
  // The two encoders may differ in their output, as for 0xFF, but both must decode to the same
  // bytes.
  EncodeEntitiesInPlace(inPlace);
  for (bool exact : {true, false}) {
    EXPECT_EQ(DecodeEntities(encoded, exact), all);
    EXPECT_EQ(DecodeEntities(inPlace, exact), all);
  }
  // Characters without a row pass through the single-character encoder.
  std::set<int> inTable;
  for (const TEntityRow& row : EntityTable) inTable.insert(row.character);
  for (int c = 0; c < 256; ++c) {
    if (inTable.count(c)) continue;
    EXPECT_EQ(CharToEntity(static_cast<unsigned char>(c)), Byte(c)) << c;
  }
}

TEST(Entities, Encoders) {
  // The in-place encoder leaves an ampersand directly before "#" alone, so numeric references
  // survive, while EncodeEntities escapes it too. In "&&#" the first ampersand is followed by
  // another and becomes "&amp;", the second stays.
  struct Case {
    std::string text, encoded, inPlace;
  } cases[] = {
      {"M\xFCller & S\xF6hne", "M&uuml;ller &amp; S&ouml;hne", "M&uuml;ller &amp; S&ouml;hne"},
      {"\xFF", "\xFF", "&yuml;"},
      {"\x80\x96\xA0", "&euro;&ndash;&nbsp;", "&euro;&ndash;&nbsp;"},
      {"a&#228;b", "a&amp;#228;b", "a&#228;b"},
      {"&auml;", "&amp;auml;", "&amp;auml;"},
      {"<a href=\"x\">", "&lt;a href=&quot;x&quot;&gt;", "&lt;a href=&quot;x&quot;&gt;"},
      {"&", "&amp;", "&amp;"},
      {"&&#", "&amp;&amp;#", "&amp;&#"},
      {"\xAD\xFE\x9A", "\xAD\xFE\x9A", "\xAD\xFE\x9A"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EncodeEntities(c.text), c.encoded) << c.text;
    std::string text = c.text;
    EncodeEntitiesInPlace(text);
    EXPECT_EQ(text, c.inPlace) << c.text;
  }
}

TEST(Entities, Decoder) {
  // In folded mode an exact match wins, otherwise the first row that fits without regard to case.
  // What is not recognised stays as written, including numeric references and names without a
  // semicolon. A new ampersand starts a new name, so "&a&auml;" keeps its "&a". Decoded text is
  // not decoded again: "&amp;auml;" ends as "&auml;".
  struct Case {
    std::string text, exact, folded;
  } cases[] = {
      {"&auml;&uuml;", "\xE4\xFC", "\xE4\xFC"},
      {"&#228;", "&#228;", "&#228;"},
      {"& auml;", "& auml;", "& auml;"},
      {"&xyz;", "&xyz;", "&xyz;"},
      {"&AUML;", "&AUML;", "\xC4"},
      {"&Auml;&auml;", "\xC4\xE4", "\xC4\xE4"},
      {"&Eth;", "&Eth;", "\xD0"},  // the upper-case row comes first
      {"&eth;", "\xF0", "\xF0"},
      {"&AELIG;", "&AELIG;", "\xC6"},
      {"&thorn;", "&thorn;", "\xDE"},  // only THORN has a row
      {"&a&auml;", "&a\xE4", "&a\xE4"},
      {"&auml", "&auml", "&auml"},
      {"x&", "x&", "x&"},
      {"&;", "&;", "&;"},
      {"&amp;auml;", "&auml;", "&auml;"},
      {"&amp;#228;", "&#228;", "&#228;"},
      {"&auml &uuml;", "&auml \xFC", "&auml \xFC"},
      {"&#x&amp;", "&#x&", "&#x&"},
      {"a &lt;b&gt; &quot;c&quot;&nbsp;", "a <b> \"c\"\xA0", "a <b> \"c\"\xA0"},
      {"&frac14;&euro;&ndash;", "\xBC\x80\x96", "\xBC\x80\x96"},
      {"&aumlaumlauml;", "&aumlaumlauml;", "&aumlaumlauml;"},
      {"no entity", "no entity", "no entity"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeEntities(c.text, true), c.exact) << c.text;
    EXPECT_EQ(DecodeEntities(c.text, false), c.folded) << c.text;
  }
  // An unknown or empty name comes back between its ampersand and semicolon, so the text around it
  // loses nothing.
  EXPECT_EQ(EntityToChar("xyz", true), "&xyz;");
  EXPECT_EQ(EntityToChar("", false), "&;");
}

// The one-pass encoder and decoder against the in-place rules, on texts made of the
// pieces that matter: ampersands, terminators, blanks, "#", names in several cases.
TEST(Entities, OnePassFormsMatchTheInPlaceRules) {
  const char* pieces[] = {"&",   ";",   " ",     "#",      "a",  "uml", "auml", "AUML", "Auml", "eth",
                          "ETH", "amp", "&amp;", "&auml;", "&#", "228", "\xFF", "\xE4", "x",    "THORN"};
  // The fixed seed repeats the same texts from run to run, so a failure can be reproduced.
  std::mt19937 random(20261214);
  // Both bounds are inclusive, hence the last index and not the count.
  std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string text;
    // Zero pieces are possible too, which covers the empty text.
    for (int n = length(random); n > 0; --n) text += pieces[piece(random)];
    for (bool exact : {true, false})
      ASSERT_EQ(DecodeEntities(text, exact), quilltest::ReferenceDecodeEntities(text, exact))
          << '"' << text << "\" exact=" << exact;
    // Both encoders overwrite their argument, so each gets its own copy and the original remains
    // for the failure message.
    std::string fast = text, reference = text;
    EncodeEntitiesInPlace(fast);
    quilltest::ReferenceEncodeEntitiesInPlace(reference);
    ASSERT_EQ(fast, reference) << '"' << text << '"';
  }
}

}  // namespace
