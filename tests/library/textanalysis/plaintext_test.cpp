#include "library/textanalysis/plaintext.h"

#include <gtest/gtest.h>

#include "core/routines.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/log_capture.h"
#include "support/test_support.h"

using plat::SplitSkippingEmpty;

namespace {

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
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_NE(log.Lines()[0].find("(055) Datei .odt konnte nicht indiziert werden: Unbekanntes Dateiformat"),
            std::string::npos)
      << log.Lines()[0];
  EXPECT_NE(log.Lines()[1].find("Datei .od konnte"), std::string::npos);
  EXPECT_NE(log.Lines()[2].find("Datei .ODT konnte"), std::string::npos);
  // A later instance still knows them.
  TConvertToTXT again("");
  EXPECT_EQ(again.Convert("d.odt"), "");
  EXPECT_EQ(log.Lines().size(), 3u);
}

TEST(ConvertToTXT, KnownTypesNeverLog) {
  quilltest::LogCapture log;
  TConvertToTXT converter("");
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
    std::string bytes;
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
  EXPECT_EQ(Words(converter.Convert(Fixture("seite.htm",
                                            "<html><head><title>Titel</title><style>p {color: red}</style>"
                                            "<script>var a = '<p>';</script></head>"
                                            "<body><!-- nicht --><p class=\"a>b\">Haus&amp;Hof</p>"
                                            "<p>T&uuml;r &#8364; &#x41;<b>bc</b>&unknown; &#;</p></body></html>"))),
            "Titel Haus&Hof T\xFCr \x80 Abc&unknown; &#;");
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
  EXPECT_EQ(converter.Convert(Fixture("brief.rtf", rtf)),
            "Gr\xFC\xDF"
            "e aus K\xF6ln\r\nfett\tweiter\xA0{x}\\ \x80 Ende\r\nLink\x97");
}

}  // namespace
