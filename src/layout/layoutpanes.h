#pragma once
// What the navigation panes, their button bars, the note pane and the split view are told
// by the layout: the settings read from their elements during the build, and the bars,
// labels and titles the wiring hands them after it. The pane classes implement these
// interfaces; the layout knows no more of them.

#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/qlbitmap.h"
#include "platform/stringlist.h"
#include "platform/text_qt.h"
#include "ui/controlbase.h"

class TQLTreeView;

struct TCanvasFont;

// The attributes of a tree pane (TOC, IDX, IDXTOC, PRIORTOC, MARKTOC, SEARCHTOC). Pictures
// come from the layout's image cache and are not owned.
struct TLayoutTreeSettings {
  // VSBTOP, VSBBOTTOM, VSBBACK, VSBTRACK, HSBTOP, HSBBOTTOM, HSBBACK, HSBTRACK.
  std::array<const TQLBitmap*, 8> ScrollPictures{};
  bool ShowLines = true;
  TColor LineColor = clGray;
  TColor MarkColor = clWhite;
  TColor MarkBgColor = clBlue;
  bool MarkUnderline = false;
  bool ShowRoot = true;
  int32_t TooltipBorder = 0;
  TColor TooltipBgColor = clNone;
  TColor TooltipFgColor = clNone;
  std::string TargetName;
  const TQLBitmap* Background = nullptr;
  // The contents pane: the one top-level entry it shows.
  std::string LevelOneName;
  // The register pane.
  bool MultiTree = false;
  TColor RootLabelBgColor = clBlue;
  TColor RootLabelColor = clWhite;
  bool DirectSearch = false;
  bool ShowSearchChilds = false;
  bool VScroll = true;
  bool HScroll = true;
  std::string RegisterFilter;
  // The marks pane.
  std::string Kind;
  std::string BasketName;
  std::string Values;
  // The search-results pane: TYPE "list", STYLESHEET, MAINVIEWCOLOR, LEVEL and the CLICK
  // command.
  bool ListMode = false;
  std::string Stylesheet;
  TColor MainViewColor = clNone;
  int32_t ExpandLevel = 0;
  TNotifyEvent OnClick;
};

class ILayoutTreePane {
 public:
  virtual ~ILayoutTreePane() = default;
  virtual void ApplyLayoutSettings(const TLayoutTreeSettings& settings) = 0;
  // The marks pane's kind text ("note", "bookmark", "printmark", "basket").
  virtual std::string KindText() const { return {}; }
  // A layout switch gives the kind back to the rebuilt pane.
  virtual void SetKindText(const std::string& kind) {}

  // The wiring after the build; a pane ignores what it has no use for. The lists hold
  // controls the main window's registries keep; the pane never frees them.
  virtual void SetButtonBars(const std::vector<QWidget*>& bars) {}
  virtual void SetSearchEdit(QWidget* edit) {}
  virtual void SetCountLabel(QWidget* label) {}
  virtual void SetCountLabels(const std::vector<QObject*>& labels) {}
  virtual void SetPagesLabel(QWidget* label) {}
  virtual void SetKindSelector(QWidget* combo) {}
  virtual void SetTitle(const std::string& title) {}
  virtual void BuildToc(const std::string& title) {}
  virtual void LoadRegisters(const std::string& title) {}
  // func_fontzoom: the pane's trees draw with the font; false for a pane without trees.
  virtual bool SetTreeFont(const TCanvasFont& font) { return false; }
};

// The register pane's look-ups that commands from the command line use.
class ILayoutRegisterPane {
 public:
  virtual ~ILayoutRegisterPane() = default;
  // Kept for callers that name a register; the pane shows its registers together.
  virtual void SelectNamedRegister(const std::string& name) {}
  // Moves to the word's entry; false when the register holds no exact entry.
  virtual bool SearchRegister(const std::string& word) = 0;
  // The entries of the open register (the word-count label's number).
  virtual int32_t GetEntryCount() const { return 0; }
  // The pane the places of a chosen entry go to (TARGET); empty: the index-hits pane.
  virtual std::string ResultPaneName() const { return {}; }
};

// The index-hits pane: the places of a register entry.
class ILayoutIndexHitsPane {
 public:
  virtual ~ILayoutIndexHitsPane() = default;
  // Fills the pane from a hit list and opens the first place; the number of places that
  // lead to a page.
  virtual int32_t FillIndexHits(const TStringList& hits) = 0;
  virtual QWidget* PagesLabel() const = 0;
};

// The four-button paging bars of the panes and of the generated main view.
struct TLayoutBarSettings {
  const TQLBitmap* FirstGlyph = nullptr;
  const TQLBitmap* PrevGlyph = nullptr;
  const TQLBitmap* NextGlyph = nullptr;
  const TQLBitmap* LastGlyph = nullptr;
  std::optional<int32_t> ImageCount;
  // The pane (or browser) the bar serves, by name.
  std::string TargetName;
  // The index-hits and search-results bars page contents and pages ("tocnpage").
  bool TocAndPage = false;
  // The search-results bar's hit buttons (PPREV, NNEXT), wanted when both are given.
  const TQLBitmap* PrevHitGlyph = nullptr;
  const TQLBitmap* NextHitGlyph = nullptr;
  bool HitButtons = false;
};

class ILayoutPaneBar {
 public:
  virtual ~ILayoutPaneBar() = default;
  virtual void ApplyLayoutSettings(const TLayoutBarSettings& settings) = 0;
  virtual std::string TargetName() const = 0;
};

// The note pane: its colour reaches the owner label and the inner controls.
class ILayoutNote {
 public:
  virtual ~ILayoutNote() = default;
  virtual void SetColor(TColor color) = 0;
  virtual void SetReadOnly(bool readOnly) = 0;
  virtual void SetShowEvent(TNotifyEvent event) = 0;
  // The layout's SHOW action of the pane; a popup window fires it at its show.
  virtual const TNotifyEvent* ShowEvent() const { return nullptr; }
  // Shows a note string (text lines, attachments, owner) and clears the modified flag.
  virtual void SetNoteText(const std::string& note) {}
  // The note string of what the pane shows.
  virtual std::string GetNoteText() { return {}; }
  // Asks for the note's owner; true when confirmed.
  virtual bool AskOwnerName() { return true; }
  // Mails the note; a non-empty rtf goes with it as the page's ".rtf" attachment.
  virtual void MailNote(const std::string& rtf) {}
  // The whole note to the clipboard; to a ".txt" or ".rtf" file chosen by the reader; to paper.
  virtual void CopyNote() {}
  virtual void ExportNote() {}
  virtual void PrintNote() {}
  virtual bool IsModified() const { return false; }
  virtual void SetModified(bool modified) {}
  // The next owner question is skipped (a note emptied by a command).
  virtual void SetSkipOwnerQuestion(bool skip) {}
  // The focus to the text, its cursor where the reader writes on: at the end of the last
  // line (a line break after it makes no line of its own). Nothing when read-only.
  virtual void FocusTextEnd() {}
};

// What the main window asks of a marks pane after a mark, note or basket changed.
class IMarksPane {
 public:
  virtual ~IMarksPane() = default;
  // Rebuilds the tree and the count labels; the number of shown places.
  virtual int32_t BuildMarkTree() = 0;
  // Deletes the selected entry from its list and saves the lists.
  virtual void DeleteSelectedMark() = 0;
  // The kind selector changed or the pane came into view.
  virtual void MarksChanged() = 0;
};

// A search box that hands its text on to a partner box it names.
class ILayoutSearchBox {
 public:
  virtual ~ILayoutSearchBox() = default;
  virtual std::string LinkTargetName() const = 0;
  virtual void SetLinkedBox(ILayoutSearchBox* box) = 0;
};

// The attributes of a search box (SCOMBO) and a key list (SLIST).
struct TLayoutIndexWordsSettings {
  std::string SearchTemplate;  // SEARCH
  bool Descending = false;     // SORTING "descending"
  std::string LinkedBoxName;   // TARGET
  int32_t Level = -1;          // LEVEL
  std::string Text;            // TEXT
  TNotifyEvent OnTextChange;   // TEXTCHANGE: takes the place of the box's own; none clears it
  bool DropDown = true;        // TYPE "DropDown": the box takes typing
  std::vector<std::string> Items;                  // ITEMS, one line each
  std::optional<std::vector<std::string>> Values;  // VALUES; none: no value list
  std::optional<int32_t> ItemIndex;                // ITEMINDEX, when a number
  TNotifyEvent OnClick;     // CLICK: a line chosen
  TNotifyEvent OnShow;      // SHOW
  TNotifyEvent OnDropDown;  // DROPDOWN
  TNotifyEvent OnDefault;   // DEFAULT: Return in the box
};

// The controls that list a register's words and turn the chosen ones into index-key
// queries: the search box and the key list.
class ILayoutIndexWords {
 public:
  virtual ~ILayoutIndexWords() = default;
  virtual void ApplyLayoutSettings(const TLayoutIndexWordsSettings& settings) = 0;
  virtual std::string SearchTemplate() const = 0;
  // The index-key query of the chosen words; empty when none.
  virtual std::string GetQuery() = 0;
  // The visible text: the edit text of a box, the selected word of a list.
  virtual std::string GetEditText() const = 0;
  // What the selected line stands for without a template: a box's value-list entry, a
  // list's key line, else the line's caption; empty when none is selected.
  virtual std::string SelectedItemValue() const = 0;
  // One text of register lines.
  virtual void LoadIndexWords(const std::string& lines) = 0;
  virtual bool HasItems() const = 0;
  // A word chosen in a linked box narrows this one.
  virtual bool HasPartnerKey() const { return false; }
  // The layout's SHOW action, fired when the window is shown.
  virtual const TNotifyEvent& ShowEvent() const = 0;
  // The chosen entry (-1: none), for the command of that entry (func_callparams).
  virtual int32_t SelectedIndex() const { return -1; }
  // func_clear: no choice, no text, no query (a key list: no words).
  virtual void ClearValue() {}
  // func_settext (insert false) and func_inserttext: a word of the list is chosen, another
  // text replaces the box's text or goes after it. A key list only empties for "".
  virtual void PutValue(const std::string& value, bool insert) {}
};

// The search box as a saved search form and the text commands see it.
class ILayoutQueryBox {
 public:
  virtual ~ILayoutQueryBox() = default;
  // Sets the edit text and looks the words up as the box does when typed.
  virtual void SetQueryText(const std::string& text) = 0;
  // The kept query, as a saved form restores it.
  virtual void SetQuery(const std::string& query) = 0;
  // Caret to the end and the focus to the box.
  virtual void FocusEnd() = 0;
  // A drop-down line standing for a value (the history offers its places so).
  virtual void AddItem(const std::string& caption, const std::string& value) = 0;
  // Chooses the line whose value-list entry is the value, else the line showing it; false
  // when there is none.
  virtual bool SelectValue(const std::string& value) { return false; }
  // Whether the layout gave the box a value list (VALUES).
  virtual bool HasValueList() const { return false; }
};

// The key list as a saved search form sees it.
class ILayoutKeyList {
 public:
  virtual ~ILayoutKeyList() = default;
  // -1: none.
  virtual int32_t SelectedIndex() const = 0;
  virtual void SetSelectedIndex(int32_t index) = 0;
};

// The word picker: a tool window that offers the words of a register (or of the full
// text) to a search edit and inserts the chosen one after the edit's last operator word.
class ILayoutWordPicker {
 public:
  virtual ~ILayoutWordPicker() = default;
  // Empty: the full-text word lists of every main and added book.
  virtual void SetRegisterName(const std::string& name) = 0;
  // A QLineEdit or QPlainTextEdit.
  virtual void SetAttachedControl(QWidget* control) = 0;
  virtual void Accept() = 0;
  virtual void Cancel() = 0;
  virtual TQLTreeView* GetTreeView() const = 0;
};

// A hint that is kept but never shown (the marks kind selector's pane name).
inline void SetLayoutHint(QObject* control, const std::string& hint) {
  control->setProperty("qlLayoutHint", plat::ToQString(hint));
}
inline std::string LayoutHint(const QObject* control) {
  return control ? plat::FromQString(control->property("qlLayoutHint").toString()) : std::string();
}
