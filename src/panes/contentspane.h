#pragma once
// The contents pane: the book set's table of contents as a tree whose branches are read
// when they open, the entry of the page shown kept selected, and the First/Prev/Next/Last
// button bar that steps through the documents.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/bookfiles/structureitem.h"
#include "library/lists/contentsoverlay.h"
#include "panes/pagingbuttons.h"
#include "panes/treepanesetters.h"
#include "platform/stringlist.h"
#include "ui/imagebutton.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class QMenu;
class TBookSet;
class TQLLanguage;
class TFTocItemEdit;
class TTools;

// Where the pane hands the page of an entry to be opened (the main window's link opener).
class IContentsOpener {
 public:
  virtual ~IContentsOpener() = default;
  virtual void OpenLink(QObject* sender, const std::string& book, const std::string& target, const TQLDBItem* item,
                        const std::string& link) = 0;
};

// What the batch walk over every page needs of the main window.
class IPageWalkHost {
 public:
  virtual ~IPageWalkHost() = default;
  virtual void RunAction(QObject* sender, const std::string& command) = 0;
  virtual std::vector<std::string> ProgramArguments() = 0;
  virtual void RepaintMain() = 0;
};

// What the edit commands need of the program around the pane.
class IContentsEditHost {
 public:
  virtual ~IContentsEditHost() = default;
  // Runs the window modally and returns its modal result (1 for OK).
  virtual int RunModal(QWidget* window) = 0;
  // Asks the question with the buttons Yes and No; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
};

struct TContentsContext {
  TBookSet* Books = nullptr;
  IContentsOpener* Opener = nullptr;
  // A user option's value ("1" means on).
  std::function<std::string(const std::string& name)> Option;
  const TQLLanguage* Language = nullptr;
  // The layout's image folder, with its trailing delimiter (Windows-1252).
  std::string ImageDir;
  TTreeViewHost TreeHost;
  // The contents overlay lives here and is stored through it; null: no editing.
  TTools* Settings = nullptr;
  // Null: the item editor's own loop and no question (as if answered No).
  IContentsEditHost* EditHost = nullptr;
};

// The structure item a contents node stands for, owned by the node.
class TTocItem : public TObjectBase {
 public:
  explicit TTocItem(std::unique_ptr<TQLDBItem> item) : Item(std::move(item)) {}
  std::unique_ptr<TQLDBItem> Item;
};

class TQLTocButtons : public TFourButtonBar {
 public:
  explicit TQLTocButtons(QWidget* owner, const TQLLanguage* language = nullptr);
};

class TQLInhalt : public TQLPanel, public IFocusFramePane, public TTreePaneSetters {
 public:
  TQLInhalt(QWidget* owner, bool transparent, TContentsContext context);
  ~TQLInhalt() override;

  void SetButtonBars(const std::vector<TQLTocButtons*>& bars);
  void BuildToc(const std::string& title);
  void ShowFirstPage();
  void ExpandTocNode(QObject* tree, TQLTreeNode* node);
  void CollapseOthers(TQLTreeNode* node);
  void NavigateTocNode(QObject* sender, TQLTreeNode* node);
  void GoFirst();
  void GoPrev();
  void GoNext();
  void GoLast();
  void UpdateButtons();
  void TreeKeyDown(uint16_t& key, Qt::KeyboardModifiers shift);
  void SyncTocToDocument(const std::string& bookKey, int32_t siteId);
  void SyncTocToLink(const std::string& bookKey, std::string link);
  void WalkAllPages(IPageWalkHost& mainWindow);
  void SetFont(const TCanvasFont* font);
  void HideTreeHint();
  void PaneEnter();

  // Editing the contents (the overlay). Each command acts on the selected node.
  TQLTreeNode* AddTocEntry(TQLTreeNode* node, bool asChild, const std::string& file, const std::string& title,
                           const std::string& closed, const std::string& open);
  void TreePopup(QObject* tree, TQLTreeNode* node);
  void NewHeadingClick();
  void NewDocumentClick();
  void EditItemClick();
  void DeleteItemClick();
  void FixDatabaseClick();
  void TreeDragOver(QObject* sender, QObject* source, int x, int y, TDragState state, bool& accept);
  // x, y: the point in the tree's paint box.
  void TreeDragDrop(QObject* sender, QObject* source, int x, int y);
  // Files dropped from the desktop at the screen point.
  void DropFiles(const std::vector<std::string>& fileNames, QPoint screenPoint);
  TQLTreeNode* AddDroppedFile(const std::string& fileName, QPoint screenPoint);
  // The hierarchy file "Fixiere Datenbank" writes (native path).
  std::string HierarchyFileName() const;

  void SetFocusFrame(bool on) override;

  // The node's structure item; null for the root title node.
  static TQLDBItem* ItemOf(const TQLTreeNode* node);
  // An item with a link that is not a book reference leads to a page.
  static bool HasDocument(const TQLDBItem* item);
  // Walks the flat list from node on to the first entry whose item leads to a page,
  // opening closed branches on the way; a node without an item keeps the item met before
  // it. item: in, the node's item; out, the last item met. With firstOnly the walk ends
  // after the first node. Returns the node reached.
  static TQLTreeNode* WalkToDocument(TQLTreeView& tree, TQLTreeNode* node, const TQLDBItem*& item, bool firstOnly);

  TQLTreeView* Tree() const { return FTree; }
  const std::vector<TQLTocButtons*>& Bars() const { return ButtonBars; }

  std::string Target;
  std::string RootTitle;
  std::string TocLevelOne;
  bool ShowRoot = true;
  bool NoWalk = false;

 protected:
  void Resize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<TQLTreeView*> PaneTrees() const override { return {FTree}; }
  std::string Option(const char* name) const;
  std::string IconPath(const std::string& name) const;
  int32_t FlatIndex(const TQLTreeNode* node) const;
  bool IsLast(const TQLTreeNode* node) const;
  // Expands a closed node with the has-children mark; true when it has children now.
  bool ExpandClosed(TQLTreeNode* node);
  void Select(QObject* sender, TQLTreeNode* node, const TQLDBItem* item);
  TQLTreeNode* AddTocNode(TQLTreeNode* parent, std::unique_ptr<TQLDBItem> item, const std::string& caption,
                          const std::string& key);

  TStringList* Overlay() const;
  void SaveOverlay();
  // A node for the overlay line at index: appended to parent's children (into the flat
  // list when intoFlat, else only to the children, for the expansion to place).
  TQLTreeNode* AddEntryNode(TQLTreeNode* parent, int index, int32_t itemId, bool intoFlat);
  void SetupEntryNode(TQLTreeNode* node, const std::string& key, const TOverlayEntry& entry, int32_t itemId);
  void RenameNodeKeys(const std::vector<std::pair<std::string, std::string>>& moves);
  void RemoveNode(TQLTreeNode* node);
  TQLTreeNode* ChildWithKey(TQLTreeNode* parent, const std::string& key) const;
  std::string Text(const char* key, const char* defaultText) const;
  // Runs the editor on the form; true for OK.
  bool RunEditor(TFTocItemEdit& form);
  void NewEntry(const char* closed, const char* open);

  TContentsContext FContext;
  bool FHoldSave = false;  // a drop stores the overlay once, at its end
  TQLTreeView* FTree = nullptr;
  std::vector<TQLTocButtons*> ButtonBars;
};
