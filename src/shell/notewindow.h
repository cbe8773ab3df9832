#pragma once
// The note window (TFNoteWindow): hosts the layout's note pane; closing it with changes
// asks whether to keep them (yes closes with OK, no with Cancel, cancel keeps it open).
// Closing hides it; Esc closes it as the close button does. It shows itself first in the
// middle of the screen's work area.

#include <QDialog>
#include <functional>
#include <string>

class ILayoutNote;
class QShowEvent;

class TFNoteWindow : public QDialog {
 public:
  // ask: the yes/no question of the main window, answered 1 (yes), 7 (no) or 2 (cancel);
  // 0 when it could not be asked. Null: closing asks nothing.
  TFNoteWindow(QWidget* owner, std::function<int(const std::string& question)> ask, std::string question);

  // The first note pane among the component's own, depth first; null when none.
  static ILayoutNote* FindNoteEditor(const QObject* component);
  // The editor's note string; its modified flag is cleared.
  std::string GetNoteText();
  void SetNoteText(const std::string& text);
  // The note to the reader's mail program; a non-empty rtf goes with it as the page.
  void MailNote(QObject* browser, const std::string& rtf);
  // The whole note to the clipboard.
  void CopyNote(QObject* browser);
  // The note as ".txt" or ".rtf" under a name the reader chooses.
  void SaveNoteToFile();
  void PrintNote(QObject* sender);
  // The owner confirmed: the change is kept and the window closes with OK.
  void AcceptNote();
  // May the window close? result: the modal result it closes with, changed by the answer.
  bool FormCloseQuery(int& result);

  void done(int result) override;
  void reject() override;

  std::string FNoteText;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  std::function<int(const std::string&)> ask_;
  std::string question_;
  bool FCentred = false;
};
