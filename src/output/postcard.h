#pragma once
// Picture postcards for func_email: the editor TFPostcardEdit where the reader writes a
// greeting beside the page's picture, its preview TFImagePreview, the composition of the
// card (GeneratePostcard) and EditPostcard, which saves the card as a JPEG file.

#include <QDialog>
#include <QFont>
#include <QImage>
#include <QStringList>
#include <string>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TQLLanguage;

// The card: the picture on the left, the lines on the right on white; the picture is
// centred vertically when the text is higher.
QImage GeneratePostcard(const QImage& picture, const QStringList& lines, const QFont& font);

class TFPostcardEdit : public QDialog {
 public:
  TFPostcardEdit(QWidget* owner, const TQLLanguage* language, const QImage& picture);
  QImage GeneratePostcard() const;
  // The working picture; the composed card after "Weiter".
  const QImage& Picture() const { return picture_; }

  QLabel* Image1 = nullptr;
  QLabel* Label1 = nullptr;
  QPlainTextEdit* Memo1 = nullptr;
  QPushButton* Button1 = nullptr;  // Weiter
  QPushButton* Button2 = nullptr;  // Vorschau
  QPushButton* Button3 = nullptr;  // Abbrechen

 private:
  void ShowPicture();
  const TQLLanguage* language_;
  QImage picture_;
};

class TFImagePreview : public QDialog {
 public:
  TFImagePreview(QWidget* owner, const TQLLanguage* language, const QImage& picture);
  QLabel* Image1 = nullptr;
  QPushButton* Button1 = nullptr;
};

// Lets the reader write the greeting for the picture file; on "Weiter" the card is saved as
// a JPEG (quality 90, baseline, colour) under the file's name with ".jpg" (a file of another
// extension is removed) and that name is the answer. Empty when the reader cancels or the
// picture cannot be read.
std::string EditPostcard(QWidget* owner, const TQLLanguage* language, const std::string& nativeFile);
