// The reader's data tied to a shown page: notes as bars on the mark strip and at position
// marks, and the values typed into the page's form fields.

#include <algorithm>

#include "browser/browser.h"
#include "core/logging.h"
#include "core/settings.h"
#include "document/vocabulary_document.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"
#include "renderer/formcontrols.h"
#include "ui/markstrip.h"

namespace {

// The anchor a note's key names: what follows its last "#", else the key.
std::string NoteAnchor(const std::string& key) {
  const size_t hash = key.rfind('#');
  return hash == std::string::npos ? key : key.substr(hash + 1);
}

}  // namespace

void TQLBrowser::LoadNoteAnchors() {
  FNoteAnchors.clear();
  if (!FContext.BookSet) return;
  for (const TNote& note : FContext.BookSet->GetDocumentNotes(FURL)) {
    FNoteAnchors.push_back(NoteAnchor(note.Key));
    if (!note.Mark.empty()) FNoteAnchors.push_back(note.Mark);
  }
  std::sort(FNoteAnchors.begin(), FNoteAnchors.end(), TNoCaseLess());
}

bool TQLBrowser::HasPositionNote(const std::string& id) const {
  return !id.empty() && std::binary_search(FNoteAnchors.begin(), FNoteAnchors.end(), id, TNoCaseLess());
}

void TQLBrowser::NotePositionMark(const std::string& id) {
  if (FFirstPosMark.empty()) FFirstPosMark = id;
}

void TQLBrowser::FillMarkToolbar() {
  if (!FMarkStrip) return;
  FMarkStrip->ClearMarks();
  if (QWidget* box = FMarkStrip->parentWidget()) FMarkStrip->resize(FMarkStrip->width(), box->height());
  if (Option("HIDEMARKTOOLBAR") == "0" || Option("HIDEMARKTOOLBAR").empty() || !FContext.BookSet) return;
  for (const TNote& note : FContext.BookSet->GetDocumentNotes(FURL)) {
    const std::string anchor = NoteAnchor(note.Key);
    const tIDPos* record = FindIdAnchor(anchor);
    if (!record || !record->Node || record->Node->Kind != nkElement || record->Node->Code != QLX_P) continue;
    const auto* paragraph = NodeData<TQLXPanelData>(record->Node);
    if (!paragraph || paragraph->Height <= 0) continue;
    TQLVMarkItem* bar = FMarkStrip->AddMark(0, record->Y, record->Y + paragraph->Height);
    if (!bar) continue;
    bar->Text = note.Text;
    bar->Key = anchor;
    bar->Data = record->Node;
    bar->OnClick = [this](TQLVMarkToolbar*, TQLVMarkItem* item) {
      GuardedHandler("MarkClicked", [this, item] { MarkClicked(item); });
    };
  }
}

void TQLBrowser::MarkClicked(TQLVMarkItem* item) {
  if (!FMarkStrip || !item || item->Column != 0 || item->Key.empty()) return;
  // The bar's place on the page first, then the note of that place.
  if (const tIDPos* record = FindIdAnchor(item->Key)) ScrollToPosition(*record, record->X, record->Y);
  if (OnPositionNote) OnPositionNote(this, item->Key);
}

// --- Form values --------------------------------------------------------------------------

std::string TQLBrowser::GetFormValues(bool passwords) const { return FormValuesText(Nodes(), passwords); }

void TQLBrowser::SetFormValues(const std::string& text) { SetFormValuesText(Nodes(), text); }

void TQLBrowser::ResetFormControls() { ResetFormFields(Nodes()); }

std::string TQLBrowser::FormKey() const {
  std::string key = FURL;
  const size_t cut = key.find_first_of("#?");
  if (cut != std::string::npos) key.erase(cut);
  return key;
}

void TQLBrowser::LoadFormValues() {
  FFormText.clear();
  if (!FContext.BookSet) return;
  FContext.BookSet->GetFormValue(FormKey(), FFormText);
  if (!FFormText.empty()) SetFormValues(FFormText);
}

void TQLBrowser::SaveFormValues() {
  if (!FContext.BookSet) return;
  // Passwords stay in their fields only: never stored, searched or written.
  const std::string values = GetFormValues(false);
  FContext.BookSet->SetFormValue(FormKey(), values, PasswordFieldNames(Nodes()));
  FFormText = values;
}

void TQLBrowser::FormResetClick() {
  ResetFormControls();
  SaveFormValues();
}

std::string TQLBrowser::FormTextForPrinting() const {
  // What the fields hold now, passwords included (printed as stars); the stored form
  // when the page has no fields on screen.
  const std::string live = GetFormValues(true);
  return live.empty() ? FFormText : live;
}
