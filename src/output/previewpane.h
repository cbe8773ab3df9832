#pragma once
// The print preview pane (TQLPrintPreview): renders a print job through an off-screen
// browser into the pages of a preview control, with its tool bar (font size, zoom, page of
// pages), the layout's button bar (TPrintPreviewButtons), page label and print range; and
// the window it lives in (TFPrintPreviewWindow).

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPrinter>
#include <memory>
#include <string>

#include "output/printengine.h"
#include "output/printjobs.h"
#include "panes/pagingbuttons.h"
#include "platform/stringlist.h"
#include "layout/layoutprint.h"
#include "ui/panel.h"

class QComboBox;
class IPrintBrowser;
class IPrintBrowsers;
class IPrintJobHost;
class TPrintPreview;
class TQLPrintRange;
class tQLXDomNode;

class TPrintPreviewButtons : public TPagingButtons, public ILayoutPrintPreviewButtons {
 public:
  TPrintPreviewButtons(QWidget* owner, const TQLLanguage* language);
  void SetButtonImage(int index, const TQLBitmap* bitmap) override;
  void SetButtonImageCount(int count) override { SetImageCount(count); }

  void SetFirstImage(const TQLBitmap* bitmap);
  void SetPrevImage(const TQLBitmap* bitmap);
  void SetPPrevImage(const TQLBitmap* bitmap);
  void SetNNextImage(const TQLBitmap* bitmap);
  void SetNextImage(const TQLBitmap* bitmap);
  void SetLastImage(const TQLBitmap* bitmap);
  void SetImageCount(int count);
  void ArrangeButtons();
  void ButtonClick(TQLButton* button) override;

  TQLButton *First = nullptr, *Prev = nullptr, *PPrev = nullptr, *NNext = nullptr, *Next = nullptr,
            *Last = nullptr;
  TNotifyEvent OnFirst, OnPrev, OnPPrev, OnNNext, OnNext, OnLast;

 private:
  void SetImage(TQLButton* button, const TQLBitmap* bitmap, bool first);
};

// The page label of the layout; its hint holds the language key of its text.
class TPrintPreviewLabel : public QLabel {
 public:
  using QLabel::QLabel;
};

class TQLPrintPreview : public TQLPanel, public ILayoutPrintPreview {
 public:
  TQLPrintPreview(QWidget* parent, IPrintJobHost* host);
  ~TQLPrintPreview() override;
  void WireLayoutControls(QWidget* buttons, QWidget* pageLabel, QWidget* printRange) override;

  void SetButtons(TPrintPreviewButtons* bar);
  void SetPageLabel(QLabel* label) { FPageLabel = label; }
  void SetPrintRange(TQLPrintRange* range) { FPrintRange = range; }
  void SetDocumentList(const TStringList& list);
  void SetPrintJob(tPRINT_JOBS job) { FPrintJob = job; }
  // The image node is copied; null for none.
  void SetImageNode(const tQLXDomNode* node);
  void SetSourceBrowser(QWidget* browser) { FSourceBrowser = browser; }
  // How the job's browsers print; null: the host's.
  void SetPrintBrowsers(IPrintBrowsers* browsers) { browsers_ = browsers; }
  void SetPrinter(QPrinter* printer);
  void RenderPages(bool previewOnly);
  void PrintPages();
  void ApplyZoom(const std::string& text);
  void ChangeFontSize(const std::string& text);
  void FirstPage();
  void PrevPage();
  void NextPage();
  void LastPage();
  void PrevSection();
  void NextSection();
  void SetToolsVisible(bool on) override;
  void SetScrollBars(bool vertical, bool horizontal) override {
    FVertScrollBar = vertical;
    FHorzScrollBar = horizontal;
  }
  void ResetPreview();
  void UpdatePageControls();

  TPrintPreview* Preview() const { return FPreview; }
  tPRINT_JOBS PrintJob() const { return FPrintJob; }
  const TStringList& DocumentList() const { return FDocumentList; }
  int32_t CurrentSection() const { return FCurrentSection; }
  int32_t SectionCount() const { return FSectionCount; }
  int32_t DocumentFontSize() const { return FDocFontSize; }
  int32_t PrintFontSize() const { return FPrintFontSize; }
  QWidget* ToolBar() const { return FToolBar; }
  QComboBox* ZoomCombo() const { return FZoomCombo; }
  QComboBox* FontCombo() const { return FFontCombo; }
  QLabel* PageOfPagesLabel() const { return FPageOfPages; }
  // The links of the documents the last render printed, in order (tests and logs).
  const std::vector<std::string>& RenderedDocuments() const { return FRendered; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void MakePreview(bool pageScrollBar);
  void PreviewChanged();
  void ZoomChosen(int index);
  void FontChosen(int index);
  void ArrangeChildren();
  void ShowFontControls();
  // Prints the source's result list chunk by chunk through its result stylesheet.
  void PrintResultPages(IPrintBrowser& offscreen, IPrintBrowser& source, bool previewOnly, bool& cancelled);
  void PrintMergedDocuments(IPrintBrowser& offscreen, IPrintBrowser* source, const std::vector<std::string>& docs,
                            bool& cancelled);
  // Prints with the print size set; the browser's size put back after.
  int32_t PrintAtSize(IPrintBrowser& browser, const TPrintOptions& options);

  IPrintBrowsers* Browsers() const;

  IPrintJobHost* host_;
  IPrintBrowsers* browsers_ = nullptr;
  QPointer<QLabel> FPageLabel;
  QPointer<TPrintPreviewButtons> FButtons;
  QWidget* FToolBar = nullptr;
  TStringList FDocumentList;
  tPRINT_JOBS FPrintJob = PRT_NIX;
  std::unique_ptr<tQLXDomNode> FImageNode;
  QPointer<QWidget> FSourceBrowser;
  QPrinter* FPrinter = nullptr;
  TPrintPreview* FPreview = nullptr;
  int32_t FCurrentSection = 1;
  int32_t FSectionCount = 0;
  QLabel* FZoomCaption = nullptr;
  QComboBox* FZoomCombo = nullptr;
  QLabel* FPageOfPages = nullptr;
  QLabel* FFontCaption = nullptr;
  QComboBox* FFontCombo = nullptr;
  int32_t FDocFontSize = 0;
  int32_t FPrintFontSize = 0;
  std::string FZoomText;
  QPointer<TQLPrintRange> FPrintRange;
  std::vector<std::string> FRendered;

 public:
  bool FVertScrollBar = true;
  bool FHorzScrollBar = true;
};

class TFPrintPreviewWindow : public QDialog, public ILayoutPrintPreviewWindow {
 public:
  explicit TFPrintPreviewWindow(QWidget* owner);
  ILayoutPrintPreview* LayoutPrintPreview() const override { return FindPrintPreview(); }

  TQLPrintPreview* FindPrintPreview() const;
  TQLPrintPreview* GetPrintPreview() const { return FindPrintPreview(); }
  void SetSourceBrowser(QWidget* browser);
  void SetPrintBrowsers(IPrintBrowsers* browsers);
  void SetPrinter(QPrinter* printer);
  void SetDocumentList(const TStringList& list);
  void SetImageNode(const tQLXDomNode* node);
  void SetPrintJob(tPRINT_JOBS job);
  void RenderPages(bool previewOnly);
  void PrintPages();
  void FormShow();
  void FormClose();
  // True when the key was consumed.
  bool FormKeyDown(int key);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  // The page keys of any control inside, taken before that control sees them.
  bool eventFilter(QObject* watched, QEvent* event) override;
};
