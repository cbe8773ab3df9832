#pragma once
// The register pane: the registers (back-of-book indexes) of the open books as one tree
// under the publication title or as one block per register with its own caption bar, each
// read from its file when first opened (a one-book register as a virtual list over its
// lines), the incremental search of the attached edit, the stepping bars, and the select
// event that hands an entry's places to the main window.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/bookfiles/structureitem.h"
#include "panes/pagingbuttons.h"
#include "panes/treepanesetters.h"
#include "platform/stringlist.h"
#include "ui/panel.h"
#include "ui/treeview.h"

class QLabel;
class TBookSet;
class TQLLanguage;
struct TQLBIndexFileList;

// (Sender, book, structure item or null, location): the places of an entry joined by TAB.
using TQLIndexSelectEvent = std::function<void(QObject* sender, const std::string& book, const TQLDBItem* item,
                                               const std::string& location)>;

// The main window's side of the register pane: the handler of its select event.
class IRegisterSelectHost {
 public:
  virtual ~IRegisterSelectHost() = default;
  virtual void RegisterEntrySelect(QObject* pane, const std::string& book, const TQLDBItem* item,
                                   const std::string& locations) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
};

struct TRegisterContext {
  TBookSet* Books = nullptr;
  // A user option's value ("1" means on).
  std::function<std::string(const std::string& name)> Option;
  const TQLLanguage* Language = nullptr;
  // The layout's image folder, with its trailing delimiter (Windows-1252).
  std::string ImageDir;
  TTreeViewHost TreeHost;
  // Shows a message to the reader; the warning of a search with no register open.
  std::function<void(const std::string& text)> ShowMessage;
  // The busy strip while a register loads; left out in tests.
  std::function<void(const std::string& text)> BeginBusy;
  std::function<void()> EndBusy;
};

class TQLIndexButtons : public TFourButtonBar {
 public:
  explicit TQLIndexButtons(QWidget* owner, const TQLLanguage* language = nullptr);
};

class TQLIndex : public TQLPanel, public TTreePaneSetters {
 public:
  struct TRegisterRec {
    bool Open = false;
    QLabel* Picture = nullptr;
    QLabel* Caption = nullptr;
    TQLTreeView* Tree = nullptr;
    QWidget* Separator = nullptr;
    int32_t Depth = 0;
    bool HeadingOnly = false;
    bool Shown = false;
    int32_t ParentIndex = -1;
    uint8_t Kind = 0;
    // The virtual list's place prefix: book key + "\" + register file name.
    std::string Prefix;
  };

  TQLIndex(QWidget* owner, bool transparent, TRegisterContext context);
  ~TQLIndex() override;

  void SetButtonBars(const std::vector<TQLIndexButtons*>& bars);
  void SetSearchEdit(QLineEdit* edit);
  void SetCountLabel(QLabel* label) { FCountLabel = label; }
  void LoadRegisters(const std::string& title);
  bool SearchRegister(const std::string& text);
  int32_t GetEntryCount() const;
  void SelectNamedRegister() {}
  void SetFont(const TCanvasFont* font);
  // The scroll bars of the register trees made from now on and, in multi-tree mode, of the
  // first tree too.
  void SetVScroll(bool on);
  void SetHScroll(bool on);

  void BuildRegisterTrees();
  void ArrangeRegisters();
  void ToggleRegister(int32_t index);
  void RegisterExpand(TQLTreeView* tree, TQLTreeNode* node);
  void LoadRegisterFile(TQLTreeView* tree, TQLTreeNode* parent, const TQLBIndexFileList& files);
  TQLTreeNode* AddEntryNode(TQLTreeView* tree, TQLTreeNode* parent, bool merge, const std::string& sortWord,
                            const std::string& caption);
  void GetVirtualItemText(const TQLTreeView* tree, int32_t index, std::string& sortWord, std::string& caption) const;
  void SelectEntry(TQLTreeView* tree, TQLTreeNode* node);
  void GoFirst();
  void GoPrev();
  void GoNext();
  void GoLast();
  void TreeKeyDown(uint16_t& key);
  void UpdateButtons();
  void SearchEditChange();
  // The entry the search edit's text found, opened as a click opens it.
  void OpenFoundEntry();

  const std::vector<TRegisterRec>& Registers() const { return FRegisters; }
  const std::vector<TQLIndexButtons*>& Bars() const { return FButtonBars; }
  QLineEdit* SearchEdit() const { return FSearchEdit; }
  QLabel* CountLabel() const { return FCountLabel; }
  TQLTreeView* Tree(size_t index) const { return index < FRegisters.size() ? FRegisters[index].Tree : nullptr; }
  // The entry's holder item of a node; null for folders and unloaded registers.
  static TQLDBItem* ItemOf(const TQLTreeNode* node);

  std::string FRegisterFilter;
  TQLIndexSelectEvent OnSelect;
  std::string FRootCaption;
  bool FShowRoot = true;
  bool FMultiTree = false;
  int32_t FCurrentRegister = 0;
  TColor FRootLabelBgColor = clBlue;
  TColor FRootLabelColor = clWhite;
  bool FDirectSearch = false;
  bool FShowSearchChilds = false;
  bool FHScroll = true;
  bool FVScroll = true;
  // The index-hits pane the main window fills (TARGET); empty: the window's own.
  std::string Target;

 protected:
  void Resize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A register searched while the pane was off screen shows what was found once it shows.
  void showEvent(QShowEvent* event) override;

 private:
  // Every register tree: the shared setters reach each.
  std::vector<TQLTreeView*> PaneTrees() const override;
  TRegisterRec CreateRegisterControls(const TRegisterRec* templ);
  void CollapseOtherNodes(TQLTreeView* tree, TQLTreeNode* node);
  std::string Option(const char* name) const;
  std::string Text(const char* key, const char* text) const;
  std::string IconPath(const std::string& name) const;
  // The tree the navigation acts on.
  TQLTreeView* ActiveTree(bool anyList) const;
  void AfterMove(TQLTreeView* tree);
  void SetEntryHints(TQLTreeView* tree, size_t from);
  // The register records that hold a register (a heading only groups others).
  int32_t RegisterCount() const;
  // Single-tree mode: the pane, or the panel it fills, grows to show the tree.
  void FitSingleTreeHeight(QWidget* container, int32_t rememberedHeight);
  bool SearchList(TRegisterRec& reg, const std::string& text);
  bool SearchNodes(TRegisterRec& reg, const std::string& text);
  void ShowCount();

  TRegisterContext FContext;
  std::vector<TRegisterRec> FRegisters;
  std::vector<TQLIndexButtons*> FButtonBars;
  QPointer<QLineEdit> FSearchEdit;
  QPointer<QLabel> FCountLabel;
  std::unique_ptr<TQLBitmap> FClosedPicture, FOpenPicture;
};
