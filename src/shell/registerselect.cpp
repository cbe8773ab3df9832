// The register pane's select handler: the places of a register entry become a hit list for
// the index-hits pane (or the result pane the register names); the commands that fill a
// search box or key list with a register's words and open the word picker.

#include <QLabel>
#include <QListWidget>

#include "core/language.h"
#include "core/logging.h"
#include "core/routines.h"
#include "core/settings.h"
#include "document/vocabulary_layout.h"
#include "library/bookset/bookset.h"
#include "library/search/indexsearch.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "layout/controlfactory.h"
#include "layout/layoutpanes.h"
#include "layout/searchpanes.h"

namespace {

// Turns the places of a register entry into a list of hits for a pane, fills controls with index
// words and opens the word picker. RegisterEntrySelect has RegisterLocationHits resolve the
// tab-separated places through the book set, then hands the hits to the pane the register names,
// or else to the index-hits pane. FuncFillIndex and FuncIdxSelectWord take a control name and a
// source from the action's parameter, split at "^". The picker window is created on first use and
// kept for later calls.
constexpr char kWordCountDefault[] = "Index Liste: ( %d Worte )";
constexpr char kPagesDefault[] = "Themen: ( %d / %d Seiten )";

// The label's text from the language text its hint names.
void ShowInLabel(QWidget* widget, const TQLLanguage* language, const char* defaultText, const TFormatArgs& args) {
  auto* label = qobject_cast<QLabel*>(widget);
  // A null widget or one that is no label is passed over, so callers need not test their label.
  if (!label) return;
  const std::string key = plat::FromQString(label->toolTip());
  label->setText(plat::ToQString(GetText(language, key, defaultText, args)));
}

}  // namespace

// A place reads book, "\" or ":", register file, "$", eight hex digits of offset, eight of count,
// then an optional "#anchor" and "?query". B:R$0000001000000003#a?w asks book B's file R for
// offset 16 and count 3, and an id 7 found there becomes B/7#a?w. Places that do not fit are
// skipped, so the list can be empty but is not null.
std::unique_ptr<TStringList> RegisterLocationHits(TBookSet& books, const std::string& locations) {
  auto hits = std::make_unique<TStringList>();
  size_t start = 0;
  while (start <= locations.size()) {
    size_t tab = locations.find('\t', start);
    std::string place = locations.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
    // After the last place start lies one past the size, which ends the loop.
    start = tab == std::string::npos ? locations.size() + 1 : tab + 1;
    const size_t dollar = place.find('$');
    if (dollar == std::string::npos) continue;
    const std::string file = place.substr(0, dollar);
    std::string rest = place.substr(dollar + 1);
    // The last separator splits, so the book part may itself hold "\" or ":".
    const size_t delimiter = file.find_last_of("\\:");
    if (delimiter == std::string::npos) continue;
    const std::string book = file.substr(0, delimiter);
    const std::string registerFile = file.substr(delimiter + 1);
    std::string query, anchor;
    // The query is cut off before the anchor is looked for, so a "#" inside the query stays in it.
    if (const size_t question = rest.find('?'); question != std::string::npos) {
      query = rest.substr(question);
      rest.resize(question);
    }
    if (const size_t hash = rest.find('#'); hash != std::string::npos) {
      anchor = rest.substr(hash);
      rest.resize(hash);
    }
    // Junk in the hex fields reads as -1, which would name the site id -1.
    if (rest.size() < 16 || !CarriesPostings(rest)) continue;
    const int32_t offset = Hex8ToInt(rest.substr(0, 8));
    const int32_t count = Hex8ToInt(rest.substr(8, 8));
    std::unique_ptr<TStringList> ids = books.ReadSiteIDs(book, registerFile, offset, count);
    if (!ids) continue;
    for (const std::string& id : *ids) hits->Add(book + "/" + id + anchor + query);
  }
  return hits;
}

void TFQLV1Main::RegisterEntrySelect(QObject* pane, const std::string& /*book*/, const TQLDBItem* /*item*/,
                                     const std::string& locations) {
  TWaitCursor cursor;
  const TQLLanguage* language = Tools() ? Tools()->FLanguage.get() : nullptr;
  const auto* registerPane = dynamic_cast<const ILayoutRegisterPane*>(pane);
  const int32_t entries = registerPane ? registerPane->GetEntryCount() : 0;
  // Set before the early returns, so the count is right even for an entry without places.
  ShowInLabel(FControls.Panes.FRegisterCountLabel, language, kWordCountDefault, {entries});
  if (plat::Trim(locations).empty() || !Books()) return;
  std::unique_ptr<TStringList> hits = RegisterLocationHits(*Books(), locations);
  if (hits->Count() == 0) return;
  // The index-hits pane is the default; a result pane the register names replaces it if a control
  // of that name exists.
  QObject* target = FControls.Panes.FIndexTocPane.data();
  if (registerPane && !registerPane->ResultPaneName().empty())
    if (QObject* named = FControls.FindNamedControl(registerPane->ResultPaneName())) target = named;
  if (auto* hitsPane = dynamic_cast<ILayoutIndexHitsPane*>(target)) {
    const int32_t filled = hitsPane->FillIndexHits(*hits);
    // The pages label starts at the first page: with 12 entries filled the default text reads
    // "Themen: ( 1 / 12 Seiten )".
    ShowInLabel(hitsPane->PagesLabel(), language, kPagesDefault, {1, filled});
  } else if (auto* results = dynamic_cast<ISearchResultsPane*>(target)) {
    const int32_t filled = results->FillSearchResults(*hits, "");
    ShowInLabel(results->PagesLabel(), language, kPagesDefault, {1, filled});
  } else {
    LogDebug("Register entry without a pane for its places");
  }
}

namespace {

// Field n of a "^"-separated parameter.
std::string CaretField(const std::string& text, size_t n) {
  // For "a^b^c", field 1 is "b" and field 3 is empty, as is any field past the end.
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    const size_t caret = text.find('^', start);
    if (caret == std::string::npos) return {};
    start = caret + 1;
  }
  const size_t end = text.find('^', start);
  return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

}  // namespace

void TFQLV1Main::FuncFillIndex(QObject* sender) {
  std::string parameter = FActions.GetActionParameter(sender, "func_fillindex", "", "");
  // A closing bracket left at the end would otherwise become part of the last field.
  if (!parameter.empty() && parameter.back() == ')') parameter.pop_back();
  QObject* component = FindComponentByRef("NAME:" + CaretField(parameter, 0));
  auto* words = dynamic_cast<ILayoutIndexWords*>(component);
  // A search box keeps its words unless a linked box chose a key for it.
  if (words && words->HasItems() && !words->HasPartnerKey() && !dynamic_cast<QListWidget*>(component)) return;
  {
    // The block ends the wait cursor before the CALL action runs. Without books the list is empty
    // and the control keeps its content.
    TWaitCursor cursor;
    std::unique_ptr<TStringList> lines =
        Books() ? Books()->LoadIndexKeys(CaretField(parameter, 1)) : std::make_unique<TStringList>();
    if (lines && lines->Count() > 0) {
      // A control for index words gets the keys themselves, a label just their number.
      if (words)
        words->LoadIndexWords(lines->Text());
      else if (auto* label = qobject_cast<QLabel*>(component))
        label->setText(QString::number(lines->Count()));
    }
  }
  // Runs even if no keys were found, but not after the early return for a box that keeps its
  // words.
  const std::string call = FActions.GetActionParameter(sender, "func_fillindex", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

void TFQLV1Main::FuncIdxSelectWord(QObject* sender) {
  // Only an explicit "0" turns the picker off; an unset option leaves it on.
  if (UserOption("SHOWIDXSELECTWINDOW") == "0") return;
  const std::string parameter = FActions.GetActionParameter(sender, "func_idxselectword", "", "");
  const std::string second = CaretField(parameter, 1);
  // 6 is the length of "INDEX:". Without that prefix the register name is empty, and the picker is
  // still set up with it.
  const std::string registerName = second.starts_with("INDEX:") ? second.substr(6) : std::string();
  auto* field = qobject_cast<QWidget*>(FindComponentByRef("NAME:" + CaretField(parameter, 0)));
  if (!field) return;
  try {
    // A picker from an earlier call is hidden while its register and field are exchanged, then
    // shown again.
    if (FWordPicker) {
      FWordPicker->hide();
    } else if (ILayoutPaneFactory* factory = FControls.PaneFactory()) {
      FWordPicker = factory->CreatePane(QLL_IDXSELECTWINDOW, this, false);
    }
    auto* picker = dynamic_cast<ILayoutWordPicker*>(FWordPicker.data());
    if (!picker) return;
    picker->SetRegisterName(registerName);
    picker->SetAttachedControl(field);
    FWordPicker->show();
  } catch (const std::exception& e) { LogDebug(std::string("Word picker: ") + e.what()); }
}
