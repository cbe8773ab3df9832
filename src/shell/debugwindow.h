#pragma once
// The diagnostic window TFDebug: one browser's markup with a find, its file name, search
// terms and counts, the history list, the log lines and the renderer's drawing aids; and
// the holder that keeps the one window from its first creation to the program's end.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shell/diagnosticlog.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TQLBrowser;
class TStringList;
class tQLXDomNode;

// Counts of a document tree: bytes of text, words (runs of characters other than blanks,
// tabs and line breaks) and element nodes (the reader's nameless root not counted).
struct TDocumentCounts {
  int32_t Characters = 0;
  int32_t Words = 0;
  int32_t Elements = 0;
};
TDocumentCounts CountDocument(const tQLXDomNode* root);

struct TDrawingAids;

struct TDebugWindowContext {
  // A system message box with the text; empty: QMessageBox.
  std::function<void(const std::string& text)> ShowMessage;
  // The program's drawing aids, which every browser reads; null: only the browser shown
  // takes the switches.
  TDrawingAids* DrawingAids = nullptr;
};

class TFDebugFind;

class TFDebug : public QWidget {
 public:
  explicit TFDebug(QWidget* owner, TDebugWindowContext context = {});
  ~TFDebug() override;

  // func_debug's filling for the browser (file name, search terms, markup, conditions,
  // counts); the browser is kept for the statistics and the drawing aids.
  void ShowBrowser(TQLBrowser* browser);
  void SetMarkup(const std::string& text);
  // The main window's history, the current entry selected.
  void ShowHistory(const TStringList& history, int32_t index);
  // 0 hides the log pane.
  void SetLogPaneHeight(int height);

  // Handlers, as the window's controls call them.
  void FormCreate();
  void FormKeyUp(int key, Qt::KeyboardModifiers modifiers);
  void Button1Click() { close(); }
  void Button2Click();
  void bDeleteDebugClick();
  void cbShowHistClick();
  void Suchen1Click();
  // Finds the next match after the selection; false when there is none (nothing changes).
  bool FindDialog1Find(const std::string& text, bool matchCase);
  void Filter1Click();
  void AlleTabellenRahmen1Click();
  void AlleAbstzemitRahmen1Click();
  void Profiler1Click();
  void Systeminfo1Click();

  // Published parts.
  QLineEdit* sFileName = nullptr;
  QLineEdit* sSearch = nullptr;
  QLabel* sCharCount = nullptr;
  QLabel* sWordCount = nullptr;
  QLabel* sNodeCount = nullptr;
  QCheckBox* cbShowHist = nullptr;
  QPlainTextEdit* Memo = nullptr;
  QListWidget* LB_Hist = nullptr;
  QSplitter* SP_Hist = nullptr;
  QWidget* pDebug = nullptr;
  TDiagnosticLogList* mDebugLog = nullptr;
  QPushButton* bDeleteDebug = nullptr;
  QPushButton* Button2 = nullptr;
  QLabel* sStatus = nullptr;
  QPushButton* Button1 = nullptr;
  QAction* AlleTabellenRahmen1 = nullptr;
  QAction* AlleAbstzemitRahmen1 = nullptr;
  QAction* Profiler1 = nullptr;
  TFDebugFind* FindDialog1 = nullptr;
  // The text of the last find (F3 repeats it) and its case switch.
  std::string FFindText;
  bool FFindMatchCase = false;
  // The browser shown last and its conditions.
  QPointer<TQLBrowser> FBrowser;
  std::string FConditions;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void ApplyDrawingAids();
  QSplitter* mainSplit_ = nullptr;
  TDebugWindowContext context_;
};

// The find dialog of the markup: no whole-word box, no direction buttons.
class TFDebugFind : public QDialog {
 public:
  explicit TFDebugFind(TFDebug& owner);
  QLineEdit* FindText = nullptr;
  QCheckBox* MatchCase = nullptr;

 private:
  TFDebug& owner_;
};

// Keeps the one diagnostic window: made at the first log switch, by the about box or by
// func_debug, and kept (closing only hides it) until the holder goes. The window that
// shows the log lines receives them from the logging while it lives.
class TDebugWindowHolder {
 public:
  explicit TDebugWindowHolder(TDebugWindowContext context = {}) : context_(std::move(context)) {}
  ~TDebugWindowHolder();
  TDebugWindowHolder(const TDebugWindowHolder&) = delete;
  TDebugWindowHolder& operator=(const TDebugWindowHolder&) = delete;

  TFDebug* Window() const { return window_.data(); }
  // The window, made with the owner when there is none yet.
  TFDebug& Open(QWidget* owner);
  // The window with its log pane shown at that height, its log list receiving the lines
  // of every level, debug lines included.
  TFDebug& OpenWithLog(QWidget* owner, int logPaneHeight);

 private:
  TDebugWindowContext context_;
  QPointer<TFDebug> window_;
  bool logInstalled_ = false;
};
