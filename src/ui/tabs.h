#pragma once
// The layout's page control and its sheets: flat or transparent pages cover the page
// frame; a sheet reports when it is shown and hidden; the control may show no page.

#include <QTabWidget>
#include <string>

#include "ui/controlbase.h"

class TQLSheet : public QWidget {
 public:
  explicit TQLSheet(QWidget* owner) : QWidget(owner) {}
  bool FTransparent = false;
  bool FFlat = false;
  TNotifyEvent OnShow;
  TNotifyEvent OnHide;
};

class TQLTab : public QTabWidget {
 public:
  explicit TQLTab(QWidget* owner);
  // Adds the sheet as the last page; its index.
  int AddSheet(TQLSheet* sheet, const std::string& caption);
  void SetTransparent(bool value);
  void SetFlat(bool value);
  // The page shown; null when none is (a command asked for a page the control lacks).
  QWidget* ActivePage() const { return FNoActivePage ? nullptr : currentWidget(); }
  // Shows the sheet, or no page at all for null; a sheet of another control is ignored.
  // The sheets hear of it; OnChanging and OnChange do not.
  void SetActivePage(QWidget* sheet);
  // The page changes as the reader's choice changes it: the old sheet's hide event,
  // OnChanging, the change, OnChange, and last the new sheet's show event. Null shows no
  // page. Nothing when the sheet is shown already or belongs to another control.
  void ChangePage(QWidget* sheet);
  bool FTransparent = false;
  bool FFlat = false;
  // Before and after the reader changes the page.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 private:
  void TabClicked(int index);
  void UpdateFrame();
  bool FUserChange = false;
  // The sheets' events run around the control's own ones, not at the change.
  bool FQuietSheets = false;
  bool FNoActivePage = false;
  int FShownIndex = -1;
};

// The page a page control shows: a TQLTab may show none.
inline QWidget* ShownPage(const QTabWidget* tabs) {
  if (!tabs) return nullptr;
  if (const auto* tab = dynamic_cast<const TQLTab*>(tabs)) return tab->ActivePage();
  return tabs->currentWidget();
}
