// The file dialogs of the main window's commands.
#include "shell/filedialogs.h"

#include <QFileDialog>
#include <QLineEdit>

#include "core/routines.h"
#include "platform/text_qt.h"

// Turns "Text|*.txt;*.log|All|*.*" into "Text (*.txt *.log);;All (*.*)". The first pair with both
// parts empty ends the list, even if more follow.
std::string QtNameFilters(const std::string& filter) {
  std::string filters;
  for (int i = 0;; i += 2) {
    const std::string description = GetToken(filter, '|', i);
    std::string patterns = GetToken(filter, '|', i + 1);
    if (description.empty() && patterns.empty()) break;
    for (char& c : patterns)
      if (c == ';') c = ' ';
    if (!filters.empty()) filters += ";;";
    // A description that already has a parenthesis is kept as it is and the separate patterns are
    // dropped, since Qt reads the patterns from the parentheses.
    filters += description.find('(') != std::string::npos || patterns.empty() ? description
                                                                              : description + " (" + patterns + ")";
  }
  return filters;
}

// Returns the first chosen path, or an empty text on cancel, when the request's output fields stay
// untouched.
std::string RunQtFileDialog(QWidget* owner, const TFileDialogRequest& request) {
  QFileDialog dialog(owner);
  // The handler below looks for the name box among the dialog's Qt children, which a native dialog
  // does not have.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(request.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Multiple counts only when opening files that must exist.
  dialog.setFileMode(request.Save || !request.MustExist ? QFileDialog::AnyFile
                     : request.Multiple                  ? QFileDialog::ExistingFiles
                                                         : QFileDialog::ExistingFile);
  // The name is written as entered: no extension added, an existing file replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = plat::ToQString(QtNameFilters(request.Filter)).split(QStringLiteral(";;"));
  dialog.setNameFilters(filters);
  // FilterIndex counts from 1: 2 selects filters[1].
  if (request.FilterIndex >= 1 && request.FilterIndex <= filters.size())
    dialog.selectNameFilter(filters[request.FilterIndex - 1]);
  if (!request.Folder.empty()) dialog.setDirectory(QString::fromStdString(request.Folder));
  if (!request.FileName.empty()) dialog.selectFile(plat::ToQString(request.FileName));
  if (request.TypeChange) {
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, &request](const QString& filter) {
      auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!box) return;
      // The patterns stand in parentheses after the description.
      const qsizetype open = filter.lastIndexOf('(');
      // "Text (*.txt *.log)" gives "*.txt *.log", of which TypeChange gets only "*.txt", along
      // with the name entered.
      const QString patterns = open < 0 ? filter : filter.mid(open + 1).chopped(filter.endsWith(')') ? 1 : 0);
      const std::string pattern = plat::FromQString(patterns.split(' ').value(0));
      box->setText(plat::ToQString(request.TypeChange(plat::FromQString(box->text()), pattern)));
    });
  }
  if (dialog.exec() != QDialog::Accepted) return {};
  if (request.ChosenFilterIndex) {
    // Given back counted from 1, like FilterIndex.
    const qsizetype chosenFilter = filters.indexOf(dialog.selectedNameFilter());
    if (chosenFilter >= 0) *request.ChosenFilterIndex = static_cast<int>(chosenFilter) + 1;
  }
  const QStringList chosen = dialog.selectedFiles();
  // The paths are added to what the caller's list already holds.
  if (request.ChosenFiles)
    for (const QString& file : chosen) request.ChosenFiles->push_back(file.toStdString());
  return chosen.isEmpty() ? std::string() : chosen.front().toStdString();
}
