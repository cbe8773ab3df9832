#pragma once
// The search box: an editable combo box whose drop-down lists the words of a register. The
// line whose word begins with the word being typed is selected; a chosen line puts its word
// into the edit and an index-key token into the box's query, between the operator words
// typed. A linked second box is narrowed to the sub-entries of the word chosen here.

#include <memory>
#include <string>

#include "ui/flatcombobox.h"
#include "layout/actionbinding.h"
#include "layout/layoutpanes.h"

class TQLLanguage;

class TQLSComboBox : public TFlatComboBoxX,
                     public ILayoutSearchBox,
                     public ILayoutIndexWords,
                     public ILayoutQueryBox,
                     public IReferenceValue {
 public:
  // language: where the operator words come from (German ones without it).
  explicit TQLSComboBox(QWidget* owner, const TQLLanguage* language = nullptr, TTreeViewHost host = {});

  std::string GetQuery() override;
  std::string GetEditText() const override { return GetText(); }
  void SetQueryText(const std::string& text) override;
  void LoadIndexWords(const std::string& lines) override;
  void LoadIndexWords(const TStringList& lines);
  void SetLinkedKey(const std::string& key);
  void AddItem(const std::string& caption, const std::string& value) override;

  // The combo's hooks.
  std::string GetItemText(int32_t row) const;
  int32_t FindListEntry(const std::string& text) const;
  void ApplyListEntry(std::string& text);
  void TextChange();
  void BackspacePressed();

  // ILayoutSearchBox
  std::string LinkTargetName() const override { return FLinkedBoxName; }
  void SetLinkedBox(ILayoutSearchBox* box) override;
  // ILayoutIndexWords
  void ApplyLayoutSettings(const TLayoutIndexWordsSettings& settings) override;
  std::string SearchTemplate() const override { return FSearchTemplate; }
  bool HasItems() const override { return const_cast<TQLSComboBox*>(this)->Items().Count() > 0; }
  bool HasPartnerKey() const override { return !FPartnerKey.empty(); }
  std::string SelectedItemValue() const override;
  const TNotifyEvent& ShowEvent() const override { return FOnShow; }
  // ILayoutQueryBox
  void SetQuery(const std::string& query) override { FQuery = query; }
  void FocusEnd() override;
  bool SelectValue(const std::string& value) override;
  bool HasValueList() const override { return FValues != nullptr; }
  int32_t SelectedIndex() const override { return GetItemIndex(); }
  void ClearValue() override;
  void PutValue(const std::string& value, bool insert) override;
  // IReferenceValue: the value-list entry of the selected line, empty when the list is
  // shorter; nothing without a selected line.
  std::optional<std::string> ReferenceValue() const override;

  bool FSortDescending = false;
  std::string FQuery;
  std::string FSearchTemplate;
  std::string FOperatorAnd, FOperatorOr, FOperatorNot, FOperatorNear;
  std::string FLinkedBoxName;
  int32_t FLevel = -1;
  std::string FPartnerKey;
  TQLSComboBox* FLinkedBox = nullptr;
  std::string FTextBeforeDelete;
  bool FDeletePending = false;
  // The layout's VALUES, one per item; null when the layout gave none.
  std::unique_ptr<TStringList> FValues;
  TNotifyEvent FOnShow;

 private:
  int32_t Mirror(int32_t row) const;
  std::string ShownWord(const std::string& line) const;
  bool EndsWithOperator(const std::string& text) const;
  bool HoldsSpacedOperator(const std::string& text) const;
};
