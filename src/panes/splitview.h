#pragma once
// The document browsers of the layout: a single browser, and the split view, a pane whose
// browser the reader splits into a grid by clicking the ruler strips along its top (columns)
// and its right edge (rows); markers on the strips drag the splits, a new browser takes the
// settings and the page of the one it was split from, and a click makes a browser the
// main window's default target.

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "layout/controlfactory.h"
#include "ui/panel.h"

class TBookSet;
class TBrowserOutput;
class TQLBrowser;
class TTools;
class TExternObjects;
class TSplitter;

QWidget* CreateDocumentBrowser(QWidget* container, TBookSet* books, TTools* settings,
                               TBrowserOutput* output = nullptr, TExternObjects* externObjects = nullptr);

// What the split view asks of the main window: its browser targets, its default target,
// its deferred link and the contents pane's selection.
class ISplitPaneHost {
 public:
  virtual ~ISplitPaneHost() = default;
  virtual void AddBrowserTarget(const std::string& name, QWidget* browser) = 0;
  virtual void RemoveBrowserTarget(QWidget* browser) = 0;
  virtual std::string DefaultTarget() const = 0;
  virtual void SetDefaultTarget(const std::string& name) = 0;
  virtual void LinkClicked(QWidget* browser, const std::string& link, const std::string& target) = 0;
  virtual void SyncTocToBrowser(QWidget* browser) = 0;
};

// A ruler strip: a split list in pixels along it, end caps, ticks and a marker per split.
// The column strip runs along the top (x), the row strip along the right edge (y).
class TSplitStrip : public TQLPanel {
 public:
  static constexpr int kThickness = 15;
  static constexpr int kGrip = 4;

  std::vector<int32_t> GetSplits() const { return FSplits; }
  // The list replaced (in ascending order); OnChange fires.
  void SetSplits(const std::vector<int32_t>& splits);
  // The list emptied; no OnChange.
  void ClearSplits();
  int32_t Length() const { return vertical_ ? height() : width(); }
  int32_t DragIndex() const { return FDragIndex; }

  bool FAddAllowed = true;
  TNotifyEvent OnChange;

 protected:
  TSplitStrip(QWidget* parent, bool transparent, bool vertical);
  void Resize() override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int32_t Along(const QMouseEvent* event) const;
  bool OnEndCap(int32_t position) const;
  bool IsSplit(int32_t position) const;
  void AddSplit(int32_t position);

  bool vertical_;
  std::vector<int32_t> FSplits;
  bool FDragging = false;
  int32_t FDragIndex = -1;
  int32_t FLowerBound = 0;
  int32_t FUpperBound = 0;
};

// The column strip along the top.
class TSplitHPanel : public TSplitStrip {
 public:
  TSplitHPanel(QWidget* parent, bool transparent) : TSplitStrip(parent, transparent, false) {}
};

// The row strip along the right edge.
class TSplitVPanel : public TSplitStrip {
 public:
  TSplitVPanel(QWidget* parent, bool transparent) : TSplitStrip(parent, transparent, true) {}
};

class TQLSplitPane : public TQLPanel, public ILayoutSplitPane {
 public:
  // host may be null (no main window): new browsers are then filed nowhere and copy the
  // page of the browser they were split from.
  TQLSplitPane(QWidget* parent, bool transparent, const TBrowserContext& context, ISplitPaneHost* host);
  ~TQLSplitPane() override;

  QWidget* FirstBrowser() const override { return FFirstBrowser; }
  void SetShowRowStrip(bool value) override;
  void SetShowColumnStrip(bool value) override;
  void SetFixTarget(bool value) override;
  // Comma-separated percentages of the pane's width or height; each call starts afresh.
  void SetColumnSplits(const std::string& text) override;
  void SetRowSplits(const std::string& text) override;
  void ResetSplit() override;
  QWidget* ActivateNextBrowser() override;
  void SplitsChanged();
  void ApplySplits(std::vector<int32_t> columns, std::vector<int32_t> rows);
  void ActivateBrowser(QObject* sender);
  TQLBrowser* CreateSplitBrowser(TQLBrowser* source);
  // Every browser of the grid, row by row, left to right.
  std::vector<TQLBrowser*> Browsers() const;
  // The browser that carries the frame, or null.
  TQLBrowser* FramedBrowser() const { return framed_; }

  TSplitHPanel* FColumnStrip;
  TSplitVPanel* FRowStrip;
  bool FShowRowStrip = false;
  bool FShowColumnStrip = false;
  TQLBrowser* FFirstBrowser;
  std::vector<int32_t> FColumnSplits;
  std::vector<int32_t> FRowSplits;
  std::vector<std::vector<TQLBrowser*>> FBrowsers;
  bool FFixTarget = false;
  QPointer<TSplitter> FSplitter;

 protected:
  void Resize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FreeSplitBrowsers();
  void SetFrame(TQLBrowser* browser);
  int32_t ColumnStripHeight() const;
  int32_t RowStripWidth() const;

  TBrowserContext context_;
  ISplitPaneHost* host_;
  QPointer<TQLBrowser> framed_;
  QWidget* frame_;
  const QEvent* lastPress_ = nullptr;
  bool applying_ = false;
};
