#pragma once
// The panes of the print dialog the layout builds: the choice of what to print with the
// count of each choice (TPrintSelectGroup), the printer with its status
// (TQLPrinterSelect), the number of copies (TQLPrintCopies) and the page range of the
// preview (TQLPrintRange); and the dialog's host window (TFPrintWindow).

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "output/printjobs.h"
#include "layout/layoutprint.h"
#include "ui/panel.h"

class QComboBox;
class QLineEdit;
class QPrinter;
class QPushButton;
class QRadioButton;
class QSpinBox;
class IPrintJobHost;
class TQLLanguage;
class TQtPrinterSource;
class TQLButton;

class TPrintSelectGroup : public TQLPanel, public ILayoutPrintSelectGroup {
 public:
  TPrintSelectGroup(QWidget* parent, IPrintJobHost* host);

  void SetChoiceTexts(const std::string& items, const std::string& values) override {
    FItemsText = items;
    FValuesText = values;
  }
  void SetShowCounts(bool on) override { FShowCounts = on; }
  void BuildChoices() override { BuildItems(); }

  void BuildItems();
  void UpdateCounts() override;
  tPRINT_JOBS GetSelectedJob() const;
  std::string GetSelectedParam() const;
  int ChoiceCount() const { return static_cast<int>(FChoiceButtons.size()); }

  std::string FItemsText;
  std::string FValuesText;
  bool FShowCounts = true;
  std::vector<QRadioButton*> FChoiceButtons;
  std::vector<QLabel*> FCountLabels;
  std::vector<tPRINT_JOBS> FChoiceJobs;
  std::vector<std::string> FChoiceParams;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ArrangeChoices();
  IPrintJobHost* host_;
};

// The system's printers and their state, as the printer panel shows them.
struct TPrinterFacts {
  uint32_t Status = 0;
  std::string Type, Location, Comment;
};

class TQLPrinterSelect : public TQLPanel {
 public:
  // source: the application's printers (the current one is FMainPrinter); may be null.
  TQLPrinterSelect(QWidget* parent, IPrintJobHost* host, TQtPrinterSource* source);

  void UpdateStatus();
  void PrinterChange(int index);
  void RefreshPrinters();
  void PropertiesClick();
  // The facts of a printer by name (CUPS state through QPrinterInfo; the PDF file target
  // is always ready).
  static TPrinterFacts PrinterFactsOf(const std::string& name);

  QGroupBox* FBox = nullptr;
  QLabel *FNameCaption = nullptr, *FStatusCaption = nullptr, *FTypeCaption = nullptr, *FLocationCaption = nullptr,
         *FCommentCaption = nullptr;
  QComboBox* FPrinters = nullptr;
  QLabel *FStatus = nullptr, *FType = nullptr, *FLocation = nullptr, *FComment = nullptr;
  QPushButton* FProperties = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The printer list is filled when the control first shows: asking the system for its
  // printers loads the print support, which a layout that keeps the control on a later
  // page does not need at start-up.
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillPrinters();
  void Arrange();
  IPrintJobHost* host_;
  TQtPrinterSource* source_;
  bool filled_ = false;
};

class TQLPrintCopies : public TQLPanel {
 public:
  TQLPrintCopies(QWidget* parent, IPrintJobHost* host);
  void LoadCopies();
  void CopiesChange(int value);

  QLabel* FLabel = nullptr;
  QSpinBox* FCopies = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  IPrintJobHost* host_;
  bool copiesLoaded_ = false;
};

class TQLPrintRange : public TQLPanel {
 public:
  TQLPrintRange(QWidget* parent, const TQLLanguage* language);

  void SetPageCount(int32_t count);
  void SetCurrentPage(int32_t page);
  // Checks rAll once the posted click arrives.
  void SelectAll();
  void RadioClick(QObject* sender);
  void EditChange(QObject* sender);

  QLabel* sInfo = nullptr;
  QRadioButton* rAll = nullptr;
  QRadioButton* rRange = nullptr;
  QLabel* sfrom = nullptr;
  QLineEdit* efrom = nullptr;
  QLabel* sto = nullptr;
  QLineEdit* eto = nullptr;
  QRadioButton* rCurrent = nullptr;
  int32_t FFromPage = 0;
  int32_t FToPage = 0;
  int32_t FTotalPages = 0;
  int32_t FShownPage = 0;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Arrange();
  void Clamp();
};

class TFPrintWindow : public QDialog {
 public:
  explicit TFPrintWindow(QWidget* owner);
  // The first TQLButton the layout made DEFAULT, depth first.
  TQLButton* FindDefaultButton() const;
  void FormClose();
  // True when the key was consumed.
  bool FormKeyUp(int key);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void reject() override;
};
