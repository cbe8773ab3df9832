#pragma once
// A browser as print jobs see it: the source whose document, selection or result list a
// job prints, and the off-screen browser that lays each document out for paper. The
// layout's browsers are reached through TQLBrowserPrint, which drives the print engine
// with the browser's layout and document tree; tests give their own.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <string>

#include "output/printengine.h"

class QPrinter;
class QWidget;
class TBookSet;
class TBrowserOutput;
class TPrintPreview;
class TQLBrowser;
class TStringList;
class tQLXDomNode;

class IPrintBrowser {
 public:
  virtual ~IPrintBrowser() = default;

  // --- The source of a job ----------------------------------------------------------------
  virtual std::string GetURL() const = 0;
  virtual bool HasSelection() const = 0;
  // The shown document's tree; null when none is shown.
  virtual tQLXDomNode* Document() const = 0;
  // The result list the browser pages through; null when it shows none.
  virtual const TStringList* ResultList() const = 0;
  // The explicit total when one is set, else the entries of the list.
  virtual int32_t GetResultCount() const = 0;
  virtual int32_t ResultStart() const = 0;
  // The stylesheet the overview pages of the result list are made with.
  virtual std::string ResultStylesheet() const = 0;
  virtual std::string GetSearchTerms() const = 0;
  // The size of the base font; 0 when the browser has none.
  virtual int32_t FontSize() const = 0;

  // --- The off-screen browser a job renders with -------------------------------------------
  virtual void SetFontSize(int32_t size) = 0;
  virtual void SetCondition(const std::string& name) = 0;
  virtual void ClearCondition(const std::string& name) = 0;
  virtual void SetRunEntryCommands(bool on) = 0;
  // Opens a document link ("book/name.qlx[?terms][#anchor]"); false when nothing is shown.
  virtual bool Navigate(const std::string& link) = 0;
  virtual bool ShowDom(std::unique_ptr<tQLXDomNode> root) = 0;
  // Takes over the selection of the source.
  virtual void TakeSelection(IPrintBrowser& source) = 0;
  // The pages printed into the preview; below 0 when the document is a PDF file printed by
  // other means; 1 for a simulated run.
  virtual int32_t Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) = 0;
  virtual int32_t PrintSelection(QPrinter* printer, TPrintPreview* preview) = 0;
  virtual int32_t PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) = 0;
  // The print run of a result list in chunks: the page number the next chunk starts at and
  // the pages counted for the whole run, which page fields print (0 and 0 outside a run).
  virtual void SetJobPages(int32_t offset, int32_t count) {
    (void)offset;
    (void)count;
  }
};

// Makes the print browsers: the view of a layout browser and new off-screen ones.
class IPrintBrowsers {
 public:
  virtual ~IPrintBrowsers() = default;
  // Null when the control is no browser.
  virtual std::unique_ptr<IPrintBrowser> Source(QWidget* browser) = 0;
  // A hidden browser inside parent with the source's settings (when there is a source).
  virtual std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget* parent, IPrintBrowser* source) = 0;
};

// The layout's TQLBrowser seen by print jobs, with the reader's selection; its own print
// hand-off calls the print engine the same way.
class TQLBrowserPrint final : public IPrintBrowser {
 public:
  // owned: the browser is deleted with this object (an off-screen browser).
  TQLBrowserPrint(TQLBrowser* browser, const TPrintContext& context, bool owned);
  ~TQLBrowserPrint() override;

  std::string GetURL() const override;
  bool HasSelection() const override;
  tQLXDomNode* Document() const override;
  const TStringList* ResultList() const override;
  int32_t GetResultCount() const override;
  int32_t ResultStart() const override;
  std::string ResultStylesheet() const override;
  std::string GetSearchTerms() const override;
  int32_t FontSize() const override;
  void SetFontSize(int32_t size) override;
  void SetCondition(const std::string& name) override;
  void ClearCondition(const std::string& name) override;
  void SetRunEntryCommands(bool on) override;
  bool Navigate(const std::string& link) override;
  bool ShowDom(std::unique_ptr<tQLXDomNode> root) override;
  void TakeSelection(IPrintBrowser& source) override;
  int32_t Print(QPrinter* printer, TPrintPreview* preview, const TPrintOptions& options) override;
  // Only the selected part of the page: the rest is laid out but not drawn.
  int32_t PrintSelection(QPrinter* printer, TPrintPreview* preview) override;
  int32_t PrintImage(tQLXDomNode* node, QPrinter* printer, TPrintPreview* preview) override;
  void SetJobPages(int32_t offset, int32_t count) override;
  // Null once the browser is gone.
  TQLBrowser* Browser() const { return guard_ ? browser_ : nullptr; }

 private:
  void TakePrintSize();
  // The shown page in the form it goes to paper in; false when it cannot be shown so.
  bool ShowForPaper();

  QPointer<QObject> guard_;
  TQLBrowser* browser_;
  TPrintContext context_;
  bool owned_;
};

class TQLBrowserPrints final : public IPrintBrowsers {
 public:
  // output: what an off-screen browser prints through when its source has none (or there
  // is no source); not owned, may be null.
  TQLBrowserPrints(TBookSet* books, TTools* settings, TBrowserOutput* output = nullptr)
      : books_(books), settings_(settings), output_(output) {}
  std::unique_ptr<IPrintBrowser> Source(QWidget* browser) override;
  // A hidden browser with the source's settings (TQLBrowser::AssignSettings); its prints go
  // through the browser's own Print, PrintSelection and PrintImage.
  std::unique_ptr<IPrintBrowser> MakeOffscreen(QWidget* parent, IPrintBrowser* source) override;

 private:
  TBookSet* books_;
  TTools* settings_;
  TBrowserOutput* output_;
};
