// The word picker on a register and on the full-text word lists written by our writer: the
// letter and word tree, a word opened into the register captions it begins, the typed word
// located, and the word inserted after the last operator word.
#include "panes/wordpicker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "core/globals.h"
#include "core/settings.h"
#include "library/bookset/bookset.h"
#include "library/textanalysis/wordwrap.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "publisher/indexconfig.h"
#include "publisher/writers.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/controlbase.h"

namespace {

using namespace publisher;
using V = std::vector<std::string>;

const std::vector<TRegisterEntryModel> kRegister = {{"apfel", "Apfel", "", {1}},
                                                    {"baum blatt", "Baum\xFE" "Blatt", "", {1}},
                                                    {"baum wurzel", "Baum\xFE" "Wurzel", "", {1}},
                                                    {"birne", "Birne", "", {1}},
                                                    {"birnbaum", "Birnbaum", "", {1}}};

// The full-text word list ("qlidx") of a book, one entry a word.
TSearchIndexModel FullTextWords(const V& words) {
  TSearchIndexModel full;
  full.name = "qlidx";
  full.wordList = true;
  for (const std::string& word : words) full.keys.push_back({word, "", false, {{1, 0}}});
  return full;
}

// A further book of the publication, opened after the main book under its own key.
TBookModel FurtherBook(const std::string& name, const std::string& mode, const V& words) {
  TBookModel book = SingleDocumentBook(name + "/" + name, name, name);
  book.config = "[Book]\r\nTitle=" + name + "\r\nMode=" + mode + "\r\n";
  book.searchIndexes = {FullTextWords(words)};
  return book;
}

struct Picker {
  explicit Picker(const std::vector<TRegisterEntryModel>& entries = kRegister,
                  const std::vector<TBookModel>& further = {}) {
    InitCharWrapTable();
    GlobalTools = &tools;
    TBookModel book = SingleDocumentBook("mainbook/mainbook", "mainbook", "mainbook");
    book.searchIndexes = {RegisterIndex("reg", entries), FullTextWords({"haus", "hof", "see"})};
    TPublicationModel model;
    model.books = {book};
    model.books.insert(model.books.end(), further.begin(), further.end());
    model.productConfig =
        "[Quillarium]\r\nProjectName=P\r\n" + FormatIndexConfig({{"1", "reg", "Register", {{"mainbook", "reg", "1", "0"}}}});
    const std::string root = quilltest::SubFolder("pub");
    std::string error;
    EXPECT_TRUE(WritePublication(model, root, &error)) << error;
    books = std::make_unique<TBookSet>(root);
    books->AddBook(root + "mainbook\\mainbook", "mainbook/mainbook");
    for (const TBookModel& other : further) books->AddBook(root + other.folder + "\\" + other.base, other.key);
    edit = new QLineEdit(&window);
    window.show();
    TWordPickerContext context;
    context.Books = books.get();
    picker = std::make_unique<TFIndexSelect>(&window, context);
    picker->SetAttachedControl(edit);
  }
  ~Picker() { GlobalTools = nullptr; }
  TQLTreeView& Tree() const { return *picker->GetTreeView(); }
  // Shown for the register "reg" with "bir" typed; true once the tree selects "birnbaum".
  bool ShowOnBirnbaum() {
    picker->SetRegisterName("reg");
    edit->setText("bir");
    picker->show();
    return quilltest::Settle([&] { return Tree().FSelected && Tree().FSelected->FCaption == "birnbaum"; }, 10000);
  }
  V Flat() const {
    V captions;
    for (TQLTreeNode* node : Tree().FFlatList) captions.push_back(node->FCaption);
    return captions;
  }
  TQLTreeNode* Node(const std::string& caption) const {
    for (TQLTreeNode* node : Tree().FFlatList)
      if (node->FCaption == caption) return node;
    return nullptr;
  }
  std::string Text() const { return plat::FromQString(edit->text()); }

  TTools tools;
  std::unique_ptr<TBookSet> books;
  QWidget window;
  QLineEdit* edit = nullptr;
  std::unique_ptr<TFIndexSelect> picker;
};

TEST(WordPicker, GroupsTheWordsByLetterAndOpensAWordIntoItsCaptions) {
  Picker p;
  p.picker->SetRegisterName("reg");
  p.picker->LoadWordLists();
  ASSERT_NE(p.Tree().FRoot, nullptr);
  EXPECT_EQ(p.Tree().FRoot->FCaption, "Register");
  TQLTreeNode* baum = p.Node("baum");
  ASSERT_NE(baum, nullptr);
  EXPECT_EQ(baum->FParent->FCaption, "b");
  // Before it opens a word holds its place: the register file and the line's offset.
  ASSERT_EQ(baum->FChildren.size(), 1u);
  EXPECT_TRUE(baum->FChildren[0]->FCaption.ends_with("QLB_mainbook_reg.idx"));
  EXPECT_GT(TFIndexSelect::NumberOf(baum->FChildren[0]), 0);
  baum->Expand();
  p.picker->TreeExpand(baum);
  V words;
  for (TQLTreeNode* child : baum->FChildren) words.push_back(child->FCaption);
  EXPECT_EQ(words, (V{"baum\xFE" "blatt", "baum\xFE" "wurzel"}));
  EXPECT_EQ(p.Node("birne")->FParent, p.Node("birnbaum")->FParent);

  // The full text: the "qlidx" word lists of the books.
  p.picker->SetRegisterName("");
  p.picker->LoadWordLists();
  EXPECT_EQ(p.Tree().FRoot->FCaption, "Volltext");
  EXPECT_NE(p.Node("hof"), nullptr);
  EXPECT_EQ(p.Node("apfel"), nullptr);
}

// Without a register the picker offers the full-text words of the reader's own books: the
// main book and the added ones, not the update books that only stand in for their files.
TEST(WordPicker, FullTextTakesTheWordsOfTheReadersBooksOnly) {
  Picker p(kRegister, {FurtherBook("zusatz", "addbook", {"zaun"}), FurtherBook("update", "replacefile", {"dach"}),
                       FurtherBook("daten", "replacedatabase", {"wand"})});
  ASSERT_EQ(p.books->BookCount(), 4);
  p.picker->SetRegisterName("");
  p.picker->LoadWordLists();
  ASSERT_NE(p.Tree().FRoot, nullptr);
  EXPECT_EQ(p.Tree().FRoot->FCaption, "Volltext");
  struct Case {
    const char* word;
    bool shown;
  } cases[] = {{"hof", true}, {"zaun", true}, {"dach", false}, {"wand", false}};
  for (const Case& c : cases) EXPECT_EQ(p.Node(c.word) != nullptr, c.shown) << c.word;
  // Each word's place names the register file of the book that lists it.
  ASSERT_NE(p.Node("zaun"), nullptr);
  ASSERT_EQ(p.Node("zaun")->FChildren.size(), 1u);
  EXPECT_NE(p.Node("zaun")->FChildren[0]->FCaption.find("zusatz"), std::string::npos);
}

TEST(WordPicker, LocatesTheTypedWordAndInsertsTheChoice) {
  Picker p;
  p.picker->SetRegisterName("reg");
  p.picker->LoadWordLists();
  p.edit->setText("Apfel ODER bir");
  // Shown, the picker's own timer locates the typed word; it has run before the reader
  // picks another word by hand.
  p.picker->show();
  EXPECT_EQ(p.picker->GetCurrentWord(), "bir");
  EXPECT_TRUE(quilltest::Settle(
      [&] { return p.Tree().FSelected && p.Tree().FSelected->FCaption == "birnbaum"; }, 10000));
  p.picker->LocateWord("birne");
  EXPECT_EQ(p.Tree().FSelected->FCaption, "birne");
  p.picker->grab().save(quilltest::ScreenshotDir() + "/wordpicker.png");
  // A word node gives the word and the wildcard, put in place of the partial word.
  p.picker->Accept();
  EXPECT_EQ(p.Text(), "Apfel ODER  birne*");

  struct Case {
    std::string node;
    std::string inserted;
  } cases[] = {{"Register", "*"}, {"a", "a*"}, {"baum\xFE" "blatt", "baum\xFE" "blatt"}};
  for (const Case& c : cases) {
    // Closed by each choice, the picker reads its lists again when it opens.
    p.picker->LoadWordLists();
    p.edit->setText("x");
    if (c.node.find('\xFE') != std::string::npos) {
      p.Node("baum")->Expand();
      p.picker->TreeExpand(p.Node("baum"));
    }
    p.Tree().SetSelected(p.Node(c.node));
    p.picker->Accept();
    EXPECT_EQ(p.Text(), c.inserted) << c.node;
  }

  // Typing goes to the edit; a wildcard closes the picker.
  p.picker->LoadWordLists();
  p.edit->setText("ap");
  p.picker->show();
  p.picker->FormKeyPress('f');
  EXPECT_EQ(p.Text(), "apf");
  EXPECT_EQ(p.Tree().FSelected->FCaption, "apfel");
  EXPECT_TRUE(p.picker->isVisible());
  p.picker->FormKeyPress('*');
  EXPECT_FALSE(p.picker->isVisible());
}

TEST(WordPicker, IsCentredAndClosesWhenItLosesTheFocus) {
  Picker p;
  // Made centred on the screen.
  const QRect screen = p.picker->screen()->availableGeometry();
  EXPECT_EQ(p.picker->size(), QSize(307, 366));
  EXPECT_LE((p.picker->frameGeometry().center() - screen.center()).manhattanLength(), 2);

  ASSERT_TRUE(p.ShowOnBirnbaum());
  QApplication::setActiveWindow(p.picker.get());
  ASSERT_TRUE(quilltest::Settle([&] { return p.picker->isActiveWindow(); }, 2000));
  EXPECT_TRUE(p.picker->isVisible());
  // The reader goes back to the main window: the picker closes ...
  QApplication::setActiveWindow(&p.window);
  EXPECT_TRUE(quilltest::Settle([&] { return !p.picker->isVisible(); }, 2000));
  // ... and the edit has its own change event again: typing there brings nothing up.
  p.edit->setText("birn");
  QApplication::processEvents();
  EXPECT_FALSE(p.picker->isVisible());
}

// Closed on one register and opened on the full text, the picker never offers the first
// register's words, not even before its lists are read again.
TEST(WordPicker, ClosedForgetsItsWordsUntilItReadsTheNextList) {
  Picker p;
  ASSERT_TRUE(p.ShowOnBirnbaum());
  p.picker->Accept();
  EXPECT_FALSE(p.picker->isVisible());
  EXPECT_EQ(p.Tree().FRoot, nullptr);
  EXPECT_EQ(p.Tree().FSelected, nullptr);
  // An Accept before the next list is read inserts nothing.
  p.edit->setText("h");
  p.picker->SetRegisterName("");
  p.picker->Accept();
  EXPECT_EQ(p.Text(), "h");
  p.picker->show();
  ASSERT_TRUE(quilltest::Settle([&] { return p.Tree().FRoot && p.Tree().FSelected; }, 10000));
  EXPECT_EQ(p.Tree().FRoot->FCaption, "Volltext");
  EXPECT_EQ(p.Node("birne"), nullptr);
  EXPECT_NE(p.Node("haus"), nullptr);
}

// Shown, the picker is the active window with its tree in the focus, without the reader
// clicking into it first; going back to the main window closes it.
TEST(WordPicker, ShownItTakesTheFocusAndClosesWhenTheReaderGoesElsewhere) {
  Picker p;
  p.picker->SetRegisterName("reg");
  p.edit->setText("bir");
  QApplication::setActiveWindow(&p.window);
  p.edit->setFocus();
  // As a desktop shows a tool window: without making it the active one by itself.
  p.picker->setAttribute(Qt::WA_ShowWithoutActivating);
  p.picker->show();
  EXPECT_TRUE(quilltest::Settle([&] { return QApplication::activeWindow() == p.picker.get(); }, 2000));
  EXPECT_TRUE(QApplication::focusWidget() &&
              (QApplication::focusWidget() == &p.Tree() || p.Tree().isAncestorOf(QApplication::focusWidget())));
  ASSERT_TRUE(
      quilltest::Settle([&] { return p.Tree().FSelected && p.Tree().FSelected->FCaption == "birnbaum"; }, 10000));
  QApplication::setActiveWindow(&p.window);
  EXPECT_TRUE(quilltest::Settle([&] { return !p.picker->isVisible(); }, 2000));
}

// While the picker is shown its change handler stands in for the edit's own, so what the
// picker types runs no action of the edit; closed, the edit has its own again.
TEST(WordPicker, ItsChangeHandlerReplacesTheEditsOwnWhileItIsShown) {
  Picker p;
  int ownRuns = 0;
  SetChangeHandler(p.edit, [&](QObject*) { ++ownRuns; });
  p.picker->SetRegisterName("reg");
  p.edit->setText("ap");
  ASSERT_EQ(ownRuns, 1);
  p.picker->show();
  ASSERT_TRUE(quilltest::Settle([&] { return p.Tree().FSelected != nullptr; }, 10000));
  p.picker->FormKeyPress('f');
  p.picker->FormKeyPress('e');
  EXPECT_EQ(p.Text(), "apfe");
  EXPECT_EQ(ownRuns, 1);
  p.picker->Cancel();
  EXPECT_FALSE(p.picker->isVisible());
  p.edit->setText("apfel");
  EXPECT_EQ(ownRuns, 2);
}

// A word of one letter lists itself alone, no words it begins; words come in the order
// of the language, with the umlauts among their letters.
TEST(WordPicker, AOneLetterWordIsNoPrefixAndUmlautsSortInPlace) {
  Picker p({{"", "a", "", {1}},
            {"", "abc", "", {1}},
            {"", "abd", "", {1}},
            {"", "Baum", "", {1}},
            {"", "Baumhaus", "", {1}},
            {"", "B\xE4ume", "", {1}}});
  p.picker->SetRegisterName("reg");
  p.picker->LoadWordLists();
  const auto opened = [&](const std::string& caption) {
    V words;
    TQLTreeNode* node = nullptr;
    for (TQLTreeNode* n : p.Tree().FFlatList)
      if (n->FCaption == caption && n->FLevel == 2) node = n;
    if (!node) return words;
    node->Expand();
    p.picker->TreeExpand(node);
    for (TQLTreeNode* child : node->FChildren) words.push_back(child->FCaption);
    return words;
  };
  EXPECT_EQ(opened("a"), V{"a"});
  EXPECT_EQ(opened("baum"), (V{"baum", "b\xE4ume", "baumhaus"}));
}

// The tree fills the picker under its button panel as the reader resizes it, and the whole
// window once the layout's own controls stand in for the panel.
TEST(WordPicker, TheTreeFillsTheWindowAsItIsResized) {
  Picker p;
  ASSERT_TRUE(p.ShowOnBirnbaum());
  p.picker->resize(400, 500);
  QApplication::processEvents();
  EXPECT_EQ(p.Tree().geometry(), QRect(0, 33, 400, 467));
  p.picker->grab().save(quilltest::ScreenshotDir() + "/wordpicker_resized.png");
  p.picker->RemoveButtonPanel();
  QApplication::processEvents();
  EXPECT_EQ(p.Tree().geometry(), QRect(0, 0, 400, 500));
}

}  // namespace
