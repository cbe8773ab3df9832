/*
 * Loads small ini texts into TMemIniFile, mostly through SetText and in one test from disk, and
 * checks what the read, list, write and delete calls then return. Parsing decides most results: it
 * trims, folds case and keeps odd lines, and the readers work on what it leaves. TryStrToInt is
 * also tested on its own with stricter inputs. Expected texts hold Windows-1252 bytes, so \xFC is
 * one letter.
 */
#include "core/memini.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/stringlist.h"
#include "support/test_support.h"

namespace {

std::vector<std::string> Lines(const TStringList& list) { return {list.begin(), list.end()}; }

TEST(MemIni, SectionsAndKeysIgnoreCaseAndTheFirstKeyWins) {
  TMemIniFile ini;
  ini.SetText(
      "[Quillarium]\r\n"
      "Group=First\r\n"
      "GROUP=Second\r\n"
      "[\xC4nderung]\n"  // Ä: Windows-1252 letters fold too
      "Schl\xFC\x73sel=ja\n"
      "[quillarium]\n"
      "group=Third\n"
      "ProjectName=Later section\n");
  // Group, GROUP and the later group all name one key, so both Second and Third lose to the first
  // line.
  EXPECT_EQ(ini.ReadString("QUILLARIUM", "group", "x"), "First");
  EXPECT_EQ(ini.ReadString("\xE4nderung", "SCHL\xDCSSEL", "x"), "ja");
  EXPECT_EQ(ini.ReadString("Quillarium", "projectname", "x"), "Later section") << "a repeated section continues";
  TStringList sections;
  ini.ReadSections(sections);
  // The repeated [quillarium] adds no second entry, and the name keeps the spelling of its first
  // header.
  EXPECT_EQ(Lines(sections), (std::vector<std::string>{"Quillarium", "\xC4nderung"}));
  TStringList keys;
  ini.ReadSection("quillarium", keys);
  EXPECT_EQ(Lines(keys), (std::vector<std::string>{"Group", "ProjectName"}));
}

TEST(MemIni, TrimmingCommentsAndOddLines) {
  TMemIniFile ini;
  // The last line has no line break on purpose: Last=end must still be read.
  ini.SetText(
      "orphan=before any section\n"
      "  [ Layout ]  \n"
      "\t; a comment\n"
      "# not a comment=1\n"
      "  Main =  Haupt = Ansicht \t\n"
      "a line without equals\n"
      "Quoted=\"  kept  \"\n"
      "Empty=\n"
      "=no name\n"
      "[Broken\n"
      "\n"
      "Last=end");
  EXPECT_TRUE(ini.SectionExists("layout"));
  EXPECT_FALSE(ini.ValueExists("Layout", "orphan"));
  // The split is at the first equals sign, and blanks are trimmed on both sides of it: "  Main =
  // Haupt = Ansicht \t" gives the name Main and the value "Haupt = Ansicht".
  EXPECT_EQ(ini.ReadString("Layout", "Main", ""), "Haupt = Ansicht");
  // Only the semicolon line is dropped as a comment; a line starting with # is an ordinary key.
  EXPECT_EQ(ini.ReadString("Layout", "# not a comment", ""), "1");
  EXPECT_EQ(ini.ReadString("Layout", "Quoted", ""), "\"  kept  \"");
  EXPECT_TRUE(ini.ValueExists("Layout", "Empty"));
  EXPECT_EQ(ini.ReadString("Layout", "Empty", "default"), "") << "a present empty value is not the default";
  // The line "=no name" is kept, but an empty key name does not find it and yields the default.
  EXPECT_EQ(ini.ReadString("Layout", "", "default"), "default");
  // Without its closing bracket the line opens no section. It stays a plain line of Layout, which
  // is why Last is still found there.
  EXPECT_FALSE(ini.SectionExists("Broken"));
  EXPECT_EQ(ini.ReadString("Layout", "Last", ""), "end");
  TStringList values;
  ini.ReadSectionValues("LAYOUT", values);
  // Lines without a key survive in their place, while the comment and the blank line are gone.
  // Main comes back with the blanks around its equals sign removed.
  EXPECT_EQ(Lines(values),
            (std::vector<std::string>{"# not a comment=1", "Main=Haupt = Ansicht", "a line without equals",
                                      "Quoted=\"  kept  \"", "Empty=", "=no name", "[Broken", "Last=end"}));
}

TEST(MemIni, IntegersAndBooleans) {
  TMemIniFile ini;
  ini.SetText(
      "[N]\nDec=-42\nHex=$1F\nCHex=0x10\nAll=$FFFFFFFF\nJunk=12px\nBig=2147483648\nBlank=\nYes=7\nNo=0\nWord=yes\n");
  EXPECT_EQ(ini.ReadInteger("N", "Dec", 0), -42);
  EXPECT_EQ(ini.ReadInteger("N", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("N", "CHex", 0), 16);
  // Hex digits may fill all 32 bits, so $FFFFFFFF becomes -1. Decimal 2147483648, one above
  // INT32_MAX, is out of range and gives the default.
  EXPECT_EQ(ini.ReadInteger("N", "All", 0), -1);
  EXPECT_EQ(ini.ReadInteger("N", "Junk", 5), 5);
  EXPECT_EQ(ini.ReadInteger("N", "Big", 5), 5);
  EXPECT_EQ(ini.ReadInteger("N", "Blank", 5), 5);
  EXPECT_EQ(ini.ReadInteger("N", "Missing", 5), 5);
  EXPECT_TRUE(ini.ReadBool("N", "Yes", false));
  EXPECT_FALSE(ini.ReadBool("N", "No", true));
  // Word is read with both defaults, because a result fixed at true or false would pass one of the
  // two checks.
  EXPECT_TRUE(ini.ReadBool("N", "Word", true)) << "no number: the default";
  EXPECT_FALSE(ini.ReadBool("N", "Word", false));
}

TEST(MemIni, StrictIntegerConversion) {
  // Leading blanks and a sign before the hex prefix are accepted, a trailing blank or a leading
  // tab is not. "x1a" is 1*16+10 = 26, "-$10" is -16, and "$123456789" fails because it needs 33
  // bits.
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"0", true, 0},
               {"  17", true, 17},
               {"+5", true, 5},
               {"-2147483648", true, INT32_MIN},
               {"2147483647", true, INT32_MAX},
               {"-2147483649", false, 0},
               {"x1a", true, 26},
               {"-$10", true, -16},
               {"$123456789", false, 0},
               {"17 ", false, 0},
               {"", false, 0},
               {"-", false, 0},
               {"$", false, 0},
               {"1e3", false, 0},
               {"\t3", false, 0}};
  for (const auto& c : cases) {
    int32_t value = 0;
    EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
    // The value is compared only on success; what a failed conversion leaves in it is not part of
    // the check.
    if (c.ok) { EXPECT_EQ(value, c.value) << c.text; }
  }
}

TEST(MemIni, FilesMissingPresentAndUtf8) {
  // A missing file is no error: the object behaves like an empty one and each read gives the
  // default.
  TMemIniFile missing(quilltest::TestFolder() + "none.ini");
  EXPECT_FALSE(missing.SectionExists("Quillarium"));
  EXPECT_EQ(missing.ReadString("Quillarium", "Group", "def"), "def");

  const std::string path = quilltest::TestFolder() + "bom.ini";
  // The leading EF BB BF marks the file as UTF-8, so the two bytes C3 BC must arrive as the single
  // byte FC.
  quilltest::WriteFile(path, "\xEF\xBB\xBF[S]\r\nName=M\xC3\xBCller\r\n");
  TMemIniFile utf8(path);
  EXPECT_EQ(utf8.ReadString("s", "name", ""), "M\xFCller");
  EXPECT_EQ(utf8.FileName(), path);

  quilltest::WriteFile(path, "[S]\nName=M\xFCller\n");
  EXPECT_EQ(TMemIniFile(path).ReadString("S", "Name", ""), "M\xFCller") << "without a mark the bytes stay";
}

TEST(MemIni, WritesReplaceTheFirstKeyAndKeepTheRest) {
  TMemIniFile ini;
  ini.SetText("[CP_CT]\nDocked=1\ndocked=2\n");
  // Two lines match this key, and reads take the first, so the write has to change that one to be
  // seen.
  ini.WriteString("cp_ct", "DOCKED", "0");
  EXPECT_EQ(ini.ReadString("CP_CT", "Docked", ""), "0");
  ini.WriteInteger("New", "Count", -3);
  ini.WriteBool("New", "Flag", true);
  EXPECT_EQ(ini.ReadInteger("new", "count", 0), -3);
  EXPECT_TRUE(ini.ReadBool("new", "flag", false));
  ini.DeleteKey("CP_CT", "docked");
  // After a single DeleteKey no line may answer to the name, although the text loaded above had
  // two.
  EXPECT_FALSE(ini.ValueExists("CP_CT", "Docked"));
  // rfind with position 0 can match only at the start, so this tests a prefix. The emptied section
  // keeps its header, and a blank line separates it from the next.
  EXPECT_EQ(ini.Text().rfind("[CP_CT]\r\n\r\n[New]\r\n", 0), 0u) << ini.Text();

  // The text written reads back the same.
  ini.SetText("[A]\nx=1\nplain\n[B]\ny = 2\n");
  TMemIniFile again;
  again.SetText(ini.Text());
  EXPECT_EQ(again.Text(), ini.Text());
  EXPECT_EQ(again.ReadString("B", "y", ""), "2");
}

}  // namespace
