// The note string: comma text, attachments and owner, the letters 0xFF and 0xFE inside the
// parts, and the owner filters.
#include "library/lists/notestring.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(NoteCommaText, QuotesOnlyWhatNeedsItAndReadsItBack) {
  struct Case {
    std::vector<std::string> lines;
    std::string text;
  };
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"eins", "zwei"}, "eins,zwei"},
      {{"a,b"}, "\"a,b\""},
      {{"zwei Worte"}, "\"zwei Worte\""},
      {{"sagt \"ja\""}, "\"sagt \"\"ja\"\"\""},
      {{"tab\there"}, "\"tab\there\""},
      {{"a", "", "b"}, "a,,b"},
      {{"x", ""}, "x,"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NoteCommaText(c.lines), c.text);
    EXPECT_EQ(ParseNoteCommaText(c.text), c.lines) << c.text;
  }
}

TEST(NoteCommaText, ReadingSkipsBlanksAndEndsUnquotedItemsAtTheFirstBlank) {
  EXPECT_EQ(ParseNoteCommaText("  a , b"), (std::vector<std::string>{"a", "b"}));
  // An unquoted item with a blank is never written; read, it falls apart at the blank.
  EXPECT_EQ(ParseNoteCommaText("zwei Worte"), (std::vector<std::string>{"zwei", "Worte"}));
}

TEST(NoteString, KeepsTextAttachmentsAndOwnerWhateverTheyHold) {
  TNoteParts parts;
  parts.Lines = {"Gr\xFC\xDF" "e, Anna", "M\xFFller und \xFEorn", "", "sagt \"ja\" &#255; bleibt"};
  parts.Attachments = {"/home/a/Bl\xFFtter,1.pdf", "/tmp/\xFE.txt"};
  parts.Owner = "Bj\xFErn \xFF";
  const std::string note = FormatNoteString(parts);
  // One separator of each kind per part: the letters inside are references.
  EXPECT_EQ(std::count(note.begin(), note.end(), NoteAttachmentChar), 2);
  EXPECT_EQ(std::count(note.begin(), note.end(), NoteOwnerChar), 1);
  EXPECT_EQ(ParseNoteString(note), parts);
}

TEST(NoteString, PartsAndTheirEdges) {
  // An empty note without owner is empty; with owner it is the owner part alone.
  EXPECT_EQ(FormatNoteString({}), "");
  EXPECT_EQ(FormatNoteString({{}, {}, "Anna"}), "\xFE" "Anna");
  // Nothing between two attachment bytes is no attachment.
  const TNoteParts read = ParseNoteString("text\xFF\xFF/a\xFF/b\xFF");
  EXPECT_EQ(read.Attachments, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(read.Lines, std::vector<std::string>{"text"});
  // A note stored before the references were written reads as it always did.
  const TNoteParts old = ParseNoteString("\"a,b\",c\xFF/x.doc\xFE" "Bert");
  EXPECT_EQ(old.Lines, (std::vector<std::string>{"a,b", "c"}));
  EXPECT_EQ(old.Attachments, std::vector<std::string>{"/x.doc"});
  EXPECT_EQ(old.Owner, "Bert");
  // The owner follows the last 0xFE.
  std::string rest, owner;
  SplitNoteOwner("a\xFE" "b\xFE" "c", rest, owner);
  EXPECT_EQ(rest, "a\xFE" "b");
  EXPECT_EQ(owner, "c");
  EXPECT_EQ(JoinNoteOwner("x", ""), "x");
  EXPECT_EQ(JoinNoteOwner("x", "\xFF"), "x\xFE&#255;");
}

TEST(NoteString, ReferencesWrittenByTheReaderComeBackAsWritten) {
  for (const std::string text : {"&#255;", "&#38;", "&#254;x", "&amp;", "&", "&#", "a&#38;#255;"})
    EXPECT_EQ(DecodeNotePart(EncodeNotePart(text)), text) << text;
  EXPECT_EQ(EncodeNotePart("\xFF\xFE"), "&#255;&#254;");
}

TEST(OwnerFilter, AcceptsCarriageReturnsAndCaretsBetweenOwners) {
  EXPECT_TRUE(OwnerFilterHas("Anna", "Anna"));
  EXPECT_TRUE(OwnerFilterHas("Anna\rBert", "Anna"));
  EXPECT_TRUE(OwnerFilterHas("Anna\rBert", "Bert"));
  EXPECT_TRUE(OwnerFilterHas("Anna^Bert", "Anna"));
  EXPECT_TRUE(OwnerFilterHas("Anna\r\nBert^Carl", "Bert"));
  // Whole names only.
  EXPECT_FALSE(OwnerFilterHas("Hanna\rBert", "Anna"));
  EXPECT_FALSE(OwnerFilterHas("", "Anna"));
}

}  // namespace
