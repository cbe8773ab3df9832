#pragma once
// The file dialogs of the main window's commands: what a dialog asks, and the runner that
// answers it (Qt's dialog in the program, an answer of their own in tests).

#include <functional>
#include <string>
#include <vector>

class QWidget;

struct TFileDialogRequest {
  bool Save = false;
  // "Description|pattern" pairs joined by "|", as the commands write them.
  std::string Filter;
  int FilterIndex = 1;  // 1-based
  std::string Folder;   // native
  std::string FileName;
  // Open: only existing files may be chosen.
  bool MustExist = true;
  // When set, a change of the file type puts its answer (for the name in the name box and
  // the type's patterns, "*.rtf") into the name box.
  std::function<std::string(const std::string& name, const std::string& pattern)> TypeChange;
  // Open: several files may be chosen.
  bool Multiple = false;
  // Answers besides the returned path, each filled when given: the file type chosen last
  // (1-based), and every file chosen (native paths, the returned one first).
  int* ChosenFilterIndex = nullptr;
  std::vector<std::string>* ChosenFiles = nullptr;
};

// The chosen native path; empty on cancel.
using TFileDialogRunner = std::function<std::string(QWidget* owner, const TFileDialogRequest& request)>;

// The name filters of a dialog for a "Description|pattern|..." filter: the description
// alone when it names its patterns in parentheses, else the description and the patterns.
std::string QtNameFilters(const std::string& filter);

// Qt's own (not the desktop's) file dialog, modal to the owner.
std::string RunQtFileDialog(QWidget* owner, const TFileDialogRequest& request);
