#pragma once
// The print commands of the main window (func_print, func_printpreview, func_printdialog,
// func_printoptions, func_printselect, func_printsearch, func_previewzoom,
// func_previewfont) and the print-job driver that collects what a job prints and hands it
// to the print preview window; and the layout's print panes and windows, made through the
// pane factory.

#include <memory>
#include <string>

#include "output/printhost.h"
#include "output/printjobs.h"
#include "layout/controlfactory.h"

class QObject;
class TFQLV1Main;
class TQtPrinterSource;
class TPrintSelectGroup;
class TFPrintPreviewWindow;

class TPrintCommands : public IPrintJobHost {
 public:
  // source: the application's printers (null: none installed); browsers: how the layout's
  // browsers print (null: TQLBrowserPrints over the main window's book set).
  TPrintCommands(TFQLV1Main& main, TQtPrinterSource* source, IPrintBrowsers* browsers = nullptr);
  ~TPrintCommands() override;

  // Sets the main window's handlers of the print words.
  void Install();

  void FuncPrint(QObject* sender);
  void FuncPrintPreview(QObject* sender);
  void FuncPrintDialog(QObject* sender);
  void FuncPrintOptions(QObject*) {}
  void FuncPrintSelect(QObject* sender);
  void FuncPrintSearch(QObject* sender);
  void FuncPreviewZoom(QObject* sender);
  void FuncPreviewFont(QObject* sender);
  void RunPrintJob(QObject* sender, bool withPreview, std::string param, tPRINT_JOBS job);
  bool SelectPrinter();
  // The print request of a browser's context menu.
  void BrowserPrintRequest(QObject* browser);
  // The print entry of a browser's selection menu: the default browser's selection printed
  // on the printer in use without a preview.
  void PrintSelection();
  TPrintJobName PrintJobByName(const std::string& name) const;

  // IPrintJobHost
  TTools* Settings() const override;
  TBookSet* Books() const override;
  QWidget* DefaultBrowser() const override;
  std::unique_ptr<TStringList> QueryHitList(const std::string& query) override;
  std::unique_ptr<tQLXDomNode> ApplyStylesheet(tQLXDomNode* root, const std::string& name) override;
  IPrintBrowsers& Browsers() override { return *browsers_; }
  QPrinter* MainPrinter() const override;
  void ShowPrintFailure(const std::string& text) override;

 private:
  bool PrinterInstalled() const;
  TPrintSelectGroup* SelectGroup() const;
  TFPrintPreviewWindow* PreviewWindow() const;
  void Call(QObject* sender, const char* word);

  TFQLV1Main& main_;
  TQtPrinterSource* source_;
  std::unique_ptr<IPrintBrowsers> ownBrowsers_;
  IPrintBrowsers* browsers_;
};

// Makes the print panes (PRINTSELECTGROUP, PRINTERSELECT, PRINTCOPIES, PRINTRANGE,
// PRINTPREVIEW, PRINTPREVIEWBUTTONS, PRINTPREVIEWLABEL) and the two print windows; every
// other code goes to the inner factory.
class TPrintPaneFactory : public ILayoutPaneFactory {
 public:
  TPrintPaneFactory(ILayoutPaneFactory* inner, TTools* settings, TQtPrinterSource* source)
      : inner_(inner), settings_(settings), source_(source) {}
  // The host the panes count and render through; set once the main window exists.
  void SetHost(IPrintJobHost* host) { host_ = host; }
  QWidget* CreatePane(uint16_t code, QWidget* container, bool transparent) override;
  QWidget* CreateLayoutWindow(uint16_t code, QWidget* owner) override;

 private:
  ILayoutPaneFactory* inner_;
  TTools* settings_;
  TQtPrinterSource* source_;
  IPrintJobHost* host_ = nullptr;
};
