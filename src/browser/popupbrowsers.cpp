// Comments and footnotes of the shown page in a browser of their own inside a popup
// window's host.

#include "browser/browser.h"
#include "document/vocabulary_document.h"
#include "ui/controlbase.h"

namespace {

// The node of the id, else the first of the list in document order.
tQLXDomNode* NodeOrFirst(const std::map<std::string, tQLXDomNode*, TNoCaseLess>& list, const std::string& id) {
  if (list.empty()) return nullptr;
  if (auto found = list.find(id); found != list.end()) return found->second;
  tQLXDomNode* first = nullptr;
  for (const auto& [key, node] : list)
    if (node && (!first || node->SeqNo < first->SeqNo)) first = node;
  return first;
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
  popup->OnPrintSelection = owner.OnPrintSelection;
  popup->OnExternalFile = owner.OnExternalFile;
  popup->OnLinkCheck = owner.OnLinkCheck;
  popup->OnPositionNote = owner.OnPositionNote;
  popup->OnPositionPrint = owner.OnPositionPrint;
  popup->OnPositionExport = owner.OnPositionExport;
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
  popup->ShowDom(std::move(content), false);
  // A new width makes the host lay its children out again.
  host->resize(host->width() + 1, host->height());
  return popup;
}

tQLXDomNode* TQLBrowser::ShowFootnotePopup(const std::string& id, QWidget* host) {
  if (!host) return nullptr;
  tQLXDomNode* node = NodeOrFirst(FFootnotes, id);
  if (!node) return nullptr;
  TQLBrowser* popup = NewPopupBrowser(*this, host, "footnote");
  popup->ShowDom(CopyOfContent(*node), false);
  host->resize(host->width() + 1, host->height());
  return node;
}
