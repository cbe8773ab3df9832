#pragma once
// The document browser control: shows one QLX document in a screen frame of top, middle
// and bottom rows of panes, lays the panes out through the renderer and paints them in
// their paint events. It is the renderer's browser (colours, fonts, conditions, pictures).

#include <QPointer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "browser/panes.h"
#include "browser/screenpanel.h"
#include "platform/paintercanvas_qt.h"
#include "renderer/browserhost.h"
#include "renderer/browserlayout.h"
#include "ui/panel.h"
#include "ui/scroller.h"
#include "ui/stdcontrols.h"

class TBookSet;
class TTools;
class TQLBrowser;

// What a browser is made with: where its documents and pictures come from, and the
// settings object. Neither is owned.
struct TBrowserContext {
  TBookSet* BookSet = nullptr;
  TTools* Settings = nullptr;
};

// The control content is laid out on: the inner box of a pane.
class TLayoutOwner {
 public:
  explicit TLayoutOwner(QWidget* control) : Control(control) {}
  QPointer<QWidget> Control;
};

// The content paint box of a pane: Tag is the pane's content node. It keeps one canvas
// for measuring and painting, so the display list and hot regions of the pane stay its own.
class TQLPaintBox : public TPaintBox {
 public:
  TQLPaintBox(QWidget* parent, tQLXDomNode* tag);
  tQLXDomNode* Tag;
  TPainterCanvas Canvas;
  TLayoutOwner Owner;       // the inner box the paint box lies in
  int32_t LayoutCount = 0;  // calc passes run for this box
  std::function<void(TQLPaintBox* sender)> OnContentPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class TQLBrowser : public TPanel, public TBrowserHost {
 public:
  TQLBrowser(QWidget* parent, const TBrowserContext& context);
  ~TQLBrowser() override;

  // Reads the document of the book (the book set's key) at the link and shows it; false,
  // logged, when it cannot be read.
  bool ShowDocument(const std::string& book, const std::string& link);
  // Shows a document tree, which the browser takes over; the centre pane is laid out once
  // the screen is built and the events queued before have run.
  void ShowDom(std::unique_ptr<tQLXDomNode> root, const std::string& book);

  // Builds the screen of the document from its top-level elements; a document without a
  // centre pane of its own gets the default one-pane screen.
  bool InitContent(tQLXDomNode* root);
  void BuildDefaultScreen();
  // The deferred layout of the centre pane.
  void LayoutMainPane();

  void PaintBoxPaint(TQLPaintBox* sender);
  void RelayoutPaneBoxes(QWidget* control);
  void PaneResize(QObject* sender);
  void PercentResize(QObject* sender);

  // --- The renderer's browser ---------------------------------------------------------------
  const TBrowserColors& Colors() const override { return FColors; }
  const TBrowserFonts& Fonts() const override { return FFonts; }
  bool UnderlineLinks() const override { return FUnderlineLinks; }
  bool TestCondition(const std::string& name) const override;
  void SetCondition(const std::string& name) override;
  void ClearCondition(const std::string& name) override;
  bool MatchesSearchTerms(const std::string& text) const override;
  bool IsVisitedLink(const std::string& href) const override;
  void SetPageBreakLabels(const std::string&) override {}
  bool IsAnchorTarget(const std::string& id, const std::string& fromId) const override;
  bool IsNodeSelected(const tQLXDomNode&) const override { return false; }
  bool UpdateBusyCancelled() override { return false; }
  void PostFootnoteSync() override {}
  bool BlockBackgrounds() const override { return FBlockBackgrounds; }
  int32_t RepaintLimit() const override { return 0; }
  std::unique_ptr<TQLBitmap> LoadPicture(const std::string& name) override;

  TQLBrowserLayout& Layout() { return *FLayout; }

  // --- State ----------------------------------------------------------------------------------
  TBrowserContext FContext;
  // Counts the documents shown, so layout posted for an earlier one is dropped.
  int32_t FLayoutRun = 0;
  std::string FBook;
  std::string FURL;
  std::string FAnchor;
  std::string FPdfPrintFile;
  std::unique_ptr<tQLXDomNode> FDocument;
  std::unique_ptr<TQLXDocpropData> FDocProp;
  TScreenPanel* FScreenPanel = nullptr;
  QWidget* FTopArea = nullptr;
  QWidget* FBottomArea = nullptr;
  TQLScrollPane* FMainPane = nullptr;
  TQLScrollPane* FTopCenterPane = nullptr;
  TQLScrollPane* FBottomCenterPane = nullptr;
  TQLPaintBox* FMainPaintBox = nullptr;
  TQLPaintBox* FTopPaintBox = nullptr;
  TQLPaintBox* FPaintingBox = nullptr;
  bool FBusy = false;
  bool FHScroll = true;
  bool FVScroll = true;
  bool FRunEntryCommands = true;
  bool FSubDocsPending = false;
  bool FBlockBackgrounds = true;
  bool FUnderlineLinks = true;
  int32_t FLeftMargin = 0;
  int32_t FRightMargin = 0;
  TCanvasFont FFont;  // the base font; FFontWork is the document's
  TCanvasFont FFontWork;
  TCanvasFont FLinkFont, FActiveLinkFont, FVisitedLinkFont;
  TBrowserColors FColors;
  TBrowserFonts FFonts;
  std::set<std::string, TNoCaseLess> FConditions;
  std::set<std::string, TNoCaseLess> FSearchTerms;
  std::set<std::string, TNoCaseLess> FVisitedLinks;
  std::map<std::string, tQLXDomNode*, TNoCaseLess> FFootnotes;
  std::map<std::string, tQLXDomNode*, TNoCaseLess> FComments;

  TNotifyEvent OnNewDocument;
  TNotifyEvent OnContentReady;

  // --- Set by the layout, and after the build by the pane wiring ---------------------------
  void AddCompanionBrowser(const std::string& key, TQLBrowser* browser) {
    FCompanionBrowsers.emplace_back(key, browser);
  }
  // An outside host for the screen pane its type text names.
  void AddBrowserPanel(TQLPanel* panel) { FBrowserPanels.emplace_back(panel); }
  std::string FFrameName;
  std::array<std::unique_ptr<TQLBitmap>, 8> FScrollSkins;  // VSBTOP .. HSBTRACK
  bool FDocking = false;
  bool FPosNote = true;
  bool FPosBookmark = true;
  std::string FDefaultUrl;
  // The layout scrollers whose bars stand in for the centre pane's own.
  QPointer<TQLScroller> FHorzScroller;
  QPointer<TQLScroller> FVertScroller;
  std::vector<std::pair<std::string, QPointer<TQLBrowser>>> FCompanionBrowsers;
  std::vector<QPointer<TQLPanel>> FBrowserPanels;

 private:
  void InitContentNodes(const TNodeList& nodes, QWidget* parent, int row);
  // The paint box of a pane in its inner box, with its content data (old data freed); the
  // pane's colour is the canvas brush, the ground of blocks without a colour of their own.
  TQLPaintBox* MakePaintBox(TQLScrollPane* pane, tQLXDomNode& node, int row, TColor color);
  void ResetContent();
  void ApplyFontAttributes(const tQLXDomNode& node, TCanvasFont& font);

  std::unique_ptr<TQLBrowserLayout> FLayout;
  TPainterCanvas FCommandCanvas;  // what COMMAND elements are laid out on while the screen is built
};
