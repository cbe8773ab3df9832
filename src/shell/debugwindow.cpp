// The diagnostic window.

#include "shell/debugwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <vector>

#include "browser/browser.h"
#include "core/drawingaids.h"
#include "core/logging.h"
#include "core/sysinfo.h"
#include "platform/stringlist.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "ui/panel.h"

namespace {

// Builds a diagnostic window that shows one browser's markup, counts, history and log lines, and
// switches debugging aids in the page layout. ShowBrowser copies the browser's data into the
// controls and keeps a guarded pointer to it, which the statistics and the drawing aids use later
// and which turns null when the browser is deleted. The find dialog stores its text in the window,
// so F3 can repeat a search without the dialog. TDebugWindowHolder creates the window on demand
// and can hand its log list to the logging; that link must be cut before the list is destroyed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

QString Text(const std::string& text1252) { return plat::ToQString(text1252); }

}  // namespace

// Visits the nodes with FindInTree and adds up the counts in the callback, which returns false so
// that no node counts as a find. A null root gives zeros.
TDocumentCounts CountDocument(const tQLXDomNode* root) {
  TDocumentCounts counts;
  if (!root) return counts;
  FindInTree(*root, [&](const tQLXDomNode* node) {
    if (node->Kind == nkText) {
      counts.Characters += static_cast<int32_t>(node->Text.size());
      // The word state starts afresh in each text node, so a word split over two nodes counts
      // twice. For "ab  c" the node adds 5 characters and 2 words, one at each step from blank to
      // non-blank.
      bool inWord = false;
      for (char c : node->Text) {
        if (!IsBlank(c) && !inWord) ++counts.Words;
        inWord = !IsBlank(c);
      }
    } else if (node->Code != 0 || node->Parent) {
      // A node with Code 0 and no parent is the root and is left out; a node with Code 0 below a
      // parent still counts.
      ++counts.Elements;
    }
    return false;
  });
  return counts;
}

TFDebugFind::TFDebugFind(TFDebug& owner) : QDialog(&owner), owner_(owner) {
  setWindowTitle(QStringLiteral("Suchen"));
  FindText = new QLineEdit(this);
  MatchCase = new QCheckBox(QStringLiteral("Gro\u00df-/Kleinschreibung"), this);
  auto* next = new QPushButton(QStringLiteral("Weitersuchen"), this);
  next->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Suchen nach:"), this), 0, 0);
  grid->addWidget(FindText, 0, 1);
  grid->addWidget(next, 0, 2);
  grid->addWidget(MatchCase, 1, 0, 1, 2);
  grid->addWidget(cancel, 1, 2);
  connect(next, &QPushButton::clicked, this, [this] {
    // Stored in the owner before the search runs, so F3 repeats this text and case switch even
    // when the search finds nothing.
    owner_.FFindText = plat::FromQString(FindText->text());
    owner_.FFindMatchCase = MatchCase->isChecked();
    owner_.FindDialog1Find(owner_.FFindText, owner_.FFindMatchCase);
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

TFDebug::TFDebug(QWidget* owner, TDebugWindowContext context)
    : QWidget(owner, Qt::Window), context_(std::move(context)) {
  setObjectName("FDebug");
  // The main window's closing ends the program, whether this window shows or not.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QStringLiteral("Quillarium7q7 - Debug"));
  resize(695, 480);
  // Centres the window on the free screen area. On a 1920 by 1080 area at the origin the centre is
  // (959, 539) and that of the 695 by 480 window (347, 239), so it moves to (612, 300).
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());

  auto* menu = new QMenuBar(this);
  QMenu* xml = menu->addMenu(QStringLiteral("XML"));
  QAction* find = xml->addAction(QStringLiteral("Suchen"));
  find->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));
  connect(find, &QAction::triggered, this, [this] { Suchen1Click(); });
  QMenu* special = menu->addMenu(QStringLiteral("Spezial"));
  connect(special->addAction(QStringLiteral("Filter")), &QAction::triggered, this, [this] { Filter1Click(); });
  // Adds a checkable item and calls the given member when the user picks it. The handler pointer
  // is captured by value because the connection outlives this constructor. Qt flips the check
  // before it sends triggered, so the handler reads the new state.
  const auto checkItem = [&](const QString& caption, void (TFDebug::*handler)()) {
    QAction* item = special->addAction(caption);
    item->setCheckable(true);
    connect(item, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return item;
  };
  AlleTabellenRahmen1 = checkItem(QStringLiteral("Alle Tabellen Rahmen"), &TFDebug::AlleTabellenRahmen1Click);
  AlleAbstzemitRahmen1 = checkItem(QStringLiteral("Alle Abs\u00e4tze mit Rahmen"), &TFDebug::AlleAbstzemitRahmen1Click);
  Profiler1 = checkItem(QStringLiteral("Profiler"), &TFDebug::Profiler1Click);
  connect(menu->addAction(QStringLiteral("Systeminfo")), &QAction::triggered, this, [this] { Systeminfo1Click(); });

  // Top panel: the document's name, search terms and counts.
  auto* top = new QWidget(this);
  auto* grid = new QGridLayout(top);
  grid->setContentsMargins(6, 4, 6, 4);
  const auto field = [top] {
    auto* edit = new QLineEdit(top);
    edit->setReadOnly(true);
    edit->setFrame(false);
    return edit;
  };
  sFileName = field();
  sSearch = field();
  sCharCount = new QLabel(top);
  sWordCount = new QLabel(top);
  sNodeCount = new QLabel(top);
  cbShowHist = new QCheckBox(QStringLiteral("Historie Anzeigen"), top);
  grid->addWidget(new QLabel(QStringLiteral("Datei: "), top), 0, 0);
  grid->addWidget(sFileName, 0, 1, 1, 5);
  grid->addWidget(cbShowHist, 0, 6, Qt::AlignRight);
  grid->addWidget(new QLabel(QStringLiteral("Search:"), top), 1, 0);
  grid->addWidget(sSearch, 1, 1, 1, 6);
  grid->addWidget(new QLabel(QStringLiteral("Zeichen:"), top), 2, 0);
  grid->addWidget(sCharCount, 2, 1);
  grid->addWidget(new QLabel(QStringLiteral("Worte:"), top), 2, 2);
  grid->addWidget(sWordCount, 2, 3);
  grid->addWidget(new QLabel(QStringLiteral("XML Elemente:"), top), 2, 4);
  grid->addWidget(sNodeCount, 2, 5);
  grid->setColumnStretch(5, 1);
  connect(cbShowHist, &QCheckBox::clicked, this, [this] { cbShowHistClick(); });

  // Middle: the markup and, on the right, the history list.
  SP_Hist = new QSplitter(Qt::Horizontal);
  Memo = new QPlainTextEdit(SP_Hist);
  Memo->setObjectName("Memo");
  Memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont courier(QStringLiteral("Courier New"));
  courier.setStyleHint(QFont::TypeWriter);
  Memo->setFont(courier);
  LB_Hist = new QListWidget(SP_Hist);
  LB_Hist->setObjectName("LB_Hist");
  SP_Hist->addWidget(Memo);
  SP_Hist->addWidget(LB_Hist);
  SP_Hist->setStretchFactor(0, 1);
  SP_Hist->setSizes({574, 121});

  // Lower pane: the log lines.
  pDebug = new QWidget;
  auto* logLayout = new QVBoxLayout(pDebug);
  logLayout->setContentsMargins(0, 0, 0, 0);
  // The list's constructor takes no parent, so it is set here. The list is then destroyed with the
  // window, which is the moment OpenWithLog watches for.
  mDebugLog = new TDiagnosticLogList;
  mDebugLog->setParent(pDebug);
  mDebugLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mDebugLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  logLayout->addWidget(mDebugLog, 1);
  auto* logButtons = new QHBoxLayout;
  bDeleteDebug = new QPushButton(QStringLiteral("L\u00f6sche Debug Infos"), pDebug);
  Button2 = new QPushButton(QStringLiteral("XML-Statistic"), pDebug);
  logButtons->addWidget(bDeleteDebug);
  logButtons->addWidget(Button2);
  logButtons->addStretch(1);
  logLayout->addLayout(logButtons);
  connect(bDeleteDebug, &QPushButton::clicked, this, [this] { bDeleteDebugClick(); });
  connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

  mainSplit_ = new QSplitter(Qt::Vertical);
  mainSplit_->addWidget(SP_Hist);
  mainSplit_->addWidget(pDebug);
  mainSplit_->setStretchFactor(0, 1);
  mainSplit_->setChildrenCollapsible(false);

  // Bottom panel: status and the close button.
  auto* bottom = new QWidget(this);
  auto* bottomLayout = new QHBoxLayout(bottom);
  bottomLayout->setContentsMargins(6, 4, 6, 4);
  sStatus = new QLabel(bottom);
  sStatus->setTextFormat(Qt::PlainText);
  Button1 = new QPushButton(QStringLiteral("Schliessen"), bottom);
  Button1->setDefault(true);
  bottomLayout->addWidget(sStatus, 1);
  bottomLayout->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menu);
  layout->addWidget(top);
  layout->addWidget(mainSplit_, 1);
  layout->addWidget(bottom);

  // Being a child of this window, the dialog goes with it and can keep a plain reference to it.
  FindDialog1 = new TFDebugFind(*this);
  // Must come after the splitter, the log pane and the history list exist, as it uses all three.
  FormCreate();
}

TFDebug::~TFDebug() = default;

// Starts with both optional panes hidden, which matches the unchecked history box.
void TFDebug::FormCreate() {
  SetLogPaneHeight(0);
  LB_Hist->hide();
}

// Divides the height of the main splitter between the markup and the log pane.
void TFDebug::SetLogPaneHeight(int height) {
  if (height <= 0) {
    pDebug->hide();
    return;
  }
  pDebug->show();
  // Before the first layout the splitter has no useful height, so at least 360 is assumed. A log
  // height of 200 then leaves 160 for the markup; one of 340 would leave 20, which is raised to
  // 40.
  const int total = std::max(mainSplit_->height(), 480 - 120);
  mainSplit_->setSizes({std::max(total - height, 40), height});
}

// Takes a snapshot: later changes in the browser show only after another call. Null returns at
// once and leaves the earlier contents and FBrowser in place.
void TFDebug::ShowBrowser(TQLBrowser* browser) {
  if (!browser) return;
  sFileName->setText(Text(browser->GetURL()));
  sSearch->setText(Text(browser->GetSearchTerms()));
  try {
    std::string markup;
    browser->GetDocumentMarkup(true, markup);
    // Carriage returns are replaced one for one, so the markup keeps its length.
    for (char& c : markup)
      if (c == '\r') c = '\n';
    SetMarkup(markup);
  } catch (const std::exception& e) {
    // A failure while fetching the markup only replaces the text; the conditions and counts below
    // are still filled in. The escapes are code page 1252 bytes, which SetMarkup converts.
    SetMarkup("XML-Code ist f\xFCr Win9x Memo-Anzeige zu gro\xDF, Exception:" + std::string(e.what()));
  }
  FConditions = browser->GetConditions();
  const TDocumentCounts counts = CountDocument(browser->FDocument.get());
  sCharCount->setText(QString::number(counts.Characters));
  sWordCount->setText(QString::number(counts.Words));
  sNodeCount->setText(QString::number(counts.Elements));
  // Set before ApplyDrawingAids, which works on FBrowser when the program has no shared drawing
  // aids. The browser just shown then takes the switches as they stand.
  FBrowser = browser;
  LogDebug("Anzahl TQLPanel:" + std::to_string(PanelCount));
  ApplyDrawingAids();
}

// Replacing the text also drops the selection, so the next search starts at the top.
void TFDebug::SetMarkup(const std::string& text) { Memo->setPlainText(Text(text)); }

void TFDebug::ShowHistory(const TStringList& history, int32_t index) {
  LB_Hist->clear();
  for (int i = 0; i < history.Count(); ++i) LB_Hist->addItem(Text(history[i]));
  // An index outside the list is not applied: with 3 entries, 0 to 2 select a row, while -1 and 3
  // do not.
  if (index >= 0 && index < LB_Hist->count()) LB_Hist->setCurrentRow(index);
}

// Qt passes a key release on to the parent when the focused control ignores it, so the window can
// react wherever the focus is.
void TFDebug::keyReleaseEvent(QKeyEvent* event) {
  FormKeyUp(event->key(), event->modifiers());
  QWidget::keyReleaseEvent(event);
}

// Escape closes the window, and F3 repeats the last search once a text has been stored.
void TFDebug::FormKeyUp(int key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Escape) close();
  if (key == Qt::Key_F3 && !FFindText.empty()) FindDialog1Find(FFindText, FFindMatchCase);
}

void TFDebug::cbShowHistClick() { LB_Hist->setVisible(cbShowHist->isChecked()); }

void TFDebug::Suchen1Click() {
  // The dialog's top left corner goes to the middle of the memo's lower edge, so it opens below
  // the markup instead of over it.
  const QPoint below = Memo->mapToGlobal(QPoint(Memo->width() / 2, Memo->height()));
  FindDialog1->move(below);
  FindDialog1->show();
  FindDialog1->raise();
}

// Searches forward without wrapping round. For "ab" in "abab" the first call selects 0 to 2, the
// second starts at 2 and selects 2 to 4, and the third starts at 4 and returns false.
bool TFDebug::FindDialog1Find(const std::string& text, bool matchCase) {
  if (text.empty()) return false;
  QTextCursor cursor = Memo->textCursor();
  // Without a selection the search starts at 0, wherever the caret stands.
  const int start = cursor.hasSelection() ? cursor.selectionEnd() : 0;
  QString haystack = Memo->toPlainText();
  QString needle = Text(text);
  if (!matchCase) {
    haystack = haystack.toLower();
    needle = needle.toLower();
  }
  const int at = static_cast<int>(haystack.indexOf(needle, start));
  if (at < 0) return false;
  // Only a match hides the dialog; after a miss it stays open for another text.
  FindDialog1->hide();
  Memo->setFocus();
  cursor.setPosition(at);
  // Moving with KeepAnchor leaves the anchor at the match's start and so selects it. The next call
  // continues from the end of this selection.
  cursor.setPosition(at + static_cast<int>(needle.size()), QTextCursor::KeepAnchor);
  Memo->setTextCursor(cursor);
  return true;
}

void TFDebug::bDeleteDebugClick() { mDebugLog->clear(); }

void TFDebug::Button2Click() {
  // Null before the first ShowBrowser and again once that browser has been deleted.
  if (!FBrowser) return;
  LogDebug("XML Statistik f\xFCr:" + plat::FromQString(sFileName->text()));
  LogDebug("===================");
  const std::string lines = FBrowser->GetElementStatistics();
  // Logs each CR LF separated line as an entry of its own. For "a\r\nb" end is 1 and start moves
  // to 3; the next search finds nothing, min turns npos into the size 4, and "b" is logged. A
  // final CR LF adds no empty entry.
  for (size_t start = 0, end; start < lines.size(); start = end + 2) {
    end = std::min(lines.find("\r\n", start), lines.size());
    LogDebug(lines.substr(start, end - start));
  }
  LogDebug("===================");
}

// Shows the conditions saved by the last ShowBrowser call, not the browser's present ones.
void TFDebug::Filter1Click() {
  if (context_.ShowMessage)
    context_.ShowMessage(FConditions);
  else
    QMessageBox::information(this, windowTitle(), plat::PlainWidgetText(Text(FConditions)));
}

void TFDebug::Systeminfo1Click() {
  const std::string report = BuildSystemInfoReport("");
  if (context_.ShowMessage)
    context_.ShowMessage(report);
  else
    QMessageBox::information(this, windowTitle(), plat::PlainWidgetText(Text(report)));
}

// These handlers share one function because it reads all three switches afresh each time.
void TFDebug::AlleTabellenRahmen1Click() { ApplyDrawingAids(); }
void TFDebug::AlleAbstzemitRahmen1Click() { ApplyDrawingAids(); }
void TFDebug::Profiler1Click() { ApplyDrawingAids(); }

// The switches are one setting of the program: every browser lays its page out again with
// them. Without that setting the browser shown here takes them.
void TFDebug::ApplyDrawingAids() {
  const bool tables = AlleTabellenRahmen1->isChecked();
  const bool paragraphs = AlleAbstzemitRahmen1->isChecked();
  const bool profiler = Profiler1->isChecked();
  if (TDrawingAids* aids = context_.DrawingAids) {
    // Compared before the new values are stored. The profiler is left out, so switching it alone
    // does not lay any page out again.
    const bool changed = aids->FrameTables != tables || aids->FrameParagraphs != paragraphs;
    aids->FrameTables = tables;
    aids->FrameParagraphs = paragraphs;
    aids->Profiler = profiler;
    if (!changed) return;
    // The browsers first: a relayout frees widgets (old table panels) that the list still names.
    std::vector<QPointer<TQLBrowser>> browsers;
    for (QWidget* widget : QApplication::allWidgets())
      if (auto* browser = dynamic_cast<TQLBrowser*>(widget)) browsers.emplace_back(browser);
    // A Relayout may delete widgets, a later browser in the list among them; its QPointer is then
    // null and is skipped.
    for (const QPointer<TQLBrowser>& browser : browsers)
      if (browser && browser->FDocument) browser->Relayout(false);
    return;
  }
  if (!FBrowser) return;
  TQLBrowserLayout& layout = FBrowser->Layout();
  const bool changed = layout.DebugFrameTables != tables || layout.DebugFrameParagraphs != paragraphs;
  layout.DebugFrameTables = tables;
  layout.DebugFrameParagraphs = paragraphs;
  layout.ElementProfilerOn = profiler;
  FBrowser->FProfiler = profiler;
  // Without a document there is nothing to lay out, but the switches stay stored in the layout.
  if (changed && FBrowser->FDocument) FBrowser->Relayout(false);
}

// Unhooks the logging first, so that no line can reach the list while the window is being deleted.
// If the owner has already deleted the window, the pointer is null and the delete does nothing.
TDebugWindowHolder::~TDebugWindowHolder() {
  if (logInstalled_) SetLogWindowLines(nullptr);
  delete window_.data();
}

// The owner counts only when a window is made; an existing one keeps its first owner. If that
// owner has deleted it, window_ is null and a new window is made.
TFDebug& TDebugWindowHolder::Open(QWidget* owner) {
  if (!window_) window_ = new TFDebug(owner, context_);
  return *window_;
}

TFDebug& TDebugWindowHolder::OpenWithLog(QWidget* owner, int logPaneHeight) {
  // Must be read before Open, which fills window_ and so hides whether the window is new.
  const bool made = !window_;
  TFDebug& window = Open(owner);
  if (made) {
    window.SetLogPaneHeight(logPaneHeight);
    SetLogWindowLines(window.mDebugLog);
    logInstalled_ = true;
    // The window goes with its owner: the logging must not keep its list.
    QObject::connect(window.mDebugLog, &QObject::destroyed, [] { SetLogWindowLines(nullptr); });
  }
  LogDebugToWindow = true;
  return window;
}
