#pragma once
// TFQuestList: the small dialog that lists names (saved searches, note owners), with an
// optional edit for a new name and an optional delete button.

#include <QDialog>
#include <functional>
#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TQLLanguage;

class TFQuestList : public QDialog {
 public:
  // Called with the dialog and the delete prefix followed by the line to delete.
  using TDeleteCallback = std::function<void(TFQuestList& sender, const std::string& name)>;

  TFQuestList(QWidget* owner, const TQLLanguage* language);

  // The list lines: text split at CR and LF (Windows-1252).
  void SetItems(const std::string& text);
  // Shows the edit panel with its caption and preset text.
  void ShowEdit(const std::string& caption, const std::string& text);
  std::string GetEditText() const;
  // The selected lines, each followed by a CR, the whole trimmed; empty without a selection.
  std::string GetSelectedItems() const;

  TDeleteCallback FOnDelete;
  std::string FDeletePrefix;

  // Published handlers.
  void FormShow();
  void pEditResize();
  void ListBox1Click();
  void ListBox1DblClick();
  void bDeleteClick();

  QLabel* sCaption = nullptr;
  QListWidget* ListBox1 = nullptr;
  QWidget* pEdit = nullptr;
  QLabel* sEdit = nullptr;
  QLineEdit* eEdit = nullptr;
  QPushButton* bDelete = nullptr;
  QPushButton* bCancel = nullptr;
  QPushButton* bOk = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormCreate(const TQLLanguage* language);
  void PlaceControls();
};
