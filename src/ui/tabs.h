#pragma once
// The layout's page control and its sheets: flat or transparent pages cover the page
// frame; a sheet reports when it is shown and hidden.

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
  bool FTransparent = false;
  bool FFlat = false;
  // Before and after the reader changes the page.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

 private:
  void TabClicked(int index);
  void UpdateFrame();
  bool FUserChange = false;
  int FShownIndex = -1;
};
