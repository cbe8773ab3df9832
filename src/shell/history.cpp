/*
 * Records visited pages and commands as text entries, "book/link;target" or
 * "CALL:command(params)", each stored with a site id. AddHistory feeds two lists: FHistory with
 * FHistoryIndex, which Step walks for back and forward, and FPriorList, which the pane shows and
 * the history files carry. Step sets FFromHistory before it opens an entry, so that the visit this
 * causes is not recorded again; that flag has to be cleared before new visits count. Options of
 * the host decide what is recorded and how many entries the list controls are offered.
 */
#include "shell/history.h"

#include <algorithm>
#include <exception>

#include "core/logging.h"
#include "core/options.h"
#include "core/routines.h"
#include "layout/layoutpanes.h"
#include "library/bookset/bookset.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/filestream.h"
#include "platform/paths.h"
#include "ui/combobox.h"
#include "ui/popupbutton.h"

namespace {

// Changes ASCII letters only and keeps the length, so a position found in the lowered text is
// valid in the original too; AddCommandToHistory relies on that when it erases.
std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool Contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

}  // namespace

std::string FormatPriorFile(const TStringList& priorList) {
  std::string text;
  for (int i = 0; i < priorList.Count(); ++i)
    text += std::to_string(static_cast<int32_t>(priorList.Objects(i))) + "," + priorList[i] + "\r\n";
  return text;
}

// Splits at the first comma, so further commas stay in the entry: "12,book/a,b" gives site id 12
// and "book/a,b". Lines are appended; a caller that wants to replace the list clears it first, as
// FuncLoadPrior does.
void ParsePriorFile(std::string_view text, TStringList& priorList) {
  for (const std::string& line : TextLines(text)) {
    const auto comma = line.find(',');
    if (comma == std::string::npos) continue;
    int32_t siteId = 0;
    if (!TryStrToInt(line.substr(0, comma), siteId)) continue;
    priorList.AddObject(line.substr(comma + 1), siteId);
  }
}

// Keeps a reference to the host, which must outlive this object. The book set may be null;
// captions are then empty.
THistory::THistory(IHistoryHost& host, TBookSet* books) : FHost(host), FBooks(books) {}

void THistory::AddHistory(const std::string& book, const std::string& link, const std::string& /*title*/,
                          int32_t siteId, const std::string& target) {
  // With this option on, a visit to a named target other than "screen", in any case, is left out
  // of both lists. An empty target still counts.
  if (FHost.Option(Opt::ONLYSCREENINHISTORIE) == "1" && !target.empty() && Lower(target) != "screen") return;
  // A back or forward step moves within FHistory; recording it would cut off the entries ahead.
  if (FFromHistory) return;

  std::string entry = link.empty() ? FHost.PendingLink() : link;
  if (!book.empty()) entry = book + "/" + entry;
  if (!target.empty()) entry += ";" + target;
  if (FHost.Option(Opt::ANKERINHISTORIE) == "0")
    if (const auto hash = entry.find('#'); hash != std::string::npos) entry.resize(hash);

  // Repeating the newest entry adds nothing. Any other visit drops what lies ahead of the index:
  // with A, B, C and index 0, visiting D deletes C and B, then appends D at index 1.
  if (!FHistory.Empty() && FHistory[FHistory.Count() - 1] == entry) {
    if (FHistoryIndex < FHistory.Count() - 1) ++FHistoryIndex;
  } else {
    while (FHistory.Count() - 1 > FHistoryIndex && !FHistory.Empty()) FHistory.Delete(FHistory.Count() - 1);
    // After the cut the current entry may be the visited one: with A, B, C and index 0, visiting A
    // leaves just A.
    if (!(FHistoryIndex >= 0 && FHistoryIndex < FHistory.Count() && FHistory[FHistoryIndex] == entry)) {
      LogDebug("Add Hist:" + entry);
      FHistoryIndex = FHistory.AddObject(entry, siteId);
    }
  }

  // The prior list is compared with its own last entry and is never cut, so it keeps visits that
  // the back/forward list has dropped.
  if (FPriorList.Empty() || FPriorList[FPriorList.Count() - 1] != entry) {
    FPriorList.AddObject(entry, siteId);
    // The pane takes the one new entry: the list of a long day is not read again at every visit.
    try {
      // An exception from the pane is swallowed here and below, so that a display error does not
      // break the visit; the entry is already in the lists.
      if (IPriorListPane* pane = FHost.HistoryPane()) pane->PriorEntryAdded(FPriorList);
    } catch (...) {}
  } else {
    try {
      ReloadPane();
    } catch (...) {}
  }
  UpdateDebugHistory();
}

// Records a command only if its parameters carry the mark "|historie" in any case. The mark is
// taken out first: "a|Historie^b" is stored as "CALL:command(a^b)", with site id -1 and no target.
void THistory::AddCommandToHistory(QObject* sender, const std::string& command) {
  if (FHost.Option(Opt::HISTORIEPOSFORFUNC) != "1") return;
  std::string params = FHost.GetActionParameter(sender, command);
  static constexpr std::string_view mark = "|historie";
  if (!Contains(Lower(params), mark)) return;
  // Lowered and searched anew each time round, because every erase shifts the text behind it.
  for (auto at = Lower(params).find(mark); at != std::string::npos; at = Lower(params).find(mark))
    params.erase(at, mark.size());
  AddHistory("", "CALL:" + command + "(" + params + ")", command, -1, "");
}

// Moves the index by one where there is room and opens the entry there. At either end the index
// stays and the current entry is opened again; an empty list opens nothing.
void THistory::Step(int32_t delta, const char* logPrefix) {
  if (!FHistory.Empty()) {
    const int32_t count = FHistory.Count();
    if (delta < 0 && count >= 2 && FHistoryIndex > 0) --FHistoryIndex;
    if (delta > 0 && FHistoryIndex < count - 1) ++FHistoryIndex;
    if (FHistoryIndex >= 0 && FHistoryIndex < count) {
      // Must be set before LinkClicked, which may lead back into AddHistory.
      FFromHistory = true;
      const std::string& entry = FHistory[FHistoryIndex];
      std::string link = entry;
      std::string target;
      // "book/12;screen" splits into link "book/12" and target "screen". A "CALL:" entry is passed
      // whole, since a semicolon may belong to its parameters.
      if (!Contains(entry, "CALL:"))
        if (const auto semicolon = entry.rfind(';'); semicolon != std::string::npos) {
          link = entry.substr(0, semicolon);
          target = entry.substr(semicolon + 1);
        }
      LogDebug(std::string(logPrefix) + link + " target:" + target);
      FHost.LinkClicked(link, target);
    }
  }
  UpdateDebugHistory();
}

void THistory::FuncNavigateBack(QObject* /*sender*/) { Step(-1, "back:"); }

void THistory::FuncNavigateFrwd(QObject* /*sender*/) { Step(+1, "frwd:"); }

// The parameter text is "control^words". The words are searched for "prev", "current" and "next",
// which select entries before, at and after FHistoryIndex and may be combined.
void THistory::FuncFillPriorList(QObject* sender) {
  const std::string params = FHost.GetActionParameter(sender, "func_fillpriorlist");
  if (params.empty()) return;
  QObject* control = FHost.FindComponentByRef(GetToken(params, '^', 0));
  if (!control) return;
  const std::string words = GetToken(params, '^', 1);
  auto* combo = dynamic_cast<TQLComboBox*>(control);
  auto* popup = dynamic_cast<TQLBPopup*>(control);
  // A search box keeps its drop-down words and only loses its text; a key list loses its
  // words and is offered nothing.
  auto* searchBox = dynamic_cast<ILayoutQueryBox*>(control);
  if (dynamic_cast<ILayoutKeyList*>(control))
    if (auto* words = dynamic_cast<ILayoutIndexWords*>(control)) words->ClearValue();
  if (searchBox) {
    searchBox->SetQueryText("");
  } else if (combo) {
    combo->clear();
    combo->FValues.Clear();
    if (combo->isEditable()) combo->setEditText({});
  } else if (popup) {
    popup->ClearItems();
  }

  const int32_t count = FHistory.Count();
  const int32_t n = ParseInt(FHost.Option(Opt::MAXPRIORLIST));
  // Limits the offer to the newest n entries: 10 entries and n = 3 start at index 7. Zero or less
  // offers none, though the control has been cleared by then.
  const int32_t first = n <= 0 ? count : std::max(0, count - n);
  for (int32_t i = first; i < count; ++i) {
    const std::string& entry = FHistory[i];
    const bool take = (i < FHistoryIndex && Contains(words, "prev")) ||
                      (i == FHistoryIndex && Contains(words, "current")) ||
                      (i > FHistoryIndex && Contains(words, "next"));
    if (!take) continue;
    if (popup && i > FHistoryIndex && entry.empty()) continue;
    const std::string caption = HistoryEntryCaption(entry);
    if (combo) combo->AddItem(caption, entry);
    if (popup) popup->AddItem(caption, entry);
    if (searchBox) searchBox->AddItem(caption, entry);
  }
}

// Removes the entry from the prior list only; back and forward still reach it. The pane is rebuilt
// because the indexes behind the deleted entry have moved.
void THistory::FuncDeletePrior(QObject* /*sender*/) {
  IPriorListPane* pane = FHost.HistoryPane();
  if (!pane) return;
  const int32_t i = pane->GetSelectedPriorIndex();
  if (i < 0 || i >= FPriorList.Count()) return;
  FPriorList.Delete(i);
  pane->LoadHistory(FPriorList);
}

std::string THistory::PriorFolder() {
  // The documents folder the user's settings store names, where the system's shell kept
  // it; the desktop's own otherwise (a better start than the temporary folder).
  const std::string stored = ReadUserRegistryString(
      "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", "Personal", "");
  const std::string native = plat::NativePath(stored);
  if (!stored.empty() && plat::DirectoryExists(native)) return native;
  return plat::UserDocumentsFolder();
}

void THistory::FuncLoadPrior(QObject* /*sender*/) {
  const std::string fileName = FHost.ChooseOpenFile(PriorFileFilter, PriorFolder());
  if (fileName.empty()) return;
  // The dialog's path is the system's own: read as it is, not through Windows-1252.
  std::string text;
  if (auto stream = plat::TFileStream::Open(fileName); stream && stream->Size() > 0) {
    text.resize(static_cast<size_t>(stream->Size()));
    // Cuts the buffer to the bytes really read; a negative result counts as zero.
    text.resize(static_cast<size_t>(std::max<int64_t>(stream->ReadAt(0, text.data(), stream->Size()), 0)));
  }
  // The loaded file replaces the prior list instead of adding to it; the back/forward list is
  // untouched.
  FPriorList.Clear();
  ParsePriorFile(text, FPriorList);
  ReloadPane();
}

void THistory::FuncSavePrior(QObject* /*sender*/) {
  const std::string fileName = FHost.ChooseSaveFile(PriorFileFilter, PriorFolder(), "*.pri");
  if (fileName.empty()) return;
  // A failed write leaves the lists as they are.
  std::string error;
  if (!plat::WriteFileAtomic(fileName, FormatPriorFile(FPriorList), &error)) LogError("Cannot write file:" + error);
}

void THistory::UpdateDebugHistory() { FHost.ShowDebugHistory(FHistory, FHistoryIndex); }

void THistory::ReloadPane() {
  if (IPriorListPane* pane = FHost.HistoryPane()) pane->LoadHistory(FPriorList);
}

// Asks the book set for the title first. Failing that, an entry whose document name begins with
// "#" is looked up by search: "#abc?x=1" becomes the query "qlid:abc", and the first hit names the
// page whose title is used. An empty result means no caption was found.
std::string THistory::HistoryEntryCaption(const std::string& entry) {
  if (!FBooks) return {};
  std::string caption;
  FBooks->GetLinkTitle(entry, caption);
  if (!caption.empty() || entry.find('#', 1) == std::string::npos) return caption;

  std::string folder, name, suffix;
  SplitDocumentUrl(entry, folder, name, suffix);
  name += suffix;
  if (name.empty() || name[0] != '#') return {};
  std::string siteText = name.substr(1);
  if (const auto query = siteText.find('?'); query != std::string::npos) siteText.resize(query);
  std::unique_ptr<TStringList> hits = FBooks->Search("qlid:" + siteText, false, true, false);
  if (!hits || hits->Empty()) return {};
  const std::string& hit = (*hits)[0];
  // A hit "lib/book/57#a" gives book "lib/book" and site id 57; one without a slash belongs to the
  // current book.
  const auto slash = hit.rfind('/');
  const std::string book = slash == std::string::npos ? FHost.CurrentBook() : hit.substr(0, slash);
  std::string sitePart = slash == std::string::npos ? hit : hit.substr(slash + 1);
  if (const auto hash = sitePart.find('#'); hash != std::string::npos) sitePart.resize(hash);
  int32_t siteId = -1;
  if (!TryStrToInt(sitePart, siteId)) {
    LogError("'" + sitePart + "' is not a valid integer value");
    return {};
  }
  if (siteId < 0) return {};
  std::unique_ptr<TQLDBItem> item = FBooks->ReadItemFromSiteID(FBooks->IndexOfBook(book), siteId);
  return item ? item->Title : std::string();
}

// The prior list keeps the entry as first visited. With "b/1;screen" current, the link "b/1#x"
// gives "b/1#x;screen".
void THistory::ReplaceCurrentEntry(const std::string& link) {
  if (FHistoryIndex < 0 || FHistoryIndex >= FHistory.Count()) return;
  const std::string& current = FHistory[FHistoryIndex];
  std::string entry = link;
  if (const auto semicolon = current.rfind(';'); semicolon != std::string::npos) entry += current.substr(semicolon);
  FHistory.SetString(FHistoryIndex, entry);
}
