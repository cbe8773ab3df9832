#pragma once
// The choice among a picture's files (its formats) when it is saved or sent: one radio item
// per file, named by the language text of its extension.

#include <QDialog>

class QPushButton;
class TQLRadioGroup;

class TFSelectImage : public QDialog {
 public:
  explicit TFSelectImage(QWidget* owner);

  TQLRadioGroup* rg = nullptr;
  QPushButton* Button1 = nullptr;  // "Übernehmen"
  QPushButton* Button2 = nullptr;  // "Abbrechen"
};
