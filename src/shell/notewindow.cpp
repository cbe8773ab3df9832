// The note window: its note operations and its close question.

#include "shell/notewindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

#include "ui/controlbase.h"
#include "layout/layoutpanes.h"

TFNoteWindow::TFNoteWindow(QWidget* owner, std::function<int(const std::string&)> ask, std::string question)
    : QDialog(owner), ask_(std::move(ask)), question_(std::move(question)) {
  resize(369, 205);
}

// Each child is tested before its own children, and its whole branch before the next sibling; the
// component itself is not tested. The methods here search anew on each call, so they hold no
// pointer that could outlive the pane.
ILayoutNote* TFNoteWindow::FindNoteEditor(const QObject* component) {
  if (!component) return nullptr;
  for (QObject* child : component->children()) {
    if (auto* note = dynamic_cast<ILayoutNote*>(child)) return note;
    if (ILayoutNote* found = FindNoteEditor(child)) return found;
  }
  return nullptr;
}

std::string TFNoteWindow::GetNoteText() {
  ILayoutNote* editor = FindNoteEditor(this);
  if (!editor) return {};
  std::string text = editor->GetNoteText();
  // With the flag cleared, a later close asks nothing unless the note is changed again.
  editor->SetModified(false);
  return text;
}

void TFNoteWindow::SetNoteText(const std::string& text) {
  // Kept even when no editor exists yet to take the text.
  FNoteText = text;
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->SetNoteText(text);
}

void TFNoteWindow::MailNote(QObject*, const std::string& rtf) {
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->MailNote(rtf);
}

void TFNoteWindow::CopyNote(QObject*) {
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->CopyNote();
}

void TFNoteWindow::SaveNoteToFile() {
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->ExportNote();
}

void TFNoteWindow::PrintNote(QObject*) {
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->PrintNote();
}

void TFNoteWindow::AcceptNote() {
  ILayoutNote* editor = FindNoteEditor(this);
  if (!editor || !editor->AskOwnerName()) return;
  // Must come before done, whose close query would otherwise ask about the change just confirmed.
  editor->SetModified(false);
  done(mrOk);
}

bool TFNoteWindow::FormCloseQuery(int& result) {
  ILayoutNote* editor = FindNoteEditor(this);
  if (!editor || !editor->IsModified() || !ask_) return true;
  switch (ask_(question_)) {
    // The answer replaces the result asked for: a close that began with mrCancel ends with mrOk
    // when the reader says yes.
    case mrOk: result = mrOk; return true;
    case mrNo: result = mrCancel; return true;
    case mrCancel: return false;
    default: return true;  // nobody could be asked: the window closes as it was told
  }
}

// AcceptNote, reject and the close box all end up here, so one refusal in the query keeps the
// window open for each of them.
void TFNoteWindow::done(int result) {
  if (!FormCloseQuery(result)) return;
  QDialog::done(result);
}

// Closes with mrCancel instead of QDialog::Rejected, which is 0.
void TFNoteWindow::reject() { done(mrCancel); }

void TFNoteWindow::showEvent(QShowEvent* event) {
  if (!FCentred) {
    // Once, in its designed or layout-given size; afterwards it stays where the reader put it.
    FCentred = true;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    // At 369 by 205 in an 800 by 600 area starting at 0, 0, the window lands at 215, 197.
    move(work.left() + (work.width() - width()) / 2, work.top() + (work.height() - height()) / 2);
  }
  QDialog::showEvent(event);
  // The reader writes on at once, after what the note already holds.
  if (ILayoutNote* editor = FindNoteEditor(this)) editor->FocusTextEnd();
}

void TFNoteWindow::keyPressEvent(QKeyEvent* event) {
  // Esc acts when the key comes up.
  if (event->key() == Qt::Key_Escape) {
    // QDialog would reject on the press already, so it never gets to see this key.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TFNoteWindow::keyReleaseEvent(QKeyEvent* event) {
  // A held key sends repeated releases; only the real one closes the window.
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
    event->accept();
    close();
    return;
  }
  QDialog::keyReleaseEvent(event);
}
