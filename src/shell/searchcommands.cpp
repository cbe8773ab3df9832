// The main window's search commands: running a search form's query over the book set into a
// results pane, the main view or a count label, the warnings about the hit count, marking
// the words in the shown page only, and the moves between hits and between pane entries.

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>
#include <cctype>

#include "browser/browser.h"
#include "browser/panes.h"
#include "browser/partlibraries.h"
#include "core/busystrip.h"
#include "core/language.h"
#include "core/options.h"
#include "core/routines.h"
#include "library/bookfiles/structureitem.h"
#include "library/bookset/bookset.h"
#include "platform/text.h"
#include "platform/text_qt.h"
#include "platform/waitcursor_qt.h"
#include "shell/mainwindow.h"
#include "shell/searchquery.h"

namespace {

// Runs search forms' queries over the book set, shows the outcome in a results pane, the main view
// or a count label, and moves between hits and entries. FuncSearch builds the query, chooses the
// pane, clears the shown page and calls RunSearch, which fills the pane or shows a page and then
// checks the count against the warning limits. FuncSearchHits uses RunSearch for the numbers in a
// label. The words to mark pass through the book set as HitWords and are read after its Search has
// run. StepPageHit serves the four moves between hits and tells the hit bars the new position.
constexpr char kBusyDefault[] = "Bitte warten...";
constexpr char kCountDefault[] = "Suchergebnis: ( %d / %d Seiten )";

// A fuzzy query ("[" word lists) cannot keep NAHE unless the options allow it.
std::string ApplyNearRule(std::string query, const TOperatorWords& words, const std::string& diffuse) {
  if (query.find('[') == std::string::npos || query.find(']') == std::string::npos || diffuse != "0") return query;
  LogWarning("Bei unscharfer Suche wird aus einer NAHE eine UND Suche, siehe optionen!");
  // The blanks keep longer words whole: with NAHE and UND as the operator words, "[a] NAHE b"
  // becomes "[a] UND b", while NAHEZU stays as it is.
  ReplaceNoCase(query, " " + words.Near + " ", " " + words.And + " ");
  return query;
}

// "[#" before a "]": a query over a range of site ids.
bool IsSiteIdQuery(const std::string& query) {
  const size_t open = query.find("[#");
  return open != std::string::npos && query.find(']', open) != std::string::npos;
}

// The tooltip serves as the key of the label's language text; an object that is no widget gives an
// empty key.
std::string LabelHint(const QObject* label) {
  const auto* widget = qobject_cast<const QWidget*>(label);
  return widget ? plat::FromQString(widget->toolTip()) : std::string();
}

void SetLabelText(QObject* label, const std::string& text) {
  if (!label) return;
  // Set by property name, so the label need not be a QLabel.
  label->setProperty("text", plat::ToQString(text));
  // repaint() draws at once. A search that follows keeps the event loop waiting, and an update()
  // would show too late.
  if (auto* widget = qobject_cast<QWidget*>(label)) widget->repaint();
}

ISearchResultsPane* ResultsPane(QWidget* widget) { return dynamic_cast<ISearchResultsPane*>(widget); }

// Whether the query names something to look for: a word of letters or digits that is not an
// operator word ("UND", "%%", "()" name nothing).
bool NamesAWord(const std::string& query, const TOperatorWords& words) {
  // A letter is a byte whose lower and upper case differ. 0xDF (sharp s) and 0xB5 (micro sign)
  // have no capital in Windows-1252 and are named one by one.
  const auto wordByte = [](unsigned char c) {
    return std::isdigit(c) || plat::AnsiLowerChar(c) != plat::AnsiUpperChar(c) || c == 0xDF || c == 0xB5;
  };
  for (size_t at = 0; at < query.size();) {
    if (!wordByte(static_cast<unsigned char>(query[at]))) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < query.size() && wordByte(static_cast<unsigned char>(query[end]))) ++end;
    // In "UND (Haus)" the word UND is passed over as an operator and Haus gives true; "UND ()"
    // runs to the end and gives false.
    const std::string word = query.substr(at, end - at);
    bool isOperator = false;
    for (const std::string* name : {&words.And, &words.Or, &words.Not, &words.Near})
      isOperator = isOperator || plat::AnsiSameText(word, *name);
    if (!isOperator) return true;
    at = end;
  }
  return false;
}

// The site id of a hit entry: after its last "/", before "#" and "?".
std::string HitSiteIdText(std::string entry) {
  // "Book/12#a?w" becomes "12#a?w" here and "12" after the next cut.
  if (const size_t slash = entry.rfind('/'); slash != std::string::npos) entry.erase(0, slash + 1);
  if (const size_t cut = entry.find_first_of("#?"); cut != std::string::npos) entry.erase(cut);
  return entry;
}

}  // namespace

// Destroyed panes are left out and the others keep their order, which matters: searches take the
// first as their default.
std::vector<QWidget*> TFQLV1Main::SearchPanes() const {
  std::vector<QWidget*> panes;
  for (const QPointer<QWidget>& pane : FControls.Panes.FSearchPanes)
    if (pane) panes.push_back(pane);
  return panes;
}

void TFQLV1Main::AddCommandToHistory(QObject* sender, const std::string& command) {
  if (FHistory) FHistory->AddCommandToHistory(sender, command);
}

// Replaces %name% by the variable's value. With A set to x, "%A% %B%" becomes "x %B%", or "x "
// when missing names are replaced too. In "5% of %A%" the text between the first two signs is no
// variable, so unless missing names are replaced the scan goes on from the second sign and still
// finds A.
std::string TFQLV1Main::ExpandVariables(const std::string& text, bool replaceMissing) const {
  std::string result = text;
  const TStringList* variables = context_.Tools ? &context_.Tools->FVariables : nullptr;
  size_t at = 0;
  while (at < result.size()) {
    const size_t open = result.find('%', at);
    if (open == std::string::npos) break;
    const size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string name = result.substr(open + 1, close - open - 1);
    int index = -1;
    if (variables) index = variables->IndexOfName(name);
    if (index >= 0 || replaceMissing) {
      const std::string value = index >= 0 ? variables->ValueFromIndex(index) : std::string();
      result.replace(open, close - open + 1, value);
      // An empty value leaves nothing to step over.
      at = value.empty() ? open : open + 1;
    } else {
      // The closing sign may open the next name.
      at = close;
    }
  }
  return result;
}

std::unique_ptr<TStringList> TFQLV1Main::QueryHitList(const std::string& query) {
  TBookSet* books = Books();
  // Null means there is no book set, which callers must tell apart from an empty hit list.
  if (!books) return nullptr;
  // Unknown variables stay as written, since a percent sign may belong to the query.
  return books->Search(ExpandVariables(query, false), false, true, false);
}

// Orders entries by site id alone: "B/12#a?w" counts as 12, and the result is negative when a has
// the smaller id. The same id in two books compares as equal.
int TFQLV1Main::CompareHitEntries(const TStringList& list, int a, int b) {
  const auto number = [](std::string entry) {
    if (const size_t slash = entry.rfind('/'); slash != std::string::npos) entry.erase(0, slash + 1);
    if (const size_t question = entry.rfind('?'); question != std::string::npos) entry.erase(question);
    if (const size_t hash = entry.rfind('#'); hash != std::string::npos) entry.erase(hash);
    return ParseInt(entry);
  };
  return number(list[a]) - number(list[b]);
}

void TFQLV1Main::UpdateHitButtons(int32_t count, int32_t index) {
  const TLayoutPaneFiles& p = FControls.Panes;
  for (const auto* list : {&p.FPageHitBars, &p.FSearchTocBars, &p.FIndexTocBars})
    for (const QPointer<QWidget>& bar : *list) {
      auto* hitBar = dynamic_cast<ISearchHitBar*>(bar.data());
      if (!hitBar) continue;
      // Caught for one bar at a time, so that a bar that throws does not keep the others from
      // being updated.
      try {
        hitBar->SetHitPosition(count, index);
      } catch (const std::exception& error) { LogError(error.what()); }
    }
}

// Both warnings are off unless their option is "1" and a limit is given. They are tested apart
// from each other, so one count can raise both.
void TFQLV1Main::WarnHitCount(int32_t count) {
  const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
  if (UserOption(Opt::SHOWSEARCHMINWARNING) == "1" && !UserOption(Opt::SEARCHMINWARNING).empty()) {
    const int32_t limit = ParseInt(UserOption(Opt::SEARCHMINWARNING));
    if (count < limit) {
      // The busy display ends before the message, which waits for the reader.
      EndBusy();
      // The default text has one %d and takes the limit: with a limit of 5 and 3 hits it speaks of
      // fewer than 5. The count is there for a text with a second %d.
      ShowQLMessage(GetText(language, "MINSEARCHWARNING", "Sie haben weniger als %d Treffer!", {limit, count}));
    }
  }
  if (UserOption(Opt::SHOWSEARCHMAXWARNING) == "1" && !UserOption(Opt::SEARCHMAXWARNING).empty()) {
    const int32_t limit = ParseInt(UserOption(Opt::SEARCHMAXWARNING));
    // A limit of 100 warns from 100 hits on; a negative limit turns the warning off.
    if (limit >= 0 && count >= limit) {
      EndBusy();
      ShowQLMessage(GetText(language, "MAXSEARCHWARNING", "Sie haben mehr als %d Treffer!", {limit, count}));
    }
  }
}

void TFQLV1Main::ShowNoHits(QWidget* pane, const std::string& query) {
  const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
  const std::string text = NamesAWord(query, OperatorWords(context_.Tools))
                               ? GetText(language, "NOHITS", "Keine Treffer gefunden.")
                               : GetText(language, "EMPTYSEARCHWARNING", "Bitte geben Sie einen Suchbegriff ein!");
  // Where the count of the hits would stand; the status line when no such label shows.
  bool shown = false;
  ISearchResultsPane* results = ResultsPane(pane);
  // The pane's own label goes before the shared count labels. A label on a hidden page gets the
  // text too but does not count as shown, so the message also goes to ShowFailure.
  if (QWidget* label = results ? results->PagesLabel() : nullptr) {
    SetLabelText(label, text);
    shown = label->isVisible();
  } else {
    for (const QPointer<QWidget>& label : FControls.Panes.FSearchCountLabels)
      if (label) {
        SetLabelText(label, text);
        shown = shown || label->isVisible();
      }
  }
  if (!shown) ShowFailure(text);
}

// Chooses the labels as ShowNoHits does, so a message left there by the last search is wiped.
void TFQLV1Main::ClearSearchDisplay(QWidget* pane) {
  ISearchResultsPane* results = ResultsPane(pane);
  if (results) results->ClearResults();
  if (QWidget* label = results ? results->PagesLabel() : nullptr) {
    SetLabelText(label, "");
  } else {
    for (const QPointer<QWidget>& countLabel : FControls.Panes.FSearchCountLabels) SetLabelText(countLabel, "");
  }
  // Also forgets the words to mark, or pages opened later would still carry the old search's
  // marks.
  if (TBookSet* books = Books()) books->SetHitWords("");
}

void TFQLV1Main::SearchCurrentPage(const std::string& query) {
  std::string text = query;
  // Turns a query into bare words joined by "^". With UND as an operator word, "(Haus UND Hof)"
  // loses UND, then its brackets, then the doubled blanks, and ends as "Haus^Hof". A query without
  // a blank is taken as it stands.
  if (text.find(' ') != std::string::npos) {
    const TOperatorWords words = OperatorWords(context_.Tools);
    for (const std::string& word : {words.And, words.Or, words.Not, words.Near})
      if (!word.empty()) plat::ReplaceAll(text, word, "");
    std::replace(text.begin(), text.end(), '(', ' ');
    std::replace(text.begin(), text.end(), ')', ' ');
    std::string single;
    // Keeps a blank only if the last character kept was not one.
    for (char c : text)
      if (c != ' ' || single.empty() || single.back() != ' ') single += c;
    text = plat::Trim(single);
    std::replace(text.begin(), text.end(), ' ', '^');
  }
  if (TBookSet* books = Books()) books->SetHitWords(text);
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
  if (!browser) return;
  browser->SetSearchTerms(text);
  FPendingLink = browser->GetURL();
  // The address may still carry the terms of an earlier search; they go before the new ones are
  // added.
  if (const size_t question = FPendingLink.find('?'); question != std::string::npos) FPendingLink.erase(question);
  if (FPendingLink.empty()) return;
  FPendingLink += "?" + text;
  // The address holds the book; the browser is asked for the page inside it.
  std::string link = FPendingLink;
  const std::string book = browser->FBook;
  // rfind with position 0 tests for a prefix: with book B, "B/p.htm?w" becomes "p.htm?w".
  if (!book.empty() && link.rfind(book + "/", 0) == 0) link.erase(0, book.size() + 1);
  // The hits are counted once the page has loaded again, since the count is taken from the
  // browser's document.
  if (browser->Navigate(book, link))
    UpdateHitButtons(browser->CountPageHits(browser->FDocument.get()), browser->FHitIndex);
}

void TFQLV1Main::FuncSearch(QObject* sender) {
  TWaitCursor cursor;
  if (context_.Tools) context_.Tools->FMainViewPos = 0;
  if (!sender) return;
  AddCommandToHistory(sender, "func_search");
  const std::string templ = FActions.GetActionParameter(sender, "func_search", "", "");
  const std::string target = FActions.GetActionParameter(sender, "func_search", "TARGET", "");
  const std::vector<QWidget*> panes = SearchPanes();
  QWidget* pane = panes.empty() ? nullptr : panes.front();
  QObject* targetComponent = nullptr;
  // TARGET names a results pane, in any case of letters. If it names a label instead, no pane is
  // used; any other name leaves the first pane in place.
  if (!target.empty()) {
    targetComponent = FindComponentByRef("NAME:" + target);
    QWidget* named = nullptr;
    for (QWidget* candidate : panes)
      if (plat::SameText(plat::FromQString(candidate->objectName()), target)) named = candidate;
    if (named)
      pane = named;
    else if (qobject_cast<QLabel*>(targetComponent))
      pane = nullptr;
  }
  std::string query;
  if (!templ.empty()) {
    query = BuildSearchQuery(templ);
    if (query.empty()) {
      // The DEFAULT template is tried when the form's own template yields nothing.
      const std::string fallback = FActions.GetActionParameter(sender, "func_search", "DEFAULT", "");
      if (!fallback.empty()) query = BuildSearchQuery(fallback);
    }
    if (query.empty() && UserOption(Opt::SHOWEMPTYSEARCHWARNING) == "1") {
      EndBusy();
      ShowQLMessage(GetText(context_.Tools ? context_.Tools->FLanguage.get() : nullptr, "EMPTYSEARCHWARNING",
                            "Bitte geben Sie einen Suchbegriff ein!"));
    }
  }
  const std::string stylesheet = FActions.GetActionParameter(sender, "func_search", "STYLESHEET", "");
  // A site id query with a stylesheet is shown as a page and not in a pane; RunSearch decides the
  // same way.
  if (!stylesheet.empty() && IsSiteIdQuery(query)) pane = nullptr;
  if (pane) ShowOwnerForm(pane);
  // Without a template there is nothing to search for, and the command has done no more than pass
  // the pane to ShowOwnerForm.
  if (templ.empty()) return;
  if (auto* current = qobject_cast<QAbstractButton*>(FControls.Panes.FChkCurrent.data());
      current && current->isChecked()) {
    // Must come first: it empties the hit words that SearchCurrentPage then sets. The query goes
    // there untranslated, as that method strips the operator words itself.
    ClearSearchDisplay(pane);
    SearchCurrentPage(query);
    return;
  }
  const TOperatorWords words = OperatorWords(context_.Tools);
  // Translated first, because ApplyNearRule looks for the operator words as OperatorWords gives
  // them.
  query = ApplyNearRule(TranslateOperators(query, words), words, UserOption(Opt::SEARCHNAHEWIDTHDIFFUSE));

  QElapsedTimer clock;
  clock.start();
  // A QPointer, because messages shown during the search let other events run and the browser may
  // be gone afterwards.
  QPointer<QWidget> cleared;
  // The page the search clears, where its pane stood and the words it marked.
  std::string pageBefore;
  const int32_t handedOut = FPagesHandedOut;
  // Notes the address before clearing the browser. "B/p.htm?x#y" with the terms Haus and pane
  // positions 0 and 120 becomes "B/p.htm?Haus#:0,120"; the old terms and anchor are dropped.
  // Without a main pane the plain address is kept, and an empty one means there is nothing to
  // return to.
  const auto clear = [&pageBefore](TQLBrowser& browser) {
    pageBefore = browser.GetURL();
    if (!pageBefore.empty() && browser.FMainPane) {
      const std::string terms = browser.GetSearchTerms();
      pageBefore = pageBefore.substr(0, pageBefore.find_first_of("?#"));
      if (!terms.empty()) pageBefore += "?" + terms;
      pageBefore += "#:" + std::to_string(PaneHorzPosition(browser.FMainPane)) + "," +
                    std::to_string(PaneBarPosition(browser.FMainPane));
    }
    browser.Clear();
  };
  BeginBusy(GetText(context_.Tools ? context_.Tools->FLanguage.get() : nullptr, "Busy", kBusyDefault), true);
  try {
    const std::string clearOption = UserOption(Opt::CLEARBROWSERSEARCH);
    // Without a target component the main view is cleared unless the option is "0". With one, it
    // takes an explicit "1" and a pane, and the browser is the one the pane shows its hits in.
    if (!targetComponent) {
      cleared = FindBrowserTarget("");
      if (auto* browser = dynamic_cast<TQLBrowser*>(cleared.data()); browser && clearOption != "0") clear(*browser);
    } else if (clearOption == "1" && pane) {
      ISearchResultsPane* results = ResultsPane(pane);
      cleared = FindBrowserTarget(results ? results->TargetName() : std::string());
      if (auto* browser = dynamic_cast<TQLBrowser*>(cleared.data())) clear(*browser);
    }
    RunSearch(query, stylesheet, target);
  } catch (...) {
    // Without this an exception would leave the busy display up; it is then passed on.
    EndBusy();
    throw;
  }
  EndBusy();
  // The first hit went to a program of its own and left the reading pane as the search
  // cleared it (no notice page asked for): the reader keeps the page he read.
  if (auto* browser = dynamic_cast<TQLBrowser*>(cleared.data());
      browser && FPagesHandedOut != handedOut && !pageBefore.empty() && browser->GetURL().empty())
    browser->Navigate("", pageBefore);
  // Posted and not sent, so the repaint happens after this command has returned to the event loop.
  if (cleared) PostMessageTo(cleared, TQLBrowser::WM_BROWSER_REPAINT, 0, 0);
  LogDebug("Search for:" + query + " time:" + std::to_string(clock.elapsed()));
  LogDebug("func_search ends");
}

// Returns the number of hits only when paneName leads to a label. For a results pane or the main
// view it returns 0 even though hits are shown, so callers that want a count must name a label.
int32_t TFQLV1Main::RunSearch(const std::string& givenQuery, const std::string& stylesheet,
                              const std::string& paneName) {
  const std::vector<QWidget*> panes = SearchPanes();
  QWidget* pane = panes.empty() ? nullptr : panes.front();
  if (context_.Tools) context_.Tools->FMainViewPos = 0;
  std::string query = givenQuery;
  // Comparison signs may arrive as HTML escapes: "&gt;=5" is searched as ">=5".
  plat::ReplaceAll(query, "&gt;", ">");
  plat::ReplaceAll(query, "&lt;", "<");
  bool lookedUp = false;
  QObject* component = nullptr;
  bool toLabel = false;
  if (!paneName.empty()) {
    QWidget* named = nullptr;
    for (QWidget* candidate : panes)
      if (plat::SameText(plat::FromQString(candidate->objectName()), paneName)) named = candidate;
    if (named) {
      pane = named;
    } else {
      lookedUp = true;
      component = FindComponentByRef("NAME:" + paneName);
      toLabel = qobject_cast<QLabel*>(component) != nullptr;
      // A control that is neither pane nor label leaves no pane, so the hits go to the main view.
      if (component && !toLabel) pane = nullptr;
    }
  }
  // A count for a label leaves the results on show alone. An unknown name is treated like none:
  // the default pane is used and cleared.
  if (!lookedUp || !component) ClearSearchDisplay(pane);
  const bool siteIds = IsSiteIdQuery(query);
  if (!stylesheet.empty() && siteIds) pane = nullptr;

  TBookSet* books = Books();
  if (!books) return 0;
  QElapsedTimer clock;
  clock.start();
  TQueryStatus status = TQueryStatus::Complete;
  std::unique_ptr<TStringList> hits = books->Search(query, false, true, false, &status);
  // After a cancel the hits are dropped without a message or warning.
  if (BusyCancelled()) {
    LogInfo("Search canceled");
    return 0;
  }
  const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
  if (status == TQueryStatus::Incomplete) {
    // A group was left out: the reader must not take the hits for the query's.
    EndBusy();
    ShowQLMessage(GetText(language, "SEARCHINCOMPLETE",
                          "Die Suchanfrage ist zu tief verschachtelt, das Ergebnis ist unvollst\xE4ndig!"));
  }
  LogDebug("Search:" + query + " search for SiteIDs:" + std::to_string(clock.elapsed()) + "ms");
  // A null list is no result at all: the reader gets the message, but the page is not cleared and
  // no count is checked.
  if (!hits || hits->Empty()) {
    if (toLabel) return 0;
    if (hits && UserOption(Opt::CLEARBROWSERSEARCH) != "0")
      if (auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""))) browser->Clear();
    ShowNoHits(pane, query);
    if (hits) WarnHitCount(0);
    return 0;
  }
  // A label gets its number from the caller, so nothing is shown and no limit is checked.
  if (toLabel) return hits->Count();

  int32_t n = 0;
  ISearchResultsPane* results = ResultsPane(pane);
  if (results) {
    // Comes before the isVisible() test further down, which asks whether the pane can be seen
    // after its page was brought up.
    ActivatePageOf(pane);
    results->SetStylesheet(stylesheet);
    // The pane reports how many entries it took; that number goes into its label.
    n = results->FillSearchResults(*hits, books->HitWords());
    if (QWidget* label = results->PagesLabel())
      SetLabelText(label, GetText(language, LabelHint(label), kCountDefault, {1, n}));
  }
  // A pane that was filled but is still hidden does not show the reader anything, so the main view
  // is used as well. The order of the test matters: without results, pane may be null.
  if (!results || !pane->isVisible()) {
    if (stylesheet.empty()) {
      n = 1;
      ShowFirstHit(*hits);
    } else {
      const std::string target = results ? results->TargetName() : std::string();
      if (siteIds) {
        // For a site id query the number comes from GetFieldIndexSize and not from the length of
        // the hit list.
        n = books->GetFieldIndexSize(query);
        ShowSiteIdsInTarget(hits.get(), books->HitWords(), query, n, target, stylesheet);
      } else {
        n = hits->Count();
        ShowHitListInTarget(hits.get(), books->HitWords(), target, stylesheet);
      }
    }
    for (const QPointer<QWidget>& label : FControls.Panes.FSearchCountLabels)
      if (label) SetLabelText(label, GetText(language, LabelHint(label), kCountDefault, {1, n}));
  }
  WarnHitCount(n);
  return 0;
}

void TFQLV1Main::ShowFirstHit(const TStringList& hits) {
  TBookSet* books = Books();
  auto* browser = dynamic_cast<TQLBrowser*>(FindBrowserTarget(""));
  if (!books || hits.Empty()) return;
  const std::string entry = hits[0];
  // The low 16 bits of the entry's object hold the book's number: 0x00030002 gives book 2.
  const std::string book = books->GetBookKey(static_cast<int>(hits.Objects(0) & 0xFFFF));
  int32_t siteId = -1;
  // An entry without a numeric site id, such as one naming a file, shows nothing.
  if (!TryStrToInt(HitSiteIdText(entry), siteId)) return;
  std::string anchor;
  // "B/12#a?w" gives "#a"; without a "?" after the "#" the rest of the entry is taken.
  if (const size_t hash = entry.find('#'); hash != std::string::npos)
    anchor = entry.substr(
        hash, entry.find('?', hash) == std::string::npos ? std::string::npos : entry.find('?', hash) - hash);
  std::unique_ptr<TQLDBItem> item = books->ReadItemFromSiteID(books->IndexOfBook(book), siteId);
  // If the item cannot be read, the link falls back on the id, as "#12".
  const std::string link = item ? item->LinkTarget : "#" + std::to_string(siteId);
  FCurrentBook = book;
  FCurrentSiteId = siteId;
  FCurrentTitle = item ? item->Title : std::string();
  // Entered even if there is no browser or the document turns out empty.
  if (FHistory) FHistory->AddHistory(book, link, FCurrentTitle, siteId, FPendingTarget);
  if (browser) {
    const std::string words = books->HitWords();
    browser->SetSearchTerms(words);
    HBArray bytes;
    books->ReadDocument(book, siteId, false, bytes);
    // The address and the hit bars change only when the page was shown, so they keep matching what
    // is on screen.
    if (!bytes.empty() && browser->ShowData(book, std::move(bytes), "?" + words + anchor)) {
      browser->SetURL(book + "/" + link);
      UpdateHitButtons(browser->CountPageHits(browser->FDocument.get()), browser->FHitIndex);
    }
  }
  // SyncTocToDocument is an optional callback. It runs whether or not the page could be shown.
  if (QObject* contents = ContentsPane(); contents && context_.Panes.SyncTocToDocument)
    context_.Panes.SyncTocToDocument(contents, book, siteId);
}

void TFQLV1Main::FuncSearchHits(QObject* sender) {
  TWaitCursor cursor;
  QElapsedTimer clock;
  clock.start();
  const std::string templ = FActions.GetActionParameter(sender, "func_searchhits", "", "");
  const std::string target = FActions.GetActionParameter(sender, "func_searchhits", "TARGET", "");
  QObject* label = target.empty() ? nullptr : FindComponentByRef("NAME:" + target);
  std::string query = BuildSearchQuery(templ);
  if (query.empty()) query = BuildSearchQuery(FActions.GetActionParameter(sender, "func_searchhits", "DEFAULT", ""));
  const TOperatorWords words = OperatorWords(context_.Tools);
  // Goes by the form's template: without one, a query built from DEFAULT is searched untranslated.
  if (!templ.empty())
    query = ApplyNearRule(TranslateOperators(query, words), words, UserOption(Opt::SEARCHNAHEWIDTHDIFFUSE));
  if (label) {
    const TQLLanguage* language = context_.Tools ? context_.Tools->FLanguage.get() : nullptr;
    const std::string hint = LabelHint(label);
    // Fetched without arguments to see which placeholder the text holds: %s asks for a count per
    // term, otherwise one total is shown.
    const std::string format = GetText(language, hint, "%d Treffer");
    if (format.find("%s") == std::string::npos) {
      // Shows 0 while the search runs; SetLabelText repaints at once.
      SetLabelText(label, GetText(language, hint, "%d Treffer", {0}));
      SetLabelText(label, GetText(language, hint, "%d Treffer", {RunSearch(query, "", target)}));
    } else {
      SetLabelText(label, GetText(language, hint, "%s Treffer", {'0'}));
      const std::string counts = CountTermHits(query, target);
      SetLabelText(label, counts.empty() ? std::string() : GetText(language, hint, "%s Treffer", {counts}));
    }
  }
  LogDebug("SearchHits for:" + query + " time:" + std::to_string(clock.elapsed()));
  LogDebug("func_searchhits ends");
  const std::string call = FActions.GetActionParameter(sender, "func_searchhits", "CALL", "");
  if (!call.empty()) FActions.RunAction(sender, call);
}

// Counts the terms one by one and then the whole query. For "(a UND b)" it searches a* and b*,
// then "(a* UND b*)"; with 4, 6 and 2 hits the result is "( 4 UND 6 )=2".
std::string TFQLV1Main::CountTermHits(const std::string& query, const std::string& target) {
  const TOperatorWords words = OperatorWords(context_.Tools);
  // Brackets stand apart; blanks separate the other tokens.
  std::vector<std::string> tokens;
  std::string token;
  const auto flush = [&] {
    if (!token.empty()) tokens.push_back(token);
    token.clear();
  };
  for (char c : query) {
    if (c == '(' || c == ')') {
      flush();
      tokens.emplace_back(1, c);
    } else if (c == ' ') {
      flush();
    } else {
      token += c;
    }
  }
  flush();
  const auto isOperator = [&](const std::string& t) {
    return t == words.And || t == words.Or || t == words.Not || t == words.Near;
  };
  // An operator at the end has no right-hand term, so it is dropped.
  if (!tokens.empty() && isOperator(tokens.back())) tokens.pop_back();
  TBookSet* books = Books();
  std::string counts, rebuilt;
  std::string firstCount;
  int terms = 0;
  for (const std::string& t : tokens) {
    if (t == "(" || t == ")" || isOperator(t)) {
      counts += t;
      rebuilt += t == "(" || t == ")" ? t : " " + t + " ";
      continue;
    }
    std::string term = t;
    const size_t colon = term.find(':');
    const std::string field = colon == std::string::npos ? std::string() : term.substr(0, colon);
    const int32_t type = field.empty() || !books ? 0 : books->GetIndexType(field);
    // For index types 1 and 2 the escaped comparison signs are removed: "F:&gt;=5" is counted as
    // "F:5". Terms of type 0, which includes those without a field, get a "*" unless they end in
    // one.
    if (type == 1 || type == 2) {
      plat::ReplaceAll(term, "&gt;=", "");
      plat::ReplaceAll(term, "&lt;=", "");
    } else if ((field.empty() || type == 0) && (term.empty() || term.back() != '*')) {
      term += "*";
    }
    // RunSearch returns a count because the target is a label; any other target would give 0 here.
    const std::string count = std::to_string(RunSearch(term, "", target));
    if (terms++ == 0) firstCount = count;
    counts += " " + count + " ";
    rebuilt += term;
  }
  // A single term needs no sum, so its bare count is returned, without brackets. No term at all
  // gives an empty text, which empties the label.
  if (terms < 2) return firstCount;
  return counts + "=" + std::to_string(RunSearch(rebuilt, "", target));
}

// --- Moves between hits -----------------------------------------------------------------------

namespace {
enum class TPageStep { First, Prior, Next, Last };
}

static void StepPageHit(TFQLV1Main& main, TPageStep step) {
  auto* browser = dynamic_cast<TQLBrowser*>(main.FindBrowserTarget(""));
  if (!browser) return;
  // A PDF file on show takes the moves, whatever page lies behind it.
  const bool pdf = browser->PdfShown();
  // Run before the hits are counted, which is why the switch below has nothing to do for First.
  if (!pdf && step == TPageStep::First) browser->FirstHit();
  const int32_t pageHits = pdf ? 0 : browser->HitCount();
  // The document's own hits go first. Marks outside it are stepped when a PDF is on show, or when
  // the page has no hits and an outside address is set.
  if (!pdf && (pageHits > 0 || browser->FOutsideUrl.empty())) {
    switch (step) {
      case TPageStep::First: break;
      case TPageStep::Prior: browser->PriorHit(); break;
      case TPageStep::Next: browser->NextHit(); break;
      case TPageStep::Last: browser->LastHit(); break;
    }
    main.UpdateHitButtons(pageHits, browser->FHitIndex);
    return;
  }
  // A reference: the changes below are stored in the browser.
  int32_t& mark = browser->FOutsideMark;
  const int32_t count = browser->FOutsideMarkCount;
  const int32_t before = mark;
  // First and Last go to their mark even if it is the current one, which brings it back into view.
  // Next and Prior do nothing at the ends.
  bool set = false;
  switch (step) {
    case TPageStep::First:
      mark = 0;
      set = true;
      break;
    case TPageStep::Last:
      // Without marks this stays at 0 instead of -1.
      mark = std::max(count - 1, 0);
      set = true;
      break;
    case TPageStep::Next:
      if (mark < count - 1) ++mark;
      break;
    case TPageStep::Prior:
      if (mark > 0) --mark;
      break;
  }
  if (pdf) {
    browser->ShowPdfMark(mark);
  } else if (set || mark != before) {
    // Cuts off the old mark before the new one is added. Marks count from 0 here but from 1 in the
    // address, so mark 2 ends in 3.
    std::string url = browser->FOutsideUrl.substr(0, browser->FOutsideUrl.find('#'));
    // The page itself is shown outside the document view; the browser keeps its address.
    browser->FOutsideUrl = url + "#QuillariumMark" + std::to_string(mark + 1);
    // The web view shows the page: it goes to the mark.
    if (QWidget* web = browser->WebBrowser(); web && web->isVisible()) {
      if (IWebPart* part = WebPart()) part->Navigate(web, browser->FOutsideUrl);
    }
  }
  main.UpdateHitButtons(count, mark);
}

void TFQLV1Main::FirstPageHit() { StepPageHit(*this, TPageStep::First); }
void TFQLV1Main::PriorPageHit() { StepPageHit(*this, TPageStep::Prior); }
void TFQLV1Main::NextPageHit() { StepPageHit(*this, TPageStep::Next); }
void TFQLV1Main::LastPageHit() { StepPageHit(*this, TPageStep::Last); }

void TFQLV1Main::FuncNavigatePage(QObject* sender) {
  // The moves act on the browser, yet the command is ignored without a contents pane. A step word
  // other than the four below does nothing.
  if (!ContentsPane()) return;
  const std::string step = plat::LowerCase(FActions.GetActionParameter(sender, "func_navigatepage", "", ""));
  if (step == "first")
    FirstPageHit();
  else if (step == "prev")
    PriorPageHit();
  else if (step == "next")
    NextPageHit();
  else if (step == "last")
    LastPageHit();
}

void TFQLV1Main::FuncNavigateToc(QObject* sender) {
  const std::string steps = plat::LowerCase(FActions.GetActionParameter(sender, "func_navigatetoc", "", ""));
  const std::string target = FActions.GetActionParameter(sender, "func_navigatetoc", "TARGET", "");
  QObject* pane = target.empty() ? ContentsPane() : FindComponentByRef("NAME:" + target);
  if (!pane) return;
  const bool contents = pane == ContentsPane();
  ISearchResultsPane* results = dynamic_cast<ISearchResultsPane*>(pane);
  // Steps can be chained: "first+next+next" ends on the third entry, if there are that many.
  for (const std::string& step : plat::SplitSkippingEmpty(steps, '+')) {
    // The contents pane is moved through callbacks that may be unset, a results pane through its
    // own methods. A target that is neither is left alone.
    if (contents) {
      if (step == "first" && context_.Panes.GoFirst) context_.Panes.GoFirst(pane);
      if (step == "prev" && context_.Panes.GoPrev) context_.Panes.GoPrev(pane, sender);
      if (step == "next" && context_.Panes.GoNext) context_.Panes.GoNext(pane);
      if (step == "last" && context_.Panes.GoLast) context_.Panes.GoLast(pane, sender);
    } else if (results) {
      if (step == "first") results->GoFirst();
      if (step == "prev") results->GoPrev(sender);
      if (step == "next") results->GoNext(sender);
      if (step == "last") results->GoLast();
    }
  }
}

void TFQLV1Main::FuncListView(QObject* sender, bool list) {
  const char* word = list ? "func_listview" : "func_treeview";
  const std::string parameter = FActions.GetActionParameter(sender, word, "", "");
  // Without a "^" find gives npos, and the whole parameter is the name.
  const std::string name = parameter.substr(0, parameter.find('^'));
  if (auto* pane = dynamic_cast<ISearchResultsPane*>(FindComponentByRef("NAME:" + name))) pane->SetListMode(list);
}

void TFQLV1Main::FuncSetTocLevelOne(QObject* sender) {
  QObject* contents = ContentsPane();
  if (!contents || !context_.Panes.SetTocLevelOne) return;
  const std::string templ = FActions.GetActionParameter(sender, "func_settoclevelone", "", "");
  const std::string title = context_.Tools ? context_.Tools->FProjectTitle : std::string();
  // A null pointer says that no level was asked for, unlike a template that yields an empty text,
  // which is passed as an empty string.
  if (templ.empty()) return context_.Panes.SetTocLevelOne(contents, nullptr, title);
  const std::string levelOne = plat::Trim(BuildSearchQuery(templ));
  // The pointer refers to a local string and is valid during this call alone.
  context_.Panes.SetTocLevelOne(contents, &levelOne, title);
}
