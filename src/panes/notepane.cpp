/*
 * Shows one note as coloured text, a list of attached files and an owner line, and turns these
 * widgets into a single note string and back. Loading splits the string into its parts and fills
 * the widgets, which marks the pane as modified, so SetNoteText clears that mark last. Reading
 * back, mailing and exporting take the text through Lines, while printing lays out a clone of the
 * editor's document. Dialogs, printer, desktop and mail are callbacks in FContext, tested before
 * they are called because each may be empty. Menu commands run through RunMenuCommand, which
 * catches what they throw.
 */
#include "panes/notepane.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QSplitter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <cmath>

#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "library/bookset/bookset.h"
#include "core/gui/qtprinter.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/widgettext_qt.h"

namespace {

// The item data under this role is the full native path. The caption is only the file name and may
// be edited, so code that needs the file must read this role and not the text.
constexpr int kPathRole = Qt::UserRole + 1;

// ColorizeUrls and OpenWordAt share this test, so the coloured stretch and the opened address end
// at the same character.
bool IsWordEnd(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// The position must not lie beyond the end of the text: the subtraction is unsigned and would
// wrap. A position exactly at the end leaves 0 characters and gives false. Case does not matter,
// so "HTTP:" matches too.
bool StartsWithScheme(const std::string& text, size_t at) {
  for (const char* scheme : {"http:", "ftp:", "mailto:"}) {
    const size_t length = std::char_traits<char>::length(scheme);
    if (text.size() - at >= length && plat::LowerCase(text.substr(at, length)) == scheme) return true;
  }
  return false;
}

int32_t MarginDots(int32_t millimetres, double dotsPerMm) {
  return static_cast<int32_t>(std::nearbyint(millimetres * dotsPerMm));
}

// A dot counts only after the last slash or backslash: "a.b/note" with ".rtf" becomes
// "a.b/note.rtf", while "note.old.txt" becomes "note.old.rtf". Without a usable dot the extension
// is appended.
std::string ChangeExtension(const std::string& name, const std::string& extension) {
  const size_t slash = name.find_last_of("/\\");
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name + extension;
  return name.substr(0, dot) + extension;
}

}  // namespace

TNotePrintRect NotePrintRect(int32_t dpiY, int32_t pageWidth, int32_t pageHeight,
                             const std::array<int32_t, 4>& margins) {
  // Dots per millimetre: at 600 dpi this is about 23.62, so a margin of 20 mm gives 472 dots, and
  // on a page 4960 wide the right edge lies at 4488. Nothing is clamped here; oversized margins
  // can cross, and PrintNote keeps the size at 1 or more.
  const double r = dpiY / 25.4;
  TNotePrintRect rect;
  rect.Left = MarginDots(margins[0], r);
  rect.Top = MarginDots(margins[1], r);
  rect.Right = pageWidth - MarginDots(margins[2], r);
  rect.Bottom = pageHeight - MarginDots(margins[3], r);
  return rect;
}

TQLNote::TQLNote(QWidget* owner, bool transparent, TNoteContext context)
    : TQLPanel(owner, transparent), FContext(std::move(context)) {
  OwnerLabel = new QLabel(this);
  OwnerLabel->setFrameShape(QFrame::Box);
  OwnerLabel->setTextFormat(Qt::PlainText);
  OwnerLabel->hide();
  Splitter = new QSplitter(Qt::Vertical, this);
  Editor = new QTextEdit(Splitter);
  Editor->setAcceptRichText(true);
  Editor->setTabChangesFocus(false);
  Editor->setLineWrapMode(QTextEdit::WidgetWidth);
  Editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Editor->setFrameShape(QFrame::NoFrame);
  // With drops refused here, a file dragged over the text is offered to the pane behind it, whose
  // dropEvent adds it as an attachment.
  Editor->setAcceptDrops(false);
  // Mouse events of a text editor arrive at its viewport, so a filter on the editor itself would
  // not see the double click.
  Editor->viewport()->installEventFilter(this);
  // The signal also fires for changes made by code, not only for typing; loading a note therefore
  // sets the mark as well.
  connect(Editor, &QTextEdit::textChanged, this, [this] { Modified = true; });
  Attachments = new QListWidget(Splitter);
  Attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
  Attachments->setViewMode(QListView::ListMode);
  Attachments->setFlow(QListView::LeftToRight);
  Attachments->setWrapping(true);
  Attachments->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Splitter->setOpaqueResize(true);
  Splitter->setChildrenCollapsible(true);
  // The list starts with no height and takes no room until AddAttachment opens it.
  Splitter->setSizes({1000, 0});

  EditorMenu = new QMenu(this);
  // The work is moved into the connection and lives as long as it does. It must capture only what
  // outlives the menu, here the pane itself.
  const auto add = [this](QMenu* menu, const char* key, const char* text, std::function<void()> work) {
    QAction* action = menu->addAction(plat::ToQString(Text(key, text)));
    connect(action, &QAction::triggered, this, [this, work = std::move(work)] { RunMenuCommand(work); });
  };
  add(EditorMenu, "Note_TextCut", "Ausschneiden", [this] { Editor->cut(); });
  add(EditorMenu, "Note_TextCopy", "Kopieren", [this] { Editor->copy(); });
  // The umlauts are single bytes written as hex escapes. Such an escape runs on over every
  // following hex digit: "g" ends it here, but the "ff" after \xD6 in the attachment menu would be
  // swallowed, hence the split literal there.
  add(EditorMenu, "Note_TextPaste", "Einf\xFCgen", [this] { Editor->paste(); });
  // textCursor() returns a copy, yet the removal works because the copy edits the same document.
  add(EditorMenu, "Note_TextDelete", "L\xF6schen", [this] { Editor->textCursor().removeSelectedText(); });
  EditorMenu->addSeparator();
  add(EditorMenu, "Note_Print", "Notiz drucken", [this] { PrintNote(); });
  add(EditorMenu, "Note_Copy", "Notiz kopieren", [this] { CopyNote(); });
  add(EditorMenu, "Note_Export", "Notiz exportieren", [this] { ExportNote(); });
  Editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Editor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { EditorMenu->popup(Editor->mapToGlobal(at)); });

  AttachmentMenu = new QMenu(this);
  // No "Drucken" (Note_Attach_Print): an attachment is any file, and the desktop takes
  // files only to open them.
  add(AttachmentMenu, "Note_Attach_Open", "\xD6" "ffnen", [this] { OpenAttachments("open"); });
  AttachmentMenu->addSeparator();
  add(AttachmentMenu, "Note_Attach_Add", "Hinzuf\xFCgen", [this] {
    if (!FContext.ChooseOpenFiles) return;
    for (const std::string& path : FContext.ChooseOpenFiles("Alle Dateien (*.*)|*.*")) AddAttachment(path);
  });
  add(AttachmentMenu, "Note_Attach_Delete", "Entfernen", [this] { DeleteSelectedAttachments(); });
  Attachments->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Attachments, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { AttachmentMenu->popup(Attachments->mapToGlobal(at)); });
  setAcceptDrops(true);
  Resize();
}

std::string TQLNote::Text(const char* key, const char* text) const { return GetText(FContext.Language, key, text); }

void TQLNote::RunMenuCommand(const std::function<void()>& work) {
  // A failure ends the command here, inside the menu's event: the note stays as it is and
  // the reader is told.
  try {
    work();
  } catch (const std::exception& error) {
    LogError(std::string("Exception in TQLNote:") + error.what());
    if (FContext.TellFailure) FContext.TellFailure(error.what());
  }
}

void TQLNote::Resize() {
  TQLPanel::Resize();
  if (!Splitter) return;
  const int border = BorderWidth();
  int top = border;
  const int width = std::max(0, this->width() - 2 * border);
  // isHidden() tells whether the label itself was hidden, even while the pane is not on screen
  // yet. isVisible() would be false then, and the first layout would leave out the owner line.
  if (OwnerLabel && !OwnerLabel->isHidden()) {
    const int height = OwnerLabel->sizeHint().height();
    OwnerLabel->setGeometry(border, top, width, height);
    top += height;
  }
  Splitter->setGeometry(border, top, width, std::max(0, this->height() - border - top));
}

void TQLNote::SetColor(TColor color) {
  PaneColour = color;
  TQLPanel::SetColor(color);
  const QColor pane = ColorToQColor(color);
  for (QWidget* widget : {static_cast<QWidget*>(Editor), static_cast<QWidget*>(Attachments)}) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Base, pane);
    widget->setPalette(palette);
  }
  // The owner line a shade darker: the colour value less $222222, as plain numbers.
  QPalette palette = OwnerLabel->palette();
  // For example, a plain value of 0xFFFFFF gives 0xDDDDDD. The label paints this Window colour
  // only because its background filling is switched on below.
  palette.setColor(QPalette::Window, ColorToQColor(PlainColor(color) - 0x222222u));
  OwnerLabel->setAutoFillBackground(true);
  OwnerLabel->setPalette(palette);
  update();
}

void TQLNote::SetReadOnly(bool readOnly) {
  ReadOnly = readOnly;
  Editor->setReadOnly(readOnly);
  // The captions of an editable note's attachments can be renamed in place; the stored
  // path stays as it was.
  Attachments->setEditTriggers(readOnly ? QAbstractItemView::NoEditTriggers
                                        : QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
  // The edit triggers serve the whole list, but each item also needs its own editable flag. Items
  // added later get theirs in AddAttachment from ReadOnly.
  for (int i = 0; i < Attachments->count(); ++i) {
    QListWidgetItem* item = Attachments->item(i);
    item->setFlags(readOnly ? item->flags() & ~Qt::ItemIsEditable : item->flags() | Qt::ItemIsEditable);
  }
}

void TQLNote::SetOwner(const std::string& owner) {
  FOwner = owner;
  OwnerLabel->setText(plat::ToQString(owner));
  // The visibility has to change before Resize, which reserves the height of the line only when
  // the label is not hidden.
  OwnerLabel->setVisible(!owner.empty());
  Resize();
}

std::vector<std::string> TQLNote::Lines() const {
  std::vector<std::string> lines;
  const std::string text = plat::FromQString(Editor->toPlainText());
  if (text.empty()) return lines;
  size_t at = 0;
  for (;;) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // Only one empty line at the end is dropped: "a\nb\n" gives "a" and "b", while "a\n\n" keeps "a"
  // and an empty line. This undoes the line break that ParseNoteText puts after the last line.
  if (!lines.empty() && lines.back().empty() && text.back() == '\n') lines.pop_back();
  return lines;
}

std::vector<std::string> TQLNote::AttachmentPaths() const {
  std::vector<std::string> paths;
  for (int i = 0; i < Attachments->count(); ++i)
    paths.push_back(plat::FromNativePath(Attachments->item(i)->data(kPathRole).toString().toStdString()));
  return paths;
}

std::string TQLNote::GetNoteText() {
  if (!Editor || !Attachments) return {};
  TNoteParts parts;
  parts.Lines = Lines();
  parts.Attachments = AttachmentPaths();
  parts.Owner = FOwner;
  return FormatNoteString(parts);
}

void TQLNote::SetNoteText(const std::string& note) {
  ParseNoteText(note);
  // Must follow the parsing, since filling the editor and adding attachments both set the mark.
  Modified = false;
}

void TQLNote::ParseNoteText(const std::string& note) {
  if (!Editor || !Attachments) return;
  Editor->clear();
  Attachments->clear();
  const TNoteParts parts = ParseNoteString(note);
  SetOwner(parts.Owner);
  for (const std::string& path : parts.Attachments) AddAttachment(path);
  std::string text;
  for (const std::string& line : parts.Lines) text += line + "\r\n";
  ColorizeUrls(text);
}

void TQLNote::ColorizeUrls(const std::string& text) {
  QTextCursor cursor(Editor->document());
  cursor.movePosition(QTextCursor::Start);
  QTextCharFormat black;
  black.setForeground(Qt::black);
  QTextCharFormat url;
  url.setForeground(ColorToQColor(0xFF0000));
  const QTextCharFormat* current = &black;
  std::string run;
  // The CR of a CR LF pair is dropped before inserting. A pair is never split over two runs,
  // because an address already ends at the CR and the LF then follows in the same run.
  const auto flush = [&] {
    std::string plain;
    for (size_t i = 0; i < run.size(); ++i)
      if (!(run[i] == '\r' && i + 1 < run.size() && run[i + 1] == '\n')) plain += run[i];
    cursor.insertText(plat::ToQString(plain), *current);
    run.clear();
  };
  bool inUrl = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsWithScheme(text, i)) {
      flush();
      current = &url;
      inUrl = true;
    } else if (inUrl && IsWordEnd(text[i])) {
      flush();
      current = &black;
      inUrl = false;
    }
    run += text[i];
  }
  flush();
  PlaceCursorAtTextEnd();
}

void TQLNote::PlaceCursorAtTextEnd() {
  if (!Editor) return;
  // The line break after the last line makes no line of its own: the cursor waits at the
  // end of the last line, so what the reader types goes on with it.
  QTextCursor cursor(Editor->document());
  cursor.movePosition(QTextCursor::End);
  if (Editor->toPlainText().endsWith(QLatin1Char('\n'))) cursor.movePosition(QTextCursor::PreviousCharacter);
  Editor->setTextCursor(cursor);
  // Without this, text typed after a note that ends in an address would go on in the address
  // colour.
  QTextCharFormat plain;
  plain.setForeground(Qt::black);
  Editor->setCurrentCharFormat(plain);
}

void TQLNote::FocusTextEnd() {
  if (!Editor || Editor->isReadOnly()) return;
  PlaceCursorAtTextEnd();
  Editor->setFocus(Qt::OtherFocusReason);
}

bool TQLNote::OpenWordAt(int position) {
  const std::string text = plat::FromQString(Editor->toPlainText());
  // A negative position counts as 0 and one past the end as the end. From there the search goes
  // back to the start of the word, and only a word that begins with a scheme is opened.
  size_t start = std::min(static_cast<size_t>(std::max(position, 0)), text.size());
  while (start > 0 && !IsWordEnd(text[start - 1])) --start;
  if (!StartsWithScheme(text, start)) return false;
  size_t end = start;
  while (end < text.size() && !IsWordEnd(text[end])) ++end;
  const std::string address = plat::Trim(text.substr(start, end - start));
  if (FContext.ShellExecute) FContext.ShellExecute(address, "open");
  return true;
}

bool TQLNote::eventFilter(QObject* watched, QEvent* event) {
  if (Editor && watched == Editor->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    OpenWordAt(Editor->cursorForPosition(mouse->position().toPoint()).position());
  }
  // The double click is passed on after the address is opened, not consumed here.
  return TQLPanel::eventFilter(watched, event);
}

void TQLNote::AddAttachment(const std::string& path) {
  // A path outside Windows-1252 reaches here escaped; the list holds the file's own name.
  const QString native = QString::fromStdString(plat::NativePath(path));
  const QFileInfo info(native);
  auto* item = new QListWidgetItem(info.fileName(), Attachments);
  item->setData(kPathRole, native);
  if (!ReadOnly) item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setToolTip(plat::PlainToolTip(native));
  if (info.exists()) item->setIcon(QFileIconProvider().icon(info));
  // A list lower than 40 pixels is opened to 40: a splitter 300 high is divided into 260 and 40.
  // Before the first layout the height may be 0, so at least 80 is assumed and neither part gets a
  // negative size.
  if (Attachments->height() < 40) {
    const int total = std::max(Splitter->height(), 80);
    Splitter->setSizes({total - 40, 40});
  }
  Modified = true;
}

void TQLNote::DeleteSelectedAttachments() {
  // Deleting an item also takes it out of the list widget. The loop runs over a separate list of
  // pointers, so this does not disturb it; the files themselves stay on disk.
  for (QListWidgetItem* item : Attachments->selectedItems()) delete item;
}

void TQLNote::OpenAttachments(const std::string& verb) {
  if (!FContext.ShellExecute) return;
  for (QListWidgetItem* item : Attachments->selectedItems())
    FContext.ShellExecute(plat::FromQString(item->data(kPathRole).toString()), verb);
}

void TQLNote::dragEnterEvent(QDragEnterEvent* event) {
  // Without this acceptance Qt delivers no drop, so dragged plain text never reaches dropEvent.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TQLNote::dropEvent(QDropEvent* event) {
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) AddAttachment(plat::FromNativePath(url.toLocalFile().toStdString()));
  event->acceptProposedAction();
}

void TQLNote::CopyNote() {
  if (!Editor) return;
  // Copying takes only the selection, so everything is selected for a moment; the saved cursor
  // brings back the reader's position and selection.
  const QTextCursor before = Editor->textCursor();
  Editor->selectAll();
  Editor->copy();
  Editor->setTextCursor(before);
}

void TQLNote::ExportNote() {
  if (!Editor || !FContext.ChooseSaveFile) return;
  // The filters count from 1, so the dialog opens on Rich Text. It writes the reader's choice
  // back, and ExportNoteTo sets the extension to match.
  int index = 2;
  const std::string name = FContext.ChooseSaveFile("Textdateien (*.txt)|*.TXT|Rich Text Format (*.rtf)|*.RTF", index,
                                                   FContext.DocumentsFolder, ".rtf");
  if (name.empty()) return;
  ExportNoteTo(name, index == 2);
}

std::string TQLNote::ExportTypeChange(const std::string& fileName, const std::string& pattern) {
  const size_t dot = pattern.find('.');
  if (dot == std::string::npos || fileName.find('.') == std::string::npos) return fileName;
  // "*.RTF;*.DOC" yields ".RTF", and without a ";" the rest of the pattern is taken. The result is
  // lower-cased as a whole, so "Note.TXT" becomes "note.rtf".
  const std::string extension = pattern.substr(dot, pattern.find(';', dot) - dot);
  return plat::LowerCase(ChangeExtension(fileName, extension));
}

std::string TQLNote::ExportNoteTo(const std::string& fileName, bool rtf) {
  const std::string path = ChangeExtension(fileName, rtf ? ".rtf" : ".txt");
  std::string bytes;
  const std::vector<std::string> lines = Lines();
  if (rtf && FContext.LinesToRtf) {
    bytes = FContext.LinesToRtf(lines);
  } else {
    for (const std::string& line : lines) bytes += line + "\r\n";
  }
  std::string error;
  // A failed write leaves by exception. The menu command catches it in RunMenuCommand; a direct
  // caller has to handle it.
  if (!plat::WriteFileAtomic(path, bytes, &error))
    throw std::runtime_error(GetText(FContext.Language, "Note_ExportFailed",
                                     "Die Notiz konnte nicht in die Datei %s geschrieben werden: %s",
                                     {plat::FromNativePath(path), error}));
  return path;
}

void TQLNote::PrintNote() {
  if (!Editor || !FContext.ChoosePrinter) return;
  QPrinter* printer = FContext.ChoosePrinter();
  if (!printer) return;
  const TNotePrintRect rect =
      NotePrintRect(printer->logicalDpiY(), printer->width(), printer->height(), FContext.PrintMargins);
  printer->setDocName(plat::ToQString(FContext.ProjectTitle));
  // The clone takes the printer's metrics and page size, so the layout on screen is left alone.
  std::unique_ptr<QTextDocument> document(Editor->document()->clone());
  const int pageHeight = std::max(1, rect.Bottom - rect.Top);
  document->documentLayout()->setPaintDevice(printer);
  document->setPageSize(QSizeF(std::max(1, rect.Right - rect.Left), pageHeight));
  TPdfFileReplacement pdfFile(printer);
  QPainter painter;
  bool printed = painter.begin(printer);
  if (printed) {
    const int pages = std::max(1, document->pageCount());
    for (int page = 0; page < pages; ++page) {
      if (page) printer->newPage();
      painter.save();
      // Moves the slice of this page up to the top margin. With a top of 100 and a page height of
      // 1000, the second page is shifted by -900, so its content from 1000 on starts at 100.
      painter.translate(rect.Left, rect.Top - page * pageHeight);
      document->drawContents(&painter, QRectF(0, page * pageHeight, rect.Right - rect.Left, pageHeight));
      painter.restore();
    }
    // The order matters: the painter must finish before the printer's state is read, and the PDF
    // file is committed only when both went well.
    printed = painter.end() && printer->printerState() != QPrinter::Error && pdfFile.Commit();
  }
  if (!printed && !pdfFile.FileName().isEmpty() && FContext.TellFailure)
    FContext.TellFailure(PdfFailureText(FContext.Language, pdfFile.FileName()));
}

void TQLNote::MailNote(const std::string& rtf) {
  if (!FContext.SendMail) return;
  std::string attachments;
  if (!rtf.empty()) {
    // The rich text travels as a temporary file and comes first in the CR-separated list, before
    // the note's own attachments.
    const std::string file = ChangeExtension(NewTempFileName(FContext.ProjectTitle), ".rtf");
    SaveStringToFile(file, rtf);
    attachments = file;
  }
  for (const std::string& path : AttachmentPaths()) {
    if (!attachments.empty()) attachments += '\r';
    attachments += path;
  }
  std::string body;
  for (const std::string& line : Lines()) body += line + "\r\n";
  FContext.SendMail(FContext.ProjectTitle, body, attachments);
}

bool TQLNote::AskOwnerName() {
  // The skip holds for one question only: it is used up here, and the next call asks again.
  if (SkipOwnerQuestion) {
    SkipOwnerQuestion = false;
    return true;
  }
  if (!FContext.AskOwner) return true;
  std::string owners;
  if (FContext.Books) FContext.Books->GetNotePositions("", owners);
  // The dialog works on a copy, so a cancelled question leaves the owner unchanged and returns
  // false. With no dialog set, the answer is true and the owner stays.
  std::string owner = FOwner;
  if (!FContext.AskOwner(owners, owner)) return false;
  SetOwner(owner);
  return true;
}
