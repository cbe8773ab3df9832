/*
 * Builds the print dialog's panes and its window, and writes most of what the user sets straight
 * into the printer and the settings. The panes reach those through the print-job host, and the
 * constructors and handlers test it for null. The choice pane turns caret-separated texts into
 * radio buttons and asks the host how much each would print. The printer pane switches the current
 * printer, and its status lines read that printer back from the settings. The range pane alone
 * keeps its result in its own fields. Asking the print system is put off until a pane is shown or
 * used.
 */
#include "output/printdialog.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <algorithm>

#include "core/gui/qtprinter.h"
#include "core/htmlchar.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/domnode.h"
#include "library/bookset/bookset.h"
#include "output/printbrowser.h"
#include "output/printhost.h"
#include "platform/stringlist.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"
#include "ui/imagebutton.h"

namespace {

// Null settings give a null language, so the constructors below can ask for captions without a
// host. The language stays owned by the settings.
const TQLLanguage* LanguageOf(const TTools* tools) { return tools ? tools->FLanguage.get() : nullptr; }

QString Text(const TQLLanguage* language, const char* key, const char* text) {
  return plat::ToQString(GetText(language, key, text));
}

// Empty parts are kept so that positions in two lists stay in step: "a^^b" gives "a", "" and "b",
// and an empty text gives one empty part. BuildItems matches captions and values by these
// positions.
std::vector<std::string> SplitCarets(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t caret = text.find('^', start);
    parts.push_back(text.substr(start, caret == std::string::npos ? std::string::npos : caret - start));
    if (caret == std::string::npos) break;
    start = caret + 1;
  }
  return parts;
}

// The width of the caption as drawn: the "&" that marks a shortcut letter takes no room, so
// "A&lle" is measured as "Alle". The callers add the space for the indicator or the button frame.
int CaptionWidth(const QWidget* control, const QString& text) {
  return control->fontMetrics().horizontalAdvance(QString(text).remove('&'));
}

// The book of a document URL: its folder part without a trailing "/".
std::string BookOfUrl(const std::string& url) {
  // Trailing separators of both kinds are cut one by one, so "a/b//" becomes "a/b"; a folder made
  // up only of separators ends up empty.
  std::string folder, name, suffix;
  SplitDocumentUrl(url, folder, name, suffix);
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

}  // namespace

// --- TPrintSelectGroup ---------------------------------------------------------------------

TPrintSelectGroup::TPrintSelectGroup(QWidget* parent, IPrintJobHost* host) : TQLPanel(parent, false), host_(host) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
}

// Rebuilds all choices from the stored texts. The four vectors run parallel: index i is the
// button, count label, job and parameter of one choice, so they must be cleared and filled
// together. The old widgets are deleted first because, as children of the panel, they would
// otherwise stay on it. An empty item text leaves the pane without choices.
void TPrintSelectGroup::BuildItems() {
  for (QRadioButton* button : FChoiceButtons) delete button;
  for (QLabel* label : FCountLabels) delete label;
  FChoiceButtons.clear();
  FCountLabels.clear();
  FChoiceJobs.clear();
  FChoiceParams.clear();
  if (FItemsText.empty()) return;
  const std::vector<std::string> lines = SplitCarets(FItemsText);
  const std::vector<std::string> values = SplitCarets(FValuesText);
  int top = 2;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto* button = new QRadioButton(plat::ToQString(DecodeEntities(lines[i], false)), this);
    button->move(2, top);
    button->show();
    auto* count = new QLabel(this);
    // A provisional place only: the label has no text yet, and ArrangeChoices aligns it to the
    // right once UpdateCounts has given it one.
    count->move(width() - 5, top);
    count->setVisible(FShowCounts);
    top += button->sizeHint().height();
    // There may be fewer values than captions; the surplus captions get a default job and an empty
    // parameter instead of reading past the end.
    TPrintJobName job = i < values.size() ? PrintJobFromValue(values[i]) : TPrintJobName{};
    FChoiceButtons.push_back(button);
    FCountLabels.push_back(count);
    FChoiceJobs.push_back(job.Job);
    FChoiceParams.push_back(job.Param);
  }
  UpdateCounts();
}

// Asks the host afresh for every choice, sets its count and enables it only if there is something
// to print. It also preselects the selection or the document. Without a host, settings or choices
// nothing changes, and the layout step at the end is skipped too.
void TPrintSelectGroup::UpdateCounts() {
  TTools* tools = host_ ? host_->Settings() : nullptr;
  if (!tools || FChoiceButtons.empty()) return;
  const TQLLanguage* language = LanguageOf(tools);
  TBookSet* books = host_->Books();
  std::unique_ptr<IPrintBrowser> browser;
  // Each call replaces the browser object held so far. It outlives the loop round, so the search
  // and stylesheet choices further down use the one that an earlier choice looked up.
  auto lookUp = [&] { browser = host_->Browsers().Source(host_->DefaultBrowser()); };
  bool selectionChecked = false;
  for (size_t i = 0; i < FChoiceButtons.size(); ++i) {
    int32_t count = 0;
    // Both start anew for each choice, so a job without a case of its own, or one whose source is
    // missing, ends up disabled.
    bool enabled = false;
    QRadioButton* button = FChoiceButtons[i];
    QLabel* label = FCountLabels[i];
    auto show = [&](const std::string& text) { label->setText(plat::ToQString(text)); };
    switch (FChoiceJobs[i]) {
      case PRT_SELECTION:
        lookUp();
        if (browser) {
          const bool selected = browser->HasSelection();
          // The radio buttons share one parent and therefore exclude each other: checking this one
          // unchecks the rest.
          button->setChecked(selected);
          if (selected) {
            count = 1;
            show(FormatDocumentCount(language, 1));
            enabled = true;
            selectionChecked = true;
          }
        }
        break;
      case PRT_DOKUMENT:
        // The document is the fallback choice. It must not take the check mark from a selection
        // found earlier in the loop, which is why the selection has to stand before the document
        // in the item list.
        if (!selectionChecked) button->setChecked(true);
        lookUp();
        enabled = browser && !browser->GetURL().empty();
        break;
      case PRT_PRINTMARKS:
        count = books ? books->Printmarks().Count() : 0;
        show(FormatDocumentCount(language, count));
        enabled = count > 0;
        break;
      case PRT_BOOK:
        lookUp();
        // Counts the documents in the folder of the page the default browser shows; without a book
        // set or browser the count is 0 and the choice is disabled.
        count = books && browser ? books->CountDocuments(BookOfUrl(browser->GetURL())) : 0;
        show(FormatDocumentCount(language, count));
        enabled = count > 0;
        break;
      case PRT_ALL:
        count = books ? books->CountDocuments("") : 0;
        show(FormatDocumentCount(language, count));
        enabled = count > 0;
        break;
      case PRT_NOTELIST:
        count = books ? static_cast<int32_t>(books->Notes().size()) : 0;
        show(FormatDocumentCount(language, count));
        enabled = count > 0;
        break;
      case PRT_BOOKMARKLIST:
        count = books ? books->Bookmarks().Count() : 0;
        show(FormatDocumentCount(language, count));
        enabled = count > 0;
        break;
      case PRT_SITEIDS: {
        count = browser && browser->ResultList() ? browser->GetResultCount() : 0;
        const int32_t pageSize = ParseInt(PrintOption(tools, Opt::BROWSERSEARCHRESULTS));
        // Turns hits into result pages, rounded up: 45 hits at 20 a page give (45 + 19) / 20 = 3,
        // and 0 hits stay 0. A page size of 0 or less skips the division and leaves the number of
        // hits.
        if (pageSize > 0) count = (count + pageSize - 1) / pageSize;
        enabled = count > 0;
        show(FormatResultPageCount(language, count));
        break;
      }
      case PRT_SEARCHRESULT:
        // Set before the query below is run, and not set back afterwards.
        tools->FVariables.SetValue("PRINTSTEP", "*");
        // A choice with a parameter runs that as its own query; one without takes the result list
        // already in the browser. A null hit list leaves the count at 0 and so disables the
        // choice.
        if (!FChoiceParams[i].empty()) {
          if (std::unique_ptr<TStringList> hits = host_->QueryHitList(FChoiceParams[i])) {
            count = hits->Count();
            show(FormatDocumentCount(language, count));
          }
        } else if (browser && browser->ResultList()) {
          count = browser->GetResultCount();
          // With endless paper the label gets no new text, but the count still decides whether the
          // choice is enabled.
          if (PrintOption(tools, Opt::PRINTENDLESSPAPER) != "1") show(FormatDocumentCount(language, count));
        }
        enabled = count > 0;
        break;
      case PRT_STYLESHEET:
        if (browser && browser->Document()) {
          // The stylesheet is really applied, only to learn whether it yields a document; the
          // result is dropped at once. Refreshing the counts therefore costs one transformation
          // per such choice.
          if (host_->ApplyStylesheet(browser->Document(), FChoiceParams[i])) {
            count = 1;
            show(FormatDocumentCount(language, 1));
            enabled = true;
          }
        }
        break;
      default: break;
    }
    button->setEnabled(enabled);
    label->setEnabled(enabled);
  }
  // The new texts change the label widths, so the right alignment has to be worked out again.
  ArrangeChoices();
}

// Gives PRT_NIX when no button is checked. GetSelectedParam searches in the same way, so the two
// results belong to the same choice as long as the check mark does not move between the calls.
tPRINT_JOBS TPrintSelectGroup::GetSelectedJob() const {
  for (size_t i = 0; i < FChoiceButtons.size(); ++i)
    if (FChoiceButtons[i]->isChecked()) return FChoiceJobs[i];
  return PRT_NIX;
}

std::string TPrintSelectGroup::GetSelectedParam() const {
  for (size_t i = 0; i < FChoiceButtons.size(); ++i)
    if (FChoiceButtons[i]->isChecked()) return FChoiceParams[i];
  return {};
}

// Buttons keep the row BuildItems gave them. Labels end 5 pixels before the right edge and are
// centred on their button: a 14 pixel label beside a 20 pixel button starts 3 pixels lower.
void TPrintSelectGroup::ArrangeChoices() {
  for (size_t i = 0; i < FChoiceButtons.size(); ++i) {
    QRadioButton* button = FChoiceButtons[i];
    button->resize(CaptionWidth(button, button->text()) + 40, button->sizeHint().height());
    QLabel* label = FCountLabels[i];
    label->adjustSize();
    label->move(width() - label->width() - 5, button->y() + (button->height() - label->height()) / 2);
  }
}

void TPrintSelectGroup::resizeEvent(QResizeEvent* event) {
  TQLPanel::resizeEvent(event);
  ArrangeChoices();
}

// --- TQLPrinterSelect ----------------------------------------------------------------------

TQLPrinterSelect::TQLPrinterSelect(QWidget* parent, IPrintJobHost* host, TQtPrinterSource* source)
    : TQLPanel(parent, false), host_(host), source_(source) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  const TQLLanguage* language = LanguageOf(host_ ? host_->Settings() : nullptr);
  FBox = new QGroupBox(Text(language, "PrinterSelect_Caption", "Drucker"), this);
  auto caption = [&](const char* key, const char* text) {
    auto* label = new QLabel(Text(language, key, text), FBox);
    label->adjustSize();
    return label;
  };
  FNameCaption = caption("PrinterSelect_Name", "Name:");
  FStatusCaption = caption("PrinterSelect_Status", "Status:");
  FTypeCaption = caption("PrinterSelect_Typ", "Typ:");
  FLocationCaption = caption("PrinterSelect_Standort", "Standort:");
  FCommentCaption = caption("PrinterSelect_Kommentar", "Kommentar:");
  FPrinters = new QComboBox(FBox);
  FPrinters->setEditable(false);
  FStatus = new QLabel(FBox);
  FType = new QLabel(FBox);
  FLocation = new QLabel(FBox);
  FComment = new QLabel(FBox);
  // What the printer system says of a printer is shown as it is.
  for (QLabel* label : {FStatus, FType, FLocation, FComment}) label->setTextFormat(Qt::PlainText);
  FProperties = new QPushButton(Text(language, "PrinterSelect_Properties", "&Eigenschaften"), FBox);
  // A push button in a dialog takes Return when it has the focus; Return is the dialog's
  // default button's (FormKeyUp), so this one answers only a click or the space bar.
  FProperties->setAutoDefault(false);
  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
  // filling the list or moving to the current printer does not switch printers.
  QObject::connect(FPrinters, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
    GuardedHandler("PrinterChange", [&] { PrinterChange(index); });
  });
  QObject::connect(FProperties, &QPushButton::clicked, this,
                   [this] { GuardedHandler("PropertiesClick", [this] { PropertiesClick(); }); });
  FPrinters->installEventFilter(this);
  // The size is set only after all controls exist, because resizeEvent calls Arrange, which uses
  // them without a null test. Qt holds back the resize event of a widget not yet shown, hence the
  // direct call of Arrange.
  resize(380, 150);
  Arrange();
}

void TQLPrinterSelect::showEvent(QShowEvent* event) {
  TQLPanel::showEvent(event);
  if (!filled_) FillPrinters();
}

void TQLPrinterSelect::FillPrinters() {
  // Set before the system is asked, so a failed attempt is not repeated at each show; the list is
  // still filled again when it gets the focus.
  filled_ = true;
  FPrinters->clear();
  if (!source_) return;
  // An exception ends the filling quietly and the names added so far stay. Each added name becomes
  // the current row, so the last one is shown until RefreshPrinters moves to the printer in use.
  try {
    for (const QString& name : source_->PrinterNames()) {
      FPrinters->addItem(name);
      FPrinters->setCurrentIndex(FPrinters->count() - 1);
    }
  } catch (...) {
  }
}

// The focus event is only watched and still goes on to the base class, so the combo box works as
// usual.
bool TQLPrinterSelect::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FPrinters && event->type() == QEvent::FocusIn)
    GuardedHandler("RefreshPrinters", [this] { RefreshPrinters(); });
  return TQLPanel::eventFilter(watched, event);
}

void TQLPrinterSelect::RefreshPrinters() {
  FillPrinters();
  TTools* tools = host_ ? host_->Settings() : nullptr;
  // The printer's index serves as the row, and PrinterChange hands the row back as an index; the
  // rows must therefore keep the order of PrinterNames.
  if (tools && tools->FPrinter) FPrinters->setCurrentIndex(tools->FPrinter->Index());
  UpdateStatus();
}

void TQLPrinterSelect::PrinterChange(int index) {
  // The row is checked against the source's present list, which may have become shorter since the
  // box was filled.
  if (!source_ || index < 0 || index >= source_->PrinterNames().size()) return;
  // The order matters: the source switches first, then the settings take over its current printer,
  // and only then can UpdateStatus show the new one, since it reads the settings.
  source_->UsePrinter(index);
  if (TTools* tools = host_ ? host_->Settings() : nullptr) {
    tools->FPrinter = source_->CurrentPrinter();
    if (tools->FPrinter) LogPrinterDetails(*tools->FPrinter);
  }
  UpdateStatus();
}

TPrinterFacts TQLPrinterSelect::PrinterFactsOf(const std::string& name) {
  TPrinterFacts facts;
  // The PDF target is not a system printer, so it is answered before the lookup, which would throw
  // for an unknown name. Its status stays 0.
  if (name == kPdfFileTarget) {
    facts.Type = "PDF";
    return facts;
  }
  const QPrinterInfo info = QPrinterInfo::printerInfo(plat::ToQString(name));
  if (info.isNull()) throw std::runtime_error("Error getting handle to current printer.");
  // Qt's states are translated into CUPS terms so that PrinterStatusText has one form to deal
  // with. Aborted and Error both count as stopped; only Error carries a reason.
  switch (info.state()) {
    case QPrinter::Idle: facts.Status = CupsPrinterStatus(TCupsPrinterState::Idle, {}); break;
    case QPrinter::Active: facts.Status = CupsPrinterStatus(TCupsPrinterState::Processing, {}); break;
    case QPrinter::Aborted: facts.Status = CupsPrinterStatus(TCupsPrinterState::Stopped, {}); break;
    case QPrinter::Error: facts.Status = CupsPrinterStatus(TCupsPrinterState::Stopped, "other-error"); break;
  }
  facts.Type = plat::FromQString(info.makeAndModel());
  facts.Location = plat::FromQString(info.location());
  facts.Comment = plat::FromQString(info.description());
  return facts;
}

// Without a current printer the lines keep their text. They also do when the lookup throws: the
// message is logged and shown, and the function returns before any label is touched.
void TQLPrinterSelect::UpdateStatus() {
  TTools* tools = host_ ? host_->Settings() : nullptr;
  if (!tools || !tools->FPrinter) return;
  TPrinterFacts facts;
  try {
    facts = PrinterFactsOf(tools->FPrinter->Name());
  } catch (const std::exception& error) {
    LogError(error.what());
    QMessageBox::warning(this, QString(), plat::PlainWidgetText(QString::fromLatin1(error.what())));
    return;
  }
  FStatus->setText(plat::ToQString(PrinterStatusText(facts.Status)));
  FType->setText(plat::ToQString(facts.Type));
  FLocation->setText(plat::ToQString(facts.Location));
  FComment->setText(plat::ToQString(facts.Comment));
  Arrange();
}

void TQLPrinterSelect::PropertiesClick() {
  QPrinter* printer = host_ ? host_->MainPrinter() : nullptr;
  if (!printer) return;
  try {
    // The dialog changes the host's printer object itself. Only after it is accepted are the
    // printer and the orientation copied to the settings, landscape as 1 and any other as 0.
    QPageSetupDialog dialog(printer, this);
    if (dialog.exec() != QDialog::Accepted) return;
    if (TTools* tools = host_->Settings()) {
      tools->FPrinter = source_ ? source_->CurrentPrinter() : tools->FPrinter;
      tools->FPrinterOrientation = printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    }
  } catch (...) {
  }
}

// The value column starts 5 pixels after the comment caption. The list takes what the button
// leaves, but at least 40 pixels: at width 380, with the column at 80 and a 90 pixel button, it
// gets 380 - 10 - 90 - 10 - 80 = 190.
void TQLPrinterSelect::Arrange() {
  FBox->setGeometry(0, 0, width(), height());
  FNameCaption->move(10, 20);
  FStatusCaption->move(10, FNameCaption->y() + FNameCaption->height() + 10);
  FTypeCaption->move(10, FStatusCaption->y() + FStatusCaption->height() + 5);
  FLocationCaption->move(10, FTypeCaption->y() + FTypeCaption->height() + 5);
  FCommentCaption->move(10, FLocationCaption->y() + FLocationCaption->height() + 5);
  const int left = FCommentCaption->x() + FCommentCaption->width() + 5;
  const int buttonWidth = CaptionWidth(FProperties, FProperties->text()) + 12;
  const int listHeight = FPrinters->sizeHint().height();
  FPrinters->setGeometry(left, FNameCaption->y() - 2, std::max(40, width() - 10 - buttonWidth - 10 - left),
                         listHeight);
  FProperties->setGeometry(width() - 10 - buttonWidth, FPrinters->y(), buttonWidth, listHeight);
  const std::pair<QLabel*, QLabel*> rows[] = {
      {FStatus, FStatusCaption}, {FType, FTypeCaption}, {FLocation, FLocationCaption}, {FComment, FCommentCaption}};
  for (const auto& [value, caption] : rows) value->setGeometry(left, caption->y(), width() - left - 10, caption->height());
}

void TQLPrinterSelect::resizeEvent(QResizeEvent* event) {
  TQLPanel::resizeEvent(event);
  Arrange();
}

// --- TQLPrintCopies ------------------------------------------------------------------------

TQLPrintCopies::TQLPrintCopies(QWidget* parent, IPrintJobHost* host) : TQLPanel(parent, false), host_(host) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  // Without settings the panel stays empty and both pointers stay null, which is why LoadCopies
  // and resizeEvent test them.
  if (!host_ || !host_->Settings()) return;
  FLabel = new QLabel(Text(LanguageOf(host_->Settings()), "PrintCopies_Copies", "Anzahl der Exemplare:"), this);
  FLabel->adjustSize();
  FCopies = new QSpinBox(this);
  FCopies->setRange(1, 100);
  FCopies->setValue(1);
  // The count comes from the printer when the panel is first shown: asking for the
  // printer loads the print system, which the layout's hidden print window need not.
  QObject::connect(FCopies, QOverload<int>::of(&QSpinBox::valueChanged), this,
                   [this](int value) { GuardedHandler("CopiesChange", [&] { CopiesChange(value); }); });
  resize(260, FCopies->sizeHint().height() + 4);
}

void TQLPrintCopies::LoadCopies() {
  QPrinter* printer = host_ ? host_->MainPrinter() : nullptr;
  if (!printer || !FCopies) return;
  // Signals are blocked so that showing the count does not write it back. A printer set to 150
  // copies shows 100 here and keeps its 150 until the user changes the box.
  const QSignalBlocker quiet(FCopies);
  FCopies->setValue(std::clamp(printer->copyCount(), 1, 100));
}

void TQLPrintCopies::showEvent(QShowEvent* event) {
  TQLPanel::showEvent(event);
  // Loads once only, so a later show does not replace the number in the box.
  if (copiesLoaded_) return;
  copiesLoaded_ = true;
  LoadCopies();
}

void TQLPrintCopies::CopiesChange(int value) {
  if (QPrinter* printer = host_ ? host_->MainPrinter() : nullptr) printer->setCopyCount(value);
}

void TQLPrintCopies::resizeEvent(QResizeEvent* event) {
  TQLPanel::resizeEvent(event);
  if (!FLabel || !FCopies) return;
  // The layout sets the font after the label was made.
  FLabel->adjustSize();
  const int height = FCopies->sizeHint().height();
  // At width 260 with a 120 pixel label the box starts at 125 and is 260 - 120 - 10 = 130 wide,
  // which leaves 5 pixels at the right edge.
  FCopies->setGeometry(FLabel->width() + 5, (this->height() - height) / 2,
                       std::max(40, width() - FLabel->width() - 10), height);
  FLabel->move(0, FCopies->y() + (height - FLabel->height()) / 2);
}

// --- TQLPrintRange -------------------------------------------------------------------------

TQLPrintRange::TQLPrintRange(QWidget* parent, const TQLLanguage* language) : TQLPanel(parent, false) {
  SetBevelOuter(TBevelCut::bvNone);
  SetBevelInner(TBevelCut::bvNone);
  auto text = [&](const char* key, const char* def) { return plat::ToQString(GetText(language, key, def) + "   "); };
  sInfo = new QLabel(text("PrintRange_Caption", "Druckbereich:"), this);
  rAll = new QRadioButton(text("PrintRange_All", "A&lle"), this);
  rAll->setObjectName("rAll");
  // The whole range is the starting choice, so the two page fields and their captions begin
  // disabled; RadioClick enables them for rRange.
  rAll->setChecked(true);
  rRange = new QRadioButton(text("PrintRange_Pages", "&Seiten"), this);
  rRange->setObjectName("rRange");
  sfrom = new QLabel(text("PrintRange_from", "&von:"), this);
  efrom = new QLineEdit(this);
  sto = new QLabel(text("PrintRange_to", "&bis:"), this);
  eto = new QLineEdit(this);
  rCurrent = new QRadioButton(text("PrintRange_Current", "&Aktuelle Seite"), this);
  rCurrent->setObjectName("rCurrent");
  sfrom->setBuddy(efrom);
  sto->setBuddy(eto);
  for (QWidget* w : {static_cast<QWidget*>(sfrom), static_cast<QWidget*>(efrom), static_cast<QWidget*>(sto),
                     static_cast<QWidget*>(eto)})
    w->setEnabled(false);
  for (QRadioButton* r : {rAll, rRange, rCurrent})
    QObject::connect(r, &QRadioButton::clicked, this,
                     [this, r] { GuardedHandler("RadioClick", [&] { RadioClick(r); }); });
  for (QLineEdit* e : {efrom, eto})
    QObject::connect(e, &QLineEdit::textChanged, this,
                     [this, e] { GuardedHandler("EditChange", [&] { EditChange(e); }); });
  // The height must be set before Arrange, which centres the controls in it. The width comes last
  // because it is taken from where the last control ends.
  resize(width(), std::max(24, rAll->sizeHint().height() + 4));
  Arrange();
  resize(rCurrent->x() + rCurrent->width() + 10, height());
}

// Starts over with the whole document: 12 pages give the range 1 to 12 and the same numbers in the
// fields. The fields' signals are blocked, since textChanged also fires for text set by code and
// would run EditChange halfway through.
void TQLPrintRange::SetPageCount(int32_t count) {
  FToPage = FTotalPages = count;
  FFromPage = 1;
  const QSignalBlocker a(efrom), b(eto);
  efrom->setText(QStringLiteral("1"));
  eto->setText(QString::number(count));
}

void TQLPrintRange::SetCurrentPage(int32_t page) {
  // Remembered whichever button is checked, because RadioClick needs it when the user turns to the
  // current page later.
  FShownPage = page;
  if (rCurrent->isChecked()) {
    FFromPage = FToPage = page;
    Clamp();
  }
}

void TQLPrintRange::SelectAll() {
  // Runs when control is back in the event loop, and is dropped if the panel is destroyed before
  // that. RadioClick is called by hand because setChecked does not emit clicked.
  QMetaObject::invokeMethod(
      this,
      [this] {
        rAll->setChecked(true);
        RadioClick(rAll);
      },
      Qt::QueuedConnection);
}

// The sender is used only for the log; the range follows from which button is checked. The typed
// numbers are read again here because EditChange ignores them while another button is checked.
void TQLPrintRange::RadioClick(QObject* sender) {
  if (sender)
    LogDebug("rClicked:" + plat::FromQString(sender->objectName()) + " classname:" + sender->metaObject()->className());
  else
    LogDebug("rClicked NIL");
  const bool range = rRange->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(sfrom), static_cast<QWidget*>(efrom), static_cast<QWidget*>(sto),
                     static_cast<QWidget*>(eto)})
    w->setEnabled(range);
  if (rAll->isChecked()) {
    FFromPage = 1;
    FToPage = FTotalPages;
    LogDebug("rAll checked");
  } else if (range) {
    FFromPage = ParseInt(plat::FromQString(efrom->text()));
    FToPage = ParseInt(plat::FromQString(eto->text()));
    LogDebug("rRange checked");
  } else if (rCurrent->isChecked()) {
    FFromPage = FToPage = FShownPage;
    LogDebug("rCurrent checked");
  }
  Clamp();
}

void TQLPrintRange::EditChange(QObject* sender) {
  if (!rRange->isChecked()) return;
  if (sender == efrom) FFromPage = ParseInt(plat::FromQString(efrom->text()));
  if (sender == eto) FToPage = ParseInt(plat::FromQString(eto->text()));
  Clamp();
}

// With 12 pages in total, a typed 0 to 20 becomes 1 to 12. Only the fields for the range change;
// the text in the edits stays as typed.
void TQLPrintRange::Clamp() {
  if (FFromPage < 1) FFromPage = 1;
  if (FToPage > FTotalPages) FToPage = FTotalPages;
}

// Places the controls from left to right, each one starting from the end of the one before, so the
// order of the calls is the order on screen. A control 18 pixels high in a panel of 24 gets top 3.
void TQLPrintRange::Arrange() {
  auto centre = [&](QWidget* w, int left, int width) {
    const int h = w->sizeHint().height();
    w->setGeometry(left, (height() - h) / 2, width, h);
  };
  auto radioWidth = [&](QRadioButton* r) { return CaptionWidth(r, r->text()) + 15 + r->iconSize().width(); };
  centre(sInfo, 2, CaptionWidth(sInfo, sInfo->text()) + 2);
  centre(rAll, sInfo->x() + sInfo->width() + 5, radioWidth(rAll));
  centre(rRange, rAll->x() + rAll->width() + 20, radioWidth(rRange));
  centre(sfrom, rRange->x() + rRange->width() + 5, CaptionWidth(sfrom, sfrom->text()) + 2);
  centre(efrom, sfrom->x() + sfrom->width() + 2, 30);
  centre(sto, efrom->x() + efrom->width() + 5, CaptionWidth(sto, sto->text()) + 2);
  centre(eto, sto->x() + sto->width() + 2, 30);
  centre(rCurrent, eto->x() + eto->width() + 20, radioWidth(rCurrent));
}

void TQLPrintRange::resizeEvent(QResizeEvent* event) {
  TQLPanel::resizeEvent(event);
  Arrange();
}

// --- TFPrintWindow -------------------------------------------------------------------------

TFPrintWindow::TFPrintWindow(QWidget* owner) : QDialog(owner) { setWindowTitle(QStringLiteral("FPrintWindow")); }

// Each child is tested before its own children, and the first match ends the search; null means
// the layout has no default button. The lambda is held in a std::function so that it can call
// itself.
TQLButton* TFPrintWindow::FindDefaultButton() const {
  std::function<TQLButton*(const QObject*)> search = [&](const QObject* parent) -> TQLButton* {
    for (QObject* child : parent->children()) {
      if (auto* button = dynamic_cast<TQLButton*>(child); button && button->FDefault) return button;
      if (TQLButton* found = search(child)) return found;
    }
    return nullptr;
  };
  return search(this);
}

void TFPrintWindow::FormClose() { hide(); }

// Escape goes through close() and so through closeEvent. Return without a default button is not
// consumed, and keyReleaseEvent passes it on to QDialog.
bool TFPrintWindow::FormKeyUp(int key) {
  if (key == Qt::Key_Escape) {
    close();
    return true;
  }
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    if (TQLButton* button = FindDefaultButton()) {
      button->DoClick();
      return true;
    }
  }
  return false;
}

void TFPrintWindow::keyReleaseEvent(QKeyEvent* event) {
  if (FormKeyUp(event->key())) {
    event->accept();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void TFPrintWindow::closeEvent(QCloseEvent* event) {
  // Hiding comes first: QDialog's own handler then finds the window invisible and accepts the
  // close without calling reject().
  FormClose();
  QDialog::closeEvent(event);
}

// QDialog calls this when Escape is pressed, before FormKeyUp sees the key released. The base call
// sets the dialog result, which hiding alone would not do.
void TFPrintWindow::reject() {
  FormClose();
  QDialog::reject();
}
