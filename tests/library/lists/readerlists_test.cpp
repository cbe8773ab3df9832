/*
 * Drives a reader's lists (bookmarks, print marks, notes, baskets, saved searches, form values,
 * document index) and the contents edits kept beside them in the settings object, against real
 * files in a test folder. The usual path is to fill the lists in one RunningReader, call
 * SaveUserData, then build another and call LoadUserData, so that what is compared has gone
 * through the settings file. The tests for two readers, a stopped reader and killed saves run
 * child processes and order their steps with single bytes sent through pipes. Failed saves are
 * forced by putting a folder in the file's place, by a file size limit or by folder rights. Damage
 * is made by cutting the file or overwriting it.
 */
#include "library/lists/readerlists.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/globals.h"
#include "core/programstart.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/librarymachines.h"
#include "library/lists/contentsoverlay.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "support/childprocess.h"
#include "support/log_capture.h"
#include "support/settingssets.h"
#include "support/test_support.h"

namespace {

using plat::SettingsHive;
using plat::SettingsValue;

// The last two parts are the Group and ProjectName that SetUp writes to Quillarium.cfg. Change one
// without the other and the readers store under a path at which no test looks.
const std::string kPath = "\\SOFTWARE\\Gruppe\\Projekt";

// A null list gives no lines, so the result of GetBasket or SearchNotes can be passed on
// unchecked. The lines are copied, which keeps them valid after the list has changed or a
// temporary result is gone.
std::vector<std::string> Lines(const TStringList* list) {
  return list ? std::vector<std::string>(list->begin(), list->end()) : std::vector<std::string>{};
}

// A bar follows each line, the last included, so an empty list ("") and a list with one empty line
// ("|") stay apart in a comparison. The lines "a" and "b" give "a|b|".
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "|";
  return text;
}

// The settings object and its book set as the program has them between start and exit.
struct RunningReader {
  // The settings object owns the book set through FBookSet; set is a plain pointer to it and is
  // good for as long as this object lives. In the tests s.tools reaches the settings object and
  // s-> the book set.
  TTools tools;
  TBookSet* set = nullptr;

  // Sets up a reader without reading any stored list: a test that wants the stored state calls
  // LoadUserData, and ReadRegistryValues for the contents edits. The product configuration is read
  // before the store's path is built, and GlobalTools is set before the book set is made.
  explicit RunningReader(const std::string& wildcards = "*") {
    tools.ReadProductConfig();
    tools.BuildRegistryPath();
    tools.FOptions.SetValue("WILDCARDS", wildcards);
    GlobalTools = &tools;
    tools.FBookSet = TakeOwnership(new TBookSet(plat::FromNativePath(plat::ProgramFolder())));
    set = tools.FBookSet.get();
  }
  // The pointer is cleared before the settings object goes away, so it does not dangle. It is not
  // put back to an earlier reader: where two live in one test, the later one takes GlobalTools
  // over, and the end of either leaves it null.
  ~RunningReader() { GlobalTools = nullptr; }
  TBookSet* operator->() { return set; }
};

// Gives each test a start with no user settings, no installed settings and no index file, and
// offers ways to read and write the store past the reader's own code.
class ReaderListsTest : public ::testing::Test {
 protected:
  // InitProgramPaths comes first, before any of the folders below is asked for.
  void SetUp() override {
    InitProgramPaths();
    // One test program runs every test in one folder when started by hand.
    std::filesystem::remove(plat::UserHivePath());
    std::filesystem::remove(MachineHive());
    // The document index is a file of its own outside the settings store, so removing the two
    // hives would leave an index from an earlier test to be loaded.
    std::filesystem::remove_all(plat::ProgramFolder() + "DynData");
    quilltest::WriteFile(plat::ProgramFolder() + "Quillarium.cfg",
                         "[Quillarium]\r\nGroup=Gruppe\r\nProjectName=Projekt\r\n");
  }
  static std::string MachineHive() { return plat::ProgramFolder() + "Quillarium.machine.settings"; }
  // Reads the file into a hive of its own, so a check sees what is on disk and not what a reader
  // holds in memory. A failed load is reported but does not stop the test, since an ASSERT cannot
  // be used in a function that returns a value.
  static SettingsHive UserHiveOnDisk() {
    SettingsHive hive;
    EXPECT_TRUE(hive.Load(plat::UserHivePath())) << hive.LastError();
    return hive;
  }
  // Gives lines such as "0001:alt2". The value found is used without a null check because its name
  // has just come from the same hive and key.
  static std::vector<std::string> ValuesOnDisk(const SettingsHive& hive, const std::string& key) {
    std::vector<std::string> values;
    for (const auto& name : hive.ValueNames(key)) values.push_back(name + ":" + hive.FindValue(key, name)->bytes);
    return values;
  }
  // The values are named v0, v1 and so on, unlike the 0001, 0002 of a reader's save, so a leftover
  // shows up after a save. A failed ASSERT leaves this helper only; the calling test goes on.
  static void WriteUser(const std::string& key, const std::vector<std::string>& values) {
    plat::TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(key, true));
    for (size_t i = 0; i < values.size(); ++i) reg.WriteString("v" + std::to_string(i), values[i]);
    ASSERT_TRUE(reg.CloseKey()) << reg.LastError();
  }
};

// ---------------------------------------------------------------------------------------
// Bookmarks and print marks

TEST_F(ReaderListsTest, BookmarksAndPrintmarksAddFindAndDeleteExactly) {
  RunningReader s;
  // Pointers to the member functions of one kind of mark. The same checks then run over bookmarks
  // and print marks, which must follow the same rules.
  struct Marks {
    const char* name;
    bool (TReaderLists::*add)(const std::string&);
    void (TReaderLists::*find)(const std::string&, std::string&) const;
    bool (TReaderLists::*remove)(const std::string&);
    const TStringList& (TReaderLists::*list)() const;
  } const kinds[] = {
      {"bookmarks", &TReaderLists::AddBookmark, &TReaderLists::FindBookmark, &TReaderLists::DeleteBookmark,
       &TReaderLists::Bookmarks},
      {"print marks", &TReaderLists::AddPrintmark, &TReaderLists::FindPrintmark, &TReaderLists::DeletePrintmark,
       &TReaderLists::Printmarks},
  };
  for (const Marks& m : kinds) {
    SCOPED_TRACE(m.name);
    TReaderLists& lists = *s.set;
    EXPECT_TRUE((lists.*m.add)(" mainbook/mainbook/kap1.xml#s2 "));
    EXPECT_FALSE((lists.*m.add)("mainbook/mainbook/kap1.xml#s2")) << "already there (trimmed)";
    EXPECT_TRUE((lists.*m.add)("mainbook/mainbook/KAP1.xml#s2")) << "exact, case counts";
    EXPECT_TRUE((lists.*m.add)("mainbook/mainbook/kap2.xml"));
    EXPECT_EQ(Lines(&(lists.*m.list)()).size(), 3u);

    std::string found;
    (lists.*m.find)("mainbook/mainbook/kap2.xml", found);
    EXPECT_EQ(found, "mainbook/mainbook/kap2.xml");
    (lists.*m.find)("mainbook/mainbook/kap1.xml#s3", found);
    EXPECT_EQ(found, "mainbook/mainbook/kap1.xml#s2") << "the page's first mark";
    (lists.*m.find)("mainbook/mainbook/kap3.xml#s2", found);
    // The result is emptied when nothing is found. Until this call it still held the kap1 mark of
    // the search before, which a caller would otherwise take for a hit.
    EXPECT_EQ(found, "");
    (lists.*m.find)("#s2", found);
    EXPECT_EQ(found, "") << "no page given";

    // Finding falls back to the page, deleting does not: the address without "#s2" names no entry
    // and so removes nothing. Blanks around the address are dropped here as they are when adding.
    EXPECT_FALSE((lists.*m.remove)("mainbook/mainbook/kap1.xml"));
    EXPECT_TRUE((lists.*m.remove)(" mainbook/mainbook/KAP1.xml#s2"));
    EXPECT_EQ(Lines(&(lists.*m.list)()),
              (std::vector<std::string>{"mainbook/mainbook/kap1.xml#s2", "mainbook/mainbook/kap2.xml"}));
  }
}

// ---------------------------------------------------------------------------------------
// Notes

TEST_F(ReaderListsTest, NotesWithPositionMarksAreKeptPerMark) {
  RunningReader s;
  s->SetNote("mainbook/mainbook/kap1.xml", "erste", "9");
  s->SetNote("mainbook/mainbook/kap1.xml", "zweite", "5");
  s->SetNote("mainbook/mainbook/kap1.xml", "dritte", "59");
  s->SetNote("mainbook/mainbook/kap2.xml", "andere", "7");

  std::string ids;
  s->GetNotePositions("MAINBOOK/mainbook/kap1.xml", ids);
  // The marks are sorted as text, not as numbers and not in the order entered (9, 5, 59). That is
  // why 59 stands before 7 and 9 in the next result, where an empty address collects the marks of
  // both pages.
  EXPECT_EQ(ids, "5\r59\r9");
  s->GetNotePositions("", ids);
  EXPECT_EQ(ids, "5\r59\r7\r9");

  // A mark replaces only its own note; "5" is not a part of "59".
  s->SetNote("Mainbook/mainbook/kap1.xml", "neu", "5");
  std::string url = "mainbook/mainbook/kap1.xml", text, mark;
  s->FindNote(url, "59", text, &mark);
  EXPECT_EQ(text, "dritte");
  s->FindNote(url, "5", text, &mark);
  EXPECT_EQ(text, "neu");
  EXPECT_EQ(mark, "5");
  EXPECT_EQ(s->Notes()[1].Key, "Mainbook/mainbook/kap1.xml") << "stored under the new spelling";
  ASSERT_EQ(s->Notes().size(), 4u);

  // Without a mark the first note of the page is replaced.
  s->SetNote(" mainbook/mainbook/kap1.xml ", "ohne");
  // The first note of the page was the one with mark "9". It is replaced in its place and loses
  // that mark, so the count stays at four and the notes with marks 5 and 59 are untouched.
  EXPECT_EQ(s->Notes()[0], (TNote{"mainbook/mainbook/kap1.xml", "ohne", ""}));
  ASSERT_EQ(s->Notes().size(), 4u);

  // A mark that no note of the page has deletes nothing, rather than falling back to another note.
  // With the right mark the address is compared without regard to case.
  EXPECT_FALSE(s->DeleteNote("mainbook/mainbook/kap2.xml", "70"));
  EXPECT_TRUE(s->DeleteNote("MAINBOOK/mainbook/kap2.xml", "7"));
  EXPECT_FALSE(s->DeleteNote("MAINBOOK/mainbook/kap1.xml", "")) << "without a mark the key must be exact";
  EXPECT_TRUE(s->DeleteNote("mainbook/mainbook/kap1.xml", ""));
  EXPECT_EQ(s->Notes().size(), 2u);
}

TEST_F(ReaderListsTest, FindNoteAndGetNoteFallBackToThePage) {
  RunningReader s;
  s->SetNote("mainbook/mainbook/kap1.xml#s2", "am Abschnitt", "3");
  s->SetNote("mainbook/mainbook/kap2.xml", "Seite");

  // FindNote changes the address it is given when it had to fall back: "#s9" has no note, so the
  // page's note at "#s2" is returned and the address becomes "#s2". With mark 4 nothing fits and
  // the address stays. An address that differs in case alone is found and keeps the caller's
  // spelling.
  struct Case {
    std::string url, mark, text, urlAfter;
  } const cases[] = {
      {"mainbook/mainbook/kap2.xml", "", "Seite", "mainbook/mainbook/kap2.xml"},
      {"mainbook/mainbook/kap1.xml#s9", "", "am Abschnitt", "mainbook/mainbook/kap1.xml#s2"},
      {"mainbook/mainbook/kap1.xml#s9", "3", "am Abschnitt", "mainbook/mainbook/kap1.xml#s2"},
      {"mainbook/mainbook/kap1.xml#s9", "4", "", "mainbook/mainbook/kap1.xml#s9"},
      {"MAINBOOK/mainbook/kap1.xml#s2", "3", "am Abschnitt", "MAINBOOK/mainbook/kap1.xml#s2"},
      {"mainbook/mainbook/kap3.xml", "", "", "mainbook/mainbook/kap3.xml"},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // The text starts with old content, so the rows that expect "" also prove that a miss clears
    // it.
    std::string url = c.url, text = "alt";
    s->FindNote(url, c.mark, text);
    EXPECT_EQ(text, c.text) << c.url << " mark " << c.mark;
    EXPECT_EQ(url, c.urlAfter) << c.url << " mark " << c.mark;
  }

  std::string text, mark;
  s->GetNote("mainbook/mainbook/kap1.xml", text, &mark);
  EXPECT_EQ(text, "am Abschnitt") << "the first note that begins with the url";
  EXPECT_EQ(mark, "3");
  // GetNote looks for a note whose key begins with the address as given. No key begins with
  // "kap1.xml#s9", while "kap1.xml" is the beginning of "kap1.xml#s2".
  s->GetNote("mainbook/mainbook/kap1.xml#s9", text);
  EXPECT_EQ(text, "") << "GetNote does not cut the anchor";
}

TEST_F(ReaderListsTest, DocumentNotesOfAPage) {
  RunningReader s;
  const auto notes = [&](const std::string& url) {
    std::vector<std::string> lines;
    for (const TNote& note : s->GetDocumentNotes(url)) lines.push_back(note.Key + "=" + note.Text);
    return lines;
  };
  EXPECT_TRUE(notes("kap1.xml").empty());
  s->SetNote("mainbook/mainbook/kap1.xml#a", "eins", "1");
  s->SetNote("mainbook/mainbook/kap2.xml", "zwei");
  s->SetNote("mainbook/mainbook/kap1.xml#b", "drei \xFE mit Dorn");

  // Blanks and the anchor "#x" are dropped from the address before comparing, so both notes of the
  // page come back, in the order they were entered and with their own anchors.
  EXPECT_EQ(notes(" mainbook/mainbook/kap1.xml#x"),
            (std::vector<std::string>{"mainbook/mainbook/kap1.xml#a=eins",
                                      "mainbook/mainbook/kap1.xml#b=drei \xFE mit Dorn"}));
  EXPECT_EQ(notes("kap2.xml"), std::vector<std::string>{"mainbook/mainbook/kap2.xml=zwei"})
      << "a bare file name finds notes stored under full keys";
  // A bare file name fits any folder, but a folder that is given has to match: "other/" is not
  // where the note was stored.
  EXPECT_TRUE(notes("other/kap2.xml").empty());
  EXPECT_EQ(s->GetDocumentNotes("kap1.xml#a").at(0).Mark, "1");
}

TEST_F(ReaderListsTest, SearchNotesHonoursWildcardsAtTheEnds) {
  // Both characters in this option work as wildcards, which is why the "*test" and "%test" rows
  // below expect the same hits.
  RunningReader s("*%");
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"a", "Das ist ein Test."},     {"b", "test und mehr"}, {"c", "Wir testen"},
      {"d", "\"Test am Anfang\""},    {"e", "Protest"},       {"f", "Test"},
      {"g", "zwei Zeilen test\r\nx"},
  };
  for (const auto& [key, text] : notes) s->SetNote(key, text);

  // Traced for "*test": "Test." in a has one last character after the word and "test " in b a
  // blank, so both count. "testen" in c goes on for two letters, in "Protest" and "Test" nothing
  // follows, and in g a line break follows with more text behind it. With "*test*" both conditions
  // must hold. A wildcard alone finds nothing.
  struct Case {
    std::string term, keys;
  } const cases[] = {
      // Ends there: followed by a blank, or by one last character (not by none).
      {"*test", "a|b|d|"},
      {"%test", "a|b|d|"},
      // Begins there: after a blank, or at the start of the text (its quote removed).
      {"test*", "a|b|c|d|f|g|"},
      {"*test*", "a|b|d|"},
      {"test", "a|b|c|d|e|f|g|"},
      {" TEST ", "a|b|c|d|e|f|g|"},
      {"zeilen test", "g|"},
      {"*", ""},
      {"", ""},
      {"fehlt", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Join(Lines(s->SearchNotes(c.term).get())), c.keys) << c.term;

  // A second note under the key "a", told apart by its mark. It stands at the end of the list, so
  // its key comes last in the result and appears twice.
  s->SetNote("a", "Test!", "2");
  EXPECT_EQ(Join(Lines(s->SearchNotes("*test").get())), "a|b|d|a|") << "once per matching note";
  // No hit gives a null pointer, not an empty list, so callers have to check before they use the
  // result.
  EXPECT_EQ(s->SearchNotes("fehlt"), nullptr);
}

TEST_F(ReaderListsTest, NoteLineFormSplitsAtTheLastThornAfterTheKey) {
  // The first "=" ends the key and the last 0xFE after it ends the text. A text that holds 0xFE
  // itself therefore stays whole as long as a mark follows it. A 0xFE before any "=" belongs to
  // the key.
  struct Case {
    std::string line;
    TNote note;
  } const cases[] = {
      {"k=text", {"k", "text", ""}},
      {"k=text\xFEowner", {"k", "text", "owner"}},
      {"k=a\xFE"
       "b\xFEowner",
       {"k",
        "a\xFE"
        "b",
        "owner"}},
      {"k=a=b", {"k", "a=b", ""}},
      {"k\xFEx", {"k\xFEx", "", ""}},
      {"k=", {"k", "", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TReaderLists::ParseNoteLine(c.line), c.note) << c.line;
    // A line without "=" is read as a key with empty text. Written out again it gains the "=", so
    // for that row the expected line is longer than the one read.
    EXPECT_EQ(TReaderLists::NoteLine(c.note), c.line.find('=') == std::string::npos ? c.line + "=" : c.line);
  }
}

// ---------------------------------------------------------------------------------------
// Baskets, saved searches, forms

TEST_F(ReaderListsTest, Baskets) {
  RunningReader s;
  // An unknown basket gives null, which differs from a basket that exists and holds no page.
  EXPECT_EQ(s->GetBasket("Korb"), nullptr);
  EXPECT_TRUE(s->AddToBasket("Korb", " mainbook/mainbook/kap1.xml "));
  EXPECT_FALSE(s->AddToBasket("KORB", "mainbook/mainbook/kap1.xml")) << "name without regard to case";
  EXPECT_TRUE(s->AddToBasket("korb", "mainbook/mainbook/KAP1.xml")) << "urls exact";
  EXPECT_TRUE(s->AddToBasket("Zweiter", "mainbook/mainbook/kap2.xml"));
  EXPECT_TRUE(s->AddToBasket("Zweiter", "mainbook/mainbook/kap1.xml"));
  EXPECT_EQ(Lines(&s->Baskets()), (std::vector<std::string>{"Korb", "Zweiter"}));
  EXPECT_EQ(Lines(s->GetBasket("zweiter")),
            (std::vector<std::string>{"mainbook/mainbook/kap2.xml", "mainbook/mainbook/kap1.xml"}));

  EXPECT_TRUE(s->IsInBasket("Korb", "mainbook/mainbook/kap1.xml "));
  EXPECT_FALSE(s->IsInBasket("Korb", "mainbook/mainbook/kap2.xml"));
  EXPECT_FALSE(s->IsInBasket("Fehlt", "mainbook/mainbook/kap1.xml"));
  std::string name;
  s->FindBasketOf("mainbook/mainbook/kap1.xml", name);
  EXPECT_EQ(name, "Korb") << "the first basket in list order";
  s->FindBasketOf("mainbook/mainbook/kap2.xml", name);
  EXPECT_EQ(name, "Zweiter");
  s->FindBasketOf("mainbook/mainbook/kap9.xml", name);
  EXPECT_EQ(name, "");

  // A missing basket and a missing page both give false and change nothing. The name is compared
  // without regard to case, the address exactly, so KAP1.xml stays when kap1.xml is taken out.
  EXPECT_FALSE(s->RemoveFromBasket("Fehlt", "mainbook/mainbook/kap1.xml"));
  EXPECT_FALSE(s->RemoveFromBasket("Korb", "mainbook/mainbook/kap9.xml"));
  EXPECT_TRUE(s->RemoveFromBasket("KORB", "mainbook/mainbook/kap1.xml"));
  EXPECT_EQ(Lines(s->GetBasket("Korb")), std::vector<std::string>{"mainbook/mainbook/KAP1.xml"});

  // A basket name is a key name of the settings store.
  EXPECT_FALSE(s->AddToBasket("a\\b", "x"));
  EXPECT_FALSE(s->AddToBasket("", "x"));
  // The refused names left nothing behind, not even an empty basket. A backslash separates the
  // parts of a key path, so a name that holds one could not stand for a single key below Baskets.
  EXPECT_EQ(s->Baskets().Count(), 2);
}

TEST_F(ReaderListsTest, SavedSearches) {
  RunningReader s;
  s->SetSearchHistory("Form:Suche1", "a=1,b=2");
  s->SetSearchHistory("Form:Suche2", "x");
  s->SetSearchHistory("Andere", "y");
  // Names are compared without regard to case, so this replaces "Form:Suche2" where it stands and
  // does not append a fourth search. The list is now Form:Suche1, FORM:suche2, Andere.
  s->SetSearchHistory("FORM:suche2", "z");
  std::string value, names;
  s->GetSearchHistory("form:suche2", value);
  EXPECT_EQ(value, "z");
  s->ListSearchHistory("Form:", names);
  EXPECT_EQ(names, "Suche1") << "prefix exact, removed; the replaced line took the new spelling";
  s->ListSearchHistory("form:", names);
  EXPECT_EQ(names, "");
  s->ListSearchHistory("", names);
  EXPECT_EQ(names, "Form:Suche1\rFORM:suche2\rAndere");

  // An empty query deletes the search of that name. Deleting a name that is not in the list, as
  // two lines further down, does nothing.
  s->SetSearchHistory("Andere", "");
  s->DeleteSearchHistory("form:suche1");
  s->DeleteSearchHistory("fehlt");
  s->ListSearchHistory("", names);
  EXPECT_EQ(names, "FORM:suche2");
}

TEST_F(ReaderListsTest, FormValuesAndPasswordsNeverKept) {
  RunningReader s;
  // The last argument names the fields to leave out, compared without regard to case: PIN drops
  // "pin=1234" and kennwort drops "Kennwort=geheim", so just "name=Anna" is kept for the page.
  s->SetFormValue(" mainbook/mainbook/form.xml ", "name=Anna,pin=1234,Kennwort=geheim", {"PIN", "kennwort"});
  // Storing compares the address exactly, so Form.xml gets a line of its own next to form.xml.
  // Looking up ignores case and takes the first that fits, which is why the upper-case address
  // below finds Carla and not Bert.
  s->SetFormValue("mainbook/mainbook/Form.xml", "name=Bert");
  s->SetFormValue("mainbook/mainbook/form.xml", "name=Carla,pin=99", {"pin"});
  EXPECT_EQ(Lines(&s->FormValues()), (std::vector<std::string>{"mainbook/mainbook/form.xml=name=Carla",
                                                               "mainbook/mainbook/Form.xml=name=Bert"}));

  std::string values;
  s->GetFormValue("MAINBOOK/mainbook/form.xml", values);
  EXPECT_EQ(values, "name=Carla") << "name without regard to case";
  s->GetFormValue("mainbook/mainbook/form.xml#abschnitt", values);
  EXPECT_EQ(values, "name=Carla") << "the page's first form";
  s->GetFormValue("mainbook/mainbook/fehlt.xml", values);
  EXPECT_EQ(values, "");

  ASSERT_TRUE(s->SaveUserData());
  // The whole file is searched for the secret texts, not just the form values, so a copy under any
  // other key would be noticed too.
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath()).find("1234"), std::string::npos);
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath()).find("geheim"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// Loading and saving

void FillLists(TBookSet& set, char variant, int count) {
  // Entry names are made of the variant and a number: 'a' with 5 gives a0 to a4. Sets of different
  // variants share no entry, so a mixture of two sets can be seen.
  const std::string v(1, variant);
  for (int i = 0; i < count; ++i) {
    const std::string n = v + std::to_string(i);
    set.AddBookmark("mainbook/mainbook/b" + n + ".xml");
    set.AddPrintmark("mainbook/mainbook/p" + n + ".xml");
    // Notes with an odd number get a mark, those with an even number none, so both forms are
    // stored and read back.
    set.SetNote("mainbook/mainbook/n" + n + ".xml", "Notiz " + n, i % 2 ? "m" + n : "");
    // The remainder spreads the pages over three baskets at most, whatever the count: 35 entries
    // still give Korb a0, a1 and a2. Tests that count baskets rely on this.
    set.AddToBasket("Korb " + v + std::to_string(i % 3), "mainbook/mainbook/k" + n + ".xml");
    set.SetSearchHistory("Suche" + n, "(" + n + ")");
    set.SetFormValue("mainbook/mainbook/f" + n + ".xml", "feld=" + n);
    set.DynDocIndex().Add("c:\\dok\\" + n + ".pdf=wort" + n);
  }
}

// Everything the settings store keeps, as one text.
std::string Snapshot(const TBookSet& set) {
  // The lists are separated by "#" and keep their order, so the same entries in another order give
  // a different text. The document index is left out, as it has its own file; tests that need it
  // add it themselves.
  std::string text = Join(Lines(&set.Bookmarks())) + "#" + Join(Lines(&set.Printmarks())) + "#";
  for (const TNote& note : set.Notes()) text += note.Key + "=" + note.Text + "^" + note.Mark + "|";
  text += "#";
  for (int i = 0; i < set.Baskets().Count(); ++i)
    text += set.Baskets()[i] + ":" + Join(Lines(set.GetBasket(set.Baskets()[i])));
  text += "#";
  for (const TSavedSearch& search : set.SearchHistory()) text += search.Name + "=" + search.Query + "|";
  return text + "#" + Join(Lines(&set.FormValues()));
}

TEST_F(ReaderListsTest, ListsComeBackAfterARestart) {
  // Texts that are hard to store: the byte 0xFE inside a text, at its end and as a mark, line
  // breaks, quotes, blanks at both ends, an empty text, and two notes on one page told apart by
  // their mark.
  const std::vector<TNote> hard = {
      {"mainbook/mainbook/a.xml", "Dorn \xFE in der Mitte", ""},
      {"mainbook/mainbook/a.xml", "endet mit Dorn \xFE", "17"},
      {"mainbook/mainbook/b.xml", "Komma, \"Zitat\", 'einfach'\r\nzweite Zeile\n\tdritte\r\n", ""},
      {"mainbook/mainbook/c.xml", "  Blanks rundum  ", "\xFE"},
      {"mainbook/mainbook/d.xml", "Prozent %41 und = und \\ und [x] und \xE4\xF6\xFC\xDF", "Besitzer"},
      {"mainbook/mainbook/e.xml", "", ""},
  };
  std::string before;
  {
    RunningReader s;
    s->LoadUserData();
    FillLists(*s.set, 'a', 5);
    for (const TNote& note : hard) s->SetNote(note.Key, note.Text, note.Mark);
    s->AddBookmark("");  // the empty bookmark, as a loaded empty value gives
    before = Snapshot(*s.set) + Join(Lines(&s->DynDocIndex()));
    ASSERT_TRUE(s->SaveUserData());
  }
  RunningReader s;
  s->LoadUserData();
  EXPECT_EQ(Snapshot(*s.set) + Join(Lines(&s->DynDocIndex())), before);
  for (const TNote& note : hard) {
    std::string url = note.Key, text;
    s->FindNote(url, note.Mark, text);
    EXPECT_EQ(text, note.Text) << note.Key;
  }

  // On disk under the settings object's path, values numbered from 0001.
  SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(disk.ValueNames(kPath + "\\Bookmarks"),
            (std::vector<std::string>{"0001", "0002", "0003", "0004", "0005", "0006"}));
  // FillLists made notes 0001 to 0005, so the first hard note is 0006. Its text keeps its 0xFE,
  // because the marks are stored apart under NoteMarks with the same numbers. The second hard note
  // is thus 0007 in both keys.
  EXPECT_EQ(disk.FindValue(kPath + "\\Notes", "0006")->bytes, "mainbook/mainbook/a.xml=Dorn \xFE in der Mitte");
  EXPECT_EQ(disk.FindValue(kPath + "\\NoteMarks", "0007")->bytes, "17");
  EXPECT_EQ(disk.KeyNames(kPath + "\\Baskets"), (std::vector<std::string>{"Korb a0", "Korb a1", "Korb a2"}));
}

TEST_F(ReaderListsTest, SavingReplacesWhateverTheKeysHeld) {
  WriteUser(kPath + "\\Bookmarks", {"alt1", "alt2", " alt3 ", "alt4", "alt5"});
  WriteUser(kPath + "\\Bookmarks\\Unterschluessel", {"x"});
  WriteUser(kPath + "\\Baskets\\Alter Korb", {" x ", "", "y"});
  WriteUser(kPath + "\\Forms", {"alt=1"});
  {
    RunningReader s;
    s->LoadUserData();
    // Loading trims the values, so " alt3 " becomes "alt3". It does not matter that they are named
    // v0 to v4 and not numbered from 0001.
    EXPECT_EQ(Lines(&s->Bookmarks()), (std::vector<std::string>{"alt1", "alt2", "alt3", "alt4", "alt5"}));
    EXPECT_EQ(Lines(s->GetBasket("alter korb")), (std::vector<std::string>{"x", "y"})) << "empty values skipped";
    s->DeleteBookmark("alt1");
    s->DeleteBookmark("alt4");
    s->RemoveFromBasket("Alter Korb", "x");
    s->AddToBasket("Neuer Korb", "z");
    ASSERT_TRUE(s->SaveUserData());
  }
  SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(ValuesOnDisk(disk, kPath + "\\Bookmarks"),
            (std::vector<std::string>{"0001:alt2", "0002:alt3", "0003:alt5"}));
  // The save replaces the whole key: the values v0 to v4 are gone and so is the key below it. The
  // Forms list, not changed by this reader, is renumbered to 0001 as well.
  EXPECT_TRUE(disk.KeyNames(kPath + "\\Bookmarks").empty());
  EXPECT_EQ(ValuesOnDisk(disk, kPath + "\\Forms"), std::vector<std::string>{"0001:alt=1"});
  EXPECT_EQ(disk.KeyNames(kPath + "\\Baskets"), (std::vector<std::string>{"Alter Korb", "Neuer Korb"}));
  EXPECT_EQ(ValuesOnDisk(disk, kPath + "\\Baskets\\Alter Korb"), std::vector<std::string>{"0001:y"});
}

TEST_F(ReaderListsTest, InstalledNotesServeUntilTheReaderHasNotes) {
  // Stands in for notes delivered with the installation. They are in the line form, the mark
  // behind 0xFE, and no NoteMarks key goes with them.
  SettingsHive machine;
  machine.SetValue(kPath + "\\Notes", "1", SettingsValue::String(" mainbook/mainbook/a.xml=Vorgabe\xFEHaus "));
  machine.SetValue(kPath + "\\Notes", "2", SettingsValue::String("mainbook/mainbook/b.xml=zweite"));
  ASSERT_TRUE(machine.Save(MachineHive()));
  {
    RunningReader s;
    s->LoadUserData();
    ASSERT_EQ(s->Notes().size(), 2u);
    EXPECT_EQ(s->Notes()[0], (TNote{"mainbook/mainbook/a.xml", "Vorgabe", "Haus"})) << "the line form, trimmed";
    // One change is enough to make the whole list the reader's own: the save stores the installed
    // note on a.xml along with the changed one. The third note that the installation gains below
    // therefore does not appear at the next start.
    s->SetNote("mainbook/mainbook/b.xml", "eigene");
    ASSERT_TRUE(s->SaveUserData());
  }
  // The installation's notes change; the reader keeps his own.
  machine.SetValue(kPath + "\\Notes", "3", SettingsValue::String("mainbook/mainbook/c.xml=neu"));
  ASSERT_TRUE(machine.Save(MachineHive()));
  SettingsHive machineBefore;
  ASSERT_TRUE(machineBefore.Load(MachineHive()));
  RunningReader s;
  s->LoadUserData();
  ASSERT_EQ(s->Notes().size(), 2u);
  EXPECT_EQ(s->Notes()[0], (TNote{"mainbook/mainbook/a.xml", "Vorgabe", "Haus"}));
  EXPECT_EQ(s->Notes()[1], (TNote{"mainbook/mainbook/b.xml", "eigene", ""}));
  // This reader loaded his own notes with the installed ones present as well. Saving again makes
  // sure that the comparison below covers a save made after the installation's notes have changed.
  ASSERT_TRUE(s->SaveUserData());
  SettingsHive machineAfter;
  ASSERT_TRUE(machineAfter.Load(MachineHive()));
  EXPECT_TRUE(machineAfter == machineBefore) << "the machine hive is never written";
}

TEST_F(ReaderListsTest, NotesInTheLineFormAreImported) {
  // Notes kept before their marks were stored apart.
  WriteUser(kPath + "\\Notes", {"mainbook/mainbook/a.xml=Text\xFE"
                                "12",
                                "mainbook/mainbook/b.xml=ohne Marke "});
  {
    RunningReader s;
    s->LoadUserData();
    ASSERT_EQ(s->Notes().size(), 2u);
    // There are no stored marks here, so the value is split at its 0xFE into text and mark, and
    // blanks at the ends are cut off.
    EXPECT_EQ(s->Notes()[0], (TNote{"mainbook/mainbook/a.xml", "Text", "12"}));
    EXPECT_EQ(s->Notes()[1], (TNote{"mainbook/mainbook/b.xml", "ohne Marke", ""}));
    s->SetNote("mainbook/mainbook/b.xml", "mit \xFE Dorn ");
    ASSERT_TRUE(s->SaveUserData());
  }
  RunningReader s;
  s->LoadUserData();
  // After the first save the marks are stored apart, so the text is no longer split or trimmed:
  // its 0xFE and its last blank both survive.
  EXPECT_EQ(s->Notes()[1], (TNote{"mainbook/mainbook/b.xml", "mit \xFE Dorn ", ""}));
}

TEST_F(ReaderListsTest, DynamicDocumentIndexFileIsCrLfLinesInListOrder) {
  const std::string file = plat::ProgramFolder() + "DynData/DynDokIdx.idx";
  {
    RunningReader s;
    // Checked first, because a reader without a data folder saves without an error and writes no
    // index file.
    ASSERT_EQ(s->DynDataDir(), plat::FromNativePath(plat::ProgramFolder()) + "DynData");
    s->LoadUserData();
    s->DynDocIndex().Add("/home/leser/z.pdf=zebra,\"zwei worte\"");
    s->DynDocIndex().Add("c:\\dok\\\xE4rger.doc=\xE4rger,apfel");
    ASSERT_TRUE(s->SaveUserData());
  }
  // The lines stand in the order they were added, "/home" before "c:", and not sorted. The Latin-1
  // bytes go to the file unchanged.
  EXPECT_EQ(quilltest::ReadFile(file),
            "/home/leser/z.pdf=zebra,\"zwei worte\"\x0D\x0A"
            "c:\\dok\\\xE4rger.doc=\xE4rger,apfel\x0D\x0A");
  {
    RunningReader s;
    s->LoadUserData();
    EXPECT_EQ(Lines(&s->DynDocIndex()), (std::vector<std::string>{"/home/leser/z.pdf=zebra,\"zwei worte\"",
                                                                  "c:\\dok\\\xE4rger.doc=\xE4rger,apfel"}));
    s->DynDocIndex().Clear();
    ASSERT_TRUE(s->SaveUserData());
  }
  EXPECT_FALSE(std::filesystem::exists(file)) << "an empty index deletes the file";
  RunningReader s;
  s->LoadUserData();
  EXPECT_TRUE(s->DynDocIndex().Empty());
  EXPECT_TRUE(s->SaveUserData()) << "nothing to delete";

  // Without a writable program folder there is no data folder and no index file.
  TBookSet readOnly("/proc/quill-no-folder/");
  // No folder can be created below /proc, whatever rights the test runs with. An index that has
  // nowhere to go is not a failed save: SaveUserData still gives true and nothing is logged,
  // although the index holds an entry.
  EXPECT_EQ(readOnly.DynDataDir(), "");
  readOnly.DynDocIndex().Add("a=b");
  quilltest::LogCapture log;
  EXPECT_TRUE(readOnly.SaveUserData());
  EXPECT_TRUE(log.Lines().empty());
}

// The user hive's place taken by a folder: nothing can be saved there.
struct BlockedHive {
  // The place must be free, so a test that already has a settings file renames it first and puts
  // it back after this object is gone. Unlike missing rights, a folder in the file's place also
  // stops the superuser. The destructor's rmdir removes just an empty folder.
  BlockedHive() { EXPECT_EQ(::mkdir(plat::UserHivePath().c_str(), 0700), 0); }
  ~BlockedHive() { ::rmdir(plat::UserHivePath().c_str()); }
};

TEST_F(ReaderListsTest, AFailedSaveKeepsTheOldListsAndSaysSo) {
  {
    RunningReader s;
    s->LoadUserData();
    FillLists(*s.set, 'a', 3);
    ASSERT_TRUE(s->SaveUserData());
  }
  const std::string saved = quilltest::ReadFile(plat::UserHivePath());
  {
    RunningReader s;
    s->LoadUserData();
    s->DeleteBookmark("mainbook/mainbook/ba0.xml");
    s->SetNote("mainbook/mainbook/na0.xml", "neu");
    quilltest::LogCapture log;
    // The stored file steps aside for the folder and is put back before the retry, so the second
    // save meets the same stored lists as if the trouble had passed.
    std::filesystem::rename(plat::UserHivePath(), plat::UserHivePath() + ".weg");
    {
      BlockedHive blocked;
      EXPECT_FALSE(s->SaveUserData());
    }
    std::filesystem::rename(plat::UserHivePath() + ".weg", plat::UserHivePath());
    ASSERT_FALSE(log.Lines().empty());
    EXPECT_NE(log.Lines().back().find("konnten nicht gespeichert werden"), std::string::npos) << log.Lines().back();
    EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath()), saved);
    // Once the cause is gone, the next save stores the lists.
    EXPECT_TRUE(s->SaveUserData());
  }
  RunningReader s;
  s->LoadUserData();
  std::string found, text;
  s->FindBookmark("mainbook/mainbook/ba0.xml", found);
  EXPECT_EQ(found, "");
  s->GetNote("mainbook/mainbook/na0.xml", text);
  EXPECT_EQ(text, "neu");
}

TEST_F(ReaderListsTest, ReaderIsToldWhenNothingCanBeStored) {
  BlockedHive blocked;
  RunningReader s;
  std::vector<std::string> shown;
  // The handler has to be set before LoadUserData, which is where the reader finds out that
  // nothing can be stored and says so.
  s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  s->LoadUserData();
  EXPECT_EQ(shown, std::vector<std::string>{
                       "ACHTUNG: Es k\xF6nnen keine Informationen (Notizen,Lesezeichen,etc.) gespeichert werden!"});
}

// ---------------------------------------------------------------------------------------
// Two readers, failed saves, sizes and names holding "="

using quilltest::InChild;
using quilltest::WaitFor;

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A plain second start runs beside the first: both add and delete bookmarks, notes,
// basket entries, saved searches and contents edits, each saving after every change, at
// the same time. Nothing either did is lost, and what one deleted does not come back from
// the other's stored copy.
TEST_F(ReaderListsTest, TwoReadersSavingAtOnceKeepEachOthersChanges) {
  constexpr int kRounds = 30;
  {
    RunningReader s;
    s->LoadUserData();
    // One entry per reader in each list, stored before either child starts. Both children load all
    // of them, and each later deletes its own while the other still holds it.
    for (const char* who : {"A", "B"}) {
      const std::string w = who;
      s->AddBookmark("mainbook/mainbook/alt" + w + ".xml");
      s->SetNote("mainbook/mainbook/alt" + w + ".xml", "alte Notiz " + w);
      s->AddToBasket("Korb", "mainbook/mainbook/alt" + w + ".xml");
      s->SetSearchHistory("alt " + w, "(alt)");
      s.tools.FDynamicToc.Add(std::string(w == "A" ? "7" : "8") + ".0=deleted");
    }
    ASSERT_TRUE(s->SaveUserData());
    ASSERT_TRUE(s.tools.SaveDynamicToc());
  }
  // Children report on ready once they have loaded, and wait on go. Without this meeting point one
  // could finish its saves before the other had read the store, and nothing would have to be
  // merged.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  // The body runs in a child process, whose failed checks would not reach this test. It therefore
  // returns a bool, and the parent checks the exit code. The name is captured by value, as it is a
  // parameter of the outer function.
  auto reader = [&](const std::string& who) {
    return InChild([&, who] {
      RunningReader s;
      s.tools.ReadRegistryValues();
      s->LoadUserData();
      // Neither saves before both have read.
      char byte = 0;
      if (::write(ready[1], "r", 1) != 1 || ::read(go[0], &byte, 1) != 1) return false;
      bool ok = true;
      for (int i = 0; i < kRounds; ++i) {
        const std::string n = who + std::to_string(i);
        s->AddBookmark("mainbook/mainbook/b" + n + ".xml");
        s->SetNote("mainbook/mainbook/n" + n + ".xml", "Notiz " + n, i % 2 ? "m" : "");
        s->AddToBasket("Korb", "mainbook/mainbook/k" + n + ".xml");
        s->SetSearchHistory("Suche " + n, "(" + n + ")");
        if (i == kRounds / 2) {
          // Each deletes what it stored itself before, while the other runs.
          const std::string own = "mainbook/mainbook/alt" + who + ".xml";
          s->DeleteBookmark(own);
          s->DeleteNote(own, "");
          s->RemoveFromBasket("Korb", own);
          s->DeleteSearchHistory("alt " + who);
          s.tools.FDynamicToc.Delete(s.tools.FDynamicToc.IndexOf(std::string(who == "A" ? "7" : "8") + ".0=deleted"));
        }
        // The save stands before "&& ok", so it is made in every round even after an earlier one
        // has failed.
        ok = s->SaveUserData() && ok;
        s.tools.FDynamicToc.Add(std::string(who == "A" ? "100" : "200") + ".0." + std::to_string(i) + "=,,\"" + n +
                                ".xml\"," + n);
        // Both add an entry at the same place too, the first key free in what each holds
        // (as the contents pane does): one of them moves on.
        int free = 0;
        while (IndexOfTocKey(s.tools.FDynamicToc, "300.0." + std::to_string(free)) >= 0) ++free;
        s.tools.FDynamicToc.Add("300.0." + std::to_string(free) + "=,,\"gleich" + n + ".xml\",gleich" + n);
        ok = s.tools.SaveDynamicToc() && ok;
      }
      return ok;
    });
  };
  pid_t a = reader("A");
  pid_t b = reader("B");
  char bytes[2];
  // Two reads of one byte, one per child, since a single read of two bytes may return as soon as
  // the first has come. The two bytes written to go then release both children together.
  ASSERT_EQ(::read(ready[0], bytes, 1), 1);
  ASSERT_EQ(::read(ready[0], bytes + 1, 1), 1);
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  EXPECT_EQ(WaitFor(a), 0);
  EXPECT_EQ(WaitFor(b), 0);
  for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);

  RunningReader s;
  s.tools.ReadRegistryValues();
  s->LoadUserData();
  const std::vector<std::string> bookmarks = Lines(&s->Bookmarks());
  const std::vector<std::string> basket = Lines(s->GetBasket("Korb"));
  const std::vector<std::string> toc = Lines(&s.tools.FDynamicToc);
  // Thirty rounds by two readers give 60 entries, so the two stored at the beginning are gone. The
  // contents edits come to 120, because each reader adds two per round.
  EXPECT_EQ(bookmarks.size(), 2u * kRounds);
  EXPECT_EQ(s->Notes().size(), 2u * kRounds);
  EXPECT_EQ(basket.size(), 2u * kRounds);
  EXPECT_EQ(s->SearchHistory().size(), 2u * kRounds);
  EXPECT_EQ(toc.size(), 4u * kRounds) << Join(toc);
  for (const char* who : {"A", "B"}) {
    for (int i = 0; i < kRounds; ++i) {
      const std::string n = who + std::to_string(i);
      EXPECT_TRUE(Has(bookmarks, "mainbook/mainbook/b" + n + ".xml")) << n;
      EXPECT_TRUE(Has(basket, "mainbook/mainbook/k" + n + ".xml")) << n;
      std::string url = "mainbook/mainbook/n" + n + ".xml", text, query;
      s->FindNote(url, i % 2 ? "m" : "", text);
      EXPECT_EQ(text, "Notiz " + n);
      s->GetSearchHistory("Suche " + n, query);
      EXPECT_EQ(query, "(" + n + ")");
      int found = 0;
      int same = 0;
      for (const std::string& line : toc) {
        // Only the end of the line is compared, because a save may have moved the entry to another
        // key. The comma and quote before the name keep the "gleich" lines from counting here.
        found += line.ends_with(",\"" + n + ".xml\"," + n);
        same += line.ends_with(",\"gleich" + n + ".xml\",gleich" + n);
      }
      EXPECT_EQ(found, 1) << "contents entry " << n;
      EXPECT_EQ(same, 1) << "contents entry added at the same place " << n;
    }
  }
  std::string text;
  s->GetNote("mainbook/mainbook/altA.xml", text);
  EXPECT_EQ(text, "") << "a deleted note stays deleted";
  EXPECT_FALSE(Has(bookmarks, "mainbook/mainbook/altA.xml"));
  EXPECT_FALSE(Has(bookmarks, "mainbook/mainbook/altB.xml"));
  EXPECT_FALSE(Has(toc, "7.0=deleted"));
  EXPECT_FALSE(Has(toc, "8.0=deleted"));
}

TEST_F(ReaderListsTest, AContentsEntryMovedByAnotherReadersSaveIsEditedAndDeletedWhereItWent) {
  // Both readers load an empty store before either saves, so each takes the key 300.0.0 to be
  // free. The one that saves second has to give way.
  RunningReader a;
  a.tools.ReadRegistryValues();
  RunningReader b;
  b.tools.ReadRegistryValues();
  b.tools.FDynamicToc.Add("300.0.0=,,\"b.xml\",B");
  ASSERT_TRUE(b.tools.SaveDynamicToc());
  a.tools.FDynamicToc.Add("300.0.0=,,\"a.xml\",A");
  std::vector<std::pair<std::string, std::string>> moved;
  // The optional argument receives pairs of old and new key, so a caller that remembers an entry
  // by its key can follow it.
  ASSERT_TRUE(a.tools.SaveDynamicToc(&moved));
  EXPECT_EQ(moved, (std::vector<std::pair<std::string, std::string>>{{"300.0.0", "300.0.1"}}));
  EXPECT_EQ(Lines(&a.tools.FDynamicToc), std::vector<std::string>{"300.0.1=,,\"a.xml\",A"});
  // Reads the contents edits into a new reader, which shows what the next start would find and not
  // what a or b holds.
  auto stored = [] {
    RunningReader fresh;
    fresh.tools.ReadRegistryValues();
    return Lines(&fresh.tools.FDynamicToc);
  };
  // Edited and deleted at the old key, the entry was copied and then came back.
  a.tools.FDynamicToc.SetString(0, "300.0.1=,,\"a.xml\",A2");
  ASSERT_TRUE(a.tools.SaveDynamicToc());
  EXPECT_EQ(stored(), (std::vector<std::string>{"300.0.0=,,\"b.xml\",B", "300.0.1=,,\"a.xml\",A2"}));
  a.tools.FDynamicToc.Delete(0);
  ASSERT_TRUE(a.tools.SaveDynamicToc());
  EXPECT_EQ(stored(), std::vector<std::string>{"300.0.0=,,\"b.xml\",B"});
}

TEST_F(ReaderListsTest, MergeKeepsEveryChangeOfBothSides) {
  // The base is the state both sides started from. An entry in base but not in mine was deleted
  // here, one in mine but not in base was added here, and the same comparison with theirs shows
  // the other side's changes.
  const TStoredLists base{{"a", "b", "c"}, {}, {{"p", "alt", ""}, {"q", "weg", "1"}}, {{"K", {"x", "y"}}}, {{"s", "1"}}, {}};
  TStoredLists mine = base;
  mine.Bookmarks = {"a", "c", "d"};                              // b deleted, d added
  mine.Notes = {{"P", "neu", ""}};                               // p changed (other case), q deleted
  mine.Baskets = {{"K", {"x", "z"}}, {"L", {"m"}}};              // y out, z in, a new basket
  mine.Searches = {};                                            // s deleted
  TStoredLists theirs = base;
  theirs.Bookmarks = {"c", "a", "b", "e"};                       // e added, order changed
  theirs.Notes = {{"p", "alt", ""}, {"q", "anders", "1"}, {"r", "dazu", ""}};  // q changed, r added
  theirs.Baskets = {{"k", {"x", "y", "w"}}};                     // w added
  theirs.Searches = {{"s", "2"}};                                // s changed
  const TStoredLists merged = MergeStoredLists(base, mine, theirs);
  // The stored order is kept and additions go to the end: from c, a, b, e the deleted b drops out
  // and d is appended. The order in mine has no say.
  EXPECT_EQ(merged.Bookmarks, (std::vector<std::string>{"c", "a", "e", "d"}));
  EXPECT_EQ(merged.Notes, (std::vector<TNote>{{"P", "neu", ""}, {"q", "anders", "1"}, {"r", "dazu", ""}}))
      << "a note the other changed is not deleted";
  // The basket is matched without regard to case and keeps the stored spelling "k". Of x, y, w the
  // page y goes and z is added at the end; the new basket L follows.
  EXPECT_EQ(merged.Baskets, (std::vector<TStoredBasket>{{"k", {"x", "w", "z"}}, {"L", {"m"}}}));
  // The search was deleted here but changed by the other side. As with the note q, the change wins
  // over the deletion.
  EXPECT_EQ(merged.Searches, (std::vector<TSavedSearch>{{"s", "2"}}));
  EXPECT_EQ(MergeStoredLists(base, base, theirs), theirs) << "nothing changed here: theirs as stored";
}

// A note on a page whose address holds "=", a saved search whose name does: both come
// back as they were; values of older files, without the side keys, still split at the
// first "=".
TEST_F(ReaderListsTest, KeysHoldingEqualSignsRoundTrip) {
  {
    RunningReader s;
    s->LoadUserData();
    // Cut at its first "=", this note would get the key "mainbook/mainbook/seite.xml?a" and the
    // rest as its text. The next note has its "=" in the text and must not be split differently.
    s->SetNote("mainbook/mainbook/seite.xml?a=b#x", "Text = mit Gleich", "3");
    s->SetNote("mainbook/mainbook/plain.xml", "a=b");
    s->SetSearchHistory("Name=mit=Gleich", "(x=y)");
    s->SetSearchHistory("schlicht", "q=1");
    ASSERT_TRUE(s->SaveUserData());
  }
  {
    RunningReader s;
    s->LoadUserData();
    ASSERT_EQ(s->Notes().size(), 2u);
    EXPECT_EQ(s->Notes()[0], (TNote{"mainbook/mainbook/seite.xml?a=b#x", "Text = mit Gleich", "3"}));
    EXPECT_EQ(s->Notes()[1], (TNote{"mainbook/mainbook/plain.xml", "a=b", ""}));
    std::string value, names;
    s->GetSearchHistory("name=mit=gleich", value);
    EXPECT_EQ(value, "(x=y)");
    s->ListSearchHistory("", names);
    EXPECT_EQ(names, "Name=mit=Gleich\rschlicht");
  }
  // Older values: the first "=" ends the name.
  WriteUser(kPath + "\\Search", {"alt=a=b"});
  RunningReader s;
  s->LoadUserData();
  std::string value;
  s->GetSearchHistory("alt", value);
  EXPECT_EQ(value, "a=b");
}

TEST_F(ReaderListsTest, AFailedSaveIsToldOnceAndSavedByTheNextTry) {
  RunningReader s;
  std::vector<std::string> shown;
  s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  s->LoadUserData();
  s->AddBookmark("eins");
  ASSERT_TRUE(s->SaveUserData());
  std::filesystem::rename(plat::UserHivePath(), plat::UserHivePath() + ".weg");
  {
    BlockedHive blocked;
    // Two failures in a row with a change before each. Both changes stay in the list, and the
    // second failure shows no second message.
    s->AddBookmark("zwei");
    EXPECT_FALSE(s->SaveUserData());
    s->AddBookmark("drei");
    EXPECT_FALSE(s->SaveUserData());
  }
  std::filesystem::rename(plat::UserHivePath() + ".weg", plat::UserHivePath());
  ASSERT_EQ(shown.size(), 1u) << "told once, when it happened";
  EXPECT_NE(shown[0].find("nicht gespeichert"), std::string::npos) << shown[0];
  EXPECT_TRUE(s->SaveUserData()) << "the changes waited in memory";
  EXPECT_EQ(ValuesOnDisk(UserHiveOnDisk(), kPath + "\\Bookmarks"),
            (std::vector<std::string>{"0001:eins", "0002:zwei", "0003:drei"}));
  // A new failure after a success is told again.
  std::filesystem::rename(plat::UserHivePath(), plat::UserHivePath() + ".weg");
  {
    BlockedHive blocked;
    s->AddBookmark("vier");
    EXPECT_FALSE(s->SaveUserData());
  }
  std::filesystem::rename(plat::UserHivePath() + ".weg", plat::UserHivePath());
  // The save that went through in between ended the silence, so this failure counts as a new one.
  EXPECT_EQ(shown.size(), 2u);
}

// A disk that fills while the reader runs (the file size limit of the process stands in for
// it) and a settings folder without the right to write: the save fails, the old file
// stays whole, and once there is room or the right again the next save keeps everything.
TEST_F(ReaderListsTest, FullDiskAndReadOnlyFolderLoseNothing) {
  {
    RunningReader s;
    s->LoadUserData();
    s->AddBookmark("vorher");
    ASSERT_TRUE(s->SaveUserData());
  }
  const std::string before = quilltest::ReadFile(plat::UserHivePath());
  // The superuser may write into a folder without write permission, so the child has to run as an
  // ordinary user for the read-only part to mean anything. The folder must belong to that user
  // first.
  ASSERT_TRUE(quilltest::GiveSettingsFolderToChildUser());

  pid_t child = InChild([&] {
    if (!quilltest::BecomeChildUser()) return false;
    ::signal(SIGXFSZ, SIG_IGN);
    RunningReader s;
    std::vector<std::string> shown;
    s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    s->LoadUserData();
    for (int i = 0; i < 200; ++i) s->AddBookmark("mainbook/mainbook/neu" + std::to_string(i) + ".xml");
    // Full: no more than a few bytes fit in a file.
    struct rlimit limit {};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // Just the soft limit is lowered; the hard one stays, or an ordinary process could not raise
    // the limit again. The 200 new bookmarks need far more than 1,024 bytes. Going over the limit
    // raises SIGXFSZ, which would end the process if it were not ignored; ignored, the write fails
    // with an error.
    const struct rlimit small {1024, limit.rlim_max};
    if (::setrlimit(RLIMIT_FSIZE, &small) != 0 || s->SaveUserData()) return false;
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
    // Read-only.
    if (::chmod(plat::UserConfigFolder().c_str(), 0555) != 0) return false;
    s->AddBookmark("mainbook/mainbook/noch.xml");
    if (s->SaveUserData()) return false;
    // The full disk and the read-only folder made two saves fail with no success in between, so
    // one message is expected.
    if (shown.size() != 1) return false;
    // Rights back: everything changed meanwhile is saved.
    if (::chmod(plat::UserConfigFolder().c_str(), 0700) != 0) return false;
    return s->SaveUserData();
  });
  EXPECT_EQ(WaitFor(child), 0);
  RunningReader s;
  s->LoadUserData();
  // One bookmark from before, 200 added before the disk was full and one added while the folder
  // was read-only.
  EXPECT_EQ(s->Bookmarks().Count(), 202);
  EXPECT_NE(quilltest::ReadFile(plat::UserHivePath()), before);
}

// What the store could not read back again is refused when entered: the lists go back to
// what was stored, the reader is told, and the file stays as it was.
TEST_F(ReaderListsTest, ANoteBeyondTheSizeLimitIsRefused) {
  RunningReader s;
  std::vector<std::string> shown;
  s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  s->LoadUserData();
  s->SetNote("mainbook/mainbook/a.xml", "klein");
  ASSERT_TRUE(s->SaveUserData());
  const std::string before = quilltest::ReadFile(plat::UserHivePath());
  // The text alone is as long as the largest allowed file, so with its key and the rest of the
  // file it goes over the limit.
  s->SetNote("mainbook/mainbook/a.xml", std::string(plat::SettingsHive::kMaxFileSize, 'x'));
  EXPECT_FALSE(s->SaveUserData());
  EXPECT_TRUE(s->LastSaveTooLarge());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("nicht \xFC" "bernommen"), std::string::npos) << shown[0];
  std::string text;
  s->GetNote("mainbook/mainbook/a.xml", text);
  // Other failed saves keep the change in memory for the next try. Here that would make each later
  // save fail too, so the lists go back to the stored state.
  EXPECT_EQ(text, "klein");
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath()), before);
  s->AddBookmark("danach");
  EXPECT_TRUE(s->SaveUserData());
  EXPECT_FALSE(s->LastSaveTooLarge());
}

// A truncated or empty settings file: the reader is told, and the damaged file is kept
// (beside every earlier copy) when the next save replaces it.
TEST_F(ReaderListsTest, ATruncatedOrEmptySettingsFileIsToldAndKept) {
  {
    RunningReader s;
    s->LoadUserData();
    FillLists(*s.set, 'a', 35);
    ASSERT_TRUE(s->SaveUserData());
  }
  const std::string whole = quilltest::ReadFile(plat::UserHivePath());
  // Cuts at the first line end after a third of the file. The last line left is whole, so the loss
  // has to be noticed without any broken line.
  const std::string cut = whole.substr(0, whole.find('\n', whole.size() / 3) + 1);
  // An earlier copy already has the first name, so the two damaged files must move on to
  // ".2.damaged" and ".3.damaged" and leave it as it is.
  quilltest::WriteFile(plat::UserHivePath() + ".damaged", "eine fr\xFChere Kopie");
  for (const std::string& damaged : {cut, std::string()}) {
    quilltest::WriteFile(plat::UserHivePath(), damaged);
    RunningReader s;
    std::vector<std::string> shown;
    s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    s->LoadUserData();
    ASSERT_EQ(shown.size(), 1u) << damaged.size() << " bytes";
    EXPECT_NE(shown[0].find(".damaged"), std::string::npos);
    s->AddBookmark("neu");
    EXPECT_TRUE(s->SaveUserData());
  }
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath() + ".damaged"), "eine fr\xFChere Kopie");
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath() + ".2.damaged"), cut);
  EXPECT_EQ(quilltest::ReadFile(plat::UserHivePath() + ".3.damaged"), "");
}

// A start of the program in a home of its own: a process that has not read that settings
// file yet, as every real start is.
std::string NewHome(const std::string& name) {
  // UserHivePath follows the variable set here, for the rest of this process or until it is set
  // again. The returned folder ends with its slash, so a file name can be appended directly.
  const std::string home = quilltest::SubFolder(name);
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  return home;
}

// The settings file cut inside its header, or beyond the size limit: both are told at
// start, with what was taken and where the file is kept, and the next save writes anew.
TEST_F(ReaderListsTest, AFileCutInItsHeaderOrTooLargeIsToldAtStart) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t sparseSize;  // a file of this many zero bytes instead
    const char* says;
  } cases[] = {
      {"cut inside the header", "QuillariumSettings 1\n# The last line", 0, "Alle lesbaren Eintr\xE4ge"},
      {"cut after the header", "QuillariumSettings 1\n", 0, "Alle lesbaren Eintr\xE4ge"},
      {"too large", "", SettingsHive::kMaxFileSize + 1, "nicht gelesen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NewHome(std::string("home ") + c.what);
    const std::string hive = plat::UserHivePath();
    quilltest::WriteFile(hive, c.bytes);
    if (c.sparseSize) {
      // Growing a file with truncate gives zero bytes without writing them, so a file one byte
      // over the limit is made at once and takes hardly any disk space.
      ASSERT_EQ(::truncate(hive.c_str(), static_cast<off_t>(c.sparseSize)), 0);
    }
    RunningReader s;
    std::vector<std::string> shown;
    s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    s->LoadUserData();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(c.says), std::string::npos) << shown[0];
    if (c.sparseSize) {
      // A file over the limit is not read at all, so the message must not say that readable
      // entries were taken from it.
      EXPECT_EQ(shown[0].find("lesbaren"), std::string::npos) << shown[0];
    }
    EXPECT_NE(shown[0].find("\"" + hive + ".damaged\""), std::string::npos) << shown[0];
    s->AddBookmark("neu");
    EXPECT_TRUE(s->SaveUserData());
    EXPECT_EQ(ValuesOnDisk(UserHiveOnDisk(), kPath + "\\Bookmarks"), std::vector<std::string>{"0001:neu"});
    EXPECT_EQ(shown.size(), 1u) << "told once";
  }
}

// Something else cuts the settings file to its first lines, or empties it, while the reader
// runs: the next save keeps every list whole (what is missing from the file was never
// deleted), keeps the damaged file aside and says so then.
TEST_F(ReaderListsTest, AFileDamagedWhileTheReaderRunsLosesNoListAtTheNextSave) {
  for (const bool emptied : {false, true}) {
    SCOPED_TRACE(emptied ? "emptied" : "cut");
    const std::string hive = NewHome(emptied ? "emptied" : "cut") + "settings.store";
    RunningReader s;
    std::vector<std::string> shown;
    s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
    s->LoadUserData();
    FillLists(*s.set, 'a', 35);
    // The three baskets of FillLists and these five make the eight counted at the end.
    for (int i = 0; i < 5; ++i) s->AddToBasket("Korb " + std::to_string(i), "mainbook/mainbook/x.xml");
    ASSERT_TRUE(s->SaveUserData());
    const std::string whole = quilltest::ReadFile(hive);
    size_t cut = 0;
    // Each step moves to just behind the next line end, so after 120 steps the cut stands behind
    // the 120th line.
    for (int line = 0; line < 120; ++line) cut = whole.find('\n', cut) + 1;
    const std::string damaged = emptied ? std::string() : whole.substr(0, cut);
    // The file is shortened in place while the reader has its lists loaded, with nothing to tell
    // it. The damage can come to light no earlier than the next save.
    ASSERT_EQ(::truncate(hive.c_str(), static_cast<off_t>(damaged.size())), 0);

    s->AddBookmark("mainbook/mainbook/neu.xml");
    EXPECT_TRUE(s->SaveUserData());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("w\xE4hrend das Programm lief"), std::string::npos) << shown[0];
    EXPECT_NE(shown[0].find("\"" + hive + ".damaged\""), std::string::npos) << shown[0];
    EXPECT_EQ(quilltest::ReadFile(hive + ".damaged"), damaged);

    const TStoredLists stored = ReadStoredLists(UserHiveOnDisk(), nullptr, kPath);
    // The 35 bookmarks stored before and the one added after the damage. If entries missing from
    // the file counted as deleted, few or none of the 35 would be left.
    EXPECT_EQ(stored.Bookmarks.size(), 36u);
    EXPECT_EQ(stored.Notes.size(), 35u);
    EXPECT_EQ(stored.Baskets.size(), 8u);
    EXPECT_EQ(stored.Searches.size(), 35u);
    EXPECT_EQ(stored.Forms.size(), 35u);
  }
}

// A failed save of the contents edits names the key it could not write, and why.
TEST_F(ReaderListsTest, AFailedContentsEditsSaveNamesItsKey) {
  RunningReader s;
  s.tools.ReadRegistryValues();
  // The rename further down throws if there is no settings file, and SetUp has removed it. This
  // save puts one on disk.
  ASSERT_TRUE(s.tools.SaveDynamicToc());
  const std::string hive = plat::UserHivePath();
  LogDebugEnabled = true;
  InitLogFiles(quilltest::TestFolder() + "toc.log", false);
  quilltest::LogCapture log;
  s.tools.FDynamicToc.Add("300.0.0=,,\"a.xml\",A");
  std::filesystem::rename(hive, hive + ".weg");
  {
    BlockedHive block;
    EXPECT_FALSE(s.tools.SaveDynamicToc());
  }
  std::filesystem::rename(hive + ".weg", hive);
  // Comes before the checks, so an ASSERT that ends the test cannot leave debug logging switched
  // on for the tests that follow.
  ResetLogStateForTests();
  const std::vector<std::string> debug = quilltest::DebugLines(log);
  EXPECT_NE(std::find(debug.begin(), debug.end(),
                      "RegistryError in Gruppe \"DynamicToc\":HKEY_CURRENT_USER" + kPath + "\\DynamicToc"),
            debug.end());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("Die \xC4nderungen am Inhaltsverzeichnis konnten nicht gespeichert werden."),
            std::string::npos);
}

// A save of one kind of data finds the other kind waiting since its own save failed (the
// file's place blocked): it stores it along, so a crash before that kind's next change
// loses nothing.
TEST_F(ReaderListsTest, ChangesLeftUnsavedGoAlongWithTheNextSaveOfAnyKind) {
  RunningReader s;
  s.tools.ReadRegistryValues();
  s->LoadUserData();
  // Enters the lists among the parts of the settings file that the settings object knows.
  // RunningReader does not do this itself, and without it a save of one kind would not know of the
  // other's waiting changes.
  s->JoinUserHiveParts(s.tools.FUserHiveParts);
  const std::string hive = plat::UserHivePath();
  // Runs the change while a folder stands in the file's place, then puts the file back. What fails
  // inside stays unsaved in memory while the stored file is whole again.
  auto blocked = [&](const std::function<void()>& change) {
    std::filesystem::rename(hive, hive + ".weg");
    {
      BlockedHive block;
      change();
    }
    std::filesystem::rename(hive + ".weg", hive);
  };
  s->AddBookmark("eins");
  ASSERT_TRUE(s->SaveUserData());

  blocked([&] {
    s.tools.FDynamicToc.Add("300.0.0=,,\"a.xml\",A");
    EXPECT_FALSE(s.tools.SaveDynamicToc());
  });
  s->AddBookmark("zwei");
  ASSERT_TRUE(s->SaveUserData());
  // SaveUserData was called here, yet the contents edit is on disk as well. Its first "=" is
  // stored as a comma, and the value is named by its number counted from 0.
  EXPECT_EQ(ValuesOnDisk(UserHiveOnDisk(), kPath + "\\DynamicToc"), std::vector<std::string>{"0:300.0.0,,,\"a.xml\",A"});
  EXPECT_FALSE(s.tools.DynamicTocUnsaved());

  blocked([&] {
    s->AddBookmark("drei");
    EXPECT_FALSE(s->SaveUserData());
  });
  s.tools.FDynamicToc.Add("300.0.1=,,\"b.xml\",B");
  ASSERT_TRUE(s.tools.SaveDynamicToc());
  // The other direction: the save of the contents edits carried the waiting bookmark "drei" along.
  EXPECT_EQ(ValuesOnDisk(UserHiveOnDisk(), kPath + "\\Bookmarks"),
            (std::vector<std::string>{"0001:eins", "0002:zwei", "0003:drei"}));
  EXPECT_EQ(ValuesOnDisk(UserHiveOnDisk(), kPath + "\\DynamicToc").size(), 2u);
}

// Another reader stopped (a debugger, Ctrl+Z) while it holds the store's lock: this one's
// save gives up after a moment, says why, keeps the change, and stores it once the other
// goes on.
TEST_F(ReaderListsTest, AReaderStoppedWhileSavingHoldsUpOthersOnlyForAMoment) {
  RunningReader s;
  std::vector<std::string> shown;
  s->OnShowMessage = [&](const std::string& message) { shown.push_back(message); };
  s->LoadUserData();
  int held[2];
  ASSERT_EQ(::pipe(held), 0);
  pid_t holder = InChild([&] {
    plat::TRegistry reg;
    // The function passed in runs while the store's lock is held, so stopping the process inside
    // it leaves the lock taken. The byte is written just before, as a stopped process can no
    // longer report.
    return reg.UpdateHive([&](SettingsHive& hive) {
      hive.SetValue(kPath, "Holder", SettingsValue::String("1"));
      if (::write(held[1], "h", 1) != 1) return false;
      ::raise(SIGSTOP);
      return true;
    });
  });
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  int status = 0;
  // The byte alone does not show that the holder has stopped, since it is sent a moment earlier.
  // With WUNTRACED waitpid returns when the child stops, not only when it ends.
  ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));

  s->AddBookmark("neu");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(s->SaveUserData());
  const auto waited = std::chrono::steady_clock::now() - start;
  // The three seconds on top leave room for a slow machine. Without a limit on the wait, the save
  // would hang here for as long as the holder is stopped.
  EXPECT_LT(waited, std::chrono::milliseconds(plat::kHiveLockWaitMilliseconds + 3000));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("gesperrt"), std::string::npos) << shown[0];

  ::kill(holder, SIGCONT);
  EXPECT_EQ(WaitFor(holder), 0);
  ::close(held[0]);
  ::close(held[1]);
  EXPECT_TRUE(s->SaveUserData());
  const SettingsHive disk = UserHiveOnDisk();
  EXPECT_EQ(ValuesOnDisk(disk, kPath + "\\Bookmarks"), std::vector<std::string>{"0001:neu"});
  // The holder's value was written after this reader had loaded the store. Finding it beside the
  // new bookmark shows that the save kept what was in the file.
  EXPECT_NE(disk.FindValue(kPath, "Holder"), nullptr);
}

// Runs save(i) for i = 0, 1, ... in a child process until it is killed, at a random moment
// of up to a few hundredths of a second after its first save went through.
void KillWhileSaving(const std::function<bool(int i)>& save, std::mt19937& random) {
  // Microseconds, so the kill comes up to 60 milliseconds after the first save. Over several
  // rounds it falls into different stages of a save.
  std::uniform_int_distribution<int> delay(0, 60000);
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  pid_t child = ::fork();
  if (child == 0) {
    for (int i = 0;; ++i) {
      // The child is a copy of the test program, and _exit ends it without running that copy's
      // cleanup. The code 1 sets a failed save apart from the kill.
      if (!save(i)) ::_exit(1);
      if (i == 0 && ::write(started[1], "s", 1) != 1) ::_exit(1);
    }
  }
  char byte = 0;
  ASSERT_EQ(::read(started[0], &byte, 1), 1) << "the child saved once";
  std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
  ::kill(child, SIGKILL);
  // A child ended by a signal is reported as 128 plus its number, 137 for SIGKILL. A child whose
  // save had failed would give 1, and the round would have proved nothing.
  EXPECT_EQ(WaitFor(child), 128 + SIGKILL) << "the child saved until it was killed";
  ::close(started[0]);
  ::close(started[1]);
}

// The settings object as the program has it: the product configuration, what the store
// held at start (when read) and a book set made by the library.
struct ProgramReader {
  TTools tools;

  // With readStore it starts as the program does, from what is stored. Without, it sets just the
  // store's path, so that a complete set can be built in memory alone. The lists themselves are
  // not loaded in either case.
  explicit ProgramReader(bool readStore) {
    tools.ReadProductConfig();
    if (readStore)
      tools.ReadRegistryValues();
    else
      tools.BuildRegistryPath();
    // Depends on InstallLibraryMachines having been called before, which the test using this type
    // does first.
    tools.FBookSet = GetStartupMachines()->CreateBookSet(tools);
  }
  // One of two sets of everything the store keeps (quilltest::FillSettings).
  void Fill(char set) {
    // The two sets differ in content and in size, 90 entries against 60, so the settings file
    // grows and shrinks in turn from one save to the next.
    quilltest::FillSettings(tools, set);
    FillLists(*tools.FBookSet, set, set == 'a' ? 90 : 60);
  }
  std::string Text() const {
    return tools.FMainWindowPos + "#" + tools.FOptions.Text() + "#" + tools.FDynamicToc.Text() + "#" +
           Snapshot(*tools.FBookSet);
  }
};

// The exit stores the window values, the options, the lists and the contents edits in one
// replacement of the settings file: killed at any moment, the next start finds one whole
// set, never new values beside old contents edits.
TEST_F(ReaderListsTest, KilledWhileExitingLeavesAllOldOrAllNewSettings) {
  InstallLibraryMachines();
  auto exitWith = [](char set) {
    ProgramReader reader(true);
    reader.Fill(set);
    return reader.tools.SaveSettings();
  };
  // The texts expected after a kill, built without reading the store: index 0 for set a, index 1
  // for set b.
  std::string sets[2];
  for (char set : {'a', 'b'}) {
    ProgramReader reader(false);
    reader.Fill(set);
    sets[set - 'a'] = reader.Text();
  }
  ASSERT_TRUE(exitWith('a'));

  std::mt19937 random(std::random_device{}());
  for (int round = 0; round < 10; ++round) {
    // The child starts with b and then alternates, so each of its saves replaces a different set
    // and a kill falls between two that can be told apart.
    KillWhileSaving([&](int i) { return exitWith(i % 2 ? 'a' : 'b'); }, random);
    SettingsHive disk;
    EXPECT_TRUE(disk.Load(plat::UserHivePath())) << disk.LastError();
    ProgramReader next(true);
    next.tools.FBookSet->LoadUserData();
    const std::string now = next.Text();
    // One text covers the window values, options, contents edits and lists together, so values
    // from one set next to lists from the other fit neither.
    EXPECT_TRUE(now == sets[0] || now == sets[1])
        << "round " << round << ": " << next.tools.FMainWindowPos << ", " << next.tools.FDynamicToc.Count()
        << " contents lines, " << next.tools.FBookSet->Bookmarks().Count() << " bookmarks";
  }
}

TEST_F(ReaderListsTest, KilledWhileSavingLeavesAllOldOrAllNewLists) {
  // Two complete sets that differ in every list and in their sizes, so a save that mixed
  // them, or lost part of one, shows.
  std::string lists[2], index[2];
  // Index 0 is set a with 90 entries, index 1 set b with 60, the same two that the child saves in
  // turn below.
  for (int v = 0; v < 2; ++v) {
    RunningReader s;
    FillLists(*s.set, v ? 'b' : 'a', v ? 60 : 90);
    lists[v] = Snapshot(*s.set);
    index[v] = Join(Lines(&s->DynDocIndex()));
  }
  {
    RunningReader s;
    FillLists(*s.set, 'a', 90);
    ASSERT_TRUE(s->SaveUserData());
  }
  std::mt19937 random(std::random_device{}());
  int seen[2] = {0, 0};
  for (int round = 0; round < 10; ++round) {
    KillWhileSaving(
        [](int i) {
          RunningReader s;
          FillLists(*s.set, i % 2 ? 'a' : 'b', i % 2 ? 90 : 60);
          return s->SaveUserData();
        },
        random);

    // The settings store and the index file are each whole, old or new.
    RunningReader s;
    s->LoadUserData();
    const std::string now = Snapshot(*s.set);
    EXPECT_TRUE(now == lists[0] || now == lists[1])
        << "round " << round << ": " << s->Bookmarks().Count() << " bookmarks, " << s->Notes().size() << " notes";
    const std::string nowIndex = Join(Lines(&s->DynDocIndex()));
    // The index is a second file, written apart from the settings store, so a kill between the two
    // can leave the lists of one set beside the index of the other. Each is therefore compared by
    // itself.
    EXPECT_TRUE(nowIndex == index[0] || nowIndex == index[1]) << "round " << round;
    ++seen[now == lists[0] ? 0 : 1];
  }
  EXPECT_EQ(seen[0] + seen[1], 10);
}

}  // namespace
