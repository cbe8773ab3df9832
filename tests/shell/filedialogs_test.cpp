// The commands' file dialog: another file type chosen rewrites the name box through the
// request's answer.
#include "shell/filedialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include "support/test_support.h"

namespace {

QFileDialog* OpenDialog() {
  if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) return dialog;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

// Acts on the dialog once its modal loop shows it: a fixed wait can end before that, and
// the dialog would then wait for an answer that never comes.
template <class Action>
void WhenDialogShows(Action action) {
  QTimer::singleShot(20, [action]() mutable {
    if (QFileDialog* dialog = OpenDialog(); dialog && dialog->isVisible())
      action(dialog);
    else
      WhenDialogShows(std::move(action));
  });
}

TEST(FileDialogs, AnotherFileTypeRewritesTheNameBox) {
  TFileDialogRequest request;
  request.Save = true;
  request.MustExist = false;
  request.Filter = "Rich Text Format (*.rtf)|*.RTF|Textdateien (*.txt)|*.TXT";
  request.Folder = quilltest::TestFolder();
  request.FileName = "Report.rtf";
  std::vector<std::string> patterns;
  request.TypeChange = [&](const std::string& name, const std::string& pattern) {
    patterns.push_back(pattern);
    return pattern == "*.txt" ? std::string("report.txt") : name;
  };
  std::string before, after;
  WhenDialogShows([&](QFileDialog* dialog) {
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    if (box && types) {
      before = box->text().toStdString();
      types->setCurrentIndex(1);
      // What a choice in the list sends.
      emit types->activated(1);
      emit types->textActivated(types->itemText(1));
      after = box->text().toStdString();
    }
    dialog->reject();
  });
  EXPECT_EQ(RunQtFileDialog(nullptr, request), "");
  EXPECT_EQ(before, "Report.rtf");
  EXPECT_EQ(patterns, std::vector<std::string>{"*.txt"});
  EXPECT_EQ(after, "report.txt");
}

// The dialog tells which file type the reader chose, also for a name typed without an
// extension, and every file of a choice of several.
TEST(FileDialogs, TheChosenTypeAndEveryChosenFileAreTold) {
  TFileDialogRequest save;
  save.Save = true;
  save.MustExist = false;
  save.Filter = "Textdateien (*.txt)|*.TXT|Rich Text Format (*.rtf)|*.RTF";
  save.FilterIndex = 2;
  save.Folder = quilltest::TestFolder();
  int chosenType = 0;
  save.ChosenFilterIndex = &chosenType;
  WhenDialogShows([&](QFileDialog* dialog) {
    dialog->selectNameFilter(dialog->nameFilters().value(0));
    // Typed into the name box: selectFile leaves a box that has the focus alone.
    if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
      box->setText(QStringLiteral("notiz"));
    static_cast<QDialog*>(dialog)->accept();
  });
  const std::string saved = RunQtFileDialog(nullptr, save);
  EXPECT_TRUE(saved.ends_with("/notiz")) << saved;
  EXPECT_EQ(chosenType, 1);

  const std::string folder = quilltest::SubFolder("several");
  for (const char* name : {"a.txt", "b.txt"}) quilltest::WriteFile(folder + name, "x");
  TFileDialogRequest open;
  open.Filter = "Alle Dateien (*.*)|*.*";
  open.Folder = folder;
  open.Multiple = true;
  std::vector<std::string> files;
  open.ChosenFiles = &files;
  WhenDialogShows([&](QFileDialog* dialog) {
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (box) box->setText(QStringLiteral("\"a.txt\" \"b.txt\""));
    static_cast<QDialog*>(dialog)->accept();
  });
  const std::string first = RunQtFileDialog(nullptr, open);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(first, files.front());
  EXPECT_TRUE(files[0].ends_with("a.txt") && files[1].ends_with("b.txt"));
}

}  // namespace
