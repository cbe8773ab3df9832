// The RTF export's walk, compared byte for byte with RTF worked out by hand.

#include "output/rtfexport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/busystrip_headless.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "document/vocabulary_document.h"
#include "platform/qlbitmap.h"
#include "renderer/layoutdata.h"
#include "renderer/textattr.h"

namespace {

// What the export writes before the body when no font or colour was used. Expected texts append
// their body to it, so a test whose tree names a font or colour has to spell out its own tables.
const std::string kEmptyTables = "{\\rtf1 {\\fonttbl}\r\n{\\colortbl;}\r\n";

// Returns the new node, not the parent, so calls can be nested to build a branch from the outside
// in.
tQLXDomNode* Add(tQLXDomNode* parent, uint16_t code, std::initializer_list<std::pair<uint16_t, const char*>> attrs = {}) {
  tQLXDomNode* node = parent->AddChild(nkElement, code);
  for (const auto& [attr, value] : attrs) SetAttr(node->Attrs, attr, value);
  return node;
}
tQLXDomNode* Text(tQLXDomNode* parent, const std::string& text) { return parent->AddChild(nkText, 0, text); }

struct Result {
  std::string rtf;
  std::string plain;
};

// Exports the whole tree: -1 for both word positions and null for both nodes mean that there is no
// selection. The empty context leaves the export without settings and glyphs.
Result Export(tQLXDomNode* root, const std::vector<std::string>* conditions = nullptr,
              const TCanvasFont* base = nullptr) {
  Result r;
  ExportRtf({}, "mainbook/mainbook", root, conditions, r.rtf, -1, nullptr, -1, nullptr, base, r.plain);
  return r;
}

TEST(RtfExport, WithoutATreeTheSkeletonIsWrittenAndNoPlainText) {
  Result r = Export(nullptr);
  EXPECT_EQ(r.rtf, kEmptyTables + " }");
  EXPECT_EQ(r.plain, "");
}

// Colour numbers start at 1 because the lone semicolon opening the table is entry 0, the default
// colour. The second colour differs in case and lacks the #, yet it finds entry 1 again instead of
// adding another.
TEST(RtfExport, FontElementsFillTheFontAndColourTablesWhichCompareWithoutCase) {
  tQLXDomNode root;
  Text(Add(&root, QLX_FONT, {{QLXA_SIZE, "10"}, {QLXA_FACE, "Arial"}, {QLXA_COLOR, "#FF0000"}}), "Rot");
  Text(Add(&root, QLX_FONT, {{QLXA_COLOR, "ff0000"}}), "wieder");
  Result r = Export(&root);
  EXPECT_EQ(r.rtf,
            "{\\rtf1 {\\fonttbl{\\f0 Arial}}\r\n{\\colortbl;\\red255\\green0\\blue0;}\r\n"
            "{\\fs22 \\f0 \\cf1 Rot}\r\n{\\cf1 wieder}\r\n }");
  EXPECT_EQ(r.plain, "Rotwieder");
}

// The size loses its sign and is doubled, as \fs counts half-points: -13 gives \fs26. The group
// opened for the base font is closed after the last paragraph, hence the additional brace at the
// end.
TEST(RtfExport, TheBaseFontOpensAGroupAroundTheBody) {
  tQLXDomNode root;
  Text(Add(&root, QLX_P), "Text");
  TCanvasFont base;
  base.Name = "Arial";
  base.Size = -13;
  Result r = Export(&root, nullptr, &base);
  EXPECT_EQ(r.rtf, "{\\rtf1 {\\fonttbl{\\f0 Arial}}\r\n{\\colortbl;}\r\n{\\fs26 \\f0 {Text\\par }\r\n}\r\n }");
  EXPECT_EQ(r.plain, "\r\nText\r\n");
}

TEST(RtfExport, TextRunsEscapeTheirSpecialCharactersAndReferences) {
  struct Case {
    const char* text;
    const char* rtf;    // the body
    const char* plain;
  } cases[] = {
      {"a\\b{c} \xE4", "a\\\\b\\{c\\} \\'e4", "a\\b{c} \xE4"},
      {"&#8364;|&#x20AC;|&#50000;", "\\u8364  |\\u8364  |\\u-15536  ", "||"},
      // Beyond 16 bits: a surrogate pair (D83D DE00).
      {"&#128512;", "\\u-10179  \\u-8704  ", ""},
      // Not a reference: the blank ends it; the ampersand is text.
      {"A & B; C", "A & B; C", "A & B; C"},
      {"&#xZZ;x", "x", "x"},
      // Named entities become their characters; an unknown one is a glyph (none here).
      {"gr&ouml;&szlig;er &alpha; Ende", "gr\\'f6\\'dfer  Ende", "gr\xF6\xDF"
                                                                 "er Ende"},
      {"Er sagte \"Hallo\" und ging.", "Er sagte \\ldblquote Hallo\\rdblquote und ging.", "Er sagte \"Hallo\"und ging."},
      {"  vorn  und   hinten  ", "vorn und hinten ", "vorn und hinten "},
      {"a\xFF" "b", "a\\~b", "a b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tQLXDomNode root;
    Text(&root, c.text);
    Result r = Export(&root);
    EXPECT_EQ(r.rtf, kEmptyTables + c.rtf + " }");
    EXPECT_EQ(r.plain, c.plain);
  }
}

TEST(RtfExport, NamedReferencesWithoutACharacterBecomeTheirGlyphPictures) {
  // Only alpha has a bitmap, under the name the export asks for; beta gets none and so leaves no
  // trace in the RTF.
  TGlyphCache glyphs([](const std::string& name) {
    return name == "u10_alpha" ? NewBitmap(4, 6, 0x000000) : std::unique_ptr<TQLBitmap>();
  });
  TRtfExportContext context;
  context.Glyphs = &glyphs;
  tQLXDomNode root;
  Text(&root, "a&alpha;b&beta;c");
  std::string rtf;
  std::string plain;
  ExportRtf(context, "b", &root, nullptr, rtf, -1, nullptr, -1, nullptr, nullptr, plain);
  // At its own size: 4 x 6 pixels.
  const std::string picture = "a{\\pict \\jpegblip \\picw106\\pich159\r\nffd8";
  // The size is in hundredths of a millimetre at 96 dpi, about 26.46 to the pixel: 4 gives 106 and
  // 6 gives 159. The picture must start right after the "a" that opens the body. Of the JPEG data
  // only the start marker ffd8 is compared.
  EXPECT_EQ(rtf.find(picture), kEmptyTables.size()) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 5), "}bc }") << rtf;
  EXPECT_EQ(plain, "abc");
}

// The hard spaces go into the RTF alone, so the plain text keeps "weit" in one piece; the change
// of case reaches both texts.
TEST(RtfExport, ExpandedTextIsSpacedWithHardSpacesAndCapsChangeCase) {
  tQLXDomNode root;
  Text(Add(&root, QLX_EXPANDED), "weit");
  Text(Add(&root, QLX_SCAPS), "KLEIN");
  Result r = Export(&root);
  EXPECT_EQ(r.rtf, kEmptyTables + "w\\~e\\~itklein }");
  EXPECT_EQ(r.plain, "weitklein");
}

// Whether a quote is open is remembered from one text node to the next. Were it reset for each
// node, the mark after "Wort" would open a second quote instead of closing the first.
TEST(RtfExport, QuotesAlternateAcrossTextNodes) {
  tQLXDomNode root;
  Text(Add(&root, QLX_P), "ein \"offenes");
  Text(Add(&root, QLX_P), "Wort\" danach");
  Result r = Export(&root);
  EXPECT_EQ(r.rtf, kEmptyTables + "{ein \\ldblquote offenes\\par }\r\n{Wort\\rdblquote danach\\par }\r\n }");
}

TEST(RtfExport, ElementWordsAndTheirPlainText) {
  tQLXDomNode root;
  tQLXDomNode* p = Add(&root, QLX_P, {{QLXA_ALIGN, "center"}, {QLXA_BGCOLOR, "#00FF00"}});
  Text(Add(p, QLX_B), "fett");
  Add(p, QLX_TAB);
  Text(Add(p, QLX_I), "schr\xE4g");
  Add(p, QLX_BR);
  Text(Add(p, QLX_CAPS), "gross");
  Add(&root, QLX_PAGEBRK);
  Text(Add(&root, QLX_P, {{QLXA_ALIGN, "right"}}), "rechts");
  Result r = Export(&root);
  // Cutting the last three characters, the closing brace and the line end, reopens the colour
  // table for the paragraph's background. \cfpat1 then refers to that entry, so backgrounds share
  // the table with text colours.
  EXPECT_EQ(r.rtf, kEmptyTables.substr(0, kEmptyTables.size() - 3) + "\\red0\\green255\\blue0;}\r\n" +
                       "{\\qc \\adjustright \\cfpat1 {\\b fett}\\tab {\\i schr\\'e4g}\\par GROSS\\par }\r\n"
                       "\\page {\\qr rechts\\par }\r\n }");
  EXPECT_EQ(r.plain, "\r\nfett\tschr\xE4g\r\nGROSS\r\n\r\n\r\nrechts\r\n");
}

// The type is the state that holds while the id is not listed, and listing the id turns it round.
// With "Copy" listed the "on" block goes and the "off" block appears; an unrelated "Save" changes
// nothing.
TEST(RtfExport, FiltersFollowTheConditionList) {
  tQLXDomNode root;
  Text(Add(&root, QLX_FILTERBLOCK, {{QLXA_TYPE, "on"}, {QLXA_ID, "Copy"}}), "nur gespeichert");
  Text(Add(&root, QLX_FILTERBLOCK, {{QLXA_TYPE, "off"}, {QLXA_ID, "Copy"}}), " nur kopiert");
  const std::vector<std::string> copy{"Copy"};
  const std::vector<std::string> save{"Save"};
  EXPECT_EQ(Export(&root).plain, "nur gespeichert");
  EXPECT_EQ(Export(&root, &copy).plain, "nur kopiert");
  EXPECT_EQ(Export(&root, &save).plain, "nur gespeichert");
}

TEST(RtfExport, ThePageHeaderGoesIntoAHeaderGroupWhenSavingAndStaysTextWhenCopying) {
  tQLXDomNode root;
  Text(Add(Add(&root, QLX_HDRFTR, {{QLXA_POSITION, "haeder"}}), QLX_P), "Kopf");
  Text(Add(&root, QLX_P), "Text");
  const std::vector<std::string> save{"Save"};
  const std::vector<std::string> copy{"Copy"};
  Result saved = Export(&root, &save);
  EXPECT_EQ(saved.rtf, kEmptyTables + "{\\header { {Kopf\\par }\r\n }} {Text\\par }\r\n }");
  EXPECT_EQ(saved.plain, "\r\nKopf\r\nText\r\n");
  Result copied = Export(&root, &copy);
  EXPECT_EQ(copied.rtf, kEmptyTables + "{ { {Kopf\\par }\r\n }} {Text\\par }\r\n }");
  EXPECT_EQ(copied.plain, saved.plain);
}

// No condition list is given, and \header is still written: it is "Copy" in the list that turns a
// header into body text, not a missing "Save".
TEST(RtfExport, TwoHeadersGiveTheSecondInTheRtfAndTheFirstInThePlainText) {
  tQLXDomNode root;
  Text(Add(&root, QLX_HDRFTR, {{QLXA_POSITION, "haeder"}}), "Erster");
  Text(Add(&root, QLX_HDRFTR, {{QLXA_POSITION, "haeder"}}), "Zweiter");
  Result r = Export(&root);
  EXPECT_EQ(r.rtf, kEmptyTables + "{\\header { Zweiter }}  }");
  EXPECT_EQ(r.plain, "Erster");
}

TEST(RtfExport, ASelectionExportsFromItsStartWordToItsEndWord) {
  tQLXDomNode root;
  tQLXDomNode* first = Text(Add(&root, QLX_P), "eins zwei drei vier");
  tQLXDomNode* second = Text(Add(&root, QLX_P), "f\xFCnf sechs sieben");
  Text(Add(&root, QLX_P), "danach");
  std::string rtf;
  std::string plain;
  // The end comes before the start in the arguments: word 2 of the second node, then word 1 of the
  // first. Both pairs have the same types, so the compiler would not notice them swapped. The
  // first paragraph is entered midway, so its text has no group of its own.
  ExportRtf({}, "b", &root, nullptr, rtf, 2, second, 1, first, nullptr, plain);
  EXPECT_EQ(rtf, kEmptyTables + "drei vier{f\\'fcnf sechs \\par \\par }\r\n }");
  EXPECT_EQ(plain, "drei vier\r\nf\xFCnf sechs \r\n\r\n");
}

// A selection that starts in the middle of a paragraph starts its own text: what comes
// before it in the paragraph is not written, so the blank that began its run goes.
TEST(RtfExport, ASelectionStartingInsideAParagraphDropsTheLeadingBlank) {
  tQLXDomNode root;
  tQLXDomNode* p = Add(&root, QLX_P);
  Text(p, "vorher ");
  Text(Add(p, QLX_B), "fett");
  tQLXDomNode* start = Text(p, " danach weiter");
  std::string rtf;
  std::string plain;
  ExportRtf({}, "b", &root, nullptr, rtf, 0, start, 1, start, nullptr, plain);
  // substr throws when its position lies past the end, so a text that is too short has to stop the
  // test here.
  ASSERT_GT(rtf.size(), kEmptyTables.size());
  EXPECT_EQ(rtf.substr(kEmptyTables.size(), 7), "danach ") << rtf;
  EXPECT_EQ(plain.substr(0, 7), "danach ") << plain;
}

TEST(RtfExport, ASelectionTakesTheTopAreaAndTheCopyOffBlocksWhenAsked) {
  tQLXDomNode root;
  tQLXDomNode* screen = Add(&root, QLX_SCREEN);
  Text(Add(Add(Add(screen, QLX_SCRTOP), QLX_PANECENTER), QLX_P), "Kopf");
  tQLXDomNode* centre = Add(Add(screen, QLX_SCRMIDDLE), QLX_PANECENTER);
  Text(Add(centre, QLX_P), "davor");
  tQLXDomNode* chosen = Text(Add(centre, QLX_P), "gew\xE4hlt");
  // The id is in lower case while the condition is "Copy", so ids are compared without regard to
  // case. The block also lies behind the chosen node and is exported all the same, whereas "davor"
  // is left out.
  Text(Add(centre, QLX_FILTERBLOCK, {{QLXA_TYPE, "off"}, {QLXA_ID, "copy"}}), "Quelle");
  TTools settings;
  TRtfExportContext context;
  context.Settings = &settings;
  const std::vector<std::string> copy{"Copy"};
  // Both word positions are -1, which takes the chosen node whole. The context holds a pointer to
  // the settings, so the option set between the two calls takes effect in the second.
  auto plain = [&] {
    std::string rtf;
    std::string text;
    ExportRtf(context, "b", &root, &copy, rtf, -1, chosen, -1, chosen, nullptr, text);
    return text;
  };
  EXPECT_EQ(plain(), "gew\xE4hlt\r\nQuelle");
  settings.FOptions.SetValue("SCRTOPINSELECTION", "1");
  EXPECT_EQ(plain(), "\r\nKopf\r\n\r\ngew\xE4hlt\r\nQuelle");
}

TEST(RtfExport, ListsIndentByTheirBulletColumn) {
  tQLXDomNode root;
  tQLXDomNode* list = Add(&root, QLX_LIST);
  // No layout runs in this test, so the bullet column's width in pixels, which the indent is
  // computed from, is set by hand.
  auto data = std::make_unique<TQLXListData>();
  data->DotWidth = 20;
  list->Data = std::move(data);
  for (const char* text : {"eins", "zwei"}) {
    tQLXDomNode* item = Add(list, QLX_LI);
    Text(Add(item, QLX_LIDOT), "\x95");
    Text(Add(item, QLX_LITEXT), text);
  }
  Result r = Export(&root);
  // round(20 x 26.46875) = 529; "\fi" is written twice as the format has it.
  EXPECT_EQ(r.rtf, kEmptyTables + "{\\fi-529\\fi-529\\li529\\fi-529\r{\\'95\\tab}eins\\par {\\'95\\tab}zwei\\par } }");
  EXPECT_EQ(r.plain, "\r\n\x95\teins\r\n\x95\tzwei\r\n");
}

// Save runs after Copy on the same request and strings. Were the "Copy" condition left behind,
// \header would be missing from the second result; were the strings appended to, the first result
// would still stand before it.
TEST(RtfExport, CopyAndSaveAddTheirConditionForTheCall) {
  tQLXDomNode root;
  Text(Add(&root, QLX_HDRFTR, {{QLXA_POSITION, "haeder"}}), "K");
  TRtfExportRequest request;
  request.Root = &root;
  std::string rtf;
  std::string plain;
  ExportRtfFor({}, request, TRtfPurpose::Copy, rtf, plain);
  EXPECT_EQ(rtf, kEmptyTables + "{ { K }}  }");
  ExportRtfFor({}, request, TRtfPurpose::Save, rtf, plain);
  EXPECT_EQ(rtf, kEmptyTables + "{\\header { K }}  }");
}

TEST(RtfExport, CancelOnTheBusyStripEmptiesBothTexts) {
  THeadlessBusy busy;
  SetBusyHost(&busy);
  tQLXDomNode root;
  for (int i = 0; i < 120; ++i) {
    tQLXDomNode* p = Add(&root, QLX_P);
    // Progress is worked out from the sequence numbers, so they have to run from 1 to 120 for the
    // percentage below.
    p->SeqNo = i + 1;
    Text(p, "Absatz");
  }
  BeginBusy("Kopieren", true);
  busy.pressCancelAtPoll = 2;  // at the second progress point: element 100
  Result r = Export(&root);
  ASSERT_NE(busy.Window(), nullptr);
  // 41% is element 50 of 120, rounded down, from the first progress point. Cancel at element 100
  // ends the export before 83% is shown. The caption is read before EndBusy, while the strip is
  // still up.
  EXPECT_EQ(busy.Window()->caption, "Kopieren41%");
  EndBusy();
  EXPECT_EQ(r.rtf, "");
  EXPECT_EQ(r.plain, "");
  // Without Cancel the same tree is exported whole.
  Result whole = Export(&root);
  // Each paragraph gives "Absatz" and a line end, 8 characters; the 2 are the line end before the
  // first one.
  EXPECT_EQ(whole.plain.size(), 2u + 120u * 8);
}

}  // namespace
