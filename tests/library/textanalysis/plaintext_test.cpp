/*
 * Checks how TConvertToTXT::Convert turns a file into Windows-1252 text: the extension picks the
 * way, the content has to fit it, and a file that yields nothing gives an empty string. Fixture
 * writes the bytes and returns the path to convert, while LogCapture shows which failures are told
 * and which stay silent. PDF text comes from the PdfTextReader callback. The office formats go to
 * external programs, which the BinaryConverters fixture replaces by shell scripts on a PATH of its
 * own.
 */
#include "library/textanalysis/plaintext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/routines.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

// Returns the path in the program's own form, which Convert takes. Tests that look at what a
// reader or converter received turn it back with plat::NativePath.
std::string Fixture(const std::string& name, const std::string& bytes) {
  const std::string path = quilltest::SubFolder("outside") + name;
  quilltest::WriteFile(path, bytes);
  return plat::FromNativePath(path);
}

// The words of a text, one blank between them: how much white space stands between words
// does not matter to the index.
std::string Words(const std::string& text) {
  std::string words;
  for (const std::string& word : SplitSkippingEmpty(ReplaceChar(ReplaceChar(text, '\t', ' '), '\n', ' '), ' '))
    words += (words.empty() ? "" : " ") + word;
  return words;
}

TEST(ConvertToTXT, TheInstanceIsNamedWhileItExists) {
  EXPECT_EQ(ConvertToTXT, nullptr);
  {
    TConvertToTXT converter("/tmp/x/");
    EXPECT_EQ(ConvertToTXT, &converter);
    EXPECT_EQ(converter.FTempDir, "/tmp/x/");
  }
  EXPECT_EQ(ConvertToTXT, nullptr);
}

TEST(ConvertToTXT, UnknownTypesAreReportedOncePerExtension) {
  quilltest::LogCapture log;
  TConvertToTXT converter("");
  EXPECT_EQ(converter.Convert(Fixture("a.odt", "text")), "");
  EXPECT_EQ(converter.Convert(Fixture("b.odt", "text")), "");
  EXPECT_EQ(converter.Convert("missing.od"), "");  // another extension, not a part of ".odt"
  EXPECT_EQ(converter.Convert("c.ODT"), "");       // as written in the name
  // Four calls give three lines: b.odt repeats the extension of a.odt, while .od and .ODT each
  // count as new.
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_NE(log.Lines()[0].find("(055) Datei .odt konnte nicht indiziert werden: Unbekanntes Dateiformat"),
            std::string::npos)
      << log.Lines()[0];
  EXPECT_NE(log.Lines()[1].find("Datei .od konnte"), std::string::npos);
  EXPECT_NE(log.Lines()[2].find("Datei .ODT konnte"), std::string::npos);
  // A later instance still knows them.
  TConvertToTXT again("");
  // The first converter is still alive here, so what was reported is shared between instances and
  // not kept in each one.
  EXPECT_EQ(again.Convert("d.odt"), "");
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(ConvertToTXT, KnownTypesNeverLog) {
  quilltest::LogCapture log;
  TConvertToTXT converter("");
  // The bytes start like a PDF, but no PdfTextReader is set, and they lack the leading signature
  // the office types need. A.PDF shows that known extensions match in any case.
  for (const char* name : {"a.pdf", "a.doc", "a.xls", "a.ppt", "a.mdb", "A.PDF"})
    EXPECT_EQ(converter.Convert(Fixture(name, "%PDF-1.4 \xD0\xCF binary")), "") << name;
  EXPECT_EQ(converter.Convert("nowhere/missing.html"), "");
  EXPECT_EQ(converter.Convert("nowhere/missing.txt"), "");
  EXPECT_TRUE(log.Lines().empty());
}

TEST(ConvertToTXT, TextFilesGiveTheirTextInWindows1252) {
  TConvertToTXT converter("");
  const struct {
    const char* name;
    // A std::string with an explicit length, because the UTF-16 cases hold zero bytes that would
    // end a C string: 8 bytes are the mark and three units of two.
    std::string bytes;
    // The euro sign becomes the single byte 80, and a character Windows-1252 lacks becomes "?". A
    // lone FC is not valid UTF-8, so latin.txt keeps its bytes.
    std::string text;
  } cases[] = {
      {"latin.txt", "T\xFCr und Tor", "T\xFCr und Tor"},
      {"utf8.TXT", "T\xC3\xBCr \xE2\x82\xAC \xE4\xB8\xAD", "T\xFCr \x80 ?"},
      {"bom.txt",
       "\xEF\xBB\xBF"
       "Stra\xC3\x9F"
       "e",
       "Stra\xDF"
       "e"},
      {"utf16.txt",
       std::string("\xFF\xFE"
                   "T\0\xFC\0r\0",
                   8),
       "T\xFCr"},
      {"utf16be.txt", std::string("\xFE\xFF\0H\0\xE4", 6), "H\xE4"},
      {"liste.csv", "Name;Ort\r\nM\xFCller;K\xF6ln\r\n", "Name;Ort\r\nM\xFCller;K\xF6ln\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(converter.Convert(Fixture(c.name, c.bytes)), c.text) << c.name;
}

TEST(ConvertToTXT, MarkupGivesItsTextWithoutCodeOrComments) {
  TConvertToTXT converter("");
  // The ">" inside the quoted class value must not end the tag, nor may the "<p>" inside the
  // script count as one. An inline <b> does not split a word, so &#x41; and bc join to Abc.
  // Entities that cannot be resolved stay as written.
  EXPECT_EQ(Words(converter.Convert(Fixture("seite.htm",
                                            "<html><head><title>Titel</title><style>p {color: red}</style>"
                                            "<script>var a = '<p>';</script></head>"
                                            "<body><!-- nicht --><p class=\"a>b\">Haus&amp;Hof</p>"
                                            "<p>T&uuml;r &#8364; &#x41;<b>bc</b>&unknown; &#;</p></body></html>"))),
            "Titel Haus&Hof T\xFCr \x80 Abc&unknown; &#;");
  // CDATA is taken literally, so its "<" is text. Here </a><b> must separate words, unlike the <b>
  // in the HTML above.
  EXPECT_EQ(Words(converter.Convert(Fixture("daten.xml",
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r><a>Gr\xC3\xBC\xC3\x9F"
                                            "e</a>"
                                            "<b><![CDATA[x < y]]></b><c/></r>"))),
            "Gr\xFC\xDF"
            "e x < y");
}

TEST(ConvertToTXT, RtfGivesItsTextWithoutTablesAndGroupsOfNoText) {
  TConvertToTXT converter("");
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}"
      "{\\colortbl;\\red255\\green0\\blue0;}{\\*\\generator Writer;}"
      "{\\info{\\title Geheim}}\\pard\\plain\\f0\\fs20 Gr\\'fc\\'dfe aus K\\u246?ln\\par\n"
      "{\\b fett}\\tab weiter\\~\\{x\\}\\\\ \\uc2\\u8364\\'80\\'80 Ende\\line\r\n"
      "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt Link}}\\emdash}";
  // Compared without Words, because the exact white space counts: \par and \line become CR LF,
  // \tab a tab and \~ the byte A0.
  EXPECT_EQ(converter.Convert(Fixture("brief.rtf", rtf)),
            "Gr\xFC\xDF"
            "e aus K\xF6ln\r\nfett\tweiter\xA0{x}\\ \x80 Ende\r\nLink\x97");
}

}  // namespace

namespace {

TEST(ConvertToTXT, PdfGivesItsTextThroughTheReaderHandedIn) {
  quilltest::LogCapture log;
  TConvertToTXT converter("");
  const std::string pdf = Fixture("plan.pdf", "%PDF-1.4\n...");
  const std::string other = Fixture("fake.pdf", "no such file type");
  // Without a reader PDF files give no text.
  EXPECT_EQ(converter.Convert(pdf), "");

  std::vector<std::string> read;
  // The reader gets a native path and returns UTF-8, which Convert turns into Windows-1252: C3 BC
  // comes out as FC, and the line feed stays as it is.
  converter.PdfTextReader = [&](const std::string& native) {
    read.push_back(native);
    return std::string("Hallo Gr\xC3\xBCne Welt\nSeite zwei");  // UTF-8
  };
  EXPECT_EQ(converter.Convert(pdf), "Hallo Gr\xFCne Welt\nSeite zwei");
  // A file that only carries the name is not handed to the reader.
  EXPECT_EQ(converter.Convert(other), "");
  // One entry for three calls: the first came before the reader was set, and fake.pdf does not
  // begin like a PDF.
  EXPECT_EQ(read, std::vector<std::string>{plat::NativePath(pdf)});
  EXPECT_TRUE(log.Lines().empty());
}

// Stand-ins for the converters of the binary office formats, which show how they were
// called: the program's name and each argument, each followed by "|".
class BinaryConverters : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = quilltest::SubFolder("bin");
    // Copied into path_ before PATH is changed, since setenv may invalidate the pointer getenv
    // returned.
    const char* path = std::getenv("PATH");
    path_ = path ? path : "";
    for (const char* program : {"catdoc", "xls2csv", "catppt", "mdb-export"})
      Script(program, "printf '%s|' \"${0##*/}\" \"$@\"");
    // Two table names, so a converted database must show one mdb-export call for Kunden and one
    // for Orte.
    Script("mdb-tables", "printf 'Kunden\\nOrte\\n'");
    // Only the stand-ins: the real converters may be installed too.
    ::setenv("PATH", bin_.c_str(), 1);
  }
  // Runs after a failed ASSERT too, so later tests in the process get the real PATH back.
  void TearDown() override { ::setenv("PATH", path_.c_str(), 1); }
  void Script(const std::string& name, const std::string& body) {
    const std::string file = bin_ + name;
    quilltest::WriteFile(file, "#!/bin/sh\n" + body + "\n");
    // Without the execute bit the script could not be started as a program.
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::string bin_;
  std::string path_;
};

// The lengths are counted by hand and must match the literals: 8 bytes and " rest" make 13 here.
// kAccessFile starts with a zero byte, so without its length it would be empty.
const std::string kCompoundFile("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest", 13);
const std::string kAccessFile("\x00\x01\x00\x00Standard Jet DB rest", 24);

TEST_F(BinaryConverters, EachTypeGoesToItsConverterOnlyWhenTheFileIsOfThatType) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;  // "%f" stands for the file's path
  };
  // The "--" before the path ends the options, so a name starting with "-" is still read as a
  // file. For .mdb each table gives its name, then its export, each closed by CR LF.
  const std::vector<Case> cases = {
      {"brief.doc", kCompoundFile, "catdoc|-d|cp1252|--|%f|"},
      {"zahlen.xls", kCompoundFile, "xls2csv|-d|cp1252|--|%f|"},
      {"folien.ppt", kCompoundFile, "catppt|-d|cp1252|--|%f|"},
      {"GROSS.DOC", kCompoundFile, "catdoc|-d|cp1252|--|%f|"},
      {"daten.mdb", kAccessFile, "Kunden\r\nmdb-export|--|%f|Kunden|\r\nOrte\r\nmdb-export|--|%f|Orte|\r\n"},
      // Files that only carry the name are handed to no converter.
      {"text.doc", "Nur Text", ""},
      {"text.xls", "a;b;c", ""},
      {"text.mdb", kCompoundFile, ""},
      {"leer.ppt", "", ""},
  };
  quilltest::LogCapture log;
  TConvertToTXT converter("");
  for (const Case& c : cases) {
    const std::string file = Fixture(c.name, c.bytes);
    std::string expected = c.text;
    // A loop, because the .mdb text holds "%f" twice. The search goes on inside the inserted path,
    // so that path must not contain "%f" itself.
    for (size_t at = expected.find("%f"); at != std::string::npos; at = expected.find("%f", at + 1))
      expected.replace(at, 2, plat::NativePath(file));
    EXPECT_EQ(converter.Convert(file), expected) << c.name;
  }
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(BinaryConverters, AFailingOrMissingConverterGivesNoTextAndIsTold) {
  // Prints output and then fails: the exit code decides, and "half" must not come through as text.
  Script("catdoc", "echo half; exit 1");
  std::filesystem::remove(bin_ + "xls2csv");
  quilltest::LogCapture log;
  TConvertToTXT converter("");
  EXPECT_EQ(converter.Convert(Fixture("kaputt.doc", kCompoundFile)), "");
  EXPECT_EQ(converter.Convert(Fixture("a.xls", kCompoundFile)), "");
  EXPECT_EQ(converter.Convert(Fixture("b.xls", kCompoundFile)), "");
  // Three failed conversions give two lines, because the missing xls2csv is told for a.xls and not
  // again for b.xls.
  ASSERT_EQ(log.Lines().size(), 2u);
  EXPECT_NE(log.Lines()[0].find("kaputt.doc: catdoc failed"), std::string::npos) << log.Lines()[0];
  EXPECT_NE(log.Lines()[1].find("the program xls2csv is not installed"), std::string::npos) << log.Lines()[1];
}

}  // namespace
