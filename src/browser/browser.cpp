// The browser control: screen frame, panes, painting and pane resize.

#include "browser/browser.h"

#include "browser/formfields.h"
#include "browser/objectwindows.h"

#include "browser/tablepanel.h"

#include <QFile>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookfiles/bookfiles.h"
#include "library/bookfiles/picturefiles.h"
#include "library/bookset/bookset.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "renderer/keywords.h"

namespace {

constexpr int kTopRow = 2;
constexpr int kMiddleRow = 5;
constexpr int kBottomRow = 8;
constexpr char kPercentTag[] = "PercentTag";

void Bare(TPanel* panel) {
  panel->SetBevelOuter(TBevelCut::bvNone);
  panel->SetBevelInner(TBevelCut::bvNone);
  // A plain panel fills all of itself: what lies under it is not painted first, so a page's
  // nested panels are not each filled at the window's size.
  if (typeid(*panel) == typeid(TPanel)) panel->setAttribute(Qt::WA_OpaquePaintEvent);
}

TColor PanelColor(const QWidget* control, TColor otherwise) {
  if (auto* panel = dynamic_cast<const TPanel*>(control)) return panel->Color();
  if (auto* box = dynamic_cast<const TScrollBox*>(control)) return box->Color();
  return otherwise;
}

const char* RowName(int row, const char* top, const char* middle, const char* bottom) {
  return row == kTopRow ? top : row == kBottomRow ? bottom : middle;
}

// HEIGHT or WIDTH: pixels, or with "%" a share of the parent kept in the panel's tag.
bool ApplySize(TPanel* panel, const std::string& value, bool height) {
  if (value.empty()) return false;
  if (value.find('%') != std::string::npos) {
    panel->setProperty(kPercentTag, ParseInt(value));
    return true;
  }
  if (height)
    panel->resize(panel->width(), ParseInt(value));
  else
    panel->resize(ParseInt(value), panel->height());
  return false;
}

}  // namespace

// --- Paint box --------------------------------------------------------------------------------

TQLPaintBox::TQLPaintBox(QWidget* parent, tQLXDomNode* tag) : TPaintBox(parent), Tag(tag), Owner(parent) {
  setObjectName("PaneCenterBox");
  setMouseTracking(true);  // the pointer over a link shows it
  Canvas.SetTransparentText(true);
}

void TQLPaintBox::paintEvent(QPaintEvent* event) {
  if (!OnContentPaint) return;
  QPainter painter(this);
  Canvas.SetPainter(&painter);
  const QRect r = event->rect();
  Canvas.SetClipRect({r.left(), r.top(), r.right() + 1, r.bottom() + 1});
  GuardedHandler(ControlName(this), [this] { OnContentPaint(this); });
  Canvas.SetPainter(nullptr);
}

// --- Construction -----------------------------------------------------------------------------

TQLBrowser::TQLBrowser(QWidget* parent, const TBrowserContext& context)
    : TPanel(parent), FContext(context), FLayout(std::make_unique<TQLBrowserLayout>(*this)) {
  Bare(this);
  SetColor(clWhite);
  FTablePanels = std::make_unique<TTablePanels>([this](TTableBox& box) { TableBoxPaint(box); },
                                                [this](TTableBox& box, QMouseEvent* event) { TableBoxMouse(box, event); });
  FLayout->TablePanels = FTablePanels.get();
  FFormFields = std::make_unique<TFormFields>([this] { GuardedHandler("FormSubmit", [this] { FormSubmitClick(); }); },
                                              [this] { GuardedHandler("FormReset", [this] { FormResetClick(); }); });
  FLayout->FormControls = FFormFields.get();
  FSubDocTimer = new QTimer(this);
  FSubDocTimer->setInterval(10);
  QObject::connect(FSubDocTimer, &QTimer::timeout, this,
                   [this] { GuardedHandler("SubDocTimer", [this] { LoadPendingSubDocs(); }); });
  FObjectWindows = std::make_unique<TObjectWindows>(*this);
  // The picture buttons' bitmaps come from the layout's image folder as it is now, read when
  // the buttons are first drawn; a missing one leaves its button out.
  FLayout->LoadImageButtonPictures = [folder = LayoutImageDir](std::array<std::unique_ptr<TQLBitmap>, 4>& pictures) {
    const char* const buttonFiles[] = {"imgsave.gif", "imgcopy.gif", "imgprint.gif", "imginfo.gif"};
    for (size_t i = 0; i < 4; ++i) pictures[i] = ::LoadPicture(folder + buttonFiles[i]);
  };
  FLayout->Context.ExternObjects = FContext.ExternObjects;
  if (FContext.Settings) FLayout->PrintFontPercent = FContext.Settings->FFontBasePercent;
  FFont.Name = "Arial";
  FFont.Size = 8;
  FFontWork = FFont;
  FLinkFont = FFont;
  FLinkFont.Color = 0xFF0000;  // blue
  FActiveLinkFont = FFont;
  FActiveLinkFont.Color = 0x008000;  // green
  FVisitedLinkFont = FFont;
  FVisitedLinkFont.Color = 0x0000FF;  // red
  FColors.Select = 0xAAAAAA;
  FColors.SelectBg = 0xFF0000;
  FFonts.Link = FLinkFont;
  FFonts.ActiveLink = FActiveLinkFont;
  FFonts.VisitedLink = FVisitedLinkFont;
  FRepaintTimer = new QTimer(this);
  FRepaintTimer->setSingleShot(true);
  FRepaintTimer->setInterval(500);
  QObject::connect(FRepaintTimer, &QTimer::timeout, this, [this] {
    if (FRepaintTag == FLayoutRun) GuardedHandler("RepaintTimer", [this] { RepaintAll(); });
  });
  OnResize = [this](QObject*) {
    if (FScreenPanel) FScreenPanel->setGeometry(0, 0, width(), height());
  };
}

TQLBrowser::~TQLBrowser() {
  if (FLocalProxyBypass) SetLocalProxyBypass(true);
  // The panes' paint boxes point into the tree: they go first.
  delete FScreenPanel;
  FScreenPanel = nullptr;
  delete FPdfView.data();
  delete FWebBrowser.data();
  for (const std::string& file : FTempFiles) QFile::remove(QString::fromStdString(file));
  // A handler's failure must not leave the destructor.
  if (OnDestroy) GuardedHandler("OnDestroy", [this] { OnDestroy(this); });
}

// --- The renderer's browser ---------------------------------------------------------------------

// Kept as a click stores them (FollowLink): without the "#" of a link into a page, so "#fn"
// and "fn", which lead to the same place, are visited together.
bool TQLBrowser::IsVisitedLink(const std::string& href) const {
  return FVisitedLinks.count(!href.empty() && href[0] == '#' ? href.substr(1) : href) > 0;
}
std::unique_ptr<TQLBitmap> TQLBrowser::LoadPicture(const std::string& name) {
  if (name.empty()) return nullptr;
  try {
    std::unique_ptr<TQLBitmap> picture = FContext.BookSet ? FContext.BookSet->LoadPicture(FBook, name) : nullptr;
    if (!picture)
      if (const std::string file = BaseFolderFile(name); !file.empty()) picture = ::LoadPicture(file);
    return picture;
  } catch (const std::exception& error) {
    LogError("Cannot load picture " + name + ":" + error.what());
    return nullptr;
  }
}

std::string TQLBrowser::BaseFolderFile(const std::string& name) const {
  if (FBaseFolder.empty() || name.empty()) return {};
  const std::optional<std::string> file = plat::ConfinedJoin(FBaseFolder, name);
  return file && plat::FileExists(*file) ? plat::FromNativePath(*file) : std::string();
}

std::string TQLBrowser::ResolvePlaceholder(const std::string& name) const {
  return FContext.Settings ? FContext.Settings->ResolvePlaceholder(name) : std::string();
}

std::string TQLBrowser::BookFile(const std::string& name) const {
  if (name.empty() || !FContext.BookSet) return {};
  const std::string book = FContext.BookSet->GetBookPath(FBook.empty() ? "mainbook/mainbook" : FBook);
  if (book.empty()) return {};
  const std::optional<std::string> file =
      plat::ConfinedJoin(plat::NativePath(bookfiles::SplitBookPath(book).folder), name);
  return file && plat::FileExists(*file) ? plat::FromNativePath(*file) : std::string();
}

bool TQLBrowser::LoadBookFile(const std::string& name, std::vector<uint8_t>& data) {
  data.clear();
  if (name.empty()) return false;
  try {
    if (FContext.BookSet) FContext.BookSet->LoadFile(FBook.empty() ? "mainbook/mainbook" : FBook, name, data);
    if (data.empty())
      if (const std::string file = BaseFolderFile(name); !file.empty()) data = LoadFileToBytes(file);
  } catch (const std::exception& error) {
    LogError("Cannot load file " + name + ":" + error.what());
    data.clear();
  }
  return !data.empty();
}

void TQLBrowser::RaiseExternalFile(const std::string& fileName) {
  if (!FExternalFilesRaised.insert(fileName).second) return;
  // Raised from inside a layout pass: the handler may show a message, whose event loop must
  // not run while the pass holds the document.
  QTimer::singleShot(0, this, [this, fileName] {
    GuardedHandler("ExternalFile", [&] {
      if (OnExternalFile) OnExternalFile(this, fileName);
    });
  });
}

// --- Screen frame -------------------------------------------------------------------------------

bool TQLBrowser::InitContent(tQLXDomNode* root) {
  if (!root) return true;
  Fire(OnNewDocument, this);
  ResetDocumentFonts();
  FLayout->Docprop = nullptr;
  FDocProp.reset();
  // The symbols are opened with the publication, which may come after this browser.
  TSymbolsDB* symbols = FContext.Settings ? FContext.Settings->FSymbolsDB.get() : nullptr;
  if (!symbols)
    FGlyphs.reset();
  else if (!FGlyphs || symbols != FLayout->Context.Symbols)
    FGlyphs = std::make_unique<TGlyphCache>(SymbolGlyphLoader(*symbols));
  FLayout->Context.Glyphs = FGlyphs.get();
  FLayout->Context.Symbols = symbols;
  FLayout->Context.SymbolsDir = FContext.Settings ? FContext.Settings->FSymbolsDir : std::string();
  InitContentNodes(root->Children, nullptr, kMiddleRow);
  if (!FMainPaintBox) BuildDefaultScreen();
  Fire(OnContentReady, this);
  return true;
}

void TQLBrowser::ResetDocumentFonts() {
  FFontWork = FFont;
  FFonts.Link = FLinkFont;
  FFonts.ActiveLink = FActiveLinkFont;
  FFonts.VisitedLink = FVisitedLinkFont;
  FFonts.BaseText.reset();
}

TQLPaintBox* TQLBrowser::MakePaintBox(TQLScrollPane* pane, tQLXDomNode& node, int row, TColor color) {
  auto* box = new TQLPaintBox(PaneBox(pane), &node);
  box->OnContentPaint = [this](TQLPaintBox* sender) { PaintBoxPaint(sender); };
  box->Canvas.SetFont(FFontWork);
  box->Canvas.SetBrushColor(color);
  FreeNodeData(node);
  auto data = std::make_unique<TQLXDcData>();
  data->PaintBox = box;
  data->PaneKind = static_cast<uint8_t>(row);
  if (FDocProp && FDocProp->BackgroundBitmap && row == kMiddleRow) {
    std::unique_ptr<TQLBitmap> copy = LoadPicture(GetAttr(node.Attrs, QLXA_BACKGROUND));
    if (copy) data->Background = std::move(copy);
  } else if (HasAttr(node.Attrs, QLXA_BACKGROUND)) {
    data->Background = LoadPicture(GetAttr(node.Attrs, QLXA_BACKGROUND));
  }
  data->BackgroundFit = ParseBgFit(GetAttr(node.Attrs, QLXA_BGFIT));
  node.Data = std::move(data);
  box->resize(PaneBox(pane)->width(), PaneBox(pane)->height());
  box->show();
  return box;
}

void TQLBrowser::ApplyFontAttributes(const tQLXDomNode& node, TCanvasFont& font) {
  const int32_t size = ParseInt(GetAttr(node.Attrs, QLXA_SIZE));
  if (size != 0) font.Size = font.Size + size - 8;
  if (HasAttr(node.Attrs, QLXA_FACE)) font.Name = GetAttr(node.Attrs, QLXA_FACE);
  font.Color = HtmlColorToColor(GetAttr(node.Attrs, QLXA_COLOR), font.Color);
}

void TQLBrowser::InitContentNodes(const TNodeList& nodes, QWidget* parent, int row) {
  for (const auto& owned : nodes) {
    tQLXDomNode* node = owned.get();
    if (!node || node->Kind != nkElement) continue;
    const auto resize = [this](QObject* sender) { PaneResize(sender); };
    try {
      QWidget* const fallback = FScreenPanel ? FScreenPanel->Client : static_cast<QWidget*>(this);
      QWidget* current = parent ? parent : fallback;
      int childRow = row;
      bool walk = true;
      TQLScrollPane* madePane = nullptr;
      const TQLAttrs& attrs = node->Attrs;
      switch (node->Code) {
        case QLX_SUBSECTION:
        case QLX_HDRFTR: walk = false; break;
        case QLX_FOOTNOTE:
          FFootnotes[GetAttr(attrs, QLXA_ID)] = node;
          walk = false;
          break;
        case QLX_COMMENT:
          FComments[GetAttr(attrs, QLXA_ID)] = node;
          ShowCommentInCompanion(*node);
          walk = false;
          break;
        case QLX_SCREEN: {
          FPdfPrintFile = GetAttr(attrs, QLXA_PDFPRINT);
          delete FScreenPanel;
          FMainPaintBox = FTopPaintBox = nullptr;
          FMainPane = FTopCenterPane = FBottomCenterPane = nullptr;
          FScreenPanel = new TScreenPanel(this);
          Bare(FScreenPanel);
          FScreenPanel->SetPanelColor(Color());
          FScreenPanel->OnResize = [this](QObject* sender) { PaneResize(sender); };
          FScreenPanel->setGeometry(0, 0, width(), height());
          FScreenPanel->show();
          FScreenPanel->SetMarginLeft(ParseInt(GetAttr(attrs, QLXA_MARLEFTSCR)));
          FScreenPanel->SetMarginTop(ParseInt(GetAttr(attrs, QLXA_MARTOPSRC)));
          FScreenPanel->SetMarginRight(ParseInt(GetAttr(attrs, QLXA_MARRIGHTSCR)));
          if (!FDocProp) FDocProp = std::make_unique<TQLXDocpropData>();
          FLayout->Docprop = FDocProp.get();
          FDocProp->PrintMarginLeft = ParseInt(GetAttr(attrs, QLXA_MARLEFTPRN));
          FDocProp->PrintMarginTop = ParseInt(GetAttr(attrs, QLXA_MARTOPPRN));
          FDocProp->PrintMarginRight = ParseInt(GetAttr(attrs, QLXA_MARRIGHTPRN));
          current = FScreenPanel->Client;
          if (FDocking) current = BuildDockSites(current);
          break;
        }
        case QLX_SCRTOP:
        case QLX_SCRBOTTOM: {
          const bool top = node->Code == QLX_SCRTOP;
          auto* panel = new TPanel(current);
          panel->hide();
          panel->setObjectName(top ? "CP_CT" : "CP_CB");
          if (top) panel->SetCaption("NSR");
          Bare(panel);
          SetAlign(panel, top ? TAlign::alTop : TAlign::alBottom);
          panel->SetColor(PanelColor(current, Color()));
          // A docked strip takes its content's height; its dock site sizes around it.
          const bool docked = top && FDocking && FDockHost;
          if (ApplySize(panel, GetAttr(attrs, QLXA_HEIGHT), true) && !docked) {
            panel->OnResize = [this](QObject* sender) { PercentResize(sender); };
            PercentResize(panel);
          }
          panel->show();
          if (docked) DockTopPanel(panel);
          AlignControls(current);
          (top ? FTopArea : FBottomArea) = panel;
          current = panel;
          childRow = top ? kTopRow : kBottomRow;
          break;
        }
        case QLX_SCRMIDDLE: {
          auto* panel = new TPanel(current);
          panel->setObjectName("CP_Cont");
          Bare(panel);
          SetAlign(panel, TAlign::alClient);
          panel->SetColor(PanelColor(current, Color()));
          if (HasAttr(attrs, QLXA_HEIGHT)) panel->resize(panel->width(), ParseInt(GetAttr(attrs, QLXA_HEIGHT)));
          panel->show();
          AlignControls(current);
          current = panel;
          childRow = kMiddleRow;
          break;
        }
        case QLX_PANELEFT:
        case QLX_PANERIGHT: {
          const bool left = node->Code == QLX_PANELEFT;
          auto* panel = new TPanel(current);
          panel->setObjectName(left ? "paneleft" : RowName(row, "CP_ERT", "CP_RR", "CP_ERB"));
          Bare(panel);
          SetAlign(panel, left ? TAlign::alLeft : TAlign::alRight);
          panel->SetColor(PanelColor(current, Color()));
          if (ApplySize(panel, GetAttr(attrs, QLXA_WIDTH), false)) {
            panel->OnResize = [this](QObject* sender) { PercentResize(sender); };
            PercentResize(panel);
          }
          panel->show();
          AlignControls(current);
          TQLScrollPane* pane = NewPane(panel, "", resize);
          const TColor color = HtmlColorToColor(GetAttr(attrs, QLXA_BGCOLOR), PanelColor(current, clWhite));
          SetPaneColors(pane, color);
          // A side pane of the middle row keeps its bars: a long one scrolls.
          if (row != kMiddleRow) HidePaneBars(pane);
          AlignControls(panel);
          TQLPaintBox* box = MakePaintBox(pane, *node, left ? row - 1 : row + 1, color);
          FLayout->RenderPaintBox(box->Canvas, node, false, true, &box->Owner, PaneBox(pane)->width(), false);
          madePane = pane;
          walk = false;
          break;
        }
        case QLX_PANECENTER: {
          // A layout may give the fixed top or bottom pane a place of its own outside the page.
          QWidget* host = row == kMiddleRow ? nullptr
                                            : HostPanel(row == kTopRow ? "scrtop/panecenter" : "scrbot/panecenter");
          if (host) current = host;
          auto* panel = new TPanel(current);
          if (host) FHostedPanes.emplace_back(panel);
          panel->setObjectName(RowName(row, "CP_CT", "CP_Cont", "CP_CB"));
          Bare(panel);
          SetAlign(panel, TAlign::alClient);
          panel->SetColor(PanelColor(current, Color()));
          if (HasAttr(attrs, QLXA_WIDTH)) panel->resize(ParseInt(GetAttr(attrs, QLXA_WIDTH)), panel->height());
          panel->show();
          AlignControls(current);
          TQLScrollPane* pane = NewPane(panel, RowName(row, "SBCP_CT", "SBCP_Cont", "SBCP_CB"), resize);
          const TColor color = HtmlColorToColor(GetAttr(attrs, QLXA_BGCOLOR), PanelColor(current, panel->Color()));
          SetPaneColors(pane, color);
          const bool full = GetAttr(attrs, QLXA_WIDTH) == "100%" && GetAttr(attrs, QLXA_HEIGHT) == "100%";
          if (row == kTopRow || full) {
            HidePaneBars(pane);
          } else {
            UseOutsideBars(pane, FHorzScroller, FVertScroller);
            AllowPaneBars(pane, FHScroll, FVScroll);
            SetPaneSkins(pane, FScrollSkins);
          }
          AlignControls(panel);
          TQLPaintBox* box = MakePaintBox(pane, *node, row, color);
          if (row == kMiddleRow) {
            if (FScreenPanel) FScreenPanel->SetPanelColor(color);
            SetEmbeddedMode(pane);
            FMainPane = pane;
            FMainPaintBox = box;
            NodeData<TQLXDcData>(node)->LayoutPending = true;
          } else {
            (row == kTopRow ? FTopCenterPane : FBottomCenterPane) = pane;
            if (row == kTopRow) FTopPaintBox = box;
            FLayout->RenderPaintBox(box->Canvas, node, false, true, &box->Owner, PaneBox(pane)->width(), false);
          }
          madePane = pane;
          walk = false;
          break;
        }
        case QLX_DOCPROP: {
          if (!FDocProp) FDocProp = std::make_unique<TQLXDocpropData>();
          FLayout->Docprop = FDocProp.get();
          FDocProp->BackgroundColor = static_cast<int32_t>(HtmlColorToColor(GetAttr(attrs, QLXA_BGCOLOR), clWhite));
          if (HasAttr(attrs, QLXA_BACKGROUND))
            FDocProp->BackgroundBitmap = LoadPicture(GetAttr(attrs, QLXA_BACKGROUND));
          if (GetAttr(attrs, QLXA_NAME) == "background" && HasAttr(attrs, QLXA_VALUE))
            FDocProp->BackgroundBitmap = LoadPicture(GetAttr(attrs, QLXA_VALUE));
          // Kept for the page; nothing plays it.
          if (GetAttr(attrs, QLXA_NAME) == "bgsound" && HasAttr(attrs, QLXA_VALUE))
            FBackgroundSound = GetAttr(attrs, QLXA_VALUE);
          if (HasAttr(attrs, QLXA_TITLE)) FDocProp->Title = GetAttr(attrs, QLXA_TITLE);
          FDocProp->Width = 0;
          if (HasAttr(attrs, QLXA_ALIGN)) FDocProp->Align = ParseAlign(GetAttr(attrs, QLXA_ALIGN));
          if (HasAttr(attrs, QLXA_MARGIN_TOP)) FDocProp->MarginTop = ParseInt(GetAttr(attrs, QLXA_MARGIN_TOP));
          if (HasAttr(attrs, QLXA_MARGIN_LEFT)) FDocProp->MarginLeft = ParseInt(GetAttr(attrs, QLXA_MARGIN_LEFT));
          if (HasAttr(attrs, QLXA_MARGIN_RIGHT)) FDocProp->MarginRight = ParseInt(GetAttr(attrs, QLXA_MARGIN_RIGHT));
          if (HasAttr(attrs, QLXA_MARGIN_BOTTOM)) FDocProp->MarginBottom = ParseInt(GetAttr(attrs, QLXA_MARGIN_BOTTOM));
          break;
        }
        case QLX_TEXT:
          ApplyFontAttributes(*node, FFontWork);
          FFonts.BaseText = FFontWork;
          break;
        case QLX_LINKS: ApplyFontAttributes(*node, FFonts.Link); break;
        case QLX_ALINK: ApplyFontAttributes(*node, FFonts.ActiveLink); break;
        case QLX_VLINK: ApplyFontAttributes(*node, FFonts.VisitedLink); break;
        case QLX_ENTRYCMD: walk = FRunEntryCommands && !FLayout->RelayoutInProgress; break;
        case QLX_COMMAND: {
          tPATTRsize state;
          FLayout->BuildFunctionData(*node, FCommandCanvas, nullptr, state, true, false);
          break;
        }
        default: break;
      }
      // An element that made no panel (FILE) leaves the parent to its children, so that the
      // rows after a SCREEN go into its panel and leave with it, not onto the browser.
      if (walk) InitContentNodes(node->Children, !parent && current == fallback ? nullptr : current, childRow);
      if (madePane) RelayoutPaneBoxes(PaneWidget(madePane));
    } catch (const std::exception& error) { LogError("Exception in InitContent:" + std::string(error.what())); }
  }
}

QWidget* TQLBrowser::HostPanel(const std::string& type) const {
  for (const QPointer<TQLPanel>& panel : FBrowserPanels)
    if (panel && plat::AnsiSameText(panel->FPanelType, type)) return panel;
  return nullptr;
}

void TQLBrowser::BuildDefaultScreen(bool layoutNow) {
  if (!FDocument) return;
  delete FScreenPanel;
  FScreenPanel = new TScreenPanel(this);
  Bare(FScreenPanel);
  FScreenPanel->SetPanelColor(PanelColor(parentWidget(), Color()));
  FScreenPanel->setGeometry(0, 0, width(), height());
  FScreenPanel->show();
  auto* outer = new TPanel(FScreenPanel->Client);
  Bare(outer);
  outer->SetColor(FScreenPanel->Color());
  SetAlign(outer, TAlign::alClient);
  outer->show();
  auto* inner = new TPanel(outer);
  Bare(inner);
  inner->SetColor(FScreenPanel->Color());
  SetAlign(inner, TAlign::alClient);
  inner->show();
  AlignControls(FScreenPanel);
  AlignControls(FScreenPanel->Client);
  AlignControls(outer);
  FMainPane = NewPane(inner, "SBCP_Cont", [this](QObject* sender) { PaneResize(sender); });
  SetEmbeddedMode(FMainPane);
  SetPaneSkins(FMainPane, FScrollSkins);
  SetPaneColors(FMainPane, inner->Color());
  AlignControls(inner);
  FMainPaintBox = MakePaintBox(FMainPane, *FDocument, kMiddleRow, inner->Color());
  // On screen, laid out by the show cycle's next step, as a screen's centre pane is: a long
  // page without a screen of its own shows its first screen as early. A browser out of
  // sight (a print or copy run's) has its page prepared at once.
  if (isVisible() && !layoutNow) {
    NodeData<TQLXDcData>(FDocument.get())->LayoutPending = true;
    return;
  }
  FLayout->RenderPaintBox(FMainPaintBox->Canvas, FDocument.get(), false, true, &FMainPaintBox->Owner,
                          PaneBox(FMainPane)->width(), false);
  RelayoutPaneBoxes(PaneWidget(FMainPane));
}

void TQLBrowser::PercentResize(QObject* sender) {
  auto* panel = dynamic_cast<TPanel*>(sender);
  if (!panel || !panel->parentWidget()) return;
  const int tag = panel->property(kPercentTag).toInt();
  if (tag <= 0) return;
  QWidget* parent = panel->parentWidget();
  const TAlign align = GetAlign(panel);
  bool changed = false;
  if ((align == TAlign::alLeft || align == TAlign::alRight) && parent->width() != 0) {
    const int w = parent->width() * tag / 100;
    changed = panel->width() != w;
    if (changed) panel->resize(w, panel->height());
  } else if (align == TAlign::alTop || align == TAlign::alBottom) {
    const int h = parent->height() * tag / 100;
    changed = panel->height() != h;
    if (changed) panel->resize(panel->width(), h);
  }
  // A right or bottom panel keeps to its edge, and its neighbours take the rest. A resize
  // in the middle of the parent's alignment finds it busy: once more when that is done.
  if (changed) {
    AlignControls(parent);
    PostCall(parent, [parent] { AlignControls(parent); });
  }
  if (panel->objectName() == "CP_CB")
    for (QObject* object : panel->children()) {
      auto* child = dynamic_cast<TPanel*>(object);
      if (child && (GetAlign(child) == TAlign::alLeft || GetAlign(child) == TAlign::alRight))
        Fire(child->OnResize, child);
    }
}

// --- Painting and resize ------------------------------------------------------------------------

void TQLBrowser::PaintBoxPaint(TQLPaintBox* sender) {
  if (FBusy || !sender) return;
  FBusy = true;
  FPaintingBox = sender;
  try {
    FLayout->HotRegions.Clear(sender->Canvas);
    tQLXDomNode* node = sender->Tag;
    auto* data = NodeData<TQLXDcData>(node);
    const bool showing = sender->isVisible() && sender->parentWidget() && sender->parentWidget()->isVisible();
    if (showing && node && !(data && data->LayoutPending)) {
      const TRect clip = sender->Canvas.ClipRect();
      if (data && sender == FMainPaintBox && FMainPane) {
        const int32_t position = PaneScrollPosition(FMainPane);
        data->CanvasOffsetY = position;
        // The walk covers the whole screen, whatever part is exposed: it rebuilds the
        // clickable regions the clear above dropped, and a band low in the pane is reached.
        // Only the exposed part is drawn (the canvas clips).
        data->ViewRect = {0, position, sender->width(), position + sender->height()};
      } else if (data) {
        data->CanvasOffsetY = 0;
        data->ViewRect = clip;
        // A box taller than the screen is drawn one screen at a time.
        if (const QScreen* screen = sender->screen())
          data->ViewRect.Bottom = std::min(clip.Bottom, clip.Top + screen->geometry().height());
      }
      sender->Canvas.SetFont(FFontWork);
      FLayout->RenderPaintBox(sender->Canvas, node, false, false, &sender->Owner, data ? data->Width : width(), false);
      if (data)
        PaintMarkedContent(sender->Canvas, data->CanvasOffsetY, data->ViewRect);
      else
        PaintMarkedContent(sender->Canvas, 0, clip);
      PaintWordMark(sender->Canvas, data ? data->CanvasOffsetY : 0);
      PaintHoverFrames(sender->Canvas, data ? data->CanvasOffsetY : 0);
    }
  } catch (const std::exception& error) { LogError("Exception in PaintBoxPaint:" + std::string(error.what())); }
  FPaintingBox = nullptr;
  FBusy = false;
}

void TQLBrowser::RelayoutPaneBoxes(QWidget* control, bool appended) {
  TQLScrollPane* pane = AsPane(control);
  TScrollBox* box = pane ? PaneBox(pane) : dynamic_cast<TScrollBox*>(control);
  if (!box) return;
  const int32_t widthBefore = box->width();
  try {
    const int32_t remembered = pane ? PaneBarPosition(pane) : 0;
    if (pane) SetPaneBarPosition(pane, 0);
    // The layout sets table panels on the box: a copy of its children is walked.
    const QObjectList children = box->children();
    for (QObject* object : children) {
      auto* paintBox = dynamic_cast<TQLPaintBox*>(object);
      if (!paintBox || !paintBox->Tag) continue;
      auto* data = NodeData<TQLXDcData>(paintBox->Tag);
      if (data && data->LayoutPending) continue;
      const QSize shownSize = paintBox->size();
      const int32_t shownBottom = data ? data->ContentBottom : 0;
      const std::pair<int32_t, int32_t> shownMarginals =
          data ? std::pair{data->LeftMarginalWidth, data->RightMarginalWidth} : std::pair{0, 0};
      if (data) {
        data->Height = box->height();
        data->NoHorzBar = pane && !PaneAllowsHorzBar(pane);
        data->Width = box->width();
        data->ViewRect = {0, remembered, box->width(), box->height() + remembered};
      }
      paintBox->Canvas.SetFont(FFontWork);
      const int32_t width = box->width() - FLeftMargin - FRightMargin - 1 - (FSubDocsPending ? 20 : 0);
      FLayout->RenderPaintBox(paintBox->Canvas, paintBox->Tag, true, false, &paintBox->Owner, width, false);
      ++paintBox->LayoutCount;
      const bool sameWidth = paintBox->LayoutWidth == width;
      paintBox->LayoutWidth = width;
      if (data && data->PaneKind == kTopRow)
        FLayout->RenderPaintBox(paintBox->Canvas, paintBox->Tag, true, false, &paintBox->Owner, box->width() - 1,
                                false);
      if (data) {
        paintBox->resize(data->Width + 20, data->PaneKind == kMiddleRow ? box->height() : data->Height - 1);
        if (data->PaneKind == kTopRow || data->PaneKind == kBottomRow) {
          for (QWidget* up = box->parentWidget(); up && up != FScreenPanel && up->objectName() != "TScreenPanelClient";
               up = up->parentWidget()) {
            // A pane in an outside host leaves the host's size to the layout.
            if (std::any_of(FHostedPanes.begin(), FHostedPanes.end(), [up](const auto& p) { return p == up; }))
              break;
            if (up == FTopArea && FDockFrame)
              up->setFixedHeight(data->Height);
            else if (dynamic_cast<TPanel*>(up) && !AsPane(up))
              up->resize(up->width(), data->Height);
          }
        }
        // The middle row's panes scroll: the centre pane its content, a side pane its box.
        if (pane && std::abs(data->PaneKind - kMiddleRow) <= 1) {
          SetPaneContentExtent(pane, data->Width, data->Height);
          paintBox->Canvas.SetFont(FFontWork);
          SetPaneLineStep(pane, paintBox->Canvas.TextHeight("Wg"));
        }
      }
      // Blocks appended below the view change nothing in it: a repaint of a long page's
      // first screen while its rest is laid out would cost as much as its first paint.
      const bool unchanged = appended && data && sameWidth && paintBox->size() == shownSize &&
                             std::pair{data->LeftMarginalWidth, data->RightMarginalWidth} == shownMarginals &&
                             remembered + box->height() <= shownBottom;
      if (!unchanged) paintBox->update();
    }
    if (pane) SetPaneBarPosition(pane, remembered);
  } catch (...) {}
  // A pane whose bar came or went while its extent was set has a box of another width now,
  // which its own resize does not report: its content is laid out once more for it, or a
  // short page (the footnote pane's notes) runs on under its bar. The main pane waits when
  // its rest or its sub-documents will lay it out again anyway.
  const bool laterLayout = pane == FMainPane && (!FCentreRest.empty() || FSubDocsPending);
  if (pane && box->width() != widthBefore && !laterLayout && !FRefittingPane) {
    FRefittingPane = true;
    RelayoutPaneBoxes(control, appended);
    FRefittingPane = false;
  }
}

void TQLBrowser::PaneResize(QObject* sender) {
  if (FBusy) return;
  if (TQLScrollPane* pane = PaneOfBox(sender)) {
    if (!PaneInExtentChange(pane)) RelayoutPaneBoxes(PaneWidget(pane));
    return;
  }
  if (auto* widget = dynamic_cast<QWidget*>(sender)) RelayoutPaneBoxes(widget);
}
