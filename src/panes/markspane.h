#pragma once
// The marks pane: the bookmarks, the notes (with their shortened texts below), the print
// marks or one basket as a tree of page titles in contents order, a kind selector, the
// count labels of the layout, the First/Prev/Next/Last bars and the delete command.

#include <QPointer>
#include <string>
#include <vector>

#include "panes/itemtreepane.h"

class QComboBox;
class QMenu;

class TQLMarkTocButtons : public TQLPriorTocButtons {
 public:
  explicit TQLMarkTocButtons(QWidget* owner, const TQLLanguage* language = nullptr);
};

class TQLMarkToc : public TItemTreePane, public ILayoutTreePane, public IMarksPane {
 public:
  TQLMarkToc(QWidget* owner, bool transparent, TItemPaneContext context);

  void SetButtonBars(const std::vector<TQLMarkTocButtons*>& bars);
  void SetKindSelector(QComboBox* box);
  void MarksChanged() override;
  int32_t BuildMarkTree() override;
  void SelectEntry(QObject* sender, TQLTreeNode* node);
  void GoFirst();
  void GoPrev();
  void GoNext();
  void GoLast();
  void UpdateButtons();
  void DeleteSelectedMark() override;

  // ILayoutTreePane
  void ApplyLayoutSettings(const TLayoutTreeSettings& settings) override;
  bool SetTreeFont(const TCanvasFont& font) override {
    SetFont(&font);
    return true;
  }
  std::string KindText() const override { return Kind; }
  void SetKindText(const std::string& kind) override { Kind = kind; }
  void SetButtonBars(const std::vector<QWidget*>& bars) override;
  void SetCountLabels(const std::vector<QObject*>& labels) override;
  void SetKindSelector(QWidget* combo) override;
  void SetTitle(const std::string& title) override;

  std::vector<QPointer<QObject>> CountLabels;
  std::vector<TQLMarkTocButtons*> ButtonBars;
  QPointer<QComboBox> KindSelector;
  int32_t BookmarkEntry = -1, NoteEntry = -1, PrintmarkEntry = -1;
  std::string Kind;
  std::string BasketName;
  std::string Values;
  QMenu* PopupMenu = nullptr;

 private:
  // "note", "bookmark", "printmark", "basket" as the selector or the kind chooses; empty
  // for none.
  std::string ShownKind() const;
  bool Usable(const TQLTreeNode* node) const;
  void Step(TQLTreeNode* node);
};

// The count labels of the pane: each shows the size of its list.
void RefreshMarkTocLabels(TQLMarkToc& pane, TBookSet* books, const TQLLanguage* language);
// old up to its first "(", the count, old from its last ")"; the count alone without "(".
std::string ReplaceCountText(const std::string& old, const std::string& count);
// CR and LF as blanks, double blanks halved once, more than 100 characters cut with "...".
std::string ShortenNoteText(const std::string& text);
// The links cut before "?" and "#", compared upper-cased.
bool SameMarkLocation(const std::string& a, const std::string& b);
