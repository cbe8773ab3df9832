#pragma once
// The about box TFAbout: the program's version, the publication's names and the program
// icon, whose double click switches every log level on and opens the diagnostic window's
// log pane.

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDebugWindowHolder;
class TTools;

struct TAboutBoxContext {
  TTools* Tools = nullptr;  // null: the publication's names stay empty
  // The program file whose version block is read; empty: the running program.
  std::string ProgramFile;
  // Keeps the diagnostic window; null: the double click opens none.
  TDebugWindowHolder* DebugWindow = nullptr;
  // A system message box; empty: QMessageBox.
  std::function<void(const std::string& text)> ShowMessage;
};

// The program's icon (a resource of the program).
QPixmap ProgramIcon();

class TFAbout : public QDialog {
 public:
  explicit TFAbout(QWidget* owner, TAboutBoxContext context);

  void FormCreate();
  void Image1DblClick();

  QLabel* sVersion = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* sProductGroup = nullptr;
  QLabel* sProductTitle = nullptr;
  QLabel* sProductVersion = nullptr;
  QPushButton* Button1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TAboutBoxContext context_;
};
