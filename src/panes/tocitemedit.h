#pragma once
// The item editor of the contents pane: title, document and the two symbols of an entry
// the reader adds or changes.

#include <QDialog>
#include <functional>
#include <string>

class QFileDialog;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

class TFTocItemEdit : public QDialog {
 public:
  // Runs a file dialog modally and returns its result; empty: the dialog's exec.
  using TModalRun = std::function<int(QWidget* window)>;

  // imageDir: the layout's image folder with its trailing delimiter (Windows-1252).
  TFTocItemEdit(QWidget* owner, std::string imageDir, TModalRun runModal = {});

  void SetSymbols(const std::string& closed, const std::string& open);
  void GetSymbols(std::string& closed, std::string& open) const;

  void Button1Click();
  void Button2Click();
  void Button5Click();
  // allow stays true: the up-downs wrap around. fromClick: raised by an arrow click.
  void UpDown1Changing(bool fromClick, int position);
  void UpDown2Changing(bool fromClick, int position);
  void FormCreate();

  // Windows-1252 texts of the edits.
  std::string Title() const;
  std::string Document() const;
  void SetTitle(const std::string& text);
  void SetDocument(const std::string& text);

  QLabel* Label1;
  QLineEdit* eTitle;
  QLabel* Label2;
  QLineEdit* eDokument;
  QPushButton* Button1;
  QLabel* Label3;
  QFrame* Panel1;
  QLabel* Image1;
  QSpinBox* UpDown1;
  QLineEdit* eSymbol1;
  QPushButton* Button2;
  QLabel* Label4;
  QFrame* Panel2;
  QLabel* Image2;
  QSpinBox* UpDown2;
  QLineEdit* eSymbol2;
  QPushButton* Button5;
  QPushButton* Button3;
  QPushButton* Button4;
  QFileDialog* OpenDialog1;
  QFileDialog* OpenPictureDialog1;

 private:
  // Shows the picture in the image; false when it cannot be loaded.
  bool ShowPicture(QLabel* image, const std::string& fileName);
  void Changing(bool open, bool fromClick, int position);
  int Run(QWidget* window);

  std::string FImageDir;
  TModalRun FRunModal;
  std::string FChosenClosed;
  std::string FChosenOpen;
  int FPosition1 = 0;
  int FPosition2 = 0;
};
