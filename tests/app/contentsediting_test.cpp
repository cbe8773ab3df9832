// The reader's own contents entries in the program as main starts it, on a copy of the
// demonstration publication, offscreen: entries added, renamed, moved by drag and drop and
// deleted come back exactly after a restart; an edit is kept when the program is killed
// right after it; the contents written as a hierarchy file is well-formed XML.
#include <gtest/gtest.h>
#include <signal.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/wiring.h"
#include "core/logging.h"
#include "core/settings.h"
#include "panes/contentslayout.h"
#include "panes/tocitemedit.h"
#include "platform/environment.h"
#include "support/eventloop_qt.h"
#include "support/screenshots_qt.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using quilltest::Settle;

// One row of the contents tree as the reader sees it.
std::vector<std::string> Rows(TQLInhalt& toc) {
  std::vector<std::string> rows;
  for (TQLTreeNode* node : toc.Tree()->FFlatList)
    rows.push_back(std::to_string(node->FLevel) + (node->FHasChildren ? "+" : " ") +
                   (node->FDraggable ? "*" : " ") + node->FCaption + " [" + node->FPath + "]");
  return rows;
}

std::vector<std::string> ExpandedKeys(TQLInhalt& toc) {
  std::vector<std::string> keys;
  for (TQLTreeNode* node : toc.Tree()->FFlatList)
    if (node != toc.Tree()->FRoot && node->IsExpanded()) keys.push_back(node->FPath);
  return keys;
}

TQLTreeNode* NodeWithKey(TQLInhalt& toc, const std::string& key) {
  for (TQLTreeNode* node : toc.Tree()->FFlatList)
    if (node->FPath == key) return node;
  return nullptr;
}

TQLTreeNode* NodeWithCaption(TQLInhalt& toc, const std::string& caption) {
  for (TQLTreeNode* node : toc.Tree()->FFlatList)
    if (node->FCaption == caption) return node;
  return nullptr;
}

// A point of the paint box on the node's caption, or right of it.
QPoint PointOn(TQLTreeView& tree, TQLTreeNode* node, bool rightOfCaption) {
  tree.UpdateView();
  // A few pixels into the caption: its first pixel still belongs to the expand box.
  for (int y = 0; y < tree.PaintBox()->height(); ++y)
    for (int x = 0; x + 6 < tree.PaintBox()->width(); x += 2) {
      const TTreeHit hit = tree.HitTest(x, y), inside = tree.HitTest(x + 6, y);
      if (hit.Node == node && hit.Beyond == rightOfCaption && inside.Node == node && inside.Beyond == rightOfCaption)
        return {x + 6, y};
    }
  return {-1, -1};
}

// The program on the copy of the demo; work runs after the first paint, then it closes.
class TProgramRun {
 public:
  // Answers the item editor and the questions in place of the reader.
  std::function<int(QWidget*)> Answer;
  std::vector<std::string> StartMessages;

  void Run(const std::function<void(TFQLV1Main&, TLayoutContentsPane&)>& work, bool close = true) {
    TProgramWiring wiring({});
    TStartContext& context = wiring.Start();
    context.ShowStartMessage = [this](const std::string& text) { StartMessages.push_back(text); };
    context.RunModal = [this](QWidget* window) {
      if (Answer) return Answer(window);
      return 0;
    };
    context.FirstPainted = [&](TFQLV1Main& main) {
      auto* toc = dynamic_cast<TLayoutContentsPane*>(main.ContentsPane());
      Settle([&] { return toc && toc->Tree()->FRoot; }, 5000);
      if (toc) work(main, *toc);
      if (close) main.close();
    };
    RunQuillarium(context);
    ResetLogStateForTests();
  }
};

// The editor's answer: the title and document given, OK.
std::function<int(QWidget*)> EditorAnswer(const std::string& title, const std::string& document,
                                          QImage* shot = nullptr) {
  return [=](QWidget* window) {
    if (auto* form = dynamic_cast<TFTocItemEdit*>(window)) {
      form->SetTitle(title);
      form->SetDocument(document);
      if (shot) *shot = form->grab().toImage();
      return static_cast<int>(QDialog::Accepted);
    }
    if (dynamic_cast<QMessageBox*>(window)) return static_cast<int>(QMessageBox::Yes);
    return 0;
  };
}

class ContentsEditing : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = plat::ProgramFolder();
    folder_ = quilltest::TestFolder() + "demo/";
    quilltest::CopyDemo(QUILL_DEMO_DIR, folder_);
    plat::SetProgramFolder(folder_);
  }
  void TearDown() override { plat::SetProgramFolder(saved_); }

  std::string saved_;
  std::string folder_;
};

TEST_F(ContentsEditing, EntriesAddedRenamedMovedAndDeletedComeBackAfterARestart) {
  TProgramRun first;
  std::vector<std::string> rows, expanded, overlay;
  std::vector<std::string> popupItems;
  QImage editorShot, popupShot, windowShot;
  std::string hierarchy;
  bool refusedIntoOwnSubtree = false;
  first.Run([&](TFQLV1Main& main, TLayoutContentsPane& toc) {
    TQLTreeView& tree = *toc.Tree();
    ASSERT_GE(tree.FRoot->FChildren.size(), 2u);
    TQLTreeNode* chapter = tree.FRoot->FChildren[0];
    TQLTreeNode* doomed = tree.FRoot->FChildren[1];
    const std::string doomedCaption = doomed->FCaption;

    // The popup the right click opens (the demo switches the own entries on).
    const QPoint onChapter = PointOn(tree, chapter, false);
    tree.FPopupRunner = [&](QMenu* menu, QPoint) {
      popupShot = menu->grab().toImage();
      for (QAction* action : menu->actions()) {
        popupItems.push_back(action->objectName().toStdString());
        if (action->menu())
          for (QAction* inner : action->menu()->actions()) popupItems.push_back(inner->objectName().toStdString());
      }
    };
    tree.HandleMouseButton(Qt::RightButton, true, false, onChapter.x(), onChapter.y());
    ASSERT_EQ(tree.FSelected, chapter);

    // A heading after the first chapter, its title holding a comma.
    first.Answer = EditorAnswer("Eigene Notizen, privat", "", &editorShot);
    toc.NewHeadingClick();
    TQLTreeNode* heading = NodeWithCaption(toc, "Eigene Notizen, privat");
    ASSERT_NE(heading, nullptr);
    // A document after the heading, its file name holding a comma.
    tree.SetSelected(heading);
    first.Answer = EditorAnswer("Liste", "/daten/liste, lang.txt");
    toc.NewDocumentClick();
    TQLTreeNode* document = NodeWithCaption(toc, "Liste");
    ASSERT_NE(document, nullptr);
    // A second document after the heading: it stands between heading and the first.
    tree.SetSelected(heading);
    first.Answer = EditorAnswer("Zweites", "zwei.txt");
    toc.NewDocumentClick();
    ASSERT_NE(NodeWithCaption(toc, "Zweites"), nullptr);

    // Renamed.
    tree.SetSelected(document);
    first.Answer = EditorAnswer("Liste, umbenannt", "/daten/liste, lang.txt");
    toc.EditItemClick();
    EXPECT_EQ(document->FCaption, "Liste, umbenannt");

    // Dragged right of the heading's caption: it becomes the heading's first child.
    tree.SetSelected(document);
    const QPoint beside = PointOn(tree, heading, true);
    ASSERT_GE(beside.x(), 0);
    toc.TreeDragDrop(&tree, &tree, beside.x(), beside.y());
    heading = NodeWithCaption(toc, "Eigene Notizen, privat");
    ASSERT_NE(heading, nullptr);
    ASSERT_EQ(heading->FChildren.size(), 1u);
    EXPECT_EQ(heading->FChildren[0]->FCaption, "Liste, umbenannt");

    // The heading cannot go into its own subtree.
    const std::vector<std::string> before = Rows(toc);
    tree.SetSelected(heading);
    const QPoint onChild = PointOn(tree, heading->FChildren[0], true);
    toc.TreeDragDrop(&tree, &tree, onChild.x(), onChild.y());
    refusedIntoOwnSubtree = Rows(toc) == before;

    // A book-set entry deleted in the authoring mode.
    doomed = NodeWithCaption(toc, doomedCaption);
    ASSERT_NE(doomed, nullptr);
    tree.SetSelected(doomed);
    first.Answer = EditorAnswer("", "");
    toc.DeleteItemClick();
    EXPECT_EQ(NodeWithCaption(toc, doomedCaption), nullptr);

    // "Fixiere Datenbank".
    toc.FixDatabaseClick();
    hierarchy = toc.HierarchyFileName();

    tree.SetSelected(NodeWithCaption(toc, "Eigene Notizen, privat"));
    tree.UpdateView();
    QApplication::processEvents();
    windowShot = main.grab().toImage();
    rows = Rows(toc);
    expanded = ExpandedKeys(toc);
    const TStringList& lines = GlobalTools->FDynamicToc;
    for (int i = 0; i < lines.Count(); ++i) overlay.push_back(lines[i]);
  });
  ASSERT_FALSE(rows.empty());
  EXPECT_TRUE(refusedIntoOwnSubtree);
  EXPECT_EQ(popupItems, (std::vector<std::string>{"Toc_Popup_Edit", "Toc_Popup_Delete", "", "Toc_Popup_New",
                                                  "Toc_Popup_NewHeading", "Toc_Popup_NewItem", "",
                                                  "Toc_Popup_Generate"}));
  const QString shots = quilltest::ScreenshotDir();
  if (!editorShot.isNull()) editorShot.save(shots + "/contents-item-editor.png");
  if (!popupShot.isNull()) popupShot.save(shots + "/contents-edit-popup.png");
  windowShot.save(shots + "/contents-edited.png");

  // The next start shows the same tree with the same branches open.
  TProgramRun second;
  std::vector<std::string> rowsAfter, overlayAfter;
  second.Run([&](TFQLV1Main& main, TLayoutContentsPane& toc) {
    for (const std::string& key : expanded)
      if (TQLTreeNode* node = NodeWithKey(toc, key); node && !node->IsExpanded()) node->Expand();
    rowsAfter = Rows(toc);
    const TStringList& lines = GlobalTools->FDynamicToc;
    for (int i = 0; i < lines.Count(); ++i) overlayAfter.push_back(lines[i]);
    toc.Tree()->UpdateView();
    QApplication::processEvents();
    main.grab().toImage().save(quilltest::ScreenshotDir() + "/contents-after-restart.png");
  });
  EXPECT_EQ(rowsAfter, rows);
  EXPECT_EQ(overlayAfter, overlay);

  // The hierarchy file: well-formed XML with the entries as the tree has them.
  const std::string xml = quilltest::ReadFile(hierarchy);
  ASSERT_FALSE(xml.empty()) << hierarchy;
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n", 0), 0u);
  // The heading's built-in symbols are not written.
  EXPECT_NE(xml.find("<heading title=\"Eigene Notizen, privat\" >\r\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("filename=\"/daten/liste, lang.txt\""), std::string::npos) << xml;
  int code = -1;
  const std::string lint = quilltest::RunCommand("xmllint --noout '" + hierarchy + "' 2>&1", &code);
  EXPECT_EQ(code, 0) << lint;
}

// The child half of the test below: started as a process of its own, it edits, says so and
// waits to be killed.
TEST_F(ContentsEditing, ChildEditsThenWaits) {
  const char* home = std::getenv("QUILL_CONTENTS_CHILD_HOME");
  const char* program = std::getenv("QUILL_CONTENTS_CHILD_PROGRAM");
  if (!home || !program) GTEST_SKIP() << "started by KilledRightAfterAnEditLosesNothingSaved";
  ::setenv("QUILLARIUM_HOME", home, 1);
  plat::SetProgramFolder(program);
  std::printf("FOLDER %s\n", quilltest::TestFolder().c_str());
  TProgramRun run;
  run.Run(
      [&](TFQLV1Main&, TLayoutContentsPane& toc) {
        TQLTreeView& tree = *toc.Tree();
        tree.SetSelected(tree.FRoot->FChildren[0]);
        run.Answer = EditorAnswer("Vor dem Absturz, gesichert", "");
        toc.NewHeadingClick();
        TQLTreeNode* heading = NodeWithCaption(toc, "Vor dem Absturz, gesichert");
        tree.SetSelected(heading);
        run.Answer = EditorAnswer("Gleich danach", "danach.txt");
        toc.NewDocumentClick();
        std::printf("SAVED\n");
        std::fflush(stdout);
        Settle([] { return false; }, 600000);
      },
      false);
}

TEST_F(ContentsEditing, KilledRightAfterAnEditLosesNothingSaved) {
  const std::string home = std::getenv("QUILLARIUM_HOME");
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QUILL_CONTENTS_CHILD_HOME", QString::fromStdString(home));
  environment.insert("QUILL_CONTENTS_CHILD_PROGRAM", QString::fromStdString(folder_));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.start(QString::fromLocal8Bit(fs::read_symlink("/proc/self/exe").c_str()),
              {"--gtest_filter=ContentsEditing.ChildEditsThenWaits"});
  ASSERT_TRUE(child.waitForStarted(10000));
  std::string output;
  QElapsedTimer timer;
  timer.start();
  while (output.find("SAVED\n") == std::string::npos && timer.elapsed() < 120000 &&
         child.state() == QProcess::Running) {
    child.waitForReadyRead(500);
    output += child.readAllStandardOutput().toStdString();
  }
  ASSERT_NE(output.find("SAVED\n"), std::string::npos) << output << child.readAllStandardError().toStdString();
  ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(10000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
  // The killed child leaves its private folder behind.
  if (const size_t at = output.find("FOLDER "); at != std::string::npos) {
    const std::string folder = output.substr(at + 7, output.find('\n', at) - at - 7);
    if (folder.rfind("/tmp/quilltest.", 0) == 0) fs::remove_all(folder);
  }

  TProgramRun next;
  std::vector<std::string> captions, children;
  next.Run([&](TFQLV1Main&, TLayoutContentsPane& toc) {
    for (TQLTreeNode* node : toc.Tree()->FRoot->FChildren) captions.push_back(node->FCaption);
  });
  const auto has = [&](const std::string& caption) {
    return std::find(captions.begin(), captions.end(), caption) != captions.end();
  };
  EXPECT_TRUE(has("Vor dem Absturz, gesichert"));
  EXPECT_TRUE(has("Gleich danach"));
}

}  // namespace
