// The whole reader as a newcomer meets it: the program started on the demonstration
// publication, offscreen, and driven through its own layout's controls in the order a reader
// finds them. Each step is numbered and named; its failures carry that name, and its picture
// is saved as walk-NN-<step>.png in the build's screenshot folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMediaPlayer>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QWebEngineView>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "browser/browser.h"
#include "browser/mediaplayer.h"
#include "browser/panes.h"
#include "browser/pdfview.h"
#include "browser/tablepanel.h"
#include "browser/webview.h"
#include "core/gui/qtprinter.h"
#include "core/layoutswitch.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "library/lists/notestring.h"
#include "output/mailcommands.h"
#include "output/postcard.h"
#include "output/previewpane.h"
#include "output/printpreview.h"
#include "output/printdialog.h"
#include "output/printjobs.h"
#include "panes/contentslayout.h"
#include "panes/contentspane.h"
#include "panes/indexhitspane.h"
#include "panes/markspane.h"
#include "panes/notepane.h"
#include "panes/registerpane.h"
#include "panes/searchresultspane.h"
#include "panes/splitview.h"
#include "panes/tocitemedit.h"
#include "panes/wordpicker.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/settings_store.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "publisher/demo.h"
#include "renderer/displaylist.h"
#include "renderer/hotregions.h"
#include "renderer/layoutdata.h"
#include "support/childprocess.h"
#include "support/eventloop_qt.h"
#include "support/filerights.h"
#include "support/handmadepdf.h"
#include "support/programsteps_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"
#include "ui/buttonbar.h"
#include "ui/imagebutton.h"
#include "ui/mainviewbuttons.h"
#include "ui/popupbutton.h"
#include "ui/radiogroup.h"
#include "ui/scrollbar.h"
#include "ui/scroller.h"
#include "ui/scrollpane.h"
#include "ui/searchedit.h"
#include "ui/titlebar.h"

namespace {

using quilltest::Click;
using quilltest::EndsWith;
using quilltest::MenuItem;
using quilltest::PdfPages;
using quilltest::PdfText;
using quilltest::Point;
using quilltest::PressKey;
using quilltest::PressReturn;
using quilltest::Type;
using quilltest::Settle;
using quilltest::SettleWaiting;

// The file of a page address: "mainbook/mainbook/suchen.qlx#x" gives "suchen.qlx".
std::string FileOf(std::string url) {
  url = url.substr(0, url.find_first_of("#?"));
  return url.substr(url.find_last_of('/') + 1);
}

std::string Utf8(const QString& text) { return text.toStdString(); }

// The steps of one walk, numbered across the program's starts.
class TWalk {
 public:
  TFQLV1Main* main = nullptr;
  // A picture the step took itself (a dialog); otherwise the main window is taken.
  QImage picture;

  template <class Work>
  void Step(const std::string& name, Work work) {
    char number[8];
    std::snprintf(number, sizeof number, "%02d", ++count_);
    const std::string label = std::string(number) + "-" + name;
    SCOPED_TRACE("walk step " + label);
    picture = QImage();
    if (!main) {
      ADD_FAILURE() << "the program is not running";
      return;
    }
    // What the step logs as an error shows on the status line.
    auto* status = main->findChild<QStatusBar*>();
    if (status) status->clearMessage();
    work();
    QApplication::processEvents();
    if (main && (status = main->findChild<QStatusBar*>())) {
      EXPECT_EQ(status->currentMessage().indexOf("-ERROR:"), -1) << Utf8(status->currentMessage());
    }
    if (picture.isNull() && main) picture = main->grab().toImage();
    EXPECT_TRUE(picture.save(quilltest::ScreenshotDir() + "/walk-" + QString::fromStdString(label) + ".png"));
  }

  TQLBrowser* Browser() const { return dynamic_cast<TQLBrowser*>(main->FindBrowserTarget("")); }
  template <class T>
  T* Control(const char* name) const {
    return dynamic_cast<T*>(main->FindComponentByRef(std::string("NAME:") + name));
  }
  QWidget* Widget(const char* name) const {
    return qobject_cast<QWidget*>(main->FindComponentByRef(std::string("NAME:") + name));
  }
  // Whether the page shown is the file (after its layout), waiting for it.
  bool Shows(const std::string& file, int ms = 5000) const {
    return Settle(
        [&] {
          TQLBrowser* browser = Browser();
          return browser && FileOf(browser->GetURL()) == file && browser->WaitForLayout();
        },
        ms);
  }
  // A click on a control of the layout, by name; false when the layout has none shown.
  bool ClickControl(const char* name) const {
    QWidget* control = Widget(name);
    EXPECT_TRUE(control && control->isVisible()) << name;
    if (!control || !control->isVisible()) return false;
    Click(control);
    QApplication::processEvents();
    return true;
  }
  // A layout switch from the menu item of that text, waited for until the new layout's
  // window shows, ready() holds and its browser has laid its page out; false when the menu
  // has no such item or the switch did not settle.
  bool SwitchLayout(const char* menuText, const std::function<bool()>& ready) const {
    QAction* item = MenuItem(QString::fromUtf8(menuText));
    EXPECT_TRUE(item) << menuText;
    if (!item) return false;
    item->trigger();
    TTools* tools = main->Tools();
    return Settle(
        [&] {
          return tools->FLayoutSwitchState.empty() && main->isVisible() && ready() && Browser() &&
                 Browser()->WaitForLayout();
        },
        10000);
  }
  // Whether the side bar's first sheet is captioned so: which layout and language stand.
  bool FirstSheetIs(const char* caption) const {
    auto* tabs = main->findChild<QTabWidget*>("tabs");
    return tabs && tabs->count() && tabs->tabText(0) == caption;
  }
  // The sheet of the side bar, as the reader clicks its tab.
  void ShowSheet(const char* name) const {
    auto* tabs = main->findChild<QTabWidget*>("tabs");
    QWidget* sheet = main->findChild<QWidget*>(name);
    ASSERT_TRUE(tabs && sheet) << name;
    tabs->setCurrentWidget(sheet);
    QApplication::processEvents();
  }
  // A box the program shows: its text as the reader reads it (UTF-8), and its picture as
  // the step's.
  std::string ReadBox(QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    QString text = box ? box->text() : QString();
    if (Qt::mightBeRichText(text)) text = QTextDocumentFragment::fromHtml(text).toPlainText();
    if (auto* memo = window->findChild<QPlainTextEdit*>()) text = memo->toPlainText();
    window->show();
    QApplication::processEvents();
    picture = window->grab().toImage();
    window->hide();
    return Utf8(text);
  }
  std::string Label(const char* name) const {
    auto* label = main->findChild<QLabel*>(name);
    return label ? plat::FromQString(label->text()) : std::string("(none)");
  }

 private:
  int count_ = 0;
};

// A query of the README's table and the documents it finds ("book/file" for the added book).
struct TQueryCase {
  const char* step;
  const char* query;  // UTF-8
  std::set<std::string> finds;
  bool phonetic = false;
};

const std::vector<TQueryCase>& QueryCases() {
  static const std::vector<TQueryCase> cases = {
      {"search-und", "Tabellen UND Zeilen", {"tabellen.qlx"}},
      {"search-oder", "Fußnote ODER Randnotizen", {"lesen.qlx", "notizen.qlx", "seitenelemente.qlx", "tabellen.qlx"}},
      {"search-nicht", "Seite NICHT Text", {"erste-schritte.qlx", "register.qlx", "seitenelemente.qlx", "suchen.qlx"}},
      {"search-nahe", "Seite NAHE Text", {"lesen.qlx", "notizen.qlx", "tabellen.qlx"}},
      {"search-wildcard",
       "Such*",
       {"aehnlich.qlx", "erste-schritte.qlx", "suchen.qlx", "tabellen.qlx", "tasten.qlx", "willkommen.qlx",
        "zusatz/glossar.qlx", "zusatz/neuerungen.qlx"}},
      {"search-register", "stichwort:Tastenkürzel", {"tasten.qlx"}},
      {"search-added-book", "Hauptbuch NAHE geöffnet", {"zusatz/glossar.qlx", "zusatz/neuerungen.qlx"}},
      // "Fohto" is in no page; it sounds as "Foto" does, which the page on similar words has.
      {"search-phonetic", "Fohto", {"aehnlich.qlx"}, true},
  };
  return cases;
}

// The contents entry that opens the file of the main book, its branch opened as the reader
// opens it; null when there is none.
TQLTreeNode* ContentsEntry(TLayoutContentsPane* contents, const std::string& file) {
  if (!contents) return nullptr;
  contents->SyncTocToLink("mainbook/mainbook", file);
  TQLTreeNode* node = contents->Tree()->FSelected;
  const TQLDBItem* item = node ? TQLInhalt::ItemOf(node) : nullptr;
  return item && item->LinkTarget == file ? node : nullptr;
}

// The chapter's page opened from its contents entry, as the reader opens it.
bool OpenChapter(TWalk& walk, const std::string& file) {
  auto* contents = dynamic_cast<TLayoutContentsPane*>(walk.main->ContentsPane());
  walk.ShowSheet("s_contents");
  TQLTreeNode* node = ContentsEntry(contents, file);
  if (!node) return false;
  contents->NavigateTocNode(contents->Tree(), node);
  return walk.Shows(file);
}

// The walk's own folder: printed and exported files, and the attachment of the note.
struct TFiles {
  std::string folder = quilltest::SubFolder("walk");
  std::string attachment = folder + "Anlage.txt";
  std::string exportAs;  // what the save dialog answers next
};

// The documents of the results list ("zusatz/file" for the added book).
std::set<std::string> ListedDocuments(TQLSearchToc* results) {
  std::set<std::string> found;
  for (TQLTreeNode* node : results->Tree()->FFlatList)
    if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty())
      found.insert(item->BookKey.rfind("zusatz/", 0) == 0 ? "zusatz/" + FileOf(item->LinkTarget)
                                                          : FileOf(item->LinkTarget));
  return found;
}

// The search form's option boxes, each ticked for one query as the reader ticks it; the
// form's clear button unticks them all again.
void SearchWithOptions(TWalk& walk) {
  auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
  auto* results = walk.Control<TQLSearchToc>("results");
  ASSERT_TRUE(box && results);
  const auto search = [&](const char* query, const char* option) -> std::set<std::string> {
    walk.ShowSheet("s_search");
    EXPECT_TRUE(walk.ClickControl("CLEARSEARCH"));
    if (option) {
      auto* check = walk.Control<QCheckBox>(option);
      EXPECT_TRUE(check && check->isVisible() && !check->isChecked()) << option;
      if (check) Click(check);
      EXPECT_TRUE(check && check->isChecked()) << option;
    }
    box->setText(QString::fromUtf8(query));
    PressReturn(box);
    Settle([&] { return results->Hits().Count() > 0; }, 5000);
    return ListedDocuments(results);
  };
  const auto named = [&](const std::set<std::string>& files) {
    std::string text = "query [" + results->Query() + "]:";
    for (const std::string& file : files) text += " " + file;
    return text;
  };
  // "Fenstern" stands on the page about similar words alone; its root finds "Fenster" too.
  walk.Step("search-word-root", [&] {
    EXPECT_EQ(search("Fenstern", nullptr), std::set<std::string>{"aehnlich.qlx"});
    const std::set<std::string> found = search("Fenstern", "wordroot");
    EXPECT_TRUE(found.contains("aehnlich.qlx") && found.contains("erste-schritte.qlx") && found.contains("ansicht.qlx"))
        << named(found);
  });
  // "abelle" is no word of any page; as a part of words it finds Tabelle and Tabellen.
  walk.Step("search-word-part", [&] {
    EXPECT_TRUE(search("abelle", nullptr).empty());
    const std::set<std::string> found = search("abelle", "doubletrunc");
    EXPECT_TRUE(found.contains("tabellen.qlx") && found.contains("aehnlich.qlx")) << named(found);
  });
  walk.Step("search-titles-only", [&] {
    const std::set<std::string> anywhere = search("Tabellen", nullptr);
    const std::set<std::string> titles = search("Tabellen", "titleonly");
    EXPECT_EQ(titles, std::set<std::string>{"tabellen.qlx"}) << named(titles);
    EXPECT_EQ(titles, std::set<std::string>{"tabellen.qlx"});
    EXPECT_GT(anywhere.size(), titles.size());
  });
  walk.Step("search-shown-page", [&] {
    TQLBrowser* browser = walk.Browser();
    browser->OnLinkClick(browser, "mainbook/mainbook/tabellen.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("tabellen.qlx"));
    search("Zeilen", "currentpage");
    // The page stays and shows its hits; the results list is not filled.
    ASSERT_TRUE(walk.Shows("tabellen.qlx"));
    EXPECT_EQ(results->Hits().Count(), 0);
    EXPECT_GT(walk.Browser()->CountPageHits(walk.Browser()->FDocument.get()), 1);
    walk.picture = walk.main->grab().toImage();
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    EXPECT_FALSE(walk.Control<QCheckBox>("currentpage")->isChecked());
  });
  // The date field under the word lists: the pages changed since the day typed.
  walk.Step("search-changed-since", [&] {
    walk.ShowSheet("s_search");
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    auto* date = walk.Control<TSDate>("changedsince");
    ASSERT_TRUE(date && date->isVisible());
    date->setFocus();
    date->setCursorPosition(0);
    Type(date, "01032026");
    EXPECT_EQ(date->GetDate(), "20260301");
    PressReturn(date);
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000)) << walk.Label("resultcount");
    EXPECT_EQ(ListedDocuments(results),
              (std::set<std::string>{"programm.qlx", "zusatz/neuerungen.qlx", "zusatz/glossar.qlx"}));
    EXPECT_EQ(Utf8(date->text()), "01.03.2026");
    // A day earlier in February adds the search pages changed then.
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    EXPECT_TRUE(date->GetDate().empty());
    date->setFocus();
    date->setCursorPosition(0);
    Type(date, "10022026");
    ASSERT_TRUE(walk.ClickControl("b_changedsince"));
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000)) << walk.Label("resultcount");
    EXPECT_EQ(ListedDocuments(results), (std::set<std::string>{"programm.qlx", "suchen.qlx", "aehnlich.qlx",
                                                               "zusatz/neuerungen.qlx", "zusatz/glossar.qlx"}));
  });
  // The radio group under the form: the hits as a list or by chapters.
  walk.Step("results-by-chapter", [&] {
    auto* mode = walk.Control<TQLRadioGroup>("resultmode");
    ASSERT_TRUE(mode && mode->isVisible());
    const QList<QRadioButton*> choices = mode->findChildren<QRadioButton*>();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(mode->ItemIndex(), 0);
    search("Tabellen", nullptr);
    const size_t listed = results->Tree()->FFlatList.size();
    // On the round button, where the reader clicks.
    Click(choices[1], QPointF(8, choices[1]->height() / 2.0));
    EXPECT_EQ(mode->ItemIndex(), 1);
    EXPECT_FALSE(results->ListMode());
    // The chapters stand above their pages now.
    EXPECT_GT(results->Tree()->FFlatList.size(), listed);
    ASSERT_TRUE(Settle([&] { return walk.Browser()->WaitForLayout() && !walk.Browser()->GetURL().empty(); }, 5000));
    walk.picture = walk.main->grab().toImage();
    Click(choices[0], QPointF(8, choices[0]->height() / 2.0));
    EXPECT_EQ(mode->ItemIndex(), 0);
    EXPECT_TRUE(results->ListMode());
    EXPECT_EQ(results->Tree()->FFlatList.size(), listed);
  });
}

// The register's own word picker: the layout's picker window with the words of the register,
// reached from the button beside the register's search box.
void PickARegisterWord(TWalk& walk) {
  walk.Step("register-word-picker", [&] {
    walk.ShowSheet("s_register");
    auto* edit = walk.Control<QLineEdit>("registerfind");
    auto* places = walk.Control<TQLIndexToc>("places");
    ASSERT_TRUE(edit && places);
    edit->setText("Tab");
    ASSERT_TRUE(walk.ClickControl("b_registerwords"));
    TFIndexSelect* picker = nullptr;
    ASSERT_TRUE(Settle(
        [&] {
          picker = dynamic_cast<TFIndexSelect*>(walk.main->FWordPicker.data());
          return picker && picker->isVisible() && picker->GetTreeView()->FSelected;
        },
        5000));
    // The window and its tree are the layout's.
    EXPECT_EQ(picker, walk.main->FIndexSelectWindow.data());
    EXPECT_EQ(picker->GetTreeView(), walk.Widget("wordtree"));
    EXPECT_EQ(Utf8(picker->windowTitle()), "Wörter wählen");
    TQLTreeNode* root = picker->GetTreeView()->FRoot;
    ASSERT_TRUE(root);
    EXPECT_EQ(root->FCaption, "Stichwortverzeichnis");
    TQLTreeNode* chosen = picker->GetTreeView()->FSelected;
    ASSERT_TRUE(chosen);
    EXPECT_EQ(plat::LowerCase(chosen->FCaption).rfind("tab", 0), 0u) << chosen->FCaption;
    walk.picture = picker->grab().toImage();
    // Its own button takes the word.
    auto* take = dynamic_cast<TQLButton*>(picker->findChild<QWidget*>("b_wordok"));
    ASSERT_TRUE(take && take->isVisible());
    Click(take);
    QApplication::processEvents();
    EXPECT_FALSE(picker->isVisible());
    const std::string word = Utf8(edit->text());
    EXPECT_EQ(word.rfind("tabelle", 0), 0u) << word;
    // Return in the register's box lists the places of the word.
    PressReturn(edit);
    std::set<std::string> files;
    for (TQLTreeNode* node : places->Tree()->FFlatList)
      if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty())
        files.insert(FileOf(item->LinkTarget));
    EXPECT_TRUE(files.contains("tabellen.qlx")) << word << ": " << files.size() << " places";
  });
}

// The tool bar's popup button: its choices show and hide the tips of a page.
void TipsFromThePopupButton(TWalk& walk) {
  walk.Step("tips-popup-button", [&] {
    TQLBrowser* browser = walk.Browser();
    browser->OnLinkClick(browser, "mainbook/mainbook/suchen.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("suchen.qlx"));
    auto* popup = walk.Control<TQLBPopup>("b_tips");
    ASSERT_TRUE(popup && popup->isVisible());
    QStringList offered;
    popup->PopupRunner = [&](QMenu* menu, QPoint at) {
      for (QAction* item : menu->actions()) offered << item->text();
      menu->popup(at);
      QApplication::processEvents();
      QImage shot = walk.main->grab().toImage();
      QPainter painter(&shot);
      painter.drawPixmap(walk.main->mapFromGlobal(menu->pos()), menu->grab());
      walk.picture = shot;
      menu->hide();
      menu->actions().front()->trigger();
    };
    ASSERT_TRUE(walk.ClickControl("b_tips"));
    // Each choice has a hot key of its own.
    EXPECT_EQ(offered, (QStringList{"&Tipps zeigen", "T&ipps verbergen"}));
    EXPECT_EQ(popup->FValue, "tipps");
    EXPECT_NE(plat::LowerCase(browser->GetConditions()).find("tipps"), std::string::npos) << browser->GetConditions();
    ASSERT_TRUE(walk.Shows("suchen.qlx"));
    // The second choice hides them again.
    popup->PopupRunner = [](QMenu* menu, QPoint) { menu->actions().back()->trigger(); };
    ASSERT_TRUE(walk.ClickControl("b_tips"));
    popup->PopupRunner = nullptr;
    EXPECT_EQ(popup->FValue, "");
    EXPECT_EQ(plat::LowerCase(browser->GetConditions()).find("tipps"), std::string::npos) << browser->GetConditions();
    ASSERT_TRUE(walk.Shows("suchen.qlx"));
  });
}

void ReadAndSearch(TWalk& walk) {
  TFQLV1Main& main = *walk.main;
  walk.Step("start", [&] {
    EXPECT_TRUE(walk.Shows("willkommen.qlx", 20000)) << (walk.Browser() ? walk.Browser()->GetURL() : "no browser");
  });

  auto* contents = dynamic_cast<TLayoutContentsPane*>(main.ContentsPane());
  walk.Step("contents", [&] {
    walk.ShowSheet("s_contents");
    ASSERT_TRUE(contents && contents->Tree()->FRoot);
    std::vector<std::string> chapters;
    for (TQLTreeNode* node : contents->Tree()->FRoot->FChildren) chapters.push_back(node->FCaption);
    EXPECT_GE(chapters.size(), 5u);
    EXPECT_TRUE(contents->isVisible());
  });

  // Three pages, each by the contents bar's "next" until another page shows.
  std::set<std::string> read = {"willkommen.qlx"};
  for (int page = 1; page <= 3; ++page)
    walk.Step("read-page-" + std::to_string(page), [&] {
      auto* bar = walk.Control<TQLTocButtons>("tocbar");
      ASSERT_TRUE(bar && bar->Next);
      const std::string before = FileOf(walk.Browser()->GetURL());
      for (int click = 0; click < 5 && FileOf(walk.Browser()->GetURL()) == before; ++click) {
        Click(bar->Next);
        Settle([&] { return walk.Browser()->WaitForLayout(); }, 3000);
      }
      const std::string now = FileOf(walk.Browser()->GetURL());
      EXPECT_FALSE(read.contains(now)) << now;
      read.insert(now);
      EXPECT_TRUE(walk.Shows(now));
      EXPECT_TRUE(walk.Browser()->FDocument);
    });

  walk.Step("link-into-added-book", [&] {
    ASSERT_TRUE(walk.ClickControl("b_home"));
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    TQLBrowser* browser = walk.Browser();
    // The welcome page's link to the added book, as the browser reports its click.
    browser->OnLinkClick(browser, "zusatz/zusatz/neuerungen.qlx", browser->GetURL(), browser->FFrameName);
    EXPECT_TRUE(walk.Shows("neuerungen.qlx"));
    EXPECT_NE(walk.Browser()->GetURL().find("zusatz"), std::string::npos) << walk.Browser()->GetURL();
    // The contents follow into the added book.
    const TQLDBItem* entry = contents ? TQLInhalt::ItemOf(contents->Tree()->FSelected) : nullptr;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->BookKey, "zusatz/zusatz");
    EXPECT_EQ(FileOf(entry->LinkTarget), "neuerungen.qlx");
  });

  walk.Step("back", [&] {
    ASSERT_TRUE(walk.ClickControl("b_back"));
    EXPECT_TRUE(walk.Shows("willkommen.qlx")) << walk.Browser()->GetURL();
    const TQLDBItem* entry = contents ? TQLInhalt::ItemOf(contents->Tree()->FSelected) : nullptr;
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->BookKey, "mainbook/mainbook");
    EXPECT_EQ(FileOf(entry->LinkTarget), "willkommen.qlx");
  });

  // The pointer on a link of the welcome page: the status bar names where it leads; off
  // the link, it is empty again.
  walk.Step("point-at-link", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    TQLPaintBox* box = browser->FMainPaintBox;
    auto* status = main.findChild<QStatusBar*>();
    ASSERT_TRUE(box && status);
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (NodeData<TQLXLinkData>(region.Node) && region.Rect.Right > region.Rect.Left) {
        over = &region;
        break;
      }
    ASSERT_TRUE(over) << "the welcome page shows no link";
    const auto* link = NodeData<TQLXLinkData>(over->Node);
    const int32_t scrolled = browser->ContentY(box, 0);
    Point(box, QPointF((over->Rect.Left + over->Rect.Right) / 2.0,
                       (over->Rect.Top + over->Rect.Bottom) / 2.0 - scrolled));
    EXPECT_EQ(Utf8(status->currentMessage()), link->Href + " target:" + link->Target);
    EXPECT_EQ(FileOf(link->Href), "erste-schritte.qlx");
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
    walk.picture = main.grab().toImage();
    Point(box, QPointF(2, 2));
    EXPECT_TRUE(status->currentMessage().isEmpty()) << Utf8(status->currentMessage());
  });

  // The pointer on a tool bar button: the status bar shows its hint; off it, on the bar
  // that has none, the status bar is empty again.
  walk.Step("hint-in-status-bar", [&] {
    auto* status = main.findChild<QStatusBar*>();
    QWidget* print = walk.Widget("b_print");
    ASSERT_TRUE(status && print && print->isVisible());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), print->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(print, &enter);
    EXPECT_EQ(Utf8(status->currentMessage()), "Drucken");
    walk.picture = main.grab().toImage();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(print, &leave);
    EXPECT_TRUE(status->currentMessage().isEmpty()) << Utf8(status->currentMessage());
  });

  // Each query typed into the search box and run with Return; the results bar steps from
  // document to document until the last.
  auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
  auto* results = walk.Control<TQLSearchToc>("results");
  auto* hitbar = walk.Control<TQLSearchTocButtons>("hitbar");
  auto* phonetic = walk.Control<QCheckBox>("phonetic");
  ASSERT_TRUE(box && results && hitbar && hitbar->Next && phonetic) << "the demo's search sheet lacks a control";
  for (const TQueryCase& c : QueryCases())
    walk.Step(c.step, [&] {
      SCOPED_TRACE(c.query);
      walk.ShowSheet("s_search");
      // The form's clear button first: the box, the check box and the results empty.
      ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
      EXPECT_TRUE(results->GetSelectedLink().empty());
      phonetic->setChecked(c.phonetic);
      box->setText(QString::fromUtf8(c.query));
      PressReturn(box);
      std::set<std::string> found;
      ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000));
      const auto document = [](const std::string& link) {
        return link.rfind("zusatz/", 0) == 0 ? "zusatz/" + FileOf(link) : FileOf(link);
      };
      // The documents the list names (a page stands in it once for each of its parts with hits).
      TQLTreeView* list = results->Tree();
      for (TQLTreeNode* node : list->FFlatList)
        if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty())
          found.insert(item->BookKey.rfind("zusatz/", 0) == 0 ? "zusatz/" + FileOf(item->LinkTarget)
                                                              : FileOf(item->LinkTarget));
      // The results bar's "next", entry after entry, each page shown: every entry of the list
      // in its order, a page with hits in several of its parts once for each part.
      std::set<std::string> stepped;
      std::vector<TQLTreeNode*> visited;
      TQLTreeNode* before = nullptr;
      for (int step = 0; step < 40; ++step) {
        std::string link;
        ASSERT_TRUE(Settle(
            [&] {
              link = results->GetSelectedLink();
              return list->FSelected != before && !link.empty() && walk.Shows(FileOf(link), 100);
            },
            5000))
            << "step " << step << ": selected " << link << ", shown " << walk.Browser()->GetURL();
        stepped.insert(document(link));
        before = list->FSelected;
        visited.push_back(before);
        if (list->FFlatList.empty() || list->FFlatList.back() == before) break;
        Click(hitbar->Next);
        if (!Settle([&] { return list->FSelected != before; }, 1000)) break;
      }
      EXPECT_FALSE(stepped.empty());
      std::vector<TQLTreeNode*> entries;
      for (TQLTreeNode* node : list->FFlatList)
        if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty()) entries.push_back(node);
      EXPECT_EQ(visited, entries) << "visited " << visited.size() << " of " << entries.size() << " entries";
      EXPECT_EQ(stepped, c.finds);
      EXPECT_EQ(found, c.finds);
      EXPECT_NE(walk.Label("resultcount").find("( "), std::string::npos) << walk.Label("resultcount");
    });
  phonetic->setChecked(false);

  SearchWithOptions(walk);

  walk.Step("page-hits", [&] {
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    box->setText("Tabellen UND Zeilen");
    PressReturn(box);
    ASSERT_TRUE(Settle(
        [&] {
          const std::string link = results->GetSelectedLink();
          return !link.empty() && walk.Shows(FileOf(link), 100);
        },
        5000));
    TQLBrowser* browser = walk.Browser();
    const int32_t hits = browser->CountPageHits(browser->FDocument.get());
    EXPECT_GT(hits, 1);
    auto* pagehits = walk.Control<TQLSearchPageButtons>("pagehits");
    ASSERT_TRUE(pagehits && pagehits->Next);
    EXPECT_TRUE(pagehits->isVisible());
    const int32_t before = browser->FHitIndex;
    Click(pagehits->Next);
    EXPECT_EQ(browser->FHitIndex, before + 1);
  });

  walk.Step("result-pages", [&] {
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    box->setText("Seite");
    PressReturn(box);
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 4; }, 5000));
    // Two entries a page, so that the overview has pages to turn.
    main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "2");
    ASSERT_TRUE(walk.ClickControl("b_overview"));
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 5000));
    EXPECT_EQ(browser->FResultStart, 0);
    // The overview's own link to its next page.
    browser->OnLinkClick(browser, "CALL:func_navigatemainview(next)", "", browser->FFrameName);
    EXPECT_TRUE(Settle([&] { return browser->FResultStart == 2 && browser->WaitForLayout(); }, 5000));
    auto* bar = walk.Control<TQLMainviewButtons>("mainviewbar");
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isVisible());
    main.Tools()->FOptions.SetValue("BROWSERSEARCHRESULTS", "10");
  });

  // The overview of a search's hits shows the pages with their tables: a click on the
  // "Kapitel" header of the sortable one lays the overview out again, with as many hits as
  // before, and the page's hit buttons step through them to the last.
  walk.Step("overview-sorted-hits", [&] {
    walk.ShowSheet("s_search");
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    box->setText("Tabelle");
    PressReturn(box);
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000));
    QLabel* overview = nullptr;
    for (QLabel* label : results->findChildren<QLabel*>())
      if (label->isVisible() && Utf8(label->text()) ==
                                    "Gesamt\xC3\xBC"
                                    "bersicht")
        overview = label;
    ASSERT_TRUE(overview) << "the results show no overview label";
    Click(overview);
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 5000));
    const int32_t hits = browser->HitCount();
    ASSERT_GT(hits, 1);

    // The sortable table's header cell "Kapitel" and the box it lies on.
    TTablePanel* sortable = nullptr;
    const TQLXCellData* header = nullptr;
    for (QWidget* child : browser->findChildren<QWidget*>()) {
      auto* panel = dynamic_cast<TTablePanel*>(child);
      const TQLXTableData* table = panel && panel->isVisible() ? panel->TableData() : nullptr;
      if (!table || table->Cells.empty()) continue;
      for (const TQLXCellData* cell : table->Cells[0])
        if (cell && cell->Node && GetNodeText(cell->Node) == "Kapitel") {
          sortable = panel;
          header = cell;
        }
    }
    ASSERT_TRUE(sortable && header) << "the overview shows no table with a \"Kapitel\" header";
    const tQLXDomNode* tableNode = sortable->Box(header->Region)->Tag;
    // The table in view, as the reader scrolls to it.
    SetPaneBarPosition(browser->FMainPane, std::max(0, NodeData<TQLXTableData>(tableNode)->Top - 60));
    QApplication::processEvents();
    TTableBox* headerBox = sortable->Box(header->Region);
    Click(headerBox, QPointF(header->Left + header->Width / 2.0, header->Top + header->Height / 2.0));
    ASSERT_TRUE(Settle([&] { return browser->WaitForLayout(); }, 5000));
    QApplication::processEvents();
    std::vector<std::string> chapters;
    for (const auto& row : tableNode->Children)
      if (row && row->Code == QLX_TR && !row->Children.empty()) chapters.push_back(GetNodeText(row->Children[0].get()));
    EXPECT_EQ(chapters, (std::vector<std::string>{"Drucken", "Erste Schritte", "Lesen", "Suchen"}));
    EXPECT_EQ(browser->HitCount(), hits) << "the sort makes no hit twice";
    walk.picture = main.grab().toImage();

    auto* pagehits = walk.Control<TQLSearchPageButtons>("pagehits");
    ASSERT_TRUE(pagehits && pagehits->Next);
    browser->FirstHit();
    for (int32_t step = 1; step < hits; ++step) {
      Click(pagehits->Next);
      QApplication::processEvents();
      EXPECT_EQ(browser->FHitIndex, step);
    }
    EXPECT_TRUE(browser->TestCondition("LastOnPage"));
  });

  // A search that finds nothing, or names nothing to find, says so above the results.
  walk.Step("search-without-hits", [&] {
    walk.ShowSheet("s_search");
    const struct {
      const char* query;
      const char* told;
    } cases[] = {
        {"Xylophonzauberei", "Keine Treffer gefunden."},
        {"UND", "Bitte geben Sie einen Suchbegriff ein!"},
        {"%%% ()", "Bitte geben Sie einen Suchbegriff ein!"},
        {"", "Bitte geben Sie einen Suchbegriff ein!"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.query);
      ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
      box->setText(c.query);
      PressReturn(box);
      QApplication::processEvents();
      EXPECT_EQ(walk.Label("resultcount"), c.told);
      EXPECT_EQ(results->Hits().Count(), 0);
    }
  });

  // Ctrl+A in the search box selects the box's text, and what is typed next replaces it.
  walk.Step("search-box-select-all", [&] {
    walk.ShowSheet("s_search");
    main.activateWindow();
    box->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), box);
    box->setText("Tabellen");
    PressKey(box, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    EXPECT_EQ(box->selectedText(), "Tabellen");
    Type(box, "Zeilen");
    EXPECT_EQ(Utf8(box->text()), "Zeilen");
    EXPECT_EQ(QApplication::focusWidget(), box);
  });

  walk.Step("register", [&] {
    walk.ShowSheet("s_register");
    auto* edit = walk.Control<QLineEdit>("registerfind");
    auto* pane = walk.Control<TQLIndex>("register");
    auto* places = walk.Control<TQLIndexToc>("places");
    ASSERT_TRUE(edit && pane && places);
    pane->ToggleRegister(0);
    edit->setText("Tab");
    pane->SelectEntry(pane->Tree(0), nullptr);
    EXPECT_TRUE(walk.Shows("tabellen.qlx"));
    EXPECT_GE(places->Tree()->FFlatList.size(), 2u);
    EXPECT_EQ(walk.Label("placescount").rfind("Themen: ( 1 / ", 0), 0u) << walk.Label("placescount");
  });

  // Return in the register's search box lists the places of the word it found.
  walk.Step("register-return", [&] {
    auto* edit = walk.Control<QLineEdit>("registerfind");
    auto* places = walk.Control<TQLIndexToc>("places");
    ASSERT_TRUE(edit && places);
    const auto listed = [&] {
      std::set<std::string> files;
      for (TQLTreeNode* node : places->Tree()->FFlatList)
        if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty())
          files.insert(FileOf(item->LinkTarget));
      return files;
    };
    edit->setFocus();
    edit->clear();
    Type(edit, "Fens");
    PressReturn(edit);
    const std::set<std::string> files = listed();
    EXPECT_TRUE(files.contains("lesen.qlx") && files.contains("erste-schritte.qlx"))
        << files.size() << " places, label " << walk.Label("placescount");
    EXPECT_FALSE(files.contains("tabellen.qlx"));
  });

  walk.Step("word-picker", [&] {
    walk.ShowSheet("s_search");
    box->setText("tab");
    ASSERT_TRUE(walk.ClickControl("b_words"));
    TFIndexSelect* picker = nullptr;
    EXPECT_TRUE(Settle(
        [&] {
          picker = dynamic_cast<TFIndexSelect*>(main.FWordPicker.data());
          return picker && picker->isVisible() && picker->GetTreeView()->FSelected;
        },
        5000));
    if (!picker) return;
    walk.picture = picker->grab().toImage();
    picker->Accept();
    const std::string word = Utf8(box->text());
    EXPECT_EQ(word.rfind("tab", 0), 0u) << word;
    EXPECT_NE(word, "tab");
  });
  PickARegisterWord(walk);
  TipsFromThePopupButton(walk);
}

// The bookmark, the note with its attachment and the print mark on one page.
void SetMarks(TWalk& walk, std::string& markedPage) {
  walk.Step("marks", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(walk.ClickControl("b_home"));
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    markedPage = browser->GetURL();
    ASSERT_TRUE(walk.ClickControl("HASNOBOOKMARK_set"));
    ASSERT_TRUE(walk.ClickControl("b_printmark"));
    ASSERT_TRUE(walk.ClickControl("b_note"));  // the note window is answered by the walk's RunModal
    EXPECT_EQ(walk.Label("BOOKMARKCOUNTLABEL"), "Lesezeichen (1)");
    EXPECT_EQ(walk.Label("PRINTMARKCOUNTLABEL"), "Druckmarken (1)");
    EXPECT_EQ(walk.Label("NOTECOUNTLABEL"), "Notizen (1)");
    // The bookmark button turned into its twin that removes the mark.
    QWidget* clear = walk.Widget("HASBOOKMARK_clear");
    EXPECT_TRUE(clear && clear->isVisible());
    walk.ShowSheet("s_marks");
  });
  // The page on the reading list from the tool bar; the list has its own sheet.
  walk.Step("basket", [&] {
    ASSERT_TRUE(walk.ClickControl("HASNOBASKET_add"));
    EXPECT_EQ(walk.Label("BASKETCOUNTLABELMerkliste"), "Merkliste (1)");
    QWidget* add = walk.Widget("HASNOBASKET_add");
    QWidget* remove = walk.Widget("HASBASKET_remove");
    ASSERT_TRUE(add && remove);
    EXPECT_TRUE(Settle([&] { return remove->isVisible() && !add->isVisible(); }, 3000));
    walk.ShowSheet("s_basket");
  });
  // Twins share their place, so that the bar has no gap where the hidden one stands.
  walk.Step("toolbar-without-gaps", [&] {
    const auto edge = [&](const char* name) {
      QWidget* control = walk.Widget(name);
      return control ? control->geometry() : QRect();
    };
    EXPECT_EQ(edge("HASNOBOOKMARK_set"), edge("HASBOOKMARK_clear"));
    EXPECT_EQ(edge("HASNOBASKET_add"), edge("HASBASKET_remove"));
    EXPECT_EQ(edge("b_printmark").left(), edge("HASBOOKMARK_clear").right() + 1);
    EXPECT_EQ(edge("HASBASKET_remove").left(), edge("b_printmark").right() + 1);
    EXPECT_EQ(edge("b_note").left(), edge("HASBASKET_remove").right() + 1);
  });
  // The marks sheet's selector: one pane shows the bookmarks, the notes or the print marks.
  walk.Step("mark-kinds", [&] {
    TQLBrowser* browser = walk.Browser();
    // A second print mark, on another page, so that the kinds differ.
    browser->OnLinkClick(browser, "mainbook/mainbook/lesen.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("lesen.qlx"));
    ASSERT_TRUE(walk.ClickControl("b_printmark"));
    EXPECT_EQ(walk.Label("PRINTMARKCOUNTLABEL"), "Druckmarken (2)");
    walk.ShowSheet("s_marks");
    auto* kinds = walk.Control<QComboBox>("markkind");
    auto* pane = walk.main->findChild<TQLMarkToc*>("bookmarks");
    ASSERT_TRUE(kinds && pane && kinds->isVisible());
    QStringList offered;
    for (int i = 0; i < kinds->count(); ++i) offered << kinds->itemText(i);
    EXPECT_EQ(offered, (QStringList{"Lesezeichen", "Notizen", "Druckmarken"}));
    const auto listed = [&] {
      std::set<std::string> files;
      for (TQLTreeNode* node : pane->Tree()->FFlatList)
        if (const TQLDBItem* item = TQLInhalt::ItemOf(node); item && !item->LinkTarget.empty())
          files.insert(FileOf(item->LinkTarget));
      return files;
    };
    EXPECT_EQ(kinds->currentIndex(), 0);
    EXPECT_EQ(listed(), std::set<std::string>{"willkommen.qlx"});
    kinds->setCurrentIndex(2);
    QApplication::processEvents();
    EXPECT_EQ(listed(), (std::set<std::string>{"lesen.qlx", "willkommen.qlx"}));
    walk.picture = walk.main->grab().toImage();
    kinds->setCurrentIndex(1);
    QApplication::processEvents();
    EXPECT_EQ(listed(), std::set<std::string>{"willkommen.qlx"});
    kinds->setCurrentIndex(0);
    QApplication::processEvents();
    // The second print mark goes again: the marks stay as the later steps expect them.
    browser->OnLinkClick(browser, "mainbook/mainbook/lesen.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("lesen.qlx"));
    ASSERT_TRUE(walk.ClickControl("b_printmark"));
    EXPECT_EQ(walk.Label("PRINTMARKCOUNTLABEL"), "Druckmarken (1)");
  });
}

// The pictures at 200 % and the page read side by side: the new view takes the zoom and
// shows the picture as large as the first view does.
void SplitViewAtDoubleZoom(TWalk& walk) {
  walk.Step("split-view-at-200-percent", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser);
    browser->OnLinkClick(browser, "mainbook/mainbook/erste-schritte.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("erste-schritte.qlx"));
    auto* zoom = walk.Control<QComboBox>("picturezoom");
    auto* split = walk.Control<TQLSplitPane>("readingsplit");
    ASSERT_TRUE(zoom && split);
    zoom->setCurrentIndex(zoom->findText(QStringLiteral("200 Prozent")));
    QApplication::processEvents();
    ASSERT_TRUE(walk.Browser()->WaitForLayout());
    QAction* sideBySide = MenuItem(QStringLiteral("&Nebeneinander lesen"));
    ASSERT_TRUE(sideBySide);
    sideBySide->trigger();
    QApplication::processEvents();
    const std::vector<TQLBrowser*> views = split->Browsers();
    ASSERT_EQ(views.size(), 2u);
    // The picture's place in each view, as its page lays it out.
    const auto picture = [](TQLBrowser* view) {
      QSize largest;
      for (const auto& [canvas, box] : view->ContentCanvases())
        for (const auto& [node, info] : view->Layout().DisplayList.Entries(*canvas))
          if (info->Kind == dkPicture && !info->Items.empty() && info->Items.front().Width > largest.width())
            largest = QSize(info->Items.front().Width, info->Items.front().Height);
      return largest;
    };
    for (TQLBrowser* view : views) {
      EXPECT_TRUE(Settle([&] { return FileOf(view->GetURL()) == "erste-schritte.qlx" && view->WaitForLayout(); }, 5000));
      EXPECT_EQ(view->FPictureZoom, 200);
      view->repaint();
    }
    QApplication::processEvents();
    EXPECT_EQ(picture(views[1]), picture(views[0]));
    EXPECT_EQ(picture(views[0]), QSize(320, 240)) << "fenster.bmp, 160 x 120 on the page";
    walk.picture = walk.main->grab().toImage();
    // Back to one view and the pictures as the page gives them.
    QAction* one = MenuItem(QStringLiteral("&Eine Ansicht"));
    ASSERT_TRUE(one);
    one->trigger();
    zoom->setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(split->Browsers().size(), 1u);
  });
}

std::string TheNote(const std::string& attachment) {
  TNoteParts parts;
  parts.Lines = {"Beim ersten Lesen notiert.", "Die Anlage liegt bei."};
  parts.Attachments = {attachment};
  return FormatNoteString(parts);
}

void FindMarksAgain(TWalk& walk, const TFiles& files, const std::string& markedPage) {
  walk.Step("restart-marks-found", [&] {
    ASSERT_TRUE(walk.Shows("willkommen.qlx", 20000));
    EXPECT_EQ(walk.Label("BOOKMARKCOUNTLABEL"), "Lesezeichen (1)");
    EXPECT_EQ(walk.Label("PRINTMARKCOUNTLABEL"), "Druckmarken (1)");
    EXPECT_EQ(walk.Label("NOTECOUNTLABEL"), "Notizen (1)");
    EXPECT_EQ(walk.Label("BASKETCOUNTLABELMerkliste"), "Merkliste (1)");
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    std::string key = markedPage, text;
    books->FindNote(key, "", text);
    const TNoteParts parts = ParseNoteString(text);
    EXPECT_EQ(parts.Attachments, std::vector<std::string>{plat::FromNativePath(files.attachment)});
    EXPECT_EQ(books->Bookmarks().Count(), 1);
    EXPECT_EQ(books->Printmarks().Count(), 1);
    // The bookmark pane lists the page; a click on it opens the page.
    auto* marks = walk.main->findChild<TQLMarkToc*>("bookmarks");
    ASSERT_TRUE(marks && marks->Tree());
    EXPECT_GE(marks->Tree()->FFlatList.size(), 2u);
    walk.ShowSheet("s_marks");
  });
  walk.Step("restart-note-found", [&] { walk.ShowSheet("s_notes"); });
}

// The note opened again, unchanged, three times: the editor has the focus each time, and
// the note keeps its lines (no empty line grows at its end).
void ReopenTheNote(TWalk& walk, const std::string& markedPage, std::function<int(QWidget*)>& noteAnswer) {
  walk.Step("note-reopened", [&] {
    ASSERT_TRUE(walk.ClickControl("b_home"));
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    const auto stored = [&] {
      std::string key = markedPage, text;
      books->FindNote(key, "", text);
      return text;
    };
    const std::string before = stored();
    ASSERT_FALSE(before.empty());
    for (int time = 1; time <= 3; ++time) {
      SCOPED_TRACE("opened " + std::to_string(time) + " times");
      bool answered = false;
      noteAnswer = [&](QWidget* window) {
        window->show();
        QApplication::processEvents();
        EXPECT_NE(qobject_cast<QTextEdit*>(window->focusWidget()), nullptr)
            << (window->focusWidget() ? window->focusWidget()->metaObject()->className() : "no focus");
        walk.picture = window->grab().toImage();
        window->hide();
        answered = true;
        return mrOk;
      };
      ASSERT_TRUE(walk.ClickControl("b_note"));
      noteAnswer = nullptr;
      EXPECT_TRUE(answered);
      EXPECT_EQ(stored(), before);
    }
    EXPECT_EQ(ParseNoteString(stored()).Lines,
              (std::vector<std::string>{"Beim ersten Lesen notiert.", "Die Anlage liegt bei."}));
  });
  // Typed into at once, the note goes on with its last line: no new line is started.
  walk.Step("note-typed-on", [&] {
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    bool answered = false;
    noteAnswer = [&](QWidget* window) {
      window->show();
      QApplication::processEvents();
      QWidget* editor = window->focusWidget();
      EXPECT_NE(qobject_cast<QTextEdit*>(editor), nullptr);
      if (editor) Type(editor, QStringLiteral(" Gelesen."));
      walk.picture = window->grab().toImage();
      window->hide();
      answered = true;
      return mrOk;
    };
    ASSERT_TRUE(walk.ClickControl("b_note"));
    noteAnswer = nullptr;
    EXPECT_TRUE(answered);
    std::string key = markedPage, text;
    books->FindNote(key, "", text);
    EXPECT_EQ(ParseNoteString(text).Lines,
              (std::vector<std::string>{"Beim ersten Lesen notiert.", "Die Anlage liegt bei. Gelesen."}));
  });
}

// The note window's cancel button has its caption in red (its FONTCOLOR). Esc on a changed
// note asks whether to keep the change: "Abbrechen" leaves the window open, "Ja" closes it
// and the note keeps what was typed.
void CloseTheNoteWithEsc(TWalk& walk, const std::string& markedPage, std::function<int(QWidget*)>& noteAnswer,
                         std::function<int(QWidget*)>& dialogAnswer) {
  walk.Step("note-cancel-caption-red", [&] {
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    bool answered = false;
    noteAnswer = [&](QWidget* window) {
      window->show();
      QApplication::processEvents();
      auto* cancel = window->findChild<TQLButton*>("b_notecancel");
      EXPECT_TRUE(cancel && cancel->isVisible());
      if (cancel) {
        int red = 0;
        const QImage shown = cancel->Picture();
        for (int y = 0; y < shown.height(); ++y)
          for (int x = 0; x < shown.width(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
          }
        EXPECT_GT(red, 5) << "the caption of Abbrechen is red";
      }
      walk.picture = window->grab().toImage();
      window->hide();
      answered = true;
      return mrCancel;
    };
    ASSERT_TRUE(walk.ClickControl("b_note"));
    noteAnswer = nullptr;
    EXPECT_TRUE(answered);
  });
  walk.Step("note-closed-with-esc", [&] {
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    std::vector<int> answers = {QMessageBox::Cancel, QMessageBox::Yes};
    std::vector<std::string> asked;
    dialogAnswer = [&](QWidget* shown) -> int {
      auto* box = qobject_cast<QMessageBox*>(shown);
      if (!box || answers.empty()) return mrCancel;
      asked.push_back(Utf8(box->text()));
      box->show();
      QApplication::processEvents();
      walk.picture = box->grab().toImage();
      box->hide();
      const int answer = answers.front();
      answers.erase(answers.begin());
      return answer;
    };
    bool stayedOpen = false;
    int result = -1;
    noteAnswer = [&](QWidget* window) {
      window->show();
      QApplication::processEvents();
      if (QWidget* editor = window->focusWidget()) Type(editor, QStringLiteral(" Abc"));
      PressKey(window, Qt::Key_Escape);
      stayedOpen = window->isVisible();
      PressKey(window, Qt::Key_Escape);
      EXPECT_FALSE(window->isVisible());
      result = qobject_cast<QDialog*>(window)->result();
      return result;
    };
    ASSERT_TRUE(walk.ClickControl("b_note"));
    noteAnswer = nullptr;
    dialogAnswer = nullptr;
    EXPECT_TRUE(stayedOpen) << "Abbrechen keeps the window open";
    EXPECT_EQ(result, mrOk);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], "Die Notiz wurde noch nicht gespeichert, möchten Sie die Änderung speichern?");
    std::string key = markedPage, text;
    books->FindNote(key, "", text);
    EXPECT_EQ(ParseNoteString(text).Lines,
              (std::vector<std::string>{"Beim ersten Lesen notiert.", "Die Anlage liegt bei. Gelesen. Abc"}));
  });
}

// The note exported from its editor's own menu to a folder that is not there: a box says so,
// the note window stays with the note as the reader typed it, and its "Speichern" keeps it.
void NoteExportFails(TWalk& walk, const std::string& markedPage, TFiles& files,
                     std::function<int(QWidget*)>& noteAnswer, std::function<int(QWidget*)>& dialogAnswer) {
  std::vector<std::string> told;
  QImage noteAfter;
  walk.Step("note-export-failed", [&] {
    ASSERT_TRUE(walk.ClickControl("b_home"));
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    files.exportAs = files.folder + "fehlt/notiz";
    dialogAnswer = [&](QWidget* window) -> int {
      told.push_back(walk.ReadBox(window));
      return qobject_cast<QMessageBox*>(window) ? int(QMessageBox::Ok) : int(mrOk);
    };
    bool answered = false;
    noteAnswer = [&](QWidget* window) {
      window->show();
      QApplication::processEvents();
      auto* note = dynamic_cast<TQLNote*>(walk.main->NotePane());
      EXPECT_NE(note, nullptr);
      if (!note) return int(mrCancel);
      QWidget* editor = window->focusWidget();
      EXPECT_NE(qobject_cast<QTextEdit*>(editor), nullptr);
      if (editor) Type(editor, QStringLiteral(" Exportiert"));
      QAction* exportItem = nullptr;
      for (QAction* action : note->EditorMenu->actions())
        if (action->text() == QStringLiteral("Notiz exportieren")) exportItem = action;
      EXPECT_NE(exportItem, nullptr);
      if (exportItem) exportItem->trigger();
      QApplication::processEvents();
      EXPECT_TRUE(window->isVisible()) << "the note window stays";
      noteAfter = window->grab().toImage();
      window->hide();
      answered = true;
      return int(mrOk);
    };
    ASSERT_TRUE(walk.ClickControl("b_note"));
    noteAnswer = nullptr;
    dialogAnswer = nullptr;
    files.exportAs.clear();
    EXPECT_TRUE(answered);
    ASSERT_EQ(told.size(), 1u) << "one box";
    EXPECT_EQ(told[0].rfind("Die Notiz konnte nicht in die Datei ", 0), 0u) << told[0];
    EXPECT_NE(told[0].find("fehlt"), std::string::npos) << told[0];
    // The failure is this step's subject: its error line is no fault of the step.
    if (auto* status = walk.main->findChild<QStatusBar*>()) status->clearMessage();
  });
  walk.Step("note-kept-after-failed-export", [&] {
    walk.picture = noteAfter;
    EXPECT_TRUE(walk.main->isVisible()) << "the program goes on";
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    std::string key = markedPage, text;
    books->FindNote(key, "", text);
    EXPECT_EQ(ParseNoteString(text).Lines,
              (std::vector<std::string>{"Beim ersten Lesen notiert.", "Die Anlage liegt bei. Gelesen. Abc Exportiert"}));
  });
}

// The page of page elements has a position mark: a click on it opens the note of that
// place (left unwritten here).
void ClickTheNoteMark(TWalk& walk, std::function<int(QWidget*)>& noteAnswer) {
  walk.Step("note-mark-clicked", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser);
    browser->OnLinkClick(browser, "mainbook/mainbook/seitenelemente.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("seitenelemente.qlx"));
    const auto anchor = browser->Layout().IdAnchors.find("marke1");
    ASSERT_NE(anchor, browser->Layout().IdAnchors.end());
    TQLPaintBox* box = browser->FMainPaintBox;
    box->repaint();  // the regions of what is shown
    TRect mark;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (region.Node == anchor->second->Node) mark = region.Rect;
    ASSERT_FALSE(mark.Empty()) << "the mark shows its picture";
    bool answered = false;
    noteAnswer = [&](QWidget* window) {
      window->show();
      QApplication::processEvents();
      walk.picture = window->grab().toImage();
      window->hide();
      answered = true;
      return mrCancel;
    };
    const int scroll = PaneScrollPosition(browser->FMainPane);
    Click(box, QPointF((mark.Left + mark.Right) / 2.0, (mark.Top + mark.Bottom) / 2.0 - scroll));
    QApplication::processEvents();
    noteAnswer = nullptr;
    EXPECT_TRUE(answered) << "the note window came up";
    EXPECT_TRUE(walk.Shows("seitenelemente.qlx")) << "the page stays";
  });
}

// A bookmark the settings store cannot take (the lists would pass the store's size limit):
// the reader is told, and the marks pane and the tool bar show the page unmarked as it stays.
void BookmarkRefusedWhenTheStoreIsFull(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer) {
  walk.Step("bookmark-refused-store-full", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser);
    browser->OnLinkClick(browser, "mainbook/mainbook/lesen.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("lesen.qlx"));
    walk.ShowSheet("s_marks");
    const std::string before = walk.Label("BOOKMARKCOUNTLABEL");
    ASSERT_EQ(before, "Lesezeichen (1)");
    // A note too large for the store waits unsaved: the bookmark's save carries it along.
    TBookSet* books = walk.main->Tools()->FBookSet.get();
    books->SetNote("mainbook/mainbook/tasten.qlx", std::string(plat::SettingsHive::kMaxFileSize, 'x'));
    int told = 0;
    dialogAnswer = [&](QWidget* box) {
      ++told;
      box->hide();
      return int(mrOk);
    };
    const bool clicked = walk.ClickControl("HASNOBOOKMARK_set");
    dialogAnswer = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(walk.Label("BOOKMARKCOUNTLABEL"), before);
    EXPECT_EQ(walk.Label("NOTECOUNTLABEL"), "Notizen (1)");
    QWidget* set = walk.Widget("HASNOBOOKMARK_set");
    QWidget* clear = walk.Widget("HASBOOKMARK_clear");
    ASSERT_TRUE(set && clear);
    EXPECT_TRUE(set->isVisible());
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(books->Bookmarks().Count(), 1);
    walk.picture = walk.main->grab().toImage();
    // Back where the walk goes on.
    ASSERT_TRUE(walk.ClickControl("b_home"));
    EXPECT_TRUE(walk.Shows("willkommen.qlx"));
  });
}

// Without a mail program the three mail commands say so on the status line, in German; the
// page stays; the next command clears the line.
void MailWithoutAMailProgram(TWalk& walk) {
  walk.Step("mail-without-mail-program", [&] {
    const std::string bin = quilltest::SubFolder("nomail");
    quilltest::WriteFile(bin + "xdg-email", "#!/bin/sh\nexit 3\n");  // its code for "no mail program"
    ::chmod((bin + "xdg-email").c_str(), 0700);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    auto* status = walk.main->findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    const QString noProgram =
        QString::fromUtf8("Die E-Mail wurde nicht erstellt: Es ist kein E-Mail-Programm eingerichtet.");
    const auto run = [&](const char* item) {
      status->clearMessage();
      QAction* action = MenuItem(QString::fromUtf8(item));
      EXPECT_TRUE(action) << item;
      if (action) action->trigger();
      QApplication::processEvents();
      return status->currentMessage();
    };
    EXPECT_EQ(run("Als &RTF mailen"), noProgram);
    // The start page has a picture: the postcard editor opens with it, and its card goes to
    // the mail program.
    bool edited = false;
    QTimer::singleShot(200, [&] {
      auto* editor = dynamic_cast<TFPostcardEdit*>(QApplication::activeModalWidget());
      if (!editor) return;
      edited = true;
      EXPECT_FALSE(editor->Picture().isNull());
      editor->Memo1->setPlainText(QString::fromUtf8("Grüße aus dem Handbuch"));
      editor->grab().save(quilltest::ScreenshotDir() + "/walk-postcard-editor.png");
      editor->Button1->click();
    });
    EXPECT_EQ(run("&Postkarte senden ..."), noProgram);
    EXPECT_TRUE(edited) << "no postcard editor for the start page's picture";
    // The choice dialog offers the picture and the postcard too; answered with its Ok.
    QStringList offered;
    QTimer::singleShot(200, [&] {
      auto* dialog = dynamic_cast<TFQuestCheck*>(QApplication::activeModalWidget());
      if (!dialog) return;
      for (int n = 1; n <= 9; ++n)
        if (dialog->CheckBox(n)->isVisibleTo(dialog)) offered << dialog->CheckBox(n)->text().trimmed();
      dialog->accept();
    });
    EXPECT_EQ(run("Per E-&Mail senden ..."), noProgram);
    EXPECT_EQ(offered, (QStringList{"Text", "Rich Text Format (RTF)", "Bild", "Postkarte"}));
    ::setenv("PATH", path.c_str(), 1);
    // The page is still laid out and painted.
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser && browser->FDocument);
    EXPECT_TRUE(browser->WaitForLayout());
    const QImage page = browser->grab().toImage();
    int inked = 0;
    for (int y = 0; y < page.height(); y += 4)
      for (int x = 0; x < page.width(); x += 4) inked += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(inked, 50) << "the page went blank";
    // The next command clears the line.
    ASSERT_TRUE(walk.ClickControl("b_home"));
    EXPECT_TRUE(status->currentMessage().isEmpty()) << Utf8(status->currentMessage());
  });
}

// The reading desk draws its own title bar and has a tool menu in place of the menu bar.
void ReadingDesk(TWalk& walk) {
  TFQLV1Main& main = *walk.main;
  walk.Step("desk-title-bar", [&] {
    auto* bar = main.findChild<TQLTitleBar*>("titlebar");
    ASSERT_TRUE(bar && bar->isVisible());
    // The system's caption is gone; the bar stands at the top, the full width.
    EXPECT_TRUE(main.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(bar->mapTo(&main, QPoint(0, 0)).y(), 0);
    EXPECT_EQ(bar->width(), main.width());
    ASSERT_TRUE(bar->FCaptionLabel && bar->FMinimizeButton && bar->FMaximizeButton && bar->FCloseButton);
    EXPECT_EQ(bar->FCaptionLabel->text(), main.windowTitle());
    EXPECT_FALSE(main.windowTitle().isEmpty());
    // The buttons at the right, close last, with the language's hints.
    EXPECT_LT(bar->FMinimizeButton->x(), bar->FMaximizeButton->x());
    EXPECT_LT(bar->FMaximizeButton->x(), bar->FCloseButton->x());
    EXPECT_EQ(bar->FCloseButton->geometry().right(), bar->width() - 1 - 4);
    EXPECT_EQ(bar->FMaximizeButton->toolTip(), "Maximize");
    EXPECT_EQ(bar->FCloseButton->toolTip(), "Close");
    // The marks kind selector speaks the desk's language.
    auto* kinds = walk.Control<QComboBox>("markkind");
    ASSERT_TRUE(kinds) << "the desk has no marks kind selector";
    EXPECT_EQ(kinds->itemText(2), "Print marks");
  });
  walk.Step("desk-title-bar-maximize", [&] {
    auto* bar = main.findChild<TQLTitleBar*>("titlebar");
    ASSERT_TRUE(bar && bar->FMaximizeButton);
    const QRect before = main.geometry();
    const QRect area = main.screen()->availableGeometry();
    Click(bar->FMaximizeButton);
    Settle([&] { return main.geometry() != before; }, 2000);
    EXPECT_EQ(main.geometry().topLeft(), area.topLeft());
    EXPECT_EQ(main.width(), area.width());
    EXPECT_GE(main.height(), area.height() - 1);
    EXPECT_EQ(bar->width(), main.width());
    walk.picture = main.grab().toImage();
    // A double click on the title gives the window its place back.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(bar->width() / 2.0, bar->height() / 2.0),
                      bar->mapToGlobal(QPointF(bar->width() / 2.0, bar->height() / 2.0)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(bar->FCaptionLabel ? static_cast<QWidget*>(bar->FCaptionLabel) : bar, &twice);
    Settle([&] { return main.geometry() == before; }, 2000);
    EXPECT_EQ(main.geometry(), before);
  });
  walk.Step("desk-title-bar-minimize", [&] {
    auto* bar = main.findChild<TQLTitleBar*>("titlebar");
    ASSERT_TRUE(bar && bar->FMinimizeButton);
    walk.picture = main.grab().toImage();
    Click(bar->FMinimizeButton);
    Settle([&] { return main.isMinimized(); }, 2000);
    EXPECT_TRUE(main.isMinimized());
    main.showNormal();
    main.activateWindow();
    Settle([&] { return !main.isMinimized() && main.isVisible(); }, 2000);
    EXPECT_TRUE(main.isVisible());
  });
  // The tool menu's buttons open their menus; the edit menu's find item shows the search.
  walk.Step("desk-tool-menu", [&] {
    auto* menu = walk.Control<TQLButtonBar>("toolmenu");
    ASSERT_TRUE(menu && menu->isVisible());
    auto* bar = main.findChild<TQLTitleBar*>("titlebar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(menu->mapTo(&main, QPoint(0, 0)).y(), bar->height()) << "the tool menu stands under the title bar";
    std::vector<TQLButton*> buttons;
    for (QWidget* child : menu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (auto* button = dynamic_cast<TQLButton*>(child)) buttons.push_back(button);
    ASSERT_EQ(buttons.size(), 4u);
    // Side by side from the left, in the order of the layout.
    for (size_t i = 1; i < buttons.size(); ++i)
      EXPECT_EQ(buttons[i]->x(), buttons[i - 1]->x() + buttons[i - 1]->width());
    TQLButton* edit = buttons[1];
    ASSERT_TRUE(edit->FDropDownMenu);
    QStringList items;
    edit->PopupRunner = [&](QMenu* dropped, QPoint at) {
      for (QAction* item : dropped->actions()) items << item->text();
      dropped->popup(at);
      QApplication::processEvents();
      QImage shot = main.grab().toImage();
      QPainter painter(&shot);
      painter.drawPixmap(main.mapFromGlobal(dropped->pos()), dropped->grab());
      walk.picture = shot;
      dropped->hide();
      dropped->actions().back()->trigger();
    };
    walk.ShowSheet("s_contents");
    Click(edit);
    edit->PopupRunner = nullptr;
    EXPECT_EQ(items, (QStringList{"&Copy", "&Find"}));
    auto* tabs = main.findChild<QTabWidget*>("tabs");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->currentWidget(), main.findChild<QWidget*>("s_search"));
  });
}

void SwitchLayoutAndLanguage(TWalk& walk) {
  walk.Step("layout-english", [&] {
    EXPECT_TRUE(walk.SwitchLayout("Lesepult auf &Englisch", [&] { return walk.FirstSheetIs("Contents"); }));
  });
  ReadingDesk(walk);
  walk.Step("layout-german", [&] {
    EXPECT_TRUE(walk.SwitchLayout("Standard layout in &German", [&] { return walk.FirstSheetIs("Inhalt"); }));
  });
}

// The print dialog on the start page, reached by a layout switch and by the start page's
// button: "Aktuelles Buch" counts the main book's documents, as on every other page.
void PrintCountOnTheStartPage(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer) {
  walk.Step("print-count-on-start-page", [&] {
    const auto bookCount = [&](bool keepPicture) {
      std::string count;
      bool enabled = false;
      dialogAnswer = [&](QWidget* window) -> int {
        auto* dialog = dynamic_cast<TFPrintWindow*>(window);
        if (!dialog) return mrCancel;
        dialog->show();
        QApplication::processEvents();
        auto* group = dynamic_cast<TPrintSelectGroup*>(walk.main->FControls.Panes.FPrintSelectGroup.data());
        EXPECT_TRUE(group);
        if (group)
          for (int i = 0; i < group->ChoiceCount(); ++i)
            if (group->FChoiceJobs[i] == PRT_BOOK) {
              enabled = group->FChoiceButtons[i]->isEnabled();
              if (i < static_cast<int>(group->FCountLabels.size()))
                count = Utf8(group->FCountLabels[i]->text());
            }
        if (keepPicture) walk.picture = dialog->grab().toImage();
        dialog->hide();
        return mrCancel;
      };
      walk.ClickControl("b_print");
      dialogAnswer = nullptr;
      EXPECT_TRUE(enabled) << "Aktuelles Buch";
      return count;
    };
    ASSERT_TRUE(walk.Shows("willkommen.qlx")) << walk.Browser()->GetURL();
    const std::string afterSwitch = bookCount(false);
    EXPECT_NE(afterSwitch.find("Dokumente"), std::string::npos) << afterSwitch;
    // Elsewhere first, then home again by the tool bar.
    walk.Browser()->OnLinkClick(walk.Browser(), "mainbook/mainbook/lesen.qlx", walk.Browser()->GetURL(),
                                walk.Browser()->FFrameName);
    ASSERT_TRUE(walk.Shows("lesen.qlx"));
    const std::string elsewhere = bookCount(false);
    ASSERT_TRUE(walk.ClickControl("b_home"));
    ASSERT_TRUE(walk.Shows("willkommen.qlx"));
    EXPECT_EQ(bookCount(true), elsewhere);
    EXPECT_EQ(afterSwitch, elsewhere);
  });
}

// A page of a printed file as a picture, as a reader's PDF viewer shows it.
QImage PrintedPage(const std::string& pdf, int page, const std::string& stem) {
  quilltest::RunCommand("pdftoppm -r 60 -png -f " + std::to_string(page) + " -l " + std::to_string(page) +
                        " -singlefile '" + pdf + "' '" + stem + "'");
  return QImage(QString::fromStdString(stem + ".png"));
}

// The print dialog from the tool bar, answered with a choice; the PDF file it wrote.
void Print(TWalk& walk, TQtPrinterSource& printers, const std::string& pdf, tPRINT_JOBS job,
           std::function<int(QWidget*)>& dialogAnswer) {
  // As the reader names the file in the print dialog.
  printers.Printer().setOutputFileName(plat::ToQString(pdf));
  dialogAnswer = [&walk, job](QWidget* window) -> int {
    auto* dialog = dynamic_cast<TFPrintWindow*>(window);
    if (!dialog) return mrCancel;
    dialog->show();
    QApplication::processEvents();
    auto* group = dynamic_cast<TPrintSelectGroup*>(walk.main->FControls.Panes.FPrintSelectGroup.data());
    if (group)
      for (int i = 0; i < group->ChoiceCount(); ++i) {
        if (group->FChoiceJobs[i] == job) group->FChoiceButtons[i]->setChecked(true);
        // The book's documents count however the publisher named them.
        if (group->FChoiceJobs[i] == PRT_BOOK || group->FChoiceJobs[i] == PRT_ALL) {
          EXPECT_TRUE(group->FChoiceButtons[i]->isEnabled()) << group->FChoiceJobs[i];
        }
      }
    walk.picture = dialog->grab().toImage();
    dialog->FormKeyUp(Qt::Key_Return);
    dialog->hide();
    return mrOk;
  };
  walk.ClickControl("b_print");
  dialogAnswer = nullptr;
}

void PrintAndExport(TWalk& walk, TQtPrinterSource& printers, TFiles& files,
                    std::function<int(QWidget*)>& dialogAnswer) {

  walk.Step("print-chapter", [&] {
    if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdfinfo"))
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo) are not installed";
    ASSERT_TRUE(OpenChapter(walk, "tabellen.qlx"));
    const std::string pdf = files.folder + "kapitel.pdf";
    Print(walk, printers, pdf, PRT_DOKUMENT, dialogAnswer);
    EXPECT_GE(PdfPages(pdf), 1);
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("Tabellen und Bilder"), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find("Willkommen"), std::string::npos);
  });

  // The page of page elements printed: its footnote stands on the paper too.
  walk.Step("print-page-with-its-footnote", [&] {
    if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdftoppm"))
      GTEST_SKIP() << "poppler-utils (pdftotext, pdftoppm) are not installed";
    ASSERT_TRUE(OpenChapter(walk, "seitenelemente.qlx"));
    const std::string pdf = files.folder + "fussnote.pdf";
    Print(walk, printers, pdf, PRT_DOKUMENT, dialogAnswer);
    const int pages = PdfPages(pdf);
    ASSERT_GE(pages, 1);
    int found = 0;
    for (int page = 1; page <= pages && !found; ++page)
      if (quilltest::RunCommand("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
                                "' -")
              .find("Fu\xC3\x9Fnoten dieser Seite stehen gesammelt") != std::string::npos)
        found = page;
    ASSERT_GT(found, 0) << PdfText(pdf).substr(0, 600);
    walk.picture = PrintedPage(pdf, found, files.folder + "fussnote");
  });

  // A picture's own print button prints the picture alone on its sheet.
  walk.Step("picture-printed-from-its-button", [&] {
    if (!quilltest::HaveProgram("pdftoppm") || !quilltest::HaveProgram("pdfimages"))
      GTEST_SKIP() << "poppler-utils (pdftoppm, pdfimages) are not installed";
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser);
    browser->OnLinkClick(browser, "mainbook/mainbook/objekte.qlx", browser->GetURL(), browser->FFrameName);
    ASSERT_TRUE(walk.Shows("objekte.qlx"));
    TQLXImageData* picture = nullptr;
    for (tQLXDomNode* node : browser->FDocument->Flatten())
      if (auto* data = NodeData<TQLXImageData>(node); data && data->ButtonsEnabled && !picture) picture = data;
    ASSERT_NE(picture, nullptr);
    TQLPaintBox* box = browser->FMainPaintBox;
    const int scroll = PaneScrollPosition(browser->FMainPane);
    Point(box, QPointF(picture->Left + 20, picture->Top + 20 - scroll));
    box->repaint();
    QApplication::processEvents();
    ASSERT_FALSE(picture->PrintButton.Empty()) << "the print button shows over the picture";
    const std::string pdf = files.folder + "bild.pdf";
    printers.Printer().setOutputFileName(plat::ToQString(pdf));
    Click(box, QPointF((picture->PrintButton.Left + picture->PrintButton.Right) / 2.0,
                       (picture->PrintButton.Top + picture->PrintButton.Bottom) / 2.0 - scroll));
    ASSERT_TRUE(Settle([&] { return PdfPages(pdf) >= 1; }, 10000));
    EXPECT_EQ(PdfPages(pdf), 1);
    const std::string images = quilltest::RunCommand("pdfimages -list '" + pdf + "'");
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 3) << images;  // two header lines and the picture
    walk.picture = PrintedPage(pdf, 1, files.folder + "bild");
  });

  // The preview of the long page of fields: Page Down turns one page, on the sheet and on
  // the font-size box alike, and the box keeps its choice.
  walk.Step("preview-page-down", [&] {
    ASSERT_TRUE(OpenChapter(walk, "felder.qlx"));
    std::vector<std::string> shown;
    int fontChoice = -1;
    dialogAnswer = [&](QWidget* window) -> int {
      auto* preview = dynamic_cast<TFPrintPreviewWindow*>(window);
      if (!preview) return mrCancel;
      preview->show();
      QApplication::processEvents();
      TQLPrintPreview* pane = preview->GetPrintPreview();
      EXPECT_TRUE(pane);
      if (!pane) return mrCancel;
      EXPECT_TRUE(Settle([&] { return pane->Preview()->GetPageCount() >= 3; }, 20000));
      const auto label = [&] { return Utf8(pane->PageOfPagesLabel()->text().trimmed()); };
      shown.push_back(label());
      pane->Preview()->setFocus();
      PressKey(pane->Preview(), Qt::Key_PageDown);
      shown.push_back(label());
      pane->FontCombo()->setFocus();
      PressKey(pane->FontCombo(), Qt::Key_PageDown);
      shown.push_back(label());
      fontChoice = pane->FontCombo()->currentIndex();
      walk.picture = preview->grab().toImage();
      preview->hide();
      return mrCancel;
    };
    ASSERT_TRUE(walk.ClickControl("b_preview"));
    dialogAnswer = nullptr;
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].rfind("Seite 1 von ", 0), 0u) << shown[0];
    EXPECT_EQ(shown[1].rfind("Seite 2 von ", 0), 0u) << shown[1];
    EXPECT_EQ(shown[2].rfind("Seite 3 von ", 0), 0u) << shown[2];
    EXPECT_EQ(fontChoice, 2) << "normal";
  });

  walk.Step("print-search-results", [&] {
    if (!quilltest::HaveProgram("pdftotext")) GTEST_SKIP() << "poppler-utils are not installed";
    auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
    auto* results = walk.Control<TQLSearchToc>("results");
    ASSERT_TRUE(box && results);
    walk.ShowSheet("s_search");
    box->setText(QString::fromUtf8("Fußnote ODER Randnotizen"));
    PressReturn(box);
    ASSERT_TRUE(Settle([&] { return !results->GetSelectedLink().empty(); }, 5000));
    // The overview of the results: the print dialog offers its documents then.
    ASSERT_TRUE(walk.ClickControl("b_overview"));
    ASSERT_TRUE(Settle([&] { return walk.Browser()->FResultView && walk.Browser()->WaitForLayout(); }, 5000));
    const std::string pdf = files.folder + "suchergebnisse.pdf";
    Print(walk, printers, pdf, PRT_SEARCHRESULT, dialogAnswer);
    EXPECT_GE(PdfPages(pdf), 4);
    const std::string text = PdfText(pdf);
    for (const char* title : {"Lesen", "Tabellen und Bilder", "Randnotizen"})
      EXPECT_NE(text.find(title), std::string::npos) << title;
    EXPECT_EQ(text.find("Willkommen"), std::string::npos);
  });

  // The file menu's export, the save dialog answered with each format in turn.
  const auto exportAs = [&](const std::string& name) {
    files.exportAs = files.folder + name;
    QAction* item = MenuItem("&Exportieren ...");
    EXPECT_TRUE(item);
    if (item) item->trigger();
    QApplication::processEvents();
    return files.exportAs;
  };
  walk.Step("export-rtf", [&] {
    ASSERT_TRUE(OpenChapter(walk, "lesen.qlx"));
    const std::string rtf = exportAs("lesen.rtf");
    ASSERT_EQ(quilltest::ReadFile(rtf).rfind("{\\rtf1", 0), 0u);
    if (!quilltest::HaveProgram("soffice"))
      GTEST_SKIP() << "soffice is missing (package libreoffice-writer-nogui, installed by scripts/setup)";
    int status = -1;
    const std::string log = quilltest::RunCommand(
        "cd '" + files.folder + "' && timeout 240 soffice -env:UserInstallation=file://" + quilltest::TestFolder() +
            "lo --headless --convert-to 'txt:Text (encoded):UTF8' --outdir soffice lesen.rtf 2>&1",
        &status);
    const std::string text = quilltest::ReadFile(files.folder + "soffice/lesen.txt");
    EXPECT_NE(text.find("Lesen und Bl\xC3\xA4ttern"), std::string::npos) << log << text.substr(0, 300);
  });
  walk.Step("export-text", [&] {
    // UTF-8 with line feeds, as the tools of this system read text.
    const std::string text = quilltest::ReadFile(exportAs("lesen.txt"));
    EXPECT_NE(text.find("Lesen und Bl\xC3\xA4ttern"), std::string::npos) << text.substr(0, 300);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.find("{\\rtf"), std::string::npos);
  });
  walk.Step("export-html", [&] {
    // A name whose extension holds "htm" is written with ".html".
    const std::string written = exportAs("lesen.htm") + "l";
    ASSERT_TRUE(plat::FileExists(written));
    const std::string python = quilltest::Python();
    if (quilltest::RunCommand(python + " -c 'import html5lib' 2>&1 && echo ok").find("ok") == std::string::npos)
      GTEST_SKIP() << "html5lib is missing (package python3-html5lib, installed by scripts/setup)";
    const std::string report =
        quilltest::RunCommand("PYTHONIOENCODING=utf-8 " + python + " '" QUILL_HTML_CHECK "' '" + written + "' 2>&1");
    EXPECT_NE(report.find("\nSAME"), std::string::npos) << report.substr(0, 600);
    // A file without a document type is read in quirks mode, which is all it asks for.
    for (size_t at = report.find("\nERROR "); at != std::string::npos; at = report.find("\nERROR ", at + 1))
      EXPECT_EQ(report.compare(at + 7, 24, "expected-doctype-but-got"), 0) << report.substr(at, 80);
    EXPECT_NE(report.find("TEXT Bl\xC3\xA4ttern"), std::string::npos) << report.substr(0, 600);
  });
}

// A process's output, the event loop running meanwhile (the local server answers from it).
std::string RunLooping(const QString& program, const QStringList& args, int ms = 30000) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForStarted(10000)) return {};
  SettleWaiting([&] { return process.state() == QProcess::NotRunning; }, ms);
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished(5000);
  }
  return process.readAllStandardOutput().toStdString();
}

void ServedFiles(TWalk& walk, const TFiles& files) {
  auto* contents = dynamic_cast<TLayoutContentsPane*>(walk.main->ContentsPane());
  const auto entry = [&](const std::string& file) { return ContentsEntry(contents, file); };
  walk.Step("served-pdf", [&] {
    walk.ShowSheet("s_contents");
    TQLTreeNode* node = entry("handbuch.pdf");
    ASSERT_TRUE(node);
    contents->NavigateTocNode(contents->Tree(), node);
    TQLBrowser* browser = walk.Browser();
    TQLPDF* pdf = nullptr;
    ASSERT_TRUE(SettleWaiting([&] { return (pdf = dynamic_cast<TQLPDF*>(browser->FPdfView.data())) && pdf->isVisible(); }, 5000));
    EXPECT_EQ(pdf->Document()->pageCount(), 3);
    SettleWaiting([] { return false; }, 500);  // the page is rendered on a thread of its own
  });
  // The PDF's contents on its first page: one entry leads to a page of the same file, one to
  // a page of the book.
  const auto pdfLink = [&](bool inside) -> const TPdfLink* {
    auto* pdf = dynamic_cast<TQLPDF*>(walk.Browser()->FPdfView.data());
    if (!pdf) return nullptr;
    for (const TPdfLink& link : pdf->View()->Links)
      if ((link.ToPage >= 0) == inside) return &link;
    return nullptr;
  };
  walk.Step("pdf-link-in-the-file", [&] {
    auto* pdf = dynamic_cast<TQLPDF*>(walk.Browser()->FPdfView.data());
    ASSERT_TRUE(pdf && pdf->isVisible());
    TPdfPageView* pages = pdf->View();
    ASSERT_EQ(pages->Links.size(), 2u);
    const TPdfLink* link = pdfLink(true);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ToPage, 1);
    // However wide the window, and so each page's height, the second page starts below.
    ASSERT_GT(pages->PageRect(1).top(), 0) << "the second page starts below";
    QScrollBar* bar = pages->verticalScrollBar();
    const int secondPageAtTheTop = std::min(bar->value() + pages->PageRect(1).top(), bar->maximum());
    const QPoint at = pages->LinkRect(*link).center();
    Point(pages->viewport(), at);
    EXPECT_EQ(pages->viewport()->cursor().shape(), Qt::PointingHandCursor);
    Click(pages->viewport(), at);
    // The second page ("Tastenkürzel") at the top of the view, or as near as the file's end
    // lets it come in a narrow window.
    EXPECT_EQ(bar->value(), secondPageAtTheTop);
    EXPECT_GT(secondPageAtTheTop, 0);
    EXPECT_TRUE(pdf->isVisible());
    SettleWaiting([] { return false; }, 500);
  });
  walk.Step("pdf-link-to-the-book", [&] {
    auto* pdf = dynamic_cast<TQLPDF*>(walk.Browser()->FPdfView.data());
    ASSERT_TRUE(pdf);
    TPdfPageView* pages = pdf->View();
    // Back up to the contents, by the scroll bar.
    pages->verticalScrollBar()->setValue(0);
    const TPdfLink* link = pdfLink(false);
    ASSERT_TRUE(link);
    Click(pages->viewport(), pages->LinkRect(*link).center());
    // "Lesen und Blättern" of the book, in place of the PDF file.
    EXPECT_TRUE(walk.Shows("lesen.qlx")) << walk.Browser()->GetURL();
    EXPECT_FALSE(pdf->isVisible());
  });
  std::string address;
  walk.Step("served-html", [&] {
    TQLTreeNode* node = entry("webseite.htm");
    ASSERT_TRUE(node);
    TQLBrowser* browser = walk.Browser();
    contents->NavigateTocNode(contents->Tree(), node);
    TQLWebView* web = nullptr;
    ASSERT_TRUE(SettleWaiting([&] { return (web = dynamic_cast<TQLWebView*>(browser->WebBrowser())) && web->isVisible(); }, 5000));
    bool loaded = false, good = false;
    const QMetaObject::Connection watch =
        QObject::connect(web, &QWebEngineView::loadFinished, web, [&](bool ok) { loaded = true, good = ok; });
    address = browser->FWebAddress;
    EXPECT_EQ(address.rfind("http://127.0.0.1:", 0), 0u) << address;
    EXPECT_TRUE(SettleWaiting([&] { return loaded; }, 30000)) << "the web view did not load " << address;
    QObject::disconnect(watch);
    EXPECT_TRUE(good) << address;
    SettleWaiting([] { return false; }, 500);
  });
  walk.Step("served-pdf-over-http", [&] {
    // The PDF beside the page, from the same server with the same token.
    const size_t at = address.find("webseite.htm");
    ASSERT_NE(at, std::string::npos) << address;
    const std::string url = address.substr(0, at) + "handbuch.pdf";
    const std::string pdf = files.folder + "geladen.pdf";
    const QString fetch =
        "import sys, urllib.request; open(sys.argv[2], 'wb').write(urllib.request.urlopen(sys.argv[1]).read())";
    RunLooping(QString::fromStdString(quilltest::Python()),
               {"-c", fetch, QString::fromStdString(url), QString::fromStdString(pdf)});
    EXPECT_EQ(quilltest::ReadFile(pdf).substr(0, 5), "%PDF-") << url;
    if (quilltest::HaveProgram("pdfinfo")) { EXPECT_EQ(PdfPages(pdf), 3); }
    walk.Browser()->OnLinkClick(walk.Browser(), "mainbook/willkommen.qlx", "", walk.Browser()->FFrameName);
    walk.Shows("willkommen.qlx");
  });
}

// A mouse drag as the reader's hand gives it: pressed, moved in two steps, let go.
void Drag(QWidget* widget, QPoint from, QPoint to) {
  const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
  };
  send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
  QApplication::processEvents();
}

// The layout's tool bar docks: dragged by its free area off its place into a window of its
// own, and back with F11.
void DockTheToolBar(TWalk& walk) {
  walk.Step("toolbar-floats", [&] {
    auto* bar = walk.Control<TQLButtonBar>("toolbar");
    ASSERT_TRUE(bar && bar->Dockable());
    QWidget* site = bar->DockSite();
    ASSERT_TRUE(site);
    EXPECT_EQ(bar->geometry(), site->rect());
    // The free area right of the last control.
    int used = 0;
    for (QWidget* child : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (child->isVisible()) used = std::max(used, child->geometry().right() + 1);
    ASSERT_LT(used + 40, bar->width());
    const QPoint grip((used + bar->width()) / 2, bar->height() / 2);
    const QSize size = bar->size();
    // Straight down over the page.
    const QPoint dropped = bar->mapToGlobal(grip + QPoint(0, 300)) - grip;
    Drag(bar, grip, grip + QPoint(0, 300));
    ASSERT_TRUE(bar->Floating());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->pos(), dropped);
    EXPECT_EQ(bar->size(), size);
    const auto& filed = walk.main->FControls.FDockPanels;
    EXPECT_NE(std::find(filed.begin(), filed.end(), static_cast<QWidget*>(bar)), filed.end());
    // The empty place keeps the bar's colour; the buttons float with the bar.
    EXPECT_EQ(site->height(), size.height());
    EXPECT_EQ(walk.Widget("b_back")->window(), bar);
    // The floating window drawn over the main window where it stands.
    QImage shot = walk.main->grab().toImage();
    QPainter painter(&shot);
    painter.drawPixmap(bar->pos() - walk.main->mapToGlobal(QPoint(0, 0)), bar->grab());
    painter.setPen(Qt::darkGray);
    painter.drawRect(QRect(bar->pos() - walk.main->mapToGlobal(QPoint(0, 0)), bar->size()).adjusted(0, 0, -1, -1));
    walk.picture = shot;
  });
  walk.Step("toolbar-docks-back-with-f11", [&] {
    auto* bar = walk.Control<TQLButtonBar>("toolbar");
    ASSERT_TRUE(bar && bar->Floating());
    // The reader is back in the main window: the key goes to its focused control.
    walk.main->activateWindow();
    QApplication::processEvents();
    QWidget* focused = QApplication::focusWidget();
    PressKey(focused && focused->window() == walk.main ? focused : walk.main, Qt::Key_F11);
    EXPECT_FALSE(bar->Floating());
    EXPECT_EQ(bar->parentWidget(), bar->DockSite());
    EXPECT_EQ(bar->geometry(), bar->DockSite()->rect());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(walk.Widget("b_back")->window(), walk.main);
    // The buttons work where they are again.
    EXPECT_TRUE(walk.ClickControl("b_home"));
    EXPECT_TRUE(walk.Shows("willkommen.qlx"));
  });
}

// A point on the node's row in the tree, as the reader clicks it; (-1, -1) when not in view.
QPoint PlaceOf(TQLTreeView* tree, TQLTreeNode* node) {
  tree->UpdateView();
  for (int y = 0; y < tree->PaintBox()->height(); y += 2)
    for (int x = 0; x < tree->PaintBox()->width(); x += 4)
      if (tree->HitTest(x, y).Node == node) return {x + 8, y};
  return {-1, -1};
}

// Files of this computer beside the book: a text file made a contents entry with "Neu",
// "Dokument" opens in its program, from the contents and from its search hit; a PDF file so
// entered shows in the reader's PDF view, and its link to another PDF beside it leads there.
void FilesOfThisComputer(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer, std::vector<std::string>& opened) {
  const std::string folder = quilltest::SubFolder("walk-outside");
  quilltest::WriteFile(folder + "Quittennotiz.txt", "Der Quittenbaum steht hinter dem Haus.\n");
  quilltest::WriteFile(folder + "verweis.pdf",
                       quilltest::HandMadePdf({{quilltest::Annot("42 240 210 260", "/A << /S /Launch /F (extern.pdf) >>")}}));
  quilltest::WriteFile(folder + "extern.pdf", quilltest::HandMadePdf({{}, {}}));
  auto* contents = dynamic_cast<TLayoutContentsPane*>(walk.main->ContentsPane());
  ASSERT_TRUE(contents);
  // "Neu", "Dokument" on the chapter's entry, answered in the entry editor.
  const auto addEntry = [&](const std::string& title, const std::string& file) -> TQLTreeNode* {
    walk.ShowSheet("s_contents");
    TQLTreeNode* at = ContentsEntry(contents, "lesen.qlx");
    if (!at) return nullptr;
    contents->TreePopup(contents->Tree(), at);
    QMenu* menu = contents->Tree()->FPopupMenu;
    QAction* item = menu ? menu->findChild<QAction*>("Toc_Popup_NewItem") : nullptr;
    if (!item) return nullptr;
    dialogAnswer = [&](QWidget* window) -> int {
      auto* form = dynamic_cast<TFTocItemEdit*>(window);
      if (!form) return mrCancel;
      form->eTitle->setText(QString::fromStdString(title));
      form->eDokument->setText(QString::fromStdString(file));
      return QDialog::Accepted;
    };
    item->trigger();
    dialogAnswer = nullptr;
    QApplication::processEvents();
    for (TQLTreeNode* node : contents->Tree()->FFlatList)
      if (node->FCaption == title) return node;
    return nullptr;
  };

  walk.Step("outside-file-in-contents", [&] {
    TQLTreeNode* node = addEntry("Quittennotiz", folder + "Quittennotiz.txt");
    ASSERT_TRUE(node);
    contents->Tree()->SetSelected(node);
    opened.clear();
    contents->NavigateTocNode(contents->Tree(), node);
    EXPECT_TRUE(Settle([&] { return !opened.empty(); }, 3000));
    EXPECT_EQ(opened, std::vector<std::string>{folder + "Quittennotiz.txt"});
  });

  walk.Step("outside-file-found", [&] {
    walk.ShowSheet("s_search");
    auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
    auto* results = walk.Control<TQLSearchToc>("results");
    ASSERT_TRUE(box && results);
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    opened.clear();
    box->setText("Quittenbaum");
    PressReturn(box);
    TQLTreeNode* hit = nullptr;
    ASSERT_TRUE(Settle(
        [&] {
          for (TQLTreeNode* node : results->Tree()->FFlatList)
            if (node->FCaption == "Quittennotiz") hit = node;
          return hit != nullptr;
        },
        5000));
    // The first entry is opened at once; a click on it opens it again.
    opened.clear();
    results->Tree()->SetSelected(nullptr);
    const QPoint at = PlaceOf(results->Tree(), hit);
    ASSERT_GE(at.x(), 0);
    Click(results->Tree()->PaintBox(), at);
    EXPECT_TRUE(Settle([&] { return !opened.empty(); }, 3000));
    EXPECT_EQ(opened, std::vector<std::string>{folder + "Quittennotiz.txt"});
  });

  walk.Step("outside-pdf-link", [&] {
    TQLTreeNode* node = addEntry("Verweis", folder + "verweis.pdf");
    ASSERT_TRUE(node);
    contents->Tree()->SetSelected(node);
    contents->NavigateTocNode(contents->Tree(), node);
    TQLBrowser* browser = walk.Browser();
    TQLPDF* pdf = nullptr;
    ASSERT_TRUE(SettleWaiting([&] { return (pdf = dynamic_cast<TQLPDF*>(browser->FPdfView.data())) && pdf->isVisible(); }, 5000));
    EXPECT_EQ(pdf->Document()->pageCount(), 1);
    TPdfPageView* pages = pdf->View();
    ASSERT_EQ(pages->Links.size(), 1u);
    EXPECT_EQ(pages->Links[0].Link, plat::FromNativePath(folder + "extern.pdf"));
    Click(pages->viewport(), pages->LinkRect(pages->Links[0]).center());
    EXPECT_TRUE(SettleWaiting([&] { return pdf->isVisible() && pdf->Document()->pageCount() == 2; }, 5000));
    EXPECT_TRUE(opened.empty() || opened.back() != folder + "extern.pdf") << "the reader's own view shows it";
    SettleWaiting([] { return false; }, 500);  // the page is rendered on a thread of its own
    walk.picture = walk.main->grab().toImage();
    browser->OnLinkClick(browser, "mainbook/willkommen.qlx", "", browser->FFrameName);
    walk.Shows("willkommen.qlx");
  });
}

// The keys page's "als PDF-Datei" clicked on a desktop that knows no PDF program: the
// reader shows the PDF in its own view and tells of no missing program.
void PdfLinkWithoutAPdfProgram(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer) {
  walk.Step("pdf-link-without-pdf-program", [&] {
    const std::string bin = quilltest::SubFolder("nopdfprogram");
    quilltest::WriteFile(bin + "xdg-mime", "#!/bin/sh\nexit 0\n");  // names no program for any type
    ::chmod((bin + "xdg-mime").c_str(), 0700);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin + ":" + path).c_str(), 1);
    std::vector<std::string> told;
    dialogAnswer = [&](QWidget* window) {
      for (auto* memo : window->findChildren<QPlainTextEdit*>()) told.push_back(Utf8(memo->toPlainText()));
      for (auto* label : window->findChildren<QLabel*>()) told.push_back(Utf8(label->text()));
      return mrCancel;
    };
    TQLBrowser* browser = walk.Browser();
    browser->OnLinkClick(browser, "mainbook/tasten.qlx", "", browser->FFrameName);
    ASSERT_TRUE(walk.Shows("tasten.qlx"));
    TQLPaintBox* box = browser->FMainPaintBox;
    ASSERT_TRUE(box);
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (const auto* link = NodeData<TQLXLinkData>(region.Node); link && link->Href == "handbuch.pdf") over = &region;
    ASSERT_TRUE(over) << "the keys page has no link to the handbook's PDF";
    Click(box, QPointF((over->Rect.Left + over->Rect.Right) / 2.0,
                       (over->Rect.Top + over->Rect.Bottom) / 2.0 - browser->ContentY(box, 0)));
    TQLPDF* pdf = nullptr;
    EXPECT_TRUE(SettleWaiting(
        [&] { return (pdf = dynamic_cast<TQLPDF*>(browser->FPdfView.data())) && pdf->isVisible(); }, 5000));
    SettleWaiting([] { return false; }, 500);  // the page is rendered on a thread of its own
    walk.picture = walk.main->grab().toImage();
    ::setenv("PATH", path.c_str(), 1);
    dialogAnswer = nullptr;
    browser->OnLinkClick(browser, "mainbook/willkommen.qlx", "", browser->FFrameName);
    walk.Shows("willkommen.qlx");
    for (const std::string& text : told) EXPECT_EQ(text.find("kein Programm"), std::string::npos) << text;
    EXPECT_TRUE(told.empty());
  });
}

// The links page's link to the iron row of its table of elements: the page scrolls down to
// that cell and stays the page it was.
void LinkToATableCell(TWalk& walk) {
  walk.Step("link-to-table-cell", [&] {
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(browser);
    browser->OnLinkClick(browser, "mainbook/verweise.qlx", "", browser->FFrameName);
    ASSERT_TRUE(walk.Shows("verweise.qlx"));
    TQLPaintBox* box = browser->FMainPaintBox;
    ASSERT_TRUE(box && browser->FMainPane);
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (const auto* link = NodeData<TQLXLinkData>(region.Node); link && link->Href == "#eisen") over = &region;
    ASSERT_TRUE(over) << "the links page has no link into its table";
    const auto anchor = browser->Layout().IdAnchors.find("eisen");
    ASSERT_NE(anchor, browser->Layout().IdAnchors.end());
    const std::string url = browser->GetURL();
    const int32_t run = browser->FLayoutRun;
    Click(box, QPointF((over->Rect.Left + over->Rect.Right) / 2.0,
                       (over->Rect.Top + over->Rect.Bottom) / 2.0 - browser->ContentY(box, 0)));
    QApplication::processEvents();
    EXPECT_EQ(browser->GetURL(), url);
    EXPECT_EQ(browser->FLayoutRun, run) << "a link into the page loads nothing";
    EXPECT_GT(PaneScrollPosition(browser->FMainPane), 0);
    // The iron row stands in the pane's view.
    QWidget* cell = anchor->second->Owner ? anchor->second->Owner->Control.data() : nullptr;
    ASSERT_TRUE(cell);
    const int32_t y = cell->mapTo(PaneBox(browser->FMainPane), QPoint(0, anchor->second->Y)).y();
    EXPECT_GE(y, 0);
    EXPECT_LT(y, PaneBox(browser->FMainPane)->height());
    walk.picture = walk.main->grab().toImage();
    browser->OnLinkClick(browser, "mainbook/willkommen.qlx", "", browser->FFrameName);
    walk.Shows("willkommen.qlx");
  });
}

// The first element of the code below the node, in document order; null when none.
const tQLXDomNode* FindElement(const tQLXDomNode* node, uint16_t code) {
  if (!node) return nullptr;
  if (node->Kind != nkText && node->Code == code) return node;
  for (const auto& child : node->Children)
    if (const tQLXDomNode* found = FindElement(child.get(), code)) return found;
  return nullptr;
}

// Whether a pixel near the colour lies in the picture's column x between the rows.
bool ColumnHolds(const QImage& picture, int x, int top, int bottom, QColor colour) {
  for (int y = std::max(0, top); y < std::min(picture.height(), bottom); ++y) {
    const QColor at = picture.pixelColor(x, y);
    if (std::abs(at.red() - colour.red()) < 24 && std::abs(at.green() - colour.green()) < 24 &&
        std::abs(at.blue() - colour.blue()) < 24)
      return true;
  }
  return false;
}

// The pages of the demo that show its less common elements, each opened as the reader
// opens it and looked at where the element stands.
void UncommonElements(TWalk& walk, TQtPrinterSource* printers, TFiles& files, std::function<int(QWidget*)>& dialogAnswer) {
  auto* contents = dynamic_cast<TLayoutContentsPane*>(walk.main->ContentsPane());
  // The printing page parts its wide tables from the rest by a centred rule.
  walk.Step("rule-on-the-printing-page", [&] {
    ASSERT_TRUE(OpenChapter(walk, "drucken.qlx"));
    TQLBrowser* browser = walk.Browser();
    const tQLXDomNode* rule = FindElement(browser->FDocument.get(), QLX_HR);
    ASSERT_TRUE(rule) << "the printing page has no rule";
    const auto* data = NodeData<TQLXHRData>(rule);
    ASSERT_TRUE(data);
    SetPaneBarPosition(browser->FMainPane, std::max(0, data->Top - 60));
    QApplication::processEvents();
    TQLPaintBox* box = browser->FMainPaintBox;
    const QImage shot = box->grab().toImage();
    // Three fifths of the room between the page's margins of 24, in the middle.
    const int32_t room = PaneBox(browser->FMainPane)->width() - 48;
    EXPECT_NEAR(data->Width, room * 3 / 5, 24) << "of " << room;
    EXPECT_NEAR(data->Left + data->Width / 2, 24 + room / 2, 24);
    const int top = data->Top - browser->ContentY(box, 0);
    const QColor blue(0x1F, 0x3A, 0x93);
    EXPECT_TRUE(ColumnHolds(shot, data->Left + data->Width / 2, top, top + data->Height + 2, blue));
    // Beside the rule the row stays white.
    EXPECT_FALSE(ColumnHolds(shot, data->Left - 8, top, top + data->Height + 2, blue));
    walk.picture = walk.main->grab().toImage();
  });
  // A chapter that the book keeps on a medium whose data lies in the book folder: it opens
  // from the contents as any other, without a medium to insert.
  walk.Step("chapter-from-a-medium", [&] {
    const std::string folder = std::string(QUILL_DEMO_DIR) + "/mainbook/";
    EXPECT_EQ(quilltest::ReadFile(folder + "QLB_mainbook.idx").find("archiv.qlx"), std::string::npos);
    EXPECT_TRUE(plat::FileExists(folder + "QLB_mainbook_CDDB_archiv.dat"));
    ASSERT_TRUE(OpenChapter(walk, "archiv.qlx"));
    const tQLXDomNode* heading = FindElement(walk.Browser()->FDocument.get(), QLX_B);
    ASSERT_TRUE(heading);
    EXPECT_EQ(GetNodeText(heading), "Ein Kapitel vom Datentr\xE4ger");
  });
  // "&herz;" in a sentence: the heart of the symbol database stands in the line.
  walk.Step("glyph-from-the-symbol-database", [&] {
    ASSERT_TRUE(OpenChapter(walk, "zeichen.qlx"));
    const QImage shot = walk.Browser()->FMainPaintBox->grab().toImage();
    int heart = 0, missing = 0;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) {
        const QRgb at = shot.pixel(x, y);
        heart += qRed(at) == 0xC0 && qGreen(at) == 0x39 && qBlue(at) == 0x2B;
        missing += at == qRgb(0xFF, 0, 0);
      }
    EXPECT_GT(heart, 40);
    EXPECT_EQ(missing, 0) << "a glyph is missing";
  });
  // The text view of a chapter: its stylesheet puts a rule under each heading, a paragraph
  // whose bottom margin is wider than eight.
  walk.Step("text-view-rules-under-headings", [&] {
    ASSERT_TRUE(OpenChapter(walk, "tabellen.qlx"));
    int headings = 0;
    const std::function<void(const tQLXDomNode*)> count = [&](const tQLXDomNode* node) {
      if (node->Kind != nkText && node->Code == QLX_P && ParseInt(GetAttr(node->Attrs, QLXA_MARGIN_BOTTOM)) > 8)
        ++headings;
      for (const auto& child : node->Children) count(child.get());
    };
    count(walk.Browser()->FDocument.get());
    ASSERT_EQ(headings, 1);
    QAction* view = MenuItem("Te&xtansicht");
    ASSERT_TRUE(view);
    view->trigger();
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(Settle([&] { return browser->WaitForLayout() && FindElement(browser->FDocument.get(), QLX_HR); }, 5000));
    // Each rule stands right below a page's heading (the view holds the pages chosen).
    std::vector<const tQLXDomNode*> rules;
    const std::function<void(const tQLXDomNode*)> rulesOf = [&](const tQLXDomNode* node) {
      if (node->Kind != nkText && node->Code == QLX_HR) rules.push_back(node);
      for (const auto& child : node->Children) rulesOf(child.get());
    };
    rulesOf(browser->FDocument.get());
    ASSERT_FALSE(rules.empty());
    bool chapter = false;
    for (const tQLXDomNode* rule : rules) {
      ASSERT_TRUE(rule->Parent);
      const auto& siblings = rule->Parent->Children;
      const auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& n) { return n.get() == rule; });
      ASSERT_NE(at, siblings.begin());
      const tQLXDomNode* above = (at - 1)->get();
      EXPECT_EQ(above->Code, QLX_P);
      // A heading, in the pages' large type.
      const tQLXDomNode* font = FindElement(above, QLX_FONT);
      ASSERT_TRUE(font) << GetNodeText(above);
      EXPECT_EQ(GetAttr(font->Attrs, QLXA_SIZE), "14") << GetNodeText(above);
      chapter = chapter || GetNodeText(above) == "Tabellen und Bilder";
    }
    EXPECT_TRUE(chapter) << "the chapter's heading has no rule";
  });
  // The page on places found holds empty places for the hit; the overview of a search for
  // its word fills them with the word and the words before and after it.
  walk.Step("overview-fills-the-hit-places", [&] {
    ASSERT_TRUE(OpenChapter(walk, "fundstellen.qlx"));
    std::vector<const tQLXDomNode*> places;
    const std::function<void(const tQLXDomNode*)> collect = [&](const tQLXDomNode* node) {
      if (node->Kind != nkText && node->Code == QLX_HIT) places.push_back(node);
      for (const auto& child : node->Children) collect(child.get());
    };
    collect(walk.Browser()->FDocument.get());
    ASSERT_EQ(places.size(), 3u);
    for (const tQLXDomNode* place : places) EXPECT_EQ(GetNodeText(place), "");
    walk.ShowSheet("s_search");
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
    auto* results = walk.Control<TQLSearchToc>("results");
    ASSERT_TRUE(box && results);
    box->setText("Wegweiser");
    PressReturn(box);
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000));
    EXPECT_EQ(ListedDocuments(results), std::set<std::string>{"fundstellen.qlx"});
    QLabel* overview = nullptr;
    for (QLabel* label : results->findChildren<QLabel*>())
      if (label->isVisible() && Utf8(label->text()) == "Gesamt\xC3\xBC" "bersicht") overview = label;
    ASSERT_TRUE(overview);
    Click(overview);
    TQLBrowser* browser = walk.Browser();
    ASSERT_TRUE(Settle([&] { return browser->FResultView && browser->WaitForLayout(); }, 5000));
    places.clear();
    collect(browser->FDocument.get());
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(GetNodeText(places[0]), "Wegweiser");
    EXPECT_EQ(GetNodeText(places[1]), "mit dem Wort");
    EXPECT_EQ(GetNodeText(places[2]), "und dem \xDC" "berblick");
    walk.picture = walk.main->grab().toImage();
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
  });
  // Words of a page that run a command of the program: a click brings the register's sheet
  // to the front.
  walk.Step("function-in-the-text", [&] {
    ASSERT_TRUE(OpenChapter(walk, "befehle.qlx"));
    walk.ShowSheet("s_contents");
    TQLBrowser* browser = walk.Browser();
    const tQLXDomNode* function = FindElement(browser->FDocument.get(), QLX_FUNCTION);
    ASSERT_TRUE(function);
    TQLPaintBox* box = browser->FMainPaintBox;
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (region.Node == function && region.Rect.Right > region.Rect.Left) over = &region;
    ASSERT_TRUE(over) << "the function's words are no place to click";
    const QPointF at((over->Rect.Left + over->Rect.Right) / 2.0,
                     (over->Rect.Top + over->Rect.Bottom) / 2.0 - browser->ContentY(box, 0));
    Point(box, at);
    EXPECT_EQ(box->cursor().shape(), Qt::PointingHandCursor);
    Click(box, at);
    QApplication::processEvents();
    auto* tabs = walk.main->findChild<QTabWidget*>("tabs");
    ASSERT_TRUE(tabs);
    EXPECT_EQ(tabs->currentWidget(), walk.main->findChild<QWidget*>("s_register"));
    EXPECT_TRUE(walk.Shows("befehle.qlx"));
  });
  // An OBJECT whose picture the image plug-in in the program's "dll" folder draws: a block
  // in the colour of the words around it, where the layout put it.
  walk.Step("plug-in-picture-in-the-page", [&] {
    ASSERT_TRUE(OpenChapter(walk, "film.qlx"));
    TQLBrowser* browser = walk.Browser();
    const tQLXDomNode* object = FindElement(browser->FDocument.get(), QLX_OBJECT);
    ASSERT_TRUE(object);
    const auto* data = NodeData<TQLXObjectData>(object);
    ASSERT_TRUE(data && data->ImageNode) << "the plug-in gave no picture";
    const auto* picture = NodeData<TQLXImageData>(data->ImageNode.get());
    ASSERT_TRUE(picture && picture->Bitmap);
    EXPECT_EQ(picture->Width, 40);
    EXPECT_EQ(picture->Height, 30);
    SetPaneBarPosition(browser->FMainPane, std::max(0, picture->Top - 60));
    QApplication::processEvents();
    TQLPaintBox* box = browser->FMainPaintBox;
    const QImage shot = box->grab().toImage();
    const int top = picture->Top - browser->ContentY(box, 0);
    ASSERT_TRUE(shot.rect().contains(QRect(picture->Left, top, 40, 30))) << "the picture is out of view";
    int blue = 0;
    for (int y = top; y < top + 30; ++y)
      for (int x = picture->Left; x < picture->Left + 40; ++x) blue += shot.pixel(x, y) == qRgb(0x1F, 0x3A, 0x93);
    EXPECT_EQ(blue, 40 * 30) << "at " << picture->Left << "," << top << ": " << std::hex
                             << shot.pixel(picture->Left + 20, top + 15);
    // It stands in its sentence, after "hier".
    EXPECT_GT(picture->Left, 40);
    // Loading the library is logged as an error, as every plug-in message is; the status
    // line tells it.
    auto* status = walk.main->findChild<QStatusBar*>();
    ASSERT_TRUE(status);
    const std::string told = Utf8(status->currentMessage());
    if (told.find("-ERROR:") != std::string::npos) {
      EXPECT_NE(told.find("getExternObjectImage(,testbild):"), std::string::npos) << told;
      status->clearMessage();
    }
    walk.picture = walk.main->grab().toImage();
  });
  // A film of the book plays in a player that stands in the page like a picture of the size
  // the IMAGE gives, fed from a copy of the book's file.
  walk.Step("video-in-the-page", [&] {
    ASSERT_TRUE(walk.Shows("film.qlx"));
    TQLBrowser* browser = walk.Browser();
    const tQLXDomNode* image = FindElement(browser->FDocument.get(), QLX_IMAGE);
    ASSERT_TRUE(image);
    const auto* data = NodeData<TQLXImageData>(image);
    ASSERT_TRUE(data && data->Player) << "no player for the film";
    std::vector<TMediaPanel*> panels;
    for (QWidget* widget : browser->findChildren<QWidget*>())
      if (auto* panel = dynamic_cast<TMediaPanel*>(widget)) panels.push_back(panel);
    ASSERT_EQ(panels.size(), 1u);
    TMediaPanel* panel = panels[0];
    SetPaneBarPosition(browser->FMainPane, std::max(0, data->Top - 40));
    QApplication::processEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->size(), QSize(160, 120));
    EXPECT_EQ(data->Width, 160);
    EXPECT_EQ(data->Height, 120);
    TQLPaintBox* box = browser->FMainPaintBox;
    EXPECT_EQ(panel->mapTo(browser, QPoint(0, 0)),
              box->mapTo(browser, QPoint(data->Left, data->Top - browser->ContentY(box, 0))));
    // The player reads the book's film from its own copy.
    const HBArray film =
        publisher::VideoFromSource(quilltest::ReadFile(std::string(QUILL_DEMO_SOURCE) + "/mainbook/kugel.film"));
    ASSERT_TRUE(EndsWith(panel->File(), ".avi")) << panel->File();
    EXPECT_EQ(quilltest::ReadFile(panel->File()), std::string(film.begin(), film.end()));
    QMediaPlayer* player = panel->Player();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->source().toLocalFile().toStdString(), panel->File());
    // Whether the frames can be decoded is the media backend's matter: where it reads the
    // file, the rolling ball shows in the frame that reaches the picture.
    Settle([&] { return player->error() != QMediaPlayer::NoError || player->videoSink()->videoFrame().isValid(); },
           5000);
    if (player->error() == QMediaPlayer::NoError) {
      const QImage frame = player->videoSink()->videoFrame().toImage();
      EXPECT_EQ(frame.size(), QSize(32, 24));
      int ball = 0;
      for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
          const QColor at = frame.pixelColor(x, y);
          ball += std::abs(at.red() - 0x1F) < 24 && std::abs(at.green() - 0x3A) < 24 && std::abs(at.blue() - 0x93) < 24;
        }
      EXPECT_GT(ball, 40);
    } else {
      std::printf("the media backend plays no film here: %s\n", Utf8(player->errorString()).c_str());
    }
  });
  // The footnote pane below the page scrolls by a bar drawn from the layout's pictures in
  // place of the standard one: its bottom button moves the notes up.
  walk.Step("footnotes-scrolled-by-the-drawn-bar", [&] {
    ASSERT_TRUE(OpenChapter(walk, "anmerkungen.qlx"));
    auto* footnotes = dynamic_cast<TQLBrowser*>(walk.main->FindBrowserTarget("SYNCFOOTNOTE"));
    ASSERT_TRUE(footnotes && footnotes->FMainPane);
    TDrwScrllBar* bar = nullptr;
    ASSERT_TRUE(Settle(
        [&] {
          bar = footnotes->FMainPane->FVertBar;
          return footnotes->WaitForLayout() && bar && bar->isVisible() && bar->Max > 1;
        },
        5000))
        << "the notes fit their pane, or the pane has no drawn bar";
    EXPECT_FALSE(footnotes->FMainPane->FStdVertBar && footnotes->FMainPane->FStdVertBar->isVisible());
    // The pictures: an arrow on the top button, the grey track below it.
    EXPECT_EQ(bar->TButtonHeight, 24);
    const QImage drawn = bar->grab().toImage();
    EXPECT_NE(drawn.pixel(12, 12), qRgb(0xFF, 0xFF, 0xFF));
    const int32_t before = PaneScrollPosition(footnotes->FMainPane);
    Click(bar, QPointF(bar->width() / 2.0, bar->height() - 4));
    QApplication::processEvents();
    EXPECT_GT(bar->Position(), 0);
    EXPECT_GT(PaneScrollPosition(footnotes->FMainPane), before);
  });
  // The notes of that page stand outside its panes: a click on the last number brings its
  // note into the pane below.
  walk.Step("note-outside-the-panes", [&] {
    ASSERT_TRUE(OpenChapter(walk, "anmerkungen.qlx"));
    TQLBrowser* browser = walk.Browser();
    auto* footnotes = dynamic_cast<TQLBrowser*>(walk.main->FindBrowserTarget("SYNCFOOTNOTE"));
    ASSERT_TRUE(footnotes && footnotes->FMainPane);
    ASSERT_TRUE(Settle([&] { return footnotes->WaitForLayout(); }, 5000));
    SetPaneBarPosition(footnotes->FMainPane, 0);
    QApplication::processEvents();
    TQLPaintBox* box = browser->FMainPaintBox;
    box->grab();
    const THotRegion* over = nullptr;
    for (const THotRegion& region : browser->Layout().HotRegions.Regions(box->Canvas))
      if (const auto* link = NodeData<TQLXLinkData>(region.Node); link && link->Href == "#anm5") over = &region;
    ASSERT_TRUE(over) << "the page shows no number of its fifth note";
    // The notes themselves are no part of the page's pane.
    const tQLXDomNode* note = FindElement(browser->FDocument.get(), QLX_FOOTNOTE);
    ASSERT_TRUE(note);
    EXPECT_FALSE(browser->Layout().DisplayList.Find(box->Canvas, note->Children.empty() ? note : note->Children[0].get()));
    Click(box, QPointF((over->Rect.Left + over->Rect.Right) / 2.0,
                       (over->Rect.Top + over->Rect.Bottom) / 2.0 - browser->ContentY(box, 0)));
    QApplication::processEvents();
    EXPECT_TRUE(walk.Shows("anmerkungen.qlx"));
    EXPECT_GT(PaneScrollPosition(footnotes->FMainPane), 0) << "the fifth note is not brought into view";
  });
  // Printed, the page gives the printed version of the handbook in its place.
  walk.Step("page-printed-as-its-pdf", [&] {
    if (!printers) GTEST_SKIP() << "no printer source";
    if (!quilltest::HaveProgram("pdftotext") || !quilltest::HaveProgram("pdfinfo") || !quilltest::HaveProgram("pdftoppm"))
      GTEST_SKIP() << "poppler-utils (pdftotext, pdfinfo, pdftoppm) are not installed";
    ASSERT_TRUE(OpenChapter(walk, "anmerkungen.qlx"));
    const std::string pdf = files.folder + "druckfassung.pdf";
    Print(walk, *printers, pdf, PRT_DOKUMENT, dialogAnswer);
    // Its three sheets, drawn as pictures: the first holds the blue links of its contents.
    EXPECT_EQ(PdfPages(pdf), 3);
    walk.picture = PrintedPage(pdf, 1, files.folder + "druckfassung");
    int blue = 0;
    for (int y = 0; y < walk.picture.height(); ++y)
      for (int x = 0; x < walk.picture.width(); ++x) {
        const QColor at = walk.picture.pixelColor(x, y);
        blue += at.blue() > 150 && at.red() < 120;
      }
    EXPECT_GT(blue, 50);
  });
  // The search menu puts an example query into the search box; Return runs it.
  walk.Step("example-query-from-the-menu", [&] {
    walk.ShowSheet("s_search");
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
    auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
    auto* results = walk.Control<TQLSearchToc>("results");
    ASSERT_TRUE(box && results && box->text().isEmpty());
    QAction* example = MenuItem("&Beispielabfrage einsetzen");
    ASSERT_TRUE(example);
    example->trigger();
    QApplication::processEvents();
    EXPECT_EQ(Utf8(box->text()), "Tabellen UND Zeilen");
    EXPECT_EQ(box->cursorPosition(), box->text().size());
    PressReturn(box);
    ASSERT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 5000));
    EXPECT_EQ(ListedDocuments(results), std::set<std::string>{"tabellen.qlx"});
    walk.picture = walk.main->grab().toImage();
    ASSERT_TRUE(walk.ClickControl("CLEARSEARCH"));
  });
  // The book's web page asks the program's own server for the picture it shows, a file of
  // the book beside it.
  walk.Step("served-page-with-its-picture", [&] {
    walk.ShowSheet("s_contents");
    TQLTreeNode* node = ContentsEntry(contents, "webseite.htm");
    ASSERT_TRUE(node);
    contents->NavigateTocNode(contents->Tree(), node);
    TQLBrowser* browser = walk.Browser();
    TQLWebView* web = nullptr;
    ASSERT_TRUE(SettleWaiting([&] { return (web = dynamic_cast<TQLWebView*>(browser->WebBrowser())) && web->isVisible(); }, 5000));
    EXPECT_EQ(browser->FWebAddress.rfind("http://127.0.0.1:", 0), 0u) << browser->FWebAddress;
    int width = -1;
    for (int attempt = 0; attempt < 60 && width <= 0; ++attempt) {
      bool answered = false;
      web->page()->runJavaScript("document.images.length ? document.images[0].naturalWidth : -2",
                                 [&](const QVariant& value) { answered = true, width = value.toInt(); });
      SettleWaiting([&] { return answered; }, 2000);
      if (width <= 0) SettleWaiting([] { return false; }, 250);
    }
    EXPECT_EQ(width, 16) << "the picture did not come from the server";
    SettleWaiting([] { return false; }, 300);
  });
  // The reading desk scrolls a page with a screen of its own by the scrollers beside and below
  // it, bars drawn from the layout's pictures in place of the page's own.
  walk.Step("desk-page-scroller", [&] {
    ASSERT_TRUE(walk.SwitchLayout("Lesepult auf &Englisch", [&] { return walk.Control<TQLScroller>("pagescroller"); }));
    TQLBrowser* browser = walk.Browser();
    browser->OnLinkClick(browser, "mainbook/objekte.qlx", "", browser->FFrameName);
    ASSERT_TRUE(walk.Shows("objekte.qlx"));
    auto* scroller = walk.Control<TQLScroller>("pagescroller");
    ASSERT_TRUE(scroller && scroller->isVisible() && scroller->FBar);
    TDrwScrllBar* bar = scroller->FBar;
    EXPECT_EQ(walk.Browser()->FMainPane->FVertBar, bar);
    ASSERT_TRUE(Settle([&] { return bar->Max > 1; }, 5000)) << "max " << bar->Max;
    EXPECT_EQ(bar->TButtonHeight, 24);
    const int32_t before = PaneScrollPosition(walk.Browser()->FMainPane);
    for (int click = 0; click < 3; ++click) {
      Click(bar, QPointF(bar->width() / 2.0, bar->height() - 4));
      QApplication::processEvents();
    }
    EXPECT_GT(bar->Position(), 0);
    EXPECT_GT(PaneScrollPosition(walk.Browser()->FMainPane), before);
    walk.picture = walk.main->grab().toImage();
    EXPECT_TRUE(walk.SwitchLayout("Standard layout in &German", [&] { return walk.FirstSheetIs("Inhalt"); }));
  });
}

void SecondInstance(TWalk& walk) {
  walk.Step("second-instance-search", [&] {
    auto* results = walk.Control<TQLSearchToc>("results");
    ASSERT_TRUE(results);
    auto* box = walk.Control<QLineEdit>("SEARCH_VOLLTEXT");
    ASSERT_TRUE(box);
    results->ClearResults();
    box->clear();
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    // The results pane, the overview's stylesheet, the words (as the README gives the command).
    second.start(QUILL_PROGRAM, {"oneinstance", "command=search:results,overview.qls,Hauptbuch"});
    ASSERT_TRUE(second.waitForStarted(10000));
    // The first instance answers from its event loop.
    EXPECT_TRUE(Settle([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(Settle([&] { return results->Hits().Count() > 0; }, 10000));
    EXPECT_NE(plat::LowerCase(results->Query()).find("hauptbuch"), std::string::npos)
        << "query [" << results->Query() << "] box [" << Utf8(walk.Control<QLineEdit>("SEARCH_VOLLTEXT")->text()) << "] terms ["
        << walk.Browser()->GetSearchTerms() << "] selected " << results->GetSelectedLink();
    // As a search from the box: the words in the box, the overview offered above the list.
    EXPECT_EQ(Utf8(box->text()), "Hauptbuch");
    walk.ShowSheet("s_search");
    EXPECT_TRUE(results->MainViewLabel()->isVisible());
    Settle([&] { return walk.Browser()->WaitForLayout(); }, 3000);
  });
}

// Another program asks for a word of the register while the reader is on the search page:
// the one register is opened and searched all the same, and no question comes up.
void RegisterFromAnotherProgram(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer) {
  walk.Step("register-searched-from-another-program", [&] {
    auto* pane = walk.Control<TQLIndex>("register");
    ASSERT_TRUE(pane);
    walk.ShowSheet("s_search");
    ASSERT_FALSE(pane->isVisible());
    ASSERT_FALSE(pane->Registers().empty());
    std::vector<std::string> told;
    dialogAnswer = [&](QWidget* window) {
      auto* memo = window->findChild<QPlainTextEdit*>();
      told.push_back(memo ? Utf8(memo->toPlainText()) : std::string("(box)"));
      window->hide();
      return int(mrOk);
    };
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(environment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QUILL_PROGRAM, {"oneinstance", "command=index:stichwort,Tabelle"});
    ASSERT_TRUE(second.waitForStarted(10000));
    EXPECT_TRUE(Settle([&] { return second.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(second.exitCode(), 0);
    TQLTreeView* tree = pane->Tree(0);
    ASSERT_TRUE(tree);
    // The register of both books is a tree of entries; one of one book a list of its lines.
    const auto found = [&] {
      std::string key, caption;
      if (tree->FListMode && tree->FItemIndex >= 0 && tree->FOnGetText)
        tree->FOnGetText(tree, tree->FItemIndex, key, caption);
      else if (!tree->FListMode && tree->FSelected)
        caption = tree->FSelected->FCaption;
      return caption;
    };
    EXPECT_TRUE(Settle([&] { return pane->Registers()[0].Open && !found().empty(); }, 10000))
        << "open " << pane->Registers()[0].Open << " list " << tree->FListMode << " rows " << tree->GetItemCount();
    dialogAnswer = nullptr;
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(found(), "Tabelle");
    walk.ShowSheet("s_register");
    EXPECT_TRUE(tree->isVisible());
  });
}

// The reader ends the program from the reading desk's own title bar.
void CloseFromTheDesksTitleBar(TWalk& walk) {
  walk.Step("desk-closed-by-its-title-bar", [&] {
    ASSERT_TRUE(walk.SwitchLayout("&Lesepult", [&] { return walk.main->findChild<TQLTitleBar*>("titlebar"); }));
    auto* bar = walk.main->findChild<TQLTitleBar*>("titlebar");
    ASSERT_TRUE(bar && bar->FCloseButton && bar->FCloseButton->isVisible());
    EXPECT_EQ(bar->FCloseButton->toolTip(), QString::fromUtf8("Schließen"));
    walk.picture = walk.main->grab().toImage();
    Click(bar->FCloseButton);
    EXPECT_FALSE(walk.main->isVisible());
  });
}

// Another reader stopped while it saves holds the settings store's lock (a child process,
// stopped); the reader sets a bookmark and ends. Before the window goes a box says that the
// changes could not be stored, and where they are kept; the reader does not try again.
// The answer of a reader who does not try a failed save again: No to the question, OK to
// a notice. The box's text joins what the reader was told.
int NotAgain(QWidget* window, const std::string& text, std::vector<std::string>& told) {
  told.push_back(text);
  const bool question = text.find("Nochmals versuchen") != std::string::npos;
  if (qobject_cast<QMessageBox*>(window)) return question ? QMessageBox::No : QMessageBox::Ok;
  return question ? 7 : mrOk;
}

void ExitWithTheStoreLocked(TWalk& walk, std::function<int(QWidget*)>& dialogAnswer, pid_t& holder) {
  walk.Step("exit-store-locked", [&] {
    walk.Browser()->OnLinkClick(walk.Browser(), "mainbook/lesen.qlx", "", walk.Browser()->FFrameName);
    ASSERT_TRUE(walk.Shows("lesen.qlx"));
    int held[2];
    ASSERT_EQ(::pipe(held), 0);
    const std::string lockPath = plat::UserHivePath() + ".lock";
    holder = quilltest::InChild([&] {
      int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lock < 0 || ::flock(lock, LOCK_EX) != 0 || ::write(held[1], "h", 1) != 1) return false;
      ::raise(SIGSTOP);
      return true;
    });
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ::close(held[0]);
    ::close(held[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, WUNTRACED), holder);
    // The layout's message windows, or the system's boxes in a layout without them.
    std::vector<std::string> told;
    dialogAnswer = [&](QWidget* window) -> int { return NotAgain(window, walk.ReadBox(window), told); };
    // The bookmark's own save gives up after a moment and says so.
    walk.main->FuncBookmark(nullptr);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("gesperrt"), std::string::npos) << told[0];
    walk.main->close();
    dialogAnswer = nullptr;
    ASSERT_EQ(told.size(), 2u) << "told before the window goes";
    EXPECT_NE(told[1].find("beim Beenden nicht gespeichert"), std::string::npos) << told[1];
    EXPECT_NE(told[1].find("gesperrt"), std::string::npos) << told[1];
    EXPECT_NE(told[1].find(TTools::RecoveryFolder()), std::string::npos) << told[1];
    EXPECT_FALSE(walk.main->isVisible());
    // The failed saves are logged as errors: this step's subject, not a fault of it.
    if (auto* status = walk.main->findChild<QStatusBar*>()) status->clearMessage();
  });
}

// The next start takes the bookmark in from the recovery file and says so.
void RecoveredAtStart(TWalk& walk, const std::vector<std::string>& startMessages) {
  walk.Step("recovered-at-start", [&] {
    ASSERT_TRUE(walk.Shows("willkommen.qlx", 20000));
    ASSERT_EQ(startMessages.size(), 1u);
    EXPECT_NE(startMessages[0].find("\xFC" "bernommen"), std::string::npos) << startMessages[0];
    const TStringList& marks = walk.main->Tools()->FBookSet->Bookmarks();
    EXPECT_EQ(marks.Count(), 2);
    EXPECT_NE(marks[marks.Count() - 1].find("lesen.qlx"), std::string::npos) << marks[marks.Count() - 1];
    walk.ShowSheet("s_marks");
  });
}

TEST(Walk, ANewcomerReadsSearchesMarksPrintsExportsAndReachesTheFirstInstance) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  // The added book is registered in the reader's settings, as the demo's set-up does.
  publisher::TPublicationSource source;
  std::string error;
  ASSERT_TRUE(publisher::LoadPublicationSource(QUILL_DEMO_SOURCE, source, &error)) << error;
  ASSERT_TRUE(publisher::RegisterBooks(source, std::string(QUILL_DEMO_DIR) + "/", &error)) << error;
  TFiles files;
  quilltest::WriteFile(files.attachment, "Anlage zur Notiz\n");

  TWalk walk;
  std::function<int(QWidget*)> dialogAnswer, noteAnswer;
  std::string markedPage;
  std::vector<std::string> startMessages;
  // Files handed to the desktop's programs: none is started here.
  std::vector<std::string> opened;
  const auto run = [&](const std::function<void(TFQLV1Main&)>& steps) {
    TProgramWiring wiring({});
    auto* printers = dynamic_cast<TQtPrinterSource*>(GetPrinterSource());
    // Never a real printer: the tests see no printer system, the PDF file target alone.
    if (printers) {
      EXPECT_EQ(printers->PrinterNames(), QStringList{QString::fromLatin1(kPdfFileTarget)});
    }
    TStartContext& context = wiring.Start();
    // A port of the system's choosing: other programs of the test run take 80 and up, and
    // their requests must not reach this one.
    context.ServerLimits.FirstPort = context.ServerLimits.LastPort = 0;
    context.ExitLockWaitMilliseconds = 300;
    context.ShowStartMessage = [&](const std::string& message) { startMessages.push_back(message); };
    context.RunModal = [&](QWidget* window) -> int {
      if (walk.main && window == walk.main->FNoteWindow && noteAnswer) return noteAnswer(window);
      if (walk.main && window == walk.main->FNoteWindow && walk.main->NotePane()) {
        walk.main->NotePane()->SetNoteText(TheNote(plat::FromNativePath(files.attachment)));
        return mrOk;
      }
      return dialogAnswer ? dialogAnswer(window) : mrCancel;
    };
    context.RunFileDialog = [&](QWidget*, const TFileDialogRequest&) { return files.exportAs; };
    context.OpenFile = [&](const std::string& file) {
      opened.push_back(file);
      return true;
    };
    // The steps run from the event loop, as the reader's clicks come.
    context.FirstPainted = [&](TFQLV1Main& main) {
      QMetaObject::invokeMethod(
          &main,
          [&] {
            walk.main = &main;
            steps(main);
            walk.main = nullptr;
            main.close();
          },
          Qt::QueuedConnection);
    };
    const int code = RunQuillarium(context);
    ResetLogStateForTests();
    return code;
  };

  EXPECT_EQ(run([&](TFQLV1Main&) {
              ReadAndSearch(walk);
              SetMarks(walk, markedPage);
              SplitViewAtDoubleZoom(walk);
              DockTheToolBar(walk);
            }),
            0);
  // The same settings folder: what was marked is there again.
  EXPECT_EQ(run([&](TFQLV1Main&) {
              FindMarksAgain(walk, files, markedPage);
              ReopenTheNote(walk, markedPage, noteAnswer);
              CloseTheNoteWithEsc(walk, markedPage, noteAnswer, dialogAnswer);
              NoteExportFails(walk, markedPage, files, noteAnswer, dialogAnswer);
              ClickTheNoteMark(walk, noteAnswer);
              BookmarkRefusedWhenTheStoreIsFull(walk, dialogAnswer);
              MailWithoutAMailProgram(walk);
              SwitchLayoutAndLanguage(walk);
              PrintCountOnTheStartPage(walk, dialogAnswer);
              auto* printers = dynamic_cast<TQtPrinterSource*>(GetPrinterSource());
              if (printers) PrintAndExport(walk, *printers, files, dialogAnswer);
              ServedFiles(walk, files);
              PdfLinkWithoutAPdfProgram(walk, dialogAnswer);
              FilesOfThisComputer(walk, dialogAnswer, opened);
              LinkToATableCell(walk);
              UncommonElements(walk, dynamic_cast<TQtPrinterSource*>(GetPrinterSource()), files, dialogAnswer);
              SecondInstance(walk);
              RegisterFromAnotherProgram(walk, dialogAnswer);
              CloseFromTheDesksTitleBar(walk);
            }),
            0);
  pid_t holder = -1;
  EXPECT_EQ(run([&](TFQLV1Main&) { ExitWithTheStoreLocked(walk, dialogAnswer, holder); }), 0);
  if (holder > 0) {
    ::kill(holder, SIGCONT);
    EXPECT_EQ(quilltest::WaitFor(holder), 0);
  }
  startMessages.clear();
  EXPECT_EQ(run([&](TFQLV1Main&) { RecoveredAtStart(walk, startMessages); }), 0);
  plat::SetProgramFolder(saved);
}


// A reader whose settings folder is named outside the code page ("Дом") and cannot be written
// at the exit: every box names the folder and the recovery file kept as the file system
// spells them, in the reader's words, and the next start names the file it took in.
TEST(Walk, AFolderNamedOutsideTheCodePageIsNamedAsTheFileSystemSpellsIt) {
  const std::string saved = plat::ProgramFolder();
  plat::SetProgramFolder(std::string(QUILL_DEMO_DIR) + "/");
  const std::string home = quilltest::TestFolder() + "\xD0\x94\xD0\xBE\xD0\xBC-ro";
  ::setenv("QUILLARIUM_HOME", home.c_str(), 1);
  const QString homeShown = QString::fromUtf8(home.c_str());
  const auto english = [](const std::string& text) {
    for (const char* word : {"cannot", "could not", "Read-only", "another running", "Permission"})
      if (text.find(word) != std::string::npos) return true;
    return false;
  };
  TWalk walk;
  std::vector<std::string> told, startMessages;
  const auto run = [&](const std::function<void()>& steps) {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.ServerLimits.FirstPort = context.ServerLimits.LastPort = 0;
    context.ExitLockWaitMilliseconds = 200;
    context.ShowStartMessage = [&](const std::string& message) { startMessages.push_back(message); };
    context.RunModal = [&](QWidget* window) -> int { return NotAgain(window, walk.ReadBox(window), told); };
    context.FirstPainted = [&](TFQLV1Main& main) {
      QMetaObject::invokeMethod(
          &main,
          [&] {
            walk.main = &main;
            steps();
            if (walk.main) main.close();
            walk.main = nullptr;
          },
          Qt::QueuedConnection);
    };
    const int code = RunQuillarium(context);
    ResetLogStateForTests();
    return code;
  };

  {
    quilltest::TFileModesHonoured modes;
    EXPECT_EQ(run([&] {
                walk.Step("folder-read-only-bookmark", [&] {
                  ASSERT_TRUE(walk.Shows("willkommen.qlx", 20000));
                  ::chmod(home.c_str(), 0555);
                  walk.main->Tools()->FBookSet->AddBookmark("mainbook/mainbook/lesen.qlx");
                  walk.main->FuncBookmark(nullptr);
                  ASSERT_EQ(told.size(), 1u);
                  EXPECT_NE(told[0].find("F\xC3\xBCr \"" + home), std::string::npos) << told[0];
                  EXPECT_NE(told[0].find("fehlen die Zugriffsrechte"), std::string::npos) << told[0];
                  EXPECT_FALSE(english(told[0])) << told[0];
                  // The failed save is logged as an error: this step's subject, not a fault of it.
                  if (auto* status = walk.main->findChild<QStatusBar*>()) {
                    EXPECT_FALSE(english(Utf8(status->currentMessage()))) << Utf8(status->currentMessage());
                    status->clearMessage();
                  }
                });
                walk.Step("folder-read-only-exit", [&] {
                  walk.main->close();
                  ASSERT_EQ(told.size(), 2u) << "told before the window goes";
                  EXPECT_NE(told[1].find("beim Beenden nicht gespeichert"), std::string::npos) << told[1];
                  EXPECT_FALSE(english(told[1])) << told[1];
                  std::vector<std::string> kept;
                  for (const auto& entry : std::filesystem::directory_iterator(TTools::RecoveryFolder()))
                    kept.push_back(entry.path().string());
                  ASSERT_EQ(kept.size(), 1u);
                  EXPECT_NE(told[1].find("\"" + kept[0] + "\""), std::string::npos) << told[1];
                  if (auto* status = walk.main->findChild<QStatusBar*>()) status->clearMessage();
                });
              }),
              0);
  }
  ::chmod(home.c_str(), 0700);
  EXPECT_EQ(run([&] {
              walk.Step("folder-recovered-at-start", [&] {
                ASSERT_TRUE(walk.Shows("willkommen.qlx", 20000));
                ASSERT_EQ(startMessages.size(), 1u);
                EXPECT_NE(plat::ToQString(startMessages[0]).indexOf(homeShown), -1) << startMessages[0];
                EXPECT_NE(startMessages[0].find("\xFC" "bernommen"), std::string::npos) << startMessages[0];
                walk.ShowSheet("s_marks");
              });
            }),
            0);
  plat::SetProgramFolder(saved);
}

}  // namespace
