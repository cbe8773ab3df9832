// The main window's marks, notes and baskets commands: bookmarks and print marks toggled,
// marks deleted and lists emptied, the note of a page or position edited in the note
// window, mailed and searched, baskets filled, emptied and shown, and the prior list or
// the notes shown through a stylesheet. Every change is written to the settings store at
// once and shown in the marks panes.

#include <QDialog>
#include <algorithm>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include "browser/browser.h"
#include "core/language.h"
#include "core/logging.h"
#include "core/options.h"
#include "document/vocabulary_document.h"
#include "document/xslt.h"
#include "library/bookset/bookset.h"
#include "library/bookset/xsltbookset.h"
#include "library/lists/notestring.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "shell/notewindow.h"
#include "shell/messageboxes.h"
#include "layout/layoutpanes.h"
#include "layout/layoutprint.h"

namespace {

// Splits an owner list at carriage returns and drops empty pieces, so "A\r\rB" gives "A" and "B",
// a trailing return adds nothing, and an empty list gives no lines. FuncNotiz and FuncXsl rely on
// this, because they decide by the number of lines whether the reader has to choose.
std::vector<std::string> OwnerLines(const std::string& owners) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at <= owners.size() && !owners.empty()) {
    const size_t end = owners.find('\r', at);
    std::string line = owners.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!line.empty()) lines.push_back(line);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// "<first>^<second>": the text before the first "^" and after it.
std::pair<std::string, std::string> SplitAtCaret(const std::string& text) {
  // Without a caret the whole text is the first part. Only the first caret splits: "a^b^c" gives
  // "a" and "b^c". The result is the same for "a" and "a^", so a caller to whom that difference
  // matters has to look for the caret itself, as FuncXsl does.
  const size_t at = text.find('^');
  if (at == std::string::npos) return {text, {}};
  return {text.substr(0, at), text.substr(at + 1)};
}

// A note's owner is kept when the filter names other owners only.
bool KeptByFilter(const std::string& filter, const std::string& owner) {
  // True means the note is left out of what the caller does: not deleted in FuncClearMarks, not
  // listed in FuncXsl. An empty filter leaves out nothing, and a note without an owner passes
  // whatever the filter says.
  return !filter.empty() && !owner.empty() && !OwnerFilterHas(filter, owner);
}

// The mark the page shows as set is the one its toggle removes: Find gives the place's own
// mark, else that of another anchor of its page, where Delete takes only the very entry.
bool DeleteShownMark(TBookSet& books, const std::string& place,
                     void (TReaderLists::*find)(const std::string&, std::string&) const,
                     bool (TReaderLists::*remove)(const std::string&)) {
  // The member pointers let one routine serve bookmarks and print marks. False means that nothing
  // was found or removed, which the toggles take as the signal to add a mark instead.
  std::string shown;
  (books.*find)(place, shown);
  return !shown.empty() && (books.*remove)(shown);
}

}  // namespace

// A sender that is itself a browser wins; a button, a menu entry or a null sender leads to the
// default target. The result can be null, so callers test it.
TQLBrowser* TFQLV1Main::CurrentBrowser(QObject* sender) const {
  if (auto* browser = dynamic_cast<TQLBrowser*>(sender)) return browser;
  return dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
}

// The waiting part of the note window is built before the children are searched, so that a note
// pane created by that step is found too. The const_cast is there because building is not a const
// operation. Null means there is no note window or no child that implements ILayoutNote.
ILayoutNote* TFQLV1Main::NotePane() const {
  if (!FNoteWindow) return nullptr;
  const_cast<TFQLV1Main*>(this)->BuildWaitingPartIn(FNoteWindow);
  for (QWidget* child : FNoteWindow->findChildren<QWidget*>())
    if (auto* note = dynamic_cast<ILayoutNote*>(child)) return note;
  return nullptr;
}

// When the save succeeds nothing is redrawn here, so callers refresh the panes and pages
// themselves. Only a refused save leads to the redrawing below.
void TFQLV1Main::SaveReaderLists() {
  TBookSet* books = Books();
  if (!books) return;
  books->SaveUserData();
  if (!books->LastSaveTooLarge()) return;
  // The store refused the change and the lists went back to what it holds: the panes, the
  // pages' note marks and the state controls shown for the change show the lists again.
  RefreshMarkPanes();
  RelayoutOtherBrowsers(nullptr);
  if (TQLBrowser* browser = CurrentBrowser(nullptr)) UpdatePageState(browser);
}

// A QPointer turns null when its widget is destroyed, and the cast of a null pointer is null, so
// panes that are gone are skipped.
void TFQLV1Main::RefreshMarkPanes() {
  for (const QPointer<QWidget>& pane : FControls.Panes.FMarkPanes)
    if (auto* marks = dynamic_cast<IMarksPane*>(pane.data())) marks->BuildMarkTree();
}

// Shows or hides the controls tied to one state. Callers use it in pairs, hiding HASNOTE and
// showing HASNONOTE for instance, so both calls must stay together or the window shows
// contradictory states.
void TFQLV1Main::ShowStateControl(const std::string& name, bool visible) {
  CompleteLayout();
  // The layout's state controls match by prefix (HASBOOKMARK_1 follows HASBOOKMARK).
  ShowStateControls(name, visible);
  // This lookup takes the full object name, unlike the prefix match above. The note window is
  // searched separately because its controls need not lie in this window's child tree; setting a
  // control twice does no harm.
  for (QWidget* control : findChildren<QWidget*>(plat::ToQString(name))) control->setVisible(visible);
  if (FNoteWindow)
    for (QWidget* control : FNoteWindow->findChildren<QWidget*>(plat::ToQString(name))) control->setVisible(visible);
}

// Saving comes last: if the store refuses the change, SaveReaderLists draws the restored lists
// over what the two calls before it have just shown.
void TFQLV1Main::MarksChanged(QObject* sender) {
  RefreshMarkPanes();
  RelayoutOtherBrowsers(sender);
  SaveReaderLists();
}

// Returns false when the reader closes the dialog without OK, and the dialog path then leaves
// "chosen" as it was. True can still come with an empty selection, so a caller that needs an entry
// must test for that as well. A chooser set in the context replaces the dialog entirely.
bool TFQLV1Main::ChooseFromList(const std::string& caption, const std::vector<std::string>& lines, bool multiple,
                                std::vector<std::string>& chosen) {
  if (context_.ChooseFromList) return context_.ChooseFromList(caption, lines, multiple, chosen);
  QDialog dialog(this);
  dialog.setWindowTitle(plat::ToQString(caption));
  auto* list = new QListWidget(&dialog);
  list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  for (const std::string& line : lines) list->addItem(plat::ToQString(line));
  // The first row becomes current at the start, so that in single selection pressing OK at once
  // returns the first line.
  if (list->count()) list->setCurrentRow(0);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(list);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  chosen.clear();
  // Reading row by row returns the selected lines in list order, not in the order they were
  // clicked.
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) chosen.push_back(plat::FromQString(list->item(i)->text()));
  return true;
}

// Removing is tried first and adding only if nothing was removed, which makes the command a
// toggle. If neither succeeds, the state controls stay as they are.
void TFQLV1Main::FuncBookmark(QObject* sender) {
  if (TQLBrowser* browser = CurrentBrowser(sender); browser && Books()) {
    const std::string place = browser->GetURL();
    if (DeleteShownMark(*Books(), place, &TReaderLists::FindBookmark, &TReaderLists::DeleteBookmark)) {
      ShowStateControl("HASBOOKMARK", false);
      ShowStateControl("HASNOBOOKMARK", true);
    } else if (Books()->AddBookmark(place)) {
      ShowStateControl("HASNOBOOKMARK", false);
      ShowStateControl("HASBOOKMARK", true);
    }
    MarksChanged(sender);
  }
  // The follow-up command named by CALL needs a sender to read its parameter from, but neither a
  // browser nor a book set, so it also runs when no mark could be toggled.
  if (!sender) return;
  const std::string call = FActions.GetActionParameter(sender, "func_bookmark", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Toggles like FuncBookmark, but runs the steps of MarksChanged one by one, with the counts of the
// print selection updated in between and the save still last. There is no CALL parameter here.
void TFQLV1Main::FuncPrintMark(QObject* sender) {
  TQLBrowser* browser = CurrentBrowser(sender);
  if (!browser || !Books()) return;
  const std::string place = browser->GetURL();
  if (DeleteShownMark(*Books(), place, &TReaderLists::FindPrintmark, &TReaderLists::DeletePrintmark)) {
    ShowStateControl("HASPRINTMARK", false);
    ShowStateControl("HASNOPRINTMARK", true);
  } else if (Books()->AddPrintmark(place)) {
    ShowStateControl("HASNOPRINTMARK", false);
    ShowStateControl("HASPRINTMARK", true);
  }
  RefreshMarkPanes();
  if (auto* group = dynamic_cast<ILayoutPrintSelectGroup*>(FControls.Panes.FPrintSelectGroup.data()))
    group->UpdateCounts();
  RelayoutOtherBrowsers(sender);
  SaveReaderLists();
}

void TFQLV1Main::FuncDeleteMark(QObject* sender) {
  std::string name;
  if (sender) {
    name = FActions.FActionParams().Values(ComponentName(sender) + "__func_deletemark");
    // Only the text before the first colon names the pane; without a colon find returns npos and
    // the whole value is kept.
    name = name.substr(0, name.find(':'));
  }
  std::vector<QWidget*> panes;
  for (const QPointer<QWidget>& pane : FControls.Panes.FMarkPanes)
    if (pane) panes.push_back(pane);
  if (panes.empty()) return;
  if (auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""))) browser->Clear();
  QWidget* target = nullptr;
  // A single pane is used whatever name was given. With several, the object name must match
  // exactly, and without a match the target stays null and no mark is deleted.
  if (panes.size() == 1) {
    target = panes.front();
  } else {
    for (QWidget* pane : panes)
      if (plat::FromQString(pane->objectName()) == name) {
        target = pane;
        break;
      }
  }
  // The pane saves the lists itself.
  if (auto* marks = dynamic_cast<IMarksPane*>(target)) marks->DeleteSelectedMark();
}

void TFQLV1Main::FuncClearMarks(QObject* sender) {
  if (!sender || !Books()) return;
  const std::string dialog = FActions.GetActionParameter(sender, "func_clearmarks", "DIALOG", "");
  if (!dialog.empty()) {
    // DIALOG holds "window,text", split at the first comma, so the text may contain further
    // commas. Any answer other than 1 ends the command before something is deleted and before CALL
    // runs.
    const size_t comma = dialog.find(',');
    const std::string window = dialog.substr(0, comma);
    const std::string text = comma == std::string::npos ? std::string() : dialog.substr(comma + 1);
    if (ShowLayoutMessageBox(*this, window, text, true) != 1) return;
  }
  const std::string parameter = FActions.GetActionParameter(sender, "func_clearmarks", "", "");
  // The parameter reads "kinds^owners": "note^A" deletes the notes that the filter "A" does not
  // keep. The owner part may contain variables, which are expanded first. It limits notes only;
  // bookmarks and print marks are emptied regardless of it.
  std::string kinds = parameter, filter;
  if (parameter.find('^') != std::string::npos) {
    auto [before, after] = SplitAtCaret(parameter);
    kinds = before;
    filter = ExpandVariables(after, true);
  }
  TBookSet& books = *Books();
  // The kinds are found as substrings, so one parameter such as "note,bookmark" empties both
  // lists.
  if (kinds.find("note") != std::string::npos) {
    filter = plat::Trim(filter);
    // A copy is walked, because DeleteNote changes the list the notes come from.
    std::vector<TNote> notes = books.Notes();
    for (const TNote& note : notes)
      if (!KeptByFilter(filter, note.Mark)) books.DeleteNote(note.Key, note.Mark);
  }
  // The first entry is deleted until the count is zero, so each call has to shorten the list for
  // the loop to end. The print marks below follow the same pattern.
  if (kinds.find("bookmark") != std::string::npos)
    while (books.Bookmarks().Count()) books.DeleteBookmark(books.Bookmarks()[0]);
  if (kinds.find("printmark") != std::string::npos)
    while (books.Printmarks().Count()) books.DeletePrintmark(books.Printmarks()[0]);
  MarksChanged(sender);
  const std::string call = FActions.GetActionParameter(sender, "func_clearmarks", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Runs the note window on "stored", the note text with its owner joined in, and writes the result
// back. "owner" must be the owner under which the note is held now, since deleting and renaming go
// by it. Returns true when the reader accepted, even if the text is the same as before. Panes and
// pages are left for the caller to refresh.
bool TFQLV1Main::EditNoteAt(TQLBrowser* browser, std::string place, const std::string& owner,
                            const std::string& stored) {
  ILayoutNote* note = NotePane();
  if (!note || !FNoteWindow) return false;
  note->SetNoteText(stored);
  int result = RunModal(FNoteWindow);
  // Closed otherwise with changes: the question whether to keep them, unless the window
  // asked it itself.
  if (result != mrOk && note->IsModified() && !dynamic_cast<TFNoteWindow*>(FNoteWindow.data())) {
    // The fallback text is split after \xF6 because the following "c" is a hexadecimal digit and
    // would otherwise be read as part of the escape.
    const std::string question =
        GetText(Tools() ? Tools()->FLanguage.get() : nullptr, "NOTENOTSAVED",
                "Die Notiz wurde noch nicht gespeichert, m\xF6" "chten Sie die \xC4nderung speichern?");
    if (YesNoMessageBox(*this, question, false) == 1) result = mrOk;
  }
  bool changed = false;
  if (result == mrOk) {
    const std::string text = note->GetNoteText();
    note->SetModified(false);
    TBookSet* books = Books();
    // Accepting an empty text deletes the note; there is no separate delete step in this dialog.
    if (books && text.empty()) {
      books->DeleteNote(place, owner);
      ShowStateControl("HASNOTE", false);
      ShowStateControl("HASNONOTE", true);
    } else if (books) {
      std::string rest, newOwner;
      SplitNoteOwner(text, rest, newOwner);
      // Another owner's note stays; the note of the owner named now is replaced.
      if (newOwner != owner && !owner.empty()) {
        // Example: the note belonged to A and the text now names B. If B has no note at this
        // place, A's is deleted and the note moves to B. If B has one, A's stays and SetNote below
        // writes to B's.
        std::string existing, mark;
        books->FindNote(place, newOwner, existing, &mark);
        if (existing.empty() && mark.empty()) books->DeleteNote(place, owner);
      }
      books->SetNote(place, rest, newOwner);
      ShowStateControl("HASNONOTE", false);
      ShowStateControl("HASNOTE", true);
    }
    changed = true;
    SaveReaderLists();
  }
  (void)browser;
  return changed;
}

// Works out the place first, then the owner, then the stored text, and hands all three to
// EditNoteAt. The place comes from the parameter, or from the page shown if that yields nothing.
void TFQLV1Main::FuncNotiz(QObject* sender) {
  TQLBrowser* browser = CurrentBrowser(sender);
  TBookSet* books = Books();
  if (!browser || !FNoteWindow || !books) return;
  std::string place;
  if (std::string first = FActions.GetActionParameter(sender, "func_notiz", "", ""); !first.empty()) {
    // The prefix "schmerz^" is eight characters long, which is the count erased: "schmerz^X"
    // becomes "X" before the query is built.
    if (first.rfind("schmerz^", 0) == 0) first.erase(0, 8);
    place = BuildSearchQuery(first);
  }
  if (place.empty()) {
    place = browser->GetURL();
    // With this option the note belongs to the first position mark of the page instead of the
    // address's own anchor: "K/5#a" with the mark "b" becomes "K/5#b", and "K/5" becomes "K/5#b"
    // too.
    if (UserOption(Opt::NOTESONFIRSTPOSMARK) == "1" && !browser->FFirstPosMark.empty())
      place = place.substr(0, place.find('#')) + "#" + browser->FFirstPosMark;
  }
  std::string text;
  std::string owner;
  // This lookup without an owner supplies the owner used when the list of owners below is empty.
  // Otherwise the single listed owner or the reader's choice replaces it.
  books->FindNote(place, "", text, &owner);
  std::string owners;
  books->GetNotePositions(place, owners);
  const std::vector<std::string> lines = OwnerLines(owners);
  if (lines.size() > 1) {
    std::vector<std::string> chosen;
    const std::string caption = GetText(Tools() ? Tools()->FLanguage.get() : nullptr, "NoteUser", "Notiz Zuordnung");
    // Cancelling, or confirming with nothing selected, ends the command before the note window
    // opens.
    if (!ChooseFromList(caption, lines, false, chosen) || chosen.empty()) return;
    owner = chosen.front();
  } else if (lines.size() == 1) {
    owner = lines.front();
  }
  std::string stored, mark;
  // The note is looked up again, now under the owner settled above. If text and mark are both
  // empty there is no note yet, and the window starts empty instead of with a joined owner line.
  books->FindNote(place, owner, stored, &mark);
  stored = stored.empty() && mark.empty() ? std::string() : JoinNoteOwner(stored, mark);
  EditNoteAt(browser, place, owner, stored);
  RefreshMarkPanes();
  RelayoutOtherBrowsers(sender);
}

// Accepts the note while its window is open. TFNoteWindow handles this itself; for another window
// the pane asks for the owner, and if that is declined the window stays open. Closing a dialog
// with mrOk gives the result on which EditNoteAt stores the text.
void TFQLV1Main::FuncUserNote(QObject*) {
  if (!FNoteWindow || !FNoteWindow->isVisible()) return;
  if (auto* window = dynamic_cast<TFNoteWindow*>(FNoteWindow.data())) {
    window->AcceptNote();
    return;
  }
  ILayoutNote* note = NotePane();
  if (!note || !note->AskOwnerName()) return;
  note->SetModified(false);
  if (auto* dialog = qobject_cast<QDialog*>(FNoteWindow.data()))
    dialog->done(mrOk);
  else
    FNoteWindow->hide();
}

void TFQLV1Main::FuncNoteMail(QObject* sender) {
  ILayoutNote* note = NotePane();
  if (!note) return;
  // The attachment stays empty unless the action's parameter contains "rtfattach" and a browser is
  // there to supply the page. The plain text delivered along with it is not used.
  std::string rtf;
  TQLBrowser* browser = CurrentBrowser(sender);
  if (browser && sender && FNoteWindow &&
      FActions.FActionParams().Values(ComponentName(sender) + "__func_notemail").find("rtfattach") !=
          std::string::npos) {
    // The page shown, or its selection, as the browser saves it.
    std::string plain;
    browser->GetRtfForSave(nullptr, rtf, plain);
  }
  if (auto* window = dynamic_cast<TFNoteWindow*>(FNoteWindow.data()))
    window->MailNote(browser, rtf);
  else
    note->MailNote(rtf);
}

void TFQLV1Main::FuncNoteSearch(QObject* sender) {
  if (!sender || !Books()) return;
  const std::string first = FActions.GetActionParameter(sender, "func_notesearch", "", "");
  if (first.empty()) return;
  std::string term = BuildSearchQuery(first);
  // Only the first word of the query is searched: "red car" looks for "red".
  term = term.substr(0, term.find(' '));
  const std::string target = FActions.GetActionParameter(sender, "func_notesearch", "TARGET", "");
  if (target.empty()) return;
  QWidget* pane = nullptr;
  // Names are compared without regard to case, and since the loop does not stop at a match, the
  // last matching pane is taken.
  for (const QPointer<QWidget>& candidate : FControls.Panes.FSearchPanes)
    if (candidate && plat::AnsiSameText(plat::FromQString(candidate->objectName()), target)) pane = candidate;
  auto* results = dynamic_cast<ISearchResultsPane*>(pane);
  if (!results) return;
  // The old results are cleared before the search, so a search without hits leaves an empty pane.
  // The pane's page is brought forward only once there are hits.
  ClearSearchDisplay(pane);
  std::unique_ptr<TStringList> keys = Books()->SearchNotes(term);
  if (!keys || keys->Empty()) return;
  ActivatePageOf(pane);
  TQLDBItemList items = Books()->ReadItemTreeFromLinks(*keys, false, false);
  TStringList hits;
  // Only entries with a page number of zero or more and a link target, and that are not
  // references, become hits. Each is written as book key and page number, such as "K/12".
  for (const auto& item : items)
    if (item->SiteID >= 0 && !item->LinkTarget.empty() && !item->Reference)
      hits.AddObject(item->BookKey + "/" + std::to_string(item->SiteID), -1);
  const int32_t count = results->FillSearchResults(hits, "");
  if (QWidget* label = results->PagesLabel()) {
    // The label's tooltip serves as the key of the language text. The two numbers fill its
    // placeholders in order: 1 and the count of results shown.
    const std::string hint = plat::FromQString(label->toolTip());
    const std::string text =
        GetText(Tools() ? Tools()->FLanguage.get() : nullptr, hint, "Suchergebnis: ( %d / %d Seiten )", {1, count});
    label->setProperty("text", plat::ToQString(text));
    label->repaint();
  }
}

void TFQLV1Main::FuncAddBasket(QObject* sender) {
  if (!sender) return;
  const std::string first = FActions.GetActionParameter(sender, "func_addbasket", "", "");
  if (!first.empty() && Books()) {
    auto [basket, place] = SplitAtCaret(first);
    // The parameter is "basket^place"; without a place the page shown is meant.
    if (place.empty())
      if (TQLBrowser* browser = CurrentBrowser(sender)) place = browser->GetURL();
    if (!place.empty()) {
      // Removing is tried first, and only a place that was not in the basket is added, so running
      // the command twice restores the basket.
      if (!Books()->RemoveFromBasket(basket, place)) Books()->AddToBasket(basket, place);
      MarksChanged(sender);
    }
  }
  const std::string call = FActions.GetActionParameter(sender, "func_addbasket", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncClearBasket(QObject* sender) {
  if (!sender || !Books()) return;
  const std::string basket = FActions.GetActionParameter(sender, "func_clearbasket", "", "");
  const std::string dialog = FActions.GetActionParameter(sender, "func_clearbasket", "DIALOG", "");
  // An unknown basket skips both question and emptying, yet the refresh and CALL below still run.
  // Declining the question ends the command before either.
  if (TStringList* list = Books()->GetBasket(basket)) {
    if (!dialog.empty()) {
      const size_t comma = dialog.find(',');
      std::string text = comma == std::string::npos ? std::string() : dialog.substr(comma + 1);
      // The first "%d" in the question is replaced by the number of entries, so "%d pages" becomes
      // "3 pages" for a basket of three. The count has to be read before the loop below empties
      // the list.
      if (const size_t at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(list->Count()));
      if (ShowLayoutMessageBox(*this, dialog.substr(0, comma), text, true) != 1) return;
    }
    while (list->Count()) Books()->RemoveFromBasket(basket, (*list)[0]);
  }
  MarksChanged(sender);
  const std::string call = FActions.GetActionParameter(sender, "func_clearbasket", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// With "basket^place" that entry is removed; without a place it is the page shown. The first case
// needs more than MarksChanged, because the page on screen may be the basket list itself and has
// to be drawn again as well.
void TFQLV1Main::FuncDeleteBasket(QObject* sender) {
  if (!sender) return;
  const std::string first = FActions.GetActionParameter(sender, "func_deletebasket", "", "");
  if (!first.empty() && Books()) {
    auto [basket, place] = SplitAtCaret(first);
    TQLBrowser* current = CurrentBrowser(sender);
    if (!place.empty()) {
      Books()->RemoveFromBasket(basket, place);
      RefreshMarkPanes();
      SaveReaderLists();
      if (auto* browser = dynamic_cast<TQLBrowser*>(sender)) {
        RelayoutOtherBrowsers(sender);
        if (UserOption(Opt::NEWBROWSERTARGET) != "1") {
          // A click inside a browser page runs the basket command again, so that the list is
          // rebuilt without the removed entry. The browser's stylesheet is passed along to keep
          // its look, giving for example "func_showbasket(B|STYLESHEET:s)".
          std::string command = "func_showbasket(" + basket;
          if (!browser->FMainViewStylesheet.empty()) command += "|STYLESHEET:" + browser->FMainViewStylesheet;
          FActions.RunAction(browser, command + ")");
        }
      } else if (current) {
        current->Relayout(false);
        RelayoutOtherBrowsers(current);
      }
    } else if (current) {
      Books()->RemoveFromBasket(basket, current->GetURL());
      MarksChanged(sender);
    }
  }
  const std::string call = FActions.GetActionParameter(sender, "func_deletebasket", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Shows a hit list with the result limit raised to 10000 for the duration of the call, so that
// baskets, prior lists and notes are not cut at the limit set for searches. "hits" may be null.
void TFQLV1Main::ShowListWithAllResults(const TStringList* hits, const std::string& target,
                                        const std::string& stylesheet) {
  TTools* tools = Tools();
  const std::string before = tools ? tools->FOptions.Values(Opt::BROWSERSEARCHRESULTS) : std::string();
  if (tools) tools->FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, "10000");
  // The destructor puts the old limit back on every way out of the function, an exception
  // included. Without it the raised value would stay in the options for later searches.
  struct TRestore {
    TTools* tools;
    std::string value;
    ~TRestore() {
      if (tools) tools->FOptions.SetValue(Opt::BROWSERSEARCHRESULTS, value);
    }
  } restore{tools, before};
  ShowHitListInTarget(hits, "", target, stylesheet);
}

void TFQLV1Main::FuncShowBasket(QObject* sender) {
  TWaitCursor cursor;
  if (!sender) return;
  AddCommandToHistory(sender, "func_showbasket");
  const std::string basket = FActions.GetActionParameter(sender, "func_showbasket", "", "");
  const std::string target = FActions.GetActionParameter(sender, "func_showbasket", "TARGET", "");
  const std::string stylesheet = FActions.GetActionParameter(sender, "func_showbasket", "STYLESHEET", "");
  TStringList* list = Books() ? Books()->GetBasket(basket) : nullptr;
  // An existing basket ends the command here, even if its links give no hit list. The display with
  // a null list and the CALL command below are reached only when there is no such basket.
  if (list) {
    if (std::unique_ptr<TStringList> hits = Books()->LinksToHits(*list))
      ShowListWithAllResults(hits.get(), target, stylesheet);
    return;
  }
  ShowListWithAllResults(nullptr, target, stylesheet);
  const std::string call = FActions.GetActionParameter(sender, "func_showbasket", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Chooses its material by the source: empty means the current result or page document, "prior" the
// prior list, "notes" the notes of selected owners. The first is transformed and shown directly,
// the others go as hits to ShowListWithAllResults. Without a stylesheet nothing is shown.
void TFQLV1Main::FuncXsl(QObject* sender) {
  if (!sender) return;
  AddCommandToHistory(sender, "func_xsl");
  const std::string stylesheet = FActions.GetActionParameter(sender, "func_xsl", "STYLESHEET", "");
  const std::string target = FActions.GetActionParameter(sender, "func_xsl", "TARGET", "");
  std::string source = FActions.GetActionParameter(sender, "func_xsl", "", "");
  std::string ownerExpression;
  bool ownerGiven = false;
  if (source.find('^') != std::string::npos) {
    auto [before, after] = SplitAtCaret(source);
    source = before;
    ownerExpression = ExpandVariables(after, true);
    // The flag records the caret, not the text after it: "notes^" has an empty filter and lists
    // the notes of all owners without a question, while plain "notes" asks if there are several.
    ownerGiven = true;
  }
  if (stylesheet.empty() || !Books()) return;
  TBookSet& books = *Books();
  std::unique_ptr<TStringList> hits;
  const std::string lower = plat::LowerCase(source);
  if (source.empty()) {
    // The search result as a document, else the page of the sender or the default browser.
    tQLXDomNode* document = Tools() && Tools()->FResultDom ? Tools()->FResultDom.get() : nullptr;
    if (!document) {
      // A sending browser without a document falls back to the default one; if that has none
      // either, the command ends.
      auto* browser = dynamic_cast<TQLBrowser*>(sender);
      if (!browser || !browser->FDocument) browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
      document = browser ? browser->FDocument.get() : nullptr;
    }
    if (!document) return;
    std::unique_ptr<tQLXDomNode> result = ApplyStylesheet(document, stylesheet);
    if (result) ShowDomInTarget(this, "", stylesheet, books.HitWords(), result.get());
    return;
  }
  if (lower == "prior") {
    hits = books.LinksToHits(FHistory->FPriorList);
  } else if (lower == "notes" && !books.Notes().empty()) {
    std::string filter;
    if (ownerGiven) {
      filter = plat::Trim(ownerExpression);
    } else if (TTools* tools = Tools()) {
      // NOTEUSERS is emptied first, so a choice from an earlier run does not linger when the
      // reader cancels or when there are fewer than two owners.
      tools->FVariables.SetValue("NOTEUSERS", "");
      std::string owners;
      books.GetNotePositions("", owners);
      const std::vector<std::string> lines = OwnerLines(owners);
      if (lines.size() > 1) {
        std::vector<std::string> chosen;
        const std::string caption = GetText(tools->FLanguage.get(), "NoteUser", "Notiz Zuordnung");
        if (!ChooseFromList(caption, lines, true, chosen)) return;
        std::string users;
        // The chosen owners are joined with carriage returns for the filter and with carets for
        // the variable: "A\rB" becomes "A^B". Confirming with nothing selected leaves the filter
        // empty, which lists all notes with a key.
        for (const std::string& owner : chosen) {
          if (!filter.empty()) filter += '\r';
          filter += owner;
        }
        users = filter;
        std::replace(users.begin(), users.end(), '\r', '^');
        tools->FVariables.SetValue("NOTEUSERS", users);
      } else if (lines.size() == 1) {
        filter = lines.front();
      }
    }
    TStringList keys;
    // Notes without an owner are listed under any filter; those with a blank key are skipped
    // because there is no place to link to.
    for (const TNote& note : books.Notes())
      if (!KeptByFilter(filter, note.Mark) && !plat::Trim(note.Key).empty()) keys.Add(note.Key);
    hits = books.LinksToHits(keys);
  }
  ShowListWithAllResults(hits.get(), target, stylesheet);
}

// Edits the note of one position on the page shown, without asking for an owner: the mark GetNote
// returns is taken as the owner.
void TFQLV1Main::EditPositionNote(QObject* sender, const std::string& positionId) {
  CompleteLayout();
  TQLBrowser* browser = CurrentBrowser(sender);
  TBookSet* books = Books();
  if (!browser || !FNoteWindow || !books) return;
  std::string place = browser->GetURL();
  // The position replaces the address's anchor: "K/5" with position "12" becomes "K/5#12", and so
  // does "K/5#3". The search starts at the second character, so a "#" at the very beginning does
  // not count as an anchor.
  if (place.find('#', 1) == std::string::npos)
    place += "#" + positionId;
  else
    place = place.substr(0, place.find_first_of("#?")) + "#" + positionId;
  std::string text, mark;
  books->GetNote(place, text, &mark);
  const std::string stored = text.empty() && mark.empty() ? std::string() : JoinNoteOwner(text, mark);
  if (EditNoteAt(browser, place, mark, stored)) {
    // After an accepted edit the browser moves to the position's address and is laid out itself,
    // since the last call covers only the other browsers. The panes are rebuilt below in either
    // case.
    browser->SetURL(place);
    browser->Relayout(false);
    RelayoutOtherBrowsers(browser);
  }
  RefreshMarkPanes();
}
