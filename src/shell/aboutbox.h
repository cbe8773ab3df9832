#pragma once
// The about box TFAbout: the program's version, the publication's names, the maker's
// address with its mail and web links, and the program icon, whose double click switches
// every log level on and opens the diagnostic window's log pane.

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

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
  // Hands a link label's target to the desktop; empty: plat::OpenExternalUrl.
  std::function<void(const std::string& target)> OpenLink;
};

// The maker as the about box names it (Windows-1252).
inline constexpr char AboutMakerName[] = "Quillarium Project";
inline constexpr char AboutMakerStreet[] = "Beispielweg 7";
inline constexpr char AboutMakerCity[] = "12345 Musterstadt";
inline constexpr char AboutMakerPhone[] = "Telefon: +49 123 456789-0";
inline constexpr char AboutMakerFax[] = "Telefax: +49 123 456789-9";
inline constexpr char AboutMakerMail[] = "info@quillarium.example";
inline constexpr char AboutMakerWeb[] = "www.quillarium.example";

// The program's icon (a resource of the program).
QPixmap ProgramIcon();

class TFAbout : public QDialog {
 public:
  explicit TFAbout(QWidget* owner, TAboutBoxContext context);

  void FormCreate();
  // Both link labels: the sender's hint goes to the desktop, then the box closes.
  void Label6Click(QObject* sender);
  void Image1DblClick();

  QLabel* sVersion = nullptr;
  QLabel* Image1 = nullptr;
  QLabel* sProductGroup = nullptr;
  QLabel* sProductTitle = nullptr;
  QLabel* sProductVersion = nullptr;
  QLabel* Image2 = nullptr;  // the maker's picture
  // The maker's address, telephone and fax lines.
  std::vector<QLabel*> AddressLines;
  QLabel* Label6 = nullptr;         // mail link
  QLabel* Label7 = nullptr;         // web link
  QPlainTextEdit* Memo1 = nullptr;  // hidden
  QPushButton* Button1 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TAboutBoxContext context_;
};
