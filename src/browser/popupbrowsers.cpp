// Comments and footnotes of the shown page in a browser of their own inside a popup
// window's host, and a picture's large version in a scroll box there.

#include <QLabel>
#include <QPixmap>
#include <QScrollArea>

#include "browser/browser.h"
#include "browser/svgobject.h"
#include "core/busystrip.h"
#include "core/logging.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/qlbitmap_qt.h"
#include "platform/text.h"
#include "renderer/layoutdata.h"
#include "ui/controlbase.h"

namespace {

// The node of the id, else the first of the list (the comments are kept sorted by name).
tQLXDomNode* NodeOrFirst(const std::map<std::string, tQLXDomNode*, TNoCaseLess>& list, const std::string& id) {
  if (list.empty()) return nullptr;
  if (auto found = list.find(id); found != list.end()) return found->second;
  return list.begin()->second;
}

// A document of copies of the node's children: the popup owns what it shows, and the
// element itself, which the page sets aside, is not among them.
std::unique_ptr<tQLXDomNode> CopyOfContent(const tQLXDomNode& node) {
  auto root = std::make_unique<tQLXDomNode>();
  for (const auto& child : node.Children) {
    if (!child) continue;
    auto copy = std::make_unique<tQLXDomNode>(root.get());
    copy->CopyFrom(child.get());
    root->AddChild(std::move(copy));
  }
  return root;
}

// The popup browser of a host, replacing the one an earlier call left there.
TQLBrowser* NewPopupBrowser(TQLBrowser& owner, QWidget* host, const std::string& frameName) {
  for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (auto* earlier = dynamic_cast<TQLBrowser*>(child)) {
      earlier->hide();
      earlier->deleteLater();
    }
  auto* popup = new TQLBrowser(host, owner.FContext);
  popup->FFrameName = frameName;
  popup->SetColor(owner.Color());
  popup->FFont = owner.FFont;
  popup->FFontWork = owner.FFont;
  popup->FLinkFont = owner.FLinkFont;
  popup->FActiveLinkFont = owner.FActiveLinkFont;
  popup->FVisitedLinkFont = owner.FVisitedLinkFont;
  popup->FColors = owner.FColors;
  popup->FUnderlineLinks = owner.FUnderlineLinks;
  popup->FConditions = owner.FConditions;
  popup->FBook = owner.FBook;
  popup->FURL = owner.FURL;
  popup->OnLinkClick = owner.OnLinkClick;
  popup->OnStatusText = owner.OnStatusText;
  popup->OnImageClick = owner.OnImageClick;
  popup->OnNewDocument = owner.OnNewDocument;
  popup->OnHitCount = owner.OnHitCount;
  popup->OnCommand = owner.OnCommand;
  popup->OnFunctionClick = owner.OnFunctionClick;
  popup->OnResultPage = owner.OnResultPage;
  popup->OnPrintSelection = owner.OnPrintSelection;
  popup->OnExternalFile = owner.OnExternalFile;
  popup->OnLinkCheck = owner.OnLinkCheck;
  popup->OnPositionNote = owner.OnPositionNote;
  popup->OnPositionBookmark = owner.OnPositionBookmark;
  popup->OnPositionPrint = owner.OnPositionPrint;
  popup->OnPositionExport = owner.OnPositionExport;
  popup->OnChooseFile = owner.OnChooseFile;
  popup->OnStartProgram = owner.OnStartProgram;
  popup->OnOpenFile = owner.OnOpenFile;
  popup->setGeometry(host->contentsRect());
  SetAlign(popup, TAlign::alClient);
  popup->show();
  return popup;
}

}  // namespace

TQLBrowser* TQLBrowser::ShowCommentPopup(const std::string& id, QWidget* host) {
  if (!host) return nullptr;
  tQLXDomNode* node = NodeOrFirst(FComments, id);
  if (!node) return nullptr;
  std::unique_ptr<tQLXDomNode> content = CopyOfContent(*node);
  // A comment with a SCREEN of its own brings its panes; any other gets the one-pane screen.
  TQLBrowser* popup = NewPopupBrowser(*this, host, "comment");
  // The comment reads as the page does: its fonts, switches and events.
  popup->AssignSettings(this);
  // The layout's outside bars stay the page's: a comment with a screen of its own would take
  // them from the page's centre pane.
  popup->FHorzScroller = popup->FVertScroller = nullptr;
  popup->setGeometry(host->contentsRect());
  // A comment's pictures keep their size, whatever its letters' size.
  popup->Layout().LetterScaling = false;
  popup->ShowDom(std::move(content), false);
  // A new width makes the host lay its children out again.
  host->resize(host->width() + 1, host->height());
  return popup;
}

tQLXDomNode* TQLBrowser::ShowFootnotePopup(const std::string& id, QWidget* host) {
  if (!host) return nullptr;
  const auto found = FFootnotes.find(id);
  tQLXDomNode* node = found != FFootnotes.end() ? found->second : nullptr;
  if (!node && found == FFootnotes.end() && !FootnotesInOrder().empty()) node = FootnotesInOrder().front();
  if (!node) return nullptr;
  TQLBrowser* popup = NewPopupBrowser(*this, host, "footnote");
  popup->ShowDom(CopyOfContent(*node), false);
  host->resize(host->width() + 1, host->height());
  return node;
}

std::string TQLBrowser::ChooseImageFile(const std::string& value) {
  if (!OnChooseFile) return value.substr(0, value.find(','));
  std::string chosen = value;
  // The reader answers a dialog: the busy strip steps aside meanwhile.
  HideBusyWindow();
  try {
    OnChooseFile(this, value, chosen);
  } catch (...) {
    ShowBusyWindow();
    throw;
  }
  ShowBusyWindow();
  return chosen;
}

bool TQLBrowser::ShowImagePopup(tQLXDomNode* node, QWidget* host) {
  if (!node || !host) return false;
  const auto* image = NodeData<TQLXImageData>(node);
  if (!image) {
    // Anything else shows as a page of its own.
    auto root = std::make_unique<tQLXDomNode>();
    auto copy = std::make_unique<tQLXDomNode>(root.get());
    copy->CopyFrom(node);
    root->AddChild(std::move(copy));
    NewPopupBrowser(*this, host, "popup")->ShowDom(std::move(root), false);
    return true;
  }
  if (image->BigSource.empty()) return false;
  const std::string name = image->BigSource.substr(0, image->BigSource.find(','));
  // The host shows one picture: an earlier scroll box goes, other children hide.
  for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (dynamic_cast<QScrollArea*>(child)) {
      child->hide();
      child->deleteLater();
    } else {
      child->hide();
    }
  }
  auto* box = new QScrollArea(host);
  box->setFrameShape(QFrame::NoFrame);
  box->setGeometry(host->contentsRect());
  SetAlign(box, TAlign::alClient);
  box->setBackgroundRole(host->backgroundRole());
  box->show();
  // A compressed picture keeps its inner extension.
  std::string typeName = plat::LowerCase(name);
  if (typeName.size() > 4 && typeName.compare(typeName.size() - 4, 4, ".qlc") == 0) typeName.resize(typeName.size() - 4);
  const bool svg = typeName.size() > 4 && typeName.compare(typeName.size() - 4, 4, ".svg") == 0;
  QSize size;
  try {
    if (!svg) {
      std::unique_ptr<TQLBitmap> picture = FContext.BookSet ? FContext.BookSet->LoadPicture(FBook, name) : nullptr;
      auto* label = new QLabel;
      if (picture) label->setPixmap(QPixmap::fromImage(picture->Private().image));
      label->adjustSize();
      box->setWidget(label);
      size = label->size();
    } else {
      HBArray bytes;
      if (FContext.BookSet) FContext.BookSet->LoadFile(FBook, name, bytes);
      if (bytes.empty()) {
        LogError("Cannot load SVG:" + name);
        return false;
      }
      auto* picture = new TQuilSVG(nullptr, name, QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                             static_cast<qsizetype>(bytes.size())));
      picture->SetBrowser(this);
      box->setWidget(picture);
      size = picture->PictureSize();
      if (!picture->Opened()) {
        // The reader hears the picture cannot be shown here; read from memory, it has no
        // temporary file, and nothing is opened from its name.
        LogError("Cannot load SVG:" + name);
        if (OnExternalFile) OnExternalFile(this, "!" + name);
      }
    }
  } catch (const std::exception& error) {
    if (!svg) {
      LogError("Cannot show picture " + name + ": " + error.what());
    } else {
      LogError("Cannot load SVG:" + name);
      if (OnExternalFile) OnExternalFile(this, "!" + name);
    }
  }
  if (!size.isEmpty()) host->resize(size);
  return true;
}
