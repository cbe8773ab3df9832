#pragma once
// The word picker: a small tool window attached to a search edit, showing the words of a
// register (or the full-text word lists of the books) grouped by first letter. Typing
// selects the matching word; choosing one inserts it (a letter or the whole list with the
// wildcard) after the edit's last operator word. A word opens to the register captions it
// begins, read from the register file at the word list's offset.

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "layout/layoutpanes.h"
#include "ui/treeview.h"

class QKeyEvent;
class QLabel;
class TBookSet;
class TQLLanguage;
struct TQLBIndexFile;

struct TWordPickerContext {
  TBookSet* Books = nullptr;
  std::function<std::string(const std::string& name)> Option;
  const TQLLanguage* Language = nullptr;
  // The layout's image folder, with its trailing delimiter (Windows-1252).
  std::string ImageDir;
  TTreeViewHost TreeHost;
};

class TFIndexSelect : public QWidget, public ILayoutWordPicker {
 public:
  TFIndexSelect(QWidget* owner, TWordPickerContext context);
  ~TFIndexSelect() override;

  // ILayoutWordPicker
  void SetRegisterName(const std::string& name) override { FRegisterName = name; }
  void SetAttachedControl(QWidget* control) override;
  void Accept() override { UebernehmenClick(); }
  void Cancel() override { AbbrechenClick(); }

  void LoadWordLists();
  void FillWordTree(const std::vector<TQLBIndexFile>& files, const std::string& caption);
  void TreeExpand(TQLTreeNode* node);
  bool CollectWordsAt(const std::string& path, int32_t offset, const std::string& caption,
                      std::vector<std::string>& words);
  std::string GetCurrentWord() const;
  void LocateWord(const std::string& word);
  void UebernehmenClick();
  void AbbrechenClick();
  void InsertWord(const std::string& word);
  void FormKeyPress(char key);
  // Losing the focus gives the edit its change event back and closes the picker.
  void FormDeactivate();
  void Timer1Timer();

  TQLTreeView* GetTreeView() const override { return FTree; }
  // A window made by the layout keeps only its tree: the layout places its own controls.
  void RemoveButtonPanel();
  QWidget* AttachedControl() const { return FAttached; }
  // The number a node carries: a place's byte offset, -1 for other nodes.
  static int32_t NumberOf(const TQLTreeNode* node);

 protected:
  bool event(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string Option(const char* name) const { return FContext.Option ? FContext.Option(name) : std::string(); }
  std::string IconPath(const std::string& name) const { return FContext.ImageDir + name; }
  std::vector<std::string> OperatorWords() const;
  bool HandleKey(QKeyEvent* event);
  std::string ControlText() const;
  void SetControlText(const std::string& text);
  void RestoreChangeEvent();
  void EditChange();

  TWordPickerContext FContext;
  QWidget* Panel1 = nullptr;
  QLabel* Abbrechen = nullptr;
  QLabel* Uebernehmen = nullptr;
  QTimer* Timer1 = nullptr;
  // The attached control's own change handler, put back when the picker lets it go.
  TNotifyEvent FSavedChange;
  bool FChangeInstalled = false;
  TQLTreeView* FTree = nullptr;
  std::string FRegisterName;
  QPointer<QWidget> FAttached;
};
