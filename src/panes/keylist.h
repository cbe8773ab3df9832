#pragma once
// The key list: the words of a register for multiple selection; the selected words become
// index-key tokens joined by the query language's OR word.

#include <QListWidget>
#include <memory>
#include <string>

#include "platform/stringlist.h"
#include "layout/actionbinding.h"
#include "layout/layoutpanes.h"

class TQLLanguage;

class TQLSListBox : public QListWidget, public ILayoutIndexWords, public ILayoutKeyList, public IReferenceValue {
 public:
  explicit TQLSListBox(QWidget* owner, const TQLLanguage* language = nullptr);

  void LoadIndexWords(const std::string& lines) override;
  void LoadIndexWords(const TStringList& lines);
  std::string GetQuery() override;
  void AddItem(const std::string&, const std::string&) {}
  // The raw line of each item.
  const TStringList& Keys() const { return FKeys; }

  // ILayoutIndexWords
  void ApplyLayoutSettings(const TLayoutIndexWordsSettings& settings) override;
  std::string SearchTemplate() const override { return FSearchTemplate; }
  std::string GetEditText() const override;
  bool HasItems() const override { return count() > 0; }
  std::string SelectedItemValue() const override;
  const TNotifyEvent& ShowEvent() const override { return FOnShow; }
  // ILayoutKeyList
  int32_t SelectedIndex() const override { return currentRow(); }
  void SetSelectedIndex(int32_t index) override;
  void ClearValue() override;
  void PutValue(const std::string& value, bool) override {
    if (value.empty()) ClearValue();
  }
  // IReferenceValue: the key of the selected row, empty when the keys are fewer; nothing
  // without a selected row.
  std::optional<std::string> ReferenceValue() const override;

  std::string FSearchTemplate;
  std::string FOperatorOr;
  bool FSortDescending = false;
  std::string FTargetName;
  // The layout's VALUES, one per item; null when the layout gave none.
  std::unique_ptr<TStringList> FValues;
  TNotifyEvent FOnShow;
  TNotifyEvent FOnClick;

 private:
  TStringList FKeys;
};
